#include "tabrix/model/queries.hpp"

#include <nlohmann/json.hpp>
#include <set>
#include <string_view>
#include <utility>

#include "json_tree.hpp"
#include "tabrix/core/addr.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/record_read.hpp"
#include "unicode_lower.hpp"

namespace tabrix::model {

namespace query {

namespace {

constexpr std::string_view kTooMany = "At most 128 queries are supported per workbook.";
constexpr std::string_view kBadName =
    "An Excel query name must be nonempty (at most 1024 bytes), without periods, double "
    "quotes, control characters or leading/trailing whitespace.";
constexpr std::string_view kDuplicate = "Query names must be unique, ignoring case.";
constexpr std::string_view kBadFormula = "Query formula size limit exceeded, or formula is empty.";
constexpr std::string_view kTooLarge = "Query result exceeds the workbook query cell limit.";
constexpr std::string_view kBadLoad = "Invalid query load destination.";
constexpr std::string_view kBadLoadTable = "Invalid query output table name.";
constexpr std::string_view kBadRange = "Invalid saved query output range.";
constexpr std::string_view kBadBinding = "Invalid saved query output binding.";

std::unexpected<std::string> failure(std::string_view message) {
  return std::unexpected(std::string(message));
}

bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

bool name_ok(std::string_view name) {
  if (name.empty() || name.size() > kMaxNameBytes) return false;
  // Unicode white space at either end (which also covers a name of white space only).
  if (core::trim_white_space(name).size() != name.size()) return false;
  for (std::size_t i = 0; i < name.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(name, i);
    if (c.code == '.' || c.code == '"' || is_control(c.code)) return false;
    i += c.length;
  }
  return true;
}

std::string lowered(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  append_unicode_lower(out, text);
  return out;
}

bool text_size_ok(std::string_view text, std::size_t max) {
  return !text.empty() && text.size() <= max;
}

}  // namespace

std::expected<void, std::string> validate(std::span<const QueryDefinition> queries) {
  if (queries.size() > kMaxQueries) return failure(kTooMany);
  std::set<std::string, std::less<>> names;
  std::uint64_t total_formula = 0;
  for (const QueryDefinition& q : queries) {
    if (!name_ok(q.name)) return failure(kBadName);
    if (!names.insert(lowered(q.name)).second) return failure(kDuplicate);

    // Saturating: a sum that wrapped could slip back under the limit.
    if (__builtin_add_overflow(total_formula, q.formula.size(), &total_formula))
      total_formula = UINT64_MAX;
    if (q.formula.size() > kMaxFormulaBytes || core::trim_white_space(q.formula).empty() ||
        total_formula > kMaxTotalFormulaBytes)
      return failure(kBadFormula);

    std::uint64_t cells = 0;
    if (__builtin_mul_overflow(q.last_rows, q.last_columns, &cells) || cells > kMaxResultCells)
      return failure(kTooLarge);

    if (q.load) {
      if (!text_size_ok(q.load->sheet, kMaxSheetBytes) || !core::CellRef::parse(q.load->cell))
        return failure(kBadLoad);
      if (q.load->table_name && !text_size_ok(*q.load->table_name, kMaxTableNameBytes))
        return failure(kBadLoadTable);
    }

    if (q.output) {
      const std::optional<core::RangeRef> range = core::RangeRef::parse(q.output->range);
      if (!range) return failure(kBadRange);
      const std::optional<std::uint64_t> count = range->cell_count();
      if (q.output->sheet.empty() || q.output->table_name.empty() || !count ||
          *count > kMaxOutputCells)
        return failure(kBadBinding);
    }
  }
  return {};
}

}  // namespace query

// ---------------------------------------------------------------------------------------
// JSON forms

void json_write(core::JsonWriter& w, const QueryLoad& load) {
  w.begin_object();
  w.field("sheet", load.sheet);
  w.field("cell", load.cell);
  if (load.table_name) w.field("table_name", *load.table_name);
  w.end_object();
}

void json_write(core::JsonWriter& w, const QueryOutput& output) {
  w.begin_object();
  w.field("sheet", output.sheet);
  w.field("range", output.range);
  w.field("table_name", output.table_name);
  w.field("totals_row", output.totals_row);
  w.end_object();
}

void json_write(core::JsonWriter& w, const QueryDefinition& q) {
  w.begin_object();
  w.field("name", q.name);
  w.field("formula", q.formula);
  if (q.load) w.field("load", *q.load);
  if (q.output) w.field("output", *q.output);
  w.field("last_rows", q.last_rows);
  w.field("last_columns", q.last_columns);
  w.end_object();
}

// Optional members are defaulted rather than optional in the reader's terms: absent, null
// and left off the end of the positional form all mean none.

core::JsonResult<void> json_read(core::JsonIn& in, QueryLoad& out) {
  QueryLoad load;
  auto r = read_record(in, "QueryLoad", required_field("sheet", load.sheet),
                       required_field("cell", load.cell),
                       defaulted_field("table_name", load.table_name));
  if (r) out = std::move(load);
  return r;
}

core::JsonResult<void> json_read(core::JsonIn& in, QueryOutput& out) {
  QueryOutput output;
  auto r = read_record(in, "QueryOutput", required_field("sheet", output.sheet),
                       required_field("range", output.range),
                       required_field("table_name", output.table_name),
                       defaulted_field("totals_row", output.totals_row));
  if (r) out = std::move(output);
  return r;
}

core::JsonResult<void> json_read(core::JsonIn& in, QueryDefinition& out) {
  QueryDefinition q;
  auto r = read_record(in, "QueryDefinition", required_field("name", q.name),
                       required_field("formula", q.formula), defaulted_field("load", q.load),
                       defaulted_field("output", q.output),
                       usize_field("last_rows", q.last_rows, Presence::Defaulted),
                       usize_field("last_columns", q.last_columns, Presence::Defaulted));
  if (r) out = std::move(q);
  return r;
}

core::JsonResult<void> to_json_tree(const QueryDefinition& query, nlohmann::json& out) {
  return detail::tree_of(query, out);
}

core::JsonResult<void> to_json_tree(std::span<const QueryDefinition> queries, nlohmann::json& out) {
  return detail::tree_of(queries, out);
}

}  // namespace tabrix::model
