#include "tabrix/core/addr.hpp"

#include <unicode/uchar.h>

#include <algorithm>
#include <array>

#include "fmt/format.h"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::core {

namespace {

constexpr std::uint32_t letter_value(char c) noexcept {
  return c >= 'a' ? static_cast<std::uint32_t>(c - 'a') + 1
                  : static_cast<std::uint32_t>(c - 'A') + 1;
}

// A malformed byte reads as U+FFFD, which is neither a letter nor a number.
bool is_name_char(char32_t cp) noexcept {
  if (cp < 0x80) return is_ascii_alpha(cp) || is_ascii_digit(cp) || cp == '.' || cp == '_';
  if (u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_ALPHABETIC)) return true;
  const std::int8_t t = u_charType(static_cast<UChar32>(cp));
  return t == U_DECIMAL_DIGIT_NUMBER || t == U_LETTER_NUMBER || t == U_OTHER_NUMBER;
}

// R1C1 shape: R digits*, then C digits*, at least one of the two parts present.
bool looks_like_r1c1(std::string_view s) noexcept {
  std::size_t i = 0;
  bool any = false;
  if (i < s.size() && (s[i] == 'R' || s[i] == 'r')) {
    any = true;
    ++i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
  }
  if (i < s.size() && (s[i] == 'C' || s[i] == 'c')) {
    any = true;
    ++i;
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
  }
  return any && i == s.size();
}

std::string_view strip_dollar(std::string_view s) noexcept {
  if (!s.empty() && s.front() == '$') s.remove_prefix(1);
  return s;
}

// A whole-row side: optional `$` then digits only, any number of leading zeros. Values are
// range-checked digit by digit, so a long number fails instead of wrapping into the grid.
std::optional<std::uint32_t> parse_row_side(std::string_view s) noexcept {
  s = strip_dollar(s);
  if (s.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : s) {
    if (!is_ascii_digit(c)) return std::nullopt;
    v = v * 10 + static_cast<std::uint32_t>(c - '0');
    if (v > kMaxRows) return std::nullopt;
  }
  if (v == 0) return std::nullopt;
  return v - 1;
}

void append_decimal(std::string& out, std::uint64_t v) {
  std::array<char, 20> digits;
  std::size_t n = digits.size();
  do {
    digits[--n] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v > 0);
  out.append(digits.data() + n, digits.size() - n);
}

}  // namespace

// --- Columns ------------------------------------------------------------------------------

void append_col_letters(std::string& out, std::uint32_t col) {
  // 2^32 needs seven letters; 64-bit arithmetic keeps col + 1 from wrapping.
  std::array<char, 8> buf;
  std::size_t n = buf.size();
  std::uint64_t v = std::uint64_t{col} + 1;
  while (v > 0) {
    --v;
    buf[--n] = static_cast<char>('A' + v % 26);
    v /= 26;
  }
  out.append(buf.data() + n, buf.size() - n);
}

std::string col_to_letters(std::uint32_t col) {
  std::string out;
  out.reserve(3);
  append_col_letters(out, col);
  return out;
}

std::optional<std::uint32_t> letters_to_col(std::string_view letters) noexcept {
  if (letters.empty() || letters.size() > 3) return std::nullopt;
  std::uint32_t n = 0;
  for (char c : letters) {
    if (!is_ascii_alpha(c)) return std::nullopt;
    n = n * 26 + letter_value(c);
  }
  if (n > kMaxCols) return std::nullopt;
  return n - 1;
}

// --- Cells --------------------------------------------------------------------------------

std::optional<A1Prefix> parse_a1_prefix(std::string_view text) noexcept {
  A1Prefix out;
  std::size_t i = 0;
  const std::size_t n = text.size();
  if (i < n && text[i] == '$') {
    out.col_absolute = true;
    ++i;
  }
  if (i == n) return std::nullopt;
  const std::size_t letters_at = i;
  while (i < n && is_ascii_alpha(text[i])) ++i;
  const std::size_t letters = i - letters_at;
  // A fourth letter fails the whole run rather than being left in the rest.
  if (letters < 1 || letters > 3) return std::nullopt;
  std::uint32_t col = 0;
  for (std::size_t k = letters_at; k < i; ++k) col = col * 26 + letter_value(text[k]);
  if (col > kMaxCols) return std::nullopt;
  out.col = col - 1;

  if (i == n) return std::nullopt;
  if (text[i] == '$') {
    out.row_absolute = true;
    ++i;
  }
  const std::size_t digits_at = i;
  while (i < n && is_ascii_digit(text[i])) ++i;
  const std::size_t digits = i - digits_at;
  if (digits < 1 || digits > 7) return std::nullopt;
  std::uint32_t row = 0;
  for (std::size_t k = digits_at; k < i; ++k)
    row = row * 10 + static_cast<std::uint32_t>(text[k] - '0');
  if (row < 1 || row > kMaxRows) return std::nullopt;
  out.row = row - 1;
  out.rest = text.substr(i);
  return out;
}

std::optional<CellRef> CellRef::parse(std::string_view text) noexcept {
  const auto p = parse_a1_prefix(text);
  if (!p || !p->rest.empty()) return std::nullopt;
  return CellRef{p->row, p->col};
}

void CellRef::append_a1(std::string& out) const {
  append_col_letters(out, col);
  append_decimal(out, std::uint64_t{row} + 1);
}

std::string CellRef::a1() const {
  std::string out;
  append_a1(out);
  return out;
}

// --- Ranges -------------------------------------------------------------------------------

std::optional<RangeRef> RangeRef::parse(std::string_view text) noexcept {
  text = trim_white_space(text);
  const std::size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const auto c = CellRef::parse(text);
    if (!c) return std::nullopt;
    return RangeRef::cell(*c);
  }
  const std::string_view left = text.substr(0, colon);
  const std::string_view right = text.substr(colon + 1);

  {
    const auto a = CellRef::parse(left);
    const auto b = a ? CellRef::parse(right) : std::nullopt;
    if (a && b) {
      return RangeRef{{std::min(a->row, b->row), std::min(a->col, b->col)},
                      {std::max(a->row, b->row), std::max(a->col, b->col)}};
    }
  }
  {
    const auto a = letters_to_col(strip_dollar(left));
    const auto b = a ? letters_to_col(strip_dollar(right)) : std::nullopt;
    if (a && b) {
      return RangeRef{{0, std::min(*a, *b)}, {kLastRow, std::max(*a, *b)}};
    }
  }
  {
    const auto a = parse_row_side(left);
    const auto b = a ? parse_row_side(right) : std::nullopt;
    if (a && b) {
      return RangeRef{{std::min(*a, *b), 0}, {std::max(*a, *b), kLastCol}};
    }
  }
  return std::nullopt;
}

void RangeRef::append_a1(std::string& out) const {
  const bool all_cols = is_whole_rows();
  const bool all_rows = is_whole_columns();
  if (all_cols && !all_rows) {
    append_decimal(out, std::uint64_t{start.row} + 1);
    out.push_back(':');
    append_decimal(out, std::uint64_t{end.row} + 1);
    return;
  }
  if (all_rows && !all_cols) {
    append_col_letters(out, start.col);
    out.push_back(':');
    append_col_letters(out, end.col);
    return;
  }
  start.append_a1(out);
  if (start == end) return;
  out.push_back(':');
  end.append_a1(out);
}

std::string RangeRef::a1() const {
  std::string out;
  append_a1(out);
  return out;
}

std::string debug_text(const CellRef& c) {
  return fmt::format("CellRef {{ row: {}, col: {} }}", c.row, c.col);
}

std::string debug_text(const RangeRef& r) {
  return fmt::format("RangeRef {{ start: {}, end: {} }}", debug_text(r.start), debug_text(r.end));
}

// --- Sheet names --------------------------------------------------------------------------

bool sheet_needs_quotes(std::string_view name) noexcept {
  if (name.empty()) return true;
  if (is_ascii_digit(name.front()) || name.front() == '.') return true;
  for (std::size_t i = 0; i < name.size();) {
    const Utf8Char c = utf8_decode_lenient(name, i);
    if (!is_name_char(c.code)) return true;
    i += c.length;
  }
  // Names that a formula would read as a reference or a boolean.
  if (const auto p = parse_a1_prefix(name); p && p->rest.empty()) return true;
  if (looks_like_r1c1(name)) return true;
  return ascii_iequals(name, "TRUE") || ascii_iequals(name, "FALSE");
}

std::string quote_sheet(std::string_view name) {
  if (!sheet_needs_quotes(name)) return std::string(name);
  std::string out;
  out.reserve(name.size() + 2);
  out.push_back('\'');
  for (char c : name) {
    if (c == '\'') out.push_back('\'');
    out.push_back(c);
  }
  out.push_back('\'');
  return out;
}

std::string unquote_sheet(std::string_view text) {
  text = trim_white_space(text);
  if (text.size() < 2 || text.front() != '\'' || text.back() != '\'') return std::string(text);
  const std::string_view inner = text.substr(1, text.size() - 2);
  std::string out;
  out.reserve(inner.size());
  for (std::size_t i = 0; i < inner.size(); ++i) {
    out.push_back(inner[i]);
    if (inner[i] == '\'' && i + 1 < inner.size() && inner[i + 1] == '\'') ++i;
  }
  return out;
}

SheetSplit split_sheet(std::string_view text) {
  const std::size_t bang = text.rfind('!');
  if (bang == std::string_view::npos) return {std::nullopt, text};
  return {unquote_sheet(text.substr(0, bang)), text.substr(bang + 1)};
}

}  // namespace tabrix::core
