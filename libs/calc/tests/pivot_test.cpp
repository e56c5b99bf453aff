// GETPIVOTDATA over a report's stored result cells: the report a reference overlaps, data
// fields by display name or source column, row, column and page items, arrays of items.

#include <gtest/gtest.h>

#include "tabrix/calc/eval.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"
#include "workbook_host.hpp"

namespace tabrix::calc {
namespace {

using core::CellError;

// Sales by region and year at A3:D20, id 1; a page field Kind showing only "A".
constexpr const char* kSales = R"({
  "id": 1, "last_range": "A3:D20",
  "rows": [{"source_col": "Region"}], "columns": [{"source_col": "Year"}],
  "values": [{"name": "Sum of Sales", "source_col": "Sales"}],
  "filters": [{"source_col": "Kind", "selected": ["A"], "members": ["A", "B"]},
              {"source_col": "All", "selected": null, "members": ["x", "y"]}],
  "result_cells": [
    {"items": [["Region", "East"], ["Year", 2024]], "value": 10, "data_field": 0},
    {"items": [["Region", "West"], ["Year", "2025"]], "value": 20, "data_field": 0},
    {"items": [["Region", "North"], ["Year", 2024]], "value": null, "data_field": 0},
    {"items": [], "value": 30, "data_field": 0}]})";

// A second report over C10:F30 with a larger id.
constexpr const char* kOther = R"({
  "id": 7, "last_range": "C10:F30",
  "values": [{"name": "", "source_col": "Sales"}],
  "result_cells": [{"items": [], "value": 99, "data_field": 0}]})";

class GetPivotData : public ::testing::Test {
 protected:
  GetPivotData() {
    wb_.sheet_mut(0)->pivots.emplace_back().json = kSales;
    wb_.sheet_mut(0)->pivots.emplace_back().json = kOther;
    wb_.sheet_mut(0)->pivots.emplace_back().json = R"({"id": 9, "result_cells": []})";
  }
  Value eval(std::string_view text) {
    testing::WorkbookHost host(wb_);
    auto parsed = formula::parse_top(text);
    EXPECT_TRUE(parsed) << text;
    Evaluator ev(host, 0, 0, 30);
    return ev.value_root(*parsed);
  }
  model::Workbook wb_;
};

TEST_F(GetPivotData, FindsCellsByNamesAndItems) {
  struct Case {
    const char* formula;
    Value expected;
  };
  const Case cases[] = {
      {"=GETPIVOTDATA(\"Sum of Sales\",A3)", Value::number(30)},
      {"=GETPIVOTDATA(\"SALES\",B4)", Value::number(30)},
      {"=GETPIVOTDATA(\"Sales\",A1)", Value::error(CellError::Ref)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"Region\",\"east\",\"Year\",2024)", Value::number(10)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"region\",\"East\",\"Year\",\"2024\")", Value::number(10)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"Region\",\"West\",\"Year\",2025)", Value::number(20)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"Region\",\"North\",\"Year\",2024)", Value::number(0)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"Region\",\"South\",\"Year\",2024)",
       Value::error(CellError::Ref)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"Region\",\"East\",\"Region\",\"East\",\"Year\",2024)",
       Value::number(10)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"Region\",\"East\",\"Region\",\"West\",\"Year\",2024)",
       Value::error(CellError::Ref)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"Kind\",\"A\")", Value::number(30)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"Kind\",\"B\")", Value::error(CellError::Ref)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"All\",\"x\")", Value::error(CellError::Ref)},
      {"=GETPIVOTDATA(\"Nope\",A3)", Value::error(CellError::Ref)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"Region\")", Value::error(CellError::Value)},
      {"=GETPIVOTDATA(\"Sales\",A3,\"Region\",#N/A)", Value::error(CellError::Ref)},
      {"=GETPIVOTDATA(#DIV/0!,A3)", Value::error(CellError::Div0)},
      {"=GETPIVOTDATA(\"Sales\",5)", Value::error(CellError::Ref)},
      {"=GETPIVOTDATA(\"Sales\",#N/A)", Value::error(CellError::NA)},
      // D15 overlaps both reports: the larger id wins.
      {"=GETPIVOTDATA(\"Sales\",D15)", Value::number(99)},
  };
  for (const Case& c : cases) EXPECT_EQ(eval(c.formula), c.expected) << c.formula;
}

TEST_F(GetPivotData, ArraysOfItemsGiveArrays) {
  const Value r =
      eval("=GETPIVOTDATA(\"Sales\",A3,\"Region\",{\"East\",\"West\",\"X\"},\"Year\",2024)");
  ASSERT_TRUE(r.is_array());
  ASSERT_EQ(r.as_array().cols(), 3u);
  EXPECT_EQ(r.as_array().at(0, 0), Value::number(10));
  EXPECT_EQ(r.as_array().at(0, 1), Value::error(CellError::Ref));  // West has 2025
  EXPECT_EQ(r.as_array().at(0, 2), Value::error(CellError::Ref));
}

}  // namespace
}  // namespace tabrix::calc
