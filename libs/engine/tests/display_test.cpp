#include "tabrix/engine/display.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "tabrix/core/value.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/numfmt/format.hpp"

namespace tabrix::engine::display {
namespace {

class Display : public ::testing::Test {
 protected:
  Display() { wb.sheets.push_back(core::Shared<model::Sheet>::make("Sheet1")); }
  model::Sheet& sheet() { return *wb.sheet_mut(0); }
  std::uint32_t coded(std::string_view code) {
    return wb.styles.derive(0, [&](model::Style& st) {
      model::set_num_fmt(st, model::NumFmt::make(code), std::nullopt);
    });
  }
  std::uint32_t hidden_formula() {
    return wb.styles.derive(0, [](model::Style& st) { st.protection.hidden = true; });
  }
  void put(std::uint32_t row, std::uint32_t col, core::Value v, std::uint32_t style = 0) {
    sheet().set_cell(row, col, model::Cell(std::move(v), style));
  }
  void put_formula(std::uint32_t row, std::uint32_t col, std::string_view text,
                   std::uint32_t style = 0) {
    sheet().set_cell(
        row, col,
        model::Cell(core::Value::number(2),
                    core::Shared<model::Formula>::make(model::Formula::make(text)), style));
  }
  model::Workbook wb;
};

TEST_F(Display, LocaleFillAndStyleOfEmptyPositions) {
  const std::uint32_t date = wb.styles.derive(0, [](model::Style& st) {
    model::set_num_fmt(st, model::NumFmt::make("m/d/yyyy"), model::kBuiltinShortDate);
  });
  put(0, 0, core::Value::number(45000), date);
  const std::string empty_locale = value_text(wb, 0, 0, 0);
  wb.set_display_locale("en-US");
  EXPECT_EQ(value_text(wb, 0, 0, 0), empty_locale);
  EXPECT_EQ(empty_locale, "3/15/2023");

  EXPECT_EQ(value_text_as(wb, core::Value::number(5), "*-0"), " 5") << "a fill is one space";
  sheet().rows[3].style = coded("0.00");
  EXPECT_EQ(value_text_as(wb, core::Value::number(1), "0.00"), "1.00");
  EXPECT_EQ(value_text(wb, 0, 3, 2), "") << "an empty position renders empty";
  EXPECT_EQ(value_text(wb, 5, 0, 0), "") << "a sheet past the last";
}

TEST_F(Display, CacheEmptiesWholePastItsBound) {
  int i = 0;
  auto fresh = [&] { return "\"c" + std::to_string(i++) + "\"0"; };
  while (cached_formats() <= 4096) parsed(fresh());
  EXPECT_EQ(cached_formats(), 4097U);
  parsed(fresh());
  EXPECT_EQ(cached_formats(), 1U);
  EXPECT_EQ(parsed("0.0").code(), "0.0");
}

TEST_F(Display, HiddenFormulasOnProtectedSheets) {
  put_formula(0, 0, "=1+1", hidden_formula());
  sheet().spill_ranges[{0, 0}] = *core::RangeRef::parse("A1:A3");
  sheet().show_formulas = true;
  EXPECT_EQ(cell_text(wb, 0, 0, 0), "=1+1") << "unprotected: the formula shows";
  EXPECT_EQ(edit_text(wb, 0, 0, 0), "=1+1");
  sheet().protection = model::SheetProtection{};
  EXPECT_EQ(cell_text(wb, 0, 0, 0), "2");
  EXPECT_TRUE(formula_hidden(wb, 0, 1, 0)) << "inside the anchor's spill range";
  EXPECT_FALSE(formula_hidden(wb, 0, 5, 0));
  EXPECT_EQ(edit_text(wb, 0, 0, 0), "") << "the editor never reveals a hidden formula";
}

TEST_F(Display, EditTextOfNumbers) {
  const struct {
    double x;
    const char* code;
    const char* edit;
    const char* why;
  } cases[] = {
      {45000, "m/d/yyyy", "3/15/2023", "the rendering reads back"},
      {45000, "mmm yyyy", "2023-03-15", "built date: the rendering loses the day"},
      {45000.5, "mmm yyyy", "2023-03-15 12:00:00", "date and time"},
      {0.5, "h:mm", "12:00", "a time that reads back"},
      {0.25, "[$-409]mmm", "06:00:00", "below 1: the time alone"},
      {-1, "m/d/yyyy", "-1", "no date for a negative serial"},
      {1234.5, "0.00", "1234.5", "no date section: the start text"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.why);
    put(0, 0, core::Value::number(c.x), coded(c.code));
    EXPECT_EQ(edit_text(wb, 0, 0, 0), c.edit);
  }
  sheet().cell_pictures[{0, 0}] = core::Shared<model::CellPicture>::make();
  EXPECT_EQ(edit_text(wb, 0, 0, 0), "") << "a picture in the cell";
}

TEST_F(Display, EditTextOfTexts) {
  const char* guarded[] = {"'x", "=1", "+A", "-(", "12", "TRUE", "#N/A"};
  const std::uint32_t text = coded("@");
  for (const char* t : guarded) {
    put(0, 0, core::Value::text(t));
    EXPECT_EQ(edit_text(wb, 0, 0, 0), std::string("'") + t);
    put(0, 0, core::Value::text(t), text);
    EXPECT_EQ(edit_text(wb, 0, 0, 0), t) << "a text cell needs no apostrophe";
  }
  put(0, 0, core::Value::text("hello"));
  EXPECT_EQ(edit_text(wb, 0, 0, 0), "hello");
  put(0, 0, core::Value::text("-5x"));
  EXPECT_EQ(edit_text(wb, 0, 0, 0), "-5x");
}

TEST_F(Display, RangeTextQuotesAndSkipsHiddenRows) {
  put(0, 0, core::Value::text("a\"b"));
  put(0, 1, core::Value::text("t\tt"));
  put(1, 0, core::Value::text("hidden"));
  put(2, 0, core::Value::text("c\rr"));
  put(2, 1, core::Value::text("l\nf"));
  sheet().rows[1].hidden = true;
  EXPECT_EQ(range_text(wb, 0, *core::RangeRef::parse("A1:B3")),
            "\"a\"\"b\"\t\"t\tt\"\nc\rr\t\"l\nf\"\n");
  EXPECT_EQ(range_text(wb, 0, *core::RangeRef::parse("A2")), "") << "all rows hidden";
  EXPECT_EQ(range_text(wb, 9, *core::RangeRef::parse("A1")), "");
}

TEST_F(Display, RangeTextRendersEachCellUnderItsOwnStyle) {
  const std::uint32_t money = coded("0.00");
  const std::uint32_t percent = coded("0%");
  put(0, 0, core::Value::number(1.5), money);
  put(0, 1, core::Value::number(0.25), percent);
  put(0, 2, core::Value::number(2), money);
  put(1, 1, core::Value::number(3), percent);
  sheet().cols[0].style = percent;  // an empty position shows nothing whatever its style
  EXPECT_EQ(range_text(wb, 0, *core::RangeRef::parse("A1:C2")), "1.50\t25%\t2.00\n\t300%\t\n");
  sheet().show_formulas = true;
  put(1, 0, core::Value::number(4), 0);
  sheet().set_cell(1, 2,
                   model::Cell(core::Value::number(7),
                               core::Shared<model::Formula>::make(model::Formula::make("3+4"))));
  EXPECT_EQ(range_text(wb, 0, *core::RangeRef::parse("A2:C2")), "4\t300%\t=3+4\n");
}

TEST_F(Display, RangeTextCutsPastTwoMillionCells) {
  const std::string two_columns = range_text(wb, 0, *core::RangeRef::parse("A:B"));
  EXPECT_EQ(std::count(two_columns.begin(), two_columns.end(), '\n'), 2000);
  EXPECT_EQ(std::count(two_columns.begin(), two_columns.end(), '\t'), 2000);
}

TEST(CutText, CountsCharactersNotBytes) {
  EXPECT_EQ(cut_text("abc", 3), "abc");
  EXPECT_EQ(cut_text("abcd", 3), "abc\u2026");
  EXPECT_EQ(cut_text("\u00e9\u00e9\u00e9\u00e9", 2), "\u00e9\u00e9\u2026");
}

}  // namespace
}  // namespace tabrix::engine::display
