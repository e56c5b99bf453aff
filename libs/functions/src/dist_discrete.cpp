// Binomial, negative binomial, Poisson and hypergeometric distributions. Binomial and
// Poisson masses use Loader's saddle-point form (Stirling's error δ and the deviance term
// bd0), which keeps full relative precision where C(n, k)·p^k·q^(n−k) would over- or
// underflow or cancel; cumulative values sum masses with ratio recurrences, or come from
// one incomplete beta or gamma evaluation when the counts are large.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "dist_common.hpp"
#include "tabrix/functions/distributions.hpp"
#include "tabrix/functions/special.hpp"

namespace tabrix::functions::stat::distributions {

using namespace detail;

namespace {

constexpr double kMinNormal = std::numeric_limits<double>::min();  // 2.2250738585072014e-308
constexpr double kLn2Pi = 1.8378770664093453;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kMaxTrials = 2147483646.0;
constexpr double kMaxHypgeomTerms = 1e6;
constexpr double kTwo53 = 9007199254740992.0;
constexpr double kLargeCounts = 1e5;

// p^k by repeated squaring, for 0 ≤ k < 16.
double int_pow(double p, std::int32_t k) {
  double result = 1.0;
  double base = p;
  for (; k > 0; k >>= 1) {
    if (k & 1) result *= base;
    base *= base;
  }
  return result;
}

// Π over j = 0 … m − 1 of (n − j)/(j + 1): C(n, m) for a small m.
double small_comb(double n, double m) {
  double c = 1.0;
  for (double j = 0.0; j < m; j += 1.0) c *= (n - j) / (j + 1.0);
  return c;
}

// The hypergeometric mass C(K, j)·C(N − K, n − j)/C(N, n).
double hypgeom_pmf(double j, double n, double big_k, double big_n) {
  using special::ln_gamma;
  const double failures = ln_gamma(big_n - big_k + 1.0) - ln_gamma(n - j + 1.0) -
                          ln_gamma(big_n - big_k - (n - j) + 1.0);
  const double successes = ln_gamma(big_k + 1.0) - ln_gamma(j + 1.0) - ln_gamma(big_k - j + 1.0);
  const double total = ln_gamma(big_n + 1.0) - ln_gamma(n + 1.0) - ln_gamma(big_n - n + 1.0);
  return std::exp(failures + successes - total);
}

bool is_probability(double p) {
  return p >= 0.0 && p <= 1.0;
}

}  // namespace

// ---- building blocks -------------------------------------------------------------------------

double pow_one_minus(double p, double m) noexcept {
  const double q = 1.0 - p;
  const double e = (1.0 - q) - p;  // the rounding error of q
  const double r = std::pow(q, m) * std::exp(m * std::log1p(e / q));
  if (std::isnan(r)) return std::exp(m * std::log1p(-p));
  return r;
}

double ln_comb(double n, double k) noexcept {
  return special::ln_gamma(n + 1.0) - special::ln_gamma(k + 1.0) - special::ln_gamma(n - k + 1.0);
}

double binom_pmf(double k, double n, double p) noexcept {
  if (k < 0.0 || k > n) return 0.0;
  if (p == 0.0) return k == 0.0 ? 1.0 : 0.0;
  if (p == 1.0) return k == n ? 1.0 : 0.0;
  if (k == 0.0) return n == 0.0 ? 1.0 : pow_one_minus(p, n);
  if (k == n) return std::pow(p, n);
  // A few successes (or failures): the direct product is as exact and cheaper.
  if (n < 1e30 && std::pow(p, k) > 1e-280) {
    if (k < 16.0) {
      const double r = pow_one_minus(p, n - k);
      if (r >= kMinNormal) {
        return r * (int_pow(p, static_cast<std::int32_t>(k)) * small_comb(n, k));
      }
    } else if (n - k < 16.0) {
      return pow_one_minus(p, n - k) * (std::pow(p, k) * small_comb(n, n - k));
    }
  }
  return std::exp(stirlerr(n) - stirlerr(k) - stirlerr(n - k) - bd0(k, n * p) -
                  bd0(n - k, n * (1.0 - p)) - 0.5 * (std::log1p(-k / n) + std::log(k) + kLn2Pi));
}

double binom_cdf(double k, double n, double p) noexcept {
  if (k < 0.0) return 0.0;
  if (k >= n) return 1.0;
  if (p == 0.0) return 1.0;
  if (p == 1.0) return 0.0;
  if (n > 10000.0) {
    // I_(1−p)(n − k, k + 1); its prefactor (1−p)^(n−k)·p^(k+1)/B(n − k, k + 1) is
    // (n − k)·p times the mass at k.
    return special::reg_inc_beta_front(1.0 - p, n - k, k + 1.0, (n - k) * p * binom_pmf(k, n, p));
  }
  const double q = 1.0 - p;
  if (k <= n * p) {
    // Below the mean: the masses fall going down, sum them from k.
    double t = binom_pmf(k, n, p);
    double sum = t;
    while (k >= 1.0 && t > sum * 1e-18) {
      t = (k / (n - k + 1.0)) * (q / p) * t;
      sum += t;
      k -= 1.0;
    }
    return std::min(sum, 1.0);
  }
  // Above the mean: sum the smaller upper tail and take its complement.
  double j = k + 1.0;
  double t = binom_pmf(j, n, p);
  double sum = t;
  while (j < n && t > sum * 1e-18) {
    t = ((n - j) / (j + 1.0)) * (p / q) * t;
    sum += t;
    j += 1.0;
  }
  return std::max(1.0 - sum, 0.0);
}

double poisson_pmf(double k, double lambda) noexcept {
  if (lambda == 0.0) return k == 0.0 ? 1.0 : 0.0;
  if (k == 0.0) return std::exp(-lambda);
  return std::exp(-stirlerr(k) - bd0(k, lambda)) / std::sqrt(kTwoPi * k);
}

// ---- worksheet evaluators ----------------------------------------------------------------

Result binom_dist(Num number_s, Num trials, Num probability_s, Flag cumulative) {
  if (auto e = first_error(number_s, trials, probability_s, cumulative)) return fail(*e);
  const double k = count(*number_s);
  const double n = count(*trials);
  const double p = *probability_s;
  if (k > n || k < 0.0 || n > kMaxTrials || !is_probability(p)) return num_error();
  return done(*cumulative ? binom_cdf(k, n, p) : binom_pmf(k, n, p));
}

Result binom_dist_range(Num trials, Num probability_s, Num number_s, std::optional<Num> number_s2) {
  if (auto e = first_error(trials, probability_s, number_s)) return fail(*e);
  if (auto e = first_error(number_s2)) return fail(*e);
  const double n = count(*trials);
  const double p = *probability_s;
  const double s = count(*number_s);
  const double s2 = number_s2 ? count(**number_s2) : s;
  if (!(n >= 0.0 && n <= kMaxTrials && s2 <= n && s <= n && is_probability(p) && s >= 0.0 &&
        s <= s2)) {
    return num_error();
  }
  if (s2 - s > 10000.0) return done(binom_cdf(s2, n, p) - binom_cdf(s - 1.0, n, p));
  double sum = 0.0;
  for (double j = s; j <= s2; j += 1.0) sum += binom_pmf(j, n, p);
  return done(sum);
}

Result binom_inv(Num trials, Num probability_s, Num alpha) {
  if (auto e = first_error(trials, probability_s, alpha)) return fail(*e);
  const double n = count(*trials);
  const double p = *probability_s;
  const double a = *alpha;
  if (!(n >= 0.0) || !is_probability(p) || !is_probability(a)) return num_error();
  if (binom_cdf(0.0, n, p) >= a) return 0.0;
  if (n <= 1.0) return done(n);
  // Bisection over whole counts for the smallest k with binom_cdf(k) ≥ alpha; the
  // invariant is cdf(lo) < alpha ≤ cdf(hi).
  double lo = 0.0;
  double hi = n;
  do {
    const double mid = std::floor((lo + hi) / 2.0);
    if (mid <= lo || mid >= hi) break;
    if (binom_cdf(mid, n, p) < a) {
      lo = mid;
    } else {
      hi = mid;
    }
  } while (hi - lo > 1.0);
  return done(hi);
}

Result negbinom_dist(Num number_f, Num number_s, Num probability_s,
                     std::optional<Flag> cumulative) {
  if (auto e = first_error(number_f, number_s, probability_s)) return fail(*e);
  if (auto e = first_error(cumulative)) return fail(*e);
  const double f = count(*number_f);
  const double s = count(*number_s);
  const double p = *probability_s;
  if (f < 0.0 || s < 1.0 || !is_probability(p)) return num_error();
  if (cumulative && **cumulative) {
    if (p == 0.0) return 0.0;
    return done(special::reg_inc_beta(p, s, f + 1.0));
  }
  if (p == 0.0 || p == 1.0) return f == 0.0 && p == 1.0 ? 1.0 : 0.0;
  // For large counts the log-gamma differences of ln C keep only the absolute precision of
  // numbers of size n·ln n; the binomial mass does not round them: C(f + s − 1, s − 1) is
  // s/(f + s) times C(f + s, s).
  if (f + s >= kLargeCounts) return done(s / (f + s) * binom_pmf(s, f + s, p));
  return done(std::exp(std::log(p) * s + ln_comb(f + s - 1.0, s - 1.0) + std::log(1.0 - p) * f));
}

Result poisson_dist(Num x, Num mean, Flag cumulative) {
  if (auto e = first_error(x, mean, cumulative)) return fail(*e);
  double k = count(*x);
  const double lambda = *mean;
  if (k < 0.0 || lambda < 0.0) return num_error();
  if (!*cumulative) return done(poisson_pmf(k, lambda));
  if (lambda == 0.0) return 1.0;
  if (k > 1000.0) {
    // Q(k + 1, λ); its prefactor e^(−λ)·λ^(k+1)/k! is λ times the mass at k.
    return done(special::reg_gamma_q_front(k + 1.0, lambda, poisson_pmf(k, lambda) * lambda));
  }
  if (lambda >= k) {
    double t = poisson_pmf(k, lambda);
    double sum = t;
    while (k >= 1.0 && t > sum * 1e-18) {
      t = (k / lambda) * t;
      sum += t;
      k -= 1.0;
    }
    return done(std::min(sum, 1.0));
  }
  double j = k + 1.0;
  double t = poisson_pmf(j, lambda);
  double sum = t;
  while (t > sum * 1e-18) {
    j += 1.0;
    t = t * (lambda / j);
    sum += t;
  }
  return done(std::max(1.0 - sum, 0.0));
}

Result hypgeom_dist(Num sample_s, Num number_sample, Num population_s, Num number_pop,
                    std::optional<Flag> cumulative) {
  if (auto e = first_error(sample_s, number_sample, population_s, number_pop)) return fail(*e);
  if (auto e = first_error(cumulative)) return fail(*e);
  const double k = count(*sample_s);
  const double n = count(*number_sample);
  const double big_k = count(*population_s);
  const double big_n = count(*number_pop);
  const bool cdf = cumulative && **cumulative;
  if (big_k > big_n || n > big_n || k < 0.0 || n <= 0.0 || big_k <= 0.0 || big_n <= 0.0) {
    return num_error();
  }
  const double lo = std::max(n - big_n + big_k, 0.0);
  if (k < lo) return 0.0;
  const double hi = std::min(big_k, n);
  if (k > hi) return cdf ? 1.0 : 0.0;
  if (k == hi && cdf) return 1.0;
  if (n == 1.0) return done(k == 0.0 ? (big_n - big_k) / big_n : big_k / big_n);
  if (!cdf) return done(hypgeom_pmf(k, n, big_k, big_n));
  // Counting j up from lo must reach k. From 2^53 on, adding 1 can leave j where it is
  // (2^53 + 1 rounds back to 2^53), so the test on lo alone lets a sum that starts below 2^53
  // and ends above it count forever.
  if (k - lo > kMaxHypgeomTerms || lo + 1.0 == lo || k >= kTwo53) return num_error();
  double sum = 0.0;
  for (double j = lo; j <= k; j += 1.0) sum += hypgeom_pmf(j, n, big_k, big_n);
  return done(std::min(sum, 1.0));
}

}  // namespace tabrix::functions::stat::distributions
