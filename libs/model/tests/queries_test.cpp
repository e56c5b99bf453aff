#include "tabrix/model/queries.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {
namespace {

constexpr std::string_view kName =
    "An Excel query name must be nonempty (at most 1024 bytes), without periods, double quotes, "
    "control characters or leading/trailing whitespace.";
constexpr std::string_view kUnique = "Query names must be unique, ignoring case.";
constexpr std::string_view kFormula = "Query formula size limit exceeded, or formula is empty.";
constexpr std::string_view kResult = "Query result exceeds the workbook query cell limit.";
constexpr std::string_view kLoad = "Invalid query load destination.";
constexpr std::string_view kLoadTable = "Invalid query output table name.";
constexpr std::string_view kRange = "Invalid saved query output range.";
constexpr std::string_view kBinding = "Invalid saved query output binding.";

QueryDefinition def(std::string name, std::string formula = "let x = 1 in x") {
  QueryDefinition q;
  q.name = std::move(name);
  q.formula = std::move(formula);
  return q;
}

std::string outcome(const std::vector<QueryDefinition>& list) {
  auto r = query::validate(list);
  return r ? "ok" : r.error();
}

struct Case {
  std::string_view label;
  std::function<void(QueryDefinition&)> change;
  std::string_view expected;  // "ok" or the message
};

// One definition, changed one way at a time.
TEST(QueriesValidate, SingleDefinitionRules) {
  const Case cases[] = {
      {"plain", [](QueryDefinition&) {}, "ok"},
      {"name 1024 bytes", [](QueryDefinition& q) { q.name = std::string(1024, 'n'); }, "ok"},
      {"name 1025 bytes", [](QueryDefinition& q) { q.name = std::string(1025, 'n'); }, kName},
      {"empty name", [](QueryDefinition& q) { q.name = ""; }, kName},
      {"blank name", [](QueryDefinition& q) { q.name = "   "; }, kName},
      {"leading space", [](QueryDefinition& q) { q.name = " Sales"; }, kName},
      {"trailing tab", [](QueryDefinition& q) { q.name = "Sales\t"; }, kName},
      {"trailing ideographic space", [](QueryDefinition& q) { q.name = "Sales\xE3\x80\x80"; },
       kName},
      {"inner space", [](QueryDefinition& q) { q.name = "Sales 2024"; }, "ok"},
      {"period", [](QueryDefinition& q) { q.name = "Sales.2024"; }, kName},
      {"double quote", [](QueryDefinition& q) { q.name = "a\"b"; }, kName},
      {"line feed", [](QueryDefinition& q) { q.name = "a\nb"; }, kName},
      {"delete",
       [](QueryDefinition& q) {
         q.name =
             "a\x7F"
             "b";
       },
       kName},
      {"C1 control U+0085",
       [](QueryDefinition& q) {
         q.name =
             "a\xC2\x85"
             "b";
       },
       kName},
      {"U+00A0 inside",
       [](QueryDefinition& q) {
         q.name =
             "a\xC2\xA0"
             "b";
       },
       "ok"},
      {"formula 1 MiB", [](QueryDefinition& q) { q.formula = std::string(1'048'576, 'f'); }, "ok"},
      {"formula 1 MiB + 1", [](QueryDefinition& q) { q.formula = std::string(1'048'577, 'f'); },
       kFormula},
      {"empty formula", [](QueryDefinition& q) { q.formula = ""; }, kFormula},
      {"blank formula", [](QueryDefinition& q) { q.formula = " \n\t\r\n "; }, kFormula},
      {"200000 x 1", [](QueryDefinition& q) { q.last_rows = 200'000, q.last_columns = 1; }, "ok"},
      {"200001 x 1", [](QueryDefinition& q) { q.last_rows = 200'001, q.last_columns = 1; },
       kResult},
      {"0 rows", [](QueryDefinition& q) { q.last_rows = 0, q.last_columns = UINT64_MAX; }, "ok"},
      {"product overflows",
       [](QueryDefinition& q) { q.last_rows = 1ull << 32, q.last_columns = 1ull << 32; }, kResult},
      {"load $XFD$1048576",
       [](QueryDefinition& q) {
         q.load = QueryLoad{"Sheet1", "$XFD$1048576", std::nullopt};
       },
       "ok"},
      {"load lower-case cell",
       [](QueryDefinition& q) {
         q.load = QueryLoad{"S", "c5", std::string("T")};
       },
       "ok"},
      {"load A0",
       [](QueryDefinition& q) {
         q.load = QueryLoad{"S", "A0", std::nullopt};
       },
       kLoad},
      {"load XFE1",
       [](QueryDefinition& q) {
         q.load = QueryLoad{"S", "XFE1", std::nullopt};
       },
       kLoad},
      {"load 1A",
       [](QueryDefinition& q) {
         q.load = QueryLoad{"S", "1A", std::nullopt};
       },
       kLoad},
      {"load range",
       [](QueryDefinition& q) {
         q.load = QueryLoad{"S", "A1:B2", std::nullopt};
       },
       kLoad},
      {"load with sheet",
       [](QueryDefinition& q) {
         q.load = QueryLoad{"S", "S!A1", std::nullopt};
       },
       kLoad},
      {"load empty sheet",
       [](QueryDefinition& q) {
         q.load = QueryLoad{"", "A1", std::nullopt};
       },
       kLoad},
      {"load sheet 1025 bytes",
       [](QueryDefinition& q) {
         q.load = QueryLoad{std::string(1025, 's'), "A1", std::nullopt};
       },
       kLoad},
      // The destination is judged before its table name.
      {"load bad cell and table",
       [](QueryDefinition& q) {
         q.load = QueryLoad{"S", "?", std::string()};
       },
       kLoad},
      {"load empty table name",
       [](QueryDefinition& q) {
         q.load = QueryLoad{"S", "A1", std::string()};
       },
       kLoadTable},
      {"load table name 1025 bytes",
       [](QueryDefinition& q) {
         q.load = QueryLoad{"S", "A1", std::string(1025, 't')};
       },
       kLoadTable},
      {"output 21 x 10304",
       [](QueryDefinition& q) {
         q.output = QueryOutput{"S", "A1:OFH21", "T", false};
       },
       "ok"},
      {"output 65 x 3329",
       [](QueryDefinition& q) {
         q.output = QueryOutput{"S", "A1:DXA65", "T", true};
       },
       kBinding},
      {"output whole columns",
       [](QueryDefinition& q) {
         q.output = QueryOutput{"S", "A:B", "T", false};
       },
       kBinding},
      {"output not a range",
       [](QueryDefinition& q) {
         q.output = QueryOutput{"", "A1:", "", false};
       },
       kRange},
      {"output empty table",
       [](QueryDefinition& q) {
         q.output = QueryOutput{"S", "A1:B2", "", false};
       },
       kBinding},
      {"output empty sheet",
       [](QueryDefinition& q) {
         q.output = QueryOutput{"", "A1:B2", "T", false};
       },
       kBinding},
      // The steps run in their order: the name before the formula before the size.
      {"bad name and formula",
       [](QueryDefinition& q) {
         q.name = "a.b";
         q.formula = "";
         q.last_rows = UINT64_MAX;
         q.last_columns = 2;
       },
       kName},
      {"bad formula and size",
       [](QueryDefinition& q) {
         q.formula = "";
         q.last_rows = UINT64_MAX;
         q.last_columns = 2;
       },
       kFormula},
      {"bad size and load",
       [](QueryDefinition& q) {
         q.last_rows = UINT64_MAX;
         q.last_columns = 2;
         q.load = QueryLoad{"", "", std::nullopt};
       },
       kResult},
  };
  for (const auto& c : cases) {
    QueryDefinition q = def("Sales");
    c.change(q);
    EXPECT_EQ(outcome({q}), c.expected) << c.label;
  }
}

TEST(QueriesValidate, ListRules) {
  std::vector<QueryDefinition> list;
  for (int i = 0; i < 128; ++i) list.push_back(def("Q" + std::to_string(i)));
  EXPECT_EQ(outcome(list), "ok");
  list.push_back(def(""));  // a 129th: refused before any name is looked at
  EXPECT_EQ(outcome(list), "At most 128 queries are supported per workbook.");

  EXPECT_EQ(outcome({def("Sales")}), "ok");
  EXPECT_EQ(outcome({def("Sales"), def("sales")}), kUnique);
  EXPECT_EQ(outcome({def("Sales"), def("SALES", "")}), kUnique);  // before the formula
  // Lower-casing is Unicode's, not only A-Z.
  EXPECT_EQ(outcome({def("\xC3\x89t\xC3\xA9"), def("\xC3\xA9t\xC3\xA9")}), kUnique);
  EXPECT_EQ(outcome({def("\xCE\xA3\xCE\xB1"), def("\xCF\x83\xCE\xB1")}), kUnique);
  // The whole name is lowered: a capital sigma ending a word is the final sigma.
  EXPECT_EQ(outcome({def("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"),    // ΟΔΟΣ
                     def("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82")}),  // οδος
            kUnique);
  EXPECT_EQ(outcome({def("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"),    // ΟΔΟΣ
                     def("\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83")}),  // οδοσ
            "ok");
  EXPECT_EQ(outcome({def("Stra\xC3\x9F"
                         "e"),
                     def("STRASSE")}),
            "ok");

  // Sixteen formulas of 1 MiB fill the workbook's 16 MiB; any further byte is too many.
  std::vector<QueryDefinition> big;
  for (int i = 0; i < 16; ++i)
    big.push_back(def("B" + std::to_string(i), std::string(1'048'576, 'x')));
  EXPECT_EQ(outcome(big), "ok");
  big.push_back(def("last", "x"));
  EXPECT_EQ(outcome(big), kFormula);
}

// --- JSON forms -----------------------------------------------------------------------------

QueryDefinition full() {
  QueryDefinition q = def("Sales", "let\n  S = \"x\"\nin S");
  q.load = QueryLoad{"Data", "$B$2", std::string("SalesTable")};
  q.output = QueryOutput{"Data", "B2:D40", "SalesTable", true};
  q.last_rows = 38;
  q.last_columns = 3;
  return q;
}

TEST(QueriesJson, WritesFieldsInOrderLeavingOutAbsentParts) {
  EXPECT_EQ(core::to_json_text(def("Q", "1")),
            R"({"name":"Q","formula":"1","last_rows":0,"last_columns":0})");
  EXPECT_EQ(
      core::to_json_text(full()),
      R"({"name":"Sales","formula":"let\n  S = \"x\"\nin S",)"
      R"("load":{"sheet":"Data","cell":"$B$2","table_name":"SalesTable"},)"
      R"("output":{"sheet":"Data","range":"B2:D40","table_name":"SalesTable","totals_row":true},)"
      R"("last_rows":38,"last_columns":3})");
  QueryLoad no_table{"S", "A1", std::nullopt};
  EXPECT_EQ(core::to_json_text(no_table), R"({"sheet":"S","cell":"A1"})");

  for (const QueryDefinition& q : {def("Q", "1"), full()}) {
    EXPECT_EQ(record_from_text<QueryDefinition>(core::to_json_text(q)), q);
    EXPECT_EQ(record_from_text<QueryDefinition>(core::to_json_text(q, core::JsonStyle::Pretty)), q);
    nlohmann::json tree;
    ASSERT_TRUE(to_json_tree(q, tree));
    EXPECT_EQ(record_from_tree<QueryDefinition>(tree), q);
  }
  nlohmann::json tree;
  ASSERT_TRUE(to_json_tree(def("Q", "1"), tree));
  EXPECT_FALSE(tree.contains("load"));
  EXPECT_FALSE(tree.contains("output"));
  const std::vector<QueryDefinition> list = {full(), def("Q", "1")};
  ASSERT_TRUE(to_json_tree(std::span<const QueryDefinition>(list), tree));
  ASSERT_TRUE(tree.is_array());
  EXPECT_EQ(tree[0]["load"].begin().key(), "cell");  // ascending names in the tree
}

TEST(QueriesJson, ReaderDefaultsAndPositions) {
  const struct {
    std::string_view text;
    QueryDefinition expected;
  } cases[] = {
      {R"({"formula":"1","name":"Q"})", def("Q", "1")},
      {R"({"name":"Q","formula":"1","load":null,"output":null,"other":[{}]})", def("Q", "1")},
      {R"(["Q","1"])", def("Q", "1")},
      {R"(["Q","1",null,null,0])", def("Q", "1")},
      {R"(["Sales","let\n  S = \"x\"\nin S",["Data","$B$2","SalesTable"],)"
       R"(["Data","B2:D40","SalesTable",true],38,3])",
       full()},
  };
  for (const auto& c : cases)
    EXPECT_EQ(record_from_text<QueryDefinition>(c.text), c.expected) << c.text;

  auto output = record_from_text<QueryOutput>(R"({"sheet":"S","range":"A1","table_name":"T"})");
  ASSERT_TRUE(output);
  EXPECT_FALSE(output->totals_row);
  auto load = record_from_text<QueryLoad>(R"(["S","A1"])");
  ASSERT_TRUE(load);
  EXPECT_EQ(load->table_name, std::nullopt);
}

TEST(QueriesJson, ReaderRefusals) {
  const struct {
    std::string_view text;
    std::string_view error;  // the start of the message
  } cases[] = {
      {R"({"name":"Q"})", "missing field `formula`"},
      {R"({"name":"Q","formula":"1","name":"R"})", "duplicate field `name`"},
      {R"(["Q"])", "invalid length 1, expected struct QueryDefinition with 6 elements"},
      {R"({"name":"Q","formula":"1","last_rows":-1})", "invalid value: integer `-1`"},
      {R"({"name":"Q","formula":"1","last_rows":1.5})", "invalid type: floating point `1.5`"},
      {R"({"name":"Q","formula":"1","load":{"sheet":"S"}})", "missing field `cell`"},
      {R"({"name":"Q","formula":"1","output":{"sheet":"S","range":"A1"}})",
       "missing field `table_name`"},
      {R"({"name":"Q","formula":null})", "invalid type: null"},
      {"7", "invalid type: integer `7`, expected struct QueryDefinition"},
  };
  for (const auto& c : cases) {
    auto r = record_from_text<QueryDefinition>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << r.error();
  }
}

}  // namespace
}  // namespace tabrix::model
