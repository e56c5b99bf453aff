#pragma once
// Lower-case mapping of characters. Text comparison that ignores case and the folding of
// names must agree on it, so both take it from here.

#include <string>

namespace tabrix::core {

// The full lower-case mapping of one character, independent of language and context.
// Only U+0130 (capital I with dot above) maps to two characters, "i" then U+0307; for every
// other character `second` is 0 and the mapping is the simple one. Anything without a
// mapping, a lone surrogate included, maps to itself.
struct LowerCase {
  char32_t first;
  char32_t second;
};

// The simple (one-character) lower-case mapping. Not noexcept: ICU's functions are not
// marked so, and a noexcept wrapper could not pass the call on as a plain jump.
char32_t simple_lower_case(char32_t c);

// Inline, with the simple mapping a tail call: sorting maps every non-ASCII character.
inline LowerCase lower_case(char32_t c) noexcept {
  // The one mapping longer than a character that holds without a language or a context.
  if (c == 0x130) return {U'i', 0x307};
  return {simple_lower_case(c), 0};
}

// Appends the UTF-8 form of the full lower-case mapping of `c` (a scalar value).
void append_lower_case(std::string& out, char32_t c);

}  // namespace tabrix::core
