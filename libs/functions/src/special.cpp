#include "tabrix/functions/special.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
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
constexpr double kLn2Pi = 1.8378770664093453;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kMinNormal = std::numeric_limits<double>::min();  // 2.2250738585072014e-308

// δ(0) … δ(30), correctly rounded.
constexpr double kStirlingError[31] = {
    0.0,
    0.08106146679532726,
    0.0413406959554093,
    0.02767792568499834,
    0.020790672103765093,
    0.016644691189821193,
    0.013876128823070748,
    0.01189670994589177,
    0.010411265261972096,
    0.009255462182712733,
    0.00833056343336287,
    0.007573675487951841,
    0.00694284010720953,
    0.006408994188004207,
    0.0059513701127588475,
    0.005554733551962801,
    0.0052076559196096404,
    0.004901395948434738,
    0.004629153749334028,
    0.004385560249232324,
    0.004166319691996922,
    0.00396795421864086,
    0.0037876180684444346,
    0.0036229602246830948,
    0.003472021382978767,
    0.003333155636728093,
    0.003204970228055038,
    0.0030862786826087773,
    0.002976063983550409,
    0.0028734493623524663,
    0.0027776749297526936,
};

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

// From this total shape on, the prefactors are formed from the deviance terms: their
// logarithms as differences of log-gammas would keep only the absolute precision of numbers
// near a·ln a, a few digits fewer with every power of ten.
constexpr double kLargeShape = 1e5;
// The gamma expansion stands in where the series or the continued fraction cannot converge
// within its cap, which only happens for shapes far above this; below it the truncated
// expansion would not be accurate to double precision.
constexpr double kTemmeGammaShape = 1e5;
// From here on (both shapes) the beta expansion replaces the continued fraction.
constexpr double kUniformBetaShape = 1e9;

// A sum or continued fraction, and whether it met its tolerance before its cap.
struct Expansion {
  double value;
  bool converged;
};

double probability(double p) {
  return std::isnan(p) ? p : std::clamp(p, 0.0, 1.0);
}

// Stirling's error of Γ: lnΓ(x) − ((x − ½)·ln x − x + ½·ln 2π), the same function as δ of
// x! at whole x. The series is exact to double precision from 30 on.
double stirling_remainder(double x) {
  if (x > 30.0) return stirlerr(x);
  return ln_gamma(x) - ((x - 0.5) * std::log(x) - x + kHalfLn2Pi);
}

// u − ln(1 + u), for u > −1, without the cancellation of the two terms near 0.
double log1p_deficit(double u) {
  if (std::fabs(u) >= 0.1) return u - std::log1p(u);
  // Σ (−u)^n/n from n = 2: ten figures of u gain one more term each.
  double term = u * u;
  double sum = 0.0;
  for (int n = 2; n < 60; ++n) {
    const double next = sum + term / n;
    if (next == sum) break;
    sum = next;
    term *= -u;
  }
  return sum;
}

// One step of the modified Lentz method for a partial numerator an and denominator bn:
// d ← 1/(an·d + bn) and c ← bn + an/c, each kept away from 0; gives the factor d·c by which
// the fraction changes.
double lentz_step(double an, double bn, double& c, double& d) {
  d = an * d + bn;
  if (std::fabs(d) < kFpmin) d = kFpmin;
  c = bn + an / c;
  if (std::fabs(c) < kFpmin) c = kFpmin;
  d = 1.0 / d;
  return d * c;
}

// Whether a continued fraction that ran to its cap ended with a step of a few units in the
// last place: it has then converged as far as doubles allow, only no step landed exactly on
// 1 (the tolerances ask for that), as happens when the partial denominators stop growing
// in floating point. A fraction that is still on its way moves by far more per step.
bool stalled(double delta) {
  return std::fabs(delta - 1.0) <= 1e-15;
}

// s·(u − ln(1 + u)) at u = t/s, for t > −s: the deviance of a count s against s + t. A tiny
// s can put u beyond the doubles, where the term is t − s·ln(t/s).
double scaled_deficit(double s, double t) {
  const double u = t / s;
  if (std::isfinite(u)) return s * log1p_deficit(u);
  return t - s * (std::log(t) - std::log(s));
}

// Σ x^n/(a(a+1)…(a+n)), whose product with the prefactor is P(a, x); used where x < a + 1.
Expansion gamma_series(double a, double x) {
  double term = 1.0 / a;
  double sum = term;
  double ap = a;
  for (int n = 0; n < kSeriesCap; ++n) {
    ap += 1.0;
    term = term * x / ap;
    sum += term;
    if (std::fabs(sum) * 1e-17 > std::fabs(term)) return {sum, true};
  }
  return {sum, false};
}

// Continued fraction (modified Lentz) whose product with the prefactor is Q(a, x); used
// where x ≥ a + 1.
Expansion gamma_fraction(double a, double x) {
  double b = x + 1.0 - a;
  double c = kInvFpmin;
  double d = 1.0 / b;
  double h = d;
  double delta = 0.0;
  for (int i = 1; i <= kFractionCap; ++i) {
    const double an = -i * (i - a);
    b += 2.0;
    delta = lentz_step(an, b, c, d);
    h *= delta;
    if (std::fabs(delta - 1.0) < 1e-17) return {h, true};
  }
  return {h, stalled(delta)};
}

// Taylor coefficients in η of Temme's c0, c1 and c2 (the expansion of the incomplete gamma
// functions for large a), worked out in exact arithmetic from μ − ln(1 + μ) = η²/2.
constexpr double kTemmeC0[] = {
    -0.33333333333333333,    0.083333333333333333,    -0.014814814814814815,
    0.0011574074074074074,   0.00035273368606701940,  -0.00017875514403292181,
    0.000039192631785224378, -2.1854485106799922e-6,  -1.8540622107151600e-6,
    8.2967113409530860e-7,   -1.7665952736826079e-7,  6.7078535434014986e-9,
    1.0261809784240308e-8,   -4.3820360184533532e-9,  9.1476995822367902e-10,
    -2.5514193994946250e-11, -5.8307721325504251e-11, 2.4361948020667416e-11,
    -5.0276692801141756e-12, 1.1004392031956135e-13,  3.3717632624009854e-13,
    -1.3923887224181621e-13, 2.8534893807047443e-14,  -5.1391118342425726e-16,
};
constexpr double kTemmeC1[] = {
    -0.0018518518518518519,   -0.0034722222222222222,  0.0026455026455026455,
    -0.00099022633744855967,  0.00020576131687242798,  -4.0187757201646091e-7,
    -0.000018098550334489978, 7.6491609160811101e-6,   -1.6120900894563446e-6,
    4.6471278028074343e-9,    1.3786334469157210e-7,   -5.7525456035177050e-8,
    1.1951628599778147e-8,    -1.7543241719747648e-11, -1.0091543710600413e-9,
    4.1627929918425826e-10,   -8.5639070264929806e-11, 6.0672151016047586e-14,
    7.1624989648114854e-12,   -2.9331866437714371e-12, 5.9966963656836887e-13,
    -2.1671786527323314e-16,
};
constexpr double kTemmeC2[] = {
    0.0041335978835978836,    -0.0026813271604938272,  0.00077160493827160494,
    2.0093878600823045e-6,    -0.00010736653226365161, 0.000052923448829120125,
    -0.000012760635188618728, 3.4235787340961381e-8,   1.3721957309062933e-6,
    -6.2989921383800550e-7,   1.4280614206064242e-7,   -2.0477098421990866e-10,
    -1.4092529910867521e-8,   6.2289740849220220e-9,   -1.3670488396617113e-9,
    9.4283561590146782e-13,   1.2872252400089318e-10,  -5.5645956134363321e-11,
    1.1975935546366981e-11,   -4.1689782251838635e-15,
};

template <std::size_t N>
double taylor(const double (&c)[N], double x) {
  double s = 0.0;
  for (std::size_t i = N; i-- > 0;) s = s * x + c[i];
  return s;
}

// P(a, x) (or Q with `upper`) by Temme's uniform expansion,
// Q = ½·erfc(η·√(a/2)) + e^(−aη²/2)/√(2πa)·(c0(η) + c1(η)/a + c2(η)/a²), with
// η²/2 = λ − 1 − ln λ and λ = x/a. Its error is of the order of a^−3.5, so it serves large
// a near x = a, where neither the series nor the continued fraction converges; NaN
// elsewhere.
double gamma_temme(double a, double x, bool upper) {
  if (!(a >= kTemmeGammaShape)) return kNaN;
  const double mu = (x - a) / a;
  const double half_eta2 = log1p_deficit(mu);
  const double eta = std::copysign(std::sqrt(2.0 * half_eta2), mu);
  if (!(std::fabs(eta) <= 1.0)) return kNaN;  // beyond the reach of the Taylor series
  const double r =
      std::exp(-a * half_eta2) / std::sqrt(kTwoPi * a) *
      (taylor(kTemmeC0, eta) + (taylor(kTemmeC1, eta) + taylor(kTemmeC2, eta) / a) / a);
  const double y = eta * std::sqrt(a / 2.0);
  if (upper) return probability(erfc(y) / 2.0 + r);
  return probability(erfc(-y) / 2.0 - r);
}

// e^(−x)·x^a/Γ(a), for finite positive x.
double gamma_front(double a, double x) {
  // a times the Poisson mass at a: √(a/2π)·e^(−δ(a) − bd0(a, x)).
  if (a >= kLargeShape) return std::sqrt(a / kTwoPi) * std::exp(-stirling_remainder(a) - bd0(a, x));
  return std::exp(std::log(x) * a - x - ln_gamma(a));
}

// P(a, x), or Q(a, x) with `upper`, for a valid a and finite positive x, with the
// prefactor given.
double gamma_inner(double a, double x, double front, bool upper) {
  if (x < a + 1.0) {
    // For a below 2^-1024 the series' first term 1/a overflows; P(a, x) is 1 to double
    // precision there for every x > 0 (x^a rounds to 1), so Q is 0, as it already is for
    // the small normal shapes next to it.
    if (!std::isfinite(1.0 / a)) return upper ? 0.0 : 1.0;
    const Expansion e = gamma_series(a, x);
    if (!e.converged) return gamma_temme(a, x, upper);
    const double p = front * e.value;
    return probability(upper ? 1.0 - p : p);
  }
  const Expansion e = gamma_fraction(a, x);
  if (!e.converged) return gamma_temme(a, x, upper);
  const double q = front * e.value;
  return probability(upper ? q : 1.0 - q);
}

// The continued fraction of `beta_cf`, and whether it met its tolerance.
Expansion beta_fraction(double a, double b, double x) {
  const double qab = a + b;
  const double qap = a + 1.0;
  const double qam = a - 1.0;
  double c = 1.0;
  double d = 1.0 - qab * x / qap;
  d = std::fabs(d) < kFpmin ? kInvFpmin : 1.0 / d;
  double h = d;
  double delta = 0.0;
  for (int m = 1; m <= kFractionCap; ++m) {
    const double m2 = 2.0 * m;
    h *= lentz_step(m * (b - m) * x / ((qam + m2) * (a + m2)), 1.0, c, d);
    delta = lentz_step(-(a + m) * (qab + m) * x / ((a + m2) * (qap + m2)), 1.0, c, d);
    h *= delta;
    if (std::fabs(delta - 1.0) < 1e-16) return {h, true};
  }
  return {h, stalled(delta)};
}

// x·n − a, for x close to a/n with n = a + b, to nearly full relative precision: a plain
// x − a/n would keep only the absolute precision of a/n, which is all the distance from
// the mean there is for shapes beyond 10^9.
double offset_from_mean(double x, double a, double b) {
  const double n = a + b;
  const double b_part = n - a;
  const double n_err = (a - (n - b_part)) + (b - b_part);  // a + b = n + n_err exactly
  const double xn = x * n;
  const double xn_err = std::fma(x, n, -xn);  // x·n = xn + xn_err exactly
  // Near the mean xn and a are within a factor of two of each other, so their difference
  // is exact.
  return (xn - a) + (xn_err + x * n_err);
}

// I_x(a, b) by the uniform expansion for large a and b (leading term):
// ½·erfc(−η·√(n/2)) − e^(−nη²/2)/√(2πn)·(f(η) − f(0))/(η·f(0)), with n = a + b, x0 = a/n,
// −η²/2 = x0·ln(x/x0) + (1 − x0)·ln((1 − x)/(1 − x0)) and f(η) = η/(x − x0). Its error is of
// the order of n^−1.5·min(a, b)^−1, far below double precision for both shapes from 10^9
// on, where alone it is used.
double beta_uniform(double x, double a, double b) {
  const double n = a + b;
  const double x0 = a / n;
  const double y0 = b / n;  // 1 − x0 without cancellation
  const double offset = offset_from_mean(x, a, b);
  const double d = offset / n;
  // With d = x − x0: η²/d² = H(d) = Σ e_j·d^j, e_j = 2/(j + 2)·((−1)^j·x0^(−1−j) +
  // y0^(−1−j)); then f = √H and (f − f(0))/η = (H − e_0)/(d·(f + f(0))·f).
  const double e0 = 1.0 / x0 + 1.0 / y0;
  const double f0 = std::sqrt(e0);
  double half_eta2;
  double u0;  // (f − f0)/η
  if (std::fabs(d) < 0.1 * std::fmin(x0, y0)) {
    // Near the mean f − f0 is formed from the series of H − e_0, which has no cancellation.
    double px = 1.0 / (x0 * x0);
    double py = 1.0 / (y0 * y0);
    double dj = 1.0;
    double excess = 0.0;  // (H − e_0)/d
    for (int j = 1; j < 80; ++j) {
      const double weight = 2.0 / (j + 2) * dj;
      excess += weight * ((j % 2 == 0 ? px : -px) + py);
      // The two parts cancel exactly in every odd term when a = b, so the end is judged by
      // their size, not by their sum.
      if (std::fabs(weight) * (px + py) <= std::fabs(excess) * 1e-17) break;
      px /= x0;
      py /= y0;
      dj *= d;
    }
    const double h = e0 + d * excess;
    const double f = std::sqrt(h);
    half_eta2 = d * d * h / 2.0;
    u0 = excess / ((f + f0) * f);
  } else {
    // Far from it η is large and the difference harmless.
    const double exponent = scaled_deficit(a, offset) + scaled_deficit(b, -offset);
    // Beyond this both terms are below the smallest double.
    if (exponent >= 800.0) return d < 0.0 ? 0.0 : 1.0;
    half_eta2 = exponent / n;
    const double eta = std::sqrt(2.0 * half_eta2);
    u0 = (eta / std::fabs(d) - f0) / std::copysign(eta, d);
  }
  const double eta = std::copysign(std::sqrt(2.0 * half_eta2), d);
  const double r = std::exp(-n * half_eta2) / std::sqrt(kTwoPi * n) * (u0 / f0);
  return probability(erfc(-eta * std::sqrt(n / 2.0)) / 2.0 - r);
}

double beta_with_front(double x, double a, double b, double front) {
  // The continued fraction needs about (a + b)^⅓ steps near the mean, and each of them
  // rounds: from shapes of 10^9 on the expansion is both the faster and the exact one.
  if (std::fmin(a, b) >= kUniformBetaShape) return beta_uniform(x, a, b);
  if (x < (a + 1.0) / (a + b + 2.0)) {
    const Expansion e = beta_fraction(a, b, x);
    if (e.converged) return probability(front * e.value / a);
  } else {
    const Expansion e = beta_fraction(b, a, 1.0 - x);
    if (e.converged) return probability(1.0 - front * e.value / b);
  }
  return kNaN;
}

// x^a·(1 − x)^b/B(a, b) for 0 < x < 1.
double beta_front(double x, double a, double b) {
  const double n = a + b;
  if (n < kLargeShape) return std::exp(std::log(x) * a - ln_beta(a, b) + std::log(1.0 - x) * b);
  // With the Stirling forms of the three gammas the large logarithms pair off into two
  // deviance terms, both functions of the offset D = x·n − a from the mean:
  // −a·(u − ln(1 + u)) at u = D/a, −b·(u − ln(1 + u)) at u = −D/b, then
  // ½·ln(a·b/(2πn)) − δ(a) − δ(b) + δ(n).
  const double offset = offset_from_mean(x, a, b);
  return std::exp(-scaled_deficit(a, offset) - scaled_deficit(b, -offset) +
                  0.5 * (std::log(a) + std::log(b / n) - kLn2Pi) - stirling_remainder(a) -
                  stirling_remainder(b) + stirling_remainder(n));
}

}  // namespace

double stirlerr(double n) noexcept {
  if (!(n >= 0.0)) return std::numeric_limits<double>::quiet_NaN();
  if (n <= 30.0) return kStirlingError[static_cast<int>(n)];
  constexpr double kS0 = 0.08333333333333333;    // 1/12
  constexpr double kS1 = 0.002777777777777778;   // 1/360
  constexpr double kS2 = 0.0007936507936507937;  // 1/1260
  constexpr double kS3 = 0.0005952380952380953;  // 1/1680
  constexpr double kS4 = 0.0008417508417508417;  // 1/1188
  const double inv = 1.0 / n;
  const double u = inv * inv;
  return (kS0 - (kS1 - (kS2 - (kS3 - kS4 * u) * u) * u) * u) * inv;
}

double bd0(double x, double m) noexcept {
  if (x == 0.0) return m;  // the limit of x·ln(x/m), which would be 0·∞ below
  if (0.1 * (x + m) > std::fabs(x - m)) {
    // x close to m: x·ln(x/m) + m − x = (x − m)·v + 2x·Σ v^(2j+1)/(2j + 1), v = (x − m)/(x + m),
    // without the cancellation of the closed form.
    const double v = (x - m) / (x + m);
    double s = (x - m) * v;
    if (std::fabs(s) < kMinNormal) return s;
    double ej = 2.0 * x * v;
    const double v2 = v * v;
    for (int j = 1; 2 * j + 1 <= 1999; ++j) {
      ej *= v2;
      const double next = s + ej / (2 * j + 1);
      if (next == s) return next;
      s = next;
    }
  }
  return x * std::log(x / m) + m - x;
}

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
  const double n = a + b;
  if (!(n >= kLargeShape && a > 0.0 && b > 0.0)) return ln_gamma(a) + ln_gamma(b) - ln_gamma(n);
  // The Stirling forms: ½·ln 2π − ½·ln n + (a − ½)·ln(a/n) + (b − ½)·ln(b/n) + δ(a) + δ(b)
  // − δ(n). The terms of size a·ln a cancel before they are formed, and the logarithm of
  // the larger share comes from log1p of the smaller.
  const double ln_a_share = a >= b ? std::log1p(-b / n) : std::log(a / n);
  const double ln_b_share = b > a ? std::log1p(-a / n) : std::log(b / n);
  return kHalfLn2Pi - 0.5 * std::log(n) + (a - 0.5) * ln_a_share + (b - 0.5) * ln_b_share +
         stirling_remainder(a) + stirling_remainder(b) - stirling_remainder(n);
}

double reg_gamma_p(double a, double x) noexcept {
  if (!gamma_domain(a, x)) return kNaN;
  if (x == 0.0) return 0.0;
  if (x == kInf) return 1.0;
  return gamma_inner(a, x, gamma_front(a, x), false);
}

double reg_gamma_q(double a, double x) noexcept {
  if (!gamma_domain(a, x)) return kNaN;
  if (x == 0.0) return 1.0;
  if (x == kInf) return 0.0;
  return gamma_inner(a, x, gamma_front(a, x), true);
}

double reg_gamma_q_front(double a, double x, double front) noexcept {
  if (!gamma_domain(a, x)) return kNaN;
  if (x == 0.0) return 1.0;
  if (x == kInf) return 0.0;
  return gamma_inner(a, x, front, true);
}

double beta_cf(double a, double b, double x) noexcept {
  return beta_fraction(a, b, x).value;
}

double reg_inc_beta(double x, double a, double b) noexcept {
  if (x > 0.0 && x < 1.0 && a > 0.0 && b > 0.0)
    return beta_with_front(x, a, b, beta_front(x, a, b));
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
