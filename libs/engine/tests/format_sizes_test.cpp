// Row heights, column widths, hiding and AutoFit through the session.
#include <memory>

#include "format_fixture.hpp"

namespace tabrix::engine::cmd::format {
namespace {

using model::LineInfo;

LineInfo line(std::optional<float> size, bool hidden, bool custom = false) {
  LineInfo l;
  l.size = size;
  l.hidden = hidden;
  l.custom = custom;
  return l;
}

class Sizes : public FormatTest {
 protected:
  const LineInfo* row_rec(std::uint32_t row) {
    auto it = sheet().rows.find(row);
    return it == sheet().rows.end() ? nullptr : &it->second;
  }
  const LineInfo* col_rec(std::uint32_t col) {
    auto it = sheet().cols.find(col);
    return it == sheet().cols.end() ? nullptr : &it->second;
  }
};

TEST_F(Sizes, RowHeightUnitsAndLimits) {
  struct Case {
    Json params;
    float size;  // -1: refused with `error`
    const char* error;
  };
  const Case cases[] = {
      {{{"points", 15}}, 20, ""},
      {{{"height", 20}, {"points", 999}}, 20, "points are not looked at"},
      {{{"points", 409.5}}, 546, ""},
      {{{"height", 546.5}}, -1, "Row height must be between 0 and 546 pixels (409.5 points)."},
      {{{"points", -1}, {"rows", "x"}}, -1, "Row height must be between 0 and 409.5 points."},
      {{{"height", "20"}},
       -1,
       "invalid parameters for `home.rowHeight`: missing `height` (pixels) or `points`"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    Json params = c.params;
    if (!params.contains("rows")) params["rows"] = "2:3";
    const std::string err = fails("home.rowHeight", params);
    if (c.size < 0) {
      EXPECT_EQ(err, c.error);
      continue;
    }
    ASSERT_EQ(err, "");
    ASSERT_NE(row_rec(2), nullptr);
    EXPECT_EQ(row_rec(2)->size, c.size);
    EXPECT_TRUE(row_rec(2)->custom);
    EXPECT_FALSE(row_rec(2)->hidden);
  }
  ASSERT_TRUE(run("home.rowHeight", {{"rows", "2"}, {"height", 0}}));
  EXPECT_TRUE(row_rec(1)->hidden) << "a zero height hides";
  ASSERT_TRUE(run("home.rowHeight", {{"rows", "2"}, {"height", 20}}));
  EXPECT_FALSE(row_rec(1)->hidden);
}

TEST_F(Sizes, ColumnWidthUnitsAndDefaultWidth) {
  const std::pair<Json, float> cases[] = {{{{"chars", 8.43}}, 64},   {{{"chars", 0.5}}, 6},
                                          {{{"chars", 1}}, 12},      {{{"chars", 255}}, 1790},
                                          {{{"width", 1800}}, 1800}, {{{"chars", 0}}, 0}};
  for (const auto& [params, px] : cases) {
    Json p = params;
    p["cols"] = "B";
    ASSERT_TRUE(run("home.columnWidth", p)) << params.dump();
    EXPECT_EQ(col_rec(1)->size, px) << params.dump();
    EXPECT_EQ(col_rec(1)->hidden, px == 0);
  }
  EXPECT_EQ(fails("home.columnWidth", {{"cols", "B"}, {"chars", 255.5}}),
            "Column width must be between 0 and 255 characters.");
  EXPECT_EQ(fails("home.columnWidth", {{"cols", "B"}, {"width", 1800.5}}),
            "Column width must be between 0 and 1800 pixels.");
  ASSERT_TRUE(run("home.defaultWidth", {{"width", 5000}}));
  EXPECT_EQ(sheet().default_col_width, 1800.0F);
  ASSERT_TRUE(run("home.defaultWidth", {{"width", -3}}));
  EXPECT_EQ(sheet().default_col_width, 0.0F);
  EXPECT_EQ(col_rec(1)->size, 0.0F) << "a column with its own width keeps it";
  EXPECT_EQ(fails("home.defaultWidth", Json::object()),
            "invalid parameters for `home.defaultWidth`: missing `width`");
}

TEST_F(Sizes, LineLists) {
  add_sheet("Sheet2");
  add_sheet("It's");
  struct Case {
    Json params;
    const char* error;  // "" when it passes
    std::size_t sheet;
    std::vector<sizes::Span> spans;
  };
  const Case cases[] = {
      {{{"rows", "2:2,4:5"}}, "", 0, {{1, 1}, {3, 4}}},
      {{{"rows", "5"}}, "", 0, {{4, 4}}},
      {{{"rows", "B:D"}}, "", 0, {{0, 1'048'575}}},
      {{{"rows", "A1:C3"}}, "", 0, {{0, 2}}},
      {{{"rows", "2:5,"}}, "invalid parameters for `rows`: not a range: ", 0, {}},
      {{{"rows", "sheet2!2:5"}}, "", 1, {{1, 4}}},
      {{{"rows", "Sheet2!2:5"}, {"sheet", "Sheet2"}}, "", 1, {{1, 4}}},
      {{{"rows", "'It''s'!3"}}, "", 2, {{2, 2}}},
      {{{"rows", "Sheet2!2:5"}, {"sheet", "Sheet1"}},
       "invalid parameters for `rows`: `Sheet2!2:5` names a sheet other than `sheet`",
       0,
       {}},
      {{{"rows", "Nope!2"}}, "invalid parameters for `rows`: no sheet named `Nope`", 0, {}},
      {{{"rows", 7}}, "", 0, {{2, 4}, {6, 6}}},
      {{{"sheet", "Sheet2"}},
       "invalid parameters for `rows`: missing `rows`: the selection is on the active sheet",
       0,
       {}},
  };
  select("A3:B5,C7", "A3");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    auto got = sizes::line_targets(s, c.params, true);
    if (*c.error) {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().text(), c.error);
      continue;
    }
    ASSERT_TRUE(got) << got.error().text();
    EXPECT_EQ(got->sheet, c.sheet);
    EXPECT_EQ(got->spans, c.spans);
  }
}

TEST_F(Sizes, ProtectionByRowsAndColumns) {
  model::SheetProtection p;
  p.format_columns = true;
  edit_sheet().protection = p;
  EXPECT_EQ(fails("home.columnWidth", {{"cols", "B"}, {"width", 10}}), "");
  EXPECT_EQ(fails("home.defaultWidth", {{"width", 10}}), "");
  for (const char* id :
       {"home.rowHeight", "home.hideRows", "home.unhideRows", "home.autofitRowHeight"})
    EXPECT_EQ(
        fails(id, {{"rows", "2"}, {"height", 10}}),
        "Formatting rows isn't allowed on this protected sheet (Review \u203a Unprotect Sheet).")
        << id;
  p.format_columns = false;
  edit_sheet().protection = p;
  EXPECT_EQ(
      fails("home.defaultWidth", {{"width", 10}}),
      "Formatting columns isn't allowed on this protected sheet (Review \u203a Unprotect Sheet).");
  EXPECT_EQ(sheet().default_col_width, 10.0F) << "refused before any change";
}

TEST_F(Sizes, HideAndUnhide) {
  ASSERT_TRUE(run("home.hideColumns", {{"cols", "C"}}));
  EXPECT_EQ(*col_rec(2), line(std::nullopt, true));
  edit_sheet().rows[1] = line(0.0F, true);
  edit_sheet().rows[3] = line(15.0F, true);
  ASSERT_TRUE(run("home.unhideRows", {{"rows", "3"}, {"exact", true}}));
  EXPECT_TRUE(row_rec(1)->hidden && row_rec(3)->hidden) << "exact: only row 3";
  ASSERT_TRUE(run("home.unhideRows", {{"rows", "3"}}));
  EXPECT_FALSE(row_rec(1)->hidden);
  EXPECT_FALSE(row_rec(1)->size) << "a zero size goes with the hiding";
  EXPECT_FALSE(row_rec(3)->hidden);
  EXPECT_EQ(row_rec(3)->size, 15.0F);
  EXPECT_EQ(row_rec(2), nullptr) << "lines without a record stay without";
  edit_sheet().rows[2].hidden = true;
  ASSERT_TRUE(run("home.unhideRows", {{"rows", "1"}}));
  EXPECT_TRUE(row_rec(2)->hidden) << "row 1 looks at rows 1 and 2 only";
  ASSERT_TRUE(run("home.hideRows", {{"rows", "1:1048576"}}));
  EXPECT_EQ(sheet().rows.size(), 1'048'576u);
  EXPECT_TRUE(row_rec(1'048'575)->hidden);
}

// --- AutoFit -------------------------------------------------------------------------------

// Counts calls and records the flag; widths are 10 pixels per byte.
struct FakeMeasurer {
  int calls = 0;
  std::vector<bool> flags;
  std::vector<float> sizes;
};

std::shared_ptr<const TextMeasurer> measuring(const std::shared_ptr<FakeMeasurer>& fake) {
  return std::make_shared<const TextMeasurer>(
      [fake](std::string_view text, const model::Font& font, bool careful) {
        ++fake->calls;
        fake->flags.push_back(careful);
        fake->sizes.push_back(font.size);
        return text == "bad" ? -1.0F : 10.0F * static_cast<float>(text.size());
      });
}

TEST_F(Sizes, AutoFitColumnsWithTheEstimate) {
  const std::uint32_t bold = styled([](model::Style& s) { s.font.bold = true; });
  const std::uint32_t indented = styled([](model::Style& s) { s.align.indent = 2; });
  struct Case {
    const char* col;
    core::Value value;
    std::uint32_t style;
    std::optional<float> width;
    const char* why;
  };
  const Case cases[] = {
      {"A", core::Value::text("Hello"), 0, 39, "33.0 + 6"},
      {"B", core::Value::text("Hello"), bold, 42, "35.31 + 6, rounded up"},
      {"C", core::Value::text("i"), 0, 11, ""},
      {"D", core::Value::text("\n"), 0, 8, "one empty line: the minimum"},
      {"E", core::Value::text(std::string(400, 'W')), 0, 1785, "the maximum"},
      {"F", core::Value::text("Hello"), indented, 57, "18 pixels of indent"},
      {"G", core::Value::text("ab\r\nHello\n"), 0, 39, "the longer line"},
      {"H", core::Value::text(""), 0, 30, "no text: keeps its width"},
  };
  for (const Case& c : cases) put((std::string(c.col) + "2").c_str(), c.value, c.style);
  edit_sheet().cols[7] = line(30.0F, true);
  ASSERT_TRUE(run("home.autofitColumnWidth", {{"cols", "A:I"}}));
  for (const Case& c : cases) {
    const std::uint32_t col = at((std::string(c.col) + "1").c_str()).col;
    EXPECT_EQ(col_rec(col) ? col_rec(col)->size : std::nullopt, c.width) << c.col << ": " << c.why;
  }
  EXPECT_TRUE(col_rec(7)->hidden) << "a hidden column without text stays hidden";
  EXPECT_EQ(col_rec(8), nullptr);
}

TEST_F(Sizes, AutoFitSkipsMergesAndAddsFilterButtons) {
  put("A1", core::Value::text(std::string(50, 'x')));
  put("A2", core::Value::text("Hello"));
  edit_sheet().merges.push_back(*core::RangeRef::parse("A1:B1"));
  edit_sheet().merges.push_back(*core::RangeRef::parse("A2"));  // one cell: not a merge
  put("C1", core::Value::text("Hello"));
  put("D1", core::Value::text("Hello"));
  model::AutoFilter filter;
  filter.range = *core::RangeRef::parse("C1:C9");
  edit_sheet().autofilter = filter;
  edit_sheet().zoom = 50;
  ASSERT_TRUE(run("home.autofitColumnWidth", {{"cols", "A:D"}}));
  EXPECT_EQ(col_rec(0)->size, 39.0F) << "the merged area does not count";
  EXPECT_EQ(col_rec(1), nullptr);
  EXPECT_EQ(col_rec(2)->size, std::ceil(33.0F + 6.0F + (50.0F / 3.0F) / 0.5F));
  EXPECT_EQ(col_rec(3)->size, 39.0F);
}

TEST_F(Sizes, AutoFitMeasuresEachTextOncePerStyle) {
  auto fake = std::make_shared<FakeMeasurer>();
  s.text_measurer = measuring(fake);
  const std::uint32_t bold = styled([](model::Style& st) { st.font.bold = true; });
  for (int r = 1; r <= 6; ++r)
    put(("A" + std::to_string(r)).c_str(), core::Value::text("abc"), r > 3 ? bold : 0);
  put("B1", core::Value::text("bad"));
  model::RichFont big;
  big.size = 20.0F;
  model::RichText rich = model::RichText::from_runs({{"big", big}});
  model::Cell c(core::Value::text("big"));
  c.set_rich_text(core::Shared<model::RichText>::make(std::move(rich)));
  edit_sheet().set_cell(0, 2, std::move(c));
  ASSERT_TRUE(run("home.autofitColumnWidth", {{"cols", "A:C"}}));
  EXPECT_EQ(fake->calls, 4) << "abc in two styles, bad, and the rich text outside the cache";
  EXPECT_EQ(col_rec(0)->size, 36.0F);
  EXPECT_EQ(col_rec(1)->size, std::ceil(sizes::approx_text_width("bad", false, 11) + 6))
      << "a negative width falls back to the estimate";
  EXPECT_EQ(fake->sizes.back(), 20.0F) << "a rich text is measured at its largest run";
  EXPECT_EQ(fake->flags, std::vector<bool>(4, true));
}

TEST_F(Sizes, CarefulFlagOnlyForTheFirstMisses) {
  auto fake = std::make_shared<FakeMeasurer>();
  s.text_measurer = measuring(fake);
  for (std::uint32_t r = 0; r < 2'005; ++r)
    edit_sheet().set_cell(r, 0, model::Cell(core::Value::text("t" + std::to_string(r))));
  ASSERT_TRUE(run("home.autofitColumnWidth", {{"cols", "A"}}));
  ASSERT_EQ(fake->flags.size(), 2'005u);
  EXPECT_TRUE(fake->flags[1'999]);
  EXPECT_FALSE(fake->flags[2'000]);
}

TEST_F(Sizes, AutoFitRowsClearsHandSetHeights) {
  edit_sheet().rows[1] = line(40.0F, true, true);
  put("A2", core::Value::text("x"));
  ASSERT_TRUE(run("home.autofitRowHeight", {{"rows", "2:3"}}));
  EXPECT_EQ(row_rec(1), nullptr) << "back to the default height, record dropped";
  ASSERT_TRUE(run("home.autofitColumnWidth", {{"cols", "Z"}}));  // empty sheet column: nothing
  EXPECT_EQ(col_rec(25), nullptr);
}

}  // namespace
}  // namespace tabrix::engine::cmd::format
