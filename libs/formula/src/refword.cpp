#include "tabrix/formula/refword.hpp"

#include <charconv>
#include <cmath>
#include <span>
#include <string>

#include "formula_utf8.hpp"
#include "tabrix/core/addr.hpp"

namespace tabrix::formula {

namespace {

// A word that is exactly one A1 cell address.
std::optional<Anchor> complete_cell(std::string_view word) noexcept {
  const auto p = core::parse_a1_prefix(word);
  if (!p || !p->rest.empty()) return std::nullopt;
  return Anchor{p->row, p->col, p->row_absolute, p->col_absolute};
}

// Strips every leading "$"; the flag tells whether there was one.
std::pair<std::string_view, bool> strip_dollars(std::string_view text) noexcept {
  const bool abs = !text.empty() && text.front() == '$';
  while (!text.empty() && text.front() == '$') text.remove_prefix(1);
  return {text, abs};
}

std::optional<std::pair<std::uint32_t, bool>> word_is_col(std::string_view text) noexcept {
  const auto [rest, abs] = strip_dollars(text);
  const auto col = core::letters_to_col(rest);
  if (!col) return std::nullopt;
  return std::pair{*col, abs};
}

// The second end's text: a word as written, or a whole number of at least 1 in decimal
// (1:5 lexes its 5 as a number); empty for anything else.
std::string_view second_end(const Tok& t2, std::span<char> digits) noexcept {
  if (t2.kind == TokKind::Word) return t2.raw;
  if (t2.kind == TokKind::Number && t2.number >= 1 && std::trunc(t2.number) == t2.number) {
    const auto r = std::to_chars(digits.data(), digits.data() + digits.size(), t2.number,
                                 std::chars_format::fixed);
    return std::string_view(digits.data(), static_cast<std::size_t>(r.ptr - digits.data()));
  }
  return {};
}

// Whole columns or whole rows between two words, if both ends read as one of them.
std::optional<RefKind> lines(std::string_view first, std::string_view second) noexcept {
  if (second.empty()) return std::nullopt;
  const auto c1 = word_is_col(first);
  const auto c2 = c1 ? word_is_col(second) : std::nullopt;
  if (c1 && c2) return RefKind::Cols{c1->first, c1->second, c2->first, c2->second};
  const auto r1 = word_is_row(first);
  const auto r2 = r1 ? word_is_row(second) : std::nullopt;
  if (r1 && r2) return RefKind::Rows{r1->first, r1->second, r2->first, r2->second};
  return std::nullopt;
}

}  // namespace

bool joins_as_range(const Tok& first, const Tok& second) noexcept {
  if (first.kind != TokKind::Word) return false;
  if (complete_cell(first.raw)) return second.kind == TokKind::Word && complete_cell(second.raw);
  char digits[400];  // any finite double written in full fits
  return lines(first.raw, second_end(second, digits)).has_value();
}

const Token& TokenCursor::eof_token() noexcept {
  static const Token eof{Tok::of(TokKind::Eof), 0, 0};
  return eof;
}

std::optional<std::pair<std::uint32_t, bool>> word_is_row(std::string_view text) noexcept {
  const auto [rest, abs] = strip_dollars(text);
  if (rest.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : rest) {
    if (!utf8::is_ascii_digit(static_cast<unsigned char>(c))) return std::nullopt;
    n = n * 10 + static_cast<unsigned>(c - '0');
    if (n > core::kMaxRows) return std::nullopt;
  }
  if (n < 1) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(n - 1), abs};
}

ParseResult reference_from_word(TokenCursor& cur, SheetSel sheet, std::string_view word) {
  const Tok& t1 = cur.peek(0).tok;
  const Tok& t2 = cur.peek(1).tok;
  bool range_op = false;
  std::optional<TrimMode> trim;
  if (t1.kind == TokKind::Trim) {
    range_op = true;
    trim = t1.trim;
  } else if (t1.kind == TokKind::Colon) {
    range_op = true;
  }
  auto finish = [&](RefKind kind) {
    Expr e = Expr::ref(Reference{std::move(sheet), kind});
    cur.advance(2);
    return trim ? Expr::unary(UnOp::Trim(*trim), std::move(e)) : e;
  };

  if (const auto a = complete_cell(word)) {
    if (range_op && t2.kind == TokKind::Word) {
      if (const auto b = complete_cell(t2.raw)) return finish(RefKind::Range{*a, *b});
    }
    Expr e = Expr::ref(Reference{std::move(sheet), RefKind::Cell{*a}});
    if (t1.is_op("#")) {
      cur.advance();
      return Expr::unary(UnOp::Spill, std::move(e));
    }
    return e;
  }

  if (range_op) {
    char digits[400];  // any finite double written in full fits
    if (auto kind = lines(word, second_end(t2, digits))) return finish(std::move(*kind));
  }

  // A word starting with a digit is one only before a range operator (1:5); no name starts
  // so, after a sheet or not (Sheet1!0 would print as text that reads as a number).
  const bool digit_first =
      !word.empty() && utf8::is_ascii_digit(static_cast<unsigned char>(word.front()));
  if (const auto* named = sheet.as_named(); named && !digit_first) {
    std::string text;
    text.reserve(named->name.size() + 1 + word.size());
    text.append(named->name).push_back('!');
    text.append(word);
    return Expr::name(std::move(text));
  }
  if (sheet.as_span()) return std::unexpected(ParseError{"invalid 3-D reference", cur.offset()});
  if (digit_first)
    return std::unexpected(ParseError{"unexpected `" + std::string(word) + "`", cur.offset()});
  if (utf8::ascii_istarts_with(word, "_xleta.")) {
    // The stored form of a LET variable.
    std::string name(word.substr(7));
    for (char& c : name) c = utf8::ascii_upper(c);
    return Expr::name(std::move(name));
  }
  return Expr::name(std::string(word));
}

}  // namespace tabrix::formula
