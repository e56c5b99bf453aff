#pragma once
// Splits formula text (without its leading "=") into tokens with byte offsets, in the
// canonical convention or the comma-decimal one typed by users whose decimal mark is ",".

#include <cstddef>
#include <cstdint>
#include <expected>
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

// One token's kind and payload. Only the fields of its kind are meaningful. Word, Func and
// Struct texts view the lexed text, which must outlive the token; Op texts are static.
struct Tok {
  TokKind kind = TokKind::Eof;
  bool boolean = false;               // Bool
  bool has_last = false;              // Sheet: a 3-D span
  CellError error = CellError::Null;  // Error
  TrimMode trim = TrimMode::Leading;  // Trim
  double number = 0;                  // Number: always finite
  std::string_view raw;               // Word, Func (without "("), Struct (inside), Op
  std::string text;                   // Text (quotes resolved); Sheet: first name
  std::string last;                   // Sheet: last name of a span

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
  static Tok make_text(std::string s) {
    Tok t = of(TokKind::Text);
    t.text = std::move(s);
    return t;
  }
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
  static Tok make_sheet(std::string first) {
    Tok t = of(TokKind::Sheet);
    t.text = std::move(first);
    return t;
  }
  static Tok make_span(std::string first, std::string last) {
    Tok t = make_sheet(std::move(first));
    t.has_last = true;
    t.last = std::move(last);
    return t;
  }
  static Tok make_trim(TrimMode m) noexcept {
    Tok t = of(TokKind::Trim);
    t.trim = m;
    return t;
  }

  bool is(TokKind k) const noexcept { return kind == k; }
  bool is_op(std::string_view op) const noexcept { return kind == TokKind::Op && raw == op; }

  // Same kind and equal payload.
  friend bool operator==(const Tok& a, const Tok& b) noexcept;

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

// ASCII letters and digits, Unicode alphabetic and numeric characters, and $ . ? \ _.
bool is_word_char(char32_t c) noexcept;

// Whether a word can stand at either end of a range: $A, AB, A1, $A$1, 5, $5 and the like
// (no grid check).
bool is_range_end(std::string_view word) noexcept;

}  // namespace tabrix::formula
