#pragma once
// One open window of a document: the current workbook snapshot with its recalculation
// state, the selection, the undo and redo lists, the file it belongs to and the marks that
// tell whether it holds unsaved changes.
//
// Dirtiness is decided by handle identity, never by comparing workbooks: a command that
// installs an equal but new snapshot makes the document dirty, and an undo that brings back
// the very snapshot last saved makes it clean again. Only the small AI conversation is
// compared by content, and only for native packages, the one format that stores it.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/engine/calc_link.hpp"
#include "tabrix/engine/conversation.hpp"
#include "tabrix/engine/file_kind.hpp"
#include "tabrix/engine/history.hpp"
#include "tabrix/engine/records.hpp"
#include "tabrix/engine/selection.hpp"
#include "tabrix/model/base64.hpp"

namespace tabrix::engine {

using io::qarnc::Conversation;

// Macro state carried between runs; the macro subsystems give these their content.
struct FormState {};
struct RuntimeState {};
struct PersistentObjects {};


struct SaveSnapshot {
  std::optional<std::string> name;
  WorkbookRef workbook;
  core::Shared<Conversation> conversation;
  std::optional<FilePassword> password;
};

// Ids of windows and documents: one process-wide counter from 1.
std::uint64_t next_window_id() noexcept;

struct DocState {
  WorkbookRef workbook;
  CalcHandle calc;
  Selection selection;
  std::vector<HistoryEntry> undo;
  std::vector<HistoryEntry> redo;
  std::optional<std::filesystem::path> path;
  WorkbookRef saved;
  std::vector<std::string> group;  // names of the grouped sheets
  std::string title;
  std::optional<std::string> auto_title;
  core::Shared<Conversation> conversation;
  core::Shared<Conversation> saved_conversation;
  std::vector<Selection> sheet_selections;
  std::vector<std::pair<std::string, std::string>> unlocked_ranges;  // (sheet name, range title)
  FormState forms;
  std::optional<FilePassword> password;
  model::SharedBytes event_project;
  RuntimeState vba;
  PersistentObjects host_objects;
  std::vector<std::string> goto_history;
  std::uint64_t generation = 1;
  std::uint64_t window_id = 0;
  std::uint64_t doc_id = 0;
  std::uint64_t conversation_revision = 0;
  std::uint64_t history_runs = 0;  // runs of "edit.undo" and "edit.redo"
  bool modified = false;
  bool events_enabled = false;
  bool scripts_trusted = true;
  bool from_file = false;
  std::optional<FileKind> source_kind;

  static DocState with_calc(model::Workbook workbook, CalcHandle calc,
                            std::optional<std::filesystem::path> path, std::string title,
                            bool from_file);
  // The same around a workbook already held by a handle (moved in, not copied).
  static DocState with_calc(WorkbookRef workbook, CalcHandle calc,
                            std::optional<std::filesystem::path> path, std::string title,
                            bool from_file);
  // Recalculates every formula first.
  static DocState new_with_trust(model::Workbook workbook,
                                 std::optional<std::filesystem::path> path, std::string title,
                                 bool from_file);
  // Takes the stored values as calculated.
  static DocState from_saved(model::Workbook workbook, std::optional<std::filesystem::path> path,
                             std::string title, bool from_file);

  std::string display_title() const;
  bool is_dirty() const;
  void mark_saved();
  SaveSnapshot save_snapshot() const;
  void mark_snapshot_saved(const SaveSnapshot& snapshot);
  // Validates first (the document is untouched on a refusal); an equal conversation
  // changes nothing, a different one is installed and counted. Never an undo step.
  std::expected<void, EngineError> set_conversation(Conversation conversation);
  // Writes view positions into the workbook without making a clean document dirty.
  void store_view(const std::vector<std::pair<std::size_t, core::CellRef>>& top_left);

  // Write access to the workbook, copied first when a snapshot elsewhere shares it.
  model::Workbook& workbook_mut();
  // Makes another sheet the active one, swapping in the selection it had when it was left
  // (A1 for a sheet never visited). A saved document stays saved.
  void wb_switch_sheet(std::size_t index);
};

}  // namespace tabrix::engine
