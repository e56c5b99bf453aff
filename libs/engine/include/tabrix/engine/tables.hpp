#pragma once
// Sheet tables after an edit, and their looks.
//
// `sync_headers` runs inside every edit transaction, after the change and before the
// checks and the recalculation. It keeps each table's column names equal to what the
// header cells show: a header becomes a unique name within its table (sales, sales2,
// sales3, …; an empty header "Column3"), the cell is rewritten as that text, and formulas
// that named a renamed column follow it. It costs nothing when no sheet has a table, and
// outside a structural change it looks only at changed cells that fall in header rows;
// the workbook-wide formula pass, and the full recalculation it forces, happen only when a
// name really changed (a change of ASCII case alone does not count).
//
// `look` and `table_cell_style` give the painters a cell's appearance under a table's
// named style; theme colours stay unresolved for whoever paints them.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>

#include "tabrix/model/color.hpp"

namespace tabrix::model {
struct Workbook;
struct Table;
struct Style;
}  // namespace tabrix::model

namespace tabrix::engine::cmd {
struct Ctx;
}

namespace tabrix::engine::tables {

void sync_headers(cmd::Ctx& ctx);

struct TableStyleLook {
  model::Color header_font;
  std::optional<model::Color> header_fill;
  std::optional<model::Color> band_fill;
  std::optional<model::Color> body_fill;
  std::optional<model::Color>
      header_line;  // under the header; "Light" styles also under the last row
  std::optional<model::Color> totals_line;  // double, over the totals row
  bool header_bold = true;

  friend bool operator==(const TableStyleLook&, const TableStyleLook&) = default;
};

// ("Light" | "Medium" | "Dark", number ≥ 1); a name of no family is ("Medium", 2).
std::pair<std::string_view, std::uint32_t> parse_style_name(std::string_view name);
TableStyleLook look(std::string_view name);
// The cell's own style with the table style's header, band, body, totals and first/last
// column rules laid over it.
model::Style table_cell_style(const model::Workbook& wb, std::size_t sheet,
                              const model::Table& table, std::uint32_t row, std::uint32_t col);

}  // namespace tabrix::engine::tables
