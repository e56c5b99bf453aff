#include "tabrix/model/sheet.hpp"

#include <algorithm>

namespace tabrix::model {

namespace {

constexpr bool contains(const core::RangeRef& r, std::uint32_t row, std::uint32_t col) noexcept {
  return r.start.row <= row && row <= r.end.row && r.start.col <= col && col <= r.end.col;
}

}  // namespace

// --- Cells ---------------------------------------------------------------------------------

core::Value Sheet::value(std::uint32_t row, std::uint32_t col) const {
  if (const Cell* cell = cells.get(row, col)) {
    if (!cell->value.is_empty()) return cell->value;
    // A formula that computed nothing shows nothing, whatever a spill left there.
    if (cell->has_formula()) return {};
  }
  auto it = spill_values.find(core::CellRef{row, col});
  return it == spill_values.end() ? core::Value() : it->second;
}

std::uint32_t Sheet::style_id(std::uint32_t row, std::uint32_t col) const {
  if (const Cell* cell = cells.get(row, col)) return cell->style;
  if (auto it = rows.find(row); it != rows.end() && it->second.style) return *it->second.style;
  if (auto it = cols.find(col); it != cols.end() && it->second.style) return *it->second.style;
  return 0;
}

void Sheet::set_cell(std::uint32_t row, std::uint32_t col, Cell cell) {
  cell_pictures.erase(core::CellRef{row, col});
  cells.set(row, col, std::move(cell));
}

void Sheet::set_value(std::uint32_t row, std::uint32_t col, core::Value v) {
  const std::uint32_t style = style_id(row, col);
  set_cell(row, col, Cell(std::move(v), style));
}

void Sheet::set_style(std::uint32_t row, std::uint32_t col, std::uint32_t style) {
  Cell cell;
  if (const Cell* stored = cells.get(row, col)) cell = *stored;
  cell.style = style;
  // Not through set_cell: restyling keeps the picture in the cell.
  cells.set(row, col, std::move(cell));
}

void Sheet::set_picture(std::uint32_t row, std::uint32_t col, core::Shared<CellPicture> picture) {
  const std::uint32_t style = style_id(row, col);
  cells.set(row, col, Cell(core::Value::error(core::CellError::Value), style));
  cell_pictures.insert_or_assign(core::CellRef{row, col}, std::move(picture));
}

std::vector<TakenCell> Sheet::take_cells(core::RangeRef range) {
  for (auto it = cell_pictures.lower_bound(range.start);
       it != cell_pictures.end() && it->first.row <= range.end.row;) {
    if (contains(range, it->first.row, it->first.col))
      it = cell_pictures.erase(it);
    else
      ++it;
  }
  std::vector<core::CellRef> at;
  for (const auto& entry : cells.iter_range(range)) at.push_back(entry.at);
  std::vector<TakenCell> taken;
  taken.reserve(at.size());
  for (const core::CellRef& pos : at)
    if (auto cell = cells.remove(pos.row, pos.col)) taken.emplace_back(pos, std::move(*cell));
  return taken;
}

// --- Lookups ---------------------------------------------------------------------------------

const Table* Sheet::table_at(std::uint32_t row, std::uint32_t col) const noexcept {
  for (const Table& t : tables)
    if (contains(t.range, row, col)) return &t;
  return nullptr;
}

std::optional<core::RangeRef> Sheet::merge_at(std::uint32_t row, std::uint32_t col) const noexcept {
  for (const core::RangeRef& m : merges)
    if (contains(m, row, col)) return m;
  return std::nullopt;
}

bool Sheet::has_filter_button(std::uint32_t row, std::uint32_t col) const noexcept {
  const auto in_header = [row, col](const core::RangeRef& r) {
    return row == r.start.row && r.start.col <= col && col <= r.end.col;
  };
  if (autofilter && in_header(autofilter->range)) return true;
  for (const Table& t : tables)
    if (t.header_row && t.filter_button && in_header(t.range)) return true;
  return false;
}

std::optional<core::CellRef> Sheet::spill_anchor(std::uint32_t row,
                                                 std::uint32_t col) const noexcept {
  const core::CellRef at{row, col};
  for (const auto& [anchor, range] : spill_ranges)
    if (anchor != at && contains(range, row, col)) return anchor;
  return std::nullopt;
}

std::optional<core::RangeRef> Sheet::used_range() const noexcept {
  std::optional<core::RangeRef> used = cells.used_range();
  for (const auto& [anchor, range] : spill_ranges) {
    if (!used) {
      used = range;
      continue;
    }
    used->start.row = std::min(used->start.row, range.start.row);
    used->start.col = std::min(used->start.col, range.start.col);
    used->end.row = std::max(used->end.row, range.end.row);
    used->end.col = std::max(used->end.col, range.end.col);
  }
  return used;
}

std::uint32_t Sheet::last_contiguous_nonempty(std::uint32_t col, std::uint32_t first_row,
                                              std::uint32_t last_row) const {
  if (first_row > last_row) return first_row - 1;
  std::uint32_t row = first_row;
  for (;;) {
    // Stored values go in one step per band; spilled values one row at a time.
    if (auto run = cells.contiguous_value_run(row, col, last_row)) {
      if (*run >= last_row) return last_row;
      row = *run + 1;
      continue;
    }
    if (value(row, col).is_empty()) return row == 0 ? 0 : row - 1;
    if (row == last_row) return last_row;
    ++row;
  }
}

bool Sheet::valid_chart_sheet() const noexcept {
  if (!chart_sheet) return true;
  return charts.size() == 1 && !cells.used_range() && rows.empty() && cols.empty() && !freeze &&
         cell_pictures.empty() && edit_ranges.empty() && images.empty() && shapes.empty() &&
         models3d.empty() && tables.empty() && pivots.empty() && !autofilter &&
         validations.empty() && cond_formats.empty() && comments.empty() && hyperlinks.empty() &&
         sparklines.empty() && slicers.empty() && merges.empty();
}

}  // namespace tabrix::model
