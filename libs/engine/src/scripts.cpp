#include "tabrix/engine/cmd/scripts.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <string>

#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/cmd/stash.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::scripts {
namespace {

thread_local std::uint32_t t_depth = 0;

constexpr std::string_view kRun = "automate.runScript";
constexpr std::string_view kTrustText =
    "scripts in this workbook came from a file and are disabled; trust the workbook first "
    "(Trust Scripts in View › Macros, Alt+F8; `automate.trustScripts`; or `trusted: true`)";

// Families that reach a data source, an analysis server or the macro engine. The workbook
// being trusted does not make these safe to run unattended: a script is only meant to
// replay edits of the workbook itself.
constexpr std::string_view kOutsidePrefixes[] = {
    "file.",      "link.",    "window.",   "data.query",    "data.powerQuery",
    "data.model", "data.dax", "data.xmla", "data.external", "developer.vba",
};

std::optional<std::string> name_param(const Json& params) {
  if (!params.is_object()) return std::nullopt;
  auto it = params.find("name");
  if (it == params.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

std::string step_id(const Json& step) {
  if (!step.is_object()) return {};
  auto it = step.find("command");
  return it != step.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Json step_params(const Json& step) {
  if (!step.is_object()) return nullptr;
  auto it = step.find("params");
  return it != step.end() ? *it : Json(nullptr);
}

Result write_store(Session& session, const std::function<void(Json&)>& change) {
  return tx::edit(session, [&](Ctx& ctx) -> Result {
    Json store = stash::get(ctx.wb, kStore);
    if (!store.is_object()) store = Json::object();
    change(store);
    stash::set(ctx.wb, kStore, store);
    return Json();
  });
}

}  // namespace

bool is_window_command(std::string_view id) noexcept {
  return id.starts_with("window.") || id == "view.newWindow" || id == "view.hideWindow" ||
         id == "view.unhideWindow" || id == "view.switchWindows";
}

std::optional<EngineError> step_refusal(std::string_view id, const Json& params) {
  const bool outside = is_window_command(id) ||
                       std::any_of(std::begin(kOutsidePrefixes), std::end(kOutsidePrefixes),
                                   [&](std::string_view prefix) { return id.starts_with(prefix); });
  if (outside)
    return bad(kRun, fmt::format("scripts can't run `{}`: it reaches outside the workbook", id));
  if (params.is_object() && params.contains("path"))
    return bad(kRun, fmt::format("scripts can't pass a file `path` to `{}`", id));
  return std::nullopt;
}

std::uint32_t script_depth() noexcept {
  return t_depth;
}

ScriptDepth::ScriptDepth() noexcept {
  if (t_depth != UINT32_MAX) ++t_depth;
}

ScriptDepth::~ScriptDepth() {
  if (t_depth != 0) --t_depth;
}

std::optional<EngineError> file_access_refused(std::string_view path) {
  if (t_depth == 0) return std::nullopt;
  return EngineError::message(fmt::format("{}: scripts can't read or write files", path));
}

Result new_script(Session& session, const Json& params) {
  const auto name = name_param(params);
  if (!name) return std::unexpected(bad("automate.newScript", "missing `name`"));
  Json steps = Json::array();
  if (params.contains("commands")) {
    const Json& given = params["commands"];
    if (!given.is_array())
      return std::unexpected(bad("automate.newScript", "`commands` must be an array"));
    steps = given;
    for (Json& step : steps)
      if (step.is_object())
        if (auto it = step.find("params"); it != step.end()) *it = journal_params(*it);
  }
  auto done = write_store(session, [&](Json& store) { store[*name] = std::move(steps); });
  if (!done) return done;
  return Json{{"name", *name}};
}

Result delete_script(Session& session, const Json& params) {
  const auto name = name_param(params);
  if (!name) return std::unexpected(bad("automate.deleteScript", "missing `name`"));
  auto done = write_store(session, [&](Json& store) { store.erase(*name); });
  if (!done) return done;
  return Json(nullptr);
}

Result all_scripts(Session& session, const Json&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  Json out = Json::array();
  const Json store = stash::get(*d->workbook, kStore);
  if (store.is_object())
    for (auto it = store.begin(); it != store.end(); ++it)
      out.push_back({{"name", it.key()},
                     {"steps", it->is_array() ? it->size() : 0},
                     {"trusted", d->scripts_trusted}});
  if (const model::SharedBytes& project = d->workbook->vba_project; project)
    out.push_back({{"name", "(VBA)"},
                   {"steps", 0},
                   {"kind", "vba"},
                   {"size", project->size()},
                   {"executed", false}});
  return out;
}

Result trust_scripts(Session& session, const Json& params) {
  bool trusted = true;
  if (params.is_object())
    if (auto it = params.find("trusted"); it != params.end()) {
      if (!it->is_boolean())
        return std::unexpected(bad("automate.trustScripts", "`trusted` must be true or false"));
      trusted = it->get<bool>();
    }
  auto d = session.doc_mut();
  if (!d) return std::unexpected(EngineError::no_workbook());
  (*d)->scripts_trusted = trusted;
  return Json{{"trusted", trusted}};
}

Result stop_action(Session& session, const Json&) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  return Json{{"stopped", session.abort_groups(d->window_id)}};
}

Result run_script(Session& session, const Json& params) {
  const auto name = name_param(params);
  if (!name) return std::unexpected(bad(kRun, "missing `name`"));
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  const Json store = stash::get(*d->workbook, kStore);
  const auto entry = store.is_object() ? store.find(*name) : store.end();
  if (!store.is_object() || entry == store.end() || !entry->is_array())
    return std::unexpected(bad(kRun, "no such script"));
  const bool trusted_once = params.contains("trusted") && params["trusted"] == Json(true);
  if (!d->scripts_trusted && !trusted_once)
    return std::unexpected(bad(kRun, std::string(kTrustText)));

  const std::size_t considered = std::min(entry->size(), kMaxSteps);
  for (std::size_t i = 0; i < considered; ++i) {
    const Json& step = (*entry)[i];
    const auto it = step.is_object() ? step.find("params") : step.end();
    if (auto refusal = step_refusal(step_id(step), it != step.end() ? *it : Json(nullptr)))
      return std::unexpected(std::move(*refusal));
  }

  const ScriptDepth depth;
  std::uint64_t ran = 0;
  for (std::size_t i = 0; i < considered; ++i) {
    const Json& step = (*entry)[i];
    const std::string id = step_id(step);
    if (id.starts_with("automate.")) continue;
    const std::size_t before = session.ui_requests.size();
    Result r = session.execute_input(id, step_params(step));
    auto& requests = session.ui_requests;
    const auto first =
        requests.begin() + static_cast<std::ptrdiff_t>(std::min(before, requests.size()));
    const auto kept = std::remove_if(first, requests.end(),
                                     [](const UiRequest& u) { return u.kind == kOpenLinkRequest; });
    if (kept != requests.end()) {
      requests.erase(kept, requests.end());
      return std::unexpected(bad(kRun, fmt::format("scripts can't open links (`{}`)", id)));
    }
    if (!r) return r;
    ++ran;
  }
  return Json{{"ran", ran}};
}

Result record(Session& session, const Json& params) {
  const bool stop = params.is_object() && params.contains("stop") && params["stop"] == Json(true);
  if (!stop && !session.journal_mark) {
    session.journal_mark = session.journal.size();
    return Json{{"recording", true}};
  }
  const auto mark = session.journal_mark;
  session.journal_mark.reset();
  if (!mark) return Json{{"recording", false}};
  Json steps = Json::array();
  for (std::size_t i = std::min(*mark, session.journal.size()); i < session.journal.size(); ++i) {
    const auto& [id, journaled] = session.journal[i];
    if (id.starts_with("automate.")) continue;
    steps.push_back({{"command", id}, {"params", journaled}});
  }
  const std::size_t count = steps.size();
  std::string name;
  if (const auto given = name_param(params))
    name = *given;
  else
    name = fmt::format("Script {}", *mark);
  Result saved = session.execute_input("automate.newScript",
                                       Json{{"name", name}, {"commands", std::move(steps)}});
  if (!saved) return saved;
  return Json{{"recording", false}, {"saved", name}, {"steps", count}};
}

}  // namespace tabrix::engine::cmd::scripts
