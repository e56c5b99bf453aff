#pragma once
// The functions on whole numbers: MOD and QUOTIENT, the factorials, the counting functions
// and GCD and LCM. Arithmetic is in doubles except the greatest-common-divisor steps; the
// limits (170 for FACT, 300 for FACTDOUBLE, 1.1259e12 for MOD's quotient, 2^53 for GCD and
// LCM) are part of the behaviour.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::math {

// The numbers of the arguments (as SUM collects them), each at least 0 and below 2^53 and
// truncated; anything else is #NUM!, a reader's error that error.
std::expected<std::vector<std::uint64_t>, core::CellError> integer_args(std::span<const Arg> args);

// The binomial coefficient C(n, k) for whole 0 <= k <= n: an exact product for
// min(k, n - k) up to 10,000,000 (rounded to an integer below 9e15), log-gamma beyond;
// #NUM! once an intermediate overflows.
std::expected<double, core::CellError> binomial(double n, double k);

core::Value mod_fn(std::span<const Arg> args, Ctx& ctx);
core::Value quotient(std::span<const Arg> args, Ctx& ctx);
core::Value fact(std::span<const Arg> args, Ctx& ctx);
core::Value factdouble(std::span<const Arg> args, Ctx& ctx);
core::Value combin(std::span<const Arg> args, Ctx& ctx);
core::Value combina(std::span<const Arg> args, Ctx& ctx);
core::Value permut(std::span<const Arg> args, Ctx& ctx);
core::Value permutationa(std::span<const Arg> args, Ctx& ctx);
core::Value gcd_fn(std::span<const Arg> args, Ctx& ctx);
core::Value lcm_fn(std::span<const Arg> args, Ctx& ctx);
core::Value multinomial(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::math
