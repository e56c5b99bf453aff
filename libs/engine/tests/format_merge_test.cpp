// Named cell styles and merging through the session.
#include "format_fixture.hpp"
#include "tabrix/model/theme.hpp"

namespace tabrix::engine::cmd::format {
namespace {

using model::Color;
using model::Style;

// --- Cell styles ------------------------------------------------------------------------------

TEST(BuiltinCellStyles, AccentGrammar) {
  model::Theme theme;
  struct Case {
    const char* name;
    int fill_theme;  // -1: unknown
    int tint;
    int font_theme;
  };
  const Case cases[] = {
      {"Accent1", 4, 0, 0},          {"Accent+3", 6, 0, 0},          {"Accent03", 6, 0, 0},
      {"x% - Accent2", 5, 0, 0},     {"20% - Accent2", 5, 800, 1},   {"60% - Accent6", 9, 400, 0},
      {"100% - Accent1", 4, 0, 0},   {"-20% - Accent1", 4, 1000, 1}, {"5000% - Accent1", 4, 0, 0},
      {"99999% - Accent1", 4, 0, 0}, {"Accent7", -1, 0, 0},          {"Accent0", -1, 0, 0},
      {"Accent", -1, 0, 0},          {"accent1", -1, 0, 0},          {"20% -Accent1", -1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto s = cell_styles::builtin_cell_style(c.name, theme);
    if (c.fill_theme < 0) {
      EXPECT_FALSE(s);
      continue;
    }
    ASSERT_TRUE(s);
    EXPECT_EQ(s->fill.pattern, model::PatternType::Solid);
    EXPECT_EQ(s->fill.fg, Color::from_theme(static_cast<std::uint8_t>(c.fill_theme),
                                            static_cast<std::int16_t>(c.tint)));
    EXPECT_EQ(s->font.color, Color::from_theme(static_cast<std::uint8_t>(c.font_theme), 0));
  }
  theme.major_font = "";
  EXPECT_EQ(cell_styles::builtin_cell_style("Title", theme)->font.name, "");
  EXPECT_EQ(cell_styles::builtin_cell_style("Heading 2", theme)->borders.bottom,
            (model::BorderLine{model::BorderStyle::Thick, Color::from_theme(4, 500)}));
}

TEST_F(FormatTest, CellStylesWholeOrNumberFormatOnly) {
  const std::uint32_t busy = styled([](Style& s) {
    s.font.bold = true;
    s.fill.pattern = model::PatternType::Solid;
    s.borders.left.style = model::BorderStyle::Thin;
    s.align.wrap = true;
    s.num_fmt = model::NumFmt::make("m/d/yyyy");
  });
  struct Case {
    Json params;
    bool bold;
    const char* code;
    std::optional<Color> fill;
  };
  const Case cases[] = {
      {Json::object(), false, "m/d/yyyy", std::nullopt},
      {{{"name", "Good"}}, false, "m/d/yyyy", Color::from_rgb(0xC6EFCE)},
      {{{"name", "Percent"}}, true, "0%", Color{}},
      {{{"name", 5}}, false, "m/d/yyyy", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    put_style("A1", busy);
    Json params = c.params;
    params["range"] = "A1";
    ASSERT_EQ(fails("home.cellStyle", params), "");
    EXPECT_EQ(style("A1").font.bold, c.bold);
    EXPECT_EQ(style("A1").num_fmt.text(), c.code);
    if (c.fill)
      EXPECT_EQ(style("A1").fill.fg, *c.fill);
    else
      EXPECT_EQ(style("A1").fill.pattern, model::PatternType::None);
    EXPECT_EQ(style("A1").align.wrap, c.bold) << "whole styles reset the alignment";
  }
  EXPECT_EQ(fails("home.cellStyle", {{"name", "normal"}}),
            "invalid parameters for `home.cellStyle`: unknown cell style `normal`");
}

TEST_F(FormatTest, WorkbookStylesComeFirstAndTheFlagFollowsTheName) {
  Style comma;
  comma.font.italic = true;
  comma.num_fmt = model::NumFmt::make("#,##0.0");
  edit_wb().cell_styles.emplace_back("Comma", comma);
  ASSERT_TRUE(run("home.cellStyle", {{"range", "A1"}, {"name", "Comma"}}));
  EXPECT_EQ(style("A1").num_fmt.text(), "#,##0.0");
  EXPECT_FALSE(style("A1").font.italic) << "number format only";
  ASSERT_TRUE(run("home.cellStyle", {{"range", "A2"}, {"name", "comma"}}));
  EXPECT_TRUE(style("A2").font.italic) << "the same style, applied whole";
}

TEST_F(FormatTest, CellStyleOnProtectedSheet) {
  const std::uint32_t unlocked = styled([](Style& s) { s.protection.locked = false; });
  put_style("A1", unlocked);
  protect(true);
  EXPECT_EQ(fails("home.cellStyle", {{"range", "A1"}, {"name", "Good"}}),
            "You can't change cell protection on a protected sheet. Unprotect it first.");
  EXPECT_EQ(fails("home.cellStyle", {{"range", "A1"}, {"name", "Percent"}}), "");
}

// --- Merges ------------------------------------------------------------------------------------

class Merges : public FormatTest {
 protected:
  std::string merges() {
    std::string out;
    for (const core::RangeRef& m : sheet().merges) out += (out.empty() ? "" : ",") + m.a1();
    return out;
  }
  void add_merge(const char* range) {
    edit_sheet().merges.push_back(*core::RangeRef::parse(range));
  }
};

TEST_F(Merges, ModesOnTheMergeList) {
  struct Case {
    const char* before;
    const char* command;
    const char* range;
    const char* after;
  };
  const Case cases[] = {
      {"", "home.mergeCells", "A1:C2", "A1:C2"},
      {"A1:C3", "home.mergeCells", "B2", ""},
      {"A1:B2,F1:G2", "home.mergeCells", "B2:D4", "F1:G2,B2:D4"},
      {"", "home.mergeAcross", "A1:C3", "A1:C1,A2:C2,A3:C3"},
      {"A2:B2", "home.mergeAcross", "A1:A5", ""},
      {"A1:D4", "home.unmergeCells", "A1", ""},
      {"", "home.mergeCenter", "A1:C1", "A1:C1"},
      {"A1:C1", "home.mergeCenter", "A1:C1", ""},
      {"A1:C1", "home.mergeCenter", "A1:C1,E1:F1", "A1:C1,E1:F1"},
      {"", "home.mergeCenter", "A:C", "A:C"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.command) + " " + c.range + " over " + c.before);
    SetUp();
    std::string_view before = c.before;
    while (!before.empty()) {
      const std::size_t comma = before.find(',');
      add_merge(std::string(before.substr(0, comma)).c_str());
      before = comma == std::string_view::npos ? "" : before.substr(comma + 1);
    }
    ASSERT_EQ(fails(c.command, {{"range", c.range}}), "");
    EXPECT_EQ(merges(), c.after);
    EXPECT_EQ(doc().undo.size(), 1u);
  }
}

TEST_F(Merges, CoveredCellsAreEmptiedKeepingTheirStyles) {
  const std::uint32_t bold = styled([](Style& s) { s.font.bold = true; });
  put("A1", core::Value::number(1));
  put("B1", core::Value::number(2), bold);
  put("C2", core::Value::number(3));
  edit_sheet().cell_pictures.insert_or_assign(at("B1"), core::Shared<model::CellPicture>::make());
  ASSERT_TRUE(run("home.mergeCells", {{"range", "A1:C2"}}));
  EXPECT_EQ(cell("A1")->value, core::Value::number(1));
  EXPECT_TRUE(cell("B1")->value.is_empty());
  EXPECT_EQ(cell("B1")->style, bold);
  EXPECT_EQ(cell("C2"), nullptr) << "an empty cell of style 0 is not kept";
  EXPECT_FALSE(sheet().cell_pictures.contains(at("B1")));

  put("B5", core::Value::number(4));
  ASSERT_TRUE(run("home.mergeCells", {{"range", "A5:B600000"}}));
  EXPECT_EQ(cell("B5")->value, core::Value::number(4)) << "over 1,000,000 cells: nothing emptied";

  put("E1", core::Value::number(5));
  put("F1", core::Value::number(6));
  ASSERT_TRUE(run("home.mergeCenter", {{"range", "E1:F1"}}));
  EXPECT_TRUE(cell("F1")->value.is_empty() || !cell("F1")->value.is_number());
  EXPECT_EQ(style("E1").align.h, model::HAlign::Center);
  ASSERT_TRUE(run("home.mergeCenter", {{"range", "E1:F1"}}));
  EXPECT_EQ(style("E1").align.h, model::HAlign::Center) << "unmerging keeps the centring";
}

TEST_F(Merges, RefusalsChangeNothing) {
  model::Table table;
  table.range = *core::RangeRef::parse("C3:D6");
  edit_sheet().tables.push_back(table);
  add_merge("C1:D2");
  for (const char* id : {"home.mergeCells", "home.mergeCenter", "home.mergeAcross"})
    EXPECT_EQ(fails(id, {{"range", "A1:C3"}}), "You can't merge cells in a table.") << id;
  EXPECT_EQ(fails("home.unmergeCells", {{"range", "A1:C3"}}), "");
  EXPECT_EQ(fails("home.mergeAcross", {{"range", "E1:F70000"}}),
            "Merge Across makes at most 65,536 merged areas at once; select fewer rows.");
  protect(true);
  EXPECT_EQ(fails("home.mergeCells", {{"range", "A1:B2"}}), "");
  protect(false);
  for (const char* id : {"home.mergeCenter", "home.unmergeCells"})
    EXPECT_EQ(fails(id, {{"range", "F1:G1"}}),
              "The cell or chart you're trying to change is on a protected sheet.")
        << id;
  EXPECT_EQ(merges(), "A1:B2");
}

TEST_F(Merges, SpillFormulasFromA1AreReported) {
  auto spill = [&](const char* a1) {
    model::Cell c(core::Value::error(core::CellError::Spill),
                  core::Shared<model::Formula>::make(model::Formula::make("SEQUENCE(3)")));
    const core::CellRef p = at(a1);
    edit_sheet().set_cell(p.row, p.col, std::move(c));
  };
  spill("A1");
  spill("E1");
  put("C5", core::Value::number(1));
  ASSERT_TRUE(run("home.unmergeCells", {{"range", "C5:D6"}}));
  // Recalculation ran on A1: SEQUENCE now spills into A1:A3.
  EXPECT_TRUE(sheet().cells.get(at("A1"))->value.is_number());
  EXPECT_TRUE(sheet().cells.get(at("E1"))->value.is_error()) << "E1 lies past D6: not reported";
}

}  // namespace
}  // namespace tabrix::engine::cmd::format
