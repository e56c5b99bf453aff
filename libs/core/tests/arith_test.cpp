#include "tabrix/core/arith.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using tabrix::core::sum_snapped;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct SumCase {
  const char* name;
  std::vector<double> values;
  double sum;
};

}  // namespace

TEST(ArithSumSnapped, Cases) {
  const double p49 = std::ldexp(1.0, -49), p50 = std::ldexp(1.0, -50);
  const double tiny = std::ldexp(1.0, -1074);
  const SumCase cases[] = {
      {"cancelling thirds", {0.1, 0.2, -0.3}, 0.0},
      {"noise below the last place", {1, 1e-15, -1}, 0.0},
      {"plain difference", {5, -3}, 2.0},
      {"exact cancel", {2, -2}, 0.0},
      {"no values", {}, 0.0},
      {"same signs never snap", {1, 2}, 3.0},
      {"same signs, small", {1e-20, 1e-20}, 2e-20},
      {"negative sum cancelled", {-0.1, -0.2, 0.3}, 0.0},
      // Bound for a running sum of 1 is 2^-49, strictly.
      {"just under the bound", {1, -(1 - p50)}, 0.0},
      {"at the bound", {1, -(1 - p49)}, p49},
      // Only the last addend is tested: an earlier cancellation keeps its noise.
      {"earlier cancellation", {0.1, 0.2, -0.3, 0.0}, 0.1 + 0.2 - 0.3},
      {"earlier cancellation then a number", {0.1, 0.2, -0.3, 1}, 0.1 + 0.2 - 0.3 + 1},
      // Small but normal running sums snap; subnormal ones have no bound.
      {"normal tiny sum",
       {std::ldexp(1.0, -1000), -(std::ldexp(1.0, -1000) - std::ldexp(1.0, -1052))},
       0.0},
      {"subnormal sum", {3 * tiny, -2 * tiny}, tiny},
      {"large magnitudes", {1e300, 1e284, -1e300}, 0.0},
      {"infinite sum never snaps", {kInf, -1}, kInf},
      {"infinite last addend", {1, -kInf}, -kInf},
  };
  for (const SumCase& c : cases) EXPECT_EQ(sum_snapped(c.values), c.sum) << c.name;
  EXPECT_NE(0.1 + 0.2 - 0.3, 0.0);  // the noise the snap removes is real
}

TEST(ArithSumSnapped, ZeroIsPositiveAndNaNPassesThrough) {
  std::vector<double> minus_zero = {-0.0};
  EXPECT_FALSE(std::signbit(sum_snapped(minus_zero)));
  std::vector<double> snapped = {-0.1, -0.2, 0.3};
  EXPECT_FALSE(std::signbit(sum_snapped(snapped)));
  std::vector<double> with_nan = {1, std::numeric_limits<double>::quiet_NaN()};
  EXPECT_TRUE(std::isnan(sum_snapped(with_nan)));
  std::vector<double> nan_first = {std::numeric_limits<double>::quiet_NaN(), -1};
  EXPECT_TRUE(std::isnan(sum_snapped(nan_first)));
}
