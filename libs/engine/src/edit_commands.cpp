// The editing commands the session itself needs: entering a cell, undo and redo.
#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "tabrix/core/parse.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/handlers.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::engine::cmd::edit {
namespace {

// A non-negative integer "steps" counts; anything else (0 included) takes one step.
std::uint32_t step_count(const Json& params) {
  const auto n = u32_param(params, "steps");
  return n && *n > 0 ? *n : 1;
}

// Moves steps from `from` to `to`, swapping snapshots: no command is replayed.
Result travel(Session& session, const Json& params, bool undoing) {
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  DocState& d = **doc;
  std::vector<HistoryEntry>& from = undoing ? d.undo : d.redo;
  std::vector<HistoryEntry>& to = undoing ? d.redo : d.undo;
  std::string label;
  for (std::uint32_t n = step_count(params); n > 0 && !from.empty(); --n) {
    HistoryEntry entry = std::move(from.back());
    from.pop_back();
    WorkbookRef before = std::move(d.workbook);
    Selection current = d.selection;
    d.workbook = std::move(entry.workbook);
    d.selection = entry.selection;
    // Undo hands redo the selection it restored; redo hands undo the one it replaced.
    push_history(to, entry.label, std::move(before), d.workbook->sheets,
                 undoing ? entry.selection : current);
    label = std::move(entry.label);
  }
  d.calc->rebuild(*d.workbook);
  return Json{{undoing ? "undo" : "redo", label}};
}

}  // namespace

Result set_cell(Session& session, const Json& params) {
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  auto cell = cell_param_on(session, params, "cell", *sheet);
  if (!cell) return std::unexpected(cell.error());
  const auto input = str_param(params, "input");
  if (!input) return std::unexpected(bad("cell.set", "`input` must be a text"));
  const core::CellRef at = cell->value_or(session.active_doc()->selection.active);
  const std::string text(*input);
  const std::size_t index = *sheet;
  return tx::edit(session, [&](Ctx& ctx) -> Result {
    auto s = ctx.sheet_mut(index);
    if (!s) return std::unexpected(s.error());
    model::Sheet& sh = **s;
    const std::uint32_t style = sh.style_id(at.row, at.col);
    if (text.size() > 1 && text.front() == '=') {
      model::Formula f = model::Formula::make(text);
      if (!f.held_expr()) {
        auto parsed = f.expr();
        return std::unexpected(EngineError::message(
            fmt::format("There's a problem with this formula: {}",
                        parsed ? std::string("it could not be read") : parsed.error().message)));
      }
      sh.set_cell(
          at.row, at.col,
          model::Cell(core::Value(), core::Shared<model::Formula>::make(std::move(f)), style));
    } else {
      sh.set_cell(at.row, at.col,
                  model::Cell(core::parse_input(text, ctx.wb.date_system).value, style));
    }
    ctx.changed.push_back({index, at.row, at.col});
    return Json{{"cell", at.a1()}};
  });
}

Result undo(Session& session, const Json& params) {
  return travel(session, params, true);
}
Result redo(Session& session, const Json& params) {
  return travel(session, params, false);
}

}  // namespace tabrix::engine::cmd::edit
