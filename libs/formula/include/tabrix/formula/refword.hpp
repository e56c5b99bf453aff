#pragma once
// Reference words: what a word in operand position is (a cell, a range, whole rows or
// columns, a spill or trim form of these, or a name), with ranges between two words joined
// at the token level, before operator precedence.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "tabrix/formula/expr.hpp"
#include "tabrix/formula/lexer.hpp"
#include "tabrix/formula/parser.hpp"

namespace tabrix::formula {

// A read position in a token list. Reading past the end gives Eof; consuming never moves
// past the end.
class TokenCursor {
 public:
  explicit TokenCursor(std::span<const Token> tokens) noexcept : toks_(tokens) {}

  const Token& peek(std::size_t ahead = 0) const noexcept {
    const std::size_t k = pos_ + ahead;
    return k < toks_.size() ? toks_[k] : eof_token();
  }
  const Tok& current() const noexcept { return peek().tok; }
  void advance(std::size_t n = 1) noexcept { pos_ = std::min(pos_ + n, toks_.size()); }
  std::size_t position() const noexcept { return pos_; }
  // Start of the first token not yet consumed; 0 once every token is consumed.
  std::size_t offset() const noexcept { return pos_ < toks_.size() ? toks_[pos_].start : 0; }

 private:
  static const Token& eof_token() noexcept;

  std::span<const Token> toks_;
  std::size_t pos_ = 0;
};

// A whole-row word ($5, 12): zero-based row and whether it was written with "$".
std::optional<std::pair<std::uint32_t, bool>> word_is_row(std::string_view text) noexcept;

// Whether a `Word` token and the token after a range operator (a word or a number) read
// as one reference, as `reference_from_word` joins them: two cells, two columns or two
// rows.
bool joins_as_range(const Tok& first, const Tok& second) noexcept;

// The operand for a word just consumed from `cur`, on `sheet`. Consumes the range operator
// and the second word of a range, or the "#" of a spill, when they belong to it.
ParseResult reference_from_word(TokenCursor& cur, SheetSel sheet, std::string_view word);

}  // namespace tabrix::formula
