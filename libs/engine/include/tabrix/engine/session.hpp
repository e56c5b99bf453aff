#pragma once
// The engine's top object: the open windows with their documents, and the one road by
// which anything changes a document, `execute_input`.
//
// Every caller names a command by id with JSON parameters and gets a JSON result or an
// `EngineError`. The pipeline looks the command up, checks availability, runs the handler
// under a guard that puts the document back when the handler throws, folds whatever the
// run (and the runs it started) changed into at most one undo step per window, and
// journals recorded commands with their secrets removed.
//
// A session belongs to one thread and takes no locks; workbook snapshots are immutable
// shared handles, so holding one never blocks anybody. Handlers may run commands on the
// same session (nested runs); the nesting is capped so that a command cannot recurse
// without end.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/engine/cmd/command_specs.hpp"
#include "tabrix/engine/doc_state.hpp"
#include "tabrix/engine/error.hpp"
#include "tabrix/engine/history.hpp"
#include "tabrix/engine/io_prepared.hpp"
#include "tabrix/engine/prefs.hpp"
#include "tabrix/engine/record.hpp"
#include "tabrix/engine/records.hpp"

namespace tabrix::model {
struct Workbook;
struct Font;
}

namespace tabrix::engine {

using Json = nlohmann::json;
using Result = std::expected<Json, EngineError>;

struct WindowRecord {
  std::uint64_t window = 0;
  std::uint64_t doc = 0;
  std::uint64_t stamp = 0;
  bool hidden = false;
};

// A follow-up for the interface; one that carries a dialog id opens that dialog.
struct UiRequest {
  std::string kind;
  std::optional<std::string> dialog;
  Json params;
};

// Width in pixels of one line of text in a font; the flag asks for care (a first few texts
// of a command) over speed. Installed by the interface; sessions without one estimate.
using TextMeasurer = std::function<float(std::string_view, const model::Font&, bool)>;

// A workbook a background open prepared, waiting to be admitted by "file.open".
using io::prepared::PreparedOpen;

// How a command names the window it acts on.
struct Target {
  enum class Kind : std::uint8_t { Active, Window, Doc };
  Kind kind = Kind::Active;
  std::uint64_t id = 0;

  static std::expected<Target, EngineError> from_json(const Json& params);
};

// A macro suspended on a user form, with its document's window.
struct PendingExecution {
  std::uint64_t window = 0;
  WorkbookRef workbook;
  std::uint64_t generation = 0;
};

inline constexpr std::size_t kJournalMaxEntries = 10'000;
inline constexpr std::size_t kJournalKeepEntries = 5'000;
inline constexpr std::uint64_t kJournalMaxBytes = 67'108'864;
inline constexpr std::uint64_t kJournalKeepBytes = 33'554'432;
inline constexpr std::size_t kMaxWindows = 64;
// Runs in progress on one session; a command that runs commands stops here instead of
// exhausting the stack.
inline constexpr std::uint32_t kMaxCommandDepth = 64;

class Session {
 public:
  Session() = default;
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  Session(Session&&) = default;
  Session& operator=(Session&&) = default;

  // --- State --------------------------------------------------------------------------

  std::vector<DocState> docs;
  std::size_t active = 0;
  std::vector<WindowRecord> windows;
  std::uint64_t focus_seq = 0;
  std::vector<std::size_t> hidden_windows;
  std::vector<std::uint64_t> split_windows;
  std::optional<std::string> arrangement;
  Prefs prefs;
  std::optional<Clipboard> clipboard;
  std::optional<Json> object_clipboard;
  std::optional<PickedFormat> painter;
  std::optional<Json> last_find;
  std::string ink_tool;
  std::string ink_color;
  float ink_width = 0;
  std::optional<PreparedOpen> prepared_open;
  std::vector<UiRequest> ui_requests;
  std::shared_ptr<const TextMeasurer> text_measurer;
  // The command journal. A deque, so dropping the oldest entries never moves the rest and
  // appending costs the same at any length.
  std::deque<std::pair<std::string, Json>> journal;
  std::deque<std::uint64_t> journal_sizes;
  std::uint64_t journal_bytes = 0;
  std::optional<std::size_t> journal_mark;
  std::optional<record::Recorder> recorder;
  Mode mode = Mode::Ready;
  bool queue_events = false;
  std::optional<PendingExecution> pending;
  std::uint64_t event_depth = 0;
  std::uint64_t sheet_group_depth = 0;
  std::vector<OpenGroup> groups;
  std::uint64_t next_group_id = 0;
  std::uint64_t group_epoch = 0;
  std::optional<GroupStep> group_step;
  std::uint32_t depth = 0;
  std::vector<std::pair<std::uint64_t, std::size_t>> frames;  // (window id, undo length)

  // --- The pipeline ---------------------------------------------------------------------

  Result execute_input(std::string_view id, Json params,
                       std::optional<std::span<const std::uint8_t>> bytes = std::nullopt);
  // `execute_input` without bytes; an error as its display text.
  std::expected<Json, std::string> run(std::string_view id, Json params);

  // --- Documents ------------------------------------------------------------------------

  const DocState* active_doc() const noexcept {
    return active < docs.size() ? &docs[active] : nullptr;
  }
  std::expected<DocState*, EngineError> doc_mut();
  std::size_t add_document(DocState doc);
  std::size_t new_workbook();
  void set_active(std::size_t index);
  void close_document(std::size_t index);
  Result execute_file_bytes(std::string_view id, Json params, std::span<const std::uint8_t> bytes);
  Result execute_prepared_open(Json params, PreparedOpen open);
  // The index in `docs` of the window with this id.
  std::optional<std::size_t> doc_index(std::uint64_t window) const noexcept;

  // --- Windows --------------------------------------------------------------------------

  std::expected<std::uint64_t, EngineError> target_window(const Target& target) const;
  std::expected<std::uint64_t, EngineError> new_window();
  void hide_window(std::uint64_t window);
  void unhide_window(std::uint64_t window);
  std::optional<std::string> window_title(std::uint64_t window) const;
  // {window, doc, index, title, dirty, active, hidden}; none without a document.
  std::optional<Json> window_list_entry(const WindowRecord& record) const;

  // --- Undo history and groups ----------------------------------------------------------

  void trim_history();
  void nested_trim(std::uint64_t window);
  std::expected<std::pair<std::uint64_t, std::uint64_t>, EngineError> group_begin(
      std::string_view label);
  std::expected<bool, EngineError> group_end(std::uint64_t id);
  std::expected<void, EngineError> group_rollback(std::uint64_t id);
  std::expected<OpenGroup, EngineError> take_group(std::uint64_t id);
  bool abort_groups(std::uint64_t window);
  bool in_group(std::uint64_t window) const;
  Result grouped(std::string_view label, const std::function<Result(Session&)>& body);

  // --- Views of one document -------------------------------------------------------------

  // Brings the other windows of the window's document in step with it.
  void sync_view(std::uint64_t window);

 private:
  bool shows_same_doc(std::uint64_t a, std::uint64_t b) const noexcept;
  void activate_record(std::size_t record_index);
  void append_journal(std::string id, Json params);
  void drop_journal_front(std::size_t n);
  void sync_locale();
  void after_command(std::string_view id);
  bool best_record(std::optional<std::uint64_t> doc, std::size_t& out) const;
  bool effective_locale_differs(const DocState& doc) const;

  friend class PipelineRun;
};

// Registers a command beside the table (tests, plug-ins); looked up after the table.
void register_extra_command(const cmd::CommandSpec& command);

}  // namespace tabrix::engine
