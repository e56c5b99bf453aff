// Chi-squared, Student's t and F distributions and their inverses. Degrees of freedom are
// truncated toward zero; CHISQ.DIST, TDIST and F.DIST test them before reading their last
// argument, so a bad count wins over an unreadable flag there.

#include <algorithm>
#include <cmath>

#include "dist_common.hpp"
#include "tabrix/functions/distributions.hpp"
#include "tabrix/functions/special.hpp"

namespace tabrix::functions::stat::distributions {

using namespace detail;

namespace {

constexpr double kLn2 = 0.6931471805599453;
constexpr double kLnPi = 1.1447298858494002;
constexpr double kMaxDf = 1e10;
constexpr double kLimit = 1e60;  // how far the inverters may grow their bracket

// The upper tail of Student's t beyond |x|: ½·I_z(ν/2, ½) with z = ν/(x² + ν). Where the
// incomplete beta function would take its symmetric branch, 1 − I_(1−z)(½, ν/2), the same
// value is formed here with 1 − z = x²/(x² + ν) computed directly: near the centre z is
// close to 1 and its rounded complement would lose the digits of x (at x = 1e-8 all of
// them, leaving a tail of exactly ½).
double t_upper(double x, double nu) {
  const double x2 = x * x;
  const double a = nu / 2.0;
  const double z = nu / (x2 + nu);
  if (z >= (a + 1.0) / (a + 2.5)) {
    return 0.5 * (1.0 - special::reg_inc_beta(x2 / (x2 + nu), 0.5, a));
  }
  return 0.5 * special::reg_inc_beta(z, a, 0.5);
}

// The x ≥ 0 with t_upper(x) = target (target < ½).
double t_upper_inverse(double target, double nu) {
  const auto cdf = [nu](double x) { return t_upper(x, nu); };
  return special::invert(cdf, target, 0.0, 1.0, kLimit);
}

// With d1 far above d2 the F variable is d2/χ²(d2) shifted by d2/d1, and the incomplete
// beta arguments lose all their digits; the incomplete gamma takes over.
bool f_large_d1(double d1, double d2) {
  return d1 >= 1e8 && d2 / d1 <= 1e-8;
}

double f_lower(double x, double d1, double d2) {
  if (x <= 0.0) return 0.0;
  if (d1 == d2 && x == 1.0) return 0.5;
  if (f_large_d1(d1, d2)) return special::reg_gamma_q(d2 / 2.0, d2 / (2.0 * (x + d2 / d1)));
  return special::reg_inc_beta(d1 * x / (d1 * x + d2), d1 / 2.0, d2 / 2.0);
}

double f_upper(double x, double d1, double d2) {
  if (x <= 0.0) return 1.0;
  if (f_large_d1(d1, d2)) return special::reg_gamma_p(d2 / 2.0, d2 / (2.0 * (x + d2 / d1)));
  return special::reg_inc_beta(d2 / (d1 * x + d2), d2 / 2.0, d1 / 2.0);
}

// Both degrees of freedom of the F functions, truncated; #NUM! outside 1 … 1e10.
std::expected<std::pair<double, double>, CellError> f_dfs(double d1_read, double d2_read) {
  const double d1 = count(d1_read);
  const double d2 = count(d2_read);
  if (d2 > kMaxDf || d1 > kMaxDf || d1 < 1.0 || d2 < 1.0) return num_error();
  return std::pair{d1, d2};
}

}  // namespace

// ---- chi-squared ---------------------------------------------------------------------------

Result chisq_dist(Num x, Num deg_freedom, Flag cumulative) {
  if (auto e = first_error(x, deg_freedom)) return fail(*e);
  const double k = count(*deg_freedom);
  if (k < 1.0) return num_error();
  if (auto e = first_error(cumulative)) return fail(*e);
  const double v = *x;
  if (v < 0.0 || k > kMaxDf) return num_error();
  if (*cumulative) return done(special::reg_gamma_p(k / 2.0, v / 2.0));
  if (v == 0.0) {
    if (k == 2.0) return 0.5;
    if (k < 2.0) return num_error();  // infinite density at the origin
    return 0.0;
  }
  return done(std::exp(std::log(v) * (k / 2.0 - 1.0) - v / 2.0 - kLn2 * (k / 2.0) -
                       special::ln_gamma(k / 2.0)));
}

Result chisq_dist_rt(Num x, Num deg_freedom) {
  if (auto e = first_error(x, deg_freedom)) return fail(*e);
  const double k = count(*deg_freedom);
  const double v = *x;
  if (k < 1.0 || v < 0.0 || k > kMaxDf) return num_error();
  return done(special::reg_gamma_q(k / 2.0, v / 2.0));
}

Result chisq_inv(Num probability, Num deg_freedom) {
  if (auto e = first_error(probability, deg_freedom)) return fail(*e);
  const double k = count(*deg_freedom);
  const double p = *probability;
  if (k < 1.0) return num_error();
  if (!(p >= 0.0 && p < 1.0)) return num_error();
  if (k > kMaxDf) return num_error();
  if (p == 0.0) return 0.0;
  const auto cdf = [k](double v) { return special::reg_gamma_p(k / 2.0, v / 2.0); };
  return done(special::invert(cdf, p, 0.0, std::max(k, 1.0), kLimit));
}

Result chisq_inv_rt(Num probability, Num deg_freedom) {
  if (auto e = first_error(probability, deg_freedom)) return fail(*e);
  const double k = count(*deg_freedom);
  const double p = *probability;
  if (k < 1.0) return num_error();
  if (!(p > 0.0 && p <= 1.0)) return num_error();
  if (k > kMaxDf) return num_error();
  if (p == 1.0) return 0.0;
  const auto cdf = [k](double v) { return special::reg_gamma_q(k / 2.0, v / 2.0); };
  return done(special::invert(cdf, p, 0.0, std::max(k, 1.0), kLimit));
}

// ---- Student's t -------------------------------------------------------------------------

double t_cdf(double x, double nu) noexcept {
  const double b = t_upper(x, nu);
  return x >= 0.0 ? 1.0 - b : b;
}

double t_pdf(double x, double nu) noexcept {
  const double c = nu / 2.0;
  double l;  // ln Γ(c + ½) − ln Γ(c)
  if (c >= 16.0) {
    // The difference of two large log-gammas would cancel; its asymptotic series does not.
    const double ic = 1.0 / c;
    const double ic2 = ic * ic;
    const double ic3 = ic2 * ic;
    const double ic5 = ic3 * ic2;
    const double ic7 = ic5 * ic2;
    l = ic3 / 192.0 + (0.5 * std::log(c) - ic / 8.0) - ic5 / 640.0 + 17.0 * ic7 / 14336.0;
  } else {
    l = special::ln_gamma(c + 0.5) - special::ln_gamma(c);
  }
  return std::exp(l - (std::log(nu) + kLnPi) / 2.0 - std::log1p(x * x / nu) * (1.0 + nu) / 2.0);
}

Result t_dist(Num x, Num deg_freedom, Flag cumulative) {
  if (auto e = first_error(x, deg_freedom, cumulative)) return fail(*e);
  const double nu = count(*deg_freedom);
  if (nu == 0.0) return *cumulative ? num_error() : fail(CellError::Div0);
  if (nu < 0.0) return num_error();
  return done(*cumulative ? t_cdf(*x, nu) : t_pdf(*x, nu));
}

Result t_dist_2t(Num x, Num deg_freedom) {
  if (auto e = first_error(x, deg_freedom)) return fail(*e);
  const double nu = count(*deg_freedom);
  if (nu < 1.0) return num_error();
  if (*x < 0.0) return num_error();
  return done(2.0 * t_upper(*x, nu));
}

Result t_dist_rt(Num x, Num deg_freedom) {
  if (auto e = first_error(x, deg_freedom)) return fail(*e);
  const double nu = count(*deg_freedom);
  if (nu < 1.0) return num_error();
  return done(1.0 - t_cdf(*x, nu));
}

Result tdist_legacy(Num x, Num deg_freedom, Num tails) {
  if (auto e = first_error(x, deg_freedom)) return fail(*e);
  const double nu = count(*deg_freedom);
  if (nu < 1.0) return num_error();
  if (auto e = first_error(tails)) return fail(*e);
  const double t = count(*tails);
  if (*x < 0.0) return num_error();
  if (t != 1.0 && t != 2.0) return num_error();
  return done(t * t_upper(*x, nu));
}

Result t_inv(Num probability, Num deg_freedom) {
  if (auto e = first_error(probability, deg_freedom)) return fail(*e);
  const double nu = count(*deg_freedom);
  const double p = *probability;
  if (nu < 1.0) return num_error();
  if (p == 0.0) return fail(CellError::Div0);
  if (!(p > 0.0 && p < 1.0)) return num_error();
  if (p < 0.5) return done(-t_upper_inverse(p, nu));
  const double q = 1.0 - p;
  if (q >= 0.5) return 0.0;
  return done(t_upper_inverse(q, nu));
}

Result t_inv_2t(Num probability, Num deg_freedom) {
  if (auto e = first_error(probability, deg_freedom)) return fail(*e);
  const double nu = count(*deg_freedom);
  const double p = *probability;
  if (nu < 1.0) return num_error();
  if (!(p > 0.0 && p <= 1.0)) return num_error();
  if (p / 2.0 >= 0.5) return 0.0;
  return done(t_upper_inverse(p / 2.0, nu));
}

// ---- F -----------------------------------------------------------------------------------

Result f_dist(Num x, Num deg_freedom1, Num deg_freedom2, Flag cumulative) {
  if (auto e = first_error(x, deg_freedom1, deg_freedom2)) return fail(*e);
  const auto dfs = f_dfs(*deg_freedom1, *deg_freedom2);
  if (!dfs) return fail(dfs.error());
  const auto [d1, d2] = *dfs;
  if (auto e = first_error(cumulative)) return fail(*e);
  const double v = *x;
  if (v < 0.0) return num_error();
  if (*cumulative) return v == 0.0 ? 0.0 : done(f_lower(v, d1, d2));
  if (v == 0.0) {
    if (d1 < 2.0) return num_error();  // infinite density at the origin
    return d1 == 2.0 ? 1.0 : 0.0;
  }
  return done(std::exp((d1 / 2.0 - 1.0) * std::log(v) + (d1 / 2.0) * std::log(d1 / d2) -
                       ((d1 + d2) / 2.0) * std::log(d1 * v / d2 + 1.0) -
                       special::ln_beta(d1 / 2.0, d2 / 2.0)));
}

Result f_dist_rt(Num x, Num deg_freedom1, Num deg_freedom2) {
  if (auto e = first_error(x, deg_freedom1, deg_freedom2)) return fail(*e);
  const auto dfs = f_dfs(*deg_freedom1, *deg_freedom2);
  if (!dfs) return fail(dfs.error());
  const auto [d1, d2] = *dfs;
  const double v = *x;
  if (v < 0.0) return num_error();
  if (v == 0.0) return 1.0;
  return done(f_upper(v, d1, d2));
}

Result f_inv(Num probability, Num deg_freedom1, Num deg_freedom2) {
  if (auto e = first_error(probability, deg_freedom1, deg_freedom2)) return fail(*e);
  const auto dfs = f_dfs(*deg_freedom1, *deg_freedom2);
  if (!dfs) return fail(dfs.error());
  const auto [d1, d2] = *dfs;
  const double p = *probability;
  if (!(p >= 0.0 && p < 1.0)) return num_error();
  if (p == 0.0) return 0.0;
  // Each half of the range is inverted on the tail that holds its digits.
  if (p < 0.5) {
    const auto cdf = [d1, d2](double v) { return f_lower(v, d1, d2); };
    return done(special::invert(cdf, p, 0.0, 1.0, kLimit));
  }
  const auto cdf = [d1, d2](double v) { return f_upper(v, d1, d2); };
  return done(special::invert(cdf, 1.0 - p, 0.0, 1.0, kLimit));
}

Result f_inv_rt(Num probability, Num deg_freedom1, Num deg_freedom2) {
  if (auto e = first_error(probability, deg_freedom1, deg_freedom2)) return fail(*e);
  const auto dfs = f_dfs(*deg_freedom1, *deg_freedom2);
  if (!dfs) return fail(dfs.error());
  const auto [d1, d2] = *dfs;
  const double p = *probability;
  if (!(p > 0.0 && p <= 1.0)) return num_error();
  if (p == 1.0) return 0.0;
  const auto cdf = [d1, d2](double v) { return f_upper(v, d1, d2); };
  return done(special::invert(cdf, p, 0.0, 1.0, kLimit));
}

}  // namespace tabrix::functions::stat::distributions
