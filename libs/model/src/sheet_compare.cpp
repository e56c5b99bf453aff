#include "tabrix/model/sheet.hpp"

namespace tabrix::model {

namespace {

bool pictures_equal(const core::CellMap<core::Shared<CellPicture>>& a,
                    const core::CellMap<core::Shared<CellPicture>>& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
    if (i->first != j->first) return false;
    // A picture holds no floats, so one shared record is equal to itself.
    if (i->second.same(j->second)) continue;
    if (!i->second || !j->second || !(*i->second == *j->second)) return false;
  }
  return true;
}

}  // namespace

namespace {

// The usual cell, a plain number in some style with nothing attached, is settled inline;
// anything else goes to the full cell equality.
bool same_cell(const Cell& x, const Cell& y) noexcept {
  if (x.style != y.style) return false;
  if (!x.has_extras() && !y.has_extras() && x.value.is_number() && y.value.is_number())
    return x.value.as_number() == y.value.as_number();
  return x == y;
}

bool rows_equal(const CellRow& x, const CellRow& y) noexcept {
  if (x.row() != y.row() || x.size() != y.size()) return false;
  const Cell* cx = x.cells();
  const Cell* cy = y.cells();
  for (std::uint32_t i = 0, n = x.size(); i < n; ++i)
    if (CellRow::col_of(cx[i]) != CellRow::col_of(cy[i]) || !same_cell(cx[i], cy[i])) return false;
  return true;
}

}  // namespace

bool cell_stores_equal(const CellStore& a, const CellStore& b) {
  if (a.len() != b.len() || a.band_count() != b.band_count()) return false;
  // Band by band, row by row, cell by cell. Bands both stores share are walked too: sharing
  // is never taken as equality, since a NaN in a shared cell equals nothing.
  for (std::size_t i = 0, n = a.band_count(); i < n; ++i) {
    if (a.band_number_at(i) != b.band_number_at(i)) return false;
    const auto& ra = a.band_at(i).rows();
    const auto& rb = b.band_at(i).rows();
    if (ra.size() != rb.size()) return false;
    for (std::size_t k = 0; k < ra.size(); ++k)
      if (!rows_equal(ra[k], rb[k])) return false;
  }
  return true;
}

bool operator==(const Sheet& a, const Sheet& b) {
  // Fixed-size fields first, then texts and collections in declared order, the kept package
  // record last.
  return a.chart_sheet == b.chart_sheet && a.file_id == b.file_id &&
         a.default_col_width == b.default_col_width &&
         a.default_row_height == b.default_row_height &&
         a.source_col_digit_width == b.source_col_digit_width &&
         a.source_default_col_width == b.source_default_col_width && a.freeze == b.freeze &&
         a.freeze_split == b.freeze_split && a.visibility == b.visibility &&
         a.show_gridlines == b.show_gridlines && a.show_headings == b.show_headings &&
         a.show_formulas == b.show_formulas && a.show_zeros == b.show_zeros &&
         a.show_outline_symbols == b.show_outline_symbols && a.summary_below == b.summary_below &&
         a.summary_right == b.summary_right && a.right_to_left == b.right_to_left &&
         a.zoom == b.zoom && a.has_unmodeled_x14_cf == b.has_unmodeled_x14_cf &&
         a.view_active == b.view_active && a.view_top_left == b.view_top_left &&
         a.view_selected == b.view_selected && a.view == b.view &&
         a.delimited_extent == b.delimited_extent && a.tab_color == b.tab_color &&
         a.name == b.name && a.vba_code_name == b.vba_code_name &&
         a.chart_sheet_attrs == b.chart_sheet_attrs && cell_stores_equal(a.cells, b.cells) &&
         pictures_equal(a.cell_pictures, b.cell_pictures) && a.spill_values == b.spill_values &&
         a.spill_ranges == b.spill_ranges && a.cols == b.cols && a.rows == b.rows &&
         a.merges == b.merges && a.split == b.split && a.cond_formats == b.cond_formats &&
         a.validations == b.validations && a.tables == b.tables && a.autofilter == b.autofilter &&
         a.comments == b.comments && a.hyperlinks == b.hyperlinks && a.charts == b.charts &&
         a.images == b.images && a.shapes == b.shapes && a.models3d == b.models3d &&
         a.sparklines == b.sparklines && a.slicers == b.slicers && a.pivots == b.pivots &&
         a.protection == b.protection && a.edit_ranges == b.edit_ranges && a.print == b.print &&
         preserved_equal(a.preserved, b.preserved);
}

}  // namespace tabrix::model
