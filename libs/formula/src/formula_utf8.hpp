#pragma once
// UTF-8 stepping and the few Unicode properties the formula reader needs. Private to the
// formula library.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/text_case.hpp"
#include "tabrix/core/utf8.hpp"

namespace tabrix::formula::utf8 {

struct Decoded {
  char32_t cp;      // U+FFFD for a malformed byte
  std::size_t len;  // bytes consumed, at least 1
};

// Decodes one scalar value at `i` (which must be inside the text). A malformed sequence
// consumes one byte so that scanning always advances.
inline Decoded decode(std::string_view s, std::size_t i) noexcept {
  const core::Utf8Char c = core::utf8_decode_lenient(s, i);
  return {c.code, c.length};
}

// Number of scalar values; a malformed byte counts as one.
inline std::size_t count_chars(std::string_view s) noexcept {
  return core::utf8_char_count(s);
}

using core::ascii_istarts_with;
using core::ascii_lower;
using core::ascii_upper;
using core::is_ascii_alpha;
using core::is_ascii_digit;
constexpr bool ascii_iequal(std::string_view a, std::string_view b) noexcept {
  return core::ascii_iequals(a, b);
}

// Unicode Alphabetic property (non-ASCII code points only are looked up).
bool is_alphabetic(char32_t c) noexcept;
// General category Nd, Nl or No.
bool is_numeric(char32_t c) noexcept;
inline void append_lower(std::string& out, char32_t c) {
  core::append_lower_case(out, c);
}

}  // namespace tabrix::formula::utf8
