// Undo caps over the session's windows and the transaction groups.
#include <algorithm>

#include "tabrix/engine/session.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {

void Session::trim_history() {
  for (DocState& d : docs) {
    const bool named = std::any_of(groups.begin(), groups.end(),
                                   [&](const OpenGroup& g) { return g.window == d.window_id; });
    if (!named) cap_history(d.undo);
  }
}

void Session::nested_trim(std::uint64_t window) {
  const auto i = doc_index(window);
  if (!i) return;
  DocState& d = docs[*i];
  // Steps below the runs and groups still in progress belong to them and are never cut.
  std::size_t keep = 0;
  for (const auto& [w, len] : frames)
    if (w == window) keep = std::max(keep, len);
  for (const OpenGroup& g : groups)
    if (g.window == window) keep = std::max(keep, g.undo_len);
  if (group_step && group_step->window == window) keep = std::max(keep, group_step->undo_len);
  cap_history_above(d.undo, std::min(keep, d.undo.size()));
}

bool Session::in_group(std::uint64_t window) const {
  return std::any_of(groups.begin(), groups.end(),
                     [&](const OpenGroup& g) { return shows_same_doc(g.window, window); });
}

std::expected<std::pair<std::uint64_t, std::uint64_t>, EngineError> Session::group_begin(
    std::string_view label) {
  if (active >= docs.size()) return std::unexpected(EngineError::no_workbook());
  const DocState& d = docs[active];
  OpenGroup g{strip_ellipsis(label), d.selection, d.redo,       d.workbook,
              next_group_id,         d.window_id, d.undo.size()};
  if (next_group_id != UINT64_MAX) ++next_group_id;
  ++group_epoch;
  const auto ids = std::make_pair(g.id, g.window);
  groups.push_back(std::move(g));
  return ids;
}

std::expected<OpenGroup, EngineError> Session::take_group(std::uint64_t id) {
  auto it =
      std::find_if(groups.begin(), groups.end(), [&](const OpenGroup& g) { return g.id == id; });
  if (it == groups.end()) return std::unexpected(EngineError::message(std::string(kGroupEnded)));
  OpenGroup taken = std::move(*it);
  std::vector<OpenGroup> later(std::make_move_iterator(it + 1),
                               std::make_move_iterator(groups.end()));
  groups.erase(it, groups.end());
  // Groups of the same document opened after this one end with it; others stay open.
  for (OpenGroup& g : later)
    if (!shows_same_doc(g.window, taken.window)) groups.push_back(std::move(g));
  ++group_epoch;
  return taken;
}

std::expected<bool, EngineError> Session::group_end(std::uint64_t id) {
  auto taken = take_group(id);
  if (!taken) return std::unexpected(taken.error());
  const OpenGroup& g = *taken;
  const bool outer = in_group(g.window);
  const auto i = doc_index(g.window);
  if (!i) return false;
  DocState& d = docs[*i];
  if (d.undo.size() > g.undo_len)
    d.undo.erase(d.undo.begin() + static_cast<std::ptrdiff_t>(g.undo_len), d.undo.end());
  const bool changed = !d.workbook.same(g.workbook);
  if (!outer) {
    if (changed) {
      push_entry(d.undo, g.label, g.workbook, d.workbook->sheets, g.selection);
      d.redo.clear();
      ++d.generation;
    }
    group_step = GroupStep{d.selection, d.workbook, d.window_id, d.undo.size(), changed};
  }
  if (depth == 0) trim_history();
  sync_view(g.window);
  return changed;
}

std::expected<void, EngineError> Session::group_rollback(std::uint64_t id) {
  auto taken = take_group(id);
  if (!taken) return std::unexpected(taken.error());
  OpenGroup& g = *taken;
  const bool outer = in_group(g.window);
  const auto i = doc_index(g.window);
  if (!i) return {};
  DocState& d = docs[*i];
  if (!d.workbook.same(g.workbook)) {
    d.workbook = g.workbook;
    d.calc->rebuild(*d.workbook);
  }
  d.selection = g.selection;
  if (d.undo.size() > g.undo_len)
    d.undo.erase(d.undo.begin() + static_cast<std::ptrdiff_t>(g.undo_len), d.undo.end());
  d.redo = std::move(g.redo);
  ++d.generation;
  if (!outer) {
    GroupStep step{d.selection, d.workbook, d.window_id, g.undo_len, false};
    const bool same_slot =
        group_step && group_step->window == d.window_id && group_step->undo_len == g.undo_len;
    if (!same_slot || !group_step->workbook.same(d.workbook)) group_step = std::move(step);
  }
  sync_view(g.window);
  return {};
}

bool Session::abort_groups(std::uint64_t window) {
  const OpenGroup* first = nullptr;
  for (const OpenGroup& g : groups)
    if (shows_same_doc(g.window, window) && (!first || g.id < first->id)) first = &g;
  if (!first) return false;
  return group_rollback(first->id).has_value();
}

Result Session::grouped(std::string_view label, const std::function<Result(Session&)>& body) {
  auto begun = group_begin(label);
  if (!begun) return std::unexpected(begun.error());
  const auto [id, window] = *begun;
  Result r;
  try {
    r = body(*this);
  } catch (...) {
    (void)group_rollback(id);
    throw;
  }
  if (!r) {
    (void)group_rollback(id);
    return r;
  }
  auto ended = group_end(id);
  if (!ended && doc_index(window)) return std::unexpected(ended.error());
  return r;
}

}  // namespace tabrix::engine
