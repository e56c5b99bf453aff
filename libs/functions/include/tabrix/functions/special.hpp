#pragma once
// The numerical kernel under the statistical functions: gamma and log-gamma, the
// regularised incomplete gamma and beta functions, the standard normal distribution and
// its quantile, and a bracketing inverter for monotone distribution functions.
//
// Every routine is a pure function of doubles: no state, no allocation, no error values.
// A point outside a routine's domain gives NaN; the worksheet functions above turn any
// non-finite result into "#NUM!". The incomplete gamma and beta functions stay within
// [0, 1]. Near the mean of very large shapes their series and continued fractions cannot
// reach their tolerance within the iteration caps (a beyond about 10^6 for gamma), or lose
// digits at every step (both shapes beyond 10^9 for beta); uniform asymptotic expansions,
// exact to double precision at those sizes, answer there, and where neither serves the
// answer is NaN. Argument
// order differs on purpose: the incomplete gamma functions take the shape first (a, x), the
// incomplete beta function the point first (x, a, b), and the beta continued fraction (a, b, x).

#include <type_traits>
#include <utility>

namespace tabrix::functions::special {

// Γ(x): NaN at zero, the negative integers and non-finite x; +∞ once it overflows
// (x > 171.7). Whole x up to 171 is the product 2·3·…·(x − 1), exact through Γ(23) = 22!.
double gamma(double x) noexcept;

// ln |Γ(x)|: NaN at zero, the negative integers and non-finite x. Negative non-integers
// are accepted (reflection with the absolute value of the sine).
double ln_gamma(double x) noexcept;

// ln B(a, b) = lnΓ(a) + lnΓ(b) − lnΓ(a + b); from a + b = 10^5 on through the Stirling
// forms of the three, so that their large parts cancel before they are rounded.
double ln_beta(double a, double b) noexcept;

// Stirling's error δ(n) = ln n! − (½ ln 2π + (n + ½) ln n − n); a table up to 30 (by the
// integer part of n), the asymptotic series above. NaN for negative or NaN n.
double stirlerr(double n) noexcept;

// The deviance term x·ln(x/m) + m − x, without cancellation when x is close to m.
double bd0(double x, double m) noexcept;

// Regularised lower incomplete gamma P(a, x), for finite a > 0 and x ≥ 0 (x = +∞ gives 1).
double reg_gamma_p(double a, double x) noexcept;

// Regularised upper incomplete gamma Q(a, x) = 1 − P(a, x), same domain.
double reg_gamma_q(double a, double x) noexcept;

// Q(a, x) with the prefactor e^(−x)·x^a/Γ(a) supplied by a caller that already holds it
// (the Poisson distribution function derives it from the mass at its count).
double reg_gamma_q_front(double a, double x, double front) noexcept;

// Regularised incomplete beta I_x(a, b), for a > 0, b > 0 and 0 ≤ x ≤ 1.
double reg_inc_beta(double x, double a, double b) noexcept;

// I_x(a, b) with the prefactor x^a·(1 − x)^b/B(a, b) supplied by the caller.
double reg_inc_beta_front(double x, double a, double b, double front) noexcept;

// The continued fraction of the incomplete beta function (modified Lentz, even/odd form):
// I_x(a, b) = front·beta_cf(a, b, x)/a where it converges fast, x < (a + 1)/(a + b + 2).
double beta_cf(double a, double b, double x) noexcept;

// erfc(z) as the normal distribution needs it: 1 − erf(z) from the Maclaurin series for
// |z| < 0.5, Q(½, z²) above, 1 + P(½, z²) below. Φ(x) is exactly erfc(−x/√2)/2.
double erfc(double z) noexcept;

// erf(z) from its Maclaurin series (at most 59 terms); meant for |z| < 0.5.
double erf_series(double z) noexcept;

// Standard normal distribution function Φ(x).
double norm_cdf(double x) noexcept;

// Standard normal quantile Φ⁻¹(p) for 0 < p < 1: Acklam's rational start refined by two
// Halley steps.
double norm_inv(double p) noexcept;

// A non-owning reference to a callable double(double): lets the inverter take any
// distribution function with its parameters bound in, without a template in every caller
// and without allocating.
class CdfRef {
 public:
  template <class F>
  requires(!std::is_same_v<std::remove_cvref_t<F>, CdfRef> &&
           std::is_invocable_r_v<double, const F&, double>) CdfRef(const F& f)
  noexcept  // NOLINT(google-explicit-constructor): used like a callable
      : obj_(static_cast<const void*>(&f)), call_(&thunk<F>) {}

  double operator()(double x) const { return call_(obj_, x); }

 private:
  template <class F>
  static double thunk(const void* obj, double x) {
    return (*static_cast<const F*>(obj))(x);
  }

  const void* obj_;
  double (*call_)(const void*, double);
};

// An x with cdf(x) = target, for a monotone cdf: the bracket [lo, hi] is doubled (hi only,
// up to `limit`, at most 200 times) until the sign of cdf − target changes, then bisected
// (at most 300 steps) to a relative width of 1e-15. NaN when no sign change is found.
double invert(CdfRef cdf, double target, double lo, double hi, double limit);

}  // namespace tabrix::functions::special
