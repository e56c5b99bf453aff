#pragma once
// The criterion language of the functions that select cells by a condition (">=10", "<>",
// "a*c", "#N/A", 5) and the wildcard matcher it shares with the lookups and SEARCH.
//
// A criterion is read once per worksheet-function call and then tested against every cell.
// Wildcards are "*" (any run), "?" (any one character) and "~" (the next character taken
// literally); letter case never matters. The matcher places the runs between stars one after
// the other, each at its leftmost place found by a substring search, so a text is read
// about once whatever the pattern; a step budget per call still bounds what is left (long
// runs with "?" in them).
//
// An array given here stands for its first element (an array without elements for the
// empty value).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "tabrix/core/value.hpp"

namespace tabrix::functions::criteria {

using core::CellError;

// Steps one `wildcard_match` or one `wildcard_find` may take before it answers no match.
inline constexpr std::uint64_t kStepBudget = 67'108'864;
// Longest criterion text, in UTF-16 code units.
inline constexpr std::size_t kMaxCriterionUnits = 255;

// How the tested value (on the left) is compared with the operand (on the right).
enum class Op : std::uint8_t { Eq, Ne, Lt, Le, Gt, Ge };

// One element of a wildcard pattern.
struct Token {
  enum class Kind : std::uint8_t { Literal, AnyOne, AnyRun };
  Kind kind = Kind::Literal;
  char32_t ch = 0;  // Literal only: already lower-cased

  friend bool operator==(const Token&, const Token&) = default;
};

class Criterion {
 public:
  // A text operand. Its pattern tokens are kept beside it: every tested text would
  // otherwise tokenize it again.
  struct Text {
    std::string text;
    std::vector<Token> tokens;
  };
  // A criterion text cut inside a character of two UTF-16 units: no complete text equals
  // it, but it still orders texts.
  struct Unfinished {
    std::string text;
  };
  struct Blank {};
  using Operand = std::variant<double, bool, CellError, Text, Unfinished, Blank>;

  Op op = Op::Eq;
  Operand operand = Blank{};
  // The criterion text itself was empty: it selects empty cells and zero-length texts,
  // whatever `op` and `operand` say.
  bool empty_criterion = false;

  // Reads a criterion text: an operator (">=", "<=", "<>", "<", "=", ">", else "="), then
  // the rest as typed input (a number, date or time in the 1900 system), TRUE/FALSE, an
  // error literal, or text kept exactly.
  static Criterion parse_text(std::string_view text);
  // An evaluated criteria argument. An empty value selects zeros; numbers, logicals and
  // errors compare as themselves; a text is read by `parse_text`, and one longer than 255
  // UTF-16 units is #VALUE!.
  static std::expected<Criterion, CellError> parse_arg(const core::Value& v);
  // As `parse_arg`, but an over-long text is cut to 255 units (see the definition for a
  // cut inside a two-unit character). Never fails.
  static Criterion parse_arg_truncated(const core::Value& v);

  // Whether `v` meets the criterion.
  bool matches(const core::Value& v) const;
};

// The pattern's tokens: "*" any run, "?" any one, "~c" the literal c (a trailing "~" is a
// literal tilde), any other character the literal of its lower case.
std::vector<Token> tokenize(std::string_view pattern);

// The characters of a text, each lower-cased to the first code point of its lower-case
// mapping (the form `match_from` compares).
std::vector<char32_t> lower_chars(std::string_view text);

// Matches tokens against lower-cased characters from their start. With `whole`, the tokens
// must use up every character; without, any prefix will do. Each step is taken from
// `budget`; when it reaches zero the answer is no match.
bool match_from(std::span<const Token> tokens, std::span<const char32_t> chars, bool whole,
                std::uint64_t& budget);

// Whether the pattern matches the whole text; no match once the step budget runs out.
bool wildcard_match(std::string_view pattern, std::string_view text);

// The character index (from 0) where the pattern first matches in `text` at or after
// `start` (a character index); nothing when it does not, or when the budget runs out.
// Leading stars match nothing: "*b" is found in "abc" at 1.
std::optional<std::size_t> wildcard_find(std::string_view pattern, std::string_view text,
                                         std::size_t start);

// Whether a lookup text would be read as a pattern: it holds "*" or "?" unescaped, or any
// "~".
bool has_wildcards(std::string_view text);

// Exact-match equality of the lookup functions: numbers by their exact value, texts
// without regard to case (as patterns with `wildcard`), logicals, errors and empty values
// by kind and payload. An array never equals anything.
bool lookup_equal(const core::Value& lookup, const core::Value& candidate, bool wildcard);

}  // namespace tabrix::functions::criteria
