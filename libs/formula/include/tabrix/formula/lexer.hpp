#pragma once
// Splits formula text (without its leading "=") into tokens with byte offsets, in the
// canonical convention or the comma-decimal one typed by users whose decimal mark is ",".

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/formula/expr.hpp"

namespace tabrix::formula {

enum class TokKind : std::uint8_t {
  Number,
  Text,
  Bool,
  Error,
  Word,
  Sheet,
  Func,
  Struct,
  Op,
  LParen,
  RParen,
  LBrace,
  RBrace,
  Comma,
  Semicolon,
  Colon,
  Trim,
  Space,
  Eof,
};

// One token's kind and payload; only the fields of its kind are meaningful. Tokens hold
// views into the lexed text, which must outlive them (Op texts are static), so lexing
// allocates nothing per token. Text and quoted sheet names keep their doubled quotes in
// the view; `text()` and `last_name()` resolve them.
struct Tok {
  TokKind kind = TokKind::Eof;
  bool boolean = false;               // Bool
  bool has_last = false;              // Sheet: a 3-D span
  bool doubled = false;               // Text, Sheet: the views still hold doubled quotes
  CellError error = CellError::Null;  // Error
  TrimMode trim = TrimMode::Leading;  // Trim
  double number = 0;                  // Number: always finite
  // Word, Func (without "("), Struct (inside the brackets), Op; Text: between the quotes;
  // Sheet: the first name.
  std::string_view raw;
  std::string_view last;  // Sheet: the last name of a span

  static Tok of(TokKind k) noexcept {
    Tok t;
    t.kind = k;
    return t;
  }
  static Tok make_number(double v) noexcept {
    Tok t = of(TokKind::Number);
    t.number = v;
    return t;
  }
  // A text constant whose characters are given resolved.
  static Tok make_text(std::string_view s) noexcept { return make_raw(TokKind::Text, s); }
  static Tok make_bool(bool b) noexcept {
    Tok t = of(TokKind::Bool);
    t.boolean = b;
    return t;
  }
  static Tok make_error(CellError e) noexcept {
    Tok t = of(TokKind::Error);
    t.error = e;
    return t;
  }
  static Tok make_raw(TokKind k, std::string_view raw) noexcept {
    Tok t = of(k);
    t.raw = raw;
    return t;
  }
  static Tok make_sheet(std::string_view first) noexcept { return make_raw(TokKind::Sheet, first); }
  static Tok make_span(std::string_view first, std::string_view last) noexcept {
    Tok t = make_sheet(first);
    t.has_last = true;
    t.last = last;
    return t;
  }
  static Tok make_trim(TrimMode m) noexcept {
    Tok t = of(TokKind::Trim);
    t.trim = m;
    return t;
  }

  bool is(TokKind k) const noexcept { return kind == k; }
  bool is_op(std::string_view op) const noexcept { return kind == TokKind::Op && raw == op; }

  // Text: the constant; Sheet: the first sheet name; doubled quotes resolved.
  std::string text() const;
  // Sheet: the last sheet name of a span, doubled quotes resolved.
  std::string last_name() const;

  // Same kind and equal payload.
  friend bool operator==(const Tok& a, const Tok& b);

  // Message form: Word("total"), Number(2.0), Sheet("Jan", Some("Mar")), RBrace.
  std::string display() const;
};

struct Token {
  Tok tok;
  std::size_t start = 0;  // byte offset of the first character
  std::size_t end = 0;    // byte offset just past the last character
};

struct LexError {
  std::string message;
  std::size_t offset = 0;
};

// The token list, always ending in one Eof token at the text's length.
std::expected<std::vector<Token>, LexError> tokenize_locale(std::string_view text,
                                                            bool comma_decimal);

// The same into a caller's list (replacing its contents), so that a caller lexing many
// formulas reuses one buffer. On failure the list is left empty.
std::optional<LexError> tokenize_into(std::string_view text, bool comma_decimal,
                                      std::vector<Token>& out);

// ASCII letters and digits, Unicode alphabetic and numeric characters, and $ . ? \ _.
bool is_word_char(char32_t c) noexcept;

// Whether a word can stand at either end of a range: $A, AB, A1, $A$1, 5, $5 and the like
// (no grid check).
bool is_range_end(std::string_view word) noexcept;

}  // namespace tabrix::formula
