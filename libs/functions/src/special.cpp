#include "tabrix/functions/special.hpp"

#include <cmath>
#include <limits>

namespace tabrix::functions::special {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kPi = 3.141592653589793;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kSqrtPi = 1.7724538509055159;
constexpr double kSqrt2Pi = 2.5066282746310002;
constexpr double kHalfLn2Pi = 0.9189385332046727;

// Stand-in for a vanishing denominator in the Lentz continued fractions, and its
// reciprocal (9.999999999999999e299, one unit in the last place below 1e300).
constexpr double kFpmin = 1e-300;
constexpr double kInvFpmin = 1.0 / kFpmin;

constexpr int kSeriesCap = 10000;   // terms of the incomplete gamma series
constexpr int kFractionCap = 9999;  // steps of either continued fraction
constexpr int kErfTerms = 59;       // terms of the erf Maclaurin series
constexpr int kBracketCap = 200;    // doublings of the inverter's bracket
constexpr int kBisectCap = 300;     // bisection steps of the inverter

bool is_integral(double x) {
  return x == std::floor(x);
}

// sin(πx) for the reflection formulas. Multiplying a large x by π first would round the
// argument by up to half an ulp of πx, which near the poles (x close to a negative integer,
// where the sine is small) costs many digits; subtracting the nearest integer first is
// exact, so only the sine of a small argument is rounded.
double sin_pi(double x) {
  const double n = std::nearbyint(x);
  const double s = std::sin(kPi * (x - n));
  return std::fmod(n, 2.0) == 0.0 ? s : -s;
}

// 2·3·…·(x − 1) by repeated multiplication: exact as long as every partial product is,
// that is through 22!.
double factorial_product(double x) {
  double prod = 1.0;
  for (double k = 2.0; k < x; k += 1.0) prod *= k;
  return prod;
}

// Lanczos approximation, g = 7 with nine coefficients, for x ≥ 0.5.
double lanczos_ln_gamma(double x) {
  static constexpr double kC[9] = {
      0.9999999999998099,   676.5203681218851,    -1259.1392167224028,
      771.3234287776531,    -176.6150291621406,   12.507343278686905,
      -0.13857109526572012, 9.984369578019572e-6, 1.5056327351493116e-7,
  };
  const double y = x - 1.0;
  const double t = y + 7.5;
  double s = kC[0];
  for (int i = 1; i < 9; ++i) s += kC[i] / (y + i);
  return kHalfLn2Pi + (y + 0.5) * std::log(t) - t + std::log(s);
}

bool gamma_domain(double a, double x) {
  return std::isfinite(a) && a > 0.0 && x >= 0.0;
}

// Σ x^n/(a(a+1)…(a+n)), whose product with the prefactor is P(a, x); used where x < a + 1.
double gamma_series(double a, double x) {
  double term = 1.0 / a;
  double sum = term;
  double ap = a;
  for (int n = 0; n < kSeriesCap; ++n) {
    ap += 1.0;
    term = term * x / ap;
    sum += term;
    if (std::fabs(sum) * 1e-17 > std::fabs(term)) break;
  }
  return sum;
}

// Continued fraction (modified Lentz) whose product with the prefactor is Q(a, x); used
// where x ≥ a + 1.
double gamma_fraction(double a, double x) {
  double b = x + 1.0 - a;
  double c = kInvFpmin;
  double d = 1.0 / b;
  double h = d;
  for (int i = 1; i <= kFractionCap; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    d = an * d + b;
    if (std::fabs(d) < kFpmin) d = kFpmin;
    c = b + an / c;
    if (std::fabs(c) < kFpmin) c = kFpmin;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < 1e-17) break;
  }
  return h;
}

// e^(−x)·x^a/Γ(a), for finite positive x.
double gamma_front(double a, double x) {
  return std::exp(std::log(x) * a - x - ln_gamma(a));
}

// Q(a, x) for a valid a and finite positive x, with the prefactor given.
double gamma_q_inner(double a, double x, double front) {
  if (x < a + 1.0) {
    // For a below 2^-1024 the series' first term 1/a overflows; P(a, x) is 1 to double
    // precision there for every x > 0 (x^a rounds to 1), so Q is 0, as it already is for
    // the small normal shapes next to it.
    if (!std::isfinite(1.0 / a)) return 0.0;
    return 1.0 - front * gamma_series(a, x);
  }
  return front * gamma_fraction(a, x);
}

double beta_with_front(double x, double a, double b, double front) {
  if (x < (a + 1.0) / (a + b + 2.0)) return front * beta_cf(a, b, x) / a;
  return 1.0 - front * beta_cf(b, a, 1.0 - x) / b;
}

}  // namespace

double ln_gamma(double x) noexcept {
  if (!std::isfinite(x)) return kNaN;
  const bool integral = is_integral(x);
  if (x <= 0.0 && integral) return kNaN;
  if (x < 0.5) return std::log(kPi / std::fabs(sin_pi(x))) - ln_gamma(1.0 - x);
  if (integral && x < 15.0) {
    if (x <= 2.0) return 0.0;
    return std::log(factorial_product(x));
  }
  return lanczos_ln_gamma(x);
}

double gamma(double x) noexcept {
  if (!std::isfinite(x)) return kNaN;
  const bool integral = is_integral(x);
  if (x <= 0.0 && integral) return kNaN;
  if (integral && x <= 171.0) {
    if (x <= 2.0) return 1.0;
    return factorial_product(x);
  }
  if (x < 0.5) return kPi / (gamma(1.0 - x) * sin_pi(x));
  if (x > 171.7) return kInf;
  return std::exp(ln_gamma(x));
}

double ln_beta(double a, double b) noexcept {
  return ln_gamma(a) + ln_gamma(b) - ln_gamma(a + b);
}

double reg_gamma_p(double a, double x) noexcept {
  if (!gamma_domain(a, x)) return kNaN;
  if (x == 0.0) return 0.0;
  if (x == kInf) return 1.0;
  const double front = gamma_front(a, x);
  if (x < a + 1.0) {
    if (!std::isfinite(1.0 / a)) return 1.0;  // see gamma_q_inner
    return front * gamma_series(a, x);
  }
  return 1.0 - front * gamma_fraction(a, x);
}

double reg_gamma_q(double a, double x) noexcept {
  if (!gamma_domain(a, x)) return kNaN;
  if (x == 0.0) return 1.0;
  if (x == kInf) return 0.0;
  return gamma_q_inner(a, x, gamma_front(a, x));
}

double reg_gamma_q_front(double a, double x, double front) noexcept {
  if (!gamma_domain(a, x)) return kNaN;
  if (x == 0.0) return 1.0;
  if (x == kInf) return 0.0;
  return gamma_q_inner(a, x, front);
}

double beta_cf(double a, double b, double x) noexcept {
  const double qab = a + b;
  const double qap = a + 1.0;
  const double qam = a - 1.0;
  double c = 1.0;
  double d = 1.0 - qab * x / qap;
  d = std::fabs(d) < kFpmin ? kInvFpmin : 1.0 / d;
  double h = d;
  for (int m = 1; m <= kFractionCap; ++m) {
    const double m2 = 2.0 * m;
    double aa = m * (b - m) * x / ((qam + m2) * (a + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kFpmin) d = kFpmin;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kFpmin) c = kFpmin;
    d = 1.0 / d;
    h *= d * c;
    aa = -(a + m) * (qab + m) * x / ((a + m2) * (qap + m2));
    d = 1.0 + aa * d;
    if (std::fabs(d) < kFpmin) d = kFpmin;
    c = 1.0 + aa / c;
    if (std::fabs(c) < kFpmin) c = kFpmin;
    d = 1.0 / d;
    const double delta = d * c;
    h *= delta;
    if (std::fabs(delta - 1.0) < 1e-16) break;
  }
  return h;
}

double reg_inc_beta(double x, double a, double b) noexcept {
  if (x > 0.0 && x < 1.0 && a > 0.0 && b > 0.0) {
    const double front = std::exp(std::log(x) * a - ln_beta(a, b) + std::log(1.0 - x) * b);
    return beta_with_front(x, a, b, front);
  }
  if (!(a > 0.0 && b > 0.0 && x >= 0.0 && x <= 1.0)) return kNaN;
  return x == 0.0 ? 0.0 : 1.0;
}

double reg_inc_beta_front(double x, double a, double b, double front) noexcept {
  if (!(a > 0.0 && b > 0.0 && x >= 0.0 && x <= 1.0)) return kNaN;
  if (x == 0.0) return 0.0;
  if (x == 1.0) return 1.0;
  return beta_with_front(x, a, b, front);
}

double erf_series(double z) noexcept {
  const double mz2 = -(z * z);
  double t = z;
  double s = z;
  for (int n = 1; n <= kErfTerms; ++n) {
    t = t * (mz2 / n);
    const double term = t / (2 * n + 1);
    s += term;
    if (std::fabs(term) < std::fabs(s) * 1e-18) break;
  }
  return 2.0 * s / kSqrtPi;
}

double erfc(double z) noexcept {
  if (std::isnan(z)) return kNaN;
  if (std::fabs(z) < 0.5) {
    if (z == 0.0) return 1.0;
    return 1.0 - erf_series(z);
  }
  if (z >= 0.5) return reg_gamma_q(0.5, z * z);
  return 1.0 + reg_gamma_p(0.5, z * z);
}

double norm_cdf(double x) noexcept {
  return erfc(x / -kSqrt2) / 2.0;
}

double norm_inv(double p) noexcept {
  if (!(p > 0.0 && p < 1.0)) return kNaN;
  // Acklam's rational approximation (relative error below 1.15e-9).
  static constexpr double kA[6] = {-3.969683028665376e+01, 2.209460984245205e+02,
                                   -2.759285104469687e+02, 1.383577518672690e+02,
                                   -3.066479806614716e+01, 2.506628277459239e+00};
  static constexpr double kB[5] = {-5.447609879822406e+01, 1.615858368580409e+02,
                                   -1.556989798598866e+02, 6.680131188771972e+01,
                                   -1.328068155288572e+01};
  static constexpr double kC[6] = {-7.784894002430293e-03, -3.223964580411365e-01,
                                   -2.400758277161838e+00, -2.549732539343734e+00,
                                   4.374664141464968e+00,  2.938163982698783e+00};
  static constexpr double kD[4] = {7.784695709041462e-03, 3.224671290700398e-01,
                                   2.445134137142996e+00, 3.754408661907416e+00};
  constexpr double kLow = 0.02425;
  constexpr double kHigh = 0.97575;
  const auto tail = [&](double q) {
    return (((((kC[0] * q + kC[1]) * q + kC[2]) * q + kC[3]) * q + kC[4]) * q + kC[5]) /
           ((((kD[0] * q + kD[1]) * q + kD[2]) * q + kD[3]) * q + 1.0);
  };
  double x;
  if (p < kLow) {
    x = tail(std::sqrt(-2.0 * std::log(p)));
  } else if (p <= kHigh) {
    const double q = p - 0.5;
    const double r = q * q;
    x = (((((kA[0] * r + kA[1]) * r + kA[2]) * r + kA[3]) * r + kA[4]) * r + kA[5]) * q /
        (((((kB[0] * r + kB[1]) * r + kB[2]) * r + kB[3]) * r + kB[4]) * r + 1.0);
  } else {
    x = -tail(std::sqrt(-2.0 * std::log(1.0 - p)));
  }
  // Two Halley steps on the residual Φ(x) − p bring the start to full precision. The
  // residual is formed where it does not cancel: near the median as (½ − p) − erf(z)/2, above
  // it from the upper tail as (1 − p) − Φ(−x); both differences of p are exact there. Taken
  // as Φ(x) − p it would keep only absolute precision, a few digits of x near 0 and fewer
  // as p nears 1, and leave the steps nothing to correct with.
  const auto residual = [p](double x) {
    const double z = x / -kSqrt2;
    if (std::fabs(z) < 0.5) return (0.5 - p) - erf_series(z) / 2.0;
    if (p > 0.5) return (1.0 - p) - erfc(-z) / 2.0;
    return erfc(z) / 2.0 - p;
  };
  for (int step = 0; step < 2; ++step) {
    const double e = residual(x);
    const double u = e * kSqrt2Pi * std::exp(x * x / 2.0);
    const double next = x - u / (1.0 + x * u / 2.0);
    if (!std::isfinite(next)) return x;
    x = next;
  }
  return x;
}

double invert(CdfRef cdf, double target, double lo, double hi, double limit) {
  double d_lo = cdf(lo) - target;
  double d_hi = cdf(hi) - target;
  // Grow the bracket upwards; the sign test keeps the first d_lo, since every abandoned
  // hi had the same sign as it.
  for (int i = 0; i < kBracketCap && hi < limit && d_lo * d_hi > 0.0; ++i) {
    lo = hi;
    const double doubled = 2.0 * hi;
    hi = (std::isnan(doubled) || doubled > limit) ? limit : doubled;
    d_hi = cdf(hi) - target;
  }
  d_lo = cdf(lo) - target;
  if (d_lo == 0.0) return lo;
  if (d_hi == 0.0) return hi;
  if (std::isnan(d_lo) || std::isnan(d_hi) || d_lo * d_hi > 0.0) return kNaN;
  const bool lo_below = d_lo < 0.0;
  for (int i = 0; i < kBisectCap; ++i) {
    const double mid = (lo + hi) / 2.0;
    if (mid <= lo || mid >= hi) return mid;
    const double d = cdf(mid) - target;
    if (d == 0.0) return mid;
    if ((d < 0.0) == lo_below) {
      lo = mid;
    } else {
      hi = mid;
    }
    if (std::fabs(hi - lo) <= 1e-15 * std::fmax(std::fabs(mid), 1e-300)) return (lo + hi) / 2.0;
  }
  return (lo + hi) / 2.0;
}

}  // namespace tabrix::functions::special
