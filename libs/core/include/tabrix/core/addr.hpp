#pragma once
// Cell and range addresses of a worksheet, their A1 text and sheet names in references.
//
// Rows and columns count from zero inside the program; the A1 text counts rows from one.
// The types do not enforce the grid: only the A1 readers and the JSON range reader do.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace tabrix::core {

inline constexpr std::uint32_t kMaxRows = 1'048'576;
inline constexpr std::uint32_t kMaxCols = 16'384;
inline constexpr std::uint32_t kLastRow = kMaxRows - 1;
inline constexpr std::uint32_t kLastCol = kMaxCols - 1;

struct CellRef {
  std::uint32_t row = 0;
  std::uint32_t col = 0;

  friend constexpr bool operator==(const CellRef&, const CellRef&) = default;
  // Row first, then column, both unsigned: the row-major order of cell maps.
  friend constexpr auto operator<=>(const CellRef&, const CellRef&) = default;

  constexpr bool in_grid() const noexcept { return row < kMaxRows && col < kMaxCols; }

  // One whole A1 cell: `$` markers are accepted and dropped, letters in either case,
  // nothing trimmed.
  static std::optional<CellRef> parse(std::string_view text) noexcept;
  // B3 for row 2, column 1; never a `$`.
  std::string a1() const;
  void append_a1(std::string& out) const;
};

struct RangeRef {
  CellRef start;  // top-left
  CellRef end;    // bottom-right

  friend constexpr bool operator==(const RangeRef&, const RangeRef&) = default;
  friend constexpr auto operator<=>(const RangeRef&, const RangeRef&) = default;

  static constexpr RangeRef cell(CellRef c) noexcept { return {c, c}; }

  // Ordered corners inside the grid: what every parsed or JSON-read range satisfies.
  constexpr bool is_valid() const noexcept {
    return start.row <= end.row && start.col <= end.col && end.row < kMaxRows && end.col < kMaxCols;
  }
  constexpr bool is_single_cell() const noexcept { return start == end; }
  constexpr bool is_whole_columns() const noexcept { return start.row == 0 && end.row == kLastRow; }
  constexpr bool is_whole_rows() const noexcept { return start.col == 0 && end.col == kLastCol; }

  // Spans are 64-bit so that a range over the full 32-bit axis (2^32 rows) is counted
  // rather than wrapped to zero; reversed corners count as zero.
  constexpr std::uint64_t row_count() const noexcept {
    return end.row < start.row ? 0 : std::uint64_t{end.row} - start.row + 1;
  }
  constexpr std::uint64_t col_count() const noexcept {
    return end.col < start.col ? 0 : std::uint64_t{end.col} - start.col + 1;
  }
  // Rows × columns; nothing when the product does not fit 64 bits (only possible for
  // ranges far outside the grid).
  constexpr std::optional<std::uint64_t> cell_count() const noexcept {
    std::uint64_t out = 0;
    if (__builtin_mul_overflow(row_count(), col_count(), &out)) return std::nullopt;
    return out;
  }

  // Any A1 form: cell, cell:cell, columns (A:C), rows (1:5); reversed corners are ordered;
  // white space around the whole text is ignored.
  static std::optional<RangeRef> parse(std::string_view text) noexcept;
  // The shortest A1 form: 5:5, C:C, B3 or A1:B10; never a `$`.
  std::string a1() const;
  void append_a1(std::string& out) const;
};

// Column letters A..Z, AA..; defined for every 32-bit value (16,384 gives XFE).
std::string col_to_letters(std::uint32_t col);
void append_col_letters(std::string& out, std::uint32_t col);
// One to three ASCII letters in either case naming a column from A to XFD.
std::optional<std::uint32_t> letters_to_col(std::string_view letters) noexcept;

struct A1Prefix {
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  bool col_absolute = false;
  bool row_absolute = false;
  std::string_view rest;  // the text after the reference, a view into the input
};
// One A1 cell at the start of the text.
std::optional<A1Prefix> parse_a1_prefix(std::string_view text) noexcept;

// Log and message text: CellRef { row: 2, col: 1 }.
std::string debug_text(const CellRef& c);
std::string debug_text(const RangeRef& r);

// --- Sheet names in front of a reference -------------------------------------------------

bool sheet_needs_quotes(std::string_view name) noexcept;
// 'My Sheet', 'Bob''s', or the name unchanged when it can stand bare.
std::string quote_sheet(std::string_view name);
// Inverse of quote_sheet; lenient about surrounding white space and stray apostrophes.
std::string unquote_sheet(std::string_view text);

struct SheetSplit {
  std::optional<std::string> sheet;  // unquoted; empty for "!A1", none without a mark
  std::string_view rest;             // after the last exclamation mark, untrimmed
};
SheetSplit split_sheet(std::string_view text);

// --- JSON forms -------------------------------------------------------------------------
// {"row": 2, "col": 1} and {"start": {...}, "end": {...}}, members in that order. Readers
// also take the array forms [2, 1] and [start, end] and members in any order. A cell is
// not checked against the grid; a range must have ordered corners inside it.

class JsonWriter;
class JsonIn;

// The unchecked corners of a range as read from JSON, before the grid check.
struct RangeRefFields {
  CellRef start;
  CellRef end;
};

inline constexpr std::string_view kInvalidRangeMessage =
    "Invalid range: corners must be ordered and within the worksheet";

void json_write(JsonWriter& w, const CellRef& cell);
void json_write(JsonWriter& w, const RangeRef& range);
std::expected<void, std::string> json_read(JsonIn& in, CellRef& out);
std::expected<void, std::string> json_read(JsonIn& in, RangeRefFields& out);
// Refuses reversed or out-of-grid corners with kInvalidRangeMessage; never swaps them.
std::expected<void, std::string> json_read(JsonIn& in, RangeRef& out);
// The same objects in an in-memory document tree.
void to_json(nlohmann::json& j, const CellRef& cell);
void to_json(nlohmann::json& j, const RangeRef& range);

}  // namespace tabrix::core

template <>
struct std::hash<tabrix::core::CellRef> {
  std::size_t operator()(const tabrix::core::CellRef& c) const noexcept {
    return std::hash<std::uint64_t>{}((std::uint64_t{c.row} << 32) | c.col);
  }
};

template <>
struct std::hash<tabrix::core::RangeRef> {
  std::size_t operator()(const tabrix::core::RangeRef& r) const noexcept {
    std::size_t h = std::hash<tabrix::core::CellRef>{}(r.start);
    return h ^ (std::hash<tabrix::core::CellRef>{}(r.end) + 0x9e3779b97f4a7c15ULL + (h << 6) +
                (h >> 2));
  }
};
