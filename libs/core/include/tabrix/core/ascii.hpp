#pragma once
// ASCII character classes and case folding. Keywords, error literals, format codes and
// typed input fold only A-Z and a-z: the C library's versions would follow the C locale,
// and full Unicode folding would let a non-ASCII letter pass for a keyword.

#include <concepts>
#include <cstddef>
#include <string_view>

namespace tabrix::core {

// Bytes (`char`, signed or not) and code points alike; a byte at or above 0x80 is never a
// digit or a letter. Templates, so that each caller compares in its own type: widening every
// byte to a code point first lengthened the number readers' inner loops.
template <std::integral Char>
constexpr bool is_ascii_digit(Char c) noexcept {
  return c >= '0' && c <= '9';
}
template <std::integral Char>
constexpr bool is_ascii_alpha(Char c) noexcept {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

constexpr char ascii_lower(char c) noexcept {
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char ascii_upper(char c) noexcept {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Equal once A-Z and a-z are folded; every other byte must match exactly.
constexpr bool ascii_iequals(std::string_view a, std::string_view b) noexcept {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  return true;
}

constexpr bool ascii_istarts_with(std::string_view s, std::string_view prefix) noexcept {
  return s.size() >= prefix.size() && ascii_iequals(s.substr(0, prefix.size()), prefix);
}

}  // namespace tabrix::core
