#pragma once
// The texts of cells: what the grid shows (`value_text`), what a sheet showing formulas
// shows (`cell_text`), what the editor starts from (`edit_text`) and what copy writes
// (`range_text`). Every caller that shows, copies, compares or measures a cell's text takes
// it from here, so that the grid, the clipboard, find and the writers never disagree.
//
// Everything reads immutable snapshots and needs no lock, except `parsed`: one process-wide
// cache of parsed number formats, locked only around its lookup and its insertion. Parsing
// runs outside the lock, so two threads may parse the same code at once and the later
// insertion wins with an equal format. The cache is bounded by emptying it whole past 4096
// codes rather than by tracking use: formats in use come back after one parse each.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "tabrix/core/addr.hpp"

namespace tabrix::core {
class Value;
}
namespace tabrix::numfmt {
class NumberFormat;
struct Formatted;
}  // namespace tabrix::numfmt
namespace tabrix::model {
struct Workbook;
struct Style;
}  // namespace tabrix::model

namespace tabrix::engine::display {

// The value under the number format of the position's style, in the workbook's format
// locale (empty reads as "en-US"); a fill character becomes one space.
std::string value_text(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                       std::uint32_t col);
std::string value_text_as(const model::Workbook& wb, const core::Value& value,
                          std::string_view code);
// The whole rendering, colour and fill included, for painters that lay the text out.
numfmt::Formatted format_style(const core::Value& value, const model::Style& style,
                               const model::Workbook& wb);
numfmt::NumberFormat parsed(std::string_view code);
// Codes held by the process-wide cache (for its bound).
std::size_t cached_formats();

// "=" and the formula on a sheet showing formulas (unless hidden), else the value text.
std::string cell_text(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                      std::uint32_t col);
// On a protected sheet, the hidden flag of the formula's cell, or of the anchor of the
// spill range the position lies in.
bool formula_hidden(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                    std::uint32_t col);
// Text that, typed back, stores the same value: dates as rendered when that reads back,
// else as yyyy-mm-dd hh:mm:ss; texts that would read as something else get an apostrophe.
// A formula hidden on a protected sheet starts empty, so the editor never reveals it.
std::string edit_text(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                      std::uint32_t col);

// Tab-separated cell texts, one line per visible row; fields holding a tab, line feed or
// double quote are quoted. Past 2,000,000 cells only the first 2000 rows × 1000 columns.
std::string range_text(const model::Workbook& wb, std::size_t sheet, core::RangeRef range);
inline constexpr std::uint64_t kRangeTextCells = 2'000'000;

// The report of a typed value that became something else: {"cell", "input", "stored"},
// input and stored text each cut to 32 characters with "…" appended when cut.
std::string cut_text(std::string_view text, std::size_t chars);

}  // namespace tabrix::engine::display
