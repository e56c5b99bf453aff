// The selection commands: select by text, arrow moves with Ctrl and Shift, Enter and Tab
// inside a selection, and widening to the region, rows, columns or the whole sheet. They
// write the document's selection in place; only a sheet switch touches the workbook record,
// and then without making a saved document dirty.
#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

#include "selection_moves.hpp"
#include "tabrix/engine/cmd/edit_selection.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/selection.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {

void DocState::wb_switch_sheet(std::size_t index) {
  const model::Workbook& wb = *workbook;
  if (index >= wb.sheets.size() || index == wb.active_sheet) return;
  if (sheet_selections.size() < wb.sheets.size()) sheet_selections.resize(wb.sheets.size());
  if (wb.active_sheet < sheet_selections.size()) sheet_selections[wb.active_sheet] = selection;
  const bool was_dirty = is_dirty();
  workbook_mut().active_sheet = index;
  if (!was_dirty) saved = workbook;
  selection = index < sheet_selections.size() ? sheet_selections[index] : Selection{};
}

}  // namespace tabrix::engine

namespace tabrix::engine::selection_moves {

using core::CellRef;
using core::kLastCol;
using core::kLastRow;
using core::RangeRef;

std::expected<ActiveSheet, EngineError> active_sheet(Session& session) {
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  const model::Sheet* sheet = (*doc)->workbook->sheet((*doc)->workbook->active_sheet);
  if (!sheet) return std::unexpected(EngineError::no_workbook());
  return ActiveSheet{*doc, sheet, (*doc)->workbook->active_sheet};
}

bool selectable(const model::Workbook& wb, const model::Sheet& sheet, CellRef at) {
  if (!sheet.protection) return true;
  const bool locked = wb.styles.get(sheet.style_id(at.row, at.col)).protection.locked;
  return locked ? sheet.protection->select_locked : sheet.protection->select_unlocked;
}

Json moved(const Selection& s) {
  return Json{{"active", s.active.a1()}, {"selection", s.a1()}};
}

}  // namespace tabrix::engine::selection_moves

namespace tabrix::engine::cmd::edit::selection {
namespace {

using core::CellRef;
using core::kLastCol;
using core::kLastRow;
using core::RangeRef;
using namespace selection_moves;

// A protected sheet that refuses every candidate is walked at most this far.
constexpr std::uint32_t kProtectedWalk = 10'000;
constexpr std::uint32_t kMaxHiddenRounds = 100'000;
constexpr std::uint64_t kMaxMergeSteps = 1'048'576;

constexpr std::string_view kNotSelectable =
    "The cell you are trying to change is on a protected sheet that does not allow selecting it.";

std::int64_t sign(std::int64_t x) {
  return (x > 0) - (x < 0);
}

std::uint32_t clamp_row(std::int64_t r) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(r, 0, kLastRow));
}
std::uint32_t clamp_col(std::int64_t c) {
  return static_cast<std::uint32_t>(std::clamp<std::int64_t>(c, 0, kLastCol));
}
// An integer parameter; anything else (a fraction, a text, an unsigned number past the
// signed range) counts as 0.
std::int64_t int_param(const Json& params, std::string_view key) {
  if (!params.is_object()) return 0;
  const auto it = params.find(key);
  if (it == params.end()) return 0;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    return u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())
               ? 0
               : static_cast<std::int64_t>(u);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return 0;
}

RangeRef between(CellRef a, CellRef b) {
  return {{std::min(a.row, b.row), std::min(a.col, b.col)},
          {std::max(a.row, b.row), std::max(a.col, b.col)}};
}

bool hidden_at(const model::Sheet& sheet, CellRef at) {
  return sheet.is_row_hidden(at.row) || sheet.is_col_hidden(at.col);
}

// Ctrl+Shift+arrow: the corner away from the anchor jumps to the edge of the data.
void extend_to_edge(Selection& sel, const model::Sheet& sheet, std::int64_t dr, std::int64_t dc) {
  const RangeRef last = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
  CellRef corner{last.start.row == sel.anchor.row ? last.end.row : last.start.row,
                 last.start.col == sel.anchor.col ? last.end.col : last.start.col};
  if ((dr != 0) == (dc != 0))
    corner = jump(sheet, corner.row, corner.col, sign(dr), sign(dc));
  else if (dr != 0)
    corner.row = jump(sheet, corner.row, sel.active.col, sign(dr), 0).row;
  else
    corner.col = jump(sheet, sel.active.row, corner.col, 0, sign(dc)).col;
  const RangeRef grown = between(sel.anchor, corner);
  if (sel.ranges.empty())
    sel.ranges.push_back(grown);
  else
    sel.ranges.back() = grown;
  for (RangeRef& r : sel.ranges) r = with_merges(sheet.merges, r);
}

// Arrow keys and page moves: the step leaves a merged cell from its far edge and passes
// hidden lines.
CellRef arrow_target(const Selection& sel, const model::Sheet& sheet, std::int64_t dr,
                     std::int64_t dc) {
  CellRef t{clamp_row(add_sat(sel.active.row, dr)), clamp_col(add_sat(sel.active.col, dc))};
  if (auto m = sheet.merge_at(sel.active.row, sel.active.col)) {
    if (dr >= 1)
      t.row = clamp_row(add_sat(m->end.row, dr));
    else if (dc >= 1)
      t.col = clamp_col(add_sat(m->end.col, dc));
  }
  const std::int64_t sr = sign(dr), sc = sign(dc);
  for (std::uint32_t n = 0; n < kMaxHiddenRounds; ++n) {
    const bool row_hidden = sheet.is_row_hidden(t.row);
    const bool col_hidden = sheet.is_col_hidden(t.col);
    if (!row_hidden && !col_hidden) break;
    CellRef next = t;
    if (row_hidden) next.row = clamp_row(t.row + sr);
    if (col_hidden) next.col = clamp_col(t.col + sc);
    if (next == t) next = {clamp_row(t.row + sr), clamp_col(t.col + sc)};
    if (next == t) break;
    t = next;
  }
  return t;
}

// Moves the active cell onto the target, or leaves the selection alone when a protected
// sheet offers no selectable cell that way.
void place(Selection& sel, const model::Workbook& wb, const model::Sheet& sheet, CellRef target,
           std::int64_t dr, std::int64_t dc, bool jumped) {
  if (auto m = sheet.merge_at(target.row, target.col)) target = m->start;
  if (!selectable(wb, sheet, target)) {
    if (jumped || (dr == 0 && dc == 0)) return;
    const std::int64_t sr = sign(dr), sc = sign(dc);
    CellRef p = target;
    bool found = false;
    for (std::uint32_t n = 0; n < kProtectedWalk && !found; ++n) {
      const CellRef next{clamp_row(p.row + sr), clamp_col(p.col + sc)};
      if (next == p) break;
      p = next;
      found = !hidden_at(sheet, p) && selectable(wb, sheet, p);
    }
    if (!found) return;
    target = p;
  }
  sel = Selection::at(target);
  if (auto m = sheet.merge_at(target.row, target.col)) sel.ranges = {*m};
}

Json selection_only(const Selection& s) {
  return Json{{"selection", s.a1()}};
}

// One range replaces the selection; the active cell stays and the anchor is its start.
Result select_one(Session& session, RangeRef (*pick)(const Selection&, const model::Sheet&)) {
  auto a = active_sheet(session);
  if (!a) return std::unexpected(a.error());
  Selection& sel = a->doc->selection;
  const RangeRef r = pick(sel, *a->sheet);
  sel.ranges = {r};
  sel.anchor = r.start;
  return selection_only(sel);
}

}  // namespace

Result selection_set(Session& session, const Json& params) {
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  DocState& d = **doc;
  // A failure after the sheet switch must not leave the switch behind.
  const WorkbookRef workbook_before = d.workbook;
  const WorkbookRef saved_before = d.saved;
  const Selection selection_before = d.selection;
  const std::vector<Selection> list_before = d.sheet_selections;
  auto fail = [&](EngineError e) -> Result {
    d.workbook = workbook_before;
    d.saved = saved_before;
    d.selection = selection_before;
    d.sheet_selections = list_before;
    return std::unexpected(std::move(e));
  };

  auto sheet_index = target_sheet(session, params);
  if (!sheet_index) return fail(sheet_index.error());
  d.wb_switch_sheet(*sheet_index);
  auto ranges = target_ranges(session, params);
  if (!ranges) return fail(ranges.error());
  const std::size_t index = d.workbook->active_sheet;
  const model::Sheet* sheet = d.workbook->sheet(index);
  if (!sheet) return fail(EngineError::no_workbook());
  auto given = cell_param_on(session, params, "active", index);
  if (!given) return fail(given.error());

  Selection next;
  next.ranges = std::move(*ranges);
  if (*given) {
    next.active = **given;
    next.anchor = next.ranges.empty() ? next.active : next.ranges.back().start;
  } else {
    next.active = next.ranges.empty() ? CellRef{} : next.ranges.back().start;
    next.anchor = next.active;
  }
  for (RangeRef& r : next.ranges) r = with_merges(sheet->merges, r);
  if (!selectable(*d.workbook, *sheet, next.active))
    return fail(EngineError::message(std::string(kNotSelectable)));
  d.selection = std::move(next);
  return moved(d.selection);
}

Result selection_move(Session& session, const Json& params) {
  auto a = active_sheet(session);
  if (!a) return std::unexpected(a.error());
  Selection& sel = a->doc->selection;
  const model::Sheet& sheet = *a->sheet;
  const std::int64_t dr = int_param(params, "dr");
  const std::int64_t dc = int_param(params, "dc");
  const bool extend = bool_param(params, "extend").value_or(false);
  const bool jumps = bool_param(params, "jump").value_or(false);
  if (extend && !jumps) {
    sel.extend_by(sheet, dr, dc);
  } else if (extend) {
    extend_to_edge(sel, sheet, dr, dc);
  } else {
    const CellRef target = jumps ? jump(sheet, sel.active.row, sel.active.col, sign(dr), sign(dc))
                                 : arrow_target(sel, sheet, dr, dc);
    place(sel, *a->doc->workbook, sheet, target, dr, dc, jumps);
  }
  return moved(sel);
}

Result selection_next(Session& session, const Json& params) {
  auto a = active_sheet(session);
  if (!a) return std::unexpected(a.error());
  Selection& sel = a->doc->selection;
  const model::Sheet& sheet = *a->sheet;
  const std::int64_t t = bool_param(params, "forward").value_or(true) ? 1 : -1;
  const bool by_row = bool_param(params, "byRow").value_or(false);

  // A lone merged cell is stepped out of like an arrow key.
  if (sel.ranges.size() == 1)
    if (auto m = sheet.merge_at(sel.active.row, sel.active.col); m && *m == sel.ranges[0]) {
      Json step{{"dr", by_row ? 0 : t}, {"dc", by_row ? t : 0}};
      auto out = selection_move(session, step);
      if (!out) return out;
      return Json{{"active", a->doc->selection.active.a1()}};
    }

  const RangeRef r = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
  if (r.is_single_cell() && sel.ranges.size() == 1) return Json{{"active", sel.active.a1()}};
  const std::int64_t r0 = r.start.row, r1 = r.end.row, c0 = r.start.col, c1 = r.end.col;
  std::int64_t row = sel.active.row, col = sel.active.col;
  auto step = [&] {
    if (!by_row) {
      const std::int64_t nr = row + t;
      if (nr > r1) {
        row = r0;
        ++col;
      } else if (nr < r0) {
        row = r1;
        --col;
      } else {
        row = nr;
      }
      if (col > c1)
        col = c0;
      else if (col < c0)
        col = c1;
    } else {
      const std::int64_t nc = col + t;
      if (nc > c1) {
        col = c0;
        ++row;
      } else if (nc < c0) {
        col = c1;
        --row;
      } else {
        col = nc;
      }
      if (row > r1)
        row = r0;
      else if (row < r0)
        row = r1;
    }
    row = clamp_row(row);
    col = clamp_col(col);
  };
  step();
  if (!sheet.merges.empty()) {
    const std::uint64_t limit = std::min(r.cell_count().value_or(kMaxMergeSteps), kMaxMergeSteps);
    for (std::uint64_t n = 0; n < limit; ++n) {
      const auto m =
          sheet.merge_at(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col));
      if (!m ||
          m->start == CellRef{static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)})
        break;
      step();
    }
  }
  sel.active = {static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)};
  return Json{{"active", sel.active.a1()}};
}

Result select_all(Session& session, const Json&) {
  return select_one(session, [](const Selection& sel, const model::Sheet& sheet) {
    const RangeRef region = current_region(sheet, sel.active.row, sel.active.col);
    if (region.is_single_cell() || (!sel.ranges.empty() && region == sel.ranges.back()))
      return RangeRef{{0, 0}, {kLastRow, kLastCol}};
    return region;
  });
}

Result select_region(Session& session, const Json&) {
  return select_one(session, [](const Selection& sel, const model::Sheet& sheet) {
    return current_region(sheet, sel.active.row, sel.active.col);
  });
}

Result select_row(Session& session, const Json&) {
  return select_one(session, [](const Selection& sel, const model::Sheet&) {
    const RangeRef last = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
    return RangeRef{{last.start.row, 0}, {last.end.row, kLastCol}};
  });
}

Result select_col(Session& session, const Json&) {
  return select_one(session, [](const Selection& sel, const model::Sheet&) {
    const RangeRef last = sel.ranges.empty() ? RangeRef::cell(sel.active) : sel.ranges.back();
    return RangeRef{{0, last.start.col}, {kLastRow, last.end.col}};
  });
}

}  // namespace tabrix::engine::cmd::edit::selection
