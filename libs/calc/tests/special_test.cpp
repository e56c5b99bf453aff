// What a formula reads and whether it is volatile, known without evaluating it.

#include "tabrix/calc/special.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc::special {
namespace {

model::Workbook three_sheets() {
  model::Workbook wb;
  wb.sheets.push_back(core::Shared<model::Sheet>::make("Sheet2"));
  wb.sheets.push_back(core::Shared<model::Sheet>::make("Sheet3"));
  return wb;
}

std::string show(const std::vector<Area>& areas) {
  std::string out;
  for (const Area& a : areas) {
    if (!out.empty()) out += " ";
    out += std::to_string(a.sheet) + ":" + a.range.a1();
  }
  return out;
}

TEST(Precedents, AreasAndVolatility) {
  const model::Workbook wb = three_sheets();
  struct Case {
    const char* formula;
    const char* areas;  // sheet:range in the order found, from a formula on Sheet2
    bool is_volatile;
  };
  const Case cases[] = {
      {"=A1+Sheet1!B1:B3", "1:A1 0:B1:B3", false},
      {"=SUM(Sheet1:Sheet3!A1)", "0:A1 1:A1 2:A1", false},
      {"=SUM(Sheet3:Sheet1!A1)", "0:A1 1:A1 2:A1", false},
      {"=SUM(Sheet1:Nope!A1)", "", false},
      {"=Nope!A1", "", false},
      {"=NOW()", "", true},
      {"=OFFSET(A1,1,1)", "1:A1", true},
      {"=INDIRECT(\"A1\")", "", true},
      {"=MyName", "", true},
      {"=Table1[Col]", "", true},
      {"=NOSUCHFUNC(1)", "", true},
      {"=CUBEVALUE(\"x\")", "", true},
      {"=IF(A1,B1,C1)", "1:A1 1:B1 1:C1", false},
      {"=SUMIF(A1:A10,\">0\",B1)", "1:B1:B10 1:A1:A10 1:B1", false},
      {"=SUMIF(A1:A10,\">0\",Table1[Col])", "1:A1:A10", true},
      {"=SUMIF(A1:A10,\">0\")", "1:A1:A10", false},
      {"=SUMIF(A1:A10,\">0\",5)", "1:A1:A10", false},
      {"=SUMIF({1,2},1,B1)", "1:B1", true},
      {"=SUM(A1:INDEX(B1:B5,2))", "1:A1:B5 1:A1 1:B1:B5", false},
      {"=A1:A2", "1:A1:A2", false},
  };
  for (const Case& c : cases) {
    const model::Formula f = model::Formula::make(c.formula);
    const auto p = precedents(f, wb, 1);
    ASSERT_TRUE(p) << c.formula;
    EXPECT_EQ(show(p->areas), c.areas) << c.formula;
    EXPECT_EQ(p->is_volatile, c.is_volatile) << c.formula;
  }
}

TEST(Precedents, NothingForAFormulaThatDoesNotParse) {
  const model::Workbook wb;
  EXPECT_FALSE(precedents(model::Formula::make("=1+"), wb, 0));
}

TEST(Names, SpecialAndKnown) {
  EXPECT_TRUE(is_special("IFERROR"));
  EXPECT_FALSE(is_special("iferror"));
  EXPECT_FALSE(is_special("SUM"));
  EXPECT_TRUE(is_known_function("iferror"));
  EXPECT_TRUE(is_known_function("IFERROR"));
  EXPECT_TRUE(is_known_function("sum"));
  EXPECT_FALSE(is_known_function("NOSUCHFUNC"));
}

}  // namespace
}  // namespace tabrix::calc::special
