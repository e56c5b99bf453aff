// Rows and columns inserted and deleted, and blocks of cells inserted and deleted with
// their neighbours shifted.

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "sheet_internal.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/cmd/paste_special.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::sheet {
namespace {

std::uint64_t limit_of(Axis axis) {
  return axis == Axis::Rows ? core::kMaxRows : core::kMaxCols;
}
std::uint32_t last_of(Axis axis) {
  return axis == Axis::Rows ? core::kLastRow : core::kLastCol;
}
std::string_view key_of(Axis axis) {
  return axis == Axis::Rows ? "rows" : "cols";
}
std::pair<std::uint32_t, std::uint32_t> span_of(const core::RangeRef& r, Axis axis) {
  const std::uint32_t a = axis == Axis::Rows ? r.start.row : r.start.col;
  const std::uint32_t b = axis == Axis::Rows ? r.end.row : r.end.col;
  return {std::min(a, b), std::max(a, b)};
}

// The line text of a line command: "rows"/"cols", else "range".
std::optional<std::string_view> line_text(const Json& params, Axis axis) {
  if (auto t = str_param(params, key_of(axis))) return t;
  return str_param(params, "range");
}

bool is_locked(const model::Workbook& wb, std::uint32_t style) {
  return wb.styles.get(style).protection.locked;
}

// The stored cells of one line: a row's through its cell array, a column's through the
// rows that hold it.
template <class F>
void each_cell_on(const model::Sheet& sheet, Axis axis, std::uint32_t line, F&& f) {
  if (axis == Axis::Rows) {
    for (const auto& e : sheet.cells.row(line, 0, core::kLastCol)) f(e.col, e.cell);
    return;
  }
  for (const auto& e : sheet.cells.iter_range({{0, line}, {core::kLastRow, line}}))
    f(e.at.row, e.cell);
}

const DocState* source_doc(const Session& s) {
  if (!s.clipboard) return nullptr;
  for (const DocState& d : s.docs)
    if (d.window_id == s.clipboard->window) return &d;
  return nullptr;
}

void clear_clipboard_of_active(Session& session) {
  const DocState* active = session.active_doc();
  const DocState* source = source_doc(session);
  if (active && source && source->doc_id == active->doc_id) session.clipboard.reset();
}

std::expected<std::vector<std::pair<std::uint32_t, std::uint32_t>>, EngineError> deletion_blocks(
    const Session& session, const Json& params, Axis axis) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> out;
  if (u32_param(params, "count")) {
    auto span = lines(session, params, axis);
    if (!span) return std::unexpected(span.error());
    const std::uint64_t room =
        limit_of(axis) - std::min<std::uint64_t>(span->start, limit_of(axis));
    const std::uint64_t n = std::min<std::uint64_t>(span->count, room);
    if (n == 0) return out;
    out.emplace_back(span->start, static_cast<std::uint32_t>(span->start + n - 1));
    return out;
  }
  if (auto text = line_text(params, axis)) {
    std::string_view rest = *text;
    while (true) {
      const std::size_t comma = rest.find(',');
      const std::string_view piece = rest.substr(0, comma);
      const auto range = parse_lines(piece);
      if (!range) return std::unexpected(bad(key_of(axis), fmt::format("not a range: {}", piece)));
      out.push_back(span_of(*range, axis));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    return out;
  }
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  // A selection without ranges deletes the active cell's line, as the insertion would use.
  if (d->selection.ranges.empty()) {
    const std::uint32_t line =
        axis == Axis::Rows ? d->selection.active.row : d->selection.active.col;
    out.emplace_back(line, line);
  }
  for (const core::RangeRef& r : d->selection.ranges) out.push_back(span_of(r, axis));
  return out;
}

// Whether any stored cell in the strip holds a value or a formula.
bool strip_holds_data(const model::Sheet& sheet, core::RangeRef strip) {
  for (const auto& e : sheet.cells.iter_range(strip))
    if (!e.cell.value.is_empty() || e.cell.has_formula()) return true;
  return false;
}

}  // namespace

// --- Reading lines ----------------------------------------------------------------------

std::expected<Span, EngineError> lines(const Session& session, const Json& params, Axis axis) {
  std::uint32_t first = 0;
  std::uint32_t last = 0;
  if (auto text = line_text(params, axis)) {
    const auto range = parse_lines(*text);
    if (!range) return std::unexpected(bad(key_of(axis), fmt::format("not a range: {}", *text)));
    std::tie(first, last) = span_of(*range, axis);
  } else {
    const DocState* d = session.active_doc();
    if (!d) return std::unexpected(EngineError::no_workbook());
    if (d->selection.ranges.empty()) {
      first = last = axis == Axis::Rows ? d->selection.active.row : d->selection.active.col;
    } else {
      std::tie(first, last) = span_of(d->selection.ranges.back(), axis);
    }
  }
  std::uint32_t count = last - first + 1;
  if (auto n = u32_param(params, "count")) count = *n;
  return Span{first, std::max<std::uint32_t>(count, 1)};
}

// --- Protection -------------------------------------------------------------------------

LockedLines LockedLines::of(const model::Sheet& sheet, Axis axis, const model::Workbook& wb) {
  LockedLines out;
  out.axis = axis;
  const model::LineMap& cross = axis == Axis::Rows ? sheet.cols : sheet.rows;
  std::uint64_t styled = 0;
  for (const auto& [line, info] : cross) {
    if (!info.style) continue;
    ++styled;
    if (is_locked(wb, *info.style)) out.locked.push_back(line);
  }
  const std::uint64_t total = axis == Axis::Rows ? core::kMaxCols : core::kMaxRows;
  out.unstyled = static_cast<std::uint32_t>(total - std::min(styled, total));
  return out;
}

bool LockedLines::holds_locked(const model::Sheet& sheet, const model::Workbook& wb,
                               std::uint32_t line) const {
  const model::LineMap& own_map = axis == Axis::Rows ? sheet.rows : sheet.cols;
  const model::LineMap& cross = axis == Axis::Rows ? sheet.cols : sheet.rows;
  std::vector<std::uint32_t> stored;
  std::uint64_t on_unstyled = 0;
  bool any_locked = false;
  each_cell_on(sheet, axis, line, [&](std::uint32_t at, const model::Cell& cell) {
    if (is_locked(wb, cell.style)) any_locked = true;
    stored.push_back(at);
    auto c = cross.find(at);
    if (c == cross.end() || !c->second.style) ++on_unstyled;
  });
  if (any_locked) return true;
  const auto own = own_map.find(line);
  const std::optional<std::uint32_t> own_style =
      own != own_map.end() ? own->second.style : std::nullopt;
  // A row's own style beats the columns' styles for its empty positions.
  if (axis == Axis::Rows && own_style) return is_locked(wb, *own_style);
  for (std::uint32_t l : locked)
    if (!std::binary_search(stored.begin(), stored.end(), l)) return true;
  const std::uint32_t fallback = axis == Axis::Cols && own_style ? *own_style : 0;
  return is_locked(wb, fallback) && on_unstyled < unstyled;
}

std::expected<void, EngineError> check_lines_protection(const Session& session, const Json& params,
                                                        Axis axis, std::uint32_t start,
                                                        std::uint32_t count, bool inserting) {
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  const model::Workbook& wb = *d->workbook;
  const model::Sheet* sheet = wb.sheet(*index);
  if (!sheet || !sheet->protection) return {};
  const model::SheetProtection& p = *sheet->protection;
  const auto refuse = std::unexpected(EngineError::message(std::string(kProtectedSheet)));
  if (inserting) {
    if (axis == Axis::Cols ? p.insert_columns : p.insert_rows) return {};
    return refuse;
  }
  if (!(axis == Axis::Cols ? p.delete_columns : p.delete_rows)) return refuse;
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{start} + count - 1, UINT32_MAX);
  const std::uint32_t last =
      static_cast<std::uint32_t>(std::min<std::uint64_t>(end, last_of(axis)));
  const LockedLines locked_lines = LockedLines::of(*sheet, axis, wb);
  for (std::uint64_t line = start; line <= last; ++line)
    if (locked_lines.holds_locked(*sheet, wb, static_cast<std::uint32_t>(line))) return refuse;
  return {};
}

// --- Formats and the copy marquee -------------------------------------------------------

void inherit_line_format(model::Sheet& sheet, Axis axis, std::uint32_t first, std::uint32_t count) {
  if (first == 0) return;
  model::LineMap& map = axis == Axis::Rows ? sheet.rows : sheet.cols;
  const auto before = map.find(first - 1);
  if (before == map.end()) return;
  model::LineInfo info = before->second;
  info.hidden = false;
  info.collapsed = false;
  info.outline = 0;
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{first} + count, limit_of(axis));
  for (std::uint64_t line = first; line < end; ++line)
    map.insert_or_assign(static_cast<std::uint32_t>(line), info);
}

void cancel_copy_mode(Session& session) {
  clear_clipboard_of_active(session);
}

std::vector<Span> merge_blocks(std::vector<std::pair<std::uint32_t, std::uint32_t>> first_last) {
  for (auto& [a, b] : first_last)
    if (a > b) std::swap(a, b);
  std::sort(first_last.begin(), first_last.end());
  std::vector<std::pair<std::uint32_t, std::uint32_t>> merged;
  for (const auto& [a, b] : first_last) {
    if (!merged.empty() && std::uint64_t{a} <= std::uint64_t{merged.back().second} + 1)
      merged.back().second = std::max(merged.back().second, b);
    else
      merged.emplace_back(a, b);
  }
  std::vector<Span> out;
  out.reserve(merged.size());
  for (auto it = merged.rbegin(); it != merged.rend(); ++it)
    out.push_back(Span{it->first, it->second - it->first + 1});
  return out;
}

// --- The changes ------------------------------------------------------------------------

void insert_line_span(model::Workbook& wb, std::size_t index, Axis axis, Span span) {
  model::Sheet* sheet = wb.sheet_mut(index);
  if (!sheet) return;
  const std::string name = sheet->name;
  if (axis == Axis::Rows)
    sheet->cells.shift_rows(span.start, span.count);
  else
    sheet->cells.shift_cols(span.start, span.count);
  shift_sheet_features(*sheet, axis, span.start, span.count, true);
  inherit_line_format(*sheet, axis, span.start, span.count);
  rewrite(wb, name, Edit::InsertLines{span.start, span.count, axis});
}

void delete_line_blocks(model::Workbook& wb, std::size_t index, Axis axis,
                        std::span<const Span> blocks) {
  model::Sheet* sheet = wb.sheet_mut(index);
  if (!sheet || blocks.empty()) return;
  const std::string name = sheet->name;
  auto whole = [&](const Span& b) {
    const std::uint32_t last = static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{b.start} + b.count - 1, last_of(axis)));
    return axis == Axis::Rows ? core::RangeRef{{b.start, 0}, {last, core::kLastCol}}
                              : core::RangeRef{{0, b.start}, {core::kLastRow, last}};
  };
  if (axis == Axis::Rows && blocks.size() > 1) {
    // One pass over the store for every block.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> ascending;
    for (auto it = blocks.rbegin(); it != blocks.rend(); ++it) {
      const core::RangeRef r = whole(*it);
      ascending.emplace_back(r.start.row, r.end.row);
    }
    sheet->cells.remove_row_blocks(ascending);
  } else {
    for (const Span& b : blocks) {
      (void)sheet->take_cells(whole(b));
      const std::uint64_t after = std::uint64_t{b.start} + b.count;
      if (after > last_of(axis)) continue;
      if (axis == Axis::Rows)
        sheet->cells.shift_rows(static_cast<std::uint32_t>(after), -std::int64_t{b.count});
      else
        sheet->cells.shift_cols(static_cast<std::uint32_t>(after), -std::int64_t{b.count});
    }
  }
  for (const Span& b : blocks) shift_sheet_features(*sheet, axis, b.start, b.count, false);
  // Formulas are visited once for all blocks; the few stored texts block by block.
  detail::rewrite_cells_deleted(wb, name, axis, blocks);
  for (const Span& b : blocks) {
    const Edit edit = Edit::DeleteLines{b.start, b.count, axis};
    if (blocks.size() > 1) detail::rewrite_texts(wb, name, edit);
    detail::rewrite_stored(wb, name, edit);
  }
}

// --- Line commands ----------------------------------------------------------------------

Result insert_lines(Session& session, const Json& params, Axis axis) {
  auto span = lines(session, params, axis);
  if (!span) return std::unexpected(span.error());
  if (std::uint64_t{span->start} + span->count > limit_of(axis))
    return std::unexpected(bad(axis == Axis::Rows ? "home.insertRows" : "home.insertColumns",
                               "the inserted lines would extend past the end of the worksheet"));
  if (auto p = check_lines_protection(session, params, axis, span->start, span->count, true); !p)
    return std::unexpected(p.error());
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  if (const model::Sheet* s = d->workbook->sheet(*index))
    if (auto used = s->used_range()) {
      const std::uint32_t last = axis == Axis::Rows ? used->end.row : used->end.col;
      if (last >= span->start && std::uint64_t{last} + span->count >= limit_of(axis))
        return std::unexpected(EngineError::message(std::string(kNonblankOffSheet)));
    }
  const std::size_t target = *index;
  const Span lines_span = *span;
  auto result = tx::edit(session, [&](Ctx& ctx) -> Result {
    if (auto s = ctx.sheet_mut(target); !s) return std::unexpected(s.error());
    insert_line_span(ctx.wb, target, axis, lines_span);
    ctx.structural = true;
    ctx.skip_protection = true;
    return Json(nullptr);
  });
  if (result) cancel_copy_mode(session);
  return result;
}

Result delete_lines(Session& session, const Json& params, Axis axis) {
  auto listed = deletion_blocks(session, params, axis);
  if (!listed) return std::unexpected(listed.error());
  const std::vector<Span> blocks = merge_blocks(std::move(*listed));
  for (const Span& b : blocks)
    if (auto p = check_lines_protection(session, params, axis, b.start, b.count, false); !p)
      return std::unexpected(p.error());
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  const std::size_t target = *index;
  auto result = tx::edit(session, [&](Ctx& ctx) -> Result {
    if (auto s = ctx.sheet_mut(target); !s) return std::unexpected(s.error());
    delete_line_blocks(ctx.wb, target, axis, blocks);
    ctx.structural = true;
    ctx.skip_protection = true;
    return Json(nullptr);
  });
  if (result) clear_clipboard_of_active(session);
  return result;
}

Result insert_rows(Session& session, const Json& params) {
  return insert_lines(session, params, Axis::Rows);
}
Result insert_columns(Session& session, const Json& params) {
  return insert_lines(session, params, Axis::Cols);
}
Result delete_rows(Session& session, const Json& params) {
  return delete_lines(session, params, Axis::Rows);
}
Result delete_columns(Session& session, const Json& params) {
  return delete_lines(session, params, Axis::Cols);
}

// --- Cell blocks ------------------------------------------------------------------------

std::expected<void, EngineError> check_table_shift(std::span<const model::Table> tables,
                                                   const Edit& edit) {
  const auto* ins = std::get_if<Edit::InsertCells>(&edit);
  const auto* del = std::get_if<Edit::DeleteCells>(&edit);
  if (!ins && !del) return {};
  const core::RangeRef r = ins ? ins->range : del->range;
  const bool horizontal = (ins ? ins->axis : del->axis) == Axis::Cols;
  for (const model::Table& table : tables) {
    const core::RangeRef& t = table.range;
    bool refused = false;
    if (horizontal) {
      refused = t.end.row >= r.start.row && t.start.row <= r.end.row && t.end.col >= r.start.col &&
                (t.start.row < r.start.row || t.end.row > r.end.row);
    } else {
      const bool affected =
          t.start.col <= r.end.col && t.end.col >= r.start.col && t.end.row >= r.start.row;
      if (affected) {
        refused = t.start.col < r.start.col || t.end.col > r.end.col;
        if (del && table.header_row && r.start.row <= t.start.row && t.start.row <= r.end.row &&
            r.end.row < t.end.row)
          refused = true;
      }
    }
    if (refused) return std::unexpected(EngineError::message(std::string(kTableShift)));
  }
  return {};
}

namespace {

std::string rows_text(const core::RangeRef& r) {
  return fmt::format("{}:{}", std::min(r.start.row, r.end.row) + 1,
                     std::max(r.start.row, r.end.row) + 1);
}
std::string cols_text(const core::RangeRef& r) {
  const core::RangeRef whole{{0, std::min(r.start.col, r.end.col)},
                             {core::kLastRow, std::max(r.start.col, r.end.col)}};
  return whole.a1();
}

// The cell-block commands' "shift" turned into a line command, when it names one.
std::optional<Result> as_line_command(Session& session, const Json& params, std::string_view shift,
                                      const core::RangeRef& block, bool inserting) {
  const bool row = shift == "row" || shift == "entireRow";
  const bool column = shift == "column" || shift == "entireColumn";
  if (!row && !column) return std::nullopt;
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  Json inner = Json::object();
  inner[row ? "rows" : "cols"] = row ? rows_text(block) : cols_text(block);
  inner["sheet"] = *index;
  const Axis axis = row ? Axis::Rows : Axis::Cols;
  return inserting ? insert_lines(session, inner, axis) : delete_lines(session, inner, axis);
}

}  // namespace

Result delete_cells(Session& session, const Json& params) {
  const std::string_view shift = str_param(params, "shift").value_or("up");
  auto ranges = target_ranges(session, params);
  if (!ranges) return std::unexpected(ranges.error());
  const core::RangeRef block = ranges->empty() ? core::RangeRef{} : ranges->front();
  if (auto lined = as_line_command(session, params, shift, block, false)) return std::move(*lined);
  const Axis axis = shift == "left" ? Axis::Cols : Axis::Rows;
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  const Edit edit = Edit::DeleteCells{block, axis};
  if (const model::Sheet* s = d->workbook->sheet(*index))
    if (auto ok = check_table_shift(s->tables, edit); !ok) return std::unexpected(ok.error());
  const std::size_t target = *index;
  auto result = tx::edit(session, [&](Ctx& ctx) -> Result {
    auto s = ctx.sheet_mut(target);
    if (!s) return std::unexpected(s.error());
    model::Sheet& sheet = **s;
    const std::string name = sheet.name;
    (void)sheet.take_cells(block);
    if (axis == Axis::Cols) {
      if (block.end.col < core::kLastCol)
        sheet.cells.shift_cols_in_rows(block.start.row, block.end.row, block.end.col + 1,
                                       -static_cast<std::int64_t>(block.col_count()));
    } else if (block.end.row < core::kLastRow) {
      sheet.cells.shift_rows_in_cols(block.start.col, block.end.col, block.end.row + 1,
                                     -static_cast<std::int64_t>(block.row_count()));
    }
    shift_cell_features(sheet, edit);
    rewrite(ctx.wb, name, edit);
    ctx.structural = true;
    return Json(nullptr);
  });
  if (result) clear_clipboard_of_active(session);
  return result;
}

Result insert_cells(Session& session, const Json& params) {
  const std::string_view shift = str_param(params, "shift").value_or("down");
  auto ranges = target_ranges(session, params);
  if (!ranges) return std::unexpected(ranges.error());
  const core::RangeRef block = ranges->empty() ? core::RangeRef{} : ranges->front();
  if (auto lined = as_line_command(session, params, shift, block, true)) return std::move(*lined);
  const Axis axis = shift == "right" ? Axis::Cols : Axis::Rows;
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  const Edit edit = Edit::InsertCells{block, axis};
  if (const model::Sheet* s = d->workbook->sheet(*index)) {
    if (auto ok = check_table_shift(s->tables, edit); !ok) return std::unexpected(ok.error());
    core::RangeRef strip;
    if (axis == Axis::Rows) {
      const std::uint64_t from =
          std::max<std::uint64_t>(core::kMaxRows - block.row_count(), block.start.row);
      strip = {{static_cast<std::uint32_t>(from), block.start.col},
               {core::kLastRow, block.end.col}};
    } else {
      const std::uint64_t from =
          std::max<std::uint64_t>(core::kMaxCols - block.col_count(), block.start.col);
      strip = {{block.start.row, static_cast<std::uint32_t>(from)},
               {block.end.row, core::kLastCol}};
    }
    if (strip_holds_data(*s, strip))
      return std::unexpected(EngineError::message(std::string(kNonblankOffSheet)));
  }
  const std::size_t target = *index;
  auto result = tx::edit(session, [&](Ctx& ctx) -> Result {
    auto s = ctx.sheet_mut(target);
    if (!s) return std::unexpected(s.error());
    model::Sheet& sheet = **s;
    if (axis == Axis::Cols)
      sheet.cells.shift_cols_in_rows(block.start.row, block.end.row, block.start.col,
                                     static_cast<std::int64_t>(block.col_count()));
    else
      sheet.cells.shift_rows_in_cols(block.start.col, block.end.col, block.start.row,
                                     static_cast<std::int64_t>(block.row_count()));
    shift_cell_features(sheet, edit);
    const std::string name = sheet.name;
    rewrite(ctx.wb, name, edit);
    ctx.structural = true;
    return Json(nullptr);
  });
  if (result) clear_clipboard_of_active(session);
  return result;
}

}  // namespace tabrix::engine::cmd::sheet
