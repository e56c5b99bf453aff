// Border presets: lines by a cell's place in its range, neighbours of "none", limits.
#include "format_fixture.hpp"

namespace tabrix::engine::cmd::format {
namespace {

using model::BorderLine;
using model::BorderStyle;
using model::Color;

const BorderLine kThin{BorderStyle::Thin, Color{}};

class Borders : public FormatTest {
 protected:
  const model::Borders& lines(const char* a1) { return style(a1).borders; }
  // The six lines as a short text: "T B L R D U" with "-" for none.
  std::string sides(const char* a1) {
    const model::Borders& b = lines(a1);
    std::string out;
    for (const BorderLine* l : {&b.top, &b.bottom, &b.left, &b.right, &b.diag_down, &b.diag_up})
      out += l->style == BorderStyle::None ? '-' : l->style == BorderStyle::Thin ? 't' : 'x';
    return out;
  }
};

TEST_F(Borders, PresetsByPlaceInTheRange) {
  struct Case {
    const char* preset;
    const char* range;
    std::vector<std::pair<const char*, const char*>> expect;  // cell → sides "TBLRDU"
  };
  const std::vector<Case> cases = {
      {nullptr, "B2:D4", {{"B4", "-t----"}, {"D4", "-t----"}, {"B2", "------"}, {"C3", "------"}}},
      {"outside", "B2", {{"B2", "tttt--"}}},
      {"inside", "B2", {{"B2", "------"}}},
      {"insideHorizontal", "B2:D2", {{"C2", "------"}}},
      {"insideVertical", "B2:B4", {{"B3", "------"}}},
      {"topBottom", "B2:C2", {{"B2", "tt----"}, {"C2", "tt----"}}},
      {"all", "B2:C3", {{"B2", "tttt--"}, {"C3", "tttt--"}}},
      {"inside", "B2:C3", {{"B2", "-t-t--"}, {"C3", "t-t---"}}},
      {"diagonalUp", "B2:C3", {{"B2", "-----t"}, {"C3", "-----t"}}},
      {"outside", "B2:C3,E5:F6", {{"B2", "t-t---"}, {"F6", "-t-t--"}, {"E5", "t-t---"}}},
      {"Outside", "B2:C3", {{"B2", "------"}}},
      {"", "B2:C3", {{"B2", "------"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.preset ? c.preset : "(none)") + " on " + c.range);
    SetUp();  // a fresh workbook each time
    Json params = {{"range", c.range}};
    if (c.preset) params["preset"] = c.preset;
    ASSERT_EQ(fails("home.borders", params), "");
    for (const auto& [cell, expect] : c.expect) EXPECT_EQ(sides(cell), expect) << cell;
  }
}

TEST_F(Borders, FixedStylesTakeTheColour) {
  const Color red = Color::from_rgb(0xFF0000);
  ASSERT_TRUE(run(
      "home.borders",
      {{"range", "B2:B3"}, {"preset", "thickBottom"}, {"style", "dotted"}, {"color", "#FF0000"}}));
  EXPECT_EQ(lines("B3").bottom, (BorderLine{BorderStyle::Thick, red}));
  EXPECT_EQ(lines("B2").bottom.style, BorderStyle::None);
  ASSERT_TRUE(
      run("home.borders", {{"range", "D2:D3"}, {"preset", "topThickBottom"}, {"style", "double"}}));
  EXPECT_EQ(lines("D2").top.style, BorderStyle::Double);
  EXPECT_EQ(lines("D3").bottom.style, BorderStyle::Thick);
}

TEST_F(Borders, StyleAndColourTexts) {
  struct Case {
    Json style;
    Json color;
    BorderLine line;
  };
  const Case cases[] = {
      {"dashed", nullptr, {BorderStyle::Dashed, Color{}}},
      {"Thick", nullptr, kThin},
      {"mediumDashDotDot", nullptr, kThin},
      {5, nullptr, kThin},
      {"none", "#00FF00", {BorderStyle::None, Color::from_rgb(0x00FF00)}},
      {"thin", "auto", kThin},
      {"thin", {{"theme", 3}}, {BorderStyle::Thin, Color::from_theme(3, 0)}},
      {"thin", "#FF000", kThin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.style.dump() + " " + c.color.dump());
    Json params = {{"range", "A1"}, {"preset", "all"}, {"style", c.style}};
    if (!c.color.is_null()) params["color"] = c.color;
    ASSERT_TRUE(run("home.borders", params));
    EXPECT_EQ(lines("A1").left, c.line);
  }
}

TEST_F(Borders, NoneClearsNeighboursOnlyWhereTheyHaveTheLine) {
  const auto with = [&](auto set) { return styled([&](model::Style& s) { set(s.borders); }); };
  put_style("B1", with([](model::Borders& b) { b.bottom = b.top = kThin; }));
  put_style("A2", with([](model::Borders& b) { b.right = kThin; }));
  put_style("D3", with([](model::Borders& b) { b.left = kThin; }));
  put_style("C4", with([](model::Borders& b) { b.top = kThin; }));
  put_style("B2", with([](model::Borders& b) { b.diag_up = b.diag_down = b.left = kThin; }));
  put("A3", core::Value::number(1));
  ASSERT_TRUE(run("home.borders", {{"range", "B2:C3"}, {"preset", "none"}}));
  EXPECT_EQ(sides("B1"), "t-----") << "only the shared line goes";
  EXPECT_EQ(sides("A2"), "------");
  EXPECT_EQ(sides("D3"), "------");
  EXPECT_EQ(sides("C4"), "------");
  EXPECT_EQ(sides("B2"), "------");
  EXPECT_EQ(cell("A3")->style, 0u);
  EXPECT_EQ(cell("D2"), nullptr) << "a neighbour without the line gets no cell";
  EXPECT_EQ(cell("C1"), nullptr);

  // At the grid's edges there is no neighbour to clear.
  for (const char* range : {"A1", "XFD1048576", "A1048576", "XFD1"})
    EXPECT_EQ(fails("home.borders", {{"range", range}, {"preset", "none"}}), "") << range;
}

TEST_F(Borders, WholeColumnStoresEveryPosition) {
  const std::uint32_t col_style = styled([](model::Style& s) { s.font.bold = true; });
  edit_sheet().cols[0].style = col_style;
  put("A5", core::Value::text("keep"));
  ASSERT_TRUE(run("home.borders", {{"range", "A:A"}, {"preset", "outside"}}));
  EXPECT_EQ(sheet().cells.len(), 1'048'576u);
  EXPECT_EQ(*sheet().cols.at(0).style, col_style) << "the column style itself is unchanged";
  EXPECT_TRUE(style("A7").font.bold);
  EXPECT_EQ(sides("A1"), "t-tt--");
  EXPECT_EQ(sides("A7"), "--tt--");
  EXPECT_EQ(sides("A1048576"), "-ttt--");
  EXPECT_EQ(cell("A5")->value, core::Value::text("keep"));
}

TEST_F(Borders, SizeLimits) {
  std::string many;
  for (int i = 0; i < 17; ++i) many += i ? ",A1:B1000000" : "A1:B1000000";
  for (const char* range : {"A1:C666667", "A1:B2,A1:C666667", many.c_str()}) {
    const auto before = doc().workbook;
    EXPECT_EQ(fails("home.borders", {{"range", range}}),
              "invalid parameters for `home.borders`: selection too large");
    EXPECT_TRUE(doc().workbook.same(before));
  }
  protect(false);
  EXPECT_EQ(fails("home.borders", {{"range", "A1"}}),
            "The cell or chart you're trying to change is on a protected sheet.");
}

}  // namespace
}  // namespace tabrix::engine::cmd::format
