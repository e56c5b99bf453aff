#pragma once
// The command table: every operation on a document is a named command with a static
// descriptor. The table is built once, on first use, under a one-time guard, and read
// without locks afterwards from every thread.
//
// Rows whose handler belongs to a feature not built into this program carry no handler;
// the pipeline refuses them as not available, and listings show them disabled with the
// same reason.

#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/engine/error.hpp"

namespace tabrix::engine {
class Session;
}

namespace tabrix::engine::cmd {

using Json = nlohmann::json;
using Result = std::expected<Json, EngineError>;
// Success is no value; a refusal is its sentence.
using Predicate = std::optional<std::string_view> (*)(const Session&);
using Handler = Result (*)(Session&, const Json&);

struct CommandSpec {
  std::string_view id;
  std::string_view label;
  std::span<const std::string_view> menu;
  std::optional<std::string_view> shortcut;
  std::string_view params;
  Predicate available = nullptr;
  Handler run = nullptr;  // none: the feature is not built into this program
  bool record = false;
  bool changes_document = false;

  struct Info;
  Info info(const Session& session) const;
};

struct CommandSpec::Info {
  std::string_view id;
  std::string_view label;
  std::vector<std::string> menu;
  std::optional<std::string_view> shortcut;
  std::string_view params;
  bool enabled = false;
  std::optional<std::string> disabled_reason;
};
using CommandInfo = CommandSpec::Info;

// {"disabled_reason"?, "enabled", "id", "label", "menu", "params", "shortcut"}.
Json info_json(const CommandInfo& info);

inline constexpr std::string_view kNotBuilt = "this feature is not part of this build yet";

// The 491 rows in registry order.
std::span<const CommandSpec> table();
// The row whose id has exactly these bytes.
const CommandSpec* find_command(std::string_view id) noexcept;

// Availability predicates.
std::optional<std::string_view> always(const Session&);
std::optional<std::string_view> has_doc(const Session&);
std::optional<std::string_view> has_clipboard(const Session&);
std::optional<std::string_view> can_undo(const Session&);
std::optional<std::string_view> can_redo(const Session&);
std::optional<std::string_view> review_has_comments(const Session&);

// "password", "Password", keys longer than 8 that end in "Password", "authorization",
// "translator_key", "market_authorization"; case-sensitive.
bool is_secret_param(std::string_view key) noexcept;
// The parameters as journalled: secret entries removed from every object at every depth
// (objects inside arrays too), so a password nested in an options object is never kept.
Json journal_params(const Json& params);

// Building the table from the modules' lists (command_rows.cpp).
std::vector<CommandSpec> assemble_table();

}  // namespace tabrix::engine::cmd
