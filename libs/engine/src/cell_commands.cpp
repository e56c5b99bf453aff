// Cell entry: "cell.set", "cell.enter", "cell.editText", "range.setValues", "range.fill" and
// F2. Every written cell goes through `input_to_cell` on the transaction's workbook copy,
// so a refused entry leaves neither the cell nor a style it would have added.
#include <fmt/format.h>

#include <cmath>
#include <map>
#include <nlohmann/json.hpp>

#include "tabrix/engine/cmd/edit_cell.hpp"
#include "tabrix/engine/cmd/edit_hooks.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/handlers.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/display.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"

namespace tabrix::engine::cmd::edit {
namespace {

namespace table_edit = insert::table_edit;
using cell::Converted;

constexpr std::uint64_t kFillBudget = 2'000'000;
constexpr std::size_t kMaxValueRows = 1'048'576;
constexpr std::size_t kReportedConversions = 20;
constexpr std::size_t kReportChars = 32;

bool inside(core::RangeRef r, core::CellRef c) {
  return c.row >= r.start.row && c.row <= r.end.row && c.col >= r.start.col && c.col <= r.end.col;
}

bool overlaps(core::RangeRef a, core::RangeRef b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col &&
         b.start.col <= a.end.col;
}

// Stores the cell (none removes what is stored; either way the in-cell picture goes), lets
// the AutoFilter take it in and reports it.
void write(Ctx& ctx, model::Sheet& sheet, std::size_t index, core::CellRef at,
           std::optional<model::Cell> cell) {
  sheet.set_cell(at.row, at.col, cell ? std::move(*cell) : model::Cell());
  data::filter::grow_autofilter(sheet, at.row, at.col);
  ctx.changed.push_back({index, at.row, at.col});
}

struct Entry {
  std::size_t sheet = 0;
  core::CellRef at;
  std::string input;
  bool keep_runs = false;
  bool grow_table = false;
};

Result single_change(Ctx& ctx, const Entry& e) {
  core::Shared<model::RichText> held;
  if (e.keep_runs)
    if (const model::Sheet* s = ctx.wb.sheet(e.sheet))
      if (const model::Cell* c = s->cells.get(e.at)) held = c->rich_text();
  Converted converted = cell::input_to_cell(e.input, e.sheet, e.at.row, e.at.col, ctx.wb);
  if (!converted) return std::unexpected(converted.error());
  std::optional<model::Cell>& cell = *converted;
  if (held && cell && !cell->has_formula() && cell->value.is_text()) {
    auto edited = held->edited_text(cell->value.as_text());
    if (!edited)
      return std::unexpected(bad("cell.editText", "cannot preserve this string's rich formatting"));
    cell->set_rich_text(core::Shared<model::RichText>::make(std::move(*edited)));
  }
  auto sheet = ctx.sheet_mut(e.sheet);
  if (!sheet) return std::unexpected(sheet.error());
  write(ctx, **sheet, e.sheet, e.at, std::move(cell));
  if (e.grow_table)
    if (auto grown = table_edit::adjacent::grow(ctx.wb, e.sheet, e.at.row, e.at.col); !grown)
      return std::unexpected(grown.error());
  return Json();
}

// The last selected range when it holds the target on the active sheet, else the target.
core::RangeRef array_range(const Ctx& ctx, const Entry& e) {
  if (e.sheet != ctx.wb.active_sheet) return core::RangeRef::cell(e.at);
  const core::RangeRef last =
      ctx.sel.ranges.empty() ? core::RangeRef::cell(ctx.sel.active) : ctx.sel.ranges.back();
  return inside(last, e.at) ? last : core::RangeRef::cell(e.at);
}

Result array_change(Ctx& ctx, const Entry& e) {
  const core::RangeRef range = array_range(ctx, e);
  if (const model::Sheet* s = ctx.wb.sheet(e.sheet); s && !range.is_single_cell())
    for (const model::Table& t : s->tables)
      if (overlaps(t.range, range))
        return std::unexpected(
            EngineError::message("Multi-cell array formulas aren't allowed in tables."));
  Converted converted =
      cell::input_to_cell(e.input, e.sheet, range.start.row, range.start.col, ctx.wb);
  if (!converted) return std::unexpected(converted.error());
  std::optional<model::Cell>& cell = *converted;
  if (cell && cell->has_formula()) {
    model::Formula f = *cell->formula();
    f.array = range;
    cell->set_formula(core::Shared<model::Formula>::make(std::move(f)));
  }
  auto sheet = ctx.sheet_mut(e.sheet);
  if (!sheet) return std::unexpected(sheet.error());
  model::Sheet& s = **sheet;
  // Only stored cells are visited, so a whole-column array costs what the column holds.
  std::vector<std::pair<core::CellRef, std::uint32_t>> filled;
  for (const model::CellEntryView v : s.cells.iter_range(range))
    if (!v.cell.value.is_empty() || v.cell.has_formula()) filled.emplace_back(v.at, v.cell.style);
  for (const auto& [at, style] : filled) {
    s.set_cell(at.row, at.col, model::Cell(core::Value(), style));
    ctx.changed.push_back({e.sheet, at.row, at.col});
  }
  s.set_cell(range.start.row, range.start.col, cell ? std::move(*cell) : model::Cell());
  ctx.changed.push_back({e.sheet, range.start.row, range.start.col});
  return Json();
}

Result cell_input(Session& session, const Json& params, bool keep_runs, bool direct) {
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  auto cell = cell_param_on(session, params, "cell", *sheet);
  if (!cell) return std::unexpected(cell.error());
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  DocState& d = **doc;
  const Json* raw = nullptr;
  if (params.is_object()) {
    if (auto it = params.find("input"); it != params.end())
      raw = &*it;
    else if (auto v = params.find("value"); v != params.end())
      raw = &*v;
  }
  if (!raw) return std::unexpected(bad("cell.set", "missing `input` (or `value`)"));
  Entry e{*sheet, cell->value_or(d.selection.active), cell::json_to_input(*raw), keep_runs, false};
  const bool array = bool_param(params, "array").value_or(false);
  if (const model::Sheet* s = d.workbook->sheet(e.sheet)) {
    if (s->protection && d.workbook->styles.get(s->style_id(e.at.row, e.at.col)).protection.locked)
      if (auto refusal = locked_cell_error(*s, e.at.row, e.at.col, d.unlocked_ranges))
        return std::unexpected(EngineError::message(std::move(*refusal)));
    e.grow_table = direct && !array && !e.input.empty() && !s->tables.empty() &&
                   !table_edit::occupied(*s, e.at.row, e.at.col);
  }
  Result out = tx::edit(
      session, [&](Ctx& ctx) { return array ? array_change(ctx, e) : single_change(ctx, e); });
  if (!out) return out;
  const model::Sheet* s = d.workbook->sheet(e.sheet);
  return Json{{"cell", e.at.a1()},
              {"value", s ? s->value(e.at.row, e.at.col).display() : std::string()}};
}

// A JSON string that came out as a number, boolean or error counts as converted.
bool converted_string(const Json& element, const std::optional<model::Cell>& cell) {
  return element.is_string() && cell && !cell->has_formula() &&
         (cell->value.is_number() || cell->value.is_bool() || cell->value.is_error());
}

Converted value_cell(const Json& v, bool parse, std::size_t sheet, core::CellRef at,
                     model::Workbook& wb) {
  const std::uint32_t style = cell::current_style(wb, sheet, at.row, at.col);
  if (v.is_boolean()) return model::Cell(core::Value::boolean(v.get<bool>()), style);
  if (v.is_number()) {
    const double x = v.get<double>();
    if (!std::isfinite(x)) return model::Cell(core::Value::error(core::CellError::Num), style);
    return model::Cell(core::Value::number(x == 0 ? 0.0 : x), style);
  }
  if (v.is_string() && !parse) {
    const std::string& text = v.get_ref<const std::string&>();
    if (text.empty() || text.front() == '=')
      return cell::input_to_cell(text, sheet, at.row, at.col, wb);
    return model::Cell(core::Value::text(text), cell::wrap_for_line_feed(wb, style, text));
  }
  return cell::input_to_cell(cell::json_to_input(v), sheet, at.row, at.col, wb);
}

}  // namespace

Result direct_entry(Session& session, const Json& params) {
  if (bool_param(params, "array") == true)
    return std::unexpected(bad("cell.enter", "Array entry uses cell.set."));
  return cell_input(session, params, bool_param(params, "preserveRuns").value_or(false), true);
}

Result cell_edit_text(Session& session, const Json& params) {
  if (!str_param(params, "input"))
    return std::unexpected(bad("cell.editText", "missing string `input`"));
  if (bool_param(params, "array") == true)
    return std::unexpected(bad("cell.editText", "array entry uses cell.set"));
  return cell_input(session, params, true, false);
}

Result begin_edit(Session& session, const Json&) {
  session.ui_requests.push_back(UiRequest{"beginEdit", std::nullopt, Json()});
  return Json();
}

std::vector<std::uint32_t> filtered_rows(const model::Sheet& sheet, core::RangeRef range) {
  std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
  if (sheet.autofilter && !sheet.autofilter->criteria.empty() &&
      sheet.autofilter->range.start.row < sheet.autofilter->range.end.row)
    spans.emplace_back(sheet.autofilter->range.start.row + 1, sheet.autofilter->range.end.row);
  for (const model::Table& t : sheet.tables) {
    if (t.filter.empty()) continue;
    const std::int64_t first = std::int64_t{t.range.start.row} + (t.header_row ? 1 : 0);
    const std::int64_t last = std::int64_t{t.range.end.row} - (t.totals_row ? 1 : 0);
    if (first <= last)
      spans.emplace_back(static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(last));
  }
  std::vector<std::uint32_t> out;
  if (spans.empty()) return out;
  // The hidden row records, not the rows: a whole-column range costs what is hidden.
  for (auto it = sheet.rows.lower_bound(range.start.row);
       it != sheet.rows.end() && it->first <= range.end.row; ++it) {
    if (!it->second.hidden) continue;
    for (const auto& [first, last] : spans)
      if (it->first >= first && it->first <= last) {
        out.push_back(it->first);
        break;
      }
  }
  return out;
}

namespace cell {

Result cell_set(Session& session, const Json& params) {
  return cell_input(session, params, false, false);
}

Result range_set_values(Session& session, const Json& params) {
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  auto ranges = target_ranges(session, params);
  if (!ranges) return std::unexpected(ranges.error());
  const core::CellRef anchor = ranges->empty() ? core::CellRef{} : ranges->front().start;
  const auto values = params.is_object() ? params.find("values") : params.end();
  if (values == params.end() || !values->is_array())
    return std::unexpected(bad("range.setValues", "missing `values` (array of rows)"));
  bool parse = true;
  if (auto p = params.find("parse"); p != params.end() && !p->is_null()) {
    if (!p->is_boolean())
      return std::unexpected(
          bad("range.setValues", fmt::format("parse {}: true or false", p->dump())));
    parse = p->get<bool>();
  }
  if (values->size() > kMaxValueRows)
    return std::unexpected(bad("range.setValues", "too many rows"));
  const std::size_t index = *sheet;
  return tx::edit(session, [&](Ctx& ctx) -> Result {
    std::size_t cells = 0;
    std::size_t converted = 0;
    Json report = Json::array();
    for (std::size_t i = 0; i < values->size(); ++i) {
      const Json& row = (*values)[i];
      const std::size_t width = row.is_array() ? row.size() : 1;
      for (std::size_t j = 0; j < width; ++j) {
        const std::uint64_t r = std::uint64_t{anchor.row} + i;
        const std::uint64_t c = std::uint64_t{anchor.col} + j;
        if (r > core::kLastRow || c > core::kLastCol) continue;
        const core::CellRef at{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)};
        const Json& element = row.is_array() ? row[j] : row;
        Converted made = value_cell(element, parse, index, at, ctx.wb);
        if (!made) return std::unexpected(made.error());
        const bool counted = converted_string(element, *made);
        auto s = ctx.sheet_mut(index);
        if (!s) return std::unexpected(s.error());
        write(ctx, **s, index, at, std::move(*made));
        ++cells;
        if (!counted) continue;
        if (++converted <= kReportedConversions)
          report.push_back(Json{
              {"cell", at.a1()},
              {"input", display::cut_text(element.get_ref<const std::string&>(), kReportChars)},
              {"stored", display::cut_text(display::cell_text(ctx.wb, index, at.row, at.col),
                                           kReportChars)}});
      }
    }
    return Json{{"cells", cells}, {"convertedCount", converted}, {"converted", std::move(report)}};
  });
}

Result range_fill(Session& session, const Json& params) {
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  auto ranges = target_ranges(session, params);
  if (!ranges) return std::unexpected(ranges.error());
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  const std::string input(str_param(params, "input").value_or(""));
  const core::CellRef origin = (*doc)->selection.active;
  const std::size_t index = *sheet;
  return tx::edit(session, [&](Ctx& ctx) -> Result {
    // One budget for all the ranges together: a list of ranges must not multiply it.
    std::uint64_t budget = kFillBudget;
    for (const core::RangeRef& range : *ranges) {
      const std::uint64_t count = range.cell_count().value_or(UINT64_MAX);
      if (count > budget) return std::unexpected(bad("range.fill", "range too large"));
      budget -= count;
      const model::Sheet* before = ctx.wb.sheet(index);
      if (!before) return std::unexpected(EngineError::message("no such sheet"));
      const std::vector<std::uint32_t> hidden = filtered_rows(*before, range);
      std::map<std::uint32_t, std::optional<model::Cell>> by_style;
      auto skip = hidden.begin();
      for (std::uint32_t r = range.start.row; r <= range.end.row; ++r) {
        while (skip != hidden.end() && *skip < r) ++skip;
        if (skip != hidden.end() && *skip == r) continue;
        for (std::uint32_t c = range.start.col; c <= range.end.col; ++c) {
          const std::uint32_t style = cell::current_style(ctx.wb, index, r, c);
          auto found = by_style.find(style);
          if (found == by_style.end()) {
            Converted made = cell::input_to_cell(input, index, r, c, ctx.wb);
            if (!made) return std::unexpected(made.error());
            found = by_style.emplace(style, std::move(*made)).first;
          }
          std::optional<model::Cell> cell = found->second;
          if (cell && cell->has_formula()) {
            const model::Formula& source = *cell->formula();
            core::Shared<formula::Expr> tree = source.expr_arc();
            if (tree) {
              model::Formula shifted = model::Formula::from_expr(formula::shift_relative(
                  *tree, std::int64_t{r} - origin.row, std::int64_t{c} - origin.col));
              shifted.implicit_intersection = source.implicit_intersection;
              shifted.dynamic = source.dynamic;
              cell->set_formula(core::Shared<model::Formula>::make(std::move(shifted)));
            }
          }
          auto s = ctx.sheet_mut(index);
          if (!s) return std::unexpected(s.error());
          write(ctx, **s, index, {r, c}, std::move(cell));
        }
      }
    }
    return Json();
  });
}

}  // namespace cell
}  // namespace tabrix::engine::cmd::edit
