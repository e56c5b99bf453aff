#include "tabrix/model/summary.hpp"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tabrix/model/sheet.hpp"

namespace tabrix::model {
namespace {

using core::CellRef;
using core::RangeRef;
using core::Value;

// Distinct colours, so that a wrong slot shows.
constexpr std::array<std::uint32_t, 12> kTheme = {0xFFFFFF, 0x000000, 0xE8E8E8, 0x0E2841,
                                                  0x156082, 0xE97132, 0x196B24, 0x0F9ED5,
                                                  0xA02B93, 0x4EA72E, 0x467886, 0x96607D};

RangeRef range(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
  return RangeRef{{r0, c0}, {r1, c1}};
}

nlohmann::json summary_of(const Sheet& sheet) {
  nlohmann::json out;
  sheet_summary(sheet, kTheme, out);
  return out;
}

nlohmann::json ai_entry_of(const Sheet& sheet) {
  nlohmann::json out;
  ai_sheet_entry(sheet, out);
  return out;
}

Table table(std::string name, RangeRef at, std::vector<std::string> columns, bool totals) {
  Table t;
  t.name = std::move(name);
  t.range = at;
  t.style = "TableStyleMedium2";
  t.totals_row = totals;
  for (auto& c : columns) {
    TableColumn column;
    column.name = std::move(c);
    t.columns.push_back(std::move(column));
  }
  return t;
}

// A dynamic array at B2 spilling down to B4: the anchor is the only stored cell.
Sheet spilled_sheet() {
  Sheet s("Spill");
  s.set_cell(1, 1,
             Cell(Value::number(1), core::Shared<Formula>::make(Formula::make("SEQUENCE(3)"))));
  s.spill_ranges[{1, 1}] = range(1, 1, 3, 1);
  s.spill_values[{2, 1}] = Value::number(2);
  s.spill_values[{3, 1}] = Value::number(3);
  return s;
}

TEST(SheetSummary, EmptyWorksheetHasNullRangesZeroCountsAndEmptyLists) {
  EXPECT_EQ(summary_of(Sheet("Sheet1")), nlohmann::json::parse(R"({
    "autofilter": null, "cells": 0, "chartSheet": false, "comments": 0,
    "conditionalFormats": 0, "freeze": null, "images": 0, "merges": [], "name": "Sheet1",
    "protected": false, "shapes": 0, "tabColor": null, "tables": [], "usedRange": null,
    "validations": 0, "visibility": "Visible", "zoom": 100})"));
  EXPECT_EQ(ai_entry_of(Sheet("Sheet1")),
            nlohmann::json::parse(R"({"name": "Sheet1", "usedRange": null})"));
}

TEST(SheetSummary, FilledSheetReportsEveryMemberFromItsRecord) {
  Sheet s("My Sheet");
  s.set_value(0, 0, Value::text("Region"));
  s.set_value(9, 3, Value::number(4));
  s.freeze = CellRef{2, 1};  // frozen at B3
  s.merges = {range(4, 0, 5, 1), range(0, 2, 1048575, 2), range(7, 0, 7, 16383)};
  s.comments[{0, 0}] = Comment{};
  s.comments[{9, 3}] = Comment{};
  s.cond_formats.resize(3);
  s.validations.resize(1);
  s.images.resize(2);
  s.shapes.resize(4);
  s.protection = SheetProtection{};
  s.tab_color = Color::from_rgb(0x0102FF);
  s.visibility = Visibility::Hidden;
  s.zoom = 85;
  s.autofilter = AutoFilter{.range = range(0, 0, 9, 3), .criteria = {}};
  s.tables = {table("Sales", range(0, 0, 9, 3), {"Region", "Q1", "Q2", "Q3"}, true),
              table("Header", range(0, 5, 0, 8), {"A", "B", "C", "D"}, false)};

  EXPECT_EQ(summary_of(s), nlohmann::json::parse(R"({
    "autofilter": "A1:D10", "cells": 2, "chartSheet": false, "comments": 2,
    "conditionalFormats": 3, "freeze": [2, 1], "images": 2,
    "merges": ["A5:B6", "C:C", "8:8"], "name": "My Sheet", "protected": true, "shapes": 4,
    "tabColor": "#0102FF",
    "tables": [
      {"columns": ["Region", "Q1", "Q2", "Q3"], "name": "Sales", "range": "A1:D10",
       "style": "TableStyleMedium2", "totals": true},
      {"columns": ["A", "B", "C", "D"], "name": "Header", "range": "F1:I1",
       "style": "TableStyleMedium2", "totals": false}],
    "usedRange": "A1:D10", "validations": 1, "visibility": "Hidden", "zoom": 85})"));
  EXPECT_EQ(ai_entry_of(s),
            nlohmann::json::parse(R"({"name": "My Sheet", "usedRange": "A1:D10"})"));
}

TEST(SheetSummary, MembersAreWrittenInByteOrderOfTheirNames) {
  // Readers of the text (the AI service among them) see the members in this order,
  // whatever order they were filled in: upper case sorts before lower case.
  EXPECT_EQ(summary_of(Sheet("S")).dump(),
            R"({"autofilter":null,"cells":0,"chartSheet":false,"comments":0,)"
            R"("conditionalFormats":0,"freeze":null,"images":0,"merges":[],"name":"S",)"
            R"("protected":false,"shapes":0,"tabColor":null,"tables":[],"usedRange":null,)"
            R"("validations":0,"visibility":"Visible","zoom":100})");
}

TEST(SheetSummary, SpillAreaCountsInTheSummaryButNotInTheAiEntry) {
  const Sheet s = spilled_sheet();
  const nlohmann::json summary = summary_of(s);
  EXPECT_EQ(summary["usedRange"], "B2:B4");
  EXPECT_EQ(summary["cells"], 1);
  EXPECT_EQ(ai_entry_of(s), nlohmann::json::parse(R"({"name": "Spill", "usedRange": "B2"})"));
}

TEST(SheetSummary, ChartSheetAndVisibilityAreReportedByName) {
  struct Case {
    bool chart_sheet;
    Visibility visibility;
    const char* name;
  };
  for (const Case& c :
       {Case{false, Visibility::Visible, "Visible"}, Case{true, Visibility::Hidden, "Hidden"},
        Case{false, Visibility::VeryHidden, "VeryHidden"}}) {
    Sheet s("S");
    s.chart_sheet = c.chart_sheet;
    s.visibility = c.visibility;
    const nlohmann::json summary = summary_of(s);
    EXPECT_EQ(summary["visibility"], c.name);
    EXPECT_EQ(summary["chartSheet"], c.chart_sheet) << c.name;
  }
}

TEST(SheetSummary, TabColourResolvesThroughTheTheme) {
  const Color tinted = Color::from_theme(5, -250);
  const RgbTriple tinted_rgb = *tinted.resolve(kTheme);
  struct Case {
    std::optional<Color> color;
    nlohmann::json expected;
    const char* why;
  };
  const Case cases[] = {
      {std::nullopt, nullptr, "no tab colour"},
      {Color::automatic(), nullptr, "automatic paints no colour"},
      {Color::system_background(), "#FFFFFF", "the system background is white"},
      {Color::from_rgb(0xA0B0C0), "#A0B0C0", "an RGB colour as it is"},
      {Color::from_rgb(0xFF0A0B0C), "#0A0B0C", "the top byte is never shown"},
      {Color::from_theme(4, 0), "#156082", "a theme slot without tint is that slot's colour"},
      {Color::from_theme(12, 0), "#000000", "a slot past the theme counts as black"},
      {tinted, hex_color_text(tinted_rgb), "a tint agrees with colour resolution"},
  };
  for (const Case& c : cases) {
    Sheet s("S");
    s.tab_color = c.color;
    EXPECT_EQ(summary_of(s)["tabColor"], c.expected) << c.why;
  }
  EXPECT_NE(hex_color_text(tinted_rgb), "#E97132") << "the tint must change the colour";
}

}  // namespace
}  // namespace tabrix::model
