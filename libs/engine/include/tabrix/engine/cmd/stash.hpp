#pragma once
// Data the program keeps inside the workbook, so that it travels with the file: each item
// is a hidden workbook-level defined name `_pv_<key>` whose formula is a string literal of
// JSON text (scripts, the watch list, custom views, scenarios). Names `_tx_<key>_<n>` are
// chunks of such an item; the program writes none but recognises them, so the defined-name
// commands can keep all of these apart from the user's own names.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace tabrix::model {
struct Workbook;
}

namespace tabrix::engine::cmd::stash {

// The rest of `name` after a four-byte prefix matched without regard to ASCII case; none
// when the name is shorter, the prefix differs, or the fourth byte splits a character.
std::optional<std::string_view> strip_prefix_ci(std::string_view name, std::string_view prefix);

struct NotData {
  friend bool operator==(const NotData&, const NotData&) = default;
};
struct WholeItem {
  std::string key;
  friend bool operator==(const WholeItem&, const WholeItem&) = default;
};
struct Chunk {
  std::string key;
  std::uint32_t number = 0;
  friend bool operator==(const Chunk&, const Chunk&) = default;
};
using ParsedName = std::variant<NotData, WholeItem, Chunk>;

ParsedName parse_name(std::string_view name);
bool is_program_data(std::string_view name);
// Whether the workbook has a workbook-level program-data name equal to `name` (ASCII case
// ignored); a chunk counts only when hidden.
bool holds_item(const model::Workbook& wb, std::string_view name);

// The JSON value kept under `item`; an empty object when missing or unreadable.
nlohmann::json get(const model::Workbook& wb, std::string_view item);
// Stores `value` under `item` as a hidden workbook-level name, replacing what was there.
void set(model::Workbook& wb, std::string_view item, const nlohmann::json& value);

}  // namespace tabrix::engine::cmd::stash
