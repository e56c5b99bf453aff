#include "tabrix/engine/cmd/param_lists.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tabrix/engine/cmd/paste_name.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::engine::cmd {
namespace {

constexpr std::uint32_t kLast = core::kLastRow;

TEST(LineLists, SpansInWrittenOrder) {
  using Spans = std::vector<LineSpan>;
  EXPECT_EQ(*parse_line_list("3:5,8,B:B", Axis::Rows, line_list_error(Axis::Rows)),
            (Spans{{2, 4}, {7, 7}, {0, kLast}}));
  EXPECT_EQ(*parse_line_list("C,E:F", Axis::Cols, line_list_error(Axis::Cols)),
            (Spans{{2, 2}, {4, 5}}));
  EXPECT_EQ(*parse_line_list("A1:C4", Axis::Rows, line_list_error(Axis::Rows)), (Spans{{0, 3}}));
  EXPECT_EQ(*parse_line_list("A1:C4", Axis::Cols, line_list_error(Axis::Cols)), (Spans{{0, 2}}));
  EXPECT_EQ(*parse_line_list("5,3:4,5", Axis::Rows, line_list_error(Axis::Rows)),
            (Spans{{4, 4}, {2, 3}, {4, 4}}))
      << "repeats and order are kept";
}

TEST(LineLists, TheFirstBadPieceDecides) {
  struct Case {
    const char* text;
    Axis axis;
    const char* message;
  };
  const Case cases[] = {
      {"3,5,", Axis::Rows, "invalid parameters for `rows`: not a range: "},
      {"", Axis::Rows, "invalid parameters for `rows`: not a range: "},
      {"3,,5", Axis::Cols, "invalid parameters for `cols`: not a range: "},
      {"3:x,y", Axis::Rows, "invalid parameters for `rows`: not a range: 3:x"},
      {"3, 5:x", Axis::Rows, "invalid parameters for `rows`: not a range:  5:x"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_line_list(c.text, c.axis, line_list_error(c.axis)).error().text(), c.message)
        << c.text;
  EXPECT_EQ(parse_range_list("3:x", kPlanLineListError).error().text(),
            "invalid parameters for `ai.plan`: Invalid structural range");
  EXPECT_EQ(parse_range_list("2:3,B:C", kPlanLineListError)->size(), 2u);
}

TEST(ListReaders, SplitIndexes) {
  using nlohmann::json;
  EXPECT_EQ(*read_split_indexes(json::parse("[0,19999,3]")),
            (std::vector<std::uint32_t>{0, 19999, 3}));
  EXPECT_TRUE(read_split_indexes(json::array())->empty());
  for (const char* bad : {"[20000]", "[-1]", "[1.0]", "[1e3]", "[\"1\"]", "[true]", "[null]",
                          "[[1]]", "[{}]", "[1,2,-5]"})
    EXPECT_EQ(read_split_indexes(json::parse(bad)).error().text(),
              "invalid parameters for `chart.set`: invalid pie split index")
        << bad;
}

TEST(ListReaders, InclusiveFlags) {
  using nlohmann::json;
  EXPECT_EQ(*read_inclusive_flags(json::parse("[true,false]")), (std::vector<bool>{true, false}));
  for (const char* bad : {"[1]", "[\"true\"]", "[true,null]"})
    EXPECT_EQ(read_inclusive_flags(json::parse(bad)).error().text(),
              "invalid parameters for `home.conditionalFormat`: inclusive entries must be boolean")
        << bad;
}

class PasteName : public ::testing::Test {
 protected:
  void SetUp() override { s.new_workbook(); }
  Session s;
};

TEST_F(PasteName, LeavesOneUndoStep) {
  auto r = formulas::paste_name_body(s, "B2", "=Sales");
  ASSERT_TRUE(r) << r.error().text();
  const DocState& d = *s.active_doc();
  ASSERT_EQ(d.undo.size(), 1u);
  EXPECT_EQ(d.undo.back().label, "Paste Name");
  EXPECT_EQ(d.workbook->sheets[0]->cells.get(1, 1)->formula()->text(), "Sales");
  ASSERT_TRUE(s.execute_input("edit.undo", Json::object()));
  EXPECT_EQ(s.active_doc()->workbook->sheets[0]->cells.get(1, 1), nullptr);
}

TEST_F(PasteName, AFailedEntryRollsBack) {
  auto r = formulas::paste_name_body(s, "B2", "=SUM(");
  ASSERT_FALSE(r);
  EXPECT_TRUE(s.active_doc()->undo.empty());
  EXPECT_FALSE(s.in_group(s.active_doc()->window_id));
  EXPECT_EQ(s.active_doc()->workbook->sheets[0]->cells.get(1, 1), nullptr);
}

}  // namespace
}  // namespace tabrix::engine::cmd
