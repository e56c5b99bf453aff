// The elementary functions.

#include "tabrix/functions/elementary.hpp"

#include <cmath>
#include <expected>
#include <optional>

#include "tabrix/functions/util.hpp"

namespace tabrix::functions::math {

using core::CellError;
using core::Value;

namespace {

using Num = std::expected<double, CellError>;
using Guard = std::optional<CellError> (*)(double x);

constexpr double kPi = 3.141592653589793;
constexpr double kHalfPi = 1.5707963267948966;

// The guards, checked in the order listed before the formula runs.
std::optional<CellError> none(double) {
  return std::nullopt;
}
std::optional<CellError> angle(double x) {
  if (std::fabs(x) >= kMaxAngle) return CellError::Num;
  return std::nullopt;
}
// The reciprocals of functions that vanish at 0.
std::optional<CellError> angle_nonzero(double x) {
  if (auto e = angle(x)) return e;
  if (x == 0) return CellError::Div0;
  return std::nullopt;
}
std::optional<CellError> non_negative(double x) {
  if (x < 0) return CellError::Num;
  return std::nullopt;
}
std::optional<CellError> positive(double x) {
  if (x <= 0) return CellError::Num;
  return std::nullopt;
}
std::optional<CellError> unit_closed(double x) {  // |x| <= 1
  if (std::fabs(x) > 1) return CellError::Num;
  return std::nullopt;
}
std::optional<CellError> unit_open(double x) {  // |x| < 1
  if (std::fabs(x) >= 1) return CellError::Num;
  return std::nullopt;
}
std::optional<CellError> outside_unit(double x) {  // |x| > 1
  if (std::fabs(x) <= 1) return CellError::Num;
  return std::nullopt;
}
std::optional<CellError> at_least_one(double x) {
  if (x < 1) return CellError::Num;
  return std::nullopt;
}

// One argument read as a number, the guard, the formula, the finish.
template <Guard G, auto F>
Value unary(std::span<const Arg> args) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  if (auto e = G(*x)) return Value::error(*e);
  return util::finish(Num(F(*x)));
}

double sign_of(double x) {
  return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0);
}
double asinh_of(double x) {
  // log1p keeps the small arguments accurate; hypot(1, 1/a) avoids squaring a large a.
  const double a = std::fabs(x);  // at 0, 1/a is infinite and the sum comes out 0
  const double r = std::log1p(a + a / (std::hypot(1.0, 1.0 / a) + 1.0 / a));
  return x < 0 ? -r : r;
}

}  // namespace

#define TABRIX_UNARY(fn, guard, formula)                                   \
  Value fn(std::span<const Arg> args, Ctx&) {                              \
    return unary<guard, [](double x) -> double { return formula; }>(args); \
  }

TABRIX_UNARY(abs_fn, none, std::fabs(x))
TABRIX_UNARY(sign_fn, none, sign_of(x))
TABRIX_UNARY(sqrt_fn, non_negative, std::sqrt(x))
TABRIX_UNARY(sqrtpi_fn, non_negative, std::sqrt(x* kPi))
TABRIX_UNARY(exp_fn, none, std::exp(x))
TABRIX_UNARY(ln_fn, positive, std::log(x))
TABRIX_UNARY(log10_fn, positive, std::log10(x))
TABRIX_UNARY(sin_fn, angle, std::sin(x))
TABRIX_UNARY(cos_fn, angle, std::cos(x))
TABRIX_UNARY(tan_fn, angle, std::tan(x))
TABRIX_UNARY(sec_fn, angle, 1 / std::cos(x))
TABRIX_UNARY(csc_fn, angle_nonzero, 1 / std::sin(x))
TABRIX_UNARY(cot_fn, angle_nonzero, 1 / std::tan(x))
TABRIX_UNARY(sinh_fn, none, std::sinh(x))
TABRIX_UNARY(cosh_fn, none, std::cosh(x))
TABRIX_UNARY(tanh_fn, none, std::tanh(x))
TABRIX_UNARY(sech_fn, angle, 1 / std::cosh(x))
TABRIX_UNARY(csch_fn, angle_nonzero, 1 / std::sinh(x))
TABRIX_UNARY(coth_fn, angle_nonzero, 1 / std::tanh(x))
TABRIX_UNARY(asin_fn, unit_closed, std::asin(x))
TABRIX_UNARY(acos_fn, unit_closed, std::acos(x))
TABRIX_UNARY(atan_fn, none, std::atan(x))
TABRIX_UNARY(acot_fn, none, kHalfPi - std::atan(x))
TABRIX_UNARY(asinh_fn, none, asinh_of(x))
TABRIX_UNARY(acosh_fn, at_least_one, std::log(x + std::sqrt(x - 1) * std::sqrt(x + 1)))
TABRIX_UNARY(atanh_fn, unit_open, 0.5 * std::log1p(2 * x / (1 - x)))
TABRIX_UNARY(acoth_fn, outside_unit, 0.5 * std::log((1 + x) / (x - 1)))
TABRIX_UNARY(degrees_fn, none, (x * 180) / kPi)
TABRIX_UNARY(radians_fn, none, (x * kPi) / 180)

#undef TABRIX_UNARY

Value pi_fn(std::span<const Arg>, Ctx&) {
  return Value::number(kPi);
}

Value atan2_fn(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  auto y = util::num(args, 1);
  if (!y) return util::finish(y.error());
  if (*x == 0 && *y == 0) return Value::error(CellError::Div0);
  return util::finish(Num(std::atan2(*y, *x)));
}

Value power_fn(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  auto p = util::num(args, 1);
  if (!p) return util::finish(p.error());
  if (*x == 0) {
    if (*p == 0) return Value::error(CellError::Num);
    if (*p < 0) return Value::error(CellError::Div0);
    return Value::number(0);
  }
  // A negative base has no real power with a fractional exponent.
  if (*x < 0 && *p - std::trunc(*p) != 0) return Value::error(CellError::Num);
  return util::finish(Num(std::pow(*x, *p)));
}

Value log_fn(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  auto base = util::opt_num(args, 1, 10);
  if (!base) return util::finish(base.error());
  if (*x <= 0 || *base <= 0) return Value::error(CellError::Num);
  if (*base == 1) return Value::error(CellError::Div0);
  // The exact library logarithms where they exist, so LOG(8, 2) is exactly 3.
  if (*base == 10) return util::finish(Num(std::log10(*x)));
  if (*base == 2) return util::finish(Num(std::log2(*x)));
  return util::finish(Num(std::log(*x) / std::log(*base)));
}

}  // namespace tabrix::functions::math
