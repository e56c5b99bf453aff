#pragma once
// The text forms in which features hand addresses over: in results and listings, stored
// models and package attributes.
//
//   cell text       B3                 (CellRef::a1)
//   range text      A1:C10, C:E, 5:7   (RangeRef::a1)
//   qualified text  'My Sheet'!B3      (quoted sheet name, "!", cell or range text)
//   absolute text   Sheet1!$A$1:$B$4   (always corners, never the row or column shapes)
//   comma list      A1:B2,D4           (joined by a single comma, no space)
//   space list      A1:B2 D4           (read only; separated by runs of white space)

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"

namespace tabrix::core {

// --- Writing ------------------------------------------------------------------------------

std::string qualified_text(std::string_view sheet, CellRef cell);
std::string qualified_text(std::string_view sheet, const RangeRef& range);

// One corner for a single cell (Sheet1!$B$3), both corners otherwise; whole columns come
// out as their corner cells ($C$1:$C$1048576).
std::string absolute_text(std::string_view sheet, const RangeRef& range);

// Both corners always, even for one cell (A1:A1) or a whole row (A2:XFD2).
std::string corner_text(CellRef first, CellRef last);

std::string comma_list(std::span<const std::string> items);
// B2,B3,C7: one item per cell, in the order given; neighbours are not merged.
std::string cell_list_text(std::span<const CellRef> cells);
// A1:B5,D7: range texts without a sheet name.
std::string range_list_text(std::span<const RangeRef> ranges);
// 'Q1 Data'!A1:B5,'Q1 Data'!D7: every item qualified with the same sheet.
std::string qualified_range_list(std::string_view sheet, std::span<const RangeRef> ranges);

// Rewrites a comma list of references as absolute texts on `sheet`: a sheet named in a
// piece is replaced by `sheet`, empty and unreadable pieces are dropped; the empty text
// when nothing reads.
std::string absolute_ref_list(std::string_view sheet, std::string_view refs);
// The inverse reading of a stored list: sheet names and dollar signs are removed from each
// piece and nothing is validated, so empty pieces keep their place (A1,,B2).
std::string bare_ref_list(std::string_view stored);

// One text per category level of a block: down columns gives one text per column
// (Data!A2:A4), along rows one per row (Data!A2:C2). `sheet` adds the qualified prefix.
// A block with reversed corners or outside the grid has no levels.
enum class LevelAxis : std::uint8_t { DownColumns, AlongRows };
std::vector<std::string> category_level_texts(std::optional<std::string_view> sheet,
                                              const RangeRef& block, LevelAxis axis);

// Members of an object keyed by cell text, pairing cells and numbers by position (the
// shorter list ends the pairing). Sorted by member name in byte order; a repeated cell
// keeps its later number; a number that is not finite becomes none (null).
std::vector<std::pair<std::string, std::optional<double>>> cell_value_members(
    std::span<const CellRef> cells, std::span<const double> numbers);

// --- Reading ------------------------------------------------------------------------------

// Every token of a space list read with RangeRef::parse; none when any token fails. An
// empty or blank text gives an empty list.
std::optional<std::vector<RangeRef>> parse_space_list(std::string_view text);

// Sheet names as a watched address or a user names them: ASCII letters without regard to
// case, every other character exactly.
bool sheet_names_match(std::string_view a, std::string_view b) noexcept;

// A watched address: the sheet named before the last "!" (none without a mark; the caller
// falls back to the active sheet when it is none or matches no sheet) and exactly one cell
// text after it, or the first cell when that does not read.
struct WatchAddress {
  std::optional<std::string> sheet;
  CellRef cell;
};
WatchAddress read_watch_address(std::string_view text);

// The four panes a sheet view's selection may belong to, by their names in packages.
enum class Pane : std::uint8_t { TopLeft, TopRight, BottomLeft, BottomRight };
std::string_view pane_name(Pane pane) noexcept;
// Exact names, letter case included.
std::optional<Pane> pane_from_name(std::string_view name) noexcept;

// The longest `sqref` text a selection keeps.
inline constexpr std::size_t kMaxSelectionRefBytes = 65'536;

// One selection of a sheet view, from its attributes. The range list is kept as text, a
// view into the `sqref` argument.
struct SelectionRead {
  Pane pane = Pane::TopLeft;
  std::string_view sqref;
  CellRef active_cell;
};
// None when the active cell is missing or not exactly one cell text, or the pane name is
// unknown (absent means top-left). A missing or overlong `sqref` keeps the empty text.
std::optional<SelectionRead> read_selection(std::optional<std::string_view> pane,
                                            std::optional<std::string_view> active_cell,
                                            std::optional<std::string_view> sqref) noexcept;

// Page outlines from a print-preview result: each element of its "pageList" array that is an
// object with a "range" string that reads as a range and a "page" integer that fits 32
// bits unsigned; every other element is skipped.
struct PageArea {
  RangeRef range;
  std::uint32_t page = 0;
};
std::vector<PageArea> read_page_areas(const nlohmann::json& preview_result);

// The most elements of an "invalid" array that are looked at.
inline constexpr std::size_t kMaxInvalidEntries = 100'000;
// Cells to circle from a validation-check result: the strings of its "invalid" array that
// are exactly one cell text; other elements are skipped.
std::vector<CellRef> read_invalid_cells(const nlohmann::json& check_result);

}  // namespace tabrix::core
