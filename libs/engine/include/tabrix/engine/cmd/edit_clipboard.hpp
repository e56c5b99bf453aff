#pragma once
// The engine's own clipboard: copy and cut take a snapshot (never a copy of the workbook
// for one rectangle), paste either hands that snapshot to paste special or types foreign
// text cell by cell. The system clipboard is the shell's; the engine only sees its text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"

namespace tabrix::model {
class Cell;
struct Workbook;
}  // namespace tabrix::model

namespace tabrix::engine::io::clip_html {

// One cell of the table another program put on the clipboard as HTML.
struct HtmlCell {
  std::optional<double> number;  // the source marked the cell as a number (x:num, sdval)
  std::string text;              // the visible text
};
using HtmlGrid = std::vector<std::vector<std::optional<HtmlCell>>>;

// The document readers own the HTML parser; until it is here no table is found, and every
// foreign field keeps what typed input made of it.
HtmlGrid table_cells(std::string_view html, std::size_t rows, std::size_t cols);
// Visible text compared without the white space HTML does not keep.
std::string normalized(std::string_view text);
// A number format rendering `number` as `text`; none known yet.
std::optional<std::string> format_for(double number, std::string_view text);
// The styled HTML table of a copied block; none yet.
std::optional<std::string> range_html(const model::Workbook& wb, std::size_t sheet,
                                      core::RangeRef block, std::string_view text);

}  // namespace tabrix::engine::io::clip_html

namespace tabrix::engine::cmd::edit::clipboard {

using Grid = std::vector<std::vector<std::string>>;

// Tab-separated text as a grid of fields: carriage returns dropped, quoted fields undone
// where a stray quote shows they were not quoting. At most `max_rows` × `max_cols` fields
// are kept; the rest of the text is still read so quoting stays in step.
Grid split_text(std::string_view text, std::size_t max_rows = core::kMaxRows,
                std::size_t max_cols = core::kMaxCols);

// A text field the HTML recorded as a number with the same visible text becomes that number
// (with a General cell's format taken from the text), unless the cell is formatted as text.
void numeric_from_html(model::Cell& cell, std::string_view field,
                       const std::optional<io::clip_html::HtmlCell>& html, model::Workbook& wb);

// Bands in the same rows (joined left to right) or the same columns (top to bottom) become
// one block of values in a private copy of the workbook; none when they cannot be joined.
std::optional<std::pair<core::Shared<model::Workbook>, core::RangeRef>> slide_together(
    const core::Shared<model::Workbook>& wb, std::size_t sheet,
    const std::vector<core::RangeRef>& bands);

Result copy(Session& session, const Json& params);
Result cut(Session& session, const Json& params);
Result clear_clipboard(Session& session, const Json& params);
Result paste(Session& session, const Json& params);

}  // namespace tabrix::engine::cmd::edit::clipboard

namespace tabrix::engine::cmd::edit::paste_special {

Result paste_special(Session& session, const Json& params);

}  // namespace tabrix::engine::cmd::edit::paste_special
