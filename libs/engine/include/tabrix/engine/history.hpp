#pragma once
// Undo and redo steps, and the transaction groups that fold several commands into one.
//
// A step holds the whole workbook as it was, not a description of the change: snapshots
// are immutable and share sheets and 64-row cell bands with each other, so a step keeps
// alive only what the current workbook no longer shares. Its size estimate measures exactly
// that (sheet records, unshared cells, and the picture, 3D-model and cache bytes those
// sheets and the workbook record hold on their own), once, when the step is appended; the
// caps of 100 steps and 128 MiB per list then bound the memory the history pins.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/engine/selection.hpp"
// Steps copy and release workbook handles inline, which needs the complete records.
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {

using WorkbookRef = core::Shared<model::Workbook>;
using SheetRef = core::Shared<model::Sheet>;

struct HistoryEntry {
  std::string label;
  Selection selection;  // the window's selection before the step
  WorkbookRef workbook;
  std::uint64_t bytes = 0;
};

inline constexpr std::size_t kHistoryMaxEntries = 100;
inline constexpr std::uint64_t kHistoryMaxBytes = 134'217'728;

// Estimated bytes `entry` keeps alive that a workbook with sheets `current` does not share.
std::uint64_t estimate_entry_bytes(const model::Workbook& entry, std::span<const SheetRef> current);

// Appends a step sized against `current` (the sheets of the workbook current now). No cap.
void push_entry(std::vector<HistoryEntry>& list, std::string label, WorkbookRef workbook,
                std::span<const SheetRef> current, Selection selection);
// `push_entry`, then the caps on that list.
void push_history(std::vector<HistoryEntry>& list, std::string label, WorkbookRef workbook,
                  std::span<const SheetRef> current, Selection selection);
// Drops the oldest steps while more than 100 remain or their sizes sum past 128 MiB; the
// newest is always kept.
void cap_history(std::vector<HistoryEntry>& list);
// The same above a protected prefix of `keep` entries, which is never touched.
void cap_history_above(std::vector<HistoryEntry>& list, std::size_t keep);

// Every trailing "…" removed.
std::string strip_ellipsis(std::string_view label);

struct OpenGroup {
  std::string label;
  Selection selection;
  std::vector<HistoryEntry> redo;
  WorkbookRef workbook;
  std::uint64_t id = 0;
  std::uint64_t window = 0;
  std::size_t undo_len = 0;
};

struct GroupStep {
  Selection selection;
  WorkbookRef workbook;
  std::uint64_t window = 0;
  std::size_t undo_len = 0;
  bool changed = false;
};

inline constexpr std::string_view kGroupEnded = "That undo group has already ended.";

}  // namespace tabrix::engine
