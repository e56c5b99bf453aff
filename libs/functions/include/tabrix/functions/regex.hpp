#pragma once
// Regular expressions of the text functions: the syntax formulas write, matched by RE2.
//
// RE2 runs in time linear in the text, so no pattern can hang a recalculation; what it
// spells differently or lacks is mended by a pre-pass of ours before it compiles:
//   - `\d`, `\w`, `\s` and their negations cover Unicode digits, word characters and white
//     space (RE2's own are ASCII);
//   - named groups may be written `(?<name>...)` as well as `(?P<name>...)`;
//   - the verbose flag `x` (white space and `#` comments ignored) is applied here;
//   - groups nest at most 100 deep;
//   - refused: a nested class or a class operation (`&&`, `--`, `~~`), the negated classes
//     `\W` and `\S` inside a class, and RE2's single-byte `\C` and quoting `\Q...\E`.
// Look-around and back-references are refused by RE2 itself. `\b` and `\B` stay ASCII.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "tabrix/core/value.hpp"

namespace tabrix::functions::regex {

// Deepest group nesting a pattern may have.
inline constexpr std::size_t kMaxNesting = 100;
// Longest pattern, in bytes.
inline constexpr std::size_t kMaxPatternBytes = 32'767;
// Compiled-program and matching-cache budgets, each.
inline constexpr std::size_t kProgramBytes = 4'194'304;

// The pattern as RE2 reads it, or #VALUE! for what must be refused.
std::expected<std::string, core::CellError> prepare(std::string_view pattern);

}  // namespace tabrix::functions::regex
