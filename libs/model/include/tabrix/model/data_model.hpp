#pragma once
// The workbook's data model: tables of plain values with named columns, relationships
// between columns of two tables, measures and calculated columns written in the
// data-analysis expression language, and KPIs built on measures.
//
// The record holds anything; `DataModel::validate` is the one check that every consumer
// runs before trusting a model, and commands install a changed model only when it passes.
// Names of tables, columns, measures, KPIs and calculated columns compare with A-Z folded
// to a-z and nothing else; lengths are bytes of UTF-8.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::model {

struct ModelTable {
  std::string name;
  std::vector<std::string> columns;
  // One value per column in a valid model; never an array.
  std::vector<std::vector<core::Value>> rows;
  // The worksheet table the data was loaded from.
  std::optional<std::uint32_t> source_table_id;
  std::optional<std::string> source_table_name;

  friend bool operator==(const ModelTable&, const ModelTable&) = default;
};

struct ModelRelationship {
  std::string from_table;
  std::string from_column;
  std::string to_table;  // the one side: its column's values are unique
  std::string to_column;
  bool active = true;
  bool bidirectional = false;

  friend bool operator==(const ModelRelationship&, const ModelRelationship&) = default;
};

struct ModelMeasure {
  std::string name;
  std::string expression;

  friend bool operator==(const ModelMeasure&, const ModelMeasure&) = default;
};

// A computed column of `table`; it is not among the table's `columns` and has no values in
// its rows.
struct ModelCalculatedColumn {
  std::string table;
  std::string name;
  std::string expression;

  friend bool operator==(const ModelCalculatedColumn&, const ModelCalculatedColumn&) = default;
};

// The measures giving a KPI's value, goal, status, trend and weight, by name.
struct ModelKpi {
  std::string name;
  std::string value;
  std::string goal;
  std::string status;
  std::string trend;
  std::optional<std::string> weight;
  std::optional<std::string> current_time_member;

  friend bool operator==(const ModelKpi&, const ModelKpi&) = default;
};

struct DataModel {
  std::vector<ModelTable> tables;
  std::vector<ModelRelationship> relationships;
  std::vector<ModelMeasure> measures;
  std::vector<ModelKpi> kpis;
  std::vector<ModelCalculatedColumn> calculated_columns;

  // A copy to work on: the five lists element by element, row values sharing their text
  // and array payloads.
  DataModel clone() const { return *this; }

  // The first table named `name`.
  std::optional<std::size_t> table(std::string_view name) const noexcept;
  // The first of table `table`'s regular columns named `name`; none when there is no such
  // table. Calculated columns are not found here.
  std::optional<std::size_t> column(std::size_t table, std::string_view name) const noexcept;

  // The first broken rule, as a fixed sentence that names no object. Only reads the model.
  std::expected<void, std::string> validate() const;

  friend bool operator==(const DataModel&, const DataModel&) = default;
};

namespace data_model {

inline constexpr std::size_t kMaxTables = 128;
inline constexpr std::size_t kMaxRelationships = 256;
inline constexpr std::size_t kMaxMeasures = 1024;
inline constexpr std::size_t kMaxKpis = 256;
inline constexpr std::size_t kMaxCalculatedColumns = 1024;
inline constexpr std::size_t kMaxColumns = 1024;
inline constexpr std::size_t kMaxNameBytes = 255;
inline constexpr std::size_t kMaxExpressionBytes = 16'384;
inline constexpr std::size_t kMaxTextBytes = 32'767;
inline constexpr std::uint64_t kMaxTotalTextBytes = 33'554'432;
inline constexpr std::uint64_t kMaxCells = 1'000'000;
inline constexpr std::size_t kMaxTimeMemberBytes = 4'096;

}  // namespace data_model

// Every list always written, in field order; a table's source fields as null when absent, a
// KPI's weight and current time member left out when absent. Readers take any key order,
// skip unknown keys and accept positional forms that may leave off optional trailing
// fields. Reading checks nothing.
void json_write(core::JsonWriter& w, const DataModel& model);
void json_write(core::JsonWriter& w, const ModelTable& table);
void json_write(core::JsonWriter& w, const ModelRelationship& relationship);
void json_write(core::JsonWriter& w, const ModelMeasure& measure);
void json_write(core::JsonWriter& w, const ModelCalculatedColumn& column);
void json_write(core::JsonWriter& w, const ModelKpi& kpi);
core::JsonResult<void> json_read(core::JsonIn& in, DataModel& out);
core::JsonResult<void> json_read(core::JsonIn& in, ModelTable& out);
core::JsonResult<void> json_read(core::JsonIn& in, ModelRelationship& out);
core::JsonResult<void> json_read(core::JsonIn& in, ModelMeasure& out);
core::JsonResult<void> json_read(core::JsonIn& in, ModelCalculatedColumn& out);
core::JsonResult<void> json_read(core::JsonIn& in, ModelKpi& out);

// Command results: the same content as document trees (members in ascending name order,
// the same keys left out).
core::JsonResult<void> to_json_tree(const ModelRelationship& relationship, nlohmann::json& out);
core::JsonResult<void> to_json_tree(const ModelMeasure& measure, nlohmann::json& out);
core::JsonResult<void> to_json_tree(const ModelCalculatedColumn& column, nlohmann::json& out);
core::JsonResult<void> to_json_tree(const ModelKpi& kpi, nlohmann::json& out);

}  // namespace tabrix::model
