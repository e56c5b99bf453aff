#include "tabrix/functions/special.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sp = tabrix::functions::special;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Relative error against a high-precision reference (absolute when the reference is 0).
::testing::AssertionResult rel_near(double got, double want, double tol) {
  const double err = want == 0.0 ? std::fabs(got) : std::fabs((got - want) / want);
  if (err <= tol) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure()
         << "got " << got << ", want " << want << ", relative error " << err << " > " << tol;
}

#define EXPECT_REL(got, want, tol) EXPECT_TRUE(rel_near((got), (want), (tol)))

struct Point {
  double x;
  double want;
};

}  // namespace

// References throughout are mpmath values at 60 digits, correctly rounded to double.

TEST(SpecialLnGamma, AgainstReference) {
  const Point cases[] = {
      {1e-300, 690.7755278982137},  {1e-08, 18.42068073818021},
      {0.1, 2.252712651734206},     {0.25, 1.2880225246980774},
      {0.5, 0.5723649429247001},    {0.75, 0.20328095143129538},
      {1.5, -0.12078223763524522},  {2.5, 0.2846828704729192},
      {3.7, 1.428072326665388},     {9.0, 10.60460290274525},
      {14.0, 22.552163853123425},   {15.0, 25.19122118273868},
      {20.5, 40.8315009745308},     {100.25, 360.28455963776423},
      {171.5, 709.1431630309282},   {1e5, 1051287.7089736569},
      {1e10, 220258509288.81058},   {1e100, 2.2925850929940456e+102},
      {-0.5, 1.2655121234846454},   {-1.5, 0.860047015376481},
      {-2.3, 0.36956666345500805},  {-6.002, -0.36838240957205637},
      {-10.7, -15.416789096416636}, {-100.0001, -354.5294961834062},
      {-170.5, -707.9984331450788},
  };
  for (const auto& c : cases) EXPECT_REL(sp::ln_gamma(c.x), c.want, 5e-14) << "x = " << c.x;
}

TEST(SpecialLnGamma, ExactValuesAndDomain) {
  EXPECT_EQ(sp::ln_gamma(1.0), 0.0);
  EXPECT_EQ(sp::ln_gamma(2.0), 0.0);
  EXPECT_EQ(sp::ln_gamma(3.0), std::log(2.0));
  EXPECT_EQ(sp::ln_gamma(11.0), std::log(3628800.0));  // 10! formed exactly below 15
  for (double x : {0.0, -0.0, -1.0, -3.0, -1e20, kInf, -kInf, kNaN})
    EXPECT_TRUE(std::isnan(sp::ln_gamma(x))) << x;
  // Near the poles the reflection keeps its digits (the sine is of x minus its integer).
  EXPECT_REL(sp::ln_gamma(-3.0000000001), 21.234091377846422, 1e-13);
}

TEST(SpecialLnGamma, NearTheRootsAbsoluteError) {
  // ln Γ vanishes at 1 and 2, so only an absolute bound is meaningful there.
  const Point cases[] = {{1.0000001, -5.772155829918507e-08},
                         {0.9999, 5.7729791561193866e-05},
                         {1.9999, -4.227520877215346e-05},
                         {2.0000001, 4.227843666532498e-08}};
  for (const auto& c : cases) EXPECT_NEAR(sp::ln_gamma(c.x), c.want, 2e-15) << c.x;
}

TEST(SpecialGamma, AgainstReference) {
  const Point small[] = {
      {1e-300, 9.999999999999999e+299}, {1e-08, 99999999.42278434}, {0.1, 9.51350769866873},
      {0.5, 1.772453850905516},         {1.5, 0.886226925452758},   {2.5, 1.329340388179137},
      {3.7, 4.170651783796604},         {10.5, 1133278.3889487856}, {-0.5, -3.544907701811032},
      {-1.5, 2.363271801207355},        {-2.3, -1.447107394255918}, {-6.002, -0.6918525600536158},
      {-10.7, -2.0163855047883623e-07},
  };
  for (const auto& c : small) EXPECT_REL(sp::gamma(c.x), c.want, 5e-14) << "x = " << c.x;
  // Far from 1 the result is exp(ln Γ): the rounding of a logarithm near 700 scales by it.
  const Point large[] = {
      {24.0, 2.585201673888498e+22},         {50.0, 6.082818640342675e+62},
      {100.5, 9.320963104082716e+156},       {170.0, 4.269068009004705e+304},
      {171.0, 7.257415615307999e+306},       {171.5, 9.4833675668248e+307},
      {-100.0001, -1.0710164359183313e-154},
  };
  for (const auto& c : large) EXPECT_REL(sp::gamma(c.x), c.want, 5e-13) << "x = " << c.x;
}

TEST(SpecialGamma, ExactFactorialsOverflowAndDomain) {
  EXPECT_EQ(sp::gamma(1.0), 1.0);
  EXPECT_EQ(sp::gamma(2.0), 1.0);
  EXPECT_EQ(sp::gamma(5.0), 24.0);
  EXPECT_EQ(sp::gamma(9.0), 40320.0);
  EXPECT_EQ(sp::gamma(23.0), 1124000727777607680000.0);  // 22!, the last exact product
  EXPECT_TRUE(std::isfinite(sp::gamma(171.5)));
  EXPECT_EQ(sp::gamma(171.8), kInf);
  EXPECT_EQ(sp::gamma(172.0), kInf);
  EXPECT_EQ(sp::gamma(1e300), kInf);
  for (double x : {0.0, -1.0, -2.0, -1e300, kInf, -kInf, kNaN})
    EXPECT_TRUE(std::isnan(sp::gamma(x))) << x;
  EXPECT_LT(sp::gamma(-0.5), 0.0);
  EXPECT_EQ(sp::gamma(-180.3), 0.0);  // underflows
}

TEST(SpecialLnBeta, IsTheSumOfLogGammas) {
  EXPECT_REL(sp::ln_beta(2.0, 3.0), std::log(1.0 / 12.0), 1e-15);
  EXPECT_REL(sp::ln_beta(0.5, 0.5), std::log(3.141592653589793), 1e-15);
  EXPECT_TRUE(std::isnan(sp::ln_beta(0.0, 1.0)));
}

TEST(SpecialLnBeta, LargeShapesKeepTheirDigits) {
  // References: mpmath log-gammas at 60 digits. As a plain sum of log-gammas each of these
  // would be rounded at the size of lnΓ(a + b) (3.4e16 for the first two), not of the result.
  EXPECT_REL(sp::ln_beta(1e15, 1e15), -1386294361119906.6227, 4e-16);  // an ulp or two
  EXPECT_REL(sp::ln_beta(1e15, 1.0), -34.538776394910685, 1e-14);
  EXPECT_REL(sp::ln_beta(1.0, 1e15), -34.538776394910685, 1e-14);
  EXPECT_REL(sp::ln_beta(3e7, 2.5), -42.757087041093153, 1e-14);
}

TEST(SpecialIncompleteGamma, LargeShapesNearTheMean) {
  // References: quadrature of the gamma density in 60-digit arithmetic. Near x = a the
  // series and the continued fraction need about 9·√a terms, far beyond their caps here.
  struct Case {
    double a, x, p;
  };
  const Case cases[] = {
      {1e10, 1e10, 0.50000132980760133885},
      {1e10, 1e10 + 1e5, 0.84134474607257576532},
      {1e12, 1e12 - 3e6, 0.0013498862133920378812},
      {5e7, 5e7 + 2e4, 0.99765872086757961433},
  };
  for (const auto& c : cases) {
    EXPECT_REL(sp::reg_gamma_p(c.a, c.x), c.p, 1e-13) << "a = " << c.a << ", x = " << c.x;
    EXPECT_REL(sp::reg_gamma_q(c.a, c.x), 1.0 - c.p, 1e-13) << "a = " << c.a << ", x = " << c.x;
  }
}

TEST(SpecialIncompleteGamma, FractionsStalledAtRoundingHaveConverged) {
  // Past 2^53 the partial denominators stop growing, so the steps of the continued fraction
  // circle an ulp around 1 and never land on it: that is still the answer.
  EXPECT_EQ(sp::reg_gamma_q(0.5, 6.9e19), 0.0);
  EXPECT_EQ(sp::reg_gamma_p(0.5, 6.9e19), 1.0);
  EXPECT_EQ(sp::norm_cdf(-1.2e10), 0.0);
  EXPECT_EQ(sp::norm_cdf(1.2e10), 1.0);
}

TEST(SpecialIncompleteGamma, AgainstReference) {
  struct Case {
    double a, x, p, q;
  };
  const Case cases[] = {
      {0.5, 0.1, 0.345279153981423, 0.654720846018577},
      {0.5, 2.0, 0.9544997361036416, 0.04550026389635842},
      {1.0, 1e-10, 9.999999999500001e-11, 0.9999999999},
      {1.0, 3.0, 0.950212931632136, 0.049787068367863944},
      {2.5, 1.0, 0.15085496391539036, 0.8491450360846097},
      {2.5, 3.4, 0.7640554623054786, 0.2359445376945214},
      {3.0, 10.0, 0.9972306042844884, 0.002769395715511576},
      {10.0, 5.0, 0.03182805730620481, 0.9681719426937951},
      {10.0, 15.0, 0.9301463393005902, 0.06985366069940976},
      {30.5, 25.0, 0.1582669604593181, 0.8417330395406819},
      {30.5, 40.0, 0.9481646213453067, 0.05183537865469338},
      {100.0, 90.0, 0.15822098918643016, 0.8417790108135699},
      {100.0, 120.0, 0.9721362601094793, 0.027863739890520663},
      {1e-05, 2.0, 0.9999995109872543, 4.890127457242878e-07},
      {0.01, 1e-20, 0.6345579205489967, 0.36544207945100327},
      {500.0, 400.0, 8.109381078799159e-07, 0.9999991890618921},
      {5.0, 100.0, 1.0, 1.6139305336977305e-37},
  };
  for (const auto& c : cases) {
    EXPECT_REL(sp::reg_gamma_p(c.a, c.x), c.p, 1e-12) << "a = " << c.a << ", x = " << c.x;
    EXPECT_REL(sp::reg_gamma_q(c.a, c.x), c.q, 1e-12) << "a = " << c.a << ", x = " << c.x;
  }
  // Q = 1 − front·sum below x = a + 1 cancels when Q is small: only absolute accuracy.
  EXPECT_NEAR(sp::reg_gamma_q(1e-05, 0.5), 5.59776528542266e-06, 2e-15);
}

TEST(SpecialIncompleteGamma, EndpointsAndDomain) {
  for (double a : {1e-300, 0.5, 1.0, 7.25, 1e6}) {
    EXPECT_EQ(sp::reg_gamma_p(a, 0.0), 0.0) << a;
    EXPECT_EQ(sp::reg_gamma_q(a, 0.0), 1.0) << a;
    EXPECT_EQ(sp::reg_gamma_p(a, kInf), 1.0) << a;
    EXPECT_EQ(sp::reg_gamma_q(a, kInf), 0.0) << a;
  }
  const double bad[][2] = {{0.0, 1.0},  {-1.0, 1.0}, {kInf, 1.0}, {kNaN, 1.0},
                           {2.0, -1.0}, {2.0, kNaN}, {-kInf, 1.0}};
  for (const auto& b : bad) {
    EXPECT_TRUE(std::isnan(sp::reg_gamma_p(b[0], b[1]))) << b[0] << ", " << b[1];
    EXPECT_TRUE(std::isnan(sp::reg_gamma_q(b[0], b[1]))) << b[0] << ", " << b[1];
    EXPECT_TRUE(std::isnan(sp::reg_gamma_q_front(b[0], b[1], 0.5)));
  }
}

TEST(SpecialIncompleteGamma, SubnormalShapeIsAccepted) {
  // 1/a overflows below 2^-1024; P is 1 to double precision there for any x > 0.
  const double a = 4e-320;
  for (double x : {1e-300, 0.5, 3.0}) {
    EXPECT_EQ(sp::reg_gamma_p(a, x), 1.0) << x;
    EXPECT_EQ(sp::reg_gamma_q(a, x), 0.0) << x;
  }
}

TEST(SpecialIncompleteGamma, CallerSuppliedPrefactor) {
  // front = e^(−x)·x^a/Γ(a), here for a = 4, x = 2.5 (series side) and x = 9 (fraction side).
  const double f1 = std::exp(-2.5) * std::pow(2.5, 4.0) / 6.0;
  const double f2 = std::exp(-9.0) * std::pow(9.0, 4.0) / 6.0;
  EXPECT_REL(sp::reg_gamma_q_front(4.0, 2.5, f1), 0.7575761331330659, 1e-14);
  EXPECT_REL(sp::reg_gamma_q_front(4.0, 9.0, f2), 0.02122648630290888, 1e-14);
  EXPECT_EQ(sp::reg_gamma_q_front(4.0, 0.0, 123.0), 1.0);
  EXPECT_EQ(sp::reg_gamma_q_front(4.0, kInf, 123.0), 0.0);
}

TEST(SpecialIncompleteBeta, AgainstReference) {
  struct Case {
    double x, a, b, want;
  };
  const Case cases[] = {
      {0.5, 2.0, 3.0, 0.6875},
      {0.1, 0.5, 0.5, 0.20483276469913345},
      {0.9, 0.5, 0.5, 0.7951672353008665},
      {0.3, 1.0, 1.0, 0.3},
      {0.2, 5.0, 10.0, 0.1298396258304},
      {0.7, 5.0, 10.0, 0.99833433695065},
      {0.001, 2.0, 3.0, 5.992003e-06},
      {0.999, 2.0, 3.0, 0.999999996003},
      {0.4, 30.0, 20.0, 0.002168409920418138},
      {0.6, 30.0, 20.0, 0.492299800342352},
      {0.5, 0.01, 0.01, 0.5},
      {0.25, 100.0, 300.0, 0.5076806528982708},
      {0.3, 100.0, 300.0, 0.9874001969717737},
      {0.9, 10.0, 0.5, 0.15164090963470997},
      {1e-10, 0.2, 3.0, 0.013199999999559998},
  };
  for (const auto& c : cases)
    EXPECT_REL(sp::reg_inc_beta(c.x, c.a, c.b), c.want, 1e-12)
        << "x = " << c.x << ", a = " << c.a << ", b = " << c.b;
}

TEST(SpecialIncompleteBeta, LargeShapesNearTheMean) {
  // References: quadrature of the beta density in 60-digit arithmetic. Both shapes beyond
  // 10^10 put the continued fraction's convergence far beyond its 9,999 steps.
  struct Case {
    double x, a, b, want;
  };
  const Case cases[] = {
      {0.5, 1e15, 1e15 + 1.0, 0.50000000892062058076},
      {0.25, 1e12, 3e12 + 1.0, 0.50000019194119415073},
      {0.5, 1e13, 1e13 + 5e6 + 1.0, 0.86822377926425310364},
      {0.5, 1e13, 1e13 - 2e7 + 1.0, 3.872071766052000303e-6},
      {0.5, 2e10, 2e10 + 1.0, 0.5000019947114019947},
      {0.5, 1e11, 1e11, 0.5},
      {0.500001, 1e11, 1e11, 0.81445331524546939269},
      {0.2999999, 3e12, 7e12, 0.24507649533095253322},
  };
  for (const auto& c : cases) {
    EXPECT_REL(sp::reg_inc_beta(c.x, c.a, c.b), c.want, 1e-13)
        << "x = " << c.x << ", a = " << c.a << ", b = " << c.b;
    // The complement through the symmetry I_x(a, b) = 1 − I_(1−x)(b, a).
    EXPECT_NEAR(sp::reg_inc_beta(1.0 - c.x, c.b, c.a), 1.0 - c.want, 1e-15);
  }
}

// Shapes and points from the smallest to the largest doubles; the points of each shape
// around its mean by its standard deviation.
const double kShapes[] = {1e-300, 1e-10, 0.5,  1,    10,   1e3,   1e5,  1e6,
                          3e6,    1e8,   1e10, 1e15, 1e20, 1e100, 1e300};

TEST(SpecialIncompleteGamma, AlwaysAProbabilityPair) {
  for (double a : kShapes) {
    const double s = std::sqrt(a);
    for (double x :
         {0.0, 1e-300, 1e-10, a / 2, a - 3 * s, a - s, a, a + 1, a + s, a + 3 * s, 2 * a, 1e300}) {
      if (x < 0.0) continue;
      const double p = sp::reg_gamma_p(a, x);
      const double q = sp::reg_gamma_q(a, x);
      EXPECT_TRUE(p >= 0.0 && p <= 1.0 && q >= 0.0 && q <= 1.0 && std::fabs(p + q - 1.0) < 1e-14)
          << "a = " << a << ", x = " << x << ": P = " << p << ", Q = " << q;
    }
  }
}

TEST(SpecialIncompleteBeta, AProbabilityOrNaNForEveryShape) {
  for (double a : kShapes) {
    for (double b : kShapes) {
      const double n = a + b;
      const double mean = a / n;
      const double sd = std::sqrt(mean * (b / n) / n);
      for (double x : {1e-300, 1e-10, 0.1, mean - 3 * sd, mean - sd, mean, mean + sd, mean + 3 * sd,
                       0.5, 0.9, 1 - 1e-16}) {
        if (!(x > 0.0 && x < 1.0)) continue;
        const double i = sp::reg_inc_beta(x, a, b);
        EXPECT_TRUE(std::isnan(i) || (i >= 0.0 && i <= 1.0))
            << "x = " << x << ", a = " << a << ", b = " << b << ": " << i;
        // Up to shapes of 10^20 there is always an answer.
        if (a <= 1e20 && b <= 1e20 && a >= 1e-10 && b >= 1e-10) {
          EXPECT_FALSE(std::isnan(i)) << "x = " << x << ", a = " << a << ", b = " << b;
        }
      }
    }
  }
}

TEST(SpecialIncompleteBeta, EndpointsSymmetryAndDomain) {
  EXPECT_EQ(sp::reg_inc_beta(0.0, 2.0, 3.0), 0.0);
  EXPECT_EQ(sp::reg_inc_beta(1.0, 2.0, 3.0), 1.0);
  // Exactly ½ in theory; the prefactor's ln B carries the rounding of ln Γ(2a).
  for (double a : {0.3, 1.0, 4.0, 50.0}) EXPECT_NEAR(sp::reg_inc_beta(0.5, a, a), 0.5, 2e-14);
  const double bad[][3] = {{0.5, 0.0, 1.0}, {0.5, 1.0, 0.0},  {0.5, -1.0, 1.0}, {-0.1, 1.0, 1.0},
                           {1.1, 1.0, 1.0}, {kNaN, 1.0, 1.0}, {0.5, kNaN, 1.0}, {0.5, 1.0, kNaN}};
  for (const auto& b : bad) {
    EXPECT_TRUE(std::isnan(sp::reg_inc_beta(b[0], b[1], b[2]))) << b[0] << " " << b[1];
    EXPECT_TRUE(std::isnan(sp::reg_inc_beta_front(b[0], b[1], b[2], 0.5)));
  }
  // I_x(a, b) = 1 − I_(1−x)(b, a).
  EXPECT_NEAR(sp::reg_inc_beta(0.3, 2.5, 7.0) + sp::reg_inc_beta(0.7, 7.0, 2.5), 1.0, 4e-16);
}

TEST(SpecialIncompleteBeta, CallerSuppliedPrefactorAndFraction) {
  // front = x^a·(1 − x)^b/B(a, b); with B(2, 3) = 1/12.
  const double x = 0.25;
  const double front = std::pow(x, 2.0) * std::pow(1.0 - x, 3.0) * 12.0;
  EXPECT_REL(sp::reg_inc_beta_front(x, 2.0, 3.0, front), 0.26171875, 1e-15);
  EXPECT_REL(front * sp::beta_cf(2.0, 3.0, x) / 2.0, 0.26171875, 1e-15);
  const double y = 0.8;  // the symmetric side
  const double front_y = std::pow(y, 2.0) * std::pow(1.0 - y, 3.0) * 12.0;
  EXPECT_REL(sp::reg_inc_beta_front(y, 2.0, 3.0, front_y), 0.9728, 1e-15);
  EXPECT_EQ(sp::reg_inc_beta_front(0.0, 2.0, 3.0, 7.0), 0.0);
  EXPECT_EQ(sp::reg_inc_beta_front(1.0, 2.0, 3.0, 7.0), 1.0);
}

TEST(SpecialNormCdf, AgainstReference) {
  const Point cases[] = {
      {-3.0, 0.0013498980316300946}, {-1.5, 0.06680720126885807},
      {-0.7, 0.24196365222307303},   {-0.5, 0.3085375387259869},
      {-1e-10, 0.49999999996010575}, {1e-10, 0.5000000000398942},
      {0.3, 0.6179114221889527},     {0.7071067811865476, 0.7602499389065233},
      {1.0, 0.8413447460685429},     {1.96, 0.9750021048517795},
      {3.0, 0.9986501019683699},     {5.0, 0.9999997133484281},
      {8.2, 0.9999999999999999},
  };
  for (const auto& c : cases) EXPECT_REL(sp::norm_cdf(c.x), c.want, 2e-14) << "x = " << c.x;
  // Far tails: the prefactor exp(ln(x)·a − x − ln Γ(a)) rounds an exponent of size z².
  const Point tails[] = {
      {-30.0, 4.906713927148187e-198},
      {-20.0, 2.7536241186062337e-89},
      {-10.0, 7.619853024160525e-24},
      {-5.0, 2.866515718791939e-07},
  };
  for (const auto& c : tails) EXPECT_REL(sp::norm_cdf(c.x), c.want, 2e-13) << "x = " << c.x;
}

TEST(SpecialNormCdf, ExactValuesAndLimits) {
  EXPECT_EQ(sp::norm_cdf(0.0), 0.5);
  EXPECT_EQ(sp::norm_cdf(-0.0), 0.5);
  EXPECT_EQ(sp::norm_cdf(-40.0), 0.0);
  EXPECT_EQ(sp::norm_cdf(40.0), 1.0);
  EXPECT_EQ(sp::norm_cdf(-kInf), 0.0);
  EXPECT_EQ(sp::norm_cdf(kInf), 1.0);
  EXPECT_TRUE(std::isnan(sp::norm_cdf(kNaN)));
  // Φ(x) is erfc(−x/√2)/2 bit for bit, on all three branches.
  for (double x : {-3.0, -0.2, 0.4, 2.0})
    EXPECT_EQ(sp::norm_cdf(x), sp::erfc(-x / 1.4142135623730951) / 2.0) << x;
  EXPECT_REL(sp::erf_series(0.3), 0.3286267594591274, 1e-15);
  EXPECT_REL(sp::erf_series(-0.45), -0.47548171978692366, 1e-15);
}

TEST(SpecialNormInv, AgainstReference) {
  const Point cases[] = {
      {1e-300, -37.0470962993612},
      {1e-100, -21.273453560965326},
      {1e-20, -9.262340089798407},
      {1e-10, -6.361340902404057},
      {1e-05, -4.264890793922825},
      {0.001, -3.0902323061678136},
      {0.02425, -1.972961051311885},
      {0.025, -1.9599639845400543},
      {0.1, -1.2815515655446004},
      {0.3, -0.5244005127080408},
      {0.4999, -0.00025066283008800747},
      {0.5001, 0.00025066283008800747},
      {0.7, 0.5244005127080407},
      {0.9, 1.2815515655446006},
      {0.975, 1.9599639845400538},
      {0.97575, 1.972961051311885},
      {0.99, 2.3263478740408408},
      {0.999999, 4.753424308817087},
      // Near 1 the residual comes from the upper tail, so these keep full precision too.
      {0.9999999999999, 7.3487545403000425},
      {0.9999999999999999, 8.209536151601387},
  };
  for (const auto& c : cases) EXPECT_REL(sp::norm_inv(c.x), c.want, 1e-14) << "p = " << c.x;
}

TEST(SpecialNormInv, ExactValuesAndDomain) {
  EXPECT_EQ(sp::norm_inv(0.5), 0.0);
  for (double p : {0.0, 1.0, -0.1, 1.5, kNaN, kInf}) EXPECT_TRUE(std::isnan(sp::norm_inv(p))) << p;
  // The smallest positive double: the Halley step overflows and the previous value stands.
  const double tiny = std::numeric_limits<double>::denorm_min();
  EXPECT_TRUE(std::isfinite(sp::norm_inv(tiny)));
  EXPECT_LT(sp::norm_inv(tiny), -38.0);
}

namespace {

struct Counted {
  int* calls;
  double operator()(double x) const {
    ++*calls;
    return x <= 0.0 ? 0.0 : sp::reg_gamma_p(3.0, x);
  }
};

}  // namespace

TEST(SpecialInvert, FindsQuantilesWithBracketGrowth) {
  int calls = 0;
  const Counted cdf{&calls};
  // P(3, x) = 0.999 at x = 11.2288… : hi starts at 1 and doubles to 16.
  const double x = sp::invert(cdf, 0.999, 0.0, 1.0, 1e60);
  EXPECT_REL(x, 11.228872242412661, 1e-14);
  EXPECT_LE(calls, 503);
  EXPECT_REL(sp::invert(cdf, 0.5, 0.0, 1.0, 1e60), 2.6740603137235603, 1e-14);
}

TEST(SpecialInvert, DecreasingCallback) {
  // An upper tail: Q(3, x) falls from 1 towards 0.
  const auto q = [](double x) { return sp::reg_gamma_q(3.0, x); };
  EXPECT_REL(sp::invert(q, 0.001, 0.0, 1.0, 1e60), 11.228872242412661, 1e-14);
}

TEST(SpecialInvert, EndpointsAndFailures) {
  int calls = 0;
  const Counted cdf{&calls};
  // cdf(lo) equals the target: lo comes back without bisection.
  EXPECT_EQ(sp::invert(cdf, 0.0, 0.0, 1.0, 1e60), 0.0);
  EXPECT_EQ(calls, 3);  // cdf(lo), cdf(hi), and the re-evaluation at lo
  // cdf(hi) equals the target.
  const auto line = [](double x) { return x / 4.0; };
  EXPECT_EQ(sp::invert(line, 0.5, 0.0, 2.0, 1e60), 2.0);
  // A target beyond cdf(limit): no sign change, NaN.
  EXPECT_TRUE(std::isnan(sp::invert(line, 10.0, 0.0, 1.0, 8.0)));
  // A callback that gives NaN.
  const auto nan = [](double) { return kNaN; };
  EXPECT_TRUE(std::isnan(sp::invert(nan, 0.5, 0.0, 1.0, 1e60)));
  // With limit = hi there is no growth at all.
  EXPECT_TRUE(std::isnan(sp::invert(line, 0.5, 0.0, 1.0, 1.0)));
}

TEST(SpecialInvert, StepCaps) {
  // A step at 1e-300 bracketed by [0, 1]: bisection stops after its 300th step, at
  // (lo + hi)/2 with hi = 2^-300.
  int calls = 0;
  const auto step = [&calls](double x) {
    ++calls;
    return x < 1e-300 ? 0.0 : 1.0;
  };
  EXPECT_EQ(sp::invert(step, 0.5, 0.0, 1.0, 1e60), std::ldexp(1.0, -301));
  EXPECT_EQ(calls, 303);
  // A step at 1e-200 from hi = 1e-300 needs 333 doublings; growth stops after 200.
  calls = 0;
  const auto far = [&calls](double x) {
    ++calls;
    return x < 1e-200 ? 0.0 : 1.0;
  };
  EXPECT_TRUE(std::isnan(sp::invert(far, 0.5, 0.0, 1e-300, 1e60)));
  EXPECT_EQ(calls, 203);
}
