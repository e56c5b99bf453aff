#pragma once
// UTF-8 stepping and the few Unicode properties the formula reader needs. Private to the
// formula library.

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "tabrix/core/ascii.hpp"

namespace tabrix::formula::utf8 {

struct Decoded {
  char32_t cp;      // U+FFFD for a malformed byte
  std::size_t len;  // bytes consumed, at least 1
};

// Decodes one scalar value at `i` (which must be inside the text). A malformed sequence
// consumes one byte so that scanning always advances.
inline Decoded decode(std::string_view s, std::size_t i) noexcept {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) return {b0, 1};
  auto cont = [&](std::size_t k) -> int {
    if (i + k >= s.size()) return -1;
    const auto b = static_cast<unsigned char>(s[i + k]);
    return (b & 0xC0) == 0x80 ? (b & 0x3F) : -1;
  };
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    const int c1 = cont(1);
    if (c1 >= 0) return {static_cast<char32_t>(((b0 & 0x1F) << 6) | c1), 2};
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    const int c1 = cont(1), c2 = cont(2);
    if (c1 >= 0 && c2 >= 0) {
      const char32_t cp = ((b0 & 0x0F) << 12) | (c1 << 6) | c2;
      if (cp >= 0x800 && (cp < 0xD800 || cp > 0xDFFF)) return {cp, 3};
    }
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    const int c1 = cont(1), c2 = cont(2), c3 = cont(3);
    if (c1 >= 0 && c2 >= 0 && c3 >= 0) {
      const char32_t cp = ((b0 & 0x07) << 18) | (c1 << 12) | (c2 << 6) | c3;
      if (cp >= 0x10000 && cp <= 0x10FFFF) return {cp, 4};
    }
  }
  return {0xFFFD, 1};
}

inline void append(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Number of scalar values; a malformed byte counts as one.
inline std::size_t count_chars(std::string_view s) noexcept {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    i += b < 0x80 ? 1 : decode(s, i).len;
    ++n;
  }
  return n;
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
// Simple lower-case mapping plus the one unconditional multi-character mapping.
void append_lower(std::string& out, char32_t c);

}  // namespace tabrix::formula::utf8
