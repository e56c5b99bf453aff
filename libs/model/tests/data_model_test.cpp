#include "tabrix/model/data_model.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {
namespace {

using core::CellError;
using core::Value;

constexpr std::string_view kObjects = "Data model object limit exceeded";
constexpr std::string_view kTooManyCalc = "Too many calculated columns";
constexpr std::string_view kCalc = "Invalid calculated column";
constexpr std::string_view kTable = "Invalid or duplicate model table name/columns";
constexpr std::string_view kColumn = "Invalid or duplicate model column";
constexpr std::string_view kNonFinite = "Non-finite model value";
constexpr std::string_view kText = "Model text limit exceeded";
constexpr std::string_view kRows = "Invalid or oversized model rows";
constexpr std::string_view kRel = "Relationship must reference columns in different model tables";
constexpr std::string_view kUnique = "The one side of a relationship must have unique keys";
constexpr std::string_view kMeasure = "Invalid or duplicate model measure";
constexpr std::string_view kKpiName = "Invalid or duplicate KPI name";
constexpr std::string_view kTime = "Invalid KPI temporal member";
constexpr std::string_view kUnknown = "KPI references an unknown measure";

ModelTable table(std::string name, std::vector<std::string> columns,
                 std::vector<std::vector<Value>> rows = {}) {
  return ModelTable{std::move(name), std::move(columns), std::move(rows), std::nullopt,
                    std::nullopt};
}

ModelRelationship rel(std::string from_table, std::string from_column, std::string to_table,
                      std::string to_column) {
  return ModelRelationship{std::move(from_table), std::move(from_column), std::move(to_table),
                           std::move(to_column)};
}

ModelKpi kpi(std::string name) {
  return ModelKpi{std::move(name), "Total", "Total", "Total", "Total", std::nullopt, std::nullopt};
}

// Sales(Region, Amount) refers to Regions(Region): a valid model to break one rule at a time.
DataModel sales() {
  DataModel m;
  m.tables.push_back(table("Sales", {"Region", "Amount"},
                           {{Value::text("north"), Value::number(10)},
                            {Value::text("North"), Value::number(-2.5)},
                            {Value(), Value::error(CellError::NA)}}));
  m.tables.push_back(table(
      "Regions", {"Region", "Manager"},
      {{Value::text("North"), Value::text("Ann")}, {Value::text("South"), Value::boolean(true)}}));
  m.relationships.push_back(rel("sales", "region", "REGIONS", "Region"));
  m.measures.push_back(ModelMeasure{"Total", "SUM(Sales[Amount])"});
  m.kpis.push_back(kpi("Total"));  // may share its name with a measure
  m.calculated_columns.push_back(ModelCalculatedColumn{"Sales", "Double", "[Amount]*2"});
  return m;
}

std::string outcome(const DataModel& m) {
  auto r = m.validate();
  return r ? "ok" : r.error();
}

std::vector<Value> numbers(std::size_t n, double start = 0) {
  std::vector<Value> row;
  for (std::size_t i = 0; i < n; ++i) row.push_back(Value::number(start + static_cast<double>(i)));
  return row;
}

std::vector<std::string> names(std::size_t n, std::string_view prefix = "c") {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(std::string(prefix) + std::to_string(i));
  return out;
}

TEST(DataModelLookup, TablesAndColumnsFoldAsciiOnly) {
  DataModel m = sales();
  m.tables.push_back(table("\xC3\x84pfel", {"X"}));
  m.tables.push_back(table("SALES", {"Other"}));  // a later duplicate loses
  EXPECT_EQ(m.table("sales"), 0u);
  EXPECT_EQ(m.table("REGIONS"), 1u);
  EXPECT_EQ(m.table("\xC3\x84PFEL"), 2u);
  EXPECT_EQ(m.table("\xC3\xA4pfel"), std::nullopt);  // no folding beyond A-Z
  EXPECT_EQ(m.table("Sales "), std::nullopt);
  EXPECT_EQ(m.column(0, "AMOUNT"), 1u);
  EXPECT_EQ(m.column(0, "Double"), std::nullopt);  // calculated columns are not columns
  EXPECT_EQ(m.column(4, "Other"), std::nullopt);
  EXPECT_EQ(m.column(m.tables.size(), "Region"), std::nullopt);
}

struct Case {
  std::string_view label;
  std::function<void(DataModel&)> change;
  std::string_view expected;
};

TEST(DataModelValidate, RulesOneAtATime) {
  const std::string name255(255, 'n');
  const std::string two_byte_256 = [] {
    std::string s;
    for (int i = 0; i < 128; ++i) s += "\xC3\xA9";
    return s;
  }();
  const Case cases[] = {
      {"valid", [](DataModel&) {}, "ok"},
      {"empty model", [](DataModel& m) { m = DataModel{}; }, "ok"},
      // Counts.
      {"129 tables and 2000 calculated columns",
       [](DataModel& m) {
         m.tables.resize(129);
         m.calculated_columns.resize(2000);
       },
       kObjects},
      {"1025 measures", [](DataModel& m) { m.measures.resize(1025); }, kObjects},
      {"257 relationships", [](DataModel& m) { m.relationships.resize(257); }, kObjects},
      {"257 KPIs", [](DataModel& m) { m.kpis.resize(257); }, kObjects},
      {"1025 calculated columns", [](DataModel& m) { m.calculated_columns.resize(1025); },
       kTooManyCalc},
      // Calculated columns.
      {"calculated column of no table",
       [](DataModel& m) { m.calculated_columns[0].table = "Nowhere"; }, kCalc},
      {"calculated column without tables",
       [](DataModel& m) {
         m = DataModel{};
         m.calculated_columns.push_back({"T", "C", ""});
       },
       kCalc},
      {"same calculated name in two tables",
       [](DataModel& m) {
         m.calculated_columns.push_back({"Regions", "DOUBLE", ""});
       },
       "ok"},
      {"same calculated name in one table",
       [](DataModel& m) {
         m.calculated_columns.push_back({"SALES", "DOUBLE", ""});
       },
       kCalc},
      {"calculated name 256 bytes",
       [](DataModel& m) { m.calculated_columns[0].name = std::string(256, 'c'); }, kCalc},
      {"calculated expression 16385 bytes",
       [](DataModel& m) { m.calculated_columns[0].expression = std::string(16'385, 'e'); }, kCalc},
      {"calculated expression 16384 bytes",
       [](DataModel& m) { m.calculated_columns[0].expression = std::string(16'384, 'e'); }, "ok"},
      {"calculated name equal to a column",
       [](DataModel& m) { m.calculated_columns[0].name = "Amount"; }, "ok"},
      // Tables.
      {"table name 255 bytes",
       [&](DataModel& m) {
         m.tables[1].name = name255;
         m.relationships.clear();
       },
       "ok"},
      {"table name 256 bytes", [](DataModel& m) { m.tables[1].name = std::string(256, 'n'); },
       kTable},
      {"table name of 128 two-byte letters", [&](DataModel& m) { m.tables[1].name = two_byte_256; },
       kTable},
      {"duplicate table ignoring ASCII case", [](DataModel& m) { m.tables[1].name = "SALES"; },
       kTable},
      {"table names differing in a non-ASCII letter",
       [](DataModel& m) {
         m.tables.push_back(table("\xC3\x89t\xC3\xA9", {"a"}));
         m.tables.push_back(table("\xC3\xA9t\xC3\xA9", {"a"}));
       },
       "ok"},
      {"table without columns", [](DataModel& m) { m.tables.push_back(table("T", {})); }, kTable},
      {"1024 columns", [](DataModel& m) { m.tables.push_back(table("T", names(1024))); }, "ok"},
      {"1025 columns", [](DataModel& m) { m.tables.push_back(table("T", names(1025))); }, kTable},
      {"empty column name", [](DataModel& m) { m.tables[1].columns[1] = ""; }, kColumn},
      {"column name 256 bytes",
       [](DataModel& m) { m.tables[1].columns[1] = std::string(256, 'c'); }, kColumn},
      {"duplicate column", [](DataModel& m) { m.tables[1].columns[1] = "REGION"; }, kColumn},
      // Values and rows.
      {"infinity", [](DataModel& m) { m.tables[0].rows[1][1] = Value::number(INFINITY); },
       kNonFinite},
      {"NaN", [](DataModel& m) { m.tables[0].rows[0][1] = Value::number(NAN); }, kNonFinite},
      {"text 32767 bytes",
       [](DataModel& m) { m.tables[1].rows[1][1] = Value::text(std::string(32'767, 't')); }, "ok"},
      {"text 32768 bytes",
       [](DataModel& m) { m.tables[1].rows[1][1] = Value::text(std::string(32'768, 't')); }, kText},
      {"short row holding an infinity",
       [](DataModel& m) { m.tables[0].rows[0] = {Value::number(-INFINITY)}; }, kNonFinite},
      {"short row", [](DataModel& m) { m.tables[0].rows[0].pop_back(); }, kRows},
      {"long row", [](DataModel& m) { m.tables[0].rows[0].push_back(Value()); }, kRows},
      {"array value",
       [](DataModel& m) {
         m.tables[0].rows[0][1] = Value::array(core::Array::row({Value::number(1)}));
       },
       kRows},
      // Relationships.
      {"relationship to itself",
       [](DataModel& m) { m.relationships[0] = rel("Sales", "Region", "SALES", "Amount"); }, kRel},
      {"relationship from a missing column",
       [](DataModel& m) { m.relationships[0].from_column = "Nope"; }, kRel},
      {"relationship to a missing table",
       [](DataModel& m) { m.relationships[0].to_table = "Nope"; }, kRel},
      {"relationship from a calculated column",
       [](DataModel& m) { m.relationships[0].from_column = "double"; }, "ok"},
      {"one side not unique by case",
       [](DataModel& m) { m.relationships[0] = rel("Regions", "Region", "Sales", "Region"); },
       kUnique},
      {"one side a calculated column",
       [](DataModel& m) { m.relationships[0] = rel("Regions", "Region", "Sales", "Double"); },
       "ok"},
      {"inactive relationship is still checked",
       [](DataModel& m) {
         m.relationships[0] = rel("Regions", "Region", "Sales", "Region");
         m.relationships[0].active = false;
       },
       kUnique},
      // Measures and KPIs.
      {"duplicate measure",
       [](DataModel& m) {
         m.measures.push_back({"TOTAL", ""});
       },
       kMeasure},
      {"measure name empty", [](DataModel& m) { m.measures[0].name = ""; }, kMeasure},
      {"measure expression 16385 bytes",
       [](DataModel& m) { m.measures[0].expression = std::string(16'385, 'e'); }, kMeasure},
      {"duplicate KPI", [](DataModel& m) { m.kpis.push_back(kpi("total")); }, kKpiName},
      {"KPI name 256 bytes", [](DataModel& m) { m.kpis[0].name = std::string(256, 'k'); },
       kKpiName},
      {"empty time member", [](DataModel& m) { m.kpis[0].current_time_member = ""; }, kTime},
      {"time member 4096 bytes",
       [](DataModel& m) { m.kpis[0].current_time_member = std::string(4096, 'm'); }, "ok"},
      {"time member 4097 bytes",
       [](DataModel& m) { m.kpis[0].current_time_member = std::string(4097, 'm'); }, kTime},
      {"unknown goal", [](DataModel& m) { m.kpis[0].goal = "Budget"; }, kUnknown},
      {"goal named in another case", [](DataModel& m) { m.kpis[0].goal = "TOTAL"; }, "ok"},
      {"unknown weight", [](DataModel& m) { m.kpis[0].weight = "Budget"; }, kUnknown},
      {"unknown measure after a bad time member",
       [](DataModel& m) {
         m.kpis[0].trend = "x";
         m.kpis[0].current_time_member = "";
       },
       kTime},
  };
  for (const auto& c : cases) {
    DataModel m = sales();
    c.change(m);
    EXPECT_EQ(outcome(m), c.expected) << c.label;
  }
}

TEST(DataModelValidate, OneSideKeys) {
  const struct {
    std::vector<Value> keys;
    bool unique;
  } cases[] = {
      {{Value::number(0.0), Value::number(-0.0)}, false},
      {{Value::text("abc"), Value::text("ABC")}, false},
      {{Value::text("\xC3\x89t\xC3\xA9"), Value::text("\xC3\xA9T\xC3\x89")}, false},
      {{Value(), Value()}, false},
      {{Value::boolean(true), Value::boolean(true)}, false},
      {{Value::error(CellError::NA), Value::error(CellError::NA)}, false},
      {{Value::number(2.5), Value::number(2.5)}, false},
      {{Value::number(1), Value::text("1")}, true},
      {{Value::number(1), Value::boolean(true)}, true},
      {{Value::number(0), Value::text("0"), Value::text("n:0"), Value()}, true},
      {{Value::boolean(false), Value::number(0)}, true},
      {{Value::error(CellError::NA), Value::error(CellError::Value)}, true},
      {{Value::number(1), Value::number(1 + 1e-15)}, true},
      // Whole texts are lowered: a word-final capital sigma is the final sigma (an
      // apostrophe before it is passed over), one that begins a word is not.
      {{Value::text("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"),
        Value::text("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82")},
       false},
      {{Value::text("\xCE\xA3\xCE\x91"), Value::text("\xCF\x82\xCE\xB1")}, true},
      {{Value::text("\xCE\x91'\xCE\xA3 x"), Value::text("\xCE\xB1'\xCF\x82 x")}, false},
      {{Value::text("\xCE\xA3"), Value::text("\xCF\x83")}, false},
      {{Value::text("Stra\xC3\x9F"
                    "e"),
        Value::text("STRASSE")},
       true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    DataModel m;
    m.tables.push_back(table("Facts", {"Key"}, {{Value::number(1)}}));
    std::vector<std::vector<Value>> rows;
    for (const Value& v : cases[i].keys) rows.push_back({v});
    m.tables.push_back(table("Dim", {"Key"}, rows));
    m.relationships.push_back(rel("Facts", "Key", "Dim", "Key"));
    EXPECT_EQ(outcome(m), cases[i].unique ? "ok" : kUnique) << i;
  }
}

TEST(DataModelValidate, CellCountSpansTables) {
  DataModel m;
  std::vector<std::vector<Value>> rows(1000, numbers(1000));
  m.tables.push_back(table("Big", names(1000), rows));
  EXPECT_EQ(outcome(m), "ok");
  m.tables[0].rows.push_back(numbers(1000));
  EXPECT_EQ(outcome(m), kRows);
  m.tables[0].rows.pop_back();
  m.tables.push_back(table("One", {"x"}, {{Value::number(1)}}));
  EXPECT_EQ(outcome(m), kRows);
}

TEST(DataModelValidate, TextTotalSpansTables) {
  // 1,025 texts of 32,767 bytes pass the per-value limit but not the model's total.
  DataModel m;
  std::vector<std::vector<Value>> rows(1024, {Value::text(std::string(32'767, 'a'))});
  m.tables.push_back(table("A", {"t"}, rows));
  m.tables.push_back(table("B", {"t"}, {{Value::text(std::string(1024, 'b'))}}));
  EXPECT_EQ(outcome(m), "ok");  // 33,553,408 + 1,024 = 33,554,432 bytes
  m.tables[1].rows[0][0] = Value::text(std::string(1025, 'b'));
  EXPECT_EQ(outcome(m), kText);
}

// --- JSON forms -------------------------------------------------------------------------------

TEST(DataModelJson, WritesEveryListAndTheStatedOmissions) {
  EXPECT_EQ(core::to_json_text(DataModel{}),
            R"({"tables":[],"relationships":[],"measures":[],"kpis":[],"calculated_columns":[]})");
  DataModel m;
  m.tables.push_back(table("T", {"a"}, {{Value::number(1)}}));
  m.relationships.push_back(rel("T", "a", "U", "b"));
  m.measures.push_back({"M", "1"});
  m.kpis.push_back(ModelKpi{"K", "M", "M", "M", "M", std::nullopt, std::string("2024")});
  m.calculated_columns.push_back({"T", "c", "[a]"});
  EXPECT_EQ(
      core::to_json_text(m),
      R"({"tables":[{"name":"T","columns":["a"],"rows":[[{"t":"Number","v":1.0}]],)"
      R"("source_table_id":null,"source_table_name":null}],)"
      R"("relationships":[{"from_table":"T","from_column":"a","to_table":"U","to_column":"b",)"
      R"("active":true,"bidirectional":false}],)"
      R"("measures":[{"name":"M","expression":"1"}],)"
      R"("kpis":[{"name":"K","value":"M","goal":"M","status":"M","trend":"M",)"
      R"("current_time_member":"2024"}],)"
      R"("calculated_columns":[{"table":"T","name":"c","expression":"[a]"}]})");
}

TEST(DataModelJson, LayoutsRoundTrip) {
  DataModel m = sales();
  m.tables[1].source_table_id = 4'294'967'295u;
  m.tables[1].source_table_name = "tblRegions";
  m.relationships[0].bidirectional = true;
  m.kpis[0].weight = "Total";
  EXPECT_EQ(record_from_text<DataModel>(core::to_json_text(m)), m);
  EXPECT_EQ(record_from_text<DataModel>(core::to_json_text(m, core::JsonStyle::Pretty)), m);

  nlohmann::json tree;
  ASSERT_TRUE(to_json_tree(m.kpis[0], tree));
  EXPECT_EQ(tree.size(), 6u);
  EXPECT_FALSE(tree.contains("current_time_member"));
  EXPECT_EQ(tree.begin().key(), "goal");
  EXPECT_EQ(record_from_tree<ModelKpi>(tree), m.kpis[0]);
  ASSERT_TRUE(to_json_tree(m.relationships[0], tree));
  EXPECT_EQ(tree["bidirectional"], true);
  ASSERT_TRUE(to_json_tree(m.measures[0], tree));
  EXPECT_EQ(tree["expression"], "SUM(Sales[Amount])");
  ASSERT_TRUE(to_json_tree(m.calculated_columns[0], tree));
  EXPECT_EQ(tree["table"], "Sales");
}

TEST(DataModelJson, ReaderDefaultsAndPositions) {
  for (std::string_view text : {"{}", "[]", "[[],[]]", R"({"unknown":[[[]]]})"})
    EXPECT_EQ(record_from_text<DataModel>(text), DataModel{}) << text;

  auto r = record_from_tree<ModelRelationship>(nlohmann::json::parse(
      R"({"to_column":"d","from_table":"a","from_column":"b","to_table":"c"})"));
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, rel("a", "b", "c", "d"));
  EXPECT_TRUE(r->active);
  EXPECT_FALSE(r->bidirectional);

  auto m = record_from_text<DataModel>(
      R"([[["T",["a"],[[{"t":"Bool","v":true}]]],["U",[],[],7,null]],)"
      R"([["T","a","U","b",false]],[["M",""]],[["K","M","M","M","M"]],[["T","c","x"]]])");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->tables[0].source_table_id, std::nullopt);
  EXPECT_EQ(m->tables[1].source_table_id, 7u);
  EXPECT_FALSE(m->relationships[0].active);
  EXPECT_EQ(m->kpis[0].weight, std::nullopt);
  EXPECT_EQ(m->calculated_columns[0].expression, "x");
}

TEST(DataModelJson, ReaderRefusals) {
  const struct {
    std::string_view text;
    std::string_view error;  // the start of the message
  } cases[] = {
      {R"({"tables":[],"tables":[]})", "duplicate field `tables`"},
      {R"({"tables":[{"name":"T","columns":[]}]})", "missing field `rows`"},
      {R"({"tables":[["T",[]]]})", "invalid length 2, expected struct ModelTable with 5 elements"},
      {R"({"tables":[["T",[],[],null,null,1]]})", "trailing characters"},
      {R"({"tables":[{"name":"T","columns":[],"rows":[],"source_table_id":4294967296}]})",
       "invalid value: integer `4294967296`"},
      {R"({"tables":[{"name":"T","columns":[],"rows":[],"source_table_id":-1}]})",
       "invalid value: integer `-1`"},
      {R"({"relationships":[["a","b","c"]]})",
       "invalid length 3, expected struct ModelRelationship with 6 elements"},
      {R"({"measures":[["m"]]})", "invalid length 1, expected struct ModelMeasure with 2 elements"},
      {R"({"calculated_columns":[["t","n"]]})",
       "invalid length 2, expected struct ModelCalculatedColumn with 3 elements"},
      {R"({"kpis":[["k","v","g","s"]]})",
       "invalid length 4, expected struct ModelKpi with 7 elements"},
      {R"({"kpis":[{"name":"k","value":"v","goal":"g","status":"s"}]})", "missing field `trend`"},
      {R"({"measures":["m"]})", "invalid type: string \"m\", expected struct ModelMeasure"},
      {R"({"tables":[5]})", "invalid type: integer `5`, expected struct ModelTable"},
      {R"({"relationships":[true]})",
       "invalid type: boolean `true`, expected struct ModelRelationship"},
      {R"({"calculated_columns":[null]})",
       "invalid type: null, expected struct ModelCalculatedColumn"},
      {R"({"kpis":[1.5]})", "invalid type: floating point `1.5`, expected struct ModelKpi"},
      {R"("model")", "invalid type: string \"model\", expected struct DataModel"},
      {R"([[],[],[],[],[],[]])", "trailing characters"},
  };
  for (const auto& c : cases) {
    auto r = record_from_text<DataModel>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << r.error();
  }
}

}  // namespace
}  // namespace tabrix::model
