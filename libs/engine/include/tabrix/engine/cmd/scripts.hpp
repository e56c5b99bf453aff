#pragma once
// Named scripts kept in the workbook (`_pv_scripts`): lists of command steps recorded from
// the session's journal or written whole by an automation client, run back through the
// ordinary pipeline.
//
// A script must stay inside its workbook. Before any step runs, every step is checked:
// nothing that reads or writes files, opens links or windows, reaches a data source, an
// analysis server or the macro engine, and no step that hands over a file `path`. While
// a script runs, the thread's script depth is raised, and the document file layer refuses
// every read and write for that whole time (`file_access_refused`); the depth is held by a
// guard, so a failing or throwing step cannot leave it raised. Scripts that came with an
// opened file run only once the user trusts the workbook.
//
// Steps are stored with their secret parameters removed at every depth: a password given
// to a step never lands in the saved file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "tabrix/engine/cmd/command_specs.hpp"

namespace tabrix::engine::cmd::scripts {

inline constexpr std::size_t kMaxSteps = 100'000;
inline constexpr std::string_view kStore = "_pv_scripts";
// The interface request a command leaves when it wants a link opened.
inline constexpr std::string_view kOpenLinkRequest = "openLink";

// Commands that name or open windows: every "window." id and the four view commands
// that make, hide, show or switch windows.
bool is_window_command(std::string_view id) noexcept;
// Why a step may not run inside a script, or none.
std::optional<EngineError> step_refusal(std::string_view id, const Json& params);

// Runs of scripts in progress on this thread (saturating both ways).
std::uint32_t script_depth() noexcept;
class ScriptDepth {
 public:
  ScriptDepth() noexcept;
  ~ScriptDepth();
  ScriptDepth(const ScriptDepth&) = delete;
  ScriptDepth& operator=(const ScriptDepth&) = delete;
};
// "{path}: scripts can't read or write files" while a script runs on this thread.
std::optional<EngineError> file_access_refused(std::string_view path);

Result record(Session& session, const Json& params);
Result new_script(Session& session, const Json& params);
Result all_scripts(Session& session, const Json& params);
Result run_script(Session& session, const Json& params);
Result trust_scripts(Session& session, const Json& params);
Result delete_script(Session& session, const Json& params);
Result stop_action(Session& session, const Json& params);

}  // namespace tabrix::engine::cmd::scripts
