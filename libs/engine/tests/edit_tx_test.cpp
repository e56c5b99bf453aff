#include "tabrix/engine/cmd/edit_tx.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"

namespace tabrix::engine::cmd {
namespace {

class EditTx : public ::testing::Test {
 protected:
  void SetUp() override { s.new_workbook(); }
  DocState& doc() { return s.docs[s.active]; }
  model::Workbook& wb() { return doc().workbook_mut(); }
  Result set(const char* cell, const char* input) {
    return s.execute_input("cell.set", Json{{"cell", cell}, {"input", input}});
  }
  // The refusal must leave the handle, the selection and the history untouched.
  void expect_refused(const Result& r, std::string_view text) {
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), text);
  }
  std::uint32_t style_with(void (*change)(model::Style&)) {
    model::Style st = model::default_style();
    change(st);
    return wb().styles.intern(st);
  }
  Session s;
};

TEST_F(EditTx, RefusedChangeLeavesNothingBehind) {
  wb().sheet_mut(0)->protection = model::SheetProtection{};
  doc().mark_saved();
  const WorkbookRef before = doc().workbook;
  const Selection sel = doc().selection;
  expect_refused(set("A1", "1"), kProtectedSheet);
  EXPECT_TRUE(doc().workbook.same(before));
  EXPECT_EQ(doc().selection, sel);
  EXPECT_TRUE(doc().undo.empty());
  EXPECT_FALSE(doc().is_dirty());
}

TEST_F(EditTx, ProtectionFollowsTheLockInEffect) {
  const std::uint32_t unlocked = style_with([](model::Style& st) { st.protection.locked = false; });
  model::Sheet& sh = *wb().sheet_mut(0);
  sh.set_style(0, 1, unlocked);  // B1 unlocked
  sh.rows[4].style = unlocked;   // row 5 unlocked through its record
  sh.set_value(9, 0, core::Value::number(7));
  sh.protection = model::SheetProtection{};
  EXPECT_TRUE(set("B1", "1"));
  EXPECT_TRUE(set("C5", "1")) << "an empty cell takes the row's style";
  expect_refused(set("A2", "1"), kProtectedSheet);
  EXPECT_TRUE(
      s.execute_input("range.setValues", Json{{"range", "A10"}, {"values", Json::array({7})}}))
      << "same content in a locked cell passes";
  // Unprotected sheets are not checked at all.
  wb().sheet_mut(0)->protection.reset();
  EXPECT_TRUE(set("A2", "1"));
}

TEST_F(EditTx, AllowEditRanges) {
  model::Sheet& sh = *wb().sheet_mut(0);
  sh.protection = model::SheetProtection{};
  const std::uint8_t salt[16] = {};
  sh.edit_ranges.push_back(
      model::EditRange{"Open", {*core::RangeRef::parse("A1:A3")}, std::nullopt, std::nullopt});
  sh.edit_ranges.push_back(model::EditRange{"Budget",
                                            {*core::RangeRef::parse("C1:C3")},
                                            *model::PasswordHash::new_sha512("pw", salt),
                                            std::nullopt});
  EXPECT_TRUE(set("A2", "1"));
  expect_refused(set("C2", "1"),
                 "The range \"Budget\" needs its password before it can be changed (Review \u203a "
                 "Allow Edit Ranges).");
  doc().unlocked_ranges.emplace_back("sheet1", "Budget");  // sheet names match exactly here
  expect_refused(set("C2", "1"),
                 "The range \"Budget\" needs its password before it can be changed (Review \u203a "
                 "Allow Edit Ranges).");
  doc().unlocked_ranges.emplace_back("Sheet1", "Budget");
  EXPECT_TRUE(set("C2", "1"));
}

TEST_F(EditTx, PartsOfArrays) {
  model::Sheet& sh = *wb().sheet_mut(0);
  model::Formula f = model::Formula::make("=1");
  f.array = core::RangeRef::parse("A1:B1");
  sh.set_cell(0, 0, model::Cell(core::Value::number(1), core::Shared<model::Formula>::make(f)));
  sh.spill_values[{0, 1}] = core::Value::number(1);
  sh.spill_ranges[{0, 0}] = *core::RangeRef::parse("A1:B1");
  // A dynamic anchor without an array range of its own does not guard its spill area.
  sh.set_cell(5, 0,
              model::Cell(core::Value::number(1), core::Shared<model::Formula>::make(
                                                      model::Formula::make("=SEQUENCE(1,2)"))));
  sh.spill_values[{5, 1}] = core::Value::number(2);
  sh.spill_ranges[{5, 0}] = *core::RangeRef::parse("A6:B6");
  expect_refused(set("B1", "5"), kPartOfArray);
  EXPECT_TRUE(set("B6", "5"));
}

TEST_F(EditTx, ChartSheetsStayValid) {
  auto chart = core::Shared<model::Sheet>::make("Chart1");
  chart.make_mut().chart_sheet = true;
  chart.make_mut().charts.push_back(model::Chart{});
  wb().sheets.push_back(chart);
  expect_refused(
      s.execute_input("cell.set", Json{{"cell", "Chart1!A1"}, {"input", "1"}, {"sheet", "Chart1"}}),
      model::kInvalidChartSheetMessage);
  EXPECT_TRUE(set("A1", "1"));
}

TEST_F(EditTx, RowHeightsFollowFontAndWrap) {
  const std::uint32_t big = style_with([](model::Style& st) { st.font.size = 20; });
  const std::uint32_t wrap = style_with([](model::Style& st) { st.align.wrap = true; });
  wb().sheet_mut(0)->set_style(0, 0, big);
  wb().sheet_mut(0)->set_style(1, 0, wrap);
  ASSERT_TRUE(set("A1", "x"));
  EXPECT_FLOAT_EQ(*doc().workbook->sheets[0]->rows.at(0).size, 20.0F * 20.0F / 11.0F);
  ASSERT_TRUE(set("A2", "short"));
  EXPECT_FALSE(doc().workbook->sheets[0]->rows.contains(1)) << "one line keeps the default height";
  ASSERT_TRUE(set("A2", "a rather long text that wraps over several lines in a narrow column"));
  const float tall = *doc().workbook->sheets[0]->rows.at(1).size;
  EXPECT_GT(tall, 40.0F);
  EXPECT_EQ(std::fmod(tall, 1.0F), 0.0F) << "wrapped heights are whole pixels";
  ASSERT_TRUE(set("A2", "short"));
  EXPECT_FALSE(doc().workbook->sheets[0]->rows.contains(1)) << "an emptied record goes";
  // A height the user set is kept.
  model::LineInfo custom;
  custom.size = 50.0F;
  custom.custom = true;
  wb().sheet_mut(0)->rows[0] = custom;
  ASSERT_TRUE(set("A1", "y"));
  EXPECT_EQ(*doc().workbook->sheets[0]->rows.at(0).size, 50.0F);
}

TEST_F(EditTx, OneCellEditSharesEverythingElse) {
  for (std::uint32_t r = 0; r < 640; ++r)
    wb().sheet_mut(0)->set_value(r, 0, core::Value::number(r));
  wb().sheets.push_back(core::Shared<model::Sheet>::make("Other"));
  doc().mark_saved();
  const WorkbookRef before = doc().workbook;
  ASSERT_TRUE(set("A1", "5"));
  const model::Workbook& now = *doc().workbook;
  EXPECT_TRUE(now.sheets[1].same(before->sheets[1]));
  EXPECT_FALSE(now.sheets[0].same(before->sheets[0]));
  EXPECT_EQ(now.sheets[0]->cells.diff(before->sheets[0]->cells).size(), 1u);
  for (std::uint32_t band = 1; band < 10; ++band)
    EXPECT_TRUE(now.sheets[0]->cells.shares_band(before->sheets[0]->cells, band)) << band;
  EXPECT_LT(doc().undo.back().bytes, 10'000u);
}

TEST(SameContent, Cases) {
  const model::Cell empty;
  const model::Cell one(core::Value::number(1));
  const model::Cell styled_one(core::Value::number(1), 3);
  const model::Cell text(core::Value::text("1"));
  const model::Cell formula(core::Value::number(1),
                            core::Shared<model::Formula>::make(model::Formula::make("=1")));
  EXPECT_TRUE(same_content(nullptr, nullptr));
  EXPECT_TRUE(same_content(nullptr, &empty));
  EXPECT_FALSE(same_content(nullptr, &one));
  EXPECT_TRUE(same_content(&one, &styled_one)) << "styles do not count";
  EXPECT_FALSE(same_content(&one, &text));
  EXPECT_FALSE(same_content(&one, &formula));
  EXPECT_TRUE(same_content(&formula, &formula));
}

}  // namespace
}  // namespace tabrix::engine::cmd
