// Command parameters as callers send them: one JSON value given to the session's pipeline.
// Whatever the value, the run must answer with a result or an error, leave the session
// between runs (no depth, no frames, no open groups), and journal no secret key at any
// depth.

#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_check.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"

namespace {

bool holds_secret(const nlohmann::json& j) {
  if (j.is_object()) {
    for (const auto& [k, v] : j.items())
      if (tabrix::engine::cmd::is_secret_param(k) || holds_secret(v)) return true;
  } else if (j.is_array()) {
    for (const auto& v : j)
      if (holds_secret(v)) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::engine;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json params = nlohmann::json::parse(text, nullptr, false);
  if (params.is_discarded() || params.is_null()) return 0;

  static Session session = [] {
    Session s;
    s.new_workbook();
    return s;
  }();
  for (const char* id :
       {"cell.set", "cell.enter", "cell.editText", "range.setValues", "edit.undo", "edit.redo",
        "selection.set", "selection.move", "selection.next", "edit.goToSpecial"}) {
    (void)session.execute_input(id, params);
    FUZZ_CHECK(session.depth == 0 && session.frames.empty() && session.groups.empty(),
               "the pipeline left a run open: " + tabrix::fuzz::escaped(text));
  }
  if (!session.journal.empty())
    FUZZ_CHECK(!holds_secret(session.journal.back().second),
               "a secret reached the journal: " + tabrix::fuzz::escaped(text));
  (void)cmd::target_sheet(session, params);
  (void)cmd::target_ranges(session, params);
  (void)cmd::cell_param(session, params, "cell");
  (void)cmd::anchor_mode_param(params);
  if (auto t = cmd::str_param(params, "range")) (void)cmd::parse_lines(*t);
  // Keep the history from growing across runs.
  session.docs[0].undo.clear();
  session.docs[0].redo.clear();
  session.journal.clear();
  session.journal_sizes.clear();
  session.journal_bytes = 0;
  return 0;
}
