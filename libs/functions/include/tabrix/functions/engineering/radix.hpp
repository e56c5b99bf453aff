#pragma once
// Whole numbers as binary, octal and hexadecimal text: the digits of a non-negative
// integer, the shared range check, places padding and ten-digit two's complement, and the
// DEC2BIN, DEC2OCT and DEC2HEX readings of their number argument.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::engineering {

// Digits of n >= 0, most significant first, upper-case letters past 9; "0" for 0 and ""
// for a negative n.
std::string to_radix(std::int64_t n, unsigned radix);

// The optional places argument (position 1): nothing when absent or empty without a
// reference; a boolean is #VALUE!; otherwise the number reader's value or error.
std::expected<std::optional<double>, core::CellError> places_arg(std::span<const Arg> args);

// With 10, 30 or 40 bits for radix 2, 8 or 16, n must lie in -2^(bits-1) .. 2^(bits-1)-1
// (else #NUM!). Non-negative n is padded with "0" to `places` (truncated; 1 to 10 and not
// below the digit count, else #NUM!); negative n is the ten-digit two's complement, places
// checked but not applied.
util::Outcome format_base(std::int64_t n, unsigned radix, std::optional<double> places);

// DEC2BIN, DEC2OCT, DEC2HEX (radix 2, 8, 16) of their evaluated arguments.
util::Outcome dec_to(std::span<const Arg> args, unsigned radix);

}  // namespace tabrix::functions::engineering
