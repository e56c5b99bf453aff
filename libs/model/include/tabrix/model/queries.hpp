#pragma once
// The workbook's saved queries: each a name and its query-language formula, with the
// destination asked for when it was saved and the binding of the table its last result was
// loaded into. The formula is not parsed here; `query::validate` holds a whole list to the
// workbook's limits before it is accepted.

#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "tabrix/core/json.hpp"

namespace tabrix::model {

// Where the user asked the result to go.
struct QueryLoad {
  std::string sheet;
  std::string cell;  // top-left cell in A1 form, no sheet name ("A1", "$C$5")
  std::optional<std::string> table_name;

  QueryLoad clone() const { return *this; }

  friend bool operator==(const QueryLoad&, const QueryLoad&) = default;
};

// The table the last result was loaded into.
struct QueryOutput {
  std::string sheet;
  std::string range;  // A1 form, no sheet name
  std::string table_name;
  bool totals_row = false;

  friend bool operator==(const QueryOutput&, const QueryOutput&) = default;
};

struct QueryDefinition {
  std::string name;
  std::string formula;
  std::optional<QueryLoad> load;
  std::optional<QueryOutput> output;
  std::uint64_t last_rows = 0;  // size of the last loaded result; 0 when none
  std::uint64_t last_columns = 0;

  // A copy to work on, every text duplicated.
  QueryDefinition clone() const { return *this; }

  friend bool operator==(const QueryDefinition&, const QueryDefinition&) = default;
};

namespace query {

inline constexpr std::size_t kMaxQueries = 128;
inline constexpr std::size_t kMaxNameBytes = 1024;
inline constexpr std::size_t kMaxFormulaBytes = 1'048'576;
inline constexpr std::uint64_t kMaxTotalFormulaBytes = 16'777'216;
inline constexpr std::uint64_t kMaxResultCells = 200'000;
inline constexpr std::uint64_t kMaxOutputCells = 216'384;
inline constexpr std::size_t kMaxSheetBytes = 1024;
inline constexpr std::size_t kMaxTableNameBytes = 1024;

// The first broken rule of the list, definitions in order, as a sentence for the user.
// Names are unique after lower-casing the whole name by the Unicode rules (not only A-Z),
// so "Straße" and "STRASSE" differ while "Été" and "été" clash, and so do "ΟΔΟΣ" and "οδος"
// (a capital sigma ending a word lowers to the final sigma). Changes nothing.
std::expected<void, std::string> validate(std::span<const QueryDefinition> queries);

}  // namespace query

// Members in field order; "load" and "output" left out when absent, "table_name" of a load
// likewise. Readers take any key order, skip unknown keys, and accept the positional form,
// which may stop after the last required value.
void json_write(core::JsonWriter& w, const QueryDefinition& query);
void json_write(core::JsonWriter& w, const QueryLoad& load);
void json_write(core::JsonWriter& w, const QueryOutput& output);
core::JsonResult<void> json_read(core::JsonIn& in, QueryDefinition& out);
core::JsonResult<void> json_read(core::JsonIn& in, QueryLoad& out);
core::JsonResult<void> json_read(core::JsonIn& in, QueryOutput& out);

// The same content as document trees (members in ascending name order, the same keys left
// out), as the query commands return them.
core::JsonResult<void> to_json_tree(const QueryDefinition& query, nlohmann::json& out);
core::JsonResult<void> to_json_tree(std::span<const QueryDefinition> queries, nlohmann::json& out);

}  // namespace tabrix::model
