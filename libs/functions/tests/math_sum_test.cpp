#include <gtest/gtest.h>

#include <string>

#include "call_cases.hpp"
#include "tabrix/core/arith.hpp"
#include "tabrix/functions/math.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

TEST(MathSum, SumSnapsOnlyItsLastAddition) {
  check({
      {"SUM", args({N(0.1), N(0.2), N(-0.3)}), N(0)},
      {"SUM", args({N(-0.3), N(0.1), N(0.2)}), N(0)},
      {"SUM", args({A(1, 3, {N(0.1), N(0.2), N(-0.3)})}), N(0)},
      // A cancellation before the last addition stays.
      {"SUM", args({N(0.1), N(0.2), N(-0.3), N(1e-300)}), N(0.1 + 0.2 - 0.3 + 1e-300)},
      // A result that is no rounding noise stays.
      {"SUM", args({N(1), N(-0.9)}), N(1 - 0.9)},
      {"SUM", args({N(1), N(-1), N(1e-20)}), N(1e-20)},
      {"SUM", args({N(5)}), N(5)},
      {"SUM", args({N(1e308), N(1e308)}), kNum},
  });
  // The same as the core snapped sum on the numbers collected.
  const std::vector<double> xs = {1e15, 0.3, -0.1, 7e-3, -1e15 - 0.207};
  std::vector<Arg> a;
  for (double x : xs) a.push_back(direct(N(x)));
  EXPECT_EQ(run("SUM", a), N(core::sum_snapped(xs)));
}

TEST(MathSum, SumReadsDirectValuesButOnlyNumbersFromCells) {
  check({
      {"SUM", args({T("3"), B(true)}), N(4)},
      {"SUM", {ref(A(1, 2, {T("3"), B(true)}))}, N(0)},
      {"SUM", {ref(T("3")), ref(B(true)), ref(Value())}, N(0)},
      {"SUM", {ref(A(2, 1, {T("x"), Value()}))}, N(0)},
      {"SUM", {ref(A(1, 3, {N(1), E(CellError::Div0), N(2)}))}, kDiv},
      {"SUM", args({T("abc")}), kVal},
      {"SUM", {omitted(), direct(N(2))}, N(2)},
      {"SUM", args({N(1), A(1, 2, {E(CellError::NA), N(1)}), E(CellError::Ref)}), kNA},
  });
}

TEST(MathSum, ProductSumsqAndPercentof) {
  check({
      {"PRODUCT", args({N(2), N(3)}), N(6)},
      {"PRODUCT", {ref(A(1, 2, {T("2"), Value()}))}, N(0)},  // no numbers is 0
      {"PRODUCT", args({N(0.5), T("4")}), N(2)},
      {"PRODUCT", args({N(1e200), N(1e200)}), kNum},
      {"PRODUCT", args({N(2), E(CellError::Name)}), E(CellError::Name)},
      {"SUMSQ", args({N(3), N(4)}), N(25)},
      {"SUMSQ", args({A(1, 2, {N(-2), T("x")}), B(true)}), N(5)},
      {"SUMSQ", {ref(T("3"))}, N(0)},
      {"SUMSQ", args({N(1e200)}), kNum},
      {"PERCENTOF", args({A(1, 2, {N(1), N(2)}), A(1, 3, {N(3), N(2), N(1)})}), N(0.5)},
      {"PERCENTOF", {ref(A(2, 1, {N(1), N(2)})), ref(A(2, 1, {N(2), N(-2)}))}, kDiv},
      {"PERCENTOF", {ref(A(2, 1, {N(1), N(2)})), ref(A(2, 1, {T("a"), Value()}))}, kDiv},
      {"PERCENTOF", args({E(CellError::NA), E(CellError::Ref)}), kNA},
      {"PERCENTOF", args({N(1), E(CellError::Ref)}), E(CellError::Ref)},
      {"PERCENTOF", args({T("x"), N(1)}), kVal},
      {"PERCENTOF", args({N(1)}), kVal},
      // Plain sums: no snapping of the cancellation.
      {"PERCENTOF", args({A(1, 3, {N(0.1), N(0.2), N(-0.3)}), N(1)}), N(0.1 + 0.2 - 0.3)},
      {"PERCENTOF", args({N(1e308), N(1e-308)}), kNum},
  });
}

TEST(MathSum, Sumproduct) {
  check({
      {"SUMPRODUCT", args({A(1, 2, {N(1), N(2)}), A(1, 2, {N(3), N(4)})}), N(11)},
      {"SUMPRODUCT", args({A(1, 2, {N(1), N(2)}), A(2, 1, {N(3), N(4)})}), kVal},
      {"SUMPRODUCT", args({A(1, 2, {N(1), T("a")}), A(1, 2, {N(2), N(3)})}), N(2)},
      {"SUMPRODUCT", args({T("2")}), kVal},
      {"SUMPRODUCT", {ref(T("2"))}, kVal},
      {"SUMPRODUCT", args({B(true)}), N(0)},
      {"SUMPRODUCT", args({N(3), N(4)}), N(12)},
      {"SUMPRODUCT", args({A(1, 3, {N(1), N(2), N(3)})}), N(6)},
      {"SUMPRODUCT", args({A(1, 2, {N(1), Value()}), A(1, 2, {B(true), N(5)})}), N(0)},
      // Setting the product to 0 does not stop the visit: a later error wins.
      {"SUMPRODUCT", args({A(1, 2, {T("a"), N(1)}), A(1, 2, {E(CellError::Div0), N(1)})}), kDiv},
      {"SUMPRODUCT", args({A(1, 2, {N(1), N(2)}), E(CellError::NA)}), kVal},  // 1x1 vs 1x2
      {"SUMPRODUCT", args({E(CellError::NA)}), kNA},
      {"SUMPRODUCT", args({A(1, 2, {N(1e300), N(1e300)}), A(1, 2, {N(1e10), N(1)})}), kNum},
      // Plain sum of the products.
      {"SUMPRODUCT", args({A(1, 3, {N(0.1), N(0.2), N(-0.3)})}), N(0.1 + 0.2 - 0.3)},
  });
}

TEST(MathSum, PairSums) {
  check({
      {"SUMX2MY2", args({A(1, 2, {N(1), N(2)}), A(2, 1, {N(3), N(4)})}), N(-20)},
      {"SUMX2MY2", args({A(1, 2, {N(1), N(2)}), A(1, 3, {N(3), N(4), N(5)})}), kNA},
      {"SUMX2PY2", args({A(1, 2, {N(1), N(2)}), A(1, 2, {N(3), N(4)})}), N(30)},
      {"SUMXMY2", args({A(1, 2, {N(1), N(2)}), A(1, 2, {N(3), N(5)})}), N(13)},
      {"SUMXMY2", args({A(1, 1, {T("a")}), A(1, 1, {N(1)})}), kDiv},
      {"SUMXMY2", args({T("a"), N(1)}), kDiv},
      {"SUMXMY2", args({A(1, 3, {N(1), B(true), N(2)}), A(1, 3, {N(1), N(9), Value()})}), N(0)},
      // An error in either array ends the sum at its position, the first array first.
      {"SUMX2MY2", args({A(1, 2, {N(1), E(CellError::NA)}), A(1, 2, {E(CellError::Div0), N(2)})}),
       kDiv},
      {"SUMX2MY2", args({A(1, 1, {E(CellError::NA)}), A(1, 1, {E(CellError::Div0)})}), kNA},
      {"SUMX2PY2", args({N(1e200), N(1)}), kNum},
  });
  using Sum = std::expected<double, CellError>;
  auto first = [](double x, double) { return x; };
  EXPECT_EQ(math::pair_sum(args({N(1)}), first), Sum(std::unexpected(CellError::Value)));
}

TEST(MathSum, Seriessum) {
  check({
      {"SERIESSUM", args({N(2), N(1), N(1), A(1, 2, {N(1), N(1)})}), N(6)},
      {"SERIESSUM", args({N(-2), N(1), N(1), A(1, 2, {N(1), N(1)})}), N(2)},
      {"SERIESSUM", args({N(0), N(0), N(1), A(1, 2, {N(1), N(2)})}), kNum},
      {"SERIESSUM", args({N(0), N(1), N(1), A(1, 2, {N(1), N(2)})}), N(0)},
      {"SERIESSUM", args({N(0), N(-1), N(1), A(1, 1, {N(1)})}), kDiv},
      {"SERIESSUM", args({N(-2), N(0.5), N(1), A(1, 1, {N(1)})}), kNum},
      {"SERIESSUM", args({N(2), N(1), N(1), A(1, 2, {N(1), T("x")})}), kVal},
      {"SERIESSUM", args({N(2), N(1), N(1), A(1, 2, {N(1), E(CellError::NA)})}), kNA},
      {"SERIESSUM", args({N(2), N(1), N(1), Value()}), kVal},
      {"SERIESSUM", args({N(10), N(400), N(1), N(1)}), kNum},
      {"SERIESSUM", args({N(3), N(2), N(0), N(5)}), N(45)},
      {"SERIESSUM", args({T("x"), E(CellError::NA), N(1), N(1)}), kVal},  // x is read first
      // x, n and m are scalar: an array of x values lifts.
      {"SERIESSUM", args({A(1, 2, {N(1), N(2)}), N(1), N(1), A(1, 2, {N(1), N(1)})}),
       A(1, 2, {N(2), N(6)})},
      // A multi-cell reference where one value is wanted is refused.
      {"SERIESSUM", {ref(A(1, 2, {N(1), N(2)})), direct(N(1)), direct(N(1)), direct(N(1))}, kVal},
  });
}

TEST(MathSum, ArgumentCountsComeFromTheRows) {
  check({
      {"SUM", {}, kVal},
      {"SUMX2MY2", args({N(1)}), kVal},
      {"SUMX2MY2", args({N(1), N(1), N(1)}), kVal},
      {"SERIESSUM", args({N(1), N(1), N(1)}), kVal},
  });
}

}  // namespace
}  // namespace tabrix::functions
