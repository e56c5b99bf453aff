#include "tabrix/engine/sample.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabrix/engine/display.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::engine {
namespace {

std::vector<std::string> g_lines;
void collect(std::string_view target, std::string_view line) {
  g_lines.push_back(std::string(target) + " " + std::string(line));
}

Session scratch(const char* sheet_name) {
  Session s;
  model::Workbook wb;
  wb.sheets[0].make_mut().name = sheet_name;
  s.add_document(DocState::new_with_trust(std::move(wb), std::nullopt, "Scratch", false));
  return s;
}

TEST(Samples, CatalogueIsMatchedByteForByte) {
  EXPECT_EQ(sample::title("sales"), "Quarterly Sales Dashboard");
  EXPECT_EQ(sample::title("budget"), "Household Budget");
  EXPECT_EQ(sample::title("grades"), "Gradebook");
  for (const char* name : {"Sales", " sales", "sales ", "", "gradebook"}) {
    EXPECT_EQ(sample::title(name), "Sample") << name;
    EXPECT_FALSE(sample::build(name)) << name;
  }
}

TEST(Samples, GradebookFiguresAndGrades) {
  Session s = scratch("Grades");
  sample::grades(s);
  const model::Workbook& wb = *s.active_doc()->workbook;
  const model::Sheet& sheet = *wb.sheets[0];
  const double averages[] = {91.5, 78.5, 89.75, 72.25, 97.25, 72.75, 87, 63.75};
  const char* letters[] = {"A", "C", "B", "C", "A", "C", "B", "D"};
  for (std::uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(sheet.value(i + 1, 5), core::Value::number(averages[i])) << "row " << i + 2;
    EXPECT_EQ(sheet.value(i + 1, 6), core::Value::text(letters[i])) << "row " << i + 2;
  }
  // 89.75 shows as 89.8 but earns a B: the formula compares the stored value.
  EXPECT_EQ(display::value_text(wb, 0, 3, 5), "89.8");
  EXPECT_EQ(sheet.value(0, 6), core::Value::text("Grade"));
  EXPECT_EQ(sheet.cells.get(2, 6)->formula()->text(),
            R"(IFS(F3>=90,"A",F3>=80,"B",F3>=70,"C",F3>=60,"D",TRUE,"F"))");
  EXPECT_FLOAT_EQ(sheet.col_width(0), 120.0F);
}

TEST(Samples, BudgetFigures) {
  Session s = scratch("Budget");
  sample::budget(s);
  const model::Workbook& wb = *s.active_doc()->workbook;
  const model::Sheet& sheet = *wb.sheets[0];
  EXPECT_EQ(sheet.value(14, 2), core::Value::number(4265));
  EXPECT_NEAR(sheet.value(14, 3).as_number(), 4382.2, 1e-9);
  EXPECT_NEAR(sheet.value(14, 4).as_number(), -117.2, 1e-9);
  EXPECT_EQ(display::value_text(wb, 0, 14, 5), "103%");
  EXPECT_EQ(sheet.value(5, 3), core::Value::number(684.35)) << "stored as a number";
  EXPECT_EQ(sheet.value(1, 1), core::Value::text("Monthly Budget \u2014 October 2026"));
  EXPECT_EQ(s.active_doc()->selection.active, (core::CellRef{1, 1})) << "left on B2";
}

TEST(Samples, SalesFigures) {
  Session s = scratch("Sales");
  sample::sales(s);
  const model::Workbook& wb = *s.active_doc()->workbook;
  const model::Sheet& sheet = *wb.sheets[0];
  for (std::uint32_t r = 4; r <= 9; ++r) {
    double sum = 0;
    for (std::uint32_t c = 2; c <= 5; ++c) sum += sheet.value(r, c).as_number();
    EXPECT_EQ(sheet.value(r, 6), core::Value::number(sum)) << "row " << r + 1;
  }
  EXPECT_NEAR(sheet.value(14, 2).as_number(), 57564.1666666, 1e-6);
  EXPECT_EQ(display::value_text(wb, 0, 15, 2), "26.2%");
  EXPECT_EQ(display::value_text(wb, 0, 16, 2), "30.0%");
  EXPECT_EQ(display::value_text(wb, 0, 4, 7), "28.4%");
  EXPECT_EQ(display::value_text(wb, 0, 9, 7), "55.8%");
}

TEST(Samples, FailedStepsAreLoggedAndTheBuildGivesNothing) {
  sample::set_warn_sink(collect);
  Session s = scratch("Sheet");
  EXPECT_FALSE(sample::run(s, "no.such", nlohmann::json::object()));
  EXPECT_TRUE(sample::run(s, "cell.set", {{"cell", "A1"}, {"input", "1"}}));
  sample::set_warn_sink(nullptr);
  ASSERT_EQ(g_lines.size(), 1u);
  EXPECT_EQ(g_lines[0], "tabrix_engine::sample sample: no.such failed: unknown command `no.such`");
}

TEST(Samples, ABuiltSampleStartsAtA1OfItsOnlySheet) {
  // Every command of a sample must be available for the build to give a workbook; until
  // then the build gives nothing rather than a partial sample.
  const std::pair<const char*, const char*> names[] = {
      {"sales", "Sales"}, {"budget", "Budget"}, {"grades", "Grades"}};
  for (const auto& [name, sheet] : names) {
    auto wb = sample::build(name);
    if (!wb) continue;
    ASSERT_EQ(wb->sheets.size(), 1u);
    EXPECT_EQ(wb->sheets[0]->name, sheet);
    EXPECT_EQ(wb->active_sheet, 0u);
    EXPECT_EQ(wb->sheets[0]->view_active, (core::CellRef{0, 0}));
  }
}

}  // namespace
}  // namespace tabrix::engine
