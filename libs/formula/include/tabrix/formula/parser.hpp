#pragma once
// Formula text to expression tree.
//
// `parse_top` reads one formula (an optional leading "=" is dropped) within the limits of
// the formula language: 8192 characters, nesting 256 levels deep, 255 arguments per call.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>

#include "tabrix/formula/expr.hpp"

namespace tabrix::formula {

struct Tok;

inline constexpr std::size_t kMaxFormulaChars = 8192;
inline constexpr std::size_t kMaxNesting = 256;
inline constexpr std::size_t kMaxArguments = 255;

// Why a formula did not parse: an English message and the byte offset, in the text after
// its "=", where parsing stopped. Shown to users as the message alone.
struct ParseError {
  std::string message;
  std::size_t offset = 0;

  const std::string& display() const noexcept { return message; }
  friend bool operator==(const ParseError&, const ParseError&) = default;
};

using ParseResult = std::expected<Expr, ParseError>;

// `comma_decimal` reads the comma-decimal input convention (and Spanish booleans inside
// array constants); `union_commas` makes a top-level comma the union operator, for texts
// that list several ranges (defined names).
ParseResult parse_top(std::string_view text, bool comma_decimal = false, bool union_commas = false);

// For typed input: when the text does not parse, tries again with one to eight ")"
// appended and returns the first success; otherwise the error of the text as typed.
template <class Parse>
ParseResult parse_closing_parens(std::string_view text, Parse&& parse) {
  ParseResult first = parse(text);
  if (first) return first;
  std::string padded;
  padded.reserve(text.size() + 8);
  padded.append(text);
  for (int i = 0; i < 8; ++i) {
    padded.push_back(')');
    ParseResult r = parse(std::string_view(padded));
    if (r) return r;
  }
  return first;
}

// The same with the canonical convention and no union commas.
ParseResult parse_closing_parens(std::string_view text);

// The stored name of a function: ASCII upper case, file prefixes removed, user-defined
// functions keeping a lower-case "_xludf." prefix.
std::string normalize_function_name(std::string_view name);

// A token as messages name it: "`)`", "`,`", "end of formula", else its display form.
std::string describe(const Tok& tok);

}  // namespace tabrix::formula
