#include "tabrix/formula/lexer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "formula_utf8.hpp"
#include "tabrix/formula/names.hpp"

namespace tabrix::formula {

namespace {

using utf8::is_ascii_alpha;
using utf8::is_ascii_digit;

// Error literals in the order they are tried; #CIRC! is never accepted in formula text.
constexpr std::array<std::pair<std::string_view, CellError>, 12> kErrorLiterals{{
    {"#NULL!", CellError::Null},
    {"#DIV/0!", CellError::Div0},
    {"#VALUE!", CellError::Value},
    {"#REF!", CellError::Ref},
    {"#NAME?", CellError::Name},
    {"#NUM!", CellError::Num},
    {"#N/A", CellError::NA},
    {"#GETTING_DATA", CellError::GettingData},
    {"#SPILL!", CellError::Spill},
    {"#CALC!", CellError::Calc},
    {"#CONNECT!", CellError::Connect},
    {"#BLOCKED!", CellError::Blocked},
}};

constexpr std::string_view kErrorNames[] = {
    "Null",        "Div0",  "Value", "Ref",     "Name",    "Num",  "NA",
    "GettingData", "Spill", "Calc",  "Connect", "Blocked", "Circ",
};

std::string_view op_text(char c) noexcept {
  switch (c) {
    case '%':
      return "%";
    case '&':
      return "&";
    case '*':
      return "*";
    case '+':
      return "+";
    case '-':
      return "-";
    case '/':
      return "/";
    case '=':
      return "=";
    case '@':
      return "@";
    case '^':
      return "^";
    case '#':
      return "#";
    default:
      return {};
  }
}

constexpr std::array<bool, 128> kAsciiWord = [] {
  std::array<bool, 128> t{};
  for (int c = 0; c < 128; ++c)
    t[c] = is_ascii_alpha(c) || is_ascii_digit(c) || c == '$' || c == '.' || c == '?' ||
           c == '\\' || c == '_';
  return t;
}();

bool range_follow_char(char c) noexcept {
  return c == '$' || is_ascii_digit(static_cast<unsigned char>(c)) ||
         is_ascii_alpha(static_cast<unsigned char>(c));
}

class Lexer {
 public:
  Lexer(std::string_view s, bool comma_decimal, std::vector<Token>& out)
      : s_(s), comma_(comma_decimal), toks_(out) {}

  std::optional<LexError> run() {
    toks_.clear();
    // Most tokens of real formulas span two or more bytes.
    toks_.reserve(s_.size() / 2 + 2);
    while (i_ < s_.size()) {
      if (auto err = step()) {
        toks_.clear();
        return err;
      }
    }
    push(Tok::of(TokKind::Eof), s_.size(), s_.size());
    return std::nullopt;
  }

 private:
  char at(std::size_t k) const noexcept { return k < s_.size() ? s_[k] : '\0'; }
  bool digit_at(std::size_t k) const noexcept {
    return k < s_.size() && is_ascii_digit(static_cast<unsigned char>(s_[k]));
  }
  char decimal_sep() const noexcept { return comma_ ? ',' : '.'; }
  // Inside braces, the character that separates array columns, when it is not ",".
  bool is_col_sep(char32_t c) const noexcept { return comma_ && depth_ > 0 && c == '\\'; }

  void push(const Tok& t, std::size_t start, std::size_t end) {
    toks_.push_back(Token{t, start, end});
  }

  static LexError fail(std::string message, std::size_t offset) {
    return LexError{std::move(message), offset};
  }

  // End of the run of word characters from k (stopping at an in-brace column separator).
  std::size_t word_end(std::size_t k) const noexcept {
    while (k < s_.size()) {
      const auto b = static_cast<unsigned char>(s_[k]);
      if (b < 0x80) {
        if (!kAsciiWord[b] || is_col_sep(b)) break;
        ++k;
      } else {
        const auto d = utf8::decode(s_, k);
        if (!is_word_char(d.cp)) break;
        k += d.len;
      }
    }
    return k;
  }

  std::optional<LexError> step() {
    const std::size_t start = i_;
    const char c = s_[i_];
    switch (c) {
      case ' ':
      case '\t':
      case '\n':
      case '\r': {
        std::size_t k = i_ + 1;
        while (k < s_.size() && (s_[k] == ' ' || s_[k] == '\t' || s_[k] == '\n' || s_[k] == '\r'))
          ++k;
        push(Tok::of(TokKind::Space), start, k);
        i_ = k;
        return {};
      }
      case '"':
        return text();
      case '#':
        return hash();
      case '\'':
        return quoted_sheet();
      case '.':
        if (at(i_ + 1) == ':') {
          if (at(i_ + 2) == '.' && range_follow_char(at(i_ + 3))) {
            push(Tok::make_trim(TrimMode::All), start, start + 3);
            i_ = start + 3;
          } else {
            push(Tok::make_trim(TrimMode::Leading), start, start + 2);
            i_ = start + 2;
          }
          return {};
        }
        break;
      case '[':
        return bracket();
      default:
        break;
    }
    if (is_ascii_digit(static_cast<unsigned char>(c)) || (c == decimal_sep() && digit_at(i_ + 1)))
      return number();
    switch (c) {
      case '(':
        push(Tok::of(TokKind::LParen), start, start + 1);
        ++i_;
        return {};
      case ')':
        push(Tok::of(TokKind::RParen), start, start + 1);
        ++i_;
        return {};
      case '{':
        ++depth_;
        push(Tok::of(TokKind::LBrace), start, start + 1);
        ++i_;
        return {};
      case '}':
        if (depth_ > 0) --depth_;
        push(Tok::of(TokKind::RBrace), start, start + 1);
        ++i_;
        return {};
      default:
        break;
    }
    if (is_col_sep(static_cast<unsigned char>(c))) {
      push(Tok::of(TokKind::Comma), start, start + 1);
      ++i_;
      return {};
    }
    switch (c) {
      case '%':
      case '&':
      case '*':
      case '+':
      case '-':
      case '/':
      case '=':
      case '@':
      case '^':
        push(Tok::make_raw(TokKind::Op, op_text(c)), start, start + 1);
        ++i_;
        return {};
      case '<': {
        const char n = at(i_ + 1);
        const std::string_view op = n == '=' ? "<=" : n == '>' ? "<>" : "<";
        push(Tok::make_raw(TokKind::Op, op), start, start + op.size());
        i_ += op.size();
        return {};
      }
      case '>': {
        const std::string_view op = at(i_ + 1) == '=' ? ">=" : ">";
        push(Tok::make_raw(TokKind::Op, op), start, start + op.size());
        i_ += op.size();
        return {};
      }
      case ':':
        if (at(i_ + 1) == '.' && range_follow_char(at(i_ + 2))) {
          push(Tok::make_trim(TrimMode::Trailing), start, start + 2);
          i_ += 2;
        } else {
          push(Tok::of(TokKind::Colon), start, start + 1);
          ++i_;
        }
        return {};
      case ',':
        if (comma_) break;  // a decimal comma before a digit was taken as a number above
        push(Tok::of(TokKind::Comma), start, start + 1);
        ++i_;
        return {};
      case ';':
        push(Tok::of(comma_ && depth_ == 0 ? TokKind::Comma : TokKind::Semicolon), start,
             start + 1);
        ++i_;
        return {};
      default:
        break;
    }
    const auto d = utf8::decode(s_, i_);
    // With the decimal comma a word may start with "." but not with "." and a digit: the
    // stored text is canonical, where that reads as a number (.5 is 0.5).
    if (comma_ && c == '.' && digit_at(i_ + 1)) return fail("unexpected character `.`", start);
    if (d.cp != ',' && is_word_char(d.cp)) return word();
    // A stray byte that is not UTF-8 is shown as U+FFFD so that the message stays valid
    // text wherever it is shown or stored.
    const bool malformed = d.cp == 0xFFFD && d.len == 1;
    const std::string shown(malformed ? std::string_view("\xEF\xBF\xBD") : s_.substr(i_, d.len));
    return fail("unexpected character `" + shown + "`", start);
  }

  // The end of a literal closed by `quote`, where a doubled quote stands for one; npos
  // when the text ends first. `doubled` tells whether any pair was met.
  std::size_t closing_quote(std::size_t from, char quote, bool& doubled) const noexcept {
    std::size_t k = from;
    while (true) {
      const std::size_t q = s_.find(quote, k);
      if (q == std::string_view::npos) return q;
      if (at(q + 1) == quote && q + 1 < s_.size()) {
        doubled = true;
        k = q + 2;
        continue;
      }
      return q;
    }
  }

  std::optional<LexError> text() {
    const std::size_t start = i_;
    bool doubled = false;
    const std::size_t q = closing_quote(i_ + 1, '"', doubled);
    if (q == std::string_view::npos) return fail("unterminated text", start);
    Tok t = Tok::make_raw(TokKind::Text, s_.substr(start + 1, q - start - 1));
    t.doubled = doubled;
    push(t, start, q + 1);
    i_ = q + 1;
    return {};
  }

  std::optional<LexError> hash() {
    const std::size_t start = i_;
    if (!toks_.empty() && toks_.back().tok.kind == TokKind::Word && toks_.back().end == start) {
      push(Tok::make_raw(TokKind::Op, "#"), start, start + 1);
      ++i_;
      return {};
    }
    const std::string_view rest = s_.substr(i_);
    for (const auto& [lit, kind] : kErrorLiterals) {
      if (utf8::ascii_istarts_with(rest, lit)) {
        push(Tok::make_error(kind), start, start + lit.size());
        i_ += lit.size();
        return {};
      }
    }
    return fail("unknown error literal", start);
  }

  std::optional<LexError> quoted_sheet() {
    const std::size_t start = i_;
    bool doubled = false;
    const std::size_t q = closing_quote(i_ + 1, '\'', doubled);
    if (q == std::string_view::npos) return fail("unterminated sheet name", start);
    const std::size_t k = q + 1;
    if (k >= s_.size() || s_[k] != '!') return fail("expected ! after sheet name", k);
    // Quotes never hide a ":", so the span splits the same before and after resolving them.
    const std::string_view name = s_.substr(start + 1, q - start - 1);
    const std::size_t colon = name.find(':');
    Tok t = colon == std::string_view::npos
                ? Tok::make_sheet(name)
                : Tok::make_span(name.substr(0, colon), name.substr(colon + 1));
    t.doubled = doubled;
    push(t, start, k + 1);
    i_ = k + 1;
    return {};
  }

  std::optional<LexError> bracket() {
    const std::size_t start = i_;
    if (s_.substr(i_).starts_with("[0]!") && i_ + 4 < s_.size()) {
      const auto d = utf8::decode(s_, i_ + 4);
      if (d.cp == '\\' || d.cp == '_' || utf8::is_alphabetic(d.cp)) {
        std::size_t k = i_ + 4;
        while (k < s_.size()) {
          const auto e = utf8::decode(s_, k);
          if (!is_word_char(e.cp)) break;
          k += e.len;
        }
        push(Tok::make_raw(TokKind::Word, s_.substr(start, k - start)), start, k);
        i_ = k;
        return {};
      }
    }
    int depth = 0;
    for (std::size_t k = i_; k < s_.size(); ++k) {
      const char ch = s_[k];
      if (ch == '\'') {
        ++k;  // the next character is literal
      } else if (ch == '[') {
        ++depth;
      } else if (ch == ']') {
        if (--depth == 0) {
          push(Tok::make_raw(TokKind::Struct, s_.substr(start + 1, k - start - 1)), start, k + 1);
          i_ = k + 1;
          return {};
        }
      }
    }
    return fail("unbalanced [", start);
  }

  std::optional<LexError> number() {
    const std::size_t start = i_;
    std::size_t k = i_;
    while (digit_at(k)) ++k;
    if (k > start) {
      // Whole rows such as 1:5, 1:$5, 1:.5 or 1.:5: the digits stand alone as a word.
      std::size_t m = 0;
      if (at(k) == ':') {
        m = k + 1;
      } else if (at(k) == '.' && at(k + 1) == ':') {
        m = k + 2;
      }
      if (m != 0) {
        if (at(m) == '.') ++m;
        if (at(m) == '$') ++m;
        if (digit_at(m)) {
          push(Tok::make_raw(TokKind::Word, s_.substr(start, k - start)), start, k);
          i_ = k;
          return {};
        }
      }
    }
    if (at(k) == decimal_sep() && k < s_.size()) {
      ++k;
      while (digit_at(k)) ++k;
    }
    if (at(k) == 'e' || at(k) == 'E') {
      std::size_t m = k + 1;
      if (at(m) == '+' || at(m) == '-') ++m;
      if (digit_at(m)) {
        while (digit_at(m)) ++m;
        k = m;
      }
    }
    const std::string_view written = s_.substr(start, k - start);
    std::string swapped;
    std::string_view digits = written;
    if (comma_) {
      swapped.assign(written);
      for (char& ch : swapped)
        if (ch == ',') ch = '.';
      digits = swapped;
    }
    if (digits.size() <= 15 && k - start == digits.size() && comma_ == false &&
        std::all_of(digits.begin(), digits.end(),
                    [](char ch) { return is_ascii_digit(static_cast<unsigned char>(ch)); })) {
      // Plain integers below 10^15 are exact in a double: no need for the general reader.
      std::uint64_t n = 0;
      for (char ch : digits) n = n * 10 + static_cast<unsigned>(ch - '0');
      push(Tok::make_number(static_cast<double>(n)), start, k);
      i_ = k;
      return {};
    }
    double value = 0;
    const auto r = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (r.ec == std::errc::result_out_of_range) {
      if (overflows(digits)) return fail("number too large `" + std::string(written) + "`", start);
      value = 0;  // too small for the smallest subnormal: rounds to zero
    } else if (r.ec != std::errc{} || r.ptr != digits.data() + digits.size()) {
      return fail("bad number `" + std::string(written) + "`", start);
    }
    if (!std::isfinite(value))
      return fail("number too large `" + std::string(written) + "`", start);
    push(Tok::make_number(value), start, k);
    i_ = k;
    return {};
  }

  // For a literal the float reader refused as out of range: whether it is too large (as
  // opposed to too small). Decides by the decimal exponent of its first significant digit.
  static bool overflows(std::string_view d) noexcept {
    long long pos = 0;  // exponent of the first significant digit, relative to the point
    bool seen_point = false, found = false;
    long long int_digits = 0, lead_frac_zeros = 0;
    std::size_t k = 0;
    for (; k < d.size() && d[k] != 'e' && d[k] != 'E'; ++k) {
      if (d[k] == '.') {
        seen_point = true;
      } else if (!found) {
        if (d[k] != '0') {
          found = true;
          if (!seen_point) ++int_digits;
        } else if (seen_point) {
          ++lead_frac_zeros;
        }
      } else if (!seen_point) {
        ++int_digits;
      }
    }
    if (!found) return false;
    pos = int_digits > 0 ? int_digits : -lead_frac_zeros;
    long long exp = 0;
    bool neg = false;
    if (k < d.size()) {
      ++k;
      if (k < d.size() && (d[k] == '+' || d[k] == '-')) neg = d[k++] == '-';
      for (; k < d.size(); ++k) {
        if (exp < 1'000'000'000) exp = exp * 10 + (d[k] - '0');
      }
    }
    return pos + (neg ? -exp : exp) > 0;
  }

  std::optional<LexError> word() {
    const std::size_t start = i_;
    const std::size_t end = word_end(i_);
    const std::string_view w = s_.substr(start, end - start);
    if (at(end) == ':') {
      const std::size_t second_end = word_end(end + 1);
      if (second_end > end + 1 && at(second_end) == '!') {
        const std::string_view second = s_.substr(end + 1, second_end - end - 1);
        bool same_sheet_range = false;
        if (is_range_end(w) && !toks_.empty()) {
          const Tok& prev = toks_.back().tok;
          same_sheet_range =
              prev.kind == TokKind::Sheet && !prev.has_last &&
              (prev.doubled ? same_name(second, prev.text()) : same_name(second, prev.raw));
        }
        if (!same_sheet_range) {
          push(Tok::make_span(w, second), start, second_end + 1);
          i_ = second_end + 1;
          return {};
        }
      }
    }
    if (at(end) == '!' && end < s_.size()) {
      push(Tok::make_sheet(w), start, end + 1);
      i_ = end + 1;
      return {};
    }
    if (at(end) == '(' && end < s_.size()) {
      push(Tok::make_raw(TokKind::Func, w), start, end + 1);
      i_ = end + 1;
      return {};
    }
    if ((utf8::ascii_iequal(w, "true") || utf8::ascii_iequal(w, "false")) && at(end) != '[') {
      push(Tok::make_bool(w.size() == 4), start, end);
      i_ = end;
      return {};
    }
    if (w.size() >= 2 && w.back() == '.' && at(end) == ':' &&
        is_range_end(w.substr(0, w.size() - 1))) {
      push(Tok::make_raw(TokKind::Word, w.substr(0, w.size() - 1)), start, end - 1);
      i_ = end - 1;
      return {};
    }
    push(Tok::make_raw(TokKind::Word, w), start, end);
    i_ = end;
    return {};
  }

  std::string_view s_;
  bool comma_;
  std::size_t i_ = 0;
  std::size_t depth_ = 0;
  std::vector<Token>& toks_;
};

// Shortest round-trip form with a fractional digit; exponent form for very large or very
// small magnitudes (1e16, 1.5e-5, 2.0).
void append_number(std::string& out, double v) {
  char buf[64];
  const double mag = std::fabs(v);
  if (v != 0 && (mag >= 1e16 || mag < 1e-4)) {
    const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    std::string_view sci(buf, r.ptr - buf);  // d.ddde[+-]xx
    const std::size_t e = sci.find('e');
    out.append(sci.substr(0, e));
    out.push_back('e');
    std::string_view exp = sci.substr(e + 1);
    if (exp.front() == '-') {
      out.push_back('-');
      exp.remove_prefix(1);
    } else if (exp.front() == '+') {
      exp.remove_prefix(1);
    }
    while (exp.size() > 1 && exp.front() == '0') exp.remove_prefix(1);
    out.append(exp);
    return;
  }
  const auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  const std::string_view fixed(buf, r.ptr - buf);
  out.append(fixed);
  if (fixed.find('.') == std::string_view::npos) out += ".0";
}

std::string_view kind_name(TokKind k) noexcept {
  static constexpr std::string_view names[] = {
      "Number",    "Text",  "Bool",   "Error",  "Word",   "Sheet",  "Func",
      "Struct",    "Op",    "LParen", "RParen", "LBrace", "RBrace", "Comma",
      "Semicolon", "Colon", "Trim",   "Space",  "Eof",
  };
  return names[static_cast<std::size_t>(k)];
}

}  // namespace

namespace {

std::string resolve_doubled(std::string_view s, char quote) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    out.push_back(s[i]);
    if (s[i] == quote && i + 1 < s.size() && s[i + 1] == quote) ++i;
  }
  return out;
}

}  // namespace

std::string Tok::text() const {
  if (!doubled) return std::string(raw);
  return resolve_doubled(raw, kind == TokKind::Text ? '"' : '\'');
}

std::string Tok::last_name() const {
  if (!doubled) return std::string(last);
  return resolve_doubled(last, '\'');
}

bool operator==(const Tok& a, const Tok& b) {
  if (a.kind != b.kind) return false;
  switch (a.kind) {
    case TokKind::Number:
      return a.number == b.number;
    case TokKind::Bool:
      return a.boolean == b.boolean;
    case TokKind::Error:
      return a.error == b.error;
    case TokKind::Text:
      return !a.doubled && !b.doubled ? a.raw == b.raw : a.text() == b.text();
    case TokKind::Word:
    case TokKind::Func:
    case TokKind::Struct:
    case TokKind::Op:
      return a.raw == b.raw;
    case TokKind::Sheet:
      if (a.has_last != b.has_last) return false;
      if (!a.doubled && !b.doubled) return a.raw == b.raw && a.last == b.last;
      return a.text() == b.text() && a.last_name() == b.last_name();
    case TokKind::Trim:
      return a.trim == b.trim;
    default:
      return true;
  }
}

std::string Tok::display() const {
  std::string out(kind_name(kind));
  switch (kind) {
    case TokKind::Number:
      out.push_back('(');
      append_number(out, number);
      out.push_back(')');
      break;
    case TokKind::Text:
      out.push_back('(');
      core::utf8_append_debug_quoted(out, doubled ? text() : raw);
      out.push_back(')');
      break;
    case TokKind::Bool:
      out += boolean ? "(true)" : "(false)";
      break;
    case TokKind::Error:
      out.push_back('(');
      out += kErrorNames[static_cast<std::size_t>(error)];
      out.push_back(')');
      break;
    case TokKind::Word:
    case TokKind::Func:
    case TokKind::Struct:
    case TokKind::Op:
      out.push_back('(');
      core::utf8_append_debug_quoted(out, raw);
      out.push_back(')');
      break;
    case TokKind::Sheet:
      out.push_back('(');
      core::utf8_append_debug_quoted(out, doubled ? text() : raw);
      out += ", ";
      if (has_last) {
        out += "Some(";
        core::utf8_append_debug_quoted(out, doubled ? last_name() : last);
        out.push_back(')');
      } else {
        out += "None";
      }
      out.push_back(')');
      break;
    case TokKind::Trim:
      out += trim == TrimMode::Leading    ? "(Leading)"
             : trim == TrimMode::Trailing ? "(Trailing)"
                                          : "(All)";
      break;
    default:
      break;
  }
  return out;
}

std::expected<std::vector<Token>, LexError> tokenize_locale(std::string_view text,
                                                            bool comma_decimal) {
  std::vector<Token> out;
  if (auto err = Lexer(text, comma_decimal, out).run()) return std::unexpected(std::move(*err));
  return out;
}

std::optional<LexError> tokenize_into(std::string_view text, bool comma_decimal,
                                      std::vector<Token>& out) {
  return Lexer(text, comma_decimal, out).run();
}

bool is_word_char(char32_t c) noexcept {
  if (c < 0x80) return kAsciiWord[c];
  return utf8::is_alphabetic(c) || utf8::is_numeric(c);
}

bool is_range_end(std::string_view w) noexcept {
  std::size_t k = 0;
  if (k < w.size() && w[k] == '$') ++k;
  const std::size_t letters_start = k;
  while (k < w.size() && is_ascii_alpha(static_cast<unsigned char>(w[k]))) ++k;
  const std::size_t letters = k - letters_start;
  if (letters > 3) return false;
  if (letters > 0) {
    if (k == w.size()) return true;
    if (w[k] == '$') ++k;
  }
  const std::size_t digits_start = k;
  while (k < w.size() && is_ascii_digit(static_cast<unsigned char>(w[k]))) ++k;
  return k > digits_start && k == w.size();
}

}  // namespace tabrix::formula
