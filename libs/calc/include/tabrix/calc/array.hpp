#pragma once
// The operators of the formula language on values, with array broadcasting.
//
// Two arrays combine element by element over a common shape: an operand with one row (or
// one column) repeats along that dimension, otherwise the larger size is taken and elements
// outside an operand read as #N/A. Broadcast copies are never built; elements are addressed
// through that rule. A shape of more than 16,000,000 cells is #NUM! before any element is
// computed. Everything here is pure.

#include <cmath>
#include <functional>
#include <optional>

#include "tabrix/core/date.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/formula/expr.hpp"

namespace tabrix::calc {

// A value as an arithmetic operand: texts are read as numbers (also grouped ones such as
// "1,234" or "$1,234.5"), arrays by their first element.
std::expected<double, core::CellError> arithmetic_number(const core::Value& v,
                                                         core::DateSystem system);

namespace array {

// Add, Sub, Mul, Div or Pow of two numbers: a result that is not finite is #NUM!, negative
// zero is +0. Inline: operator chains apply it without a call when both operands are
// numbers.
inline core::Value arithmetic(formula::BinOp op, double x, double y) noexcept {
  double r;
  switch (op) {
    case formula::BinOp::Add:
      r = x + y;
      break;
    case formula::BinOp::Sub:
      r = x - y;
      break;
    case formula::BinOp::Mul:
      r = x * y;
      break;
    case formula::BinOp::Div:
      if (y == 0) return core::Value::error(core::CellError::Div0);
      r = x / y;
      break;
    default:
      if (x == 0 && y == 0) return core::Value::error(core::CellError::Num);
      if (x == 0 && y < 0) return core::Value::error(core::CellError::Div0);
      r = std::pow(x, y);
      break;
  }
  if (!std::isfinite(r)) return core::Value::error(core::CellError::Num);
  return core::Value::number(r == 0 ? 0.0 : r);
}
inline bool is_arithmetic(formula::BinOp op) noexcept {
  return op <= formula::BinOp::Pow;
}

// One operator on two values that are not arrays.
core::Value binary_scalar(formula::BinOp op, const core::Value& l, const core::Value& r,
                          core::DateSystem system);
// One operator on any two values, broadcasting arrays.
core::Value binary_values(formula::BinOp op, const core::Value& l, const core::Value& r,
                          core::DateSystem system);

// x + y, made exactly 0 when the two have opposite signs and the sum is below the last
// bits of `x` (|s| < 2^floor(log2 |x|) · 2^-49): the cancellation a formula's outermost
// addition or subtraction and the direct SUM apply, so that 0.1+0.2-0.3 is 0.
double snapped_add(double x, double y) noexcept;
// Add or Sub of two scalars with the cancellation snap.
core::Value binary_scalar_snapped(formula::BinOp op, const core::Value& l, const core::Value& r,
                                  core::DateSystem system);
// The same element-wise, broadcasting.
core::Value zip2(const core::Value& l, const core::Value& r, formula::BinOp op,
                 core::DateSystem system);
// Any element function of two values, broadcasting.
core::Value zip2(const core::Value& l, const core::Value& r,
                 const std::function<core::Value(const core::Value&, const core::Value&)>& f);
// Element-wise choice: the truth of the condition's element picks from `if_true` or
// `if_false`; an error condition is the element.
core::Value zip3(const core::Value& cond, const core::Value& if_true, const core::Value& if_false);
// The one value a value stands for: none for an array of two or more elements.
std::optional<core::Value> single(const core::Value& v);
// A number function over a value, arrays element by element. With `keep_text` a text is
// returned unchanged (unary plus).
core::Value map_unary(const core::Value& v, double (*fn)(double), bool keep_text,
                      core::DateSystem system);

}  // namespace array
}  // namespace tabrix::calc
