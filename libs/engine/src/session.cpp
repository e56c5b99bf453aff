#include "tabrix/engine/session.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <exception>
#include <tuple>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/crypto.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"
#include "tabrix/engine/cmd/file.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {
namespace {

std::string_view effective_locale(const model::Workbook& wb) {
  return wb.display_locale.empty() ? std::string_view("en-US")
                                   : std::string_view(wb.display_locale);
}

// What `Workbook::set_display_locale` accepts; any other tag would leave the workbook as
// it was after a needless copy.
bool acceptable_locale(std::string_view tag) {
  return tag.size() <= 64 && std::all_of(tag.begin(), tag.end(), [](char c) {
           return static_cast<unsigned char>(c) < 0x80;
         });
}

bool macro_events_live(const DocState& d) {
  if (!d.events_enabled || !d.event_project) return false;
  const model::SharedBytes& project = d.workbook->vba_project;
  if (!project) return false;
  return project.same(d.event_project) || *project == *d.event_project;
}

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

struct Snapshot {
  std::uint64_t window = 0;
  WorkbookRef workbook;
  Selection selection;
};

struct StartGroup {
  std::uint64_t id = 0;
  std::string label;
  WorkbookRef workbook;
  Selection selection;
};

}  // namespace

// --- Pipeline ----------------------------------------------------------------------------

Result Session::execute_input(std::string_view id, Json params,
                              std::optional<std::span<const std::uint8_t>> bytes) {
  sync_locale();
  const cmd::CommandSpec* command = cmd::find_command(id);
  if (!command) return std::unexpected(EngineError::unknown_command(id));
  if (auto refusal = command->available(*this))
    return std::unexpected(EngineError::not_available(id, *refusal));
  if (!command->run) return std::unexpected(EngineError::not_available(id, cmd::kNotBuilt));
  if (depth >= kMaxCommandDepth)
    return std::unexpected(EngineError::message(fmt::format(
        "`{}` was not run: commands are nested more than {} levels deep", id, kMaxCommandDepth)));

  // Snapshot of the active window: handles and a selection copy, never a workbook copy.
  std::optional<Snapshot> snap;
  if (const DocState* d = active_doc()) snap = Snapshot{d->window_id, d->workbook, d->selection};
  std::optional<DocState> backup;
  if (const DocState* d = active_doc(); d && (macro_events_live(*d) || id == "developer.vbaEvents"))
    backup = *d;
  if (params.is_null()) params = Json::object();
  const std::uint64_t start_group_id = next_group_id;
  const std::uint64_t start_epoch = group_epoch;
  const bool grouped_at_start = snap && in_group(snap->window);
  std::optional<std::pair<std::vector<HistoryEntry>, std::vector<HistoryEntry>>> history_backup;
  std::vector<StartGroup> start_groups;
  if (snap) {
    const DocState& d = docs[active];
    if (command->record || command->changes_document) history_backup.emplace(d.undo, d.redo);
    for (const OpenGroup& g : groups)
      if (g.window == snap->window)
        start_groups.push_back({g.id, g.label, g.workbook, g.selection});
  }
  std::optional<record::RecordedStep> context;
  if (depth == 0 && recorder) {
    context.emplace();
    if (const DocState* d = active_doc()) {
      context->doc = d->window_id;
      context->sheet = d->workbook->active_sheet;
      if (const model::Sheet* s = d->workbook->sheet(d->workbook->active_sheet))
        context->sheet_name = s->name;
      context->selection = d->selection;
    }
  }
  const std::size_t ui_len = ui_requests.size();
  std::size_t undo_len_at_start = 0;
  WorkbookRef frame_workbook;
  const bool pushed_frame = snap.has_value();
  if (pushed_frame) {
    undo_len_at_start = docs[active].undo.size();
    frames.emplace_back(snap->window, undo_len_at_start);
    frame_workbook = docs[active].workbook;
  }
  if (depth != UINT32_MAX) ++depth;
  const auto saved_depths = std::make_pair(sheet_group_depth, event_depth);
  const bool pending_for_active = pending && snap && pending->window == snap->window;

  // Guarded region: a handler that throws must not leave a half-changed document behind.
  bool events_changed = false;
  std::optional<Result> outcome;
  std::optional<std::string> failure;
  try {
    if (snap && active_doc() && active_doc()->window_id == snap->window &&
        !active_doc()->workbook.same(frame_workbook))
      events_changed = true;
    outcome = bytes ? cmd::file::execute_bytes(*this, id, params, *bytes) : command->run(*this, params);
  } catch (const std::exception& e) {
    failure = e.what();
  } catch (...) {
    failure = "panic";
  }

  sheet_group_depth = saved_depths.first;
  event_depth = saved_depths.second;
  if (depth > 0) --depth;
  if (pushed_frame && !frames.empty()) frames.pop_back();

  if (failure) {
    pending.reset();
    if (backup)
      if (auto i = doc_index(backup->window_id)) docs[*i] = *backup;
    std::erase_if(groups, [&](const OpenGroup& g) { return g.id >= start_group_id; });
    if (snap)
      if (auto i = doc_index(snap->window)) {
        DocState& d = docs[*i];
        d.workbook = snap->workbook;
        d.selection = snap->selection;
        if (history_backup) {
          d.undo = history_backup->first;
          d.redo = history_backup->second;
        }
        const bool still_grouped =
            std::any_of(groups.begin(), groups.end(),
                        [&](const OpenGroup& g) { return g.window == snap->window; });
        if (!still_grouped && !start_groups.empty()) {
          const StartGroup& oldest = start_groups.front();
          if (!oldest.workbook.same(d.workbook)) {
            push_entry(d.undo, oldest.label, oldest.workbook, d.workbook->sheets, oldest.selection);
            d.redo.clear();
          }
        }
        d.calc->rebuild(*d.workbook);
      }
    if (depth == 0) {
      trim_history();
      group_step.reset();
    }
    if (snap) sync_view(snap->window);
    return std::unexpected(EngineError::internal(id, *failure));
  }

  Result result = std::move(*outcome);
  if (!result) {
    if (backup)
      if (auto i = doc_index(backup->window_id)) docs[*i] = *backup;
    std::vector<std::uint64_t> opened;
    for (const OpenGroup& g : groups)
      if (g.id >= start_group_id) opened.push_back(g.id);
    std::sort(opened.begin(), opened.end());
    for (std::uint64_t g : opened) (void)group_rollback(g);
    if (snap) sync_view(snap->window);
  }

  if (result && command->record) {
    Json journaled = cmd::journal_params(params);
    if (bytes) {
      if (!journaled.is_object()) journaled = Json::object();
      // The file itself stays out of the journal: a 100 MB workbook would otherwise be kept
      // as Base64 text for the rest of the session. Its length and digest identify it.
      journaled["byteLength"] = bytes->size();
      if (auto digest = core::digest(core::DigestKind::Sha256, *bytes))
        journaled["sha256"] = hex(*digest);
    }
    if (context && recorder) {
      const bool opened_dialog = std::any_of(
          ui_requests.begin() + static_cast<std::ptrdiff_t>(std::min(ui_len, ui_requests.size())),
          ui_requests.end(), [](const UiRequest& r) { return r.dialog.has_value(); });
      if (!opened_dialog) {
        context->id = std::string(id);
        context->params = journaled;
        recorder->push(std::move(*context));
      }
    }
    append_journal(std::string(id), std::move(journaled));
  }

  if (snap && (command->changes_document || (events_changed && result)))
    if (auto i = doc_index(snap->window)) {
      DocState& d = docs[*i];
      if (!d.workbook.same(snap->workbook)) {
        std::string label = strip_ellipsis(command->label);
        auto cut_undo = [&](std::size_t len) {
          if (d.undo.size() > len)
            d.undo.erase(d.undo.begin() + static_cast<std::ptrdiff_t>(len), d.undo.end());
        };
        if (in_group(snap->window)) {
          if (!grouped_at_start) {
            OpenGroup* first = nullptr;
            for (OpenGroup& g : groups)
              if (g.window == snap->window && g.id >= start_group_id &&
                  (!first || g.id < first->id))
                first = &g;
            if (first) {
              first->undo_len = undo_len_at_start;
              first->workbook = snap->workbook;
              first->selection = snap->selection;
            }
          }
          ++d.generation;
        } else if (group_epoch == start_epoch) {
          push_entry(d.undo, std::move(label), snap->workbook, d.workbook->sheets, snap->selection);
          d.redo.clear();
          ++d.generation;
        } else if (grouped_at_start) {
          if (group_step && group_step->window == snap->window &&
              (d.undo.size() > group_step->undo_len || !d.workbook.same(group_step->workbook))) {
            cut_undo(group_step->undo_len);
            push_entry(d.undo, std::move(label), group_step->workbook, d.workbook->sheets,
                       group_step->selection);
            d.redo.clear();
          }
          ++d.generation;
        } else {
          if (d.undo.size() == undo_len_at_start + 1 &&
              d.undo.back().workbook.same(snap->workbook) && group_step &&
              group_step->window == snap->window && group_step->changed &&
              group_step->workbook.same(d.workbook))
            label = d.undo.back().label;
          cut_undo(undo_len_at_start);
          push_entry(d.undo, std::move(label), snap->workbook, d.workbook->sheets, snap->selection);
          d.redo.clear();
          ++d.generation;
        }
      }
    }

  if (result) {
    const bool resumes = id == "developer.vbaResume" || id == "developer.vbaFormEvent" ||
                         id == "developer.vbaFormClose";
    if (!(pending_for_active && !resumes) && pending)
      if (const DocState* d = active_doc();
          d && pending->window == d->window_id && pending->workbook.same(d->workbook))
        pending->generation = d->generation;
    if (sheet_group_depth == 0) after_command(id);
  }

  if (depth == 0) {
    trim_history();
    group_step.reset();
  } else if (snap) {
    nested_trim(snap->window);
  }
  sync_locale();
  return result;
}

std::expected<Json, std::string> Session::run(std::string_view id, Json params) {
  Result r = execute_input(id, std::move(params));
  if (!r) return std::unexpected(r.error().text());
  return std::move(*r);
}

void Session::sync_locale() {
  if (!acceptable_locale(prefs.format_locale)) return;
  for (DocState& d : docs)
    if (effective_locale(*d.workbook) != prefs.format_locale)
      d.workbook_mut().set_display_locale(prefs.format_locale);
}

// --- Journal -------------------------------------------------------------------------------

void Session::append_journal(std::string id, Json params) {
  if (journal_sizes.size() != journal.size()) {
    journal_sizes.clear();
    journal_bytes = 0;
    for (const auto& [jid, jp] : journal) {
      std::uint64_t size = 0;
      try {
        size = Json::array({jid, jp}).dump().size();
      } catch (const Json::exception&) {
      }
      journal_sizes.push_back(size);
      if (__builtin_add_overflow(journal_bytes, size, &journal_bytes)) journal_bytes = UINT64_MAX;
    }
  }
  std::uint64_t size = 0;
  try {
    size = Json::array({id, params}).dump().size();
  } catch (const Json::exception&) {
  }
  journal.emplace_back(std::move(id), std::move(params));
  journal_sizes.push_back(size);
  if (__builtin_add_overflow(journal_bytes, size, &journal_bytes)) journal_bytes = UINT64_MAX;
  const std::uint64_t bytes_before = journal_bytes;
  if (journal.size() > kJournalMaxEntries) drop_journal_front(journal.size() - kJournalKeepEntries);
  if (bytes_before > kJournalMaxBytes && journal_bytes > kJournalKeepBytes) {
    std::size_t n = 0;
    std::uint64_t left = journal_bytes;
    while (left > kJournalKeepBytes && journal.size() - n > 1) {
      left -= std::min(left, journal_sizes[n]);
      ++n;
    }
    drop_journal_front(n);
  }
}

void Session::drop_journal_front(std::size_t n) {
  n = std::min(n, journal.size());
  for (std::size_t i = 0; i < n; ++i) journal_bytes -= std::min(journal_bytes, journal_sizes[i]);
  journal.erase(journal.begin(), journal.begin() + static_cast<std::ptrdiff_t>(n));
  journal_sizes.erase(
      journal_sizes.begin(),
      journal_sizes.begin() + static_cast<std::ptrdiff_t>(std::min(n, journal_sizes.size())));
  if (journal_mark) journal_mark = *journal_mark >= n ? *journal_mark - n : 0;
}

// --- Views of one document -----------------------------------------------------------------

bool Session::shows_same_doc(std::uint64_t a, std::uint64_t b) const noexcept {
  if (a == b) return true;
  const auto ia = doc_index(a);
  const auto ib = doc_index(b);
  return ia && ib && docs[*ia].doc_id == docs[*ib].doc_id;
}

void Session::sync_view(std::uint64_t window) {
  const auto src_index = doc_index(window);
  if (!src_index) return;
  for (std::size_t i = 0; i < docs.size(); ++i) {
    if (i == *src_index || docs[i].doc_id != docs[*src_index].doc_id) continue;
    DocState& other = docs[i];
    if (other.workbook.same(docs[*src_index].workbook)) continue;
    const bool was_clean = !other.is_dirty();
    std::string active_name;
    if (const model::Sheet* s = other.workbook->sheet(other.workbook->active_sheet))
      active_name = s->name;
    DocState copy = docs[*src_index];
    copy.window_id = other.window_id;
    copy.selection = std::move(other.selection);
    copy.sheet_selections = std::move(other.sheet_selections);
    copy.group = std::move(other.group);
    if (auto idx = copy.workbook->sheet_index(active_name);
        idx && *idx != copy.workbook->active_sheet)
      copy.workbook_mut().active_sheet = *idx;
    if (was_clean) copy.saved = copy.workbook;
    copy.calc->rebuild(*copy.workbook);
    other = std::move(copy);
  }
}

void Session::after_command(std::string_view id) {
  if (active >= docs.size()) return;
  DocState& d = docs[active];
  const model::Workbook& wb = *d.workbook;
  std::erase_if(d.group, [&](const std::string& name) { return !wb.sheet_index(name); });
  if (d.group.size() < 2) d.group.clear();
  if ((id == "sheet.next" || id == "sheet.previous" || id == "sheet.activate") &&
      !d.group.empty()) {
    const model::Sheet* s = wb.sheet(wb.active_sheet);
    const bool inside = s && std::any_of(d.group.begin(), d.group.end(), [&](const std::string& n) {
                          return core::ascii_iequals(n, s->name);
                        });
    if (!inside) d.group.clear();
  }
  if (id != "sheet.group" && id != "sheet.ungroup") sync_view(d.window_id);
}

// --- Extra commands --------------------------------------------------------------------------

}  // namespace tabrix::engine
