#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "dist_check.hpp"
#include "fn_ctx.hpp"
#include "tabrix/functions/dist_entry.hpp"
#include "tabrix/functions/distributions.hpp"

namespace entry = tabrix::functions::stat::dist_entry;
using namespace tabrix::functions::dist_check;
using namespace tabrix::functions::testing;

// References: mpmath at 80 digits (exact binomial coefficients and sums), correctly rounded.

TEST(DistDiscrete, AgainstReference) {
  constexpr double kTol = 1e-13;
  check(std::vector<Near>{
      {"BINOM.DIST(6,10,0.5,F)", dist::binom_dist(6, 10, 0.5, false), 0.205078125, kTol},
      {"BINOM.DIST(6,10,0.5,T)", dist::binom_dist(6, 10, 0.5, true), 0.828125, kTol},
      {"BINOM.DIST(50,100,0.3,F)", dist::binom_dist(50, 100, 0.3, false), 1.3026227131445342e-05,
       kTol},
      {"BINOM.DIST(50,100,0.3,T)", dist::binom_dist(50, 100, 0.3, true), 0.9999909653138043, kTol},
      {"BINOM.DIST(30,100,0.3,F)", dist::binom_dist(30, 100, 0.3, false), 0.08678386475342809,
       kTol},
      {"BINOM.DIST(30,100,0.3,T)", dist::binom_dist(30, 100, 0.3, true), 0.5491236007687905, kTol},
      {"BINOM.DIST(5,20000,0.001,F)", dist::binom_dist(5, 20000, 0.001, false),
       5.466239388413198e-05, kTol},
      // Above 10,000 trials: the incomplete beta continued fraction, good to 1e-12.
      {"BINOM.DIST(5,20000,0.001,T)", dist::binom_dist(5, 20000, 0.001, true),
       7.149748618648037e-05, 1e-12},
      {"BINOM.DIST(20,20000,0.001,F)", dist::binom_dist(20, 20000, 0.001, false),
       0.08887976802110756, kTol},
      {"BINOM.DIST(20,20000,0.001,T)", dist::binom_dist(20, 20000, 0.001, true), 0.5590925916416781,
       1e-12},
      {"BINOM.DIST(500000,1000000,0.5,F)", dist::binom_dist(500000, 1000000, 0.5, false),
       0.0007978843613317501, kTol},
      {"BINOM.DIST(500000,1000000,0.5,T)", dist::binom_dist(500000, 1000000, 0.5, true),
       0.5003989421806658, 1e-12},
      {"BINOM.DIST(3,1000000,0.5,F)", dist::binom_dist(3, 1000000, 0.5, false), 0.0, kTol},
      {"BINOM.DIST(3,1000000,0.5,T)", dist::binom_dist(3, 1000000, 0.5, true), 0.0, kTol},
      {"BINOM.DIST(17,20,0.9,F)", dist::binom_dist(17, 20, 0.9, false), 0.19011987137619885, kTol},
      {"BINOM.DIST(17,20,0.9,T)", dist::binom_dist(17, 20, 0.9, true), 0.3230731948105338, kTol},
      {"BINOM.DIST(10,30,0.7,F)", dist::binom_dist(10, 30, 0.7, false), 2.959224539354285e-05,
       kTol},
      {"BINOM.DIST(10,30,0.7,T)", dist::binom_dist(10, 30, 0.7, true), 3.687008076878491e-05, kTol},
      {"BINOM.DIST(2,40,1e-05,F)", dist::binom_dist(2, 40, 1e-05, false), 7.797036548274207e-08,
       kTol},
      {"BINOM.DIST(2,40,1e-05,T)", dist::binom_dist(2, 40, 1e-05, true), 0.9999999999901228, kTol},
      {"BINOM.DIST(12000,30000,0.4,F)", dist::binom_dist(12000, 30000, 0.4, false),
       0.004701538506590335, kTol},
      {"BINOM.DIST(12000,30000,0.4,T)", dist::binom_dist(12000, 30000, 0.4, true),
       0.5025074828696268, 1e-12},
      {"BINOM.DIST(3,10,0.3,F)", dist::binom_dist(3, 10, 0.3, false), 0.266827932, kTol},
      {"BINOM.DIST(3,10,0.3,T)", dist::binom_dist(3, 10, 0.3, true), 0.6496107184000001, kTol},
      {"BINOM.DIST.RANGE(60,0.75,48)", dist::binom_dist_range(60, 0.75, 48, std::nullopt),
       0.0839749674290475, kTol},
      {"BINOM.DIST.RANGE(60,0.75,45,50)", dist::binom_dist_range(60, 0.75, 45, 50),
       0.5236297934718872, kTol},
      {"BINOM.DIST.RANGE(30000,0.5,14000,26000)", dist::binom_dist_range(30000, 0.5, 14000, 26000),
       1.0, kTol},
      {"NEGBINOM.DIST(10,5,0.25,F)", dist::negbinom_dist(10, 5, 0.25, false), 0.05504866037517786,
       kTol},
      {"NEGBINOM.DIST(10,5,0.25,T)", dist::negbinom_dist(10, 5, 0.25, true), 0.3135140584781766,
       kTol},
      {"NEGBINOM.DIST(0,3,0.5,F)", dist::negbinom_dist(0, 3, 0.5, false), 0.125, kTol},
      {"NEGBINOMDIST(0,3,0.5)", dist::negbinom_dist(0, 3, 0.5, std::nullopt), 0.125, kTol},
      {"NEGBINOM.DIST(0,3,0.5,T)", dist::negbinom_dist(0, 3, 0.5, true), 0.125, kTol},
      // The negative binomial mass through ln C(n, k): rounding of ln Γ values near 500.
      {"NEGBINOM.DIST(100,20,0.1,F)", dist::negbinom_dist(100, 20, 0.1, false),
       0.0013042632853295147, 5e-13},
      {"NEGBINOM.DIST(100,20,0.1,T)", dist::negbinom_dist(100, 20, 0.1, true), 0.01576677196037408,
       5e-13},
      {"POISSON.DIST(2,5,F)", dist::poisson_dist(2, 5, false), 0.08422433748856833, kTol},
      {"POISSON.DIST(2,5,T)", dist::poisson_dist(2, 5, true), 0.12465201948308115, kTol},
      {"POISSON.DIST(20,5.5,F)", dist::poisson_dist(20, 5.5, false), 1.0777288842112778e-06, kTol},
      {"POISSON.DIST(20,5.5,T)", dist::poisson_dist(20, 5.5, true), 0.9999996253544216, kTol},
      {"POISSON.DIST(1500,1400,F)", dist::poisson_dist(1500, 1400, false), 0.0003143789310885805,
       kTol},
      {"POISSON.DIST(1500,1400,T)", dist::poisson_dist(1500, 1400, true), 0.9960832985825715, kTol},
      {"POISSON.DIST(1200,1400,F)", dist::poisson_dist(1200, 1400, false), 3.4557352224100024e-09,
       kTol},
      {"POISSON.DIST(1200,1400,T)", dist::poisson_dist(1200, 1400, true), 2.352712046570152e-08,
       kTol},
      {"POISSON.DIST(0,3,F)", dist::poisson_dist(0, 3, false), 0.049787068367863944, kTol},
      {"POISSON.DIST(0,3,T)", dist::poisson_dist(0, 3, true), 0.049787068367863944, kTol},
      {"POISSON.DIST(7,0.001,F)", dist::poisson_dist(7, 0.001, false), 1.9821438488757444e-25,
       kTol},
      {"POISSON.DIST(7,0.001,T)", dist::poisson_dist(7, 0.001, true), 1.0, kTol},
      {"POISSON.DIST(100,100,F)", dist::poisson_dist(100, 100, false), 0.039860996809147134, kTol},
      {"POISSON.DIST(100,100,T)", dist::poisson_dist(100, 100, true), 0.5265621985299984, kTol},
      {"POISSON.DIST(50,80.5,F)", dist::poisson_dist(50, 80.5, false), 7.01476865520842e-05, kTol},
      {"POISSON.DIST(50,80.5,T)", dist::poisson_dist(50, 80.5, true), 0.00017687744248183539, kTol},
      {"HYPGEOM.DIST(1,4,8,20,F)", dist::hypgeom_dist(1, 4, 8, 20, false), 0.3632610939112487,
       kTol},
      {"HYPGEOM.DIST(1,4,8,20,T)", dist::hypgeom_dist(1, 4, 8, 20, true), 0.46542827657378744,
       kTol},
      // The hypergeometric mass through nine ln Γ values: the rounding of ln Γ(N + 1)
      // (5,912 for N = 1,000; 82,109 for N = 10,000) sets the relative error.
      {"HYPGEOM.DIST(20,100,300,1000,F)", dist::hypgeom_dist(20, 100, 300, 1000, false),
       0.006078028702719331, 2e-12},
      {"HYPGEOM.DIST(20,100,300,1000,T)", dist::hypgeom_dist(20, 100, 300, 1000, true),
       0.012444265273186704, 2e-12},
      {"HYPGEOM.DIST(35,100,300,1000,F)", dist::hypgeom_dist(35, 100, 300, 1000, false),
       0.04639117988050579, 2e-12},
      {"HYPGEOM.DIST(35,100,300,1000,T)", dist::hypgeom_dist(35, 100, 300, 1000, true),
       0.8959510732647952, 2e-12},
      {"HYPGEOM.DIST(3,15,8,20,F)", dist::hypgeom_dist(3, 15, 8, 20, false), 0.003611971104231166,
       kTol},
      {"HYPGEOM.DIST(3,15,8,20,T)", dist::hypgeom_dist(3, 15, 8, 20, true), 0.003611971104231166,
       kTol},
      {"HYPGEOM.DIST(200,500,4000,10000,F)", dist::hypgeom_dist(200, 500, 4000, 10000, false),
       0.03734460121475694, 3e-11},
      {"HYPGEOM.DIST(200,500,4000,10000,T)", dist::hypgeom_dist(200, 500, 4000, 10000, true),
       0.5197906366173953, 3e-11},
  });
}

TEST(DistDiscrete, BuildingBlocks) {
  struct Point {
    const char* what;
    double got;
    double want;
  };
  const Point cases[] = {
      {"stirlerr(31.0)", dist::stirlerr(31.0), 0.002688078828531143},
      {"stirlerr(50.5)", dist::stirlerr(50.5), 0.0016501434502474068},
      {"stirlerr(100.0)", dist::stirlerr(100.0), 0.0008333305556349147},
      {"stirlerr(1000.0)", dist::stirlerr(1000.0), 8.333333055555635e-05},
      {"stirlerr(1000000.0)", dist::stirlerr(1000000.0), 8.333333333333056e-08},
      {"stirlerr(10000000000.0)", dist::stirlerr(10000000000.0), 8.333333333333334e-12},
      {"bd0(10.0,10.5)", dist::bd0(10.0, 10.5), 0.01209835830567997},
      {"bd0(100.0,99.0)", dist::bd0(100.0, 99.0), 0.005033585350144119},
      {"bd0(1000.0,1000.001)", dist::bd0(1000.0, 1000.001), 4.999996666432699e-10},
      {"bd0(5.0,50.0)", dist::bd0(5.0, 50.0), 33.48707453502977},
      {"bd0(50.0,5.0)", dist::bd0(50.0, 5.0), 70.12925464970229},
      {"bd0(1000000.0,1000003.0)", dist::bd0(1000000.0, 1000003.0), 4.49999100002025e-06},
      {"pow_one_minus(0.1,10)", dist::pow_one_minus(0.1, 10), 0.3486784401},
      {"pow_one_minus(1e-10,1000000.0)", dist::pow_one_minus(1e-10, 1000000.0), 0.9999000049998283},
      {"pow_one_minus(0.3,100000000.0)", dist::pow_one_minus(0.3, 100000000.0), 0.0},
  };
  for (const auto& c : cases) {
    const double err = c.want == 0.0 ? std::fabs(c.got) : std::fabs((c.got - c.want) / c.want);
    EXPECT_LE(err, 1e-14) << c.what << ": got " << c.got << ", want " << c.want;
  }
  // The table holds δ(0) … δ(30); a fractional count uses its integer part.
  EXPECT_EQ(dist::stirlerr(0), 0.0);
  EXPECT_EQ(dist::stirlerr(1), 0.08106146679532726);
  EXPECT_EQ(dist::stirlerr(2), 0.0413406959554093);
  EXPECT_EQ(dist::stirlerr(3), 0.02767792568499834);
  EXPECT_EQ(dist::stirlerr(17), 0.004901395948434738);
  EXPECT_EQ(dist::stirlerr(30), 0.0027776749297526936);
  EXPECT_EQ(dist::stirlerr(5.7), dist::stirlerr(5));
  EXPECT_TRUE(std::isnan(dist::stirlerr(-1)));
  // bd0 at x = m is 0, and at x = 0 its limit m.
  EXPECT_EQ(dist::bd0(7.5, 7.5), 0.0);
  EXPECT_EQ(dist::bd0(0, 3.5), 3.5);
  EXPECT_EQ(dist::pow_one_minus(1, 5), 0.0);
  EXPECT_EQ(dist::pow_one_minus(0, 5), 1.0);
  EXPECT_NEAR(dist::ln_comb(10, 3), std::log(120.0), 1e-15);
}

TEST(DistDiscrete, ExactValues) {
  check(std::vector<Exact>{
      // The direct product for a small count: 120/1024 exactly.
      {"BINOM.DIST(3,10,0.5,F)", dist::binom_dist(3, 10, 0.5, false), 0.1171875},
      {"BINOM.DIST(3.9,10.2,0.5,F)", dist::binom_dist(3.9, 10.2, 0.5, false), 0.1171875},
      {"BINOM.DIST(0,0,0.3,T)", dist::binom_dist(0, 0, 0.3, true), 1.0},
      {"BINOM.DIST(0,0,0.3,F)", dist::binom_dist(0, 0, 0.3, false), 1.0},
      {"BINOM.DIST(10,10,0.5,F)", dist::binom_dist(10, 10, 0.5, false), 0.0009765625},
      {"BINOM.DIST(0,10,0,F)", dist::binom_dist(0, 10, 0, false), 1.0},
      {"BINOM.DIST(3,10,0,T)", dist::binom_dist(3, 10, 0, true), 1.0},
      {"BINOM.DIST(3,10,1,T)", dist::binom_dist(3, 10, 1, true), 0.0},
      {"BINOM.DIST(10,10,1,F)", dist::binom_dist(10, 10, 1, false), 1.0},
      {"BINOM.DIST(10,10,0.3,T)", dist::binom_dist(10, 10, 0.3, true), 1.0},
      {"BINOM.DIST.RANGE(10,0.5,3)", dist::binom_dist_range(10, 0.5, 3, std::nullopt), 0.1171875},
      {"BINOM.INV(10,0.5,0)", dist::binom_inv(10, 0.5, 0), 0.0},
      {"BINOM.INV(10,0.5,0.5)", dist::binom_inv(10, 0.5, 0.5), 5.0},
      {"BINOM.INV(10,0.5,1)", dist::binom_inv(10, 0.5, 1), 10.0},
      {"BINOM.INV(1,0.5,0.9)", dist::binom_inv(1, 0.5, 0.9), 1.0},
      {"BINOM.INV(6,0.5,0.75)", dist::binom_inv(6, 0.5, 0.75), 4.0},
      {"BINOM.INV(1000,0.3,0.5)", dist::binom_inv(1000, 0.3, 0.5), 300.0},
      {"BINOM.INV(1000,0.3,0.99)", dist::binom_inv(1000, 0.3, 0.99), 334.0},
      {"BINOM.INV(100000,0.01,0.001)", dist::binom_inv(100000, 0.01, 0.001), 904.0},
      {"BINOM.INV(50,0.02,0.999999)", dist::binom_inv(50, 0.02, 0.999999), 8.0},
      {"NEGBINOM.DIST(0,3,1,F)", dist::negbinom_dist(0, 3, 1, false), 1.0},
      {"NEGBINOM.DIST(2,3,1,F)", dist::negbinom_dist(2, 3, 1, false), 0.0},
      {"NEGBINOM.DIST(2,3,0,T)", dist::negbinom_dist(2, 3, 0, true), 0.0},
      {"NEGBINOM.DIST(2,3,0,F)", dist::negbinom_dist(2, 3, 0, false), 0.0},
      {"POISSON.DIST(0,0,F)", dist::poisson_dist(0, 0, false), 1.0},
      {"POISSON.DIST(2,0,F)", dist::poisson_dist(2, 0, false), 0.0},
      {"POISSON.DIST(3,0,T)", dist::poisson_dist(3, 0, true), 1.0},
      {"HYPGEOM.DIST(0,1,3,10,F)", dist::hypgeom_dist(0, 1, 3, 10, false), 0.7},
      {"HYPGEOM.DIST(0,1,3,10,T)", dist::hypgeom_dist(0, 1, 3, 10, true), 0.7},
      {"HYPGEOM.DIST(1,1,3,10,F)", dist::hypgeom_dist(1, 1, 3, 10, false), 0.3},
      {"HYPGEOM.DIST(5,4,8,20,T)", dist::hypgeom_dist(5, 4, 8, 20, true), 1.0},
      {"HYPGEOM.DIST(5,4,8,20,F)", dist::hypgeom_dist(5, 4, 8, 20, false), 0.0},
      {"HYPGEOM.DIST(4,4,8,20,T)", dist::hypgeom_dist(4, 4, 8, 20, true), 1.0},
      {"HYPGEOM.DIST(0,15,8,20,T)", dist::hypgeom_dist(0, 15, 8, 20, true), 0.0},
      {"HYPGEOMDIST(0,15,8,20)", dist::hypgeom_dist(0, 15, 8, 20, std::nullopt), 0.0},
  });
  // Truncated counts read like their integer parts.
  EXPECT_EQ(*dist::poisson_dist(2.9, 2, false), *dist::poisson_dist(2, 2, false));
  EXPECT_EQ(*dist::hypgeom_dist(1.5, 4.2, 8.9, 20.1, false),
            *dist::hypgeom_dist(1, 4, 8, 20, false));
  EXPECT_NEAR(*dist::binom_dist_range(10, 0.5, 0, 10), 1.0, 4e-16);
  // A range wider than 10,000 counts is a difference of two distribution functions.
  EXPECT_NEAR(*dist::binom_dist_range(30000, 0.5, 14900, 26000),
              1.0 - *dist::binom_dist(14899, 30000, 0.5, true), 1e-15);
}

TEST(DistDiscrete, LargeCountRoutes) {
  // Up to 10,000 trials the distribution function sums masses; above, it is one incomplete
  // beta evaluation. Both sides of the switch against the exact sums.
  check(std::vector<Near>{
      {"BINOM.DIST(5,10000,0.002,T)", dist::binom_dist(5, 10000, 0.002, true), 7.10878815987336e-05,
       1e-13},
      {"BINOM.DIST(5,10001,0.002,T)", dist::binom_dist(5, 10001, 0.002, true),
       7.097915782061985e-05, 1e-12},
      {"BINOM.DIST(4990,10001,0.5,T)", dist::binom_dist(4990, 10001, 0.5, true),
       0.42074482637033445, 1e-12},
      // Above a count of 1,000 the Poisson distribution function is one incomplete gamma
      // evaluation; at 1,000 it is still the term sum.
      {"POISSON.DIST(1000,1000,T)", dist::poisson_dist(1000, 1000, true), 0.508409367168506, 1e-13},
      {"POISSON.DIST(1001,1000,T)", dist::poisson_dist(1001, 1000, true), 0.5210113765078881,
       1e-13},
  });
}

TEST(DistDiscrete, ExtremeCountsAgainstReference) {
  // References: Poisson sums of masses and quadratures of the beta density in 60-digit
  // arithmetic.
  check(std::vector<Near>{
      {"NEGBINOM.DIST(1E15,1E15,0.5,T)", dist::negbinom_dist(1e15, 1e15, 0.5, true),
       0.50000000892062058076, 1e-13},
      {"NEGBINOM.DIST(1E15,1E15,0.5,F)", dist::negbinom_dist(1e15, 1e15, 0.5, false),
       8.9206205807638544576e-9, 1e-13},
      {"NEGBINOM.DIST(3E12,1E12,0.25,T)", dist::negbinom_dist(3e12, 1e12, 0.25, true),
       0.50000019194119415073, 1e-13},
      {"NEGBINOM.DIST(1E13+5E6,1E13,0.5,T)", dist::negbinom_dist(1e13 + 5e6, 1e13, 0.5, true),
       0.86822377926425310364, 1e-13},
      {"NEGBINOM.DIST(1E13-2E7,1E13,0.5,T)", dist::negbinom_dist(1e13 - 2e7, 1e13, 0.5, true),
       3.872071766052000303e-6, 1e-12},
      {"POISSON.DIST(1E8,1E8,T)", dist::poisson_dist(1e8, 1e8, true), 0.50002659615199277821,
       1e-13},
      {"POISSON.DIST(99990000,1E8,T)", dist::poisson_dist(1e8 - 1e4, 1e8, true),
       0.15866735307263513824, 1e-13},
      {"POISSON.DIST(100030000,1E8,T)", dist::poisson_dist(1e8 + 3e4, 1e8, true),
       0.99864973265875011122, 1e-13},
      {"POISSON.DIST(2E6,2E6,T)", dist::poisson_dist(2e6, 2e6, true), 0.50018806318250077076,
       1e-13},
      {"POISSON.DIST(1E9,1E9,T)", dist::poisson_dist(1e9, 1e9, true), 0.50000841044173899253,
       1e-13},
      {"POISSON.DIST(999800000,1E9,T)", dist::poisson_dist(1e9 - 2e5, 1e9, true),
       1.268254927149096729e-10, 1e-12},
      {"POISSON.DIST(10000100000,1E10,T)", dist::poisson_dist(1e10 + 1e5, 1e10, true),
       0.84134595591611630151, 1e-13},
  });
}

TEST(DistDiscrete, ExtremeCountsStayProbabilitiesAndGrow) {
  // Cumulative values across the switches between sums, series, continued fractions and
  // the asymptotic forms: within [0, 1] and never falling as the count grows.
  for (double mean : {1e3, 1e5, 1e6, 1e7, 1e9, 1e12, 1e15}) {
    const double sd = std::sqrt(mean);
    double last = 0.0;
    for (double z = -12.0; z <= 12.0; z += 0.25) {
      const double k = std::floor(mean + z * sd);
      const auto poisson = dist::poisson_dist(k, mean, true);
      ASSERT_TRUE(poisson.has_value()) << mean << " " << k;
      EXPECT_GE(*poisson, 0.0);
      EXPECT_LE(*poisson, 1.0);
      EXPECT_GE(*poisson, last - 1e-15) << "POISSON.DIST(" << k << "," << mean << ")";
      last = *poisson;
    }
    for (double p : {0.1, 0.5, 0.9}) {
      const double s = mean;
      const double failures = s * (1.0 - p) / p;
      const double fsd = std::sqrt(failures) / p;
      double prev = 0.0;
      for (double z = -12.0; z <= 12.0; z += 0.5) {
        const double f = std::floor(failures + z * fsd);
        if (f < 0.0) continue;
        const auto nb = dist::negbinom_dist(f, s, p, true);
        ASSERT_TRUE(nb.has_value()) << s << " " << f << " " << p;
        EXPECT_GE(*nb, 0.0);
        EXPECT_LE(*nb, 1.0);
        EXPECT_GE(*nb, prev - 1e-15) << "NEGBINOM.DIST(" << f << "," << s << "," << p << ",T)";
        prev = *nb;
      }
    }
  }
}

TEST(DistDiscrete, DomainErrors) {
  const auto none = std::nullopt;
  check(std::vector<Fails>{
      {"BINOM.DIST(11,10,0.5,T)", dist::binom_dist(11, 10, 0.5, true), CellError::Num},
      {"BINOM.DIST(-1,10,0.5,T)", dist::binom_dist(-1, 10, 0.5, true), CellError::Num},
      {"BINOM.DIST(1,2147483647,0.5,F)", dist::binom_dist(1, 2147483647, 0.5, false),
       CellError::Num},
      {"BINOM.DIST(1,10,-0.1,F)", dist::binom_dist(1, 10, -0.1, false), CellError::Num},
      {"BINOM.DIST(1,10,1.1,F)", dist::binom_dist(1, 10, 1.1, false), CellError::Num},
      {"BINOM.DIST.RANGE(10,0.5,5,3)", dist::binom_dist_range(10, 0.5, 5, 3), CellError::Num},
      {"BINOM.DIST.RANGE(10,0.5,11)", dist::binom_dist_range(10, 0.5, 11, none), CellError::Num},
      {"BINOM.DIST.RANGE(10,0.5,3,11)", dist::binom_dist_range(10, 0.5, 3, 11), CellError::Num},
      {"BINOM.DIST.RANGE(10,0.5,-1,3)", dist::binom_dist_range(10, 0.5, -1, 3), CellError::Num},
      {"BINOM.DIST.RANGE(-1,0.5,0)", dist::binom_dist_range(-1, 0.5, 0, none), CellError::Num},
      {"BINOM.DIST.RANGE(10,1.5,3)", dist::binom_dist_range(10, 1.5, 3, none), CellError::Num},
      {"BINOM.DIST.RANGE(2147483647,0.5,3)", dist::binom_dist_range(2147483647, 0.5, 3, none),
       CellError::Num},
      {"BINOM.INV(-1,0.5,0.5)", dist::binom_inv(-1, 0.5, 0.5), CellError::Num},
      {"BINOM.INV(10,1.5,0.5)", dist::binom_inv(10, 1.5, 0.5), CellError::Num},
      {"BINOM.INV(10,0.5,-0.5)", dist::binom_inv(10, 0.5, -0.5), CellError::Num},
      {"BINOM.INV(10,0.5,1.5)", dist::binom_inv(10, 0.5, 1.5), CellError::Num},
      {"NEGBINOM.DIST(1,0.5,0.5,F)", dist::negbinom_dist(1, 0.5, 0.5, false), CellError::Num},
      {"NEGBINOM.DIST(-1,3,0.5,F)", dist::negbinom_dist(-1, 3, 0.5, false), CellError::Num},
      {"NEGBINOM.DIST(1,3,1.5,T)", dist::negbinom_dist(1, 3, 1.5, true), CellError::Num},
      {"POISSON.DIST(-1,2,T)", dist::poisson_dist(-1, 2, true), CellError::Num},
      {"POISSON.DIST(1,-2,F)", dist::poisson_dist(1, -2, false), CellError::Num},
      {"HYPGEOM.DIST(1,4,0,20,F)", dist::hypgeom_dist(1, 4, 0, 20, false), CellError::Num},
      {"HYPGEOM.DIST(1,4,21,20,F)", dist::hypgeom_dist(1, 4, 21, 20, false), CellError::Num},
      {"HYPGEOM.DIST(1,21,8,20,F)", dist::hypgeom_dist(1, 21, 8, 20, false), CellError::Num},
      {"HYPGEOM.DIST(-1,4,8,20,F)", dist::hypgeom_dist(-1, 4, 8, 20, false), CellError::Num},
      {"HYPGEOM.DIST(0,0,8,20,F)", dist::hypgeom_dist(0, 0, 8, 20, false), CellError::Num},
      // Reads come first: a later unreadable argument wins over a domain violation.
      {"BINOM.DIST(11,10,0.5,\"x\")", dist::binom_dist(11, 10, 0.5, kValue), CellError::Value},
      {"POISSON.DIST(-1,2,#N/A)", dist::poisson_dist(-1, 2, kNA), CellError::NA},
      {"NEGBINOM.DIST(-1,3,0.5,#N/A)", dist::negbinom_dist(-1, 3, 0.5, dist::Flag(kNA)),
       CellError::NA},
      {"HYPGEOM.DIST(1,4,0,20,#VALUE!)", dist::hypgeom_dist(1, 4, 0, 20, dist::Flag(kValue)),
       CellError::Value},
      {"BINOM.DIST.RANGE(10,0.5,5,#N/A)", dist::binom_dist_range(10, 0.5, 5, kNA), CellError::NA},
      {"BINOM.INV(#N/A,2,#VALUE!)", dist::binom_inv(kNA, 2, kValue), CellError::NA},
  });
  // The hypergeometric sum is capped at a million terms.
  EXPECT_EQ(dist::hypgeom_dist(1500000, 3e6, 3e6, 6e6, true).error(), CellError::Num);
  // A sum that would have to count past 2^53 (lo = 2^53 − 4, k = 2^53 + 2) is refused
  // rather than left counting forever.
  const double two53 = 9007199254740992.0;
  EXPECT_EQ(dist::hypgeom_dist(two53 + 2, 1.5 * two53 - 4, 1.5 * two53, 2 * two53, true).error(),
            CellError::Num);
  EXPECT_EQ(dist::hypgeom_dist(two53, 1.5 * two53 - 4, 1.5 * two53, 2 * two53, true).error(),
            CellError::Num);
  // Just below 2^53 the four terms from lo are summed.
  EXPECT_TRUE(dist::hypgeom_dist(two53 - 1, 1.5 * two53 - 4, 1.5 * two53, 2 * two53, true));
}

TEST(DistDiscrete, BinomialInverseIsTheSmallestCountReachingAlpha) {
  for (double a : {0.001, 0.1, 0.5, 0.77, 0.999}) {
    const double k = *dist::binom_inv(250, 0.37, a);
    EXPECT_GE(*dist::binom_dist(k, 250, 0.37, true), a) << a;
    EXPECT_LT(*dist::binom_dist(k - 1, 250, 0.37, true), a) << a;
  }
}

TEST(DistDiscreteEntry, ReadsArgumentsAndFinishes) {
  TestCtx ctx;
  using Fn = Value (*)(std::span<const tabrix::functions::Arg>, tabrix::functions::Ctx&);
  struct Case {
    const char* what;
    Fn fn;
    std::vector<tabrix::functions::Arg> args;
    Value want;
  };
  std::vector<tabrix::functions::Arg> range_omitted = args({N(10), N(0.5), N(3)});
  range_omitted.push_back(omitted());
  std::vector<tabrix::functions::Arg> range_blank = args({N(10), N(0.5), N(3)});
  range_blank.push_back(ref(Value()));
  const std::vector<Case> cases = {
      {"BINOM.DIST(3,10,0.5,FALSE)", entry::binom_dist, args({N(3), N(10), N(0.5), B(false)}),
       N(0.1171875)},
      {"BINOMDIST(\"3\",10,0.5,0)", entry::binom_dist, args({T("3"), N(10), N(0.5), N(0)}),
       N(0.1171875)},
      {"BINOM.DIST.RANGE(10,0.5,3)", entry::binom_dist_range, args({N(10), N(0.5), N(3)}),
       N(0.1171875)},
      // An omitted number_s2 defaults to number_s; a blank cell is a given 0, below number_s.
      {"BINOM.DIST.RANGE(10,0.5,3,)", entry::binom_dist_range, range_omitted, N(0.1171875)},
      {"BINOM.DIST.RANGE(10,0.5,3,blank)", entry::binom_dist_range, range_blank, E(CellError::Num)},
      {"CRITBINOM(10,0.5,0.5)", entry::binom_inv, args({N(10), N(0.5), N(0.5)}), N(5.0)},
      {"NEGBINOMDIST(0,3,1)", entry::negbinom_dist, args({N(0), N(3), N(1)}), N(1.0)},
      {"NEGBINOM.DIST(2,3,0,TRUE)", entry::negbinom_dist, args({N(2), N(3), N(0), B(true)}),
       N(0.0)},
      {"POISSON(3,0,TRUE)", entry::poisson_dist, args({N(3), N(0), B(true)}), N(1.0)},
      {"HYPGEOMDIST(0,1,3,10)", entry::hypgeom_dist, args({N(0), N(1), N(3), N(10)}), N(0.7)},
      {"HYPGEOM.DIST(5,4,8,20,TRUE)", entry::hypgeom_dist, args({N(5), N(4), N(8), N(20), B(true)}),
       N(1.0)},
      {"HYPGEOM.DIST(1,4,0,20,FALSE)", entry::hypgeom_dist,
       args({N(1), N(4), N(0), N(20), B(false)}), E(CellError::Num)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.args, ctx), c.want) << c.what;
}
