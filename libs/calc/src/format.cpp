// R1C1 text to A1 text, and the CELL("format") categories.

#include "tabrix/calc/format.hpp"

#include <fmt/format.h>

#include <cstdint>
#include <limits>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/ascii.hpp"

namespace tabrix::calc::format {

using core::CellError;

namespace {

// One converted item: a zero-based position and whether it was written absolute.
struct Item {
  std::uint32_t pos = 0;
  bool absolute = false;
};
// Nothing: not R1C1 text; an error: an item outside the grid.
using ItemOutcome = std::expected<std::optional<Item>, CellError>;

// Decimal digits only, at least one, into `out` without overflow.
template <class Int>
bool read_digits(std::string_view s, Int& out) noexcept {
  if (s.empty()) return false;
  Int v = 0;
  for (char c : s) {
    if (!core::is_ascii_digit(c)) return false;
    if (__builtin_mul_overflow(v, Int{10}, &v) || __builtin_add_overflow(v, Int(c - '0'), &v))
      return false;
  }
  out = v;
  return true;
}

ItemOutcome item(std::string_view s, std::uint32_t base, std::uint32_t limit) {
  if (s.empty()) return Item{base, false};
  if (s.front() == '[') {
    if (s.size() < 3 || s.back() != ']') return std::nullopt;
    std::string_view inner = s.substr(1, s.size() - 2);
    bool negative = false;
    if (inner.front() == '+' || inner.front() == '-') {
      negative = inner.front() == '-';
      inner.remove_prefix(1);
    }
    // Read as a negative magnitude so that the most negative offset still fits.
    std::uint64_t magnitude = 0;
    if (!read_digits(inner, magnitude)) return std::nullopt;
    constexpr std::uint64_t kMaxPositive = std::numeric_limits<std::int64_t>::max();
    if (magnitude > kMaxPositive + (negative ? 1 : 0)) return std::nullopt;
    // |offset| beyond the grid is outside it whatever the base.
    if (magnitude >= limit) return std::unexpected(CellError::Ref);
    std::int64_t pos =
        static_cast<std::int64_t>(base) +
        (negative ? -static_cast<std::int64_t>(magnitude) : static_cast<std::int64_t>(magnitude));
    if (pos < 0 || pos >= static_cast<std::int64_t>(limit)) return std::unexpected(CellError::Ref);
    return Item{static_cast<std::uint32_t>(pos), false};
  }
  if (s.front() == '+') s.remove_prefix(1);
  std::uint32_t n = 0;
  if (!read_digits(s, n)) return std::nullopt;
  if (n == 0 || n > limit) return std::unexpected(CellError::Ref);
  return Item{n - 1, true};
}

using PartOutcome = std::expected<std::optional<std::string>, CellError>;

PartOutcome part(std::string_view text, std::uint32_t row, std::uint32_t col) {
  std::string up(text);
  for (char& c : up) c = core::ascii_upper(c);
  if (up.empty() || up.front() != 'R') return std::nullopt;
  std::size_t c_at = up.find('C', 1);
  if (c_at == std::string::npos) return std::nullopt;
  std::string_view view(up);
  ItemOutcome r = item(view.substr(1, c_at - 1), row, core::kMaxRows);
  if (!r) return std::unexpected(r.error());
  if (!*r) return std::nullopt;
  ItemOutcome c = item(view.substr(c_at + 1), col, core::kMaxCols);
  if (!c) return std::unexpected(c.error());
  if (!*c) return std::nullopt;
  return fmt::format("{}{}{}{}", (*c)->absolute ? "$" : "", core::col_to_letters((*c)->pos),
                     (*r)->absolute ? "$" : "", std::uint64_t{(*r)->pos} + 1);
}

}  // namespace

std::expected<std::optional<std::string>, CellError> r1c1_to_a1(std::string_view text,
                                                                std::uint32_t row,
                                                                std::uint32_t col) {
  std::string prefix;
  std::string_view ref = text;
  if (std::size_t bang = text.rfind('!'); bang != std::string_view::npos) {
    prefix = fmt::format("{}!", text.substr(0, bang));
    ref = text.substr(bang + 1);
  }
  std::size_t colon = ref.find(':');
  PartOutcome first = part(ref.substr(0, colon), row, col);
  if (colon == std::string_view::npos) {
    if (!first) return std::unexpected(first.error());
    if (!*first) return std::nullopt;
    return prefix + **first;
  }
  PartOutcome second = part(ref.substr(colon + 1), row, col);
  if (!first) return std::unexpected(first.error());
  if (!second) return std::unexpected(second.error());
  if (!*first || !*second) return std::nullopt;
  return fmt::format("{}{}:{}", prefix, **first, **second);
}

std::size_t decimals(std::string_view code) noexcept {
  std::size_t dot = code.find('.');
  if (dot == std::string_view::npos) return 0;
  std::size_t n = 0;
  for (std::size_t i = dot + 1; i < code.size() && code[i] == '0'; ++i) ++n;
  return n;
}

std::string cell_format_code(std::string_view code) {
  std::string low(code);
  for (char& c : low) c = core::ascii_lower(c);
  auto has = [&](char c) { return low.find(c) != std::string::npos; };
  std::size_t d = decimals(low);
  if (low == "general") return "G";
  if (has('%')) return fmt::format("P{}", d);
  if (has('e') && has('0')) return fmt::format("S{}", d);
  if (has('$')) return fmt::format("C{}", d);
  if (has('y') || has('d')) return "D1";
  if (has('h')) return "D9";
  if (has(',')) return fmt::format(",{}", d);
  return fmt::format("F{}", d);
}

}  // namespace tabrix::calc::format
