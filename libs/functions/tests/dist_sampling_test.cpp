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

// References: mpmath at 60 digits, correctly rounded; the inverses are the exact quantiles
// of the double arguments.

TEST(DistSampling, AgainstReference) {
  constexpr double kTol = 1e-14;
  check(std::vector<Near>{
      {"CHISQ.DIST(0.5,1,T)", dist::chisq_dist(0.5, 1, true), 0.5204998778130465, kTol},
      {"CHISQ.DIST(0.5,1,F)", dist::chisq_dist(0.5, 1, false), 0.4393912894677224, kTol},
      {"CHISQ.DIST.RT(0.5,1)", dist::chisq_dist_rt(0.5, 1), 0.4795001221869535, kTol},
      {"CHISQ.DIST(2,3,T)", dist::chisq_dist(2, 3, true), 0.4275932955291202, kTol},
      {"CHISQ.DIST(2,3,F)", dist::chisq_dist(2, 3, false), 0.20755374871029736, kTol},
      {"CHISQ.DIST.RT(2,3)", dist::chisq_dist_rt(2, 3), 0.5724067044708798, kTol},
      {"CHISQ.DIST(100,90,T)", dist::chisq_dist(100, 90, true), 0.7789597673745553, kTol},
      {"CHISQ.DIST(100,90,F)", dist::chisq_dist(100, 90, false), 0.020621808645389796, 5e-14},
      {"CHISQ.DIST.RT(100,90)", dist::chisq_dist_rt(100, 90), 0.22104023262544464, kTol},
      {"CHISQ.DIST(0.001,4,T)", dist::chisq_dist(0.001, 4, true), 1.2495834114479178e-07, kTol},
      {"CHISQ.DIST(0.001,4,F)", dist::chisq_dist(0.001, 4, false), 0.00024987503124479233, kTol},
      {"CHISQ.DIST.RT(0.001,4)", dist::chisq_dist_rt(0.001, 4), 0.9999998750416589, kTol},
      {"CHISQ.DIST(18.307,10,T)", dist::chisq_dist(18.307, 10, true), 0.9499994109086018, kTol},
      {"CHISQ.DIST(18.307,10,F)", dist::chisq_dist(18.307, 10, false), 0.015480784533096717, kTol},
      {"CHISQ.DIST.RT(18.307,10)", dist::chisq_dist_rt(18.307, 10), 0.05000058909139812, kTol},
      {"CHISQ.DIST.RT(400,10)", dist::chisq_dist_rt(400, 10), 9.413291991183476e-80, kTol},
      {"CHISQ.INV(0.93,1)", dist::chisq_inv(0.93, 1), 3.2830202867595366, kTol},
      {"CHISQ.INV(0.5,10)", dist::chisq_inv(0.5, 10), 9.341817765591967, kTol},
      {"CHISQ.INV(1e-10,3)", dist::chisq_inv(1e-10, 3), 5.20939762143448e-07, kTol},
      // Inverting the lower tail where it is within 1e-6 of 1: the absolute rounding of P
      // there is magnified by (1 − p)/(x·density).
      {"CHISQ.INV(0.999999,200)", dist::chisq_inv(0.999999, 200), 309.83809198992316, 5e-13},
      {"CHISQ.INV.RT(0.05,10)", dist::chisq_inv_rt(0.05, 10), 18.307038053275146, kTol},
      {"CHISQ.INV.RT(1e-20,5)", dist::chisq_inv_rt(1e-20, 5), 103.42897723775795, kTol},
      {"CHISQ.INV.RT(0.7,1)", dist::chisq_inv_rt(0.7, 1), 0.1484718618325455, kTol},
      {"T.DIST(60,1,T)", dist::t_dist(60, 1, true), 0.9946953263673767, kTol},
      {"T.DIST(60,1,F)", dist::t_dist(60, 1, false), 8.839485870141368e-05, kTol},
      {"T.DIST(-1.5,7,T)", dist::t_dist(-1.5, 7, true), 0.08864924349498501, kTol},
      {"T.DIST(-1.5,7,F)", dist::t_dist(-1.5, 7, false), 0.12626306128596107, kTol},
      {"T.DIST(0.3,100,T)", dist::t_dist(0.3, 100, true), 0.6176000598498482, kTol},
      {"T.DIST(0.3,100,F)", dist::t_dist(0.3, 100, false), 0.38027216790415674, kTol},
      {"T.DIST(1.2,40,T)", dist::t_dist(1.2, 40, true), 0.8814006879426949, kTol},
      {"T.DIST(1.2,40,F)", dist::t_dist(1.2, 40, false), 0.1920087507221961, kTol},
      {"T.DIST(8,3,T)", dist::t_dist(8, 3, true), 0.9979617112061072, kTol},
      {"T.DIST(8,3,F)", dist::t_dist(8, 3, false), 0.0007369065209469263, kTol},
      {"T.DIST(-0.001,2,T)", dist::t_dist(-0.001, 2, true), 0.49964644669779507, kTol},
      {"T.DIST(-0.001,2,F)", dist::t_dist(-0.001, 2, false), 0.35355312542839656, kTol},
      {"T.DIST(2.5,31,T)", dist::t_dist(2.5, 31, true), 0.9910398865933069, kTol},
      {"T.DIST(2.5,31,F)", dist::t_dist(2.5, 31, false), 0.02094956287705411, kTol},
      {"T.DIST(1.0,33,T)", dist::t_dist(1.0, 33, true), 0.8377064362555744, kTol},
      // ν/2 ≥ 16: the asymptotic series of ln Γ(c + ½) − ln Γ(c) is good to 3e-14 there.
      {"T.DIST(1.0,33,F)", dist::t_dist(1.0, 33, false), 0.23835037925534727, 5e-14},
      // Near the centre the tail keeps the digits of x.
      {"T.DIST(1e-8,2,T)", dist::t_dist(1e-8, 2, true), 0.5000000035355339, kTol},
      {"T.DIST(-1e-5,3,T)", dist::t_dist(-1e-5, 3, true), 0.4999963244740306, kTol},
      {"T.DIST(0.7,1,T)", dist::t_dist(0.7, 1, true), 0.6944001122142148, kTol},
      {"T.DIST(-1.2,2,T)", dist::t_dist(-1.2, 2, true), 0.17650168038968475, kTol},
      {"T.DIST(1.5,2,T)", dist::t_dist(1.5, 2, true), 0.8638034375544995, kTol},
      // x² < ν but far in the tail: the tail itself, not the complement of a value near 1.
      // For large ν the prefactor's ln B(ν/2, ½) is a difference of ln Γ values of size
      // ν·ln ν, whose rounding sets the relative error.
      {"T.DIST(-9.5,137,T)", dist::t_dist(-9.5, 137, true), 4.7044199670569256e-17, 5e-14},
      {"T.DIST(-3,1000,T)", dist::t_dist(-3, 1000, true), 0.0013833545221190963, 1e-12},
      // ln B(½, 66) rounds at 5e-14 and the complement 1 − I magnifies it tenfold.
      {"T.DIST(1.68,132,T)", dist::t_dist(1.68, 132, true), 0.9523387403291258, 5e-13},
      {"T.DIST.2T(1.96,60)", dist::t_dist_2t(1.96, 60), 0.05464492973652925, kTol},
      {"T.DIST.RT(1.96,60)", dist::t_dist_rt(1.96, 60), 0.027322464868264625, kTol},
      {"T.DIST.2T(40,100)", dist::t_dist_2t(40, 100), 2.462107602140071e-63, kTol},
      {"T.DIST.2T(0.5,1)", dist::t_dist_2t(0.5, 1), 0.7048327646991335, kTol},
      {"T.DIST.RT(0.5,1)", dist::t_dist_rt(0.5, 1), 0.35241638234956674, kTol},
      {"T.DIST.2T(3,5)", dist::t_dist_2t(3, 5), 0.030099247897462572, kTol},
      {"T.DIST.RT(3,5)", dist::t_dist_rt(3, 5), 0.015049623948731286, kTol},
      {"T.DIST.RT(-1.5,7)", dist::t_dist_rt(-1.5, 7), 0.911350756505015, kTol},
      {"T.INV(0.75,2)", dist::t_inv(0.75, 2), 0.816496580927726, kTol},
      {"T.INV(0.025,10)", dist::t_inv(0.025, 10), -2.228138851986275, kTol},
      {"T.INV(0.975,10)", dist::t_inv(0.975, 10), 2.2281388519862744, kTol},
      {"T.INV(1e-10,4)", dist::t_inv(1e-10, 4), -416.1751403296041, kTol},
      {"T.INV(0.999,1)", dist::t_inv(0.999, 1), 318.30883898555015, kTol},
      {"T.INV.2T(0.05,60)", dist::t_inv_2t(0.05, 60), 2.0002978220142604, kTol},
      {"T.INV.2T(0.546449,60)", dist::t_inv_2t(0.546449, 60), 0.6065330758257551, kTol},
      {"T.INV.2T(1e-12,3)", dist::t_inv_2t(1e-12, 3), 13016.380799879968, kTol},
      {"F.DIST(15.2069,6,4,T)", dist::f_dist(15.2069, 6, 4, true), 0.9900000430027627, kTol},
      {"F.DIST(15.2069,6,4,F)", dist::f_dist(15.2069, 6, 4, false), 0.0012237917087831733, kTol},
      {"F.DIST.RT(15.2069,6,4)", dist::f_dist_rt(15.2069, 6, 4), 0.009999956997237313, kTol},
      {"F.DIST(0.5,3,7,T)", dist::f_dist(0.5, 3, 7, true), 0.30596361243118625, kTol},
      {"F.DIST(0.5,3,7,F)", dist::f_dist(0.5, 3, 7, false), 0.6123581302772129, kTol},
      {"F.DIST.RT(0.5,3,7)", dist::f_dist_rt(0.5, 3, 7), 0.6940363875688137, kTol},
      {"F.DIST(2,1,1,T)", dist::f_dist(2, 1, 1, true), 0.6081734479693928, kTol},
      {"F.DIST(2,1,1,F)", dist::f_dist(2, 1, 1, false), 0.07502635967975883, kTol},
      {"F.DIST.RT(2,1,1)", dist::f_dist_rt(2, 1, 1), 0.3918265520306073, kTol},
      {"F.DIST(0.001,10,20,T)", dist::f_dist(0.001, 10, 20, true), 6.217282168300311e-14, kTol},
      {"F.DIST(0.001,10,20,F)", dist::f_dist(0.001, 10, 20, false), 3.1047576409564943e-10, kTol},
      {"F.DIST.RT(0.001,10,20)", dist::f_dist_rt(0.001, 10, 20), 0.9999999999999378, kTol},
      {"F.DIST(3,50,2,T)", dist::f_dist(3, 50, 2, true), 0.7181113281996839, kTol},
      {"F.DIST(3,50,2,F)", dist::f_dist(3, 50, 2, false), 0.07874027721487761, kTol},
      {"F.DIST.RT(3,50,2)", dist::f_dist_rt(3, 50, 2), 0.2818886718003161, kTol},
      {"F.INV(0.01,6,4)", dist::f_inv(0.01, 6, 4), 0.10930991412457854, kTol},
      {"F.INV(0.99,6,4)", dist::f_inv(0.99, 6, 4), 15.206864861157523, kTol},
      {"F.INV(0.3,3,7)", dist::f_inv(0.3, 3, 7), 0.4902971067447882, kTol},
      {"F.INV(0.5,4,4)", dist::f_inv(0.5, 4, 4), 1.0, kTol},
      {"F.INV.RT(0.01,6,4)", dist::f_inv_rt(0.01, 6, 4), 15.20686486115753, kTol},
      {"F.INV.RT(1e-10,3,7)", dist::f_inv_rt(1e-10, 3, 7), 2135.2860989962387, kTol},
      {"F.INV.RT(0.9,2,2)", dist::f_inv_rt(0.9, 2, 2), 0.11111111111111108, kTol},
  });
}

TEST(DistSampling, LargeFirstDegreesOfFreedom) {
  // d1 ≥ 1e8 with d2/d1 ≤ 1e-8: the incomplete gamma form, within d2/d1 of the exact F.
  check(std::vector<Near>{
      {"F.DIST(2,2e8,1,T)", dist::f_dist(2, 2e8, 1, true), 0.4795001227361926, 1e-14},
      {"F.DIST(2,2e8,1,T) exact", dist::f_dist(2, 2e8, 1, true), 0.47950012301081213, 1e-8},
      {"F.DIST.RT(2,2e8,1) exact", dist::f_dist_rt(2, 2e8, 1), 0.5204998769891879, 1e-8},
      {"F.DIST(0.5,1e9,3,T)", dist::f_dist(0.5, 1e9, 3, true), 0.1116102268461908, 1e-14},
      {"F.DIST.RT(0.5,1e9,3) exact", dist::f_dist_rt(0.5, 1e9, 3), 0.8883897741755048, 1e-8},
  });
  const double x = *dist::f_inv(0.3, 2e8, 1);
  EXPECT_NEAR(*dist::f_dist(x, 2e8, 1, true), 0.3, 1e-15);
}

TEST(DistSampling, ExactValues) {
  check(std::vector<Exact>{
      {"CHISQ.DIST(0,2,F)", dist::chisq_dist(0, 2, false), 0.5},
      {"CHISQ.DIST(0,3,F)", dist::chisq_dist(0, 3, false), 0.0},
      {"CHISQ.DIST(0,3,T)", dist::chisq_dist(0, 3, true), 0.0},
      {"CHISQ.DIST.RT(0,3)", dist::chisq_dist_rt(0, 3), 1.0},
      {"CHISQ.INV(0,5)", dist::chisq_inv(0, 5), 0.0},
      {"CHISQ.INV.RT(1,5)", dist::chisq_inv_rt(1, 5), 0.0},
      {"T.DIST(0,5,T)", dist::t_dist(0, 5, true), 0.5},
      {"T.DIST.RT(0,5)", dist::t_dist_rt(0, 5), 0.5},
      {"T.DIST.2T(0,5)", dist::t_dist_2t(0, 5), 1.0},
      // The right tail is formed as 1 − t_cdf, so a tail below its rounding is lost.
      {"T.DIST.RT(40,100)", dist::t_dist_rt(40, 100), 0.0},
      {"T.INV(0.5,5)", dist::t_inv(0.5, 5), 0.0},
      {"T.INV.2T(1,5)", dist::t_inv_2t(1, 5), 0.0},
      {"F.DIST(1,4,4,T)", dist::f_dist(1, 4, 4, true), 0.5},
      {"F.DIST(0,2,5,F)", dist::f_dist(0, 2, 5, false), 1.0},
      {"F.DIST(0,3,5,F)", dist::f_dist(0, 3, 5, false), 0.0},
      {"F.DIST(0,3,5,T)", dist::f_dist(0, 3, 5, true), 0.0},
      {"F.DIST.RT(0,3,5)", dist::f_dist_rt(0, 3, 5), 1.0},
      {"F.INV(0,3,5)", dist::f_inv(0, 3, 5), 0.0},
      {"F.INV.RT(1,3,5)", dist::f_inv_rt(1, 3, 5), 0.0},
  });
  // Two tails keep the tail itself rather than 1 − t_cdf.
  EXPECT_GT(*dist::t_dist_2t(40, 100), 0.0);
  // T.DIST.RT(−1, 5) is the complement of T.DIST.RT(1, 5).
  EXPECT_NEAR(*dist::t_dist_rt(-1, 5), 1.0 - *dist::t_dist_rt(1, 5), 1e-16);
  // Degrees of freedom are truncated: 2.9 tails are 2, 10.7 degrees of freedom are 10.
  EXPECT_EQ(*dist::tdist_legacy(1.5, 10, 2.9), *dist::t_dist_2t(1.5, 10));
  EXPECT_EQ(*dist::tdist_legacy(1.5, 10, 1), *dist::tdist_legacy(1.5, 10.7, 1.5));
  EXPECT_EQ(*dist::tdist_legacy(1.5, 10, 1) * 2.0, *dist::tdist_legacy(1.5, 10, 2));
  EXPECT_EQ(*dist::chisq_dist(3, 4.99, true), *dist::chisq_dist(3, 4, true));
  EXPECT_EQ(*dist::f_dist_rt(2, 3.5, 7.9), *dist::f_dist_rt(2, 3, 7));
  // Symmetry of the t quantiles, up to the rounding of 1 − p.
  EXPECT_NEAR(*dist::t_inv(0.025, 10), -*dist::t_inv(0.975, 10), 1e-14);
  EXPECT_NEAR(*dist::t_inv_2t(0.05, 10), *dist::t_inv(0.975, 10), 1e-14);
  // F.INV is its own reflection: F.INV(p, d1, d2) = 1/F.INV(1 − p, d2, d1).
  EXPECT_NEAR(*dist::f_inv(0.2, 5, 9) * *dist::f_inv(0.8, 9, 5), 1.0, 1e-14);
}

TEST(DistSampling, DomainErrors) {
  check(std::vector<Fails>{
      {"CHISQ.DIST(0,1,F)", dist::chisq_dist(0, 1, false), CellError::Num},
      {"CHISQ.DIST(1,0.9,T)", dist::chisq_dist(1, 0.9, true), CellError::Num},
      {"CHISQ.DIST(1,2e10,T)", dist::chisq_dist(1, 2e10, true), CellError::Num},
      {"CHISQ.DIST(-1,2,T)", dist::chisq_dist(-1, 2, true), CellError::Num},
      {"CHISQ.DIST.RT(1,0)", dist::chisq_dist_rt(1, 0), CellError::Num},
      {"CHISQ.DIST.RT(-1,2)", dist::chisq_dist_rt(-1, 2), CellError::Num},
      {"CHISQ.DIST.RT(1,2e10)", dist::chisq_dist_rt(1, 2e10), CellError::Num},
      {"CHISQ.INV(1,5)", dist::chisq_inv(1, 5), CellError::Num},
      {"CHISQ.INV(-0.1,5)", dist::chisq_inv(-0.1, 5), CellError::Num},
      {"CHISQ.INV(0.5,0)", dist::chisq_inv(0.5, 0), CellError::Num},
      {"CHISQ.INV(0.5,2e10)", dist::chisq_inv(0.5, 2e10), CellError::Num},
      {"CHISQ.INV.RT(0,5)", dist::chisq_inv_rt(0, 5), CellError::Num},
      {"CHISQ.INV.RT(1.1,5)", dist::chisq_inv_rt(1.1, 5), CellError::Num},
      {"CHISQ.INV.RT(0.5,0.5)", dist::chisq_inv_rt(0.5, 0.5), CellError::Num},
      {"T.DIST(1,0.5,T)", dist::t_dist(1, 0.5, true), CellError::Num},
      {"T.DIST(1,0.5,F)", dist::t_dist(1, 0.5, false), CellError::Div0},
      {"T.DIST(1,-0.5,F)", dist::t_dist(1, -0.5, false), CellError::Div0},
      {"T.DIST(1,-1,T)", dist::t_dist(1, -1, true), CellError::Num},
      {"T.DIST(1,-1,F)", dist::t_dist(1, -1, false), CellError::Num},
      {"T.DIST.2T(-1,5)", dist::t_dist_2t(-1, 5), CellError::Num},
      {"T.DIST.2T(1,0)", dist::t_dist_2t(1, 0), CellError::Num},
      {"T.DIST.RT(1,0.9)", dist::t_dist_rt(1, 0.9), CellError::Num},
      {"TDIST(1,5,3)", dist::tdist_legacy(1, 5, 3), CellError::Num},
      {"TDIST(1,5,0.5)", dist::tdist_legacy(1, 5, 0.5), CellError::Num},
      {"TDIST(-1,5,1)", dist::tdist_legacy(-1, 5, 1), CellError::Num},
      {"TDIST(1,0,1)", dist::tdist_legacy(1, 0, 1), CellError::Num},
      {"T.INV(0,5)", dist::t_inv(0, 5), CellError::Div0},
      {"T.INV(1,5)", dist::t_inv(1, 5), CellError::Num},
      {"T.INV(-0.5,5)", dist::t_inv(-0.5, 5), CellError::Num},
      {"T.INV(0.5,0)", dist::t_inv(0.5, 0), CellError::Num},
      {"T.INV(0,0)", dist::t_inv(0, 0), CellError::Num},
      {"T.INV.2T(0,5)", dist::t_inv_2t(0, 5), CellError::Num},
      {"T.INV.2T(1.5,5)", dist::t_inv_2t(1.5, 5), CellError::Num},
      {"T.INV.2T(0.5,0)", dist::t_inv_2t(0.5, 0), CellError::Num},
      {"F.DIST(1,0.5,4,T)", dist::f_dist(1, 0.5, 4, true), CellError::Num},
      {"F.DIST(1,4,0,T)", dist::f_dist(1, 4, 0, true), CellError::Num},
      {"F.DIST(1,2e10,4,T)", dist::f_dist(1, 2e10, 4, true), CellError::Num},
      {"F.DIST(1,4,2e10,T)", dist::f_dist(1, 4, 2e10, true), CellError::Num},
      {"F.DIST(-1,4,4,T)", dist::f_dist(-1, 4, 4, true), CellError::Num},
      {"F.DIST(0,1,5,F)", dist::f_dist(0, 1, 5, false), CellError::Num},
      {"F.DIST.RT(-1,3,5)", dist::f_dist_rt(-1, 3, 5), CellError::Num},
      {"F.DIST.RT(1,0,5)", dist::f_dist_rt(1, 0, 5), CellError::Num},
      {"F.INV(1,3,5)", dist::f_inv(1, 3, 5), CellError::Num},
      {"F.INV(-0.5,3,5)", dist::f_inv(-0.5, 3, 5), CellError::Num},
      {"F.INV(0.5,3,0)", dist::f_inv(0.5, 3, 0), CellError::Num},
      {"F.INV.RT(0,3,5)", dist::f_inv_rt(0, 3, 5), CellError::Num},
      {"F.INV.RT(1.5,3,5)", dist::f_inv_rt(1.5, 3, 5), CellError::Num},
  });
}

TEST(DistSampling, CheckOrder) {
  check(std::vector<Fails>{
      // Degrees of freedom are tested before the flag or tails is read.
      {"CHISQ.DIST(1,0,\"x\")", dist::chisq_dist(1, 0, kValue), CellError::Num},
      {"TDIST(1,0,\"x\")", dist::tdist_legacy(1, 0, kValue), CellError::Num},
      {"F.DIST(1,0,4,\"x\")", dist::f_dist(1, 0, 4, kValue), CellError::Num},
      {"F.DIST(1,4,2e10,#N/A)", dist::f_dist(1, 4, 2e10, kNA), CellError::Num},
      // Other tests come after the read.
      {"CHISQ.DIST(-1,2,\"x\")", dist::chisq_dist(-1, 2, kValue), CellError::Value},
      {"CHISQ.DIST(1,2e10,#N/A)", dist::chisq_dist(1, 2e10, kNA), CellError::NA},
      {"TDIST(-1,5,\"x\")", dist::tdist_legacy(-1, 5, kValue), CellError::Value},
      {"F.DIST(-1,4,4,\"x\")", dist::f_dist(-1, 4, 4, kValue), CellError::Value},
      // T.DIST reads all three first.
      {"T.DIST(1,0,\"x\")", dist::t_dist(1, 0, kValue), CellError::Value},
      // A read error of an earlier argument comes first.
      {"CHISQ.DIST(#N/A,0,T)", dist::chisq_dist(kNA, 0, true), CellError::NA},
      {"CHISQ.INV.RT(0,#N/A)", dist::chisq_inv_rt(0, kNA), CellError::NA},
      {"T.INV(0,#VALUE!)", dist::t_inv(0, kValue), CellError::Value},
      {"F.INV.RT(2,3,#N/A)", dist::f_inv_rt(2, 3, kNA), CellError::NA},
  });
}

TEST(DistSampling, InverseRoundTrips) {
  for (double p : {1e-9, 0.02, 0.4, 0.75, 0.99}) {
    for (double k : {1.0, 4.0, 33.0}) {
      const double c = *dist::chisq_inv(p, k);
      EXPECT_NEAR(*dist::chisq_dist(c, k, true), p, 1e-14 * p) << p << " " << k;
      const double r = *dist::chisq_inv_rt(p, k);
      EXPECT_NEAR(*dist::chisq_dist_rt(r, k), p, 1e-14 * p) << p << " " << k;
      const double t = *dist::t_inv(p, k);
      EXPECT_NEAR(*dist::t_dist(t, k, true), p, 1e-14) << p << " " << k;
      const double f = *dist::f_inv(p, k, 7);
      EXPECT_NEAR(*dist::f_dist(f, k, 7, true), p, 1e-14) << p << " " << k;
      const double fr = *dist::f_inv_rt(p, 3, k);
      EXPECT_NEAR(*dist::f_dist_rt(fr, 3, k), p, 1e-14 * p) << p << " " << k;
    }
  }
}

TEST(DistSamplingEntry, ReadsArgumentsAndFinishes) {
  TestCtx ctx;
  using Fn = Value (*)(std::span<const tabrix::functions::Arg>, tabrix::functions::Ctx&);
  struct Case {
    const char* what;
    Fn fn;
    std::vector<tabrix::functions::Arg> args;
    Value want;
  };
  const std::vector<Case> cases = {
      {"CHISQ.DIST(0,2,FALSE)", entry::chisq_dist, args({N(0), N(2), B(false)}), N(0.5)},
      {"CHISQ.DIST(1,0,\"x\")", entry::chisq_dist, args({N(1), N(0), T("x")}), E(CellError::Num)},
      {"CHIDIST(0,3)", entry::chisq_dist_rt, args({N(0), N(3)}), N(1.0)},
      {"CHISQ.INV(0,5)", entry::chisq_inv, args({N(0), N(5)}), N(0.0)},
      {"CHIINV(1,5)", entry::chisq_inv_rt, args({N(1), N(5)}), N(0.0)},
      {"T.DIST(0,\"5\",TRUE)", entry::t_dist, args({N(0), T("5"), B(true)}), N(0.5)},
      {"T.DIST(1,0.5,FALSE)", entry::t_dist, args({N(1), N(0.5), B(false)}), E(CellError::Div0)},
      {"T.DIST.2T(0,5)", entry::t_dist_2t, args({N(0), N(5)}), N(1.0)},
      {"T.DIST.RT(40,100)", entry::t_dist_rt, args({N(40), N(100)}), N(0.0)},
      {"TDIST(1,5,3)", entry::tdist, args({N(1), N(5), N(3)}), E(CellError::Num)},
      {"T.INV(0,5)", entry::t_inv, args({N(0), N(5)}), E(CellError::Div0)},
      {"TINV(1,5)", entry::t_inv_2t, args({N(1), N(5)}), N(0.0)},
      {"F.DIST(1,4,4,TRUE)", entry::f_dist, args({N(1), N(4), N(4), B(true)}), N(0.5)},
      {"FDIST(0,3,5)", entry::f_dist_rt, args({N(0), N(3), N(5)}), N(1.0)},
      {"F.INV(0,3,5)", entry::f_inv, args({N(0), N(3), N(5)}), N(0.0)},
      {"FINV(1,3,5)", entry::f_inv_rt, args({N(1), N(3), N(5)}), N(0.0)},
      {"FINV(0,3,5)", entry::f_inv_rt, args({N(0), N(3), N(5)}), E(CellError::Num)},
  };
  for (const auto& c : cases) EXPECT_EQ(c.fn(c.args, ctx), c.want) << c.what;
}
