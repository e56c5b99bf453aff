#include "tabrix/core/addr_text.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

using namespace tabrix::core;

namespace {

RangeRef rr(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2) {
  return RangeRef{{r1, c1}, {r2, c2}};
}

}  // namespace

TEST(AddrTextWrite, QualifiedAndAbsolute) {
  EXPECT_EQ(qualified_text("Sheet1", CellRef{3, 2}), "Sheet1!C4");
  EXPECT_EQ(qualified_text("Q1 Data", CellRef{1, 1}), "'Q1 Data'!B2");
  EXPECT_EQ(qualified_text("Q1 Data", rr(0, 2, kLastRow, 2)), "'Q1 Data'!C:C");
  EXPECT_EQ(qualified_text("A1", rr(4, 0, 4, kLastCol)), "'A1'!5:5");

  const std::pair<RangeRef, const char*> absolute[] = {
      {rr(2, 1, 2, 1), "Sheet1!$B$3"},
      {rr(0, 0, 3, 1), "Sheet1!$A$1:$B$4"},
      {rr(0, 2, kLastRow, 2), "Sheet1!$C$1:$C$1048576"},
      {rr(4, 0, 4, kLastCol), "Sheet1!$A$5:$XFD$5"},
      {rr(0, 0, kLastRow, kLastCol), "Sheet1!$A$1:$XFD$1048576"},
  };
  for (const auto& [range, text] : absolute) EXPECT_EQ(absolute_text("Sheet1", range), text);
  EXPECT_EQ(absolute_text("Bob's", rr(0, 0, 0, 0)), "'Bob''s'!$A$1");
}

TEST(AddrTextWrite, CommaLists) {
  const CellRef cells[] = {{1, 1}, {2, 1}, {6, 2}};
  EXPECT_EQ(cell_list_text(cells), "B2,B3,C7");  // adjacent cells stay separate items
  EXPECT_EQ(cell_list_text({}), "");

  const RangeRef areas[] = {rr(0, 0, 4, 1), rr(6, 3, 6, 3)};
  EXPECT_EQ(range_list_text(areas), "A1:B5,D7");
  EXPECT_EQ(qualified_range_list("Q1 Data", areas), "'Q1 Data'!A1:B5,'Q1 Data'!D7");

  const std::string items[] = {"A1:B2", "D4"};
  EXPECT_EQ(comma_list(items), "A1:B2,D4");
}

TEST(AddrTextWrite, CornerTextNeverShortens) {
  EXPECT_EQ(corner_text({0, 0}, {0, 0}), "A1:A1");
  EXPECT_EQ(corner_text({1, 0}, {1, kLastCol}), "A2:XFD2");
}

TEST(AddrTextSolver, SavingMakesAbsoluteOnTheModelSheet) {
  struct Case {
    const char* refs;
    const char* saved;
  };
  const Case cases[] = {
      {"Sheet2!b3, A1:A3 ,,x", "'My Sheet'!$B$3,'My Sheet'!$A$1:$A$3"},
      {"C:C", "'My Sheet'!$C$1:$C$1048576"},
      {"2:3", "'My Sheet'!$A$2:$XFD$3"},
      {"'a!b'!$D$4", "'My Sheet'!$D$4"},
      {"B2:A1", "'My Sheet'!$A$1:$B$2"},
      {"", ""},
      {" , ,x,A0", ""},
      {"\u3000A1\u00a0", "'My Sheet'!$A$1"},
  };
  for (const auto& c : cases) EXPECT_EQ(absolute_ref_list("My Sheet", c.refs), c.saved) << c.refs;
  EXPECT_EQ(absolute_ref_list("Model", "A1,B2"), "Model!$A$1,Model!$B$2");
}

TEST(AddrTextSolver, ReadingBackStripsSheetsAndDollars) {
  const std::pair<const char*, const char*> cases[] = {
      {"'My Sheet'!$B$3,'My Sheet'!$A$1:$A$3", "B3,A1:A3"},
      {"x!y!$Z$9", "Z9"},
      {"A1,,B2", "A1,,B2"},
      {"Sheet1!$A$1:$B$4, Sheet1!$C$2", "A1:B4,C2"},
      {"", ""},
      {"not a ref", "not a ref"},  // nothing is validated
  };
  for (const auto& [stored, bare] : cases) EXPECT_EQ(bare_ref_list(stored), bare) << stored;
}

TEST(AddrTextSolver, ResultMembersAreSortedAndPaired) {
  const CellRef cells[] = {{2, 1}, {9, 0}, {2, 1}, {4, 4}};
  const double numbers[] = {1.5, std::numeric_limits<double>::infinity(), 7.0};
  const auto members = cell_value_members(cells, numbers);
  // A10 sorts before B3 by bytes; B3 keeps its later number; E5 has no number to pair.
  ASSERT_EQ(members.size(), 2u);
  EXPECT_EQ(members[0].first, "A10");
  EXPECT_EQ(members[0].second, std::nullopt);
  EXPECT_EQ(members[1].first, "B3");
  EXPECT_EQ(members[1].second, 7.0);

  const double nan[] = {std::numeric_limits<double>::quiet_NaN()};
  EXPECT_EQ(cell_value_members(cells, nan).at(0).second, std::nullopt);
}

TEST(AddrTextChart, CategoryLevels) {
  const RangeRef block = rr(1, 0, 3, 2);
  EXPECT_EQ(category_level_texts("Data", block, LevelAxis::AlongRows),
            (std::vector<std::string>{"Data!A2:C2", "Data!A3:C3", "Data!A4:C4"}));
  EXPECT_EQ(category_level_texts(std::nullopt, block, LevelAxis::DownColumns),
            (std::vector<std::string>{"A2:A4", "B2:B4", "C2:C4"}));
  EXPECT_EQ(category_level_texts("My Data", rr(0, 0, 0, 0), LevelAxis::DownColumns),
            (std::vector<std::string>{"'My Data'!A1:A1"}));
  EXPECT_EQ(category_level_texts(std::nullopt, rr(1, 0, 1, kLastCol), LevelAxis::AlongRows),
            (std::vector<std::string>{"A2:XFD2"}));
  // A block beyond the grid would mean billions of levels; it has none.
  EXPECT_TRUE(category_level_texts(std::nullopt,
                                   rr(0, 0, std::numeric_limits<std::uint32_t>::max(), 0),
                                   LevelAxis::AlongRows)
                  .empty());
  EXPECT_TRUE(category_level_texts(std::nullopt, rr(3, 0, 1, 0), LevelAxis::AlongRows).empty());
}

TEST(AddrTextRead, SpaceList) {
  EXPECT_EQ(parse_space_list("A1:B2  D4"), (std::vector<RangeRef>{rr(0, 0, 1, 1), rr(3, 3, 3, 3)}));
  EXPECT_EQ(parse_space_list(" \tC:C\n5:5\u3000B2:A1 "),
            (std::vector<RangeRef>{rr(0, 2, kLastRow, 2), rr(4, 0, 4, kLastCol), rr(0, 0, 1, 1)}));
  EXPECT_EQ(parse_space_list(""), std::vector<RangeRef>{});
  EXPECT_EQ(parse_space_list("   "), std::vector<RangeRef>{});
  EXPECT_EQ(parse_space_list("A1:B2 Sheet1!D4"), std::nullopt);
  EXPECT_EQ(parse_space_list("A1:B2 A0"), std::nullopt);
  EXPECT_EQ(parse_space_list("A1,B2"), std::nullopt);
}

TEST(AddrTextRead, WatchAddress) {
  struct Case {
    const char* text;
    std::optional<std::string> sheet;
    CellRef cell;
  };
  const Case cases[] = {
      {"sheet1!$C$5", "sheet1", {4, 2}}, {"Nowhere!C5", "Nowhere", {4, 2}},
      {"C5", std::nullopt, {4, 2}},      {"C5 ", std::nullopt, {0, 0}},
      {"C5:D6", std::nullopt, {0, 0}},   {"'My Sheet'!B2", "My Sheet", {1, 1}},
      {"Sheet1! B2", "Sheet1", {0, 0}},
  };
  for (const auto& c : cases) {
    const WatchAddress w = read_watch_address(c.text);
    EXPECT_EQ(w.sheet, c.sheet) << c.text;
    EXPECT_EQ(w.cell, c.cell) << c.text;
  }
  EXPECT_TRUE(sheet_names_match("sheet1", "SHEET1"));
  EXPECT_TRUE(sheet_names_match("Données", "DONNéES"));
  EXPECT_FALSE(sheet_names_match("Données", "DONNÉES"));  // only ASCII letters fold
  EXPECT_FALSE(sheet_names_match("Sheet1", "Sheet1 "));
}

TEST(AddrTextRead, Selection) {
  const std::string_view sq = "A1:B2 D4";
  auto s = read_selection(std::nullopt, "$B$3", sq);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->pane, Pane::TopLeft);
  EXPECT_EQ(s->active_cell, (CellRef{2, 1}));
  EXPECT_EQ(s->sqref, sq);

  s = read_selection("bottomRight", "A1", std::nullopt);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->pane, Pane::BottomRight);
  EXPECT_EQ(s->sqref, "");

  EXPECT_FALSE(read_selection("bottomright", "A1", sq));
  EXPECT_FALSE(read_selection("topLeft", std::nullopt, sq));
  EXPECT_FALSE(read_selection("topLeft", "A1:B2", sq));
  EXPECT_FALSE(read_selection("topLeft", " A1", sq));

  const std::string at_limit(kMaxSelectionRefBytes, 'A');
  const std::string over_limit(kMaxSelectionRefBytes + 1, 'A');
  EXPECT_EQ(read_selection("topRight", "A1", at_limit)->sqref.size(), kMaxSelectionRefBytes);
  EXPECT_EQ(read_selection("topRight", "A1", over_limit)->sqref, "");

  for (Pane p : {Pane::TopLeft, Pane::TopRight, Pane::BottomLeft, Pane::BottomRight})
    EXPECT_EQ(pane_from_name(pane_name(p)), p);
}

TEST(AddrTextRead, PageAreas) {
  const auto result = nlohmann::json::parse(R"({"pageList": [
    {"range": "A1:H40", "page": 2},
    {"range": "A41:H80", "page": -1},
    {"range": "A41:H80", "page": 2.5},
    {"range": "A41:H80", "page": 2.0},
    {"range": "Sheet1!A1", "page": 3},
    {"range": "A1", "page": "3"},
    {"range": "B2:A1", "page": 4294967295},
    {"range": "A1", "page": 4294967296},
    {"page": 1},
    "A1:B2",
    {"range": " C:C ", "page": 0}
  ]})");
  const auto areas = read_page_areas(result);
  ASSERT_EQ(areas.size(), 3u);
  EXPECT_EQ(areas[0].range, rr(0, 0, 39, 7));
  EXPECT_EQ(areas[0].page, 2u);
  EXPECT_EQ(areas[1].range, rr(0, 0, 1, 1));
  EXPECT_EQ(areas[1].page, 4294967295u);  // the largest page kept; one more is not wrapped to 0
  EXPECT_EQ(areas[2].range, rr(0, 2, kLastRow, 2));
  EXPECT_EQ(areas[2].page, 0u);

  // A page count built in memory as a signed integer reads like one parsed from text.
  nlohmann::json built;
  built["pageList"] = nlohmann::json::array({{{"range", "A1"}, {"page", std::int64_t{5}}}});
  ASSERT_EQ(read_page_areas(built).size(), 1u);
  EXPECT_EQ(read_page_areas(built)[0].page, 5u);

  EXPECT_TRUE(read_page_areas(nlohmann::json::parse(R"({"pageList": {}})")).empty());
  EXPECT_TRUE(read_page_areas(nlohmann::json::parse("[]")).empty());
}

TEST(AddrTextRead, InvalidCells) {
  const auto result =
      nlohmann::json::parse(R"({"invalid": ["A1", "$B$2", "Sheet1!C3", "D4:E5", 7, " F6", null]})");
  EXPECT_EQ(read_invalid_cells(result), (std::vector<CellRef>{{0, 0}, {1, 1}}));
  EXPECT_TRUE(read_invalid_cells(nlohmann::json::parse(R"({"invalid": "A1"})")).empty());
  EXPECT_TRUE(read_invalid_cells(nlohmann::json::parse(R"({})")).empty());

  // Only the first entries are looked at, so a huge answer cannot flood the grid.
  nlohmann::json big;
  auto& list = big["invalid"] = nlohmann::json::array();
  for (std::size_t i = 0; i < kMaxInvalidEntries; ++i) list.push_back("A1");
  list.push_back("B2");
  const auto cells = read_invalid_cells(big);
  EXPECT_EQ(cells.size(), kMaxInvalidEntries);
  EXPECT_EQ(cells.back(), (CellRef{0, 0}));
}
