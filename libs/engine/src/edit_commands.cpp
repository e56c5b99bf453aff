// Undo and redo: swaps of shared workbook snapshots, never a replay of commands.
#include <nlohmann/json.hpp>

#include "tabrix/engine/cmd/edit_hooks.hpp"
#include "tabrix/engine/cmd/handlers.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/workbook.hpp"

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
  const WorkbookRef held = d.workbook;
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
  extra::window::keep_watch_list(*held, d.workbook);
  // The restored snapshot carries its computed values; only the graph is rebuilt.
  d.calc->rebuild(*d.workbook);
  ++d.history_runs;
  return Json{{undoing ? "undo" : "redo", label}};
}

}  // namespace

Result undo(Session& session, const Json& params) {
  return travel(session, params, true);
}
Result redo(Session& session, const Json& params) {
  return travel(session, params, false);
}

}  // namespace tabrix::engine::cmd::edit
