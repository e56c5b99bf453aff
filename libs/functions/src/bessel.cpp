#include "tabrix/functions/engineering/bessel.hpp"

#include <cmath>
#include <numbers>
#include <vector>

#include "tabrix/core/task.hpp"
#include "tabrix/functions/special.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::engineering {

using core::CellError;

namespace {

using Result = std::expected<double, CellError>;

constexpr double kPi = std::numbers::pi;
constexpr int kMaxOrder = 100'000;

struct XN {
  double x;
  int n;
};

std::expected<XN, CellError> read(std::span<const Arg> args) {
  auto x = util::num(args, 0);
  if (!x) return std::unexpected(x.error());
  auto n = util::num(args, 1);
  if (!n) return std::unexpected(n.error());
  const double t = std::trunc(*n);
  if (!(t >= 0 && t <= kMaxOrder)) return std::unexpected(CellError::Num);
  return XN{*x, static_cast<int>(t)};
}

Result done(double v) {
  if (!std::isfinite(v)) return std::unexpected(CellError::Num);
  return v == 0 ? 0.0 : v;
}

// Hankel's expansion for large arguments: P and Q of order mu = 4n^2 at a.
struct PQ {
  double p = 0;
  double q = 0;
};

PQ hankel(double mu, double a) {
  PQ s;
  double term = 1;
  double prev = INFINITY;
  for (int k = 0; k < 200; ++k) {
    if (k > 0) {
      const double odd = 2.0 * k - 1;
      term *= (mu - odd * odd) / (8.0 * k * a);
    }
    const double mag = std::fabs(term);
    if (mag > prev) break;
    const double signed_term = (k % 4 == 2 || k % 4 == 3) ? -term : term;
    if (k % 2 == 0) {
      s.p += signed_term;
    } else {
      s.q += signed_term;
    }
    if (mag < 1e-17) break;
    prev = mag;
  }
  return s;
}

// J and Y of order n at a > 0 from the expansion with phase chi.
struct JY {
  double j;
  double y;
};

JY asymptotic(int n, double a, double chi) {
  const PQ s = hankel(4.0 * n * n, a);
  const double f = std::sqrt(2.0 / (kPi * a));
  return {f * (s.p * std::cos(chi) - s.q * std::sin(chi)),
          f * (s.p * std::sin(chi) + s.q * std::cos(chi))};
}

// K_nu(x) by the trapezoidal rule on its cosh integral, step 0.02.
double k_integral(int nu, double x) {
  constexpr double h = 0.02;
  auto f = [&](double t) {
    const double a = std::fabs(nu * t);
    if (nu == 0) return std::exp(-x * std::cosh(t));
    return std::exp(std::log1p(std::exp(-2 * a)) + a - std::numbers::ln2 - x * std::cosh(t));
  };
  double sum = std::exp(-x) / 2;
  for (int i = 1;; ++i) {
    const double t = i * h;
    if (t >= 800) break;
    const double term = f(t);
    sum += term;
    if (x * std::cosh(t) > 50 && term < 1e-18 * sum) break;
  }
  return sum * h;
}

}  // namespace

Result besseli(std::span<const Arg> args) {
  auto in = read(args);
  if (!in) return std::unexpected(in.error());
  const auto [x, n] = *in;
  if (x == 0) return n == 0 ? 1.0 : 0.0;
  const double q = x * x / 4;
  double term = 1;
  double sum = 1;
  for (int k = 1; k <= 1'000'000; ++k) {
    term *= q / ((static_cast<double>(k) + n) * k);
    sum += term;
    if (!std::isfinite(sum)) return std::unexpected(CellError::Num);
    if (term < 1e-17 * sum) break;
  }
  double v = std::exp(std::log(sum) + n * std::log(std::fabs(x) / 2) - special::ln_gamma(n + 1.0));
  if (x < 0 && n % 2 == 1) v = -v;
  return done(v);
}

Result besselj(std::span<const Arg> args) {
  auto in = read(args);
  if (!in) return std::unexpected(in.error());
  const auto [x, n] = *in;
  const double a = std::fabs(x);
  const double m = std::ceil(2 * (a + n) + 64);
  if (m <= 4'000'000) {
    // Bessel's integral over one period: the trapezoidal rule is spectrally accurate here.
    const auto count = static_cast<int>(m);
    double sum = 0;
    for (int i = 0; i < count; ++i) {
      if ((i & 0xFFFF) == 0xFFFF && core::cancelled()) return std::unexpected(CellError::Value);
      const double theta = 2 * kPi * i / m;
      sum += std::cos(n * theta - x * std::sin(theta));
    }
    return done(sum / m);
  }
  const JY r = asymptotic(n, a, a - (n / 2.0 + 0.25) * kPi);
  if (!std::isfinite(r.j) || !std::isfinite(r.y)) return std::unexpected(CellError::Num);
  return done(x < 0 && n % 2 == 1 ? -r.j : r.j);
}

Result besselk(std::span<const Arg> args) {
  auto in = read(args);
  if (!in) return std::unexpected(in.error());
  const auto [x, n] = *in;
  if (!(x > 0)) return std::unexpected(CellError::Num);
  double k0 = k_integral(0, x);
  if (n == 0) return done(k0);
  double k1 = k_integral(1, x);
  for (int i = 1; i < n; ++i) {
    const double next = k0 + (2.0 * i / x) * k1;
    if (!std::isfinite(next)) return std::unexpected(CellError::Num);
    k0 = k1;
    k1 = next;
  }
  return done(k1);
}

Result bessely(std::span<const Arg> args) {
  auto in = read(args);
  if (!in) return std::unexpected(in.error());
  const auto [x, n] = *in;
  if (!(x > 0)) return std::unexpected(CellError::Num);
  double y0, y1;
  if (x > 25) {
    const JY r0 = asymptotic(0, x, x - kPi / 4);
    const JY r1 = asymptotic(1, x, x - 3 * kPi / 4);
    if (!std::isfinite(r0.j) || !std::isfinite(r0.y) || !std::isfinite(r1.j) ||
        !std::isfinite(r1.y))
      return std::unexpected(CellError::Num);
    y0 = r0.y;
    y1 = r1.y;
  } else {
    // Miller's backward recurrence for J_k, normalised by J_0 + 2(J_2 + J_4 + ...) = 1.
    int big_n = static_cast<int>(std::ceil(x)) + static_cast<int>(std::sqrt(40 * std::max(x, 1.0)));
    if (big_n % 2 == 1) ++big_n;
    const int top = big_n + 30;
    std::vector<double> j(static_cast<std::size_t>(big_n) + 32, 0.0);
    j[top] = 1e-30;
    for (int k = top; k >= 1; --k) {
      j[k - 1] = (2.0 * k / x) * j[k] - j[k + 1];
      if (std::fabs(j[k - 1]) > 1e250)
        for (int i = k - 1; i <= top; ++i) j[i] *= 1e-250;
    }
    double norm = j[0];
    for (int k = 2; k <= top; k += 2) norm += 2 * j[k];
    for (double& v : j) v /= norm;
    const double e = std::log(x / 2) + 0.5772156649015329;
    double s0 = 0, s1 = 0;
    for (int k = 1; k <= top / 2; ++k) {
      const double sign = k % 2 == 1 ? -1.0 : 1.0;
      s0 += sign * j[2 * k] / k;
      s1 += sign * (j[2 * k - 1] - j[2 * k + 1]) / k;
    }
    s0 *= 4 / kPi;
    s1 *= 2 / kPi;
    y0 = (2 / kPi) * e * j[0] - s0;
    y1 = s1 - (2 / kPi) * (j[0] / x - e * j[1]);
    if (!std::isfinite(y0) || !std::isfinite(y1)) return std::unexpected(CellError::Num);
  }
  if (n == 0) return done(y0);
  for (int i = 1; i < n; ++i) {
    const double next = (2.0 * i / x) * y1 - y0;
    if (!std::isfinite(next)) return std::unexpected(CellError::Num);
    y0 = y1;
    y1 = next;
  }
  return done(y1);
}

}  // namespace tabrix::functions::engineering
