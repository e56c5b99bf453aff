// Integer and combinatorial functions.

#include "tabrix/functions/integer.hpp"

#include <algorithm>
#include <cmath>

#include "tabrix/functions/rounding.hpp"
#include "tabrix/functions/special.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::math {

using core::CellError;
using core::Value;

namespace {

using Num = std::expected<double, CellError>;

constexpr double kTwo53 = 9'007'199'254'740'992.0;

std::uint64_t gcd_of(std::uint64_t a, std::uint64_t b) noexcept {
  while (b != 0) {
    std::uint64_t r = a % b;
    a = b;
    b = r;
  }
  return a;
}

// Two arguments read as numbers and truncated toward zero, the first's error first.
std::expected<std::pair<double, double>, CellError> two_whole(std::span<const Arg> args) {
  auto a = util::num(args, 0);
  if (!a) return std::unexpected(a.error());
  auto b = util::num(args, 1);
  if (!b) return std::unexpected(b.error());
  return std::pair{std::trunc(*a), std::trunc(*b)};
}

// Written as negations so that a NaN fails the test too.
bool non_negative(double x) noexcept {
  return x >= 0;
}

}  // namespace

std::expected<std::vector<std::uint64_t>, CellError> integer_args(std::span<const Arg> args) {
  auto xs = util::numbers(args);
  if (!xs) return std::unexpected(xs.error());
  std::vector<std::uint64_t> out;
  out.reserve(xs->size());
  for (double x : *xs) {
    // Checked before the conversion: a NaN or a double past 2^64 has no integer.
    if (!(x >= 0 && x < kTwo53)) return std::unexpected(CellError::Num);
    out.push_back(static_cast<std::uint64_t>(std::trunc(x)));
  }
  return out;
}

Num binomial(double n, double k) {
  const double kk = std::min(k, n - k);
  if (kk > 10'000'000) {
    const double c = std::exp(special::ln_gamma(n + 1) - special::ln_gamma(kk + 1) -
                              special::ln_gamma(n - kk + 1));
    if (!std::isfinite(c)) return std::unexpected(CellError::Num);
    return c;
  }
  double c = 1;
  for (double g = 1; g <= kk; ++g) {
    c = c * (n - kk + g) / g;  // multiply first, then divide
    if (!std::isfinite(c)) return std::unexpected(CellError::Num);
  }
  return c < 9e15 ? std::round(c) : c;
}

Value mod_fn(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  auto d = util::num(args, 1);
  if (!d) return util::finish(d.error());
  if (*d == 0) return Value::error(CellError::Div0);
  // Beyond this quotient the remainder has lost every digit that matters.
  if (std::fabs(*x / *d) >= 1.1259e12) return Value::error(CellError::Num);
  double r = std::fmod(*x, *d);
  if (r != 0 && (r < 0) != (*d < 0)) r += *d;  // the remainder takes the divisor's sign
  if (std::fabs(r) >= std::fabs(*d)) return Value::number(0);
  return util::finish(Num(snap(r)));
}

Value quotient(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  auto d = util::num(args, 1);
  if (!d) return util::finish(d.error());
  if (*d == 0) return Value::error(CellError::Div0);
  return util::finish(Num(std::trunc(snap(*x / *d))));
}

Value fact(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  const double c = std::trunc(*x);
  if (!(c >= 0 && c <= 170)) return Value::error(CellError::Num);
  // Rounded at every step, left to right, so FACT(170) is 7.257415615307994e306.
  double p = 1;
  for (double f = 2; f <= c; ++f) p *= f;
  return util::finish(Num(p));
}

Value factdouble(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  double c = std::trunc(*x);
  if (!(c >= -1 && c <= 300)) return Value::error(CellError::Num);
  double p = 1;
  for (; c > 1; c -= 2) p *= c;
  return util::finish(Num(p));
}

Value combin(std::span<const Arg> args, Ctx&) {
  auto nk = two_whole(args);
  if (!nk) return util::finish(nk.error());
  auto [n, k] = *nk;
  if (!non_negative(n) || !non_negative(k) || k > n) return Value::error(CellError::Num);
  return util::finish(binomial(n, k));
}

Value combina(std::span<const Arg> args, Ctx&) {
  auto nk = two_whole(args);
  if (!nk) return util::finish(nk.error());
  auto [n, k] = *nk;
  if (!non_negative(n) || !non_negative(k)) return Value::error(CellError::Num);
  if (n == 0 && k > 0) return Value::error(CellError::Num);
  if (k == 0) return Value::number(1);
  return util::finish(binomial(std::trunc(n + k - 1), k));
}

Value permut(std::span<const Arg> args, Ctx&) {
  auto nk = two_whole(args);
  if (!nk) return util::finish(nk.error());
  auto [n, k] = *nk;
  if (!non_negative(n) || !non_negative(k) || k > n) return Value::error(CellError::Num);
  // Every factor is at least 1, so a long product overflows within a few hundred steps.
  double p = 1;
  for (double f = 0; f < k; ++f) {
    p *= n - f;
    if (!std::isfinite(p)) return Value::error(CellError::Num);
  }
  return util::finish(Num(p));
}

Value permutationa(std::span<const Arg> args, Ctx&) {
  auto nk = two_whole(args);
  if (!nk) return util::finish(nk.error());
  auto [n, k] = *nk;
  if (!non_negative(n) || !non_negative(k)) return Value::error(CellError::Num);
  return util::finish(Num(std::pow(n, k)));
}

Value gcd_fn(std::span<const Arg> args, Ctx&) {
  auto ints = integer_args(args);
  if (!ints) return util::finish(ints.error());
  std::uint64_t g = 0;
  for (std::uint64_t v : *ints) g = gcd_of(g, v);
  return Value::number(static_cast<double>(g));
}

Value lcm_fn(std::span<const Arg> args, Ctx&) {
  auto ints = integer_args(args);
  if (!ints) return util::finish(ints.error());
  double l = 1;
  for (std::uint64_t v : *ints) {
    if (v == 0) return Value::number(0);
    // l stays below 2^53, so it converts exactly; the division by g is exact.
    const auto g = gcd_of(static_cast<std::uint64_t>(l), v);
    l = static_cast<double>(v) * (l / static_cast<double>(g));
    if (l >= kTwo53) return Value::error(CellError::Num);
  }
  return Value::number(l);
}

Value multinomial(std::span<const Arg> args, Ctx&) {
  auto xs = util::numbers(args);
  if (!xs) return util::finish(xs.error());
  double s = 0, p = 1;
  for (double x : *xs) {
    const double o = std::trunc(x);
    if (!non_negative(o)) return Value::error(CellError::Num);
    s += o;
    const double r = std::trunc(s);
    if (o > r || r < 0) return Value::error(CellError::Num);
    auto c = binomial(r, o);
    if (!c) return Value::error(c.error());
    p *= *c;
    if (!std::isfinite(p)) return Value::error(CellError::Num);
  }
  return util::finish(Num(p));
}

}  // namespace tabrix::functions::math
