#pragma once
// UTF-8 checks and decoding. Every text of the system is valid UTF-8; text from outside is
// checked where it enters, so nothing further in needs to doubt it.
//
// Valid means the Unicode definition: no overlong forms, no surrogates (U+D800..U+DFFF),
// nothing above U+10FFFF, no truncated sequences.

#include <cstddef>
#include <string>
#include <string_view>

namespace tabrix::core {

// Length of the longest valid prefix; equals s.size() when all of `s` is valid.
std::size_t utf8_valid_prefix(std::string_view s) noexcept;

inline bool utf8_valid(std::string_view s) noexcept {
  return utf8_valid_prefix(s) == s.size();
}

struct Utf8Char {
  char32_t code = 0;       // U+FFFD when `length` is 0
  std::size_t length = 0;  // bytes taken; 0 when the bytes at the position are not valid
};

// `utf8_decode` past its ASCII test, kept out of line.
Utf8Char utf8_decode_multibyte(std::string_view s, std::size_t pos) noexcept;

// Decodes the character starting at s[pos] (pos < s.size()). ASCII is decided inline: text
// scanners call this once a character, and nearly every character is ASCII.
inline Utf8Char utf8_decode(std::string_view s, std::size_t pos) noexcept {
  const auto c0 = static_cast<unsigned char>(s[pos]);
  if (c0 < 0x80) return {c0, 1};
  return utf8_decode_multibyte(s, pos);
}

// The same for readers that take any bytes and must always advance: a byte that starts no
// valid character is a character of its own, U+FFFD of length 1, so the bytes around it
// are read as they stand.
inline Utf8Char utf8_decode_lenient(std::string_view s, std::size_t pos) noexcept {
  const auto c0 = static_cast<unsigned char>(s[pos]);
  if (c0 < 0x80) return {c0, 1};
  Utf8Char c = utf8_decode_multibyte(s, pos);
  if (c.length == 0) c.length = 1;
  return c;
}

// Number of characters as `utf8_decode_lenient` steps through them: each byte that starts
// no valid character counts as one.
std::size_t utf8_char_count(std::string_view s) noexcept;

// Writes the UTF-8 form of `code` (a scalar value: not a surrogate, at most U+10FFFF) into
// `out` and returns the byte count (1 to 4); 0 for anything else.
std::size_t utf8_encode(char32_t code, char* out) noexcept;
// Appends the UTF-8 form of `code`; false (and nothing appended) for a non-scalar.
bool utf8_append(std::string& out, char32_t code);

// Copy of `s` with each byte that starts no valid character replaced by U+FFFD, for showing
// untrusted bytes (for example in a message) without carrying invalid text further.
std::string utf8_sanitize(std::string_view s);

// Appends `s` in double quotes for diagnostic displays: '"', '\\', newline, carriage return,
// tab and NUL escaped as \", \\, \n, \r, \t and \0, other control characters as \u{hex};
// every other byte as it stands.
void utf8_append_debug_quoted(std::string& out, std::string_view s);

}  // namespace tabrix::core
