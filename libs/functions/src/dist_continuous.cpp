// Normal, log-normal, exponential, gamma, beta and Weibull distributions, GAUSS and the
// gamma-function worksheet functions. Every argument is read before any domain test, so
// an unreadable later argument wins over a domain violation of an earlier one.

#include <algorithm>
#include <cmath>

#include "dist_common.hpp"
#include "tabrix/functions/distributions.hpp"
#include "tabrix/functions/special.hpp"

namespace tabrix::functions::stat::distributions {

using namespace detail;

namespace {

constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrt2Pi = 2.5066282746310002;

// The bounds [A, B] of the beta functions: the defaults 0 and 1 unless given.
struct Bounds {
  double lower = 0.0;
  double upper = 1.0;
};

Bounds bounds(const std::optional<Num>& lower, const std::optional<Num>& upper) {
  Bounds b;
  if (lower) b.lower = **lower;
  if (upper) b.upper = **upper;
  return b;
}

}  // namespace

Result norm_dist(Num x, Num mean, Num standard_dev, Flag cumulative) {
  if (auto e = first_error(x, mean, standard_dev, cumulative)) return fail(*e);
  const double sigma = *standard_dev;
  if (sigma <= 0.0) return num_error();
  const double z = (*x - *mean) / sigma;
  if (*cumulative) return done(special::norm_cdf(z));
  return done(std::exp(-0.5 * z * z) / kSqrt2Pi / sigma);
}

Result norm_inv_fn(Num probability, Num mean, Num standard_dev) {
  if (auto e = first_error(probability, mean, standard_dev)) return fail(*e);
  const double p = *probability;
  if (!(p > 0.0 && p < 1.0)) return num_error();
  if (*standard_dev <= 0.0) return num_error();
  return done(*mean + *standard_dev * special::norm_inv(p));
}

Result norm_s_dist(Num z, std::optional<Flag> cumulative) {
  if (auto e = first_error(z)) return fail(*e);
  if (auto e = first_error(cumulative)) return fail(*e);
  const double v = *z;
  if (cumulative && !**cumulative) return done(std::exp(-0.5 * v * v) / kSqrt2Pi);
  return done(special::norm_cdf(v));
}

Result norm_s_inv(Num probability) {
  if (auto e = first_error(probability)) return fail(*e);
  const double p = *probability;
  if (!(p > 0.0 && p < 1.0)) return num_error();
  return done(special::norm_inv(p));
}

Result gauss(Num z) {
  if (auto e = first_error(z)) return fail(*e);
  const double b = *z / kSqrt2;
  if (b == 0.0) return 0.0;
  double erf;
  if (std::fabs(b) < 0.5) {
    erf = special::erf_series(b);
  } else {
    erf = special::reg_gamma_p(0.5, b * b);
    if (b < 0.0) erf = -erf;
  }
  return done(erf / 2.0);
}

Result lognorm_dist(Num x, Num mean, Num standard_dev, std::optional<Flag> cumulative) {
  if (auto e = first_error(x, mean, standard_dev)) return fail(*e);
  if (auto e = first_error(cumulative)) return fail(*e);
  const double v = *x;
  const double sigma = *standard_dev;
  if (v <= 0.0 || sigma <= 0.0) return num_error();
  const double z = (std::log(v) - *mean) / sigma;
  if (cumulative && !**cumulative) return done(std::exp(-0.5 * z * z) / kSqrt2Pi / (v * sigma));
  return done(special::norm_cdf(z));
}

Result lognorm_inv(Num probability, Num mean, Num standard_dev) {
  if (auto e = first_error(probability, mean, standard_dev)) return fail(*e);
  const double p = *probability;
  if (!(p > 0.0 && p < 1.0)) return num_error();
  if (*standard_dev <= 0.0) return num_error();
  return done(std::exp(special::norm_inv(p) * *standard_dev + *mean));
}

Result expon_dist(Num x, Num lambda, Flag cumulative) {
  if (auto e = first_error(x, lambda, cumulative)) return fail(*e);
  const double v = *x;
  const double rate = *lambda;
  if (v < 0.0 || rate <= 0.0) return num_error();
  const double t = -rate * v;
  if (*cumulative) return done(-std::expm1(t));  // 1 − e^(−λx) without cancellation
  return done(rate * std::exp(t));
}

Result gamma_dist(Num x, Num alpha, Num beta, Flag cumulative) {
  if (auto e = first_error(x, alpha, beta, cumulative)) return fail(*e);
  const double v = *x;
  const double a = *alpha;
  const double b = *beta;
  if (v < 0.0 || a <= 0.0 || b <= 0.0) return num_error();
  if (*cumulative) return done(special::reg_gamma_p(a, v / b));
  if (v == 0.0) {
    // The density at the origin is infinite below α = 1 and 1/β at α = 1; both are refused.
    if (a <= 1.0) return num_error();
    return 0.0;
  }
  return done(std::exp(std::log(v) * (a - 1.0) - v / b - std::log(b) * a - special::ln_gamma(a)));
}

Result gamma_inv(Num probability, Num alpha, Num beta) {
  if (auto e = first_error(probability, alpha, beta)) return fail(*e);
  const double p = *probability;
  const double a = *alpha;
  const double b = *beta;
  if (!(p >= 0.0 && p < 1.0)) return num_error();
  if (a <= 0.0 || b <= 0.0) return num_error();
  if (p == 0.0) return 0.0;
  const auto cdf = [a, b](double v) { return special::reg_gamma_p(a, v / b); };
  return done(special::invert(cdf, p, 0.0, std::max(a * b, 0.001), 1e60));
}

Result gamma_fn(Num x) {
  if (auto e = first_error(x)) return fail(*e);
  return done(special::gamma(*x));
}

Result gammaln(Num x) {
  if (auto e = first_error(x)) return fail(*e);
  // Negative non-integers have a logarithm of |Γ|, but the worksheet function refuses them.
  if (*x <= 0.0) return num_error();
  return done(special::ln_gamma(*x));
}

Result beta_dist(Num x, Num alpha, Num beta, Flag cumulative, std::optional<Num> lower,
                 std::optional<Num> upper) {
  if (auto e = first_error(x, alpha, beta, cumulative)) return fail(*e);
  if (auto e = first_error(lower)) return fail(*e);
  if (auto e = first_error(upper)) return fail(*e);
  const Bounds bd = bounds(lower, upper);
  if (bd.lower >= bd.upper) return num_error();
  const double v = *x;
  const double a = *alpha;
  const double b = *beta;
  if (v > bd.upper || a <= 0.0 || b <= 0.0 || v < bd.lower) return num_error();
  const double width = bd.upper - bd.lower;
  const double z = (v - bd.lower) / width;
  if (*cumulative) return done(special::reg_inc_beta(z, a, b));
  if (z > 0.0 && z < 1.0) {
    return done(
        std::exp(std::log(z) * (a - 1.0) + std::log(1.0 - z) * (b - 1.0) - special::ln_beta(a, b)) /
        width);
  }
  // At an end of the interval the density is infinite (or, at exponent 0, not taken).
  if (z == 0.0) return a <= 1.0 ? Result(num_error()) : Result(0.0);
  return b <= 1.0 ? Result(num_error()) : Result(0.0);
}

Result betadist_legacy(Num x, Num alpha, Num beta, std::optional<Num> lower,
                       std::optional<Num> upper) {
  if (auto e = first_error(x, alpha, beta)) return fail(*e);
  if (auto e = first_error(lower)) return fail(*e);
  if (auto e = first_error(upper)) return fail(*e);
  const Bounds bd = bounds(lower, upper);
  if (bd.upper <= bd.lower) return num_error();
  const double v = *x;
  const double a = *alpha;
  const double b = *beta;
  if (v > bd.upper || a <= 0.0 || b <= 0.0 || v < bd.lower) return num_error();
  return done(special::reg_inc_beta((v - bd.lower) / (bd.upper - bd.lower), a, b));
}

Result beta_inv(Num probability, Num alpha, Num beta, std::optional<Num> lower,
                std::optional<Num> upper) {
  if (auto e = first_error(probability, alpha, beta)) return fail(*e);
  if (auto e = first_error(lower)) return fail(*e);
  if (auto e = first_error(upper)) return fail(*e);
  const Bounds bd = bounds(lower, upper);
  if (bd.lower >= bd.upper) return num_error();
  const double p = *probability;
  const double a = *alpha;
  const double b = *beta;
  if (a <= 0.0 || b <= 0.0 || !(p >= 0.0 && p <= 1.0)) return num_error();
  double y;
  if (p == 0.0) {
    y = 0.0;
  } else if (p == 1.0) {
    y = 1.0;
  } else {
    const auto cdf = [a, b](double t) { return special::reg_inc_beta(t, a, b); };
    y = special::invert(cdf, p, 0.0, 1.0, 1.0);
  }
  return done((bd.upper - bd.lower) * y + bd.lower);
}

Result weibull_dist(Num x, Num alpha, Num beta, Flag cumulative) {
  if (auto e = first_error(x, alpha, beta, cumulative)) return fail(*e);
  const double v = *x;
  const double a = *alpha;
  const double b = *beta;
  if (v < 0.0 || a <= 0.0 || b <= 0.0) return num_error();
  // Also the density: no infinite value at the origin for α < 1.
  if (v == 0.0) return 0.0;
  const double f = std::pow(v / b, a);
  if (*cumulative) return done(-std::expm1(-f));
  return done(std::exp(-f) * (std::pow(v, a - 1.0) * (a / std::pow(b, a))));
}

}  // namespace tabrix::functions::stat::distributions
