// Shifting of sheet features: the records a sheet ties to lines, cells and ranges move,
// shrink or go with the structure under them.

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "sheet_internal.hpp"
#include "sheet_records.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/model/geometry.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::engine::cmd::sheet {
namespace {

using formula::Expr;

std::uint32_t last_line(Axis axis) {
  return axis == Axis::Rows ? core::kLastRow : core::kLastCol;
}
std::uint32_t& on_axis(core::CellRef& c, Axis axis) {
  return axis == Axis::Rows ? c.row : c.col;
}
std::uint32_t on_axis(const core::CellRef& c, Axis axis) {
  return axis == Axis::Rows ? c.row : c.col;
}

// A list of ranges mapped in place, deleted ones dropped.
void map_ranges(std::vector<core::RangeRef>& ranges, const Edit& edit) {
  std::size_t w = 0;
  for (std::size_t k = 0; k < ranges.size(); ++k)
    if (auto m = map_range(ranges[k], edit)) ranges[w++] = *m;
  ranges.resize(w);
}

// The cell before the edit that the edit puts at `after`, for the line and cell edits;
// `fallback` (the old top-left) for moves, which carry a range whole.
core::CellRef pre_edit_cell(core::CellRef after, const Edit& edit, core::CellRef fallback) {
  auto back = [&](Axis axis, std::uint64_t at, std::uint64_t count, bool inserted) {
    core::CellRef p = after;
    std::uint32_t& v = on_axis(p, axis);
    if (inserted) {
      if (v >= at + count) v = static_cast<std::uint32_t>(v - count);
    } else if (v >= at) {
      v = static_cast<std::uint32_t>(std::min<std::uint64_t>(v + count, last_line(axis)));
    }
    return p;
  };
  auto block = [&](const core::RangeRef& r, Axis axis, bool inserted) {
    const bool across = axis == Axis::Rows ? r.start.col <= after.col && after.col <= r.end.col
                                           : r.start.row <= after.row && after.row <= r.end.row;
    if (!across) return after;
    const std::uint64_t at = axis == Axis::Rows ? r.start.row : r.start.col;
    const std::uint64_t count = axis == Axis::Rows ? r.row_count() : r.col_count();
    return back(axis, at, count, inserted);
  };
  if (const auto* e = std::get_if<Edit::InsertLines>(&edit))
    return back(e->axis, e->at, e->count, true);
  if (const auto* e = std::get_if<Edit::DeleteLines>(&edit))
    return back(e->axis, e->at, e->count, false);
  if (const auto* e = std::get_if<Edit::InsertCells>(&edit)) return block(e->range, e->axis, true);
  if (const auto* e = std::get_if<Edit::DeleteCells>(&edit)) return block(e->range, e->axis, false);
  return fallback;
}

// Rule formulas are read from the top-left cell of a record's first range. When that
// corner changes, the relative parts are first moved to the pre-edit cell that becomes the
// new corner, so that they keep meaning the same cells once mapped.
std::function<Expr(Expr)> rule_mapping(const model::Sheet& sheet, core::CellRef old_top_left,
                                       core::CellRef new_top_left, const Edit& edit) {
  const core::CellRef from = pre_edit_cell(new_top_left, edit, old_top_left);
  const std::int64_t dr = std::int64_t{from.row} - old_top_left.row;
  const std::int64_t dc = std::int64_t{from.col} - old_top_left.col;
  return [name = sheet.name, dr, dc, &edit](Expr e) {
    if (dr != 0 || dc != 0) e = formula::shift_relative(std::move(e), dr, dc);
    return formula::adjust(std::move(e), name, name, edit);
  };
}

records::TextMap text_map(std::function<Expr(Expr)> f) {
  return
      [f = std::move(f)](std::string_view text) { return detail::map_formula_text(text, f, true); };
}

void shift_cond_formats(model::Sheet& sheet, const Edit& edit) {
  std::size_t w = 0;
  for (std::size_t k = 0; k < sheet.cond_formats.size(); ++k) {
    model::CondFormat& cf = sheet.cond_formats[k];
    auto ranges = records::cf_ranges(cf.json);
    if (ranges) {
      const std::vector<core::RangeRef> before = *ranges;
      map_ranges(*ranges, edit);
      if (ranges->empty()) continue;  // a block without ranges goes
      if (*ranges != before) records::set_cf_ranges(cf.json, *ranges);
      records::map_cf_formulas(cf.json, text_map(rule_mapping(sheet, before.front().start,
                                                              ranges->front().start, edit)));
    }
    if (w != k) sheet.cond_formats[w] = std::move(cf);
    ++w;
  }
  sheet.cond_formats.resize(w);
}

void shift_validations(model::Sheet& sheet, const Edit& edit) {
  std::size_t w = 0;
  for (std::size_t k = 0; k < sheet.validations.size(); ++k) {
    model::Validation& v = sheet.validations[k];
    if (v.ranges.empty()) {
      if (w != k) sheet.validations[w] = std::move(v);
      ++w;
      continue;
    }
    const core::CellRef old_top_left = v.ranges.front().start;
    map_ranges(v.ranges, edit);
    if (v.ranges.empty()) continue;
    const records::TextMap map =
        text_map(rule_mapping(sheet, old_top_left, v.ranges.front().start, edit));
    if (auto out = map(v.f1)) v.f1 = std::move(*out);
    if (v.f2)
      if (auto out = map(*v.f2)) v.f2 = std::move(*out);
    if (w != k) sheet.validations[w] = std::move(v);
    ++w;
  }
  sheet.validations.resize(w);
}

void shift_edit_ranges(model::Sheet& sheet, const Edit& edit) {
  for (model::EditRange& er : sheet.edit_ranges) map_ranges(er.ranges, edit);
  std::erase_if(sheet.edit_ranges, [](const model::EditRange& er) { return er.ranges.empty(); });
}

void shift_merges(model::Sheet& sheet, const Edit& edit) {
  std::size_t w = 0;
  for (const core::RangeRef& m : sheet.merges)
    if (auto r = map_range(m, edit); r && !r->is_single_cell()) sheet.merges[w++] = *r;
  sheet.merges.resize(w);
}

// Maps the tables' ranges; calculated-column formulas follow the edit.
void shift_tables(model::Sheet& sheet, const Edit& edit, Axis axis, std::uint32_t start,
                  std::uint32_t count, bool inserting, bool column_lines) {
  std::size_t w = 0;
  for (std::size_t k = 0; k < sheet.tables.size(); ++k) {
    model::Table& t = sheet.tables[k];
    auto r = map_range(t.range, edit);
    if (!r) continue;
    if (column_lines && axis == Axis::Cols) shift_table_columns(t, start, count, inserting);
    t.range = *r;
    if (t.columns.empty()) continue;
    for (model::TableColumn& c : t.columns)
      if (c.formula)
        if (auto out = detail::map_formula_text(
                *c.formula,
                [&](Expr e) { return formula::adjust(std::move(e), sheet.name, sheet.name, edit); },
                true))
          c.formula = std::move(*out);
    if (w != k) sheet.tables[w] = std::move(t);
    ++w;
  }
  sheet.tables.resize(w);
}

void shift_autofilter(model::Sheet& sheet, const Edit& edit) {
  if (!sheet.autofilter) return;
  if (auto r = map_range(sheet.autofilter->range, edit))
    sheet.autofilter->range = *r;
  else
    sheet.autofilter.reset();
}

void shift_print_area(model::Sheet& sheet, const Edit& edit) {
  if (!sheet.print.print_area) return;
  sheet.print.print_area = map_range(*sheet.print.print_area, edit);
}

// A map keyed by cell rebuilt in one pass; `move` gives the new key or nothing to drop.
// Of two entries landing on one cell, the later in the old order wins.
template <class T, class Move>
void rekey(core::CellMap<T>& map, Move&& move) {
  std::vector<std::pair<core::CellRef, T>> moved;
  moved.reserve(map.size());
  for (auto& [at, item] : map)
    if (auto to = move(at)) moved.emplace_back(*to, std::move(item));
  core::CellMap<T> out;
  for (auto& [at, item] : moved) out.insert_or_assign(at, std::move(item));
  map = std::move(out);
}

// Every drawing object's anchor, read and written through one visitor.
template <class F>
void each_anchor(model::Sheet& sheet, F&& f) {
  for (model::Chart& c : sheet.charts)
    if (auto a = records::anchor_field(c.json)) {
      const model::Anchor before = *a;
      f(*a);
      if (!(*a == before)) records::set_anchor_field(c.json, *a);
    }
  for (model::Image& i : sheet.images) f(i.anchor);
  for (model::Shape& s : sheet.shapes)
    if (auto a = records::anchor_field(s.json)) {
      const model::Anchor before = *a;
      f(*a);
      if (!(*a == before)) records::set_anchor_field(s.json, *a);
    }
  for (model::Model3d& m : sheet.models3d) f(m.anchor);
}

}  // namespace

void detail::for_each_anchor(model::Sheet& sheet, const std::function<void(model::Anchor&)>& f) {
  each_anchor(sheet, f);
}

FarCorner far_corner(const model::Sheet& sheet, const model::Anchor& anchor) {
  auto size = [](float v) { return std::isfinite(v) && v > 0 ? double{v} : 0.0; };
  const double x = sheet.col_left(anchor.cell.col) + anchor.dx + size(anchor.width);
  const double y = sheet.row_top(anchor.cell.row) + anchor.dy + size(anchor.height);
  const std::uint32_t col = model::line_at(sheet.cols, core::kMaxCols, x, sheet.default_col_width);
  const std::uint32_t row = model::line_at(sheet.rows, core::kMaxRows, y, sheet.default_row_height);
  return {{row, col}, x - sheet.col_left(col), y - sheet.row_top(row)};
}

model::Anchor shift_anchor(const model::Sheet& after, const model::Anchor& anchor,
                           const FarCorner& far, Axis axis, std::uint32_t fallback,
                           const Edit& edit) {
  if (anchor.mode == model::AnchorMode::Absolute) return anchor;
  std::uint32_t start = 0;
  std::uint32_t count = 0;
  bool inserting = false;
  if (const auto* e = std::get_if<Edit::InsertLines>(&edit)) {
    start = e->at, count = e->count, inserting = true;
  } else if (const auto* e = std::get_if<Edit::DeleteLines>(&edit)) {
    start = e->at, count = e->count;
  } else {
    return anchor;
  }
  // An insertion pushing the anchor off the grid leaves it on the last line instead, so
  // the object stays reachable.
  auto line_of = [&](std::uint32_t line, std::uint32_t gone) -> std::uint32_t {
    if (auto m = detail::map_line(line, axis, start, count, inserting)) return *m;
    return inserting ? last_line(axis) : gone;
  };
  model::Anchor out = anchor;
  std::uint32_t& line = on_axis(out.cell, axis);
  line = line_of(line, std::min(fallback, last_line(axis)));
  if (anchor.mode == model::AnchorMode::MoveOnly) return out;
  core::CellRef corner = far.cell;
  on_axis(corner, axis) = line_of(on_axis(far.cell, axis), line);
  const double width =
      after.col_left(corner.col) + far.dx - (after.col_left(out.cell.col) + out.dx);
  const double height = after.row_top(corner.row) + far.dy - (after.row_top(out.cell.row) + out.dy);
  out.width = static_cast<float>(std::max(0.0, width));
  out.height = static_cast<float>(std::max(0.0, height));
  return out;
}

void shift_table_columns(model::Table& table, std::uint32_t start, std::uint32_t count,
                         bool inserting) {
  const std::uint32_t c0 = table.range.start.col;
  const std::uint32_t c1 = table.range.end.col;
  if (inserting) {
    if (!(c0 < start && start <= c1)) return;
    std::size_t at = std::min<std::size_t>(start - c0, table.columns.size());
    std::uint64_t n = table.columns.size() + 1;
    for (std::uint32_t k = 0; k < count; ++k) {
      std::string name;
      for (;; ++n) {
        name = "Column" + std::to_string(n);
        const bool taken = std::any_of(
            table.columns.begin(), table.columns.end(),
            [&](const model::TableColumn& c) { return core::ascii_iequals(c.name, name); });
        if (!taken) break;
      }
      ++n;
      model::TableColumn column;
      column.name = std::move(name);
      table.columns.insert(table.columns.begin() + static_cast<std::ptrdiff_t>(at++),
                           std::move(column));
    }
    return;
  }
  const std::uint64_t from = std::max<std::uint64_t>(start, c0);
  const std::uint64_t to =
      std::min<std::uint64_t>(std::uint64_t{c1} + 1, std::uint64_t{start} + count);
  if (from >= to) return;
  const std::uint64_t first = from - c0;
  const std::uint64_t last = to - c0;
  if (last > table.columns.size()) return;
  table.columns.erase(table.columns.begin() + static_cast<std::ptrdiff_t>(first),
                      table.columns.begin() + static_cast<std::ptrdiff_t>(last));
}

void shift_sheet_features(model::Sheet& sheet, Axis axis, std::uint32_t start, std::uint32_t count,
                          bool inserting) {
  const Edit edit = inserting ? Edit(Edit::InsertLines{start, count, axis})
                              : Edit(Edit::DeleteLines{start, count, axis});
  const std::uint64_t limit = axis == Axis::Rows ? core::kMaxRows : core::kMaxCols;
  auto line_rule = [&](std::uint32_t line) {
    return detail::map_line(line, axis, start, count, inserting);
  };
  auto cell_rule = [&](core::CellRef at) -> std::optional<core::CellRef> {
    auto m = line_rule(on_axis(at, axis));
    if (!m) return std::nullopt;
    on_axis(at, axis) = *m;
    return at;
  };

  // 1. Delimited-text extent, as a line count.
  if (sheet.delimited_extent) {
    std::uint64_t n = std::min<std::uint64_t>(on_axis(*sheet.delimited_extent, axis) + 1ULL, limit);
    if (n > start) {
      if (inserting) {
        n = std::min<std::uint64_t>(n + count, limit);
      } else {
        n -= std::min<std::uint64_t>(count, n - start);
      }
      if (n == 0)
        sheet.delimited_extent.reset();
      else
        on_axis(*sheet.delimited_extent, axis) = static_cast<std::uint32_t>(n - 1);
    }
  }

  // 2. Far corners, measured before anything moves.
  std::vector<FarCorner> corners;
  each_anchor(sheet, [&](model::Anchor& a) { corners.push_back(far_corner(sheet, a)); });

  // 3. Line formats.
  model::LineMap& lines = axis == Axis::Rows ? sheet.rows : sheet.cols;
  {
    model::LineMap out;
    for (auto& [line, info] : lines)
      if (auto m = line_rule(line)) out.try_emplace(out.end(), *m, std::move(info));
    lines = std::move(out);
  }

  // 4–10. Range-bound records.
  shift_merges(sheet, edit);
  shift_cond_formats(sheet, edit);
  shift_edit_ranges(sheet, edit);
  shift_validations(sheet, edit);
  shift_tables(sheet, edit, axis, start, count, inserting, true);
  shift_autofilter(sheet, edit);

  // 11. Maps keyed by cell.
  rekey(sheet.cell_pictures, cell_rule);
  rekey(sheet.comments, cell_rule);
  rekey(sheet.hyperlinks, cell_rule);

  // 12. Drawing objects.
  std::size_t k = 0;
  each_anchor(sheet, [&](model::Anchor& a) {
    a = shift_anchor(sheet, a, corners[k++], axis, start, edit);
  });

  // 13. Sparklines.
  std::erase_if(sheet.sparklines, [&](model::Sparkline& s) {
    auto cell = records::cell_field(s.json, "cell");
    if (!cell) return false;
    auto moved = cell_rule(*cell);
    if (!moved) return true;
    if (*moved != *cell) records::set_cell_field(s.json, "cell", *moved);
    return false;
  });

  // 14. Print area.
  shift_print_area(sheet, edit);

  // 15. Pivot reports: a deleted anchor line moves to the start of the band, and one pushed
  // off the grid stays on the last line.
  for (model::PivotTable& p : sheet.pivots) {
    if (auto anchor = records::cell_field(p.json, "anchor")) {
      core::CellRef moved = *anchor;
      std::uint32_t& line = on_axis(moved, axis);
      if (auto m = line_rule(line))
        line = *m;
      else
        line = inserting ? last_line(axis) : std::min(start, last_line(axis));
      if (moved != *anchor) records::set_cell_field(p.json, "anchor", moved);
    }
    if (auto last = records::range_field(p.json, "last_range")) {
      auto mapped = map_range(*last, edit);
      if (mapped != last) records::set_range_field(p.json, "last_range", mapped);
    }
  }
}

void shift_cell_features(model::Sheet& sheet, const Edit& edit) {
  shift_merges(sheet, edit);
  shift_cond_formats(sheet, edit);
  shift_edit_ranges(sheet, edit);
  shift_validations(sheet, edit);
  // Columns come and go only when a sideways block spans all of a table's rows.
  const auto* ins = std::get_if<Edit::InsertCells>(&edit);
  const auto* del = std::get_if<Edit::DeleteCells>(&edit);
  const core::RangeRef* block = ins ? &ins->range : del ? &del->range : nullptr;
  const bool sideways = (ins && ins->axis == Axis::Cols) || (del && del->axis == Axis::Cols);
  if (block && sideways)
    for (model::Table& t : sheet.tables)
      if (block->start.row <= t.range.start.row && block->end.row >= t.range.end.row)
        shift_table_columns(t, block->start.col, static_cast<std::uint32_t>(block->col_count()),
                            ins != nullptr);
  shift_tables(sheet, edit, Axis::Rows, 0, 0, false, false);
  shift_autofilter(sheet, edit);
  auto cell_rule = [&](core::CellRef at) -> std::optional<core::CellRef> {
    auto m = map_range(core::RangeRef::cell(at), edit);
    if (!m || !m->start.in_grid()) return std::nullopt;
    return m->start;
  };
  rekey(sheet.cell_pictures, cell_rule);
  rekey(sheet.comments, cell_rule);
  rekey(sheet.hyperlinks, cell_rule);
  for (model::Sparkline& s : sheet.sparklines)
    if (auto cell = records::cell_field(s.json, "cell"))
      if (auto moved = cell_rule(*cell); moved && *moved != *cell)
        records::set_cell_field(s.json, "cell", *moved);
  shift_print_area(sheet, edit);
}

}  // namespace tabrix::engine::cmd::sheet
