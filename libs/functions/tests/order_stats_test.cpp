#include "tabrix/functions/order_stats.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;
namespace d = stat::descriptive;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(StatOrder, MedianAndExtremePositions) {
  const double big = std::numeric_limits<double>::max();
  check({
      {"MEDIAN", args({N(1), N(2), N(3), N(4)}), N(2.5)},
      {"MEDIAN", args({N(4), N(1), N(3), N(2)}), N(2.5)},
      {"MEDIAN", args({N(5)}), N(5)},
      {"MEDIAN", {ref(A(1, 2, {T("a"), Value()}))}, kNum},
      {"MEDIAN", args({N(big), N(big)}), N(big)},
      {"MEDIAN", args({N(-big), N(-big), N(1)}), N(-big)},
      {"MEDIAN", args({N(1), T("x")}), kVal},
      {"MEDIAN", {range({3, 1}), direct(E(CellError::Ref))}, E(CellError::Ref)},
      {"LARGE", {range({3, 1, 2}), direct(N(1.2))}, N(2)},
      {"LARGE", {range({3, 1, 2}), direct(N(1))}, N(3)},
      {"SMALL", {range({3, 1, 2}), direct(N(3))}, N(3)},
      {"SMALL", {range({3, 1, 2}), direct(N(0))}, kNum},
      {"LARGE", {range({3, 1, 2}), direct(N(4))}, kNum},
      {"LARGE", {ref(A(1, 1, {T("x")})), direct(N(1))}, kNum},
      {"LARGE", {ref(A(1, 2, {N(1), E(CellError::NA)})), direct(E(CellError::Ref))}, kNA},
      {"SMALL", {range({3, 1, 2}), direct(T("k"))}, kVal},
  });
  // A scalar k lifts: the three largest as a column.
  EXPECT_EQ(run("LARGE", {range({5, 9, 1, 7}), direct(A(3, 1, {N(1), N(2), N(3)}))}),
            A(3, 1, {N(9), N(7), N(5)}));
}

TEST(StatOrder, PercentilesAndQuartiles) {
  check({
      {"PERCENTILE.INC", {range({1, 2, 3, 4}), direct(N(0.5))}, N(2.5)},
      {"PERCENTILE.INC", {range({4, 3, 2, 1}), direct(N(0))}, N(1)},
      {"PERCENTILE", {range({1, 2, 3, 4}), direct(N(1))}, N(4)},
      {"PERCENTILE.INC", {range({1, 2, 3, 4}), direct(N(1.01))}, kNum},
      {"PERCENTILE.INC", {range({1, 2, 3, 4}), direct(N(-0.01))}, kNum},
      {"PERCENTILE.INC", {ref(A(1, 1, {T("x")})), direct(N(0.5))}, kNum},
      {"PERCENTILE.INC", {range({10, 30, 20}), direct(N(0.25))}, N(15)},
      {"PERCENTILE.EXC", {range({1, 2, 3}), direct(N(0.1))}, kNum},
      {"PERCENTILE.EXC", {range({1, 2, 3}), direct(N(0.5))}, N(2)},
      {"PERCENTILE.EXC", {range({1, 2, 3}), direct(N(0))}, kNum},
      {"PERCENTILE.EXC", {range({1, 2, 3}), direct(N(1))}, kNum},
      {"PERCENTILE.EXC", {range({1, 2, 3, 4}), direct(N(0.25))}, N(1.25)},
      {"QUARTILE.INC", {range({1, 2, 3, 4}), direct(N(4.9))}, N(4)},
      {"QUARTILE", {range({1, 2, 3, 4}), direct(N(1))}, N(1.75)},
      {"QUARTILE.INC", {range({1, 2, 3, 4}), direct(N(-0.5))}, N(1)},
      {"QUARTILE.INC", {range({1, 2, 3, 4}), direct(N(-1))}, kNum},
      {"QUARTILE.INC", {range({1, 2, 3, 4}), direct(N(5))}, kNum},
      {"QUARTILE.EXC", {range({1, 2, 3, 4}), direct(N(1))}, N(1.25)},
      {"QUARTILE.EXC", {range({1, 2, 3, 4}), direct(N(3))}, N(3.75)},
      {"QUARTILE.EXC", {range({1, 2, 3, 4}), direct(N(0))}, kNum},
      {"QUARTILE.EXC", {range({1, 2, 3, 4}), direct(N(4))}, kNum},
      {"QUARTILE.EXC", {range({1, 2}), direct(N(1))}, kNum},
  });
}

TEST(StatOrder, ParametersThatAreNoIndexGiveNum) {
  // None of these may reach an integer conversion.
  for (double k : {kNaN, kInf, -kInf, 1e300, -1e300}) {
    for (std::string_view name : {"LARGE", "SMALL", "PERCENTILE", "PERCENTILE.EXC", "QUARTILE",
                                  "QUARTILE.EXC", "TRIMMEAN"}) {
      EXPECT_EQ(run(name, {range({1, 2, 3}), direct(N(k))}), kNum) << name << " k " << k;
    }
  }
  std::vector<double> xs = {1, 2, 3};
  EXPECT_EQ(d::interp(xs, kNaN), std::unexpected(CellError::Num));
  EXPECT_EQ(d::interp(xs, 3), std::unexpected(CellError::Num));
  EXPECT_EQ(d::interp(xs, 1e300), std::unexpected(CellError::Num));
  EXPECT_EQ(d::kth(xs, true, -kInf), std::unexpected(CellError::Num));
}

// A computed array may hold a NaN that no cell could; it orders above every number, so
// selection stays well defined and only a position that lands on it fails.
TEST(StatOrder, NaNInAComputedArrayOrdersLast) {
  const Value data = A(1, 4, {N(2), N(kNaN), N(-1), N(7)});
  check({
      {"SMALL", args({data, N(1)}), N(-1)},
      {"SMALL", args({data, N(3)}), N(7)},
      {"LARGE", args({data, N(1)}), kNum},
      {"MEDIAN", args({data}), N(4.5)},
      {"PERCENTILE.INC", args({data, N(1)}), kNum},
  });
}

TEST(StatOrder, Modes) {
  check({
      {"MODE", args({N(1), N(2), N(2), N(3), N(3)}), N(2)},
      {"MODE.SNGL", args({N(3), N(3), N(2), N(2), N(1)}), N(3)},
      {"MODE", args({N(1), N(2), N(3)}), kNA},
      {"MODE.MULT", args({N(1), N(2), N(2), N(3), N(3)}), A(2, 1, {N(2), N(3)})},
      {"MODE.MULT", args({N(1), N(2)}), kNA},
      {"MODE", {direct(N(1)), direct(N(1)), omitted()}, kVal},
      {"MODE", {ref(Value()), direct(N(1)), direct(N(1))}, kVal},
      {"MODE", {direct(E(CellError::Ref)), omitted()}, E(CellError::Ref)},
      // Direct texts and logicals are skipped, not read as numbers.
      {"MODE", args({T("2"), T("2"), B(true), B(true), N(1), N(1)}), N(1)},
      {"MODE", args({A(1, 4, {N(5), T("5"), N(5), E(CellError::NA)})}), kNA},
      // The two zeros are one value; no rounding to 15 digits.
      {"MODE", args({N(-0.0), N(1), N(0.0)}), N(0)},
      {"MODE", args({N(0.1 + 0.2), N(0.3), N(7)}), kNA},
  });
  // The single mode of MODE.MULT is a 1x1 array.
  EXPECT_EQ(run("MODE.MULT", args({N(4), N(4), N(5)})), A(1, 1, {N(4)}));
}

TEST(StatOrder, Trimmean) {
  check({
      {"TRIMMEAN", {range({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), direct(N(0.2))}, N(5.5)},
      {"TRIMMEAN", {range({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), direct(N(0.15))}, N(5.5)},
      {"TRIMMEAN", {range({10, 1, 100, 2, 3}), direct(N(0.4))}, N(5)},
      {"TRIMMEAN", {range({1, 2, 3}), direct(N(1))}, kNum},
      {"TRIMMEAN", {range({1, 2, 3}), direct(N(-0.1))}, kNum},
      {"TRIMMEAN", {ref(A(1, 1, {T("x")})), direct(N(0.1))}, kNum},
      {"TRIMMEAN", {range({1, 2}), direct(N(0.99))}, N(1.5)},
  });
}

// The helpers answer alike whatever order the list comes in, and agree with a full sort.
TEST(StatOrder, HelpersDoNotDependOnInputOrder) {
  std::mt19937 rng(7);
  std::uniform_int_distribution<int> small(-20, 20);
  for (std::size_t n : {1u, 2u, 3u, 8u, 33u, 200u}) {
    std::vector<double> base(n);
    for (double& x : base) x = small(rng) * 0.5;  // many ties
    std::vector<double> sorted = base;
    std::sort(sorted.begin(), sorted.end());
    std::vector<double> desc(sorted.rbegin(), sorted.rend());
    for (const auto& input : {base, sorted, desc}) {
      for (std::size_t k = 1; k <= n; ++k) {
        std::vector<double> a = input, b = input;
        EXPECT_EQ(*d::kth(a, false, static_cast<double>(k)), sorted[k - 1]);
        EXPECT_EQ(*d::kth(b, true, static_cast<double>(k)), sorted[n - k]);
      }
      for (double x : {0.0, 0.25, 0.5 * static_cast<double>(n - 1), static_cast<double>(n - 1)}) {
        std::vector<double> a = input;
        const std::size_t f = static_cast<std::size_t>(x);
        const double t = x - static_cast<double>(f);
        const double want =
            t > 0 && f + 1 < n ? sorted[f] + t * (sorted[f + 1] - sorted[f]) : sorted[f];
        EXPECT_EQ(*d::interp(a, x), want) << "n " << n << " x " << x;
      }
      std::vector<double> m = input;
      const double want_median = n % 2 ? sorted[n / 2] : (sorted[n / 2] + sorted[n / 2 - 1]) * 0.5;
      EXPECT_EQ(*d::median(m), want_median);
    }
  }
}

}  // namespace
}  // namespace tabrix::functions
