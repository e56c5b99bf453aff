#pragma once
// Roman numerals and positional bases: ROMAN, ARABIC, BASE and DECIMAL.

#include <span>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::math {

namespace roman_base {

// A number from 0 to 3999 in Roman numerals; form 0 (classic, also TRUE) to 4 (most
// concise, also FALSE) admits ever longer subtractive pairs. Out of range is #VALUE!.
util::Outcome roman(std::span<const Arg> args);
// Roman numerals read back without a check of their form (IIII is 4, MIM 1999); a leading
// "-" negates; any other character is #VALUE!.
util::Outcome arabic(std::span<const Arg> args);
// A whole number below 2^53 in radix 2 to 36, zero-padded to a minimum length up to 255.
util::Outcome base(std::span<const Arg> args);
// A text of digits in radix 2 to 36 read as a number below 2^53.
util::Outcome decimal(std::span<const Arg> args);

}  // namespace roman_base

core::Value roman_fn(std::span<const Arg> args, Ctx& ctx);
core::Value arabic_fn(std::span<const Arg> args, Ctx& ctx);
core::Value base_fn(std::span<const Arg> args, Ctx& ctx);
core::Value decimal_fn(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::math
