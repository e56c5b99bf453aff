#pragma once
// Rounding to digits and to multiples. Every member rounds the decimal the user sees: the
// number is first reduced to its fifteen-significant-digit form, so 2.675 (stored just
// below) rounds up and 0.1 + 0.2 rounds as 0.3.

#include <cstdint>
#include <expected>
#include <span>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::math {

// x reduced to its nearest fifteen-significant-digit decimal and read back (ties to the
// even digit); zero and non-finite x unchanged.
inline double snap(double x) noexcept {
  return util::to_sig_digits(15, x);
}

// x rounded at `digits` decimals (negative: left of the point) away from zero when `away`
// is set, toward zero otherwise, on the snapped magnitude. A rounding position that the
// double cannot reach (the scaled magnitude at 1e17 or beyond) leaves x as it is.
double round_dir(std::int32_t digits, bool away, double x) noexcept;

// CEILING and ECMA.CEILING: toward the signed significance's multiple; a positive number
// with a negative significance is #NUM!, a zero significance gives 0.
std::expected<double, core::CellError> ceiling(std::span<const Arg> args);
// CEILING.PRECISE and ISO.CEILING: toward plus infinity, the significance's sign ignored,
// an omitted significance 1.
std::expected<double, core::CellError> ceiling_precise(std::span<const Arg> args);

// The row implementations.
core::Value round_fn(std::span<const Arg> args, Ctx& ctx);
core::Value roundup(std::span<const Arg> args, Ctx& ctx);
core::Value rounddown(std::span<const Arg> args, Ctx& ctx);  // also TRUNC
core::Value int_fn(std::span<const Arg> args, Ctx& ctx);
core::Value even(std::span<const Arg> args, Ctx& ctx);
core::Value odd(std::span<const Arg> args, Ctx& ctx);
core::Value mround(std::span<const Arg> args, Ctx& ctx);
core::Value ceiling_fn(std::span<const Arg> args, Ctx& ctx);  // also ECMA.CEILING
core::Value ceiling_math(std::span<const Arg> args, Ctx& ctx);
core::Value ceiling_precise_fn(std::span<const Arg> args, Ctx& ctx);  // also ISO.CEILING
core::Value floor_fn(std::span<const Arg> args, Ctx& ctx);
core::Value floor_math(std::span<const Arg> args, Ctx& ctx);
core::Value floor_precise(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::math
