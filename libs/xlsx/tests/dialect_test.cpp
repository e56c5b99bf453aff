#include <string>

#include "gtest/gtest.h"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/xlsx/array_formula.hpp"
#include "tabrix/xlsx/fmla.hpp"
#include "tabrix/xlsx/sheet_read.hpp"
#include "tabrix/xlsx/tables.hpp"

namespace tabrix::xlsx {
namespace {

TEST(FormulaDialect, ToFileAndBack) {
  struct Case {
    std::string_view model;
    std::string_view file;
  } cases[] = {
      {"LET(x,1,y,x+1,x-y)", "_xlfn.LET(_xlpm.x,1,_xlpm.y,_xlpm.x+1,_xlpm.x-_xlpm.y)"},
      // The value of x does not see x itself: it is an outer name.
      {"LET(x,x,x)", "_xlfn.LET(_xlpm.x,x,_xlpm.x)"},
      {"LAMBDA(a,b,a+b)(1,2)", "_xlfn.LAMBDA(_xlpm.a,_xlpm.b,_xlpm.a+_xlpm.b)(1,2)"},
      {"x+1", "x+1"},
      {"SUM(A1:A3)", "SUM(A1:A3)"},
      {"XLOOKUP(1,A1:A2,B1:B2)", "_xlfn.XLOOKUP(1,A1:A2,B1:B2)"},
      {"FILTER(A1:A9,A1:A9>0)", "_xlfn._xlws.FILTER(A1:A9,A1:A9>0)"},
      {"@A1:A10", "_xlfn.SINGLE(A1:A10)"},
      {"A1#", "_xlfn.ANCHORARRAY(A1)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fmla::text_to_file(c.model), c.file) << c.model;
    EXPECT_EQ(fmla::from_file(c.file), c.model) << c.file;
    EXPECT_EQ(fmla::to_file(model::Formula::make(c.model)), c.file) << c.model;
  }
  EXPECT_EQ(fmla::text_to_file("=1+"), "1+");
  EXPECT_EQ(fmla::from_file("_XLPM.x+_xlpm"), "x+_xlpm");
  const std::string long_text(300, 'a');
  EXPECT_EQ(fmla::text_to_file("\"" + long_text + "\""),
            "(\"" + std::string(255, 'a') + "\"&\"" + std::string(45, 'a') + "\")");
  // The spill operator on an error literal stays the literal.
  formula::Expr spill =
      formula::Expr::unary(formula::UnOp::Spill, formula::Expr::error(core::CellError::Ref));
  EXPECT_EQ(fmla::to_file(model::Formula::from_expr(std::move(spill))), "#REF!");
}

TEST(FormulaDialect, DummyFunctionWrappers) {
  const fmla::KnownFunction filter = [](std::string_view f) { return f == "FILTER"; };
  const std::string inner = "FILTER(A1:A9,A1:A9>0)";
  EXPECT_EQ(
      fmla::unwrap_google_sheets("IFERROR(__xludf.DUMMYFUNCTION(\"" + inner + "\"),0)", filter),
      inner);
  EXPECT_EQ(fmla::unwrap_google_sheets("IFERROR(__xludf.DUMMYFUNCTION(\"" + inner + "\"),0)",
                                       [](std::string_view) { return false; }),
            std::nullopt);
  EXPECT_EQ(fmla::unwrap_google_sheets("1+IFERROR(__xludf.DUMMYFUNCTION(\"1+2\"),3)", filter),
            "1+(1+2)");
  EXPECT_EQ(fmla::unwrap_google_sheets("SUM(1)", filter), std::nullopt);
  const std::string too_long = "1" + std::string(8'192, ' ');
  EXPECT_EQ(
      fmla::unwrap_google_sheets("IFERROR(__xludf.DUMMYFUNCTION(\"" + too_long + "\"),0)", filter),
      std::nullopt);
}

TEST(FileTables, PapersFormatsFunctionsDimensions) {
  EXPECT_EQ(tables::paper_name(2), std::nullopt);
  EXPECT_EQ(tables::paper_name(88), "B6");
  struct Paper {
    std::string_view name;
    std::optional<std::uint32_t> id;
  } papers[] = {{"  LETTER ", 1},        {"a4", 9},
                {"B4 (JIS)", 12},        {"B4 ISO", 42},
                {"envelope-#10", 20},    {"Kaku #2", 71},
                {"Chou #3", 73},         {"B6 (JIS)", 88},
                {"Double Postcard", 69}, {"Tabloid Extra", std::nullopt}};
  for (const Paper& p : papers) EXPECT_EQ(tables::paper_id(p.name), p.id) << p.name;
  EXPECT_EQ(tables::builtin_format(23), std::nullopt);
  EXPECT_EQ(tables::builtin_format(36), std::nullopt);
  EXPECT_EQ(tables::builtin_format(50), std::nullopt);
  EXPECT_EQ(tables::builtin_format(49), "@");
  EXPECT_EQ(tables::builtin_format(13), "# ?\?/??");
  EXPECT_EQ(tables::builtin_format(5), R"("$"#,##0_);\("$"#,##0\))");
  EXPECT_EQ(tables::file_function_name("xlookup"), "_xlfn.XLOOKUP");
  EXPECT_EQ(tables::file_function_name("Filter"), "_xlfn._xlws.FILTER");
  EXPECT_EQ(tables::file_function_name("SUM"), std::nullopt);
  EXPECT_EQ(tables::file_function_name("_xlfn.TEXTJOIN"), std::nullopt);
  EXPECT_EQ(tables::paper_dimension_pt("297"), std::nullopt);
  EXPECT_EQ(tables::paper_dimension_pt("0mm"), std::nullopt);
  EXPECT_EQ(tables::paper_dimension_pt("11in "), 792.0F);
  EXPECT_EQ(tables::paper_dimension_pt("8.5 in"), 612.0F);
  EXPECT_EQ(tables::paper_dimension_pt("210MM"), std::nullopt);
  EXPECT_FLOAT_EQ(*tables::paper_dimension_pt("210mm"), 595.27563F);
}

TEST(FileTables, PixelsToColumnWidth) {
  struct Case {
    std::uint16_t digit;
    float px;
    double width;
  } cases[] = {{7, 64, 9.140625}, {7, 12, 1.7109375},   {0, 5, 4.5},
               {7, -3, 0},        {7, 70, 10.00390625}, {7, 89, 12.7109375}};
  for (const Case& c : cases)
    EXPECT_EQ(tables::px_to_col_width_with_digit(c.digit, c.px), c.width) << c.px;
}

TEST(IsoDateTime, Readings) {
  using sheet_read::parse_iso_datetime;
  const auto d1900 = core::DateSystem::D1900;
  const double day = 45366;  // 2024-03-15
  struct Case {
    std::string_view text;
    std::optional<double> serial;
  } cases[] = {
      {"2024-03-15", day},
      {"2024-03-15T18:00:00", day + 0.75},
      {"2024-03-15T18:00:00Z", day + 0.75},
      {"2024-03-15T18:00:00+05:00", day + 0.75},
      {"2024-03-15T18:00:00-05:00", std::nullopt},
      {"18:30", 18.5 / 24},
      {"T18:30", 18.5 / 24},
      {"2024-03-15 18:00", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"2024-02-00", std::nullopt},
      {"2024-02-30", 45352},
      {"24:00:00", std::nullopt},
      {"12:60", std::nullopt},
      {"23:59:60.5", (23 * 3600 + 59 * 60 + 60.5) / 86400},
      {"+2024-03-15", day},
      {"-2024-03-15", std::nullopt},
      {"2024-03-15-07", day},
      {"2024-03", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_iso_datetime(c.text, d1900), c.serial) << c.text;
}

TEST(ArrayFormula, Decisions) {
  model::Workbook wb;
  wb.names.push_back(model::DefinedName{"Multi", std::nullopt, "Sheet1!$A$1:$A$3", "", false});
  wb.names.push_back(model::DefinedName{"Self", std::nullopt, "Self+1", "", false});
  wb.names.push_back(model::DefinedName{"MyFn", std::nullopt, "LAMBDA(x,x)", "", false});
  struct Case {
    std::string_view formula;
    bool yes;
  } cases[] = {
      {"SUM(A1:A10)", false},
      {"A1:A10+1", true},
      {"SUM(A1:A10+1)", true},
      {"SUMPRODUCT(A1:A10+1)", false},
      {"INDEX(A1:C10,2,3)", false},
      {"INDEX(A1:C10,2)", true},
      {"INDEX(A1:A10,2)", false},
      {"INDEX(A1:A10,0)", true},
      {"INDEX(A1:C10,MATCH(E1,A1:A10,0),2)", false},
      {"ROW(A1)", false},
      {"ROW(A1:A3)", true},
      {"VLOOKUP(E1,A1:C10,2,FALSE)", false},
      {"VLOOKUP(E1:E3,A1:C10,2,FALSE)", true},
      {"XLOOKUP(E1,A1:A10,B1:B10)", false},
      {"XLOOKUP(E1,A1:A10,B1:C10)", true},
      {"OFFSET(A1,0,0,1,1)", false},
      {"OFFSET(A1,0,0,3,1)", true},
      {"OFFSET(A1:B2,1,1)", true},
      {"INDIRECT(\"A1\")", false},
      {"INDIRECT(\"A1:B2\")", true},
      {"INDIRECT(A1)", true},
      {"INDIRECT(\"A1\",FALSE)", true},
      {"IF(A1:A3>0,1,0)", true},
      {"{1}", false},
      {"{1,2}", true},
      {"LET(x,A1:A3,SUM(x))", false},
      {"LET(x,A1:A3,x+1)", true},
      {"@A1:A10", true},
      {"Multi+1", true},
      {"Self", true},
      {"MyFn(1)", true},
      {"ABS(1)", false},
      {"Sheet1:Sheet2!A1", true},
      {"SUM(Sheet1:Sheet2!A1)", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(array_formula::needs_array(wb, 0, 0, 0, model::Formula::make(c.formula)), c.yes)
        << c.formula;
  EXPECT_FALSE(array_formula::needs_array(wb, 0, 0, 0, model::Formula::make("1+")));
  // Names that double at every step run out of budget long before the depth limit.
  model::Workbook doubling;
  for (int i = 0; i < 30; ++i)
    doubling.names.push_back(model::DefinedName{
        "nm_" + std::to_string(i), std::nullopt,
        "nm_" + std::to_string(i + 1) + "+nm_" + std::to_string(i + 1), "", false});
  EXPECT_TRUE(array_formula::needs_array(doubling, 0, 0, 0, model::Formula::make("nm_0")));
  // The same chain cut short scans to the end and finds single values.
  doubling.names.resize(5);
  EXPECT_FALSE(array_formula::needs_array(doubling, 0, 0, 0, model::Formula::make("nm_0")));
}

}  // namespace
}  // namespace tabrix::xlsx
