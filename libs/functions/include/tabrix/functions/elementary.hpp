#pragma once
// The elementary functions: absolute value and sign, roots, powers, exponential and
// logarithms, pi, the trigonometric and hyperbolic functions with their reciprocals and
// inverses, and degrees and radians. Thin shells around the C library whose only work is
// to turn every argument outside the domain, and every non-finite result, into an error.
//
// The implementations carry an "_fn" suffix so that none hides the C library function of
// the same name inside this namespace.

#include <span>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::math {

// Trigonometric arguments of this magnitude or more are refused with #NUM!: the C
// library's argument reduction would return noise.
inline constexpr double kMaxAngle = 134'217'728.0;  // 2^27

core::Value abs_fn(std::span<const Arg> args, Ctx& ctx);
core::Value sign_fn(std::span<const Arg> args, Ctx& ctx);
core::Value sqrt_fn(std::span<const Arg> args, Ctx& ctx);
core::Value sqrtpi_fn(std::span<const Arg> args, Ctx& ctx);
core::Value power_fn(std::span<const Arg> args, Ctx& ctx);
core::Value exp_fn(std::span<const Arg> args, Ctx& ctx);
core::Value ln_fn(std::span<const Arg> args, Ctx& ctx);
core::Value log_fn(std::span<const Arg> args, Ctx& ctx);
core::Value log10_fn(std::span<const Arg> args, Ctx& ctx);
core::Value pi_fn(std::span<const Arg> args, Ctx& ctx);
core::Value sin_fn(std::span<const Arg> args, Ctx& ctx);
core::Value cos_fn(std::span<const Arg> args, Ctx& ctx);
core::Value tan_fn(std::span<const Arg> args, Ctx& ctx);
core::Value asin_fn(std::span<const Arg> args, Ctx& ctx);
core::Value acos_fn(std::span<const Arg> args, Ctx& ctx);
core::Value atan_fn(std::span<const Arg> args, Ctx& ctx);
core::Value atan2_fn(std::span<const Arg> args, Ctx& ctx);
core::Value sinh_fn(std::span<const Arg> args, Ctx& ctx);
core::Value cosh_fn(std::span<const Arg> args, Ctx& ctx);
core::Value tanh_fn(std::span<const Arg> args, Ctx& ctx);
core::Value asinh_fn(std::span<const Arg> args, Ctx& ctx);
core::Value acosh_fn(std::span<const Arg> args, Ctx& ctx);
core::Value atanh_fn(std::span<const Arg> args, Ctx& ctx);
core::Value cot_fn(std::span<const Arg> args, Ctx& ctx);
core::Value coth_fn(std::span<const Arg> args, Ctx& ctx);
core::Value csc_fn(std::span<const Arg> args, Ctx& ctx);
core::Value csch_fn(std::span<const Arg> args, Ctx& ctx);
core::Value sec_fn(std::span<const Arg> args, Ctx& ctx);
core::Value sech_fn(std::span<const Arg> args, Ctx& ctx);
core::Value acot_fn(std::span<const Arg> args, Ctx& ctx);
core::Value acoth_fn(std::span<const Arg> args, Ctx& ctx);
core::Value degrees_fn(std::span<const Arg> args, Ctx& ctx);
core::Value radians_fn(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::math
