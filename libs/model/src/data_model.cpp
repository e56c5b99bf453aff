#include "tabrix/model/data_model.hpp"

#include <bit>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <unordered_set>
#include <utility>

#include "json_tree.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/value_json.hpp"
#include "tabrix/model/record_read.hpp"
#include "unicode_lower.hpp"

namespace tabrix::model {

namespace {

using namespace data_model;
using core::ascii_iequals;

constexpr std::string_view kObjectLimit = "Data model object limit exceeded";
constexpr std::string_view kTooManyCalculated = "Too many calculated columns";
constexpr std::string_view kBadCalculated = "Invalid calculated column";
constexpr std::string_view kBadTable = "Invalid or duplicate model table name/columns";
constexpr std::string_view kBadColumn = "Invalid or duplicate model column";
constexpr std::string_view kNonFinite = "Non-finite model value";
constexpr std::string_view kTextLimit = "Model text limit exceeded";
constexpr std::string_view kBadRows = "Invalid or oversized model rows";
constexpr std::string_view kBadRelationship =
    "Relationship must reference columns in different model tables";
constexpr std::string_view kNotUnique = "The one side of a relationship must have unique keys";
constexpr std::string_view kBadMeasure = "Invalid or duplicate model measure";
constexpr std::string_view kBadKpiName = "Invalid or duplicate KPI name";
constexpr std::string_view kBadTimeMember = "Invalid KPI temporal member";
constexpr std::string_view kUnknownMeasure = "KPI references an unknown measure";

std::unexpected<std::string> failure(std::string_view message) {
  return std::unexpected(std::string(message));
}

std::uint64_t add(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t sum = 0;
  return __builtin_add_overflow(a, b, &sum) ? UINT64_MAX : sum;
}

bool name_ok(std::string_view name) noexcept {
  return !name.empty() && name.size() <= kMaxNameBytes;
}

// Names hashed and compared with A-Z folded, byte by byte, without folded copies. The sets
// find the same first duplicate as comparing each name with all earlier ones.
struct FoldedHash {
  std::size_t operator()(std::string_view s) const noexcept {
    std::uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a
    for (char c : s) h = (h ^ static_cast<unsigned char>(core::ascii_lower(c))) * 0x100000001b3ull;
    return static_cast<std::size_t>(h);
  }
};
struct FoldedEqual {
  bool operator()(std::string_view a, std::string_view b) const noexcept {
    return ascii_iequals(a, b);
  }
};
using NameSet = std::unordered_set<std::string_view, FoldedHash, FoldedEqual>;

struct NamePair {
  std::string_view table;
  std::string_view name;
};
struct PairHash {
  std::size_t operator()(const NamePair& p) const noexcept {
    return FoldedHash{}(p.table) * 31 + FoldedHash{}(p.name);
  }
};
struct PairEqual {
  bool operator()(const NamePair& a, const NamePair& b) const noexcept {
    return ascii_iequals(a.table, b.table) && ascii_iequals(a.name, b.name);
  }
};

// The key of a one-side value: equal exactly when two values would be one key of the
// relationship. Zero is one number whatever its sign; texts collide when they differ only
// in letter case, by the full Unicode lower-case mapping.
std::string one_side_key(const core::Value& v) {
  switch (v.kind()) {
    case core::Value::Kind::Number: {
      if (v.as_number() == 0) return "n:0";
      const auto bits = std::bit_cast<std::uint64_t>(v.as_number());
      std::string key = "x";
      key.append(reinterpret_cast<const char*>(&bits), sizeof bits);
      return key;
    }
    case core::Value::Kind::Text: {
      const std::string_view text = v.as_text();
      std::string key = "t:";
      key.reserve(2 + text.size());
      append_unicode_lower(key, text);
      return key;
    }
    case core::Value::Kind::Bool:
      return v.as_bool() ? "b:1" : "b:0";
    case core::Value::Kind::Error:
      return "e:" + std::string(core::error_name(v.as_error()));
    case core::Value::Kind::Empty:
      return "z";
    default:
      // Refused before relationships are looked at; kept apart from every other key.
      return "a:" + core::value_to_json(v);
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Lookups

std::optional<std::size_t> DataModel::table(std::string_view name) const noexcept {
  for (std::size_t i = 0; i < tables.size(); ++i)
    if (ascii_iequals(tables[i].name, name)) return i;
  return std::nullopt;
}

std::optional<std::size_t> DataModel::column(std::size_t table,
                                             std::string_view name) const noexcept {
  if (table >= tables.size()) return std::nullopt;
  const auto& columns = tables[table].columns;
  for (std::size_t i = 0; i < columns.size(); ++i)
    if (ascii_iequals(columns[i], name)) return i;
  return std::nullopt;
}

// ---------------------------------------------------------------------------------------
// Validation

std::expected<void, std::string> DataModel::validate() const {
  if (tables.size() > kMaxTables || measures.size() > kMaxMeasures ||
      relationships.size() > kMaxRelationships || kpis.size() > kMaxKpis)
    return failure(kObjectLimit);
  if (calculated_columns.size() > kMaxCalculatedColumns) return failure(kTooManyCalculated);

  std::unordered_set<NamePair, PairHash, PairEqual> calculated;
  for (const ModelCalculatedColumn& c : calculated_columns) {
    if (!table(c.table) || !name_ok(c.name) || c.expression.size() > kMaxExpressionBytes ||
        !calculated.insert({c.table, c.name}).second)
      return failure(kBadCalculated);
  }

  NameSet table_names;
  std::uint64_t cells = 0;
  std::uint64_t text_bytes = 0;
  for (const ModelTable& t : tables) {
    if (!name_ok(t.name) || t.columns.empty() || t.columns.size() > kMaxColumns ||
        !table_names.insert(t.name).second)
      return failure(kBadTable);
    NameSet column_names;
    for (const std::string& c : t.columns)
      if (!name_ok(c) || !column_names.insert(c).second) return failure(kBadColumn);

    std::uint64_t table_cells = 0;
    if (__builtin_mul_overflow(std::uint64_t{t.rows.size()}, std::uint64_t{t.columns.size()},
                               &table_cells))
      table_cells = UINT64_MAX;
    cells = add(cells, table_cells);

    // Values before the shape of rows: a short row holding an infinity reports the number.
    for (const auto& row : t.rows) {
      for (const core::Value& v : row) {
        if (v.is_number() && !std::isfinite(v.as_number())) return failure(kNonFinite);
        if (v.is_text()) {
          const std::size_t n = v.as_text().size();
          text_bytes = add(text_bytes, n);
          if (n > kMaxTextBytes || text_bytes > kMaxTotalTextBytes) return failure(kTextLimit);
        }
      }
    }
    if (cells > kMaxCells) return failure(kBadRows);
    for (const auto& row : t.rows) {
      if (row.size() != t.columns.size()) return failure(kBadRows);
      for (const core::Value& v : row)
        if (v.is_array()) return failure(kBadRows);
    }
  }

  const auto resolves = [this, &calculated](std::string_view table_name, std::string_view name) {
    if (const auto t = table(table_name); t && column(*t, name)) return true;
    return calculated.contains({table_name, name});
  };
  for (const ModelRelationship& r : relationships) {
    if (!resolves(r.from_table, r.from_column) || !resolves(r.to_table, r.to_column) ||
        ascii_iequals(r.from_table, r.to_table))
      return failure(kBadRelationship);
    const auto t = table(r.to_table);
    if (!t) continue;
    const auto c = column(*t, r.to_column);
    if (!c) continue;  // a calculated column: nothing stored to compare
    std::unordered_set<std::string> keys;
    keys.reserve(tables[*t].rows.size());
    for (const auto& row : tables[*t].rows)
      if (!keys.insert(one_side_key(row[*c])).second) return failure(kNotUnique);
  }

  NameSet measure_names;
  for (const ModelMeasure& m : measures) {
    if (!name_ok(m.name) || m.expression.size() > kMaxExpressionBytes ||
        !measure_names.insert(m.name).second)
      return failure(kBadMeasure);
  }

  NameSet kpi_names;
  for (const ModelKpi& k : kpis) {
    if (!name_ok(k.name) || !kpi_names.insert(k.name).second) return failure(kBadKpiName);
    if (k.current_time_member &&
        (k.current_time_member->empty() || k.current_time_member->size() > kMaxTimeMemberBytes))
      return failure(kBadTimeMember);
    for (const std::string* m : {&k.value, &k.goal, &k.status, &k.trend})
      if (!measure_names.contains(*m)) return failure(kUnknownMeasure);
    if (k.weight && !measure_names.contains(*k.weight)) return failure(kUnknownMeasure);
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// JSON forms

void json_write(core::JsonWriter& w, const ModelTable& t) {
  w.begin_object();
  w.field("name", t.name);
  w.field("columns", t.columns);
  w.field("rows", t.rows);
  w.field("source_table_id", t.source_table_id);
  w.field("source_table_name", t.source_table_name);
  w.end_object();
}

void json_write(core::JsonWriter& w, const ModelRelationship& r) {
  w.begin_object();
  w.field("from_table", r.from_table);
  w.field("from_column", r.from_column);
  w.field("to_table", r.to_table);
  w.field("to_column", r.to_column);
  w.field("active", r.active);
  w.field("bidirectional", r.bidirectional);
  w.end_object();
}

void json_write(core::JsonWriter& w, const ModelMeasure& m) {
  w.begin_object();
  w.field("name", m.name);
  w.field("expression", m.expression);
  w.end_object();
}

void json_write(core::JsonWriter& w, const ModelCalculatedColumn& c) {
  w.begin_object();
  w.field("table", c.table);
  w.field("name", c.name);
  w.field("expression", c.expression);
  w.end_object();
}

void json_write(core::JsonWriter& w, const ModelKpi& k) {
  w.begin_object();
  w.field("name", k.name);
  w.field("value", k.value);
  w.field("goal", k.goal);
  w.field("status", k.status);
  w.field("trend", k.trend);
  if (k.weight) w.field("weight", *k.weight);
  if (k.current_time_member) w.field("current_time_member", *k.current_time_member);
  w.end_object();
}

void json_write(core::JsonWriter& w, const DataModel& model) {
  w.begin_object();
  w.field("tables", model.tables);
  w.field("relationships", model.relationships);
  w.field("measures", model.measures);
  w.field("kpis", model.kpis);
  w.field("calculated_columns", model.calculated_columns);
  w.end_object();
}

// Optional trailing fields are defaulted in the reader's terms: absent, null and left off
// the end of the positional form all mean none.

core::JsonResult<void> json_read(core::JsonIn& in, ModelTable& out) {
  ModelTable t;
  auto r = read_record(in, "ModelTable", required_field("name", t.name),
                       required_field("columns", t.columns), required_field("rows", t.rows),
                       defaulted_field("source_table_id", t.source_table_id),
                       defaulted_field("source_table_name", t.source_table_name));
  if (r) out = std::move(t);
  return r;
}

core::JsonResult<void> json_read(core::JsonIn& in, ModelRelationship& out) {
  ModelRelationship rel;
  auto r = read_record(
      in, "ModelRelationship", required_field("from_table", rel.from_table),
      required_field("from_column", rel.from_column), required_field("to_table", rel.to_table),
      required_field("to_column", rel.to_column), defaulted_field("active", rel.active),
      defaulted_field("bidirectional", rel.bidirectional));
  if (r) out = std::move(rel);
  return r;
}

core::JsonResult<void> json_read(core::JsonIn& in, ModelMeasure& out) {
  ModelMeasure m;
  auto r = read_record(in, "ModelMeasure", required_field("name", m.name),
                       required_field("expression", m.expression));
  if (r) out = std::move(m);
  return r;
}

core::JsonResult<void> json_read(core::JsonIn& in, ModelCalculatedColumn& out) {
  ModelCalculatedColumn c;
  auto r = read_record(in, "ModelCalculatedColumn", required_field("table", c.table),
                       required_field("name", c.name), required_field("expression", c.expression));
  if (r) out = std::move(c);
  return r;
}

core::JsonResult<void> json_read(core::JsonIn& in, ModelKpi& out) {
  ModelKpi k;
  auto r =
      read_record(in, "ModelKpi", required_field("name", k.name), required_field("value", k.value),
                  required_field("goal", k.goal), required_field("status", k.status),
                  required_field("trend", k.trend), defaulted_field("weight", k.weight),
                  defaulted_field("current_time_member", k.current_time_member));
  if (r) out = std::move(k);
  return r;
}

core::JsonResult<void> json_read(core::JsonIn& in, DataModel& out) {
  DataModel m;
  auto r = read_record(in, "DataModel", defaulted_field("tables", m.tables),
                       defaulted_field("relationships", m.relationships),
                       defaulted_field("measures", m.measures), defaulted_field("kpis", m.kpis),
                       defaulted_field("calculated_columns", m.calculated_columns));
  if (r) out = std::move(m);
  return r;
}

core::JsonResult<void> to_json_tree(const ModelRelationship& relationship, nlohmann::json& out) {
  return detail::tree_of(relationship, out);
}
core::JsonResult<void> to_json_tree(const ModelMeasure& measure, nlohmann::json& out) {
  return detail::tree_of(measure, out);
}
core::JsonResult<void> to_json_tree(const ModelCalculatedColumn& column, nlohmann::json& out) {
  return detail::tree_of(column, out);
}
core::JsonResult<void> to_json_tree(const ModelKpi& kpi, nlohmann::json& out) {
  return detail::tree_of(kpi, out);
}

}  // namespace tabrix::model
