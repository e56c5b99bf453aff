#include "tabrix/model/color_resolve.hpp"

#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"

using namespace tabrix::model;
using tabrix::core::Shared;
using tabrix::core::Value;

namespace {

// Distinct colours, so that a wrong index shows.
constexpr std::array<std::uint32_t, 12> kTheme = {0xFFFFFF, 0x000000, 0xE8E8E8, 0x0E2841,
                                                  0x156082, 0xE97132, 0x196B24, 0x0F9ED5,
                                                  0xA02B93, 0x4EA72E, 0x467886, 0x96607D};

constexpr RgbTriple kWhite{255, 255, 255};

Style fill_style(Color fg) {
  Style s;
  s.fill = {PatternType::Solid, fg, Color::automatic()};
  return s;
}

}  // namespace

TEST(ColorResolve, EachFeatureHasItsOwnAutomaticColour) {
  struct Case {
    Color color;
    Rgba trendline;
    RgbTriple scale;
    std::uint32_t sort;
    std::optional<RgbTriple> tab;
  };
  const Rgba series{10, 20, 30, 128};
  const Case cases[] = {
      {Color::automatic(), series, kWhite, 0xFFFFFFFF, std::nullopt},
      {Color::system_background(), {255, 255, 255, 255}, kWhite, 0x00FFFFFF, kWhite},
      {Color::from_rgb(0xFFFFFF), {255, 255, 255, 255}, kWhite, 0x00FFFFFF, kWhite},
      // The top byte is kept in the value but never shown.
      {Color::from_rgb(0xAB123456),
       {0x12, 0x34, 0x56, 255},
       {0x12, 0x34, 0x56},
       0x123456,
       RgbTriple{0x12, 0x34, 0x56}},
      {Color::from_theme(4, 0),
       {0x15, 0x60, 0x82, 255},
       {0x15, 0x60, 0x82},
       0x156082,
       RgbTriple{0x15, 0x60, 0x82}},
      {Color::from_theme(4, 400),
       {0x46, 0xB1, 0xE1, 255},
       {0x46, 0xB1, 0xE1},
       0x46B1E1,
       RgbTriple{0x46, 0xB1, 0xE1}},
      // Past the twelve colours the base is black, and the tint still applies.
      {Color::from_theme(20, 0), {0, 0, 0, 255}, {0, 0, 0}, 0x000000, RgbTriple{0, 0, 0}},
      {Color::from_theme(200, 500),
       {128, 128, 128, 255},
       {128, 128, 128},
       0x808080,
       RgbTriple{128, 128, 128}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(debug_text(c.color));
    EXPECT_EQ(trendline_color(c.color, kTheme, series), c.trendline);
    EXPECT_EQ(color_scale_stop_color(c.color, kTheme), c.scale);
    EXPECT_EQ(sort_color_key(c.color, kTheme), c.sort);
    EXPECT_EQ(navigator_tab_color(c.color, kTheme), c.tab);
  }
  EXPECT_EQ(navigator_tab_color(std::nullopt, kTheme), std::nullopt);
}

TEST(ColorResolve, SortKeysReadTheStyleInEffectAtEachCell) {
  StyleTable styles;
  const std::uint32_t red = styles.intern(fill_style(Color::from_rgb(0xFF0000)));
  const std::uint32_t white = styles.intern(fill_style(Color::from_rgb(0xFFFFFF)));
  Style blue_font;
  blue_font.font.color = Color::from_theme(4, 0);
  const std::uint32_t blue = styles.intern(blue_font);

  Sheet sheet("S");
  sheet.set_value(2, 1, Value::number(1.0));
  sheet.set_style(2, 1, red);
  sheet.set_value(2, 2, Value::number(2.0));  // style 0: an automatic fill
  sheet.set_style(3, 1, white);
  sheet.set_style(3, 2, blue);
  sheet.rows[4].style = red;  // no stored cell on row 4: the row's style applies
  sheet.set_style(5, 1, 77);  // an id past the end reads style 0

  const SortKeyRef by_fill[] = {
      {"cellColor", 1}, {"cellColor", 2}, {"fontColor", 2}, {"CellColor", 1}, {"values", 1}};
  struct Case {
    std::uint32_t offset;
    std::vector<std::uint32_t> keys;
  };
  const Case cases[] = {
      {0, {0xFF0000, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0}},
      {1, {0x00FFFFFF, 0xFFFFFFFF, 0x156082, 0, 0}},
      {2, {0xFF0000, 0xFF0000, 0xFFFFFFFF, 0, 0}},
      {3, {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0, 0}},
  };
  for (const auto& c : cases) {
    auto line = sort_line_keys(sheet, styles, kTheme, 2, 0, false, c.offset, by_fill);
    ASSERT_EQ(line.size(), c.keys.size());
    for (std::size_t i = 0; i < line.size(); ++i)
      EXPECT_EQ(line[i].second, c.keys[i]) << "offset " << c.offset << " key " << i;
  }
  // Every key reads the value, whatever it sorts by.
  auto first = sort_line_keys(sheet, styles, kTheme, 2, 0, false, 0, by_fill);
  EXPECT_EQ(first[0].first, Value::number(1.0));
  EXPECT_EQ(first[1].first, Value::number(2.0));
  EXPECT_EQ(first[4].first, Value::number(1.0));

  // Sorting columns: the key names a row, the offset a column right of the first one.
  const SortKeyRef by_row[] = {{"cellColor", 2}, {"cellColor", 3}};
  auto column = sort_line_keys(sheet, styles, kTheme, 0, 1, true, 0, by_row);
  ASSERT_EQ(column.size(), 2U);
  EXPECT_EQ(column[0].first, Value::number(1.0));
  EXPECT_EQ(column[0].second, 0xFF0000U);
  EXPECT_EQ(column[1].second, 0x00FFFFFFU);

  // An empty table reads the default style everywhere.
  const StyleTable none = StyleTable::from_list({});
  EXPECT_EQ(sort_line_keys(sheet, none, kTheme, 2, 0, false, 0, by_fill)[0].second, 0xFFFFFFFFU);
}

TEST(ColorResolve, NavigatorListsVisibleSheetsByTheirPlace) {
  auto make = [](std::string name, Visibility v, std::optional<Color> tab) {
    Sheet s(name);
    s.visibility = v;
    s.tab_color = tab;
    return Shared<Sheet>::make(std::move(s));
  };
  const std::vector<Shared<Sheet>> sheets = {
      make("Sheet1", Visibility::Visible, Color::automatic()),
      make("Hidden2", Visibility::Hidden, Color::from_rgb(0xFF0000)),
      make("Sheet3", Visibility::Visible, Color::from_theme(4, 0)),
      make("Very", Visibility::VeryHidden, std::nullopt),
      make("Sheet5", Visibility::Visible, Color::system_background()),
  };
  struct Case {
    std::size_t active;
    std::vector<std::string> grouped;
    std::vector<NavigatorEntry> entries;
  };
  const RgbTriple accent{0x15, 0x60, 0x82};
  const Case cases[] = {
      {0,
       {},
       {{0, "Sheet1", std::nullopt, true},
        {2, "Sheet3", accent, false},
        {4, "Sheet5", kWhite, false}}},
      {2,
       {"sheet5", "Hidden2"},
       {{0, "Sheet1", std::nullopt, false},
        {2, "Sheet3", accent, true},
        {4, "Sheet5", kWhite, false}}},
      // An active hidden sheet selects nothing; a grouped name must match byte for byte.
      {1,
       {"Sheet5"},
       {{0, "Sheet1", std::nullopt, false},
        {2, "Sheet3", accent, false},
        {4, "Sheet5", kWhite, true}}},
  };
  for (const auto& c : cases) {
    SheetNavigator nav(sheets, c.active, kTheme, c.grouped);
    std::vector<NavigatorEntry> got;
    while (auto e = nav.next()) got.push_back(*e);
    EXPECT_EQ(got, c.entries) << "active " << c.active;
    EXPECT_FALSE(nav.next());
  }
}

TEST(ColorResolve, WordArtStopsAsDialogJson) {
  EXPECT_EQ(hex_color_text({1, 2, 255}), "#0102FF");

  const wordart::GradientStop stops[] = {
      {Color::from_rgb(0xFF0000), 0.5F, 0.0F},
      {Color::automatic(), 0.1F, 25.0F},
      {Color::system_background(), 1.0F, 100.0F},
      {Color::from_theme(4, 0), 0.0F, 0.0F},
  };
  nlohmann::json from_object;
  wordart_stops_json(stops, kTheme, kWordArtObjectAuto, from_object);
  EXPECT_EQ(from_object.dump(),
            R"([{"color":"#FF0000","position":0.5,"transparency":0.0},)"
            R"({"color":"#000000","position":0.10000000149011612,"transparency":25.0},)"
            R"({"color":"#FFFFFF","position":1.0,"transparency":100.0},)"
            R"({"color":"#156082","position":0.0,"transparency":0.0}])");
  nlohmann::json from_style;
  wordart_stops_json(stops, kTheme, kWordArtStyleAuto, from_style);
  EXPECT_EQ(from_style[1]["color"], "#3974D8");
  EXPECT_EQ(from_style[0], from_object[0]);

  // A number with no JSON form is written as null; the member is still there.
  const wordart::GradientStop odd[] = {{Color::automatic(), std::numeric_limits<float>::quiet_NaN(),
                                        std::numeric_limits<float>::infinity()}};
  nlohmann::json out;
  wordart_stops_json(odd, kTheme, kWordArtObjectAuto, out);
  EXPECT_EQ(out.dump(), R"([{"color":"#000000","position":null,"transparency":null}])");

  nlohmann::json empty;
  wordart_stops_json({}, kTheme, kWordArtObjectAuto, empty);
  EXPECT_EQ(empty.dump(), "[]");
}

TEST(ColorResolve, FrozenPaletteReplacesEachElementOrFailsWhole) {
  const PaletteElement elements[] = {{10, 40}, {50, 90}, {100, 130}};
  const Color palette[] = {Color::from_theme(4, 0), Color::from_rgb(0xFF0000),
                           Color::system_background()};
  auto splices = freeze_palette_splices(elements, palette, kTheme);
  ASSERT_TRUE(splices) << splices.error();
  const std::string el =
      R"(<a:srgbClr xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" val=")";
  EXPECT_EQ(*splices, (std::vector<Splice>{{10, 40, el + R"(156082"/>)"},
                                           {50, 90, el + R"(FF0000"/>)"},
                                           {100, 130, el + R"(FFFFFF"/>)"}}));

  const Color with_auto[] = {Color::from_rgb(1), Color::automatic(), Color::from_rgb(2)};
  auto failed = freeze_palette_splices(elements, with_auto, kTheme);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error(), "cannot preserve the selected chart: unresolved chart palette color");

  auto none = freeze_palette_splices({}, {}, kTheme);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}
