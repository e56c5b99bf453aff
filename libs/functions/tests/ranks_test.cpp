#include "tabrix/functions/ranks.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

std::vector<double> one_to(int n) {
  std::vector<double> xs;
  for (int i = 1; i <= n; ++i) xs.push_back(i);
  return xs;
}

TEST(StatRanks, Rank) {
  const Arg data = range({1, 3, 3, 5});
  check({
      {"RANK.EQ", {direct(N(3)), data}, N(2)},
      {"RANK.AVG", {direct(N(3)), data}, N(2.5)},
      {"RANK.EQ", {direct(N(3)), data, direct(N(1))}, N(2)},
      {"RANK.AVG", {direct(N(3)), data, direct(N(1))}, N(2.5)},
      {"RANK", {direct(N(5)), data}, N(1)},
      {"RANK", {direct(N(5)), data, direct(N(-1))}, N(4)},
      {"RANK.AVG", {direct(N(1)), data, direct(N(0))}, N(4)},
      {"RANK.EQ", {direct(N(4)), range({1, 3, 5})}, kNA},
      // An omitted order is 0; a text order that reads as no number is refused.
      {"RANK.EQ", {direct(N(1)), data, omitted()}, N(4)},
      {"RANK.EQ", {direct(N(1)), data, direct(T("x"))}, kVal},
      {"RANK.EQ", {direct(E(CellError::Ref)), ref(A(1, 1, {E(CellError::NA)}))}, E(CellError::Ref)},
      {"RANK.EQ", {direct(N(1)), ref(A(1, 2, {N(1), E(CellError::NA)}))}, kNA},
      // Exact comparison: 0.1 + 0.2 is not 0.3.
      {"RANK.EQ", {direct(N(0.3)), range({0.1 + 0.2})}, kNA},
      // Text and logicals in the range are not data.
      {"RANK.EQ", {direct(N(1)), ref(A(1, 3, {T("9"), B(true), N(1)}))}, N(1)},
  });
  // The number lifts over an array: each value is ranked.
  EXPECT_EQ(run("RANK.EQ", {direct(A(2, 1, {N(3), N(5)})), data}), A(2, 1, {N(2), N(1)}));
}

TEST(StatRanks, PercentRank) {
  const Arg four = range({1, 2, 3, 4});
  check({
      {"PERCENTRANK.INC", {four, direct(N(2))}, N(0.333)},
      {"PERCENTRANK.INC", {four, direct(N(2)), direct(N(1))}, N(0.3)},
      {"PERCENTRANK", {four, direct(N(3))}, N(0.666)},  // cut, not rounded
      {"PERCENTRANK.INC", {four, direct(N(2)), direct(N(0))}, kNum},
      {"PERCENTRANK.INC", {four, direct(N(2)), omitted()}, kNum},
      {"PERCENTRANK.INC", {four, direct(N(2.5))}, N(0.5)},
      {"PERCENTRANK.INC", {four, direct(N(5))}, kNA},
      {"PERCENTRANK.INC", {four, direct(N(0.5))}, kNA},
      {"PERCENTRANK.INC", {range({5}), direct(N(5))}, N(1)},
      {"PERCENTRANK.EXC", {range({5}), direct(N(5))}, N(0.5)},
      {"PERCENTRANK.EXC", {four, direct(N(1))}, N(0.2)},
      {"PERCENTRANK.EXC", {four, direct(N(2.5))}, N(0.5)},
      {"PERCENTRANK.INC", {four, direct(N(2)), direct(N(309))}, kDiv},
      {"PERCENTRANK.INC", {four, direct(N(2)), direct(N(20))}, N(0.333333333333333)},
      {"PERCENTRANK.INC", {ref(A(1, 1, {T("x")})), direct(N(2))}, kNum},
      {"PERCENTRANK.INC", {ref(A(1, 1, {T("x")})), direct(N(2)), direct(N(0))}, kNum},
      {"PERCENTRANK.INC", {four, direct(E(CellError::Ref)), direct(N(0))}, E(CellError::Ref)},
      // Ties: the fraction of a value counts the values strictly below it.
      {"PERCENTRANK.INC", {range({3, 1, 3, 5}), direct(N(3))}, N(0.333)},
      {"PERCENTRANK.INC", {range({3, 1, 3, 5}), direct(N(4))}, N(0.666)},
      // 29/100 times 100 is 28.999999999999996: the tolerance keeps the last digit.
      {"PERCENTRANK.INC", {range(one_to(101)), direct(N(30)), direct(N(2))}, N(0.29)},
  });
  // A significance that is no count never becomes one.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(run("PERCENTRANK.INC", {four, direct(N(2)), direct(N(nan))}), kNum);
  EXPECT_EQ(run("PERCENTRANK.INC", {four, direct(N(2)), direct(N(1e300))}), kDiv);
}

TEST(StatRanks, Frequency) {
  const Arg data = range({1, 2, 2, 5, 9});
  check({
      {"FREQUENCY", {data, range({2, 5})}, A(3, 1, {N(3), N(1), N(1)})},
      {"FREQUENCY", {data, range({5, 2})}, A(3, 1, {N(1), N(3), N(1)})},
      {"FREQUENCY", {data, range({2, 2})}, A(3, 1, {N(3), N(0), N(2)})},
      {"FREQUENCY", {data, ref(A(1, 2, {Value(), T("x")}))}, A(1, 1, {N(5)})},
      {"FREQUENCY", {data, range({0})}, A(2, 1, {N(0), N(5)})},
      {"FREQUENCY", {data, range({100, -1, 4})}, A(4, 1, {N(2), N(0), N(3), N(0)})},
      // The two zeros are one value: −0 falls into a bin of +0 and the other way round.
      {"FREQUENCY", {range({-0.0, 0.0}), range({0.0})}, A(2, 1, {N(2), N(0)})},
      {"FREQUENCY", {range({-0.0, 0.0}), range({-0.0})}, A(2, 1, {N(2), N(0)})},
      {"FREQUENCY", {data, ref(A(1, 2, {N(1), E(CellError::NA)}))}, kNA},
      {"FREQUENCY",
       {ref(A(1, 1, {E(CellError::Ref)})), ref(A(1, 1, {E(CellError::NA)}))},
       E(CellError::Ref)},
  });
}

}  // namespace
}  // namespace tabrix::functions
