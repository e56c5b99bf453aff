#include "tabrix/functions/conditional.hpp"

#include <gtest/gtest.h>

#include <string>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

Value col(std::vector<Value> v) {
  const std::size_t n = v.size();
  return A(n, 1, std::move(v));
}
Value row(std::vector<Value> v) {
  const std::size_t n = v.size();
  return A(1, n, std::move(v));
}

// A1:A5 holds 1..5, C1:C5 holds 10..50.
const Value kA = col({N(1), N(2), N(3), N(4), N(5)});
const Value kC = col({N(10), N(20), N(30), N(40), N(50)});

TEST(CondAggSumif, RangeValueRangeAndOverlap) {
  check({
      {"SUMIF", {ref(row({N(1), T("x"), N(2)})), direct(T(">0"))}, N(3)},
      {"SUMIF",
       {ref(row({N(1), T("x"), N(2)})), direct(T("x")), ref(row({N(10), N(20), N(30)}))},
       N(20)},
      // Omitted third argument: the range itself.
      {"SUMIF", {ref(kA), direct(T(">1")), omitted()}, N(14)},
      {"SUMIF", {ref(kA), direct(T(">1"))}, N(14)},
      {"SUMIF", {ref(kA), direct(T(">1")), ref(kC)}, N(140)},
      // An array constant of two rows: only matches in the first two rows count.
      {"SUMIF", {ref(kA), direct(T(">1")), direct(col({N(10), N(20)}))}, N(20)},
      // A reference to an empty cell is a given 1x1 value range, not an omission.
      {"SUMIF", {ref(kA), direct(T(">0")), ref(Value())}, N(0)},
      {"SUMIF", {ref(kA), direct(T("<3")), ref(A(2, 2, {N(1), N(2), N(3), N(4)}))}, N(4)},
      // Numbers stored as text are not summed, even on a matching row.
      {"SUMIF",
       {ref(kA), direct(T(">0")), ref(col({T("10"), N(20), T("x"), B(true), Value()}))},
       N(20)},
      // A reference to an empty criteria cell selects zeros (and the text "0").
      {"SUMIF",
       {ref(row({N(0), Value(), T("0"), N(7)})), ref(Value()), ref(row({N(1), N(2), N(4), N(8)}))},
       N(5)},
      {"SUMIF", {ref(row({N(1e308), N(1e308)})), direct(T(">0"))}, kNum},
      {"SUMIF", {ref(row({N(-0.0)})), direct(N(0))}, N(0)},
  });
}

TEST(CondAggSumif, ErrorsInSelectedCellsOnly) {
  const Value values = col({N(10), kNA, N(30), E(CellError::Ref), N(50)});
  check({
      {"SUMIF", {ref(kA), direct(N(2)), ref(values)}, kNA},
      {"SUMIF", {ref(kA), direct(T(">2")), ref(values)}, E(CellError::Ref)},
      {"SUMIF", {ref(kA), direct(T("<>2")), ref(col({N(10), kNA, N(30), N(1), N(50)}))}, N(91)},
      // Without a value range a selected error of the range itself ends the sum.
      {"SUMIF", {ref(row({kNA, N(1)})), direct(T("#N/A"))}, kNA},
      // Errors in the criteria range are tested like any value.
      {"SUMIF", {ref(row({kNA, N(1)})), direct(T(">0")), ref(row({N(5), N(6)}))}, N(6)},
      {"SUMIF", {ref(kA), direct(E(CellError::Div0))}, N(0)},
      {"SUMIF", {ref(kA), direct(T(std::string(300, 'a')))}, kVal},
  });
}

TEST(CondAggCountif, CountsEveryKind) {
  check({
      {"COUNTIF", {ref(row({kNA, N(1), kNA, E(CellError::Div0)})), direct(T("#N/A"))}, N(2)},
      {"COUNTIF", {ref(row({T("apple"), T("Ape"), T("bee"), N(1)})), direct(T("a*e"))}, N(2)},
      {"COUNTIF", {ref(row({T(""), Value(), N(0)})), direct(T(""))}, N(2)},
      {"COUNTIF", {ref(row({T(""), Value(), N(0)})), direct(T("<>"))}, N(2)},
      {"COUNTIF", {ref(row({T(""), Value(), N(0), T("0")})), ref(Value())}, N(2)},
      {"COUNTIF", {ref(row({N(5), N(5.000000000000001), T(" 5 "), T("5x")})), direct(N(5))}, N(3)},
      {"COUNTIF", {ref(kA), direct(T(std::string(300, 'a')))}, kVal},
      // A single value is a 1x1 range.
      {"COUNTIF", {direct(N(3)), direct(T(">2"))}, N(1)},
  });
  // A criterion array is lifted: one count per element.
  EXPECT_EQ(run("COUNTIF", {ref(kA), direct(row({T(">1"), T("<3"), N(9)}))}),
            row({N(4), N(2), N(0)}));
}

TEST(CondAggCountifs, PairsShapesAndLengthRules) {
  const Value names = col({T("ann"), T("bob"), T("amy"), T("al"), T("cy")});
  const std::string long_a = std::string(255, 'a');
  const Value longs = col({T(long_a), T(long_a + "b"), T(std::string(253, 'a')), T(""), Value()});
  check({
      {"COUNTIFS", {ref(names), direct(T("a*")), ref(kA), direct(T(">1"))}, N(2)},
      {"COUNTIFS", {ref(names), direct(T("a*"))}, N(3)},
      {"COUNTIFS",
       {ref(col({N(1), N(2), N(3)})), direct(N(1)), ref(row({N(1), N(2)})), direct(N(1))},
       kVal},
      // 1x3 against 3x1 is another shape too.
      {"COUNTIFS",
       {ref(col({N(1), N(2), N(3)})), direct(N(1)), ref(row({N(1), N(2), N(3)})), direct(N(1))},
       kVal},
      {"COUNTIFS", {ref(names), direct(T("a*")), ref(kA)}, kVal},
      // One pair: the strict reader; two pairs: cut to 255 units.
      {"COUNTIFS", {ref(longs), direct(T(long_a + "bbb"))}, kVal},
      {"COUNTIFS", {ref(longs), direct(T(long_a + "bbb")), ref(kA), direct(T(">0"))}, N(1)},
      {"COUNTIFS",
       {ref(longs), direct(T("<>" + std::string(253, 'a') + "zzz")), ref(kA), direct(T(">0"))},
       N(4)},
      // Only the positions every pair selects.
      {"COUNTIFS",
       {ref(kA), direct(T(">1")), ref(kA), direct(T("<5")), ref(kC), direct(T("<>30"))},
       N(2)},
  });
}

TEST(CondAggIfs, SumAverageMaxMin) {
  const Value region = col({T("n"), T("s"), T("n"), T("n"), T("s")});
  check({
      {"SUMIFS", {ref(kC), ref(region), direct(T("n"))}, N(80)},
      {"SUMIFS", {ref(kC), ref(region), direct(T("n")), ref(kA), direct(T(">=3"))}, N(70)},
      {"SUMIFS", {ref(kC), ref(region), direct(T("n")), ref(kA)}, kVal},
      {"SUMIFS", {ref(kC), ref(row({T("n"), T("n")})), direct(T("n"))}, kVal},
      {"SUMIFS", {ref(row({N(1e308), N(1e308)})), ref(row({N(1), N(1)})), direct(N(1))}, kNum},
      {"SUMIFS", {ref(row({T("5"), N(5)})), ref(row({N(1), N(1)})), direct(N(1))}, N(5)},
      {"AVERAGEIFS", {ref(kC), ref(region), direct(T("n"))}, N(80.0 / 3)},
      {"AVERAGEIFS", {ref(kC), ref(region), direct(T("w"))}, kDiv},
      {"AVERAGEIF", {ref(kA), direct(T(">3"))}, N(4.5)},
      {"AVERAGEIF", {ref(kA), direct(T(">2")), ref(kC)}, N(40)},
      {"AVERAGEIF", {ref(kA), direct(T(">9"))}, kDiv},
      {"AVERAGEIF", {ref(row({T("x"), T("y")})), direct(T("*"))}, kDiv},
      {"MAXIFS", {ref(kC), ref(region), direct(T("n"))}, N(40)},
      {"MINIFS", {ref(kC), ref(region), direct(T("s"))}, N(20)},
      // All selected numbers negative: the maximum is not clamped to 0.
      {"MAXIFS",
       {ref(row({N(-5), N(-3), N(9)})), ref(row({N(1), N(1), N(2)})), direct(N(1))},
       N(-3)},
      {"MINIFS", {ref(row({N(5), N(3), N(-9)})), ref(row({N(1), N(1), N(2)})), direct(N(1))}, N(3)},
      {"MAXIFS", {ref(kC), ref(region), direct(T("w"))}, N(0)},
      {"MINIFS", {ref(kC), ref(region), direct(T("w"))}, N(0)},
      {"MINIFS", {ref(row({T("1"), B(true)})), ref(row({N(1), N(1)})), direct(N(1))}, N(0)},
  });
}

TEST(CondAggIfs, CriteriaErrorsComeBeforeTargetErrors) {
  const Value target = row({kNA, N(1)});
  check({
      {"SUMIFS", {ref(target), ref(row({N(1), N(1)})), direct(N(1))}, kNA},
      {"SUMIFS", {ref(target), ref(row({N(0), N(1)})), direct(N(1))}, N(1)},
      // A bad pair after a good one is still found before the target's error.
      {"SUMIFS",
       {ref(target), ref(row({N(1), N(1)})), direct(N(1)), ref(col({N(1), N(1)})), direct(N(1))},
       kVal},
      {"MAXIFS", {ref(target), ref(row({N(1), N(1)})), direct(T(std::string(256, 'z')))}, kVal},
      // Errors in a criteria range are only tested.
      {"MINIFS", {ref(row({N(4), N(2)})), ref(row({kNA, N(1)})), direct(T("<>1"))}, N(4)},
  });
}

TEST(CondAggHelpers, NumbersAndMasks) {
  using namespace math::criteria;
  const std::vector<Arg> sumif_args = {ref(A(2, 2, {N(1), N(5), N(7), N(2)})), direct(T(">1")),
                                       ref(A(2, 2, {N(10), T("t"), N(30), N(40)}))};
  EXPECT_EQ(if_numbers(sumif_args), (std::vector<double>{30, 40}));
  EXPECT_EQ(if_numbers(std::span(sumif_args).first(1)).error(), CellError::Value);

  const std::vector<Arg> ifs_args = {ref(A(2, 2, {N(4), N(3), N(2), N(1)})),
                                     ref(A(2, 2, {T("a"), T("b"), T("a"), T("a")})), direct(T("a")),
                                     ref(A(2, 2, {N(1), N(1), N(1), N(0)})), direct(N(1))};
  EXPECT_EQ(ifs_numbers(ifs_args), (std::vector<double>{4, 2}));
  EXPECT_EQ(ifs_numbers({}).error(), CellError::Value);
  EXPECT_EQ(criteria_mask(ifs_args, 1, 2, 2), (std::vector<std::uint8_t>{1, 0, 1, 0}));
  EXPECT_EQ(criteria_mask(ifs_args, 3, 2, 2), (std::vector<std::uint8_t>{1, 1, 1, 0}));
  EXPECT_EQ(criteria_mask(ifs_args, 1, 4, 1).error(), CellError::Value);
  EXPECT_EQ(criteria_mask(ifs_args, 2, 2, 2).error(), CellError::Value);  // odd count
  EXPECT_EQ(criteria_mask(ifs_args, 5, 2, 2).error(), CellError::Value);  // no pair

  EXPECT_EQ(countif(std::span(ifs_args).subspan(1, 2)), N(3));
  EXPECT_EQ(countifs(std::span(ifs_args).subspan(1)), N(2));
  EXPECT_EQ(countifs({}).error(), CellError::Value);
}

}  // namespace
}  // namespace tabrix::functions
