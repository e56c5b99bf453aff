#include "tabrix/model/sheet_names.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::model {
namespace {

using core::Shared;

Workbook with_sheets(std::vector<std::string> names) {
  Workbook wb;
  wb.sheets.clear();
  for (auto& n : names) wb.sheets.push_back(Shared<Sheet>::make(n));
  return wb;
}

std::string repeat(std::string_view piece, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(SheetNamesCheck, FirstBrokenRuleGivesTheMessage) {
  const Workbook wb = with_sheets({"Sheet1", "Data"});
  struct Case {
    std::string name;
    std::optional<std::size_t> renamed;
    std::optional<std::string_view> message;
  };
  const std::string cjk31 = repeat("\xE4\xB8\xAD", 31);  // 31 characters, 93 bytes
  const Case cases[] = {
      {"", std::nullopt, kSheetNameBlank},
      {"", 0, kSheetNameBlank},
      {cjk31, std::nullopt, std::nullopt},
      {repeat("a", 31), std::nullopt, std::nullopt},
      {repeat("a", 32), std::nullopt, kSheetNameTooLong},
      {repeat("\xE4\xB8\xAD", 32), std::nullopt, kSheetNameTooLong},
      // Length is tried before the characters, the characters before the apostrophes.
      {repeat("a", 31) + "/", std::nullopt, kSheetNameTooLong},
      {"'a/b", std::nullopt, kSheetNameBadChar},
      {"a:b", std::nullopt, kSheetNameBadChar},
      {"a\\b", std::nullopt, kSheetNameBadChar},
      {"a/b", std::nullopt, kSheetNameBadChar},
      {"a?b", std::nullopt, kSheetNameBadChar},
      {"a*b", std::nullopt, kSheetNameBadChar},
      {"[a", std::nullopt, kSheetNameBadChar},
      {"a]", std::nullopt, kSheetNameBadChar},
      {"'Q1", std::nullopt, kSheetNameApostrophe},
      {"Q1'", std::nullopt, kSheetNameApostrophe},
      {"'", std::nullopt, kSheetNameApostrophe},
      {"Bob's", std::nullopt, std::nullopt},
      {"History", std::nullopt, kSheetNameReserved},
      {"history", std::nullopt, kSheetNameReserved},
      {"HISTORY", 0, kSheetNameReserved},
      {"History2", std::nullopt, std::nullopt},
      {"My History", std::nullopt, std::nullopt},
      {"sheet1", std::nullopt, kSheetNameTaken},
      {"DATA", 0, kSheetNameTaken},
      {"SHEET1", 0, std::nullopt},  // a sheet may take its own name in another case
      {"data", 1, std::nullopt},
      {"Sheet1", 99, kSheetNameTaken},
      {"a\tb", std::nullopt, std::nullopt},
      {" Sheet1 ", std::nullopt, std::nullopt},
      {"Data!", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(wb.check_sheet_name(c.name, c.renamed), c.message) << '"' << c.name << '"';
}

TEST(SheetNamesNext, FirstFreeDefaultNameReusingGaps) {
  struct Case {
    std::vector<std::string> sheets;
    std::string_view next;
  };
  const Case cases[] = {
      {{"Sheet1"}, "Sheet2"},
      {{"Sheet1", "SHEET2"}, "Sheet3"},
      {{"Sheet1", "Sheet3"}, "Sheet2"},
      {{"Sheet3", "Sheet2"}, "Sheet1"},
      {{}, "Sheet1"},
      // Not default names: leading zeros, signs, other text around the number.
      {{"Sheet01", "Sheet+1", "Sheet 1", "Sheet1x", "xSheet1"}, "Sheet1"},
      {{"Sheet1", "Sheet2", "Sheet99999999999999999999999"}, "Sheet3"},
      {{"Sheet0", "Sheet1"}, "Sheet2"},
  };
  for (const Case& c : cases) EXPECT_EQ(with_sheets(c.sheets).next_sheet_name(), c.next);
}

TEST(SheetNamesNext, ManySheetsInAnyOrder) {
  std::vector<std::string> names;
  for (int i = 300; i >= 1; --i)
    if (i != 123) names.push_back("Sheet" + std::to_string(i));
  EXPECT_EQ(with_sheets(names).next_sheet_name(), "Sheet123");
  names.push_back("sheet123");
  EXPECT_EQ(with_sheets(names).next_sheet_name(), "Sheet301");
}

// A workbook whose object ids are spread over sheets and kinds.
struct SheetNamesObjectIds : ::testing::Test {
  Workbook wb = with_sheets({"A", "B"});

  void table(std::size_t sheet, std::uint32_t id) {
    Table t;
    t.id = id;
    wb.sheet_mut(sheet)->tables.push_back(t);
  }
  void image(std::size_t sheet, std::uint32_t id) {
    Image i;
    i.id = id;
    wb.sheet_mut(sheet)->images.push_back(i);
  }
  void model(std::size_t sheet, std::uint32_t id) {
    Model3d m;
    m.id = id;
    wb.sheet_mut(sheet)->models3d.push_back(m);
  }
};

TEST_F(SheetNamesObjectIds, OneAboveTheLargest) {
  EXPECT_EQ(wb.next_object_id(), 1u);
  table(0, 3);
  image(1, 7);
  EXPECT_EQ(wb.next_object_id(), 8u);
  model(0, 5);
  EXPECT_EQ(wb.next_object_id(), 8u);  // free ids below the largest are not reused
}

TEST_F(SheetNamesObjectIds, KeptRecordsCountWithTheirId) {
  table(0, 2);
  Chart chart;
  chart.json = R"({"kind":"bar","id":40,"series":[{"id":99999}]})";
  wb.sheet_mut(1)->charts.push_back(chart);
  Shape shape;
  shape.json = R"(["no", "id", "here"])";
  wb.sheet_mut(1)->shapes.push_back(shape);
  Slicer slicer;
  slicer.json = R"({"id":41})";
  wb.sheet_mut(0)->slicers.push_back(slicer);
  EXPECT_EQ(wb.next_object_id(), 42u);
}

TEST_F(SheetNamesObjectIds, TopIdTakenFillsTheLowestGap) {
  constexpr std::uint32_t top = std::numeric_limits<std::uint32_t>::max();
  table(0, 1);
  image(1, top);
  table(1, 2);
  EXPECT_EQ(wb.next_object_id(), 3u);
  model(0, 3);
  image(0, 3);  // duplicates count once
  table(0, 0);  // 0 is never handed out
  EXPECT_EQ(wb.next_object_id(), 4u);
}

TEST_F(SheetNamesObjectIds, TopIdAloneGivesOne) {
  image(0, std::numeric_limits<std::uint32_t>::max());
  EXPECT_EQ(wb.next_object_id(), 1u);
}

}  // namespace
}  // namespace tabrix::model
