#include "tabrix/engine/cmd/command_specs.hpp"

#include <algorithm>
#include <deque>
#include <mutex>
#include <nlohmann/json.hpp>

#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd {
namespace {

struct Extras {
  std::mutex mutex;
  std::deque<CommandSpec> specs;  // a deque: handed-out pointers stay valid as it grows
};

Extras& extras() {
  static Extras e;
  return e;
}

std::optional<std::string_view> running_action(const Session& s) {
  const DocState* d = s.active_doc();
  if (d && s.in_group(d->window_id))
    return "finish or stop the running action first (automate.stopAction)";
  return std::nullopt;
}

}  // namespace

std::span<const CommandSpec> table() {
  // A function-local static is built once under the language's initialisation guard.
  static const std::vector<CommandSpec> rows = assemble_table();
  return rows;
}

const CommandSpec* find_command(std::string_view id) noexcept {
  for (const CommandSpec& command : table())
    if (command.id.size() == id.size() && command.id == id) return &command;
  Extras& e = extras();
  std::lock_guard lock(e.mutex);
  for (const CommandSpec& command : e.specs)
    if (command.id == id) return &command;
  return nullptr;
}

CommandInfo CommandSpec::info(const Session& session) const {
  CommandInfo out{id,          label,  std::vector<std::string>(menu.begin(), menu.end()),
                  shortcut,    params, true,
                  std::nullopt};
  std::optional<std::string_view> refusal = available(session);
  if (!refusal && !run) refusal = kNotBuilt;
  if (refusal) {
    out.enabled = false;
    out.disabled_reason = std::string(*refusal);
  }
  return out;
}

Json info_json(const CommandInfo& info) {
  Json out = Json::object();
  if (info.disabled_reason) out["disabled_reason"] = *info.disabled_reason;
  out["enabled"] = info.enabled;
  out["id"] = std::string(info.id);
  out["label"] = std::string(info.label);
  out["menu"] = info.menu;
  out["params"] = std::string(info.params);
  out["shortcut"] = info.shortcut ? Json(std::string(*info.shortcut)) : Json(nullptr);
  return out;
}

std::optional<std::string_view> always(const Session&) {
  return std::nullopt;
}

std::optional<std::string_view> has_doc(const Session& s) {
  if (!s.active_doc()) return kNoWorkbook;
  return std::nullopt;
}

std::optional<std::string_view> has_clipboard(const Session& s) {
  if (!s.active_doc()) return kNoWorkbook;
  if (!s.clipboard) return "the clipboard is empty";
  return std::nullopt;
}

std::optional<std::string_view> can_undo(const Session& s) {
  if (!s.active_doc()) return kNoWorkbook;
  if (auto r = running_action(s)) return r;
  if (s.active_doc()->undo.empty()) return "nothing to undo";
  return std::nullopt;
}

std::optional<std::string_view> can_redo(const Session& s) {
  if (!s.active_doc()) return kNoWorkbook;
  if (auto r = running_action(s)) return r;
  if (s.active_doc()->redo.empty()) return "nothing to redo";
  return std::nullopt;
}

// Comments and notes are not modelled by this build's review commands; the two rows that
// ask this answer as for any workbook without comments.
std::optional<std::string_view> review_has_comments(const Session& s) {
  const DocState* d = s.active_doc();
  if (!d) return kNoWorkbook;
  for (const auto& sheet : d->workbook->sheets)
    if (!sheet->comments.empty()) return std::nullopt;
  return "there are no comments in this workbook";
}

bool is_secret_param(std::string_view key) noexcept {
  if (key == "password" || key == "Password") return true;
  if (key.size() > 8 && key.ends_with("Password")) return true;
  return key == "authorization" || key == "translator_key" || key == "market_authorization";
}

Json journal_params(const Json& params) {
  Json out = params;
  // An explicit stack: parameters come from outside and may nest deeply.
  std::vector<Json*> stack{&out};
  while (!stack.empty()) {
    Json* j = stack.back();
    stack.pop_back();
    if (j->is_object()) {
      for (auto it = j->begin(); it != j->end();) {
        if (is_secret_param(it.key())) {
          it = j->erase(it);
        } else {
          stack.push_back(&*it);
          ++it;
        }
      }
    } else if (j->is_array()) {
      for (Json& v : *j) stack.push_back(&v);
    }
  }
  return out;
}

}  // namespace tabrix::engine::cmd

namespace tabrix::engine {

void register_extra_command(const cmd::CommandSpec& command) {
  cmd::Extras& e = cmd::extras();
  std::lock_guard lock(e.mutex);
  e.specs.push_back(command);
}

}  // namespace tabrix::engine
