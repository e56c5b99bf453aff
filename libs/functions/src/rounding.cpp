// Rounding to digits and to multiples.

#include "tabrix/functions/rounding.hpp"

#include <algorithm>
#include <cmath>

namespace tabrix::functions::math {

using core::CellError;
using core::Value;

namespace {

using Num = std::expected<double, CellError>;

// 10^n by repeated squaring: exact through 10^22, infinite beyond the double range.
double power_of_ten(std::uint32_t n) noexcept {
  double result = 1, base = 10;
  while (n != 0) {
    if (n & 1) result *= base;
    base *= base;
    n >>= 1;
  }
  return result;
}

// The digit count of ROUND and its kin: truncated, clamped to -400..400. Clamping before
// the conversion keeps an infinite or NaN count (NaN reads as 0) away from the integer
// cast, which would be undefined.
std::int32_t digit_count(double d) noexcept {
  if (std::isnan(d)) return 0;
  return static_cast<std::int32_t>(std::clamp(std::trunc(d), -400.0, 400.0));
}

// The number, then the digit count (0 when absent); the number's error wins.
struct Digits {
  double x;
  std::int32_t digits;
};
std::expected<Digits, CellError> read_digits(std::span<const Arg> args) {
  auto x = util::num(args, 0);
  if (!x) return std::unexpected(x.error());
  auto d = util::opt_num(args, 1, 0);
  if (!d) return std::unexpected(d.error());
  return Digits{*x, digit_count(*d)};
}

// The significance of the members where it may be omitted: 1 when it is absent or left
// out between separators; a referenced empty cell reads as 0.
Num significance_or_one(std::span<const Arg> args) {
  if (!util::given(args, 1)) return 1.0;
  return util::num(args, 1);
}

// The number and the significance, both required.
std::expected<std::pair<double, double>, CellError> number_and_significance(
    std::span<const Arg> args) {
  auto x = util::num(args, 0);
  if (!x) return std::unexpected(x.error());
  auto s = util::num(args, 1);
  if (!s) return std::unexpected(s.error());
  return std::pair{*x, *s};
}

// CEILING.PRECISE and FLOOR.PRECISE: the multiple of |significance| toward plus or minus
// infinity.
Num precise(std::span<const Arg> args, double (*to_whole)(double)) {
  auto x = util::num(args, 0);
  if (!x) return std::unexpected(x.error());
  auto sig = significance_or_one(args);
  if (!sig) return std::unexpected(sig.error());
  if (*x == 0 || *sig == 0) return 0.0;
  const double s = std::fabs(*sig);
  return snap(to_whole(snap(*x / s)) * s);
}

// CEILING.MATH and FLOOR.MATH: `to_whole` for non-negative numbers or mode 0, `other` for
// a negative number with a non-zero mode.
Num math_mode(std::span<const Arg> args, double (*to_whole)(double), double (*other)(double)) {
  auto x = util::num(args, 0);
  if (!x) return std::unexpected(x.error());
  auto sig = significance_or_one(args);
  if (!sig) return std::unexpected(sig.error());
  auto mode = util::opt_num(args, 2, 0);
  if (!mode) return std::unexpected(mode.error());
  if (*x == 0 || *sig == 0) return 0.0;
  const double s = std::fabs(*sig);
  const double q = snap(*x / s);
  const double whole = (*x >= 0 || *mode == 0) ? to_whole(q) : other(q);
  return snap(s * whole);
}

double ceil_of(double x) {
  return std::ceil(x);
}
double floor_of(double x) {
  return std::floor(x);
}

Value round_toward(std::span<const Arg> args, bool away) {
  auto r = read_digits(args);
  if (!r) return util::finish(r.error());
  return util::finish(Num(round_dir(r->digits, away, r->x)));
}

// EVEN and ODD: the snapped magnitude's ceiling, then the next integer of the wanted
// parity, with the number's sign.
Value parity(std::span<const Arg> args, bool want_even) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  const double c = std::ceil(snap(std::fabs(*x)));
  const bool is_even = std::fmod(c, 2) == 0;
  const double r = (is_even == want_even) ? c : c + 1;
  return util::finish(Num(*x < 0 ? -r : r));
}

}  // namespace

double round_dir(std::int32_t digits, bool away, double x) noexcept {
  if (x == 0 || !std::isfinite(x)) return x;
  const double a = snap(std::fabs(x));
  auto whole = [away](double m) { return away ? std::ceil(m) : std::floor(m); };
  double r;
  if (digits >= 0) {
    const double s = power_of_ten(static_cast<std::uint32_t>(digits));
    const double m = a * s;
    if (!(m < 1e17)) return x;  // also catches an infinite product
    r = snap(whole(snap(m)) / s);
  } else {
    const double s = power_of_ten(static_cast<std::uint32_t>(-static_cast<std::int64_t>(digits)));
    const double m = a / s;
    if (!(m < 1e17)) return x;
    const double w = whole(snap(m));
    // Toward zero a floor of 0 is 0 even when the scale overflowed; away from zero that
    // scale times 0 is NaN, which finishes as #NUM!: the multiple cannot be represented.
    r = (!away && w == 0) ? 0.0 : s * w;
  }
  return x < 0 ? -r : r;
}

Num ceiling(std::span<const Arg> args) {
  auto in = number_and_significance(args);
  if (!in) return std::unexpected(in.error());
  auto [x, sig] = *in;
  if (x == 0 || sig == 0) return 0.0;
  if (x > 0 && sig < 0) return std::unexpected(CellError::Num);
  return snap(sig * std::ceil(snap(x / sig)));
}

Num ceiling_precise(std::span<const Arg> args) {
  return precise(args, ceil_of);
}

Value round_fn(std::span<const Arg> args, Ctx&) {
  auto r = read_digits(args);
  if (!r) return util::finish(r.error());
  return util::finish(Num(util::round_half_away(r->digits, r->x)));
}

Value roundup(std::span<const Arg> args, Ctx&) {
  return round_toward(args, true);
}

Value rounddown(std::span<const Arg> args, Ctx&) {
  return round_toward(args, false);
}

Value int_fn(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  return util::finish(Num(std::floor(*x)));  // no snapping: INT(2.9999999999999996) is 2
}

Value even(std::span<const Arg> args, Ctx&) {
  return parity(args, true);
}

Value odd(std::span<const Arg> args, Ctx&) {
  return parity(args, false);
}

Value mround(std::span<const Arg> args, Ctx&) {
  auto in = number_and_significance(args);
  if (!in) return util::finish(in.error());
  auto [x, multiple] = *in;
  if (x == 0 || multiple == 0) return Value::number(0);
  if ((x > 0) != (multiple > 0)) return Value::error(CellError::Num);
  // The quotient is not snapped: MROUND(0.15, 0.1) sees 1.4999999999999998.
  return util::finish(Num(snap(std::round(x / multiple) * multiple)));
}

Value ceiling_fn(std::span<const Arg> args, Ctx&) {
  return util::finish(ceiling(args));
}

Value ceiling_math(std::span<const Arg> args, Ctx&) {
  return util::finish(math_mode(args, ceil_of, floor_of));
}

Value ceiling_precise_fn(std::span<const Arg> args, Ctx&) {
  return util::finish(ceiling_precise(args));
}

Value floor_fn(std::span<const Arg> args, Ctx&) {
  auto in = number_and_significance(args);
  if (!in) return util::finish(in.error());
  auto [x, sig] = *in;
  if (sig == 0) return x == 0 ? Value::number(0) : Value::error(CellError::Div0);
  if (x == 0) return Value::number(0);
  if (x > 0 && sig < 0) return Value::error(CellError::Num);
  return util::finish(Num(snap(std::floor(snap(x / sig)) * sig)));
}

Value floor_math(std::span<const Arg> args, Ctx&) {
  return util::finish(math_mode(args, floor_of, ceil_of));
}

Value floor_precise(std::span<const Arg> args, Ctx&) {
  return util::finish(precise(args, floor_of));
}

}  // namespace tabrix::functions::math
