#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dist_check.hpp"
#include "fn_ctx.hpp"
#include "tabrix/functions/dist_entry.hpp"
#include "tabrix/functions/distributions.hpp"

namespace entry = tabrix::functions::stat::dist_entry;
using namespace tabrix::functions::dist_check;
using namespace tabrix::functions::testing;

// References: mpmath at 60 digits, correctly rounded.

TEST(DistContinuous, AgainstReference) {
  check(std::vector<Near>{
      {"NORM.DIST(1.5,1,2,T)", dist::norm_dist(1.5, 1, 2, true), 0.5987063256829237, 1e-15},
      {"NORM.DIST(1.5,1,2,F)", dist::norm_dist(1.5, 1, 2, false), 0.1933340584014246, 1e-15},
      {"NORM.DIST(-3,2,0.5,T)", dist::norm_dist(-3, 2, 0.5, true), 7.619853024160525e-24, 2e-14},
      {"NORM.DIST(42,40,1.5,F)", dist::norm_dist(42, 40, 1.5, false), 0.10934004978399575, 1e-15},
      {"NORM.INV(0.05,10,2)", dist::norm_inv_fn(0.05, 10, 2), 6.710292746097054, 3e-15},
      {"NORM.INV(0.9999,0,1)", dist::norm_inv_fn(0.9999, 0, 1), 3.7190164854557084, 1e-15},
      {"NORM.INV(1e-10,5,3)", dist::norm_inv_fn(1e-10, 5, 3), -14.084022707212169, 1e-15},
      {"NORM.S.DIST(1.3,F)", dist::norm_s_dist(1.3, false), 0.17136859204780736, 1e-15},
      {"NORM.S.DIST(-2.5,T)", dist::norm_s_dist(-2.5, true), 0.006209665325776135, 1e-15},
      {"NORMSDIST(-2.5)", dist::norm_s_dist(-2.5, std::nullopt), 0.006209665325776135, 1e-15},
      {"GAUSS(2)", dist::gauss(2), 0.4772498680518208, 1e-15},
      {"GAUSS(0.3)", dist::gauss(0.3), 0.11791142218895263, 1e-15},
      {"GAUSS(-2)", dist::gauss(-2), -0.4772498680518208, 1e-15},
      {"GAUSS(-0.3)", dist::gauss(-0.3), -0.11791142218895263, 1e-15},
      // From erf directly, so a tiny z keeps its digits (Φ(z) − ½ would not).
      {"GAUSS(1e-8)", dist::gauss(1e-8), 3.989422804014327e-09, 1e-15},
      {"GAUSS(6)", dist::gauss(6), 0.49999999901341236, 1e-15},
      {"LOGNORM.DIST(4,3.5,1.2,T)", dist::lognorm_dist(4, 3.5, 1.2, true), 0.039083555706800464,
       1e-14},
      {"LOGNORMDIST(4,3.5,1.2)", dist::lognorm_dist(4, 3.5, 1.2, std::nullopt),
       0.039083555706800464, 1e-14},
      {"LOGNORM.DIST(4,3.5,1.2,F)", dist::lognorm_dist(4, 3.5, 1.2, false), 0.017617596681819222,
       1e-14},
      {"LOGNORM.INV(0.039084,3.5,1.2)", dist::lognorm_inv(0.039084, 3.5, 1.2), 4.000025218680635,
       1e-14},
      {"EXPON.DIST(0.2,10,T)", dist::expon_dist(0.2, 10, true), 0.8646647167633873, 1e-15},
      {"EXPON.DIST(0.2,10,F)", dist::expon_dist(0.2, 10, false), 1.3533528323661268, 1e-15},
      {"EXPON.DIST(1e-10,1,T)", dist::expon_dist(1e-10, 1, true), 9.999999999500001e-11, 1e-15},
      {"GAMMA.DIST(10.00001131,9,2,T)", dist::gamma_dist(10.00001131, 9, 2, true),
       0.06809400386978733, 1e-14},
      {"GAMMA.DIST(10.00001131,9,2,F)", dist::gamma_dist(10.00001131, 9, 2, false),
       0.032639130418294, 1e-14},
      {"GAMMA.DIST(0.5,0.3,1,T)", dist::gamma_dist(0.5, 0.3, 1, true), 0.8138118046743926, 1e-14},
      {"GAMMA.DIST(0.5,0.3,1,F)", dist::gamma_dist(0.5, 0.3, 1, false), 0.32936294221710455, 1e-14},
      {"GAMMA.INV(0.068094,9,2)", dist::gamma_inv(0.068094, 9, 2), 10.000011191437178, 1e-13},
      {"GAMMA.INV(0.5,0.3,1)", dist::gamma_inv(0.5, 0.3, 1), 0.0731311358669519, 1e-13},
      {"GAMMA.INV(0.999,100,0.5)", dist::gamma_inv(0.999, 100, 0.5), 66.8851319556893, 1e-13},
      {"GAMMA.INV(1e-8,2,3)", dist::gamma_inv(1e-8, 2, 3), 0.0004242840700083865, 1e-13},
      {"GAMMA(2.5)", dist::gamma_fn(2.5), 1.329340388179137, 5e-15},
      {"GAMMA(-0.5)", dist::gamma_fn(-0.5), -3.544907701811032, 1e-15},
      {"GAMMALN(4.5)", dist::gammaln(4.5), 2.4537365708424423, 1e-15},
      {"BETA.DIST(2,8,10,T,1,3)", dist::beta_dist(2, 8, 10, true, 1, 3), 0.6854705810546875, 1e-14},
      {"BETA.DIST(2,8,10,F,1,3)", dist::beta_dist(2, 8, 10, false, 1, 3), 1.4837646484375, 1e-13},
      {"BETA.DIST(0.3,0.5,0.5,F)",
       dist::beta_dist(0.3, 0.5, 0.5, false, std::nullopt, std::nullopt), 0.6946091180428566,
       1e-14},
      {"BETADIST(2,8,10,1,3)", dist::betadist_legacy(2, 8, 10, 1, 3), 0.6854705810546875, 1e-14},
      {"BETA.INV(0.685470581,8,10,1,3)", dist::beta_inv(0.685470581, 8, 10, 1, 3),
       1.9999999999631428, 1e-14},
      {"BETA.INV(0.2,0.5,0.5)", dist::beta_inv(0.2, 0.5, 0.5, std::nullopt, std::nullopt),
       0.0954915028125263, 1e-14},
      {"BETA.INV(1e-6,2,5,-1,1)", dist::beta_inv(1e-6, 2, 5, -1, 1), -0.9994834243412919, 1e-14},
      {"WEIBULL.DIST(105,20,100,T)", dist::weibull_dist(105, 20, 100, true), 0.9295813900692768,
       1e-14},
      {"WEIBULL.DIST(105,20,100,F)", dist::weibull_dist(105, 20, 100, false), 0.03558886402450438,
       1e-14},
      {"WEIBULL.DIST(0.5,0.7,2,F)", dist::weibull_dist(0.5, 0.7, 2, false), 0.36317772724852615,
       1e-14},
      {"WEIBULL.DIST(1e-9,1.5,2,T)", dist::weibull_dist(1e-9, 1.5, 2, true), 1.1180339887498886e-14,
       1e-14},
  });
}

TEST(DistContinuous, ExactValues) {
  check(std::vector<Exact>{
      {"NORM.DIST(0,0,1,T)", dist::norm_dist(0, 0, 1, true), 0.5},
      {"NORM.S.INV(0.5)", dist::norm_s_inv(0.5), 0.0},
      {"NORM.INV(0.5,3,2)", dist::norm_inv_fn(0.5, 3, 2), 3.0},
      {"NORM.S.DIST(0,F)", dist::norm_s_dist(0, false), 1.0 / 2.5066282746310002},
      {"NORM.S.DIST(-40,T)", dist::norm_s_dist(-40, true), 0.0},
      {"GAUSS(0)", dist::gauss(0), 0.0},
      {"EXPON.DIST(0,1,T)", dist::expon_dist(0, 1, true), 0.0},
      {"EXPON.DIST(0,2,F)", dist::expon_dist(0, 2, false), 2.0},
      {"GAMMA.DIST(0,2,2,F)", dist::gamma_dist(0, 2, 2, false), 0.0},
      {"GAMMA.DIST(0,2,2,T)", dist::gamma_dist(0, 2, 2, true), 0.0},
      {"GAMMA.INV(0,2,3)", dist::gamma_inv(0, 2, 3), 0.0},
      {"GAMMA(5)", dist::gamma_fn(5), 24.0},
      {"BETA.DIST(2,2,3,T,1,3)", dist::beta_dist(2, 2, 3, true, 1, 3), 0.6875},
      {"BETA.DIST(0,2,2,F)", dist::beta_dist(0, 2, 2, false, std::nullopt, std::nullopt), 0.0},
      {"BETA.DIST(1,2,2,F)", dist::beta_dist(1, 2, 2, false, std::nullopt, std::nullopt), 0.0},
      {"BETA.INV(0,2,3,5,10)", dist::beta_inv(0, 2, 3, 5, 10), 5.0},
      {"BETA.INV(1,2,3,5,10)", dist::beta_inv(1, 2, 3, 5, 10), 10.0},
      {"WEIBULL.DIST(0,0.5,1,F)", dist::weibull_dist(0, 0.5, 1, false), 0.0},
      {"WEIBULL.DIST(0,0.5,1,T)", dist::weibull_dist(0, 0.5, 1, true), 0.0},
  });
  // NORMSDIST is NORM.S.DIST with the flag TRUE.
  for (double z : {-7.5, -1.0, 0.25, 3.0})
    EXPECT_EQ(*dist::norm_s_dist(z, std::nullopt), *dist::norm_s_dist(z, true)) << z;
  // GAUSS(2) is Φ(2) − ½ up to rounding.
  EXPECT_NEAR(*dist::gauss(2), *dist::norm_s_dist(2, true) - 0.5, 1e-16);
}

TEST(DistContinuous, DomainErrors) {
  const auto none = std::nullopt;
  check(std::vector<Fails>{
      {"NORM.DIST(1,0,0,T)", dist::norm_dist(1, 0, 0, true), CellError::Num},
      {"NORM.DIST(1,0,-1,F)", dist::norm_dist(1, 0, -1, false), CellError::Num},
      {"NORM.INV(0,0,1)", dist::norm_inv_fn(0, 0, 1), CellError::Num},
      {"NORM.INV(1,0,1)", dist::norm_inv_fn(1, 0, 1), CellError::Num},
      {"NORM.INV(0.5,0,0)", dist::norm_inv_fn(0.5, 0, 0), CellError::Num},
      {"NORM.S.INV(0)", dist::norm_s_inv(0), CellError::Num},
      {"NORM.S.INV(1.2)", dist::norm_s_inv(1.2), CellError::Num},
      {"LOGNORM.DIST(0,0,1,T)", dist::lognorm_dist(0, 0, 1, true), CellError::Num},
      {"LOGNORMDIST(-1,0,1)", dist::lognorm_dist(-1, 0, 1, none), CellError::Num},
      {"LOGNORM.DIST(1,0,0,T)", dist::lognorm_dist(1, 0, 0, true), CellError::Num},
      {"LOGNORM.INV(1,0,1)", dist::lognorm_inv(1, 0, 1), CellError::Num},
      {"LOGNORM.INV(0.5,0,-2)", dist::lognorm_inv(0.5, 0, -2), CellError::Num},
      {"EXPON.DIST(1,0,T)", dist::expon_dist(1, 0, true), CellError::Num},
      {"EXPON.DIST(-1,1,T)", dist::expon_dist(-1, 1, true), CellError::Num},
      {"GAMMA.DIST(0,1,2,F)", dist::gamma_dist(0, 1, 2, false), CellError::Num},
      {"GAMMA.DIST(0,0.5,2,F)", dist::gamma_dist(0, 0.5, 2, false), CellError::Num},
      {"GAMMA.DIST(-1,2,2,T)", dist::gamma_dist(-1, 2, 2, true), CellError::Num},
      {"GAMMA.DIST(1,0,2,T)", dist::gamma_dist(1, 0, 2, true), CellError::Num},
      {"GAMMA.DIST(1,2,0,T)", dist::gamma_dist(1, 2, 0, true), CellError::Num},
      {"GAMMA.INV(1,2,3)", dist::gamma_inv(1, 2, 3), CellError::Num},
      {"GAMMA.INV(-0.1,2,3)", dist::gamma_inv(-0.1, 2, 3), CellError::Num},
      {"GAMMA.INV(0.5,2,0)", dist::gamma_inv(0.5, 2, 0), CellError::Num},
      {"GAMMA(0)", dist::gamma_fn(0), CellError::Num},
      {"GAMMA(-1)", dist::gamma_fn(-1), CellError::Num},
      {"GAMMA(172)", dist::gamma_fn(172), CellError::Num},
      {"GAMMALN(-0.5)", dist::gammaln(-0.5), CellError::Num},
      {"GAMMALN(0)", dist::gammaln(0), CellError::Num},
      {"BETA.DIST(0.5,2,3,T,1,1)", dist::beta_dist(0.5, 2, 3, true, 1, 1), CellError::Num},
      {"BETA.DIST(0.5,2,3,T,2)", dist::beta_dist(0.5, 2, 3, true, 2, none), CellError::Num},
      {"BETA.DIST(1.5,2,3,T)", dist::beta_dist(1.5, 2, 3, true, none, none), CellError::Num},
      {"BETA.DIST(-0.5,2,3,T)", dist::beta_dist(-0.5, 2, 3, true, none, none), CellError::Num},
      {"BETA.DIST(0.5,0,3,T)", dist::beta_dist(0.5, 0, 3, true, none, none), CellError::Num},
      {"BETA.DIST(0.5,2,-3,T)", dist::beta_dist(0.5, 2, -3, true, none, none), CellError::Num},
      {"BETA.DIST(0,1,2,F)", dist::beta_dist(0, 1, 2, false, none, none), CellError::Num},
      {"BETA.DIST(1,2,1,F)", dist::beta_dist(1, 2, 1, false, none, none), CellError::Num},
      {"BETADIST(0.5,2,3,1,0)", dist::betadist_legacy(0.5, 2, 3, 1, 0), CellError::Num},
      {"BETADIST(0.5,2,3,0.5,0.5)", dist::betadist_legacy(0.5, 2, 3, 0.5, 0.5), CellError::Num},
      {"BETADIST(2,2,3)", dist::betadist_legacy(2, 2, 3, none, none), CellError::Num},
      {"BETA.INV(0.5,2,3,3,3)", dist::beta_inv(0.5, 2, 3, 3, 3), CellError::Num},
      {"BETA.INV(1.5,2,3)", dist::beta_inv(1.5, 2, 3, none, none), CellError::Num},
      {"BETA.INV(0.5,0,3)", dist::beta_inv(0.5, 0, 3, none, none), CellError::Num},
      {"WEIBULL.DIST(-1,1,1,T)", dist::weibull_dist(-1, 1, 1, true), CellError::Num},
      {"WEIBULL.DIST(1,0,1,T)", dist::weibull_dist(1, 0, 1, true), CellError::Num},
      {"WEIBULL.DIST(1,1,0,F)", dist::weibull_dist(1, 1, 0, false), CellError::Num},
  });
}

TEST(DistContinuous, ReadsComeBeforeDomainTests) {
  check(std::vector<Fails>{
      // The flag's error wins over σ = 0 of an earlier argument.
      {"NORM.DIST(1,0,0,\"x\")", dist::norm_dist(1, 0, 0, kValue), CellError::Value},
      // Among read errors the first in argument order wins.
      {"NORM.DIST(#N/A,0,#VALUE!,T)", dist::norm_dist(kNA, 0, kValue, true), CellError::NA},
      {"EXPON.DIST(-1,1,#N/A)", dist::expon_dist(-1, 1, kNA), CellError::NA},
      {"GAMMA.DIST(0,1,2,#VALUE!)", dist::gamma_dist(0, 1, 2, kValue), CellError::Value},
      {"LOGNORM.DIST(-1,0,1,#N/A)", dist::lognorm_dist(-1, 0, 1, dist::Flag(kNA)), CellError::NA},
      {"BETA.DIST(0.5,2,3,T,1,#N/A)", dist::beta_dist(0.5, 2, 3, true, 1, kNA), CellError::NA},
      {"BETA.DIST(5,2,3,T,#VALUE!)", dist::beta_dist(5, 2, 3, true, kValue, std::nullopt),
       CellError::Value},
      {"BETA.INV(2,2,3,#N/A)", dist::beta_inv(2, 2, 3, kNA, std::nullopt), CellError::NA},
      {"WEIBULL.DIST(-1,1,1,#N/A)", dist::weibull_dist(-1, 1, 1, kNA), CellError::NA},
      {"NORM.S.DIST(#N/A)", dist::norm_s_dist(kNA, true), CellError::NA},
      {"GAUSS(#VALUE!)", dist::gauss(kValue), CellError::Value},
  });
  // The empty interval of BETA.DIST is tested before x against it.
  EXPECT_EQ(dist::beta_dist(7, -1, 3, true, 5, 4).error(), CellError::Num);
}

TEST(DistContinuous, Inverses) {
  // Round trips through the inverters reproduce the probabilities.
  for (double p : {1e-12, 0.01, 0.3, 0.5, 0.9, 0.999999}) {
    const double g = *dist::gamma_inv(p, 3.5, 2.0);
    EXPECT_NEAR(*dist::gamma_dist(g, 3.5, 2.0, true), p, 4e-16 + 1e-14 * p) << p;
    const double b = *dist::beta_inv(p, 2.5, 3.0, -2, 3);
    EXPECT_NEAR(*dist::beta_dist(b, 2.5, 3.0, true, -2, 3), p, 4e-16 + 1e-14 * p) << p;
    const double l = *dist::lognorm_inv(p, 1.0, 0.5);
    EXPECT_NEAR(*dist::lognorm_dist(l, 1.0, 0.5, true), p, 4e-16 + 1e-14 * p) << p;
  }
}

TEST(DistContinuousEntry, ReadsArgumentsAndFinishes) {
  TestCtx ctx;
  struct Case {
    const char* what;
    tabrix::core::Value (*fn)(std::span<const tabrix::functions::Arg>, tabrix::functions::Ctx&);
    std::vector<tabrix::functions::Arg> args;
    Value want;
  };
  const std::vector<Case> cases = {
      {"NORM.DIST(0,0,1,TRUE)", entry::norm_dist, args({N(0), N(0), N(1), B(true)}), N(0.5)},
      {"NORM.DIST with text numbers", entry::norm_dist, args({T("0"), T(" 0 "), T("1"), T("TRUE")}),
       N(0.5)},
      {"NORM.DIST(1,0,0,\"x\")", entry::norm_dist, args({N(1), N(0), N(0), T("x")}),
       E(CellError::Value)},
      {"NORM.DIST(1,0,0,TRUE)", entry::norm_dist, args({N(1), N(0), N(0), B(true)}),
       E(CellError::Num)},
      {"NORMSDIST(0)", entry::norm_s_dist, args({N(0)}), N(0.5)},
      {"NORM.S.DIST(0,FALSE)", entry::norm_s_dist, args({N(0), B(false)}),
       N(1.0 / 2.5066282746310002)},
      {"NORM.S.INV(0.5)", entry::norm_s_inv, args({N(0.5)}), N(0.0)},
      {"GAUSS(0)", entry::gauss, args({N(0)}), N(0.0)},
      {"LOGNORMDIST(1,0,1)", entry::lognorm_dist, args({N(1), N(0), N(1)}), N(0.5)},
      {"LOGNORM.DIST(1,0,1,FALSE)", entry::lognorm_dist, args({N(1), N(0), N(1), B(false)}),
       N(1.0 / 2.5066282746310002)},
      {"EXPON.DIST(0,2,FALSE)", entry::expon_dist, args({N(0), N(2), B(false)}), N(2.0)},
      {"GAMMA(5)", entry::gamma, args({N(5)}), N(24.0)},
      {"GAMMA(172)", entry::gamma, args({N(172)}), E(CellError::Num)},
      {"GAMMALN(1)", entry::gammaln, args({N(1)}), N(0.0)},
      {"GAMMA.DIST(0,2,2,TRUE)", entry::gamma_dist, args({N(0), N(2), N(2), B(true)}), N(0.0)},
      {"GAMMA.INV(0,2,3)", entry::gamma_inv, args({N(0), N(2), N(3)}), N(0.0)},
      {"BETA.DIST(2,2,3,TRUE,1,3)", entry::beta_dist, args({N(2), N(2), N(3), B(true), N(1), N(3)}),
       N(0.6875)},
      {"BETADIST(0.5,2,3,1,0)", entry::betadist, args({N(0.5), N(2), N(3), N(1), N(0)}),
       E(CellError::Num)},
      {"BETA.INV(0,2,3,5,10)", entry::beta_inv, args({N(0), N(2), N(3), N(5), N(10)}), N(5.0)},
      {"WEIBULL.DIST(0,0.5,1,FALSE)", entry::weibull_dist, args({N(0), N(0.5), N(1), B(false)}),
       N(0.0)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.args, ctx), c.want) << c.what;
}

TEST(DistContinuousEntry, OptionalBounds) {
  TestCtx ctx;
  // BETA.DIST(0.5, 2, 3, TRUE, , 1): the omitted A keeps its default 0.
  std::vector<tabrix::functions::Arg> a = args({N(0.5), N(2), N(3), B(true)});
  a.push_back(omitted());
  a.push_back(direct(N(1)));
  EXPECT_EQ(entry::beta_dist(a, ctx), N(0.6875));
  // A reference to an empty cell is a given 0 for B: the interval [0, 0] is empty.
  std::vector<tabrix::functions::Arg> b = args({N(0.5), N(2), N(3), B(true), N(0)});
  b.push_back(ref(Value()));
  EXPECT_EQ(entry::beta_dist(b, ctx), E(CellError::Num));
  // BETA.INV(0.5, 2, 2, 1): A = 1 with the default B = 1 is empty too.
  EXPECT_EQ(entry::beta_inv(args({N(0.5), N(2), N(2), N(1)}), ctx), E(CellError::Num));
  // BETA.INV(0.5, 2, 2, , 4): symmetric on [0, 4].
  std::vector<tabrix::functions::Arg> c = args({N(0.5), N(2), N(2)});
  c.push_back(omitted());
  c.push_back(direct(N(4)));
  const Value mid = entry::beta_inv(c, ctx);
  ASSERT_TRUE(mid.is_number());
  EXPECT_NEAR(mid.as_number(), 2.0, 1e-14);
}
