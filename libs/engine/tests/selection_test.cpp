#include "tabrix/engine/selection.hpp"

#include <gtest/gtest.h>

#include <initializer_list>
#include <nlohmann/json.hpp>

#include "a1.hpp"
#include "tabrix/engine/selection_json.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::engine {
namespace {

using core::CellRef;
using core::RangeRef;

using test::cell;
using test::range;

// A sheet with the number 1 in every listed block.
model::Sheet sheet_with(std::initializer_list<const char*> blocks) {
  model::Sheet s("S");
  for (const char* b : blocks) {
    const RangeRef r = range(b);
    for (std::uint32_t row = r.start.row; row <= r.end.row; ++row)
      for (std::uint32_t col = r.start.col; col <= r.end.col; ++col)
        s.cells.set(row, col, model::Cell(core::Value::number(1)));
  }
  return s;
}

void hide_row(model::Sheet& s, std::uint32_t row) {
  s.rows[row].hidden = true;
}

TEST(SelectionRecord, TextsBoundsAndJson) {
  Selection two{cell("A1"), cell("A1"), {range("A1:B2"), range("D4")}};
  EXPECT_EQ(two.a1(), "A1:B2,D4");
  EXPECT_EQ((Selection{cell("A1"), cell("A1"), {range("A1:XFD1048576")}}.a1()), "A1:XFD1048576");
  EXPECT_EQ(two.bounds(), range("A1:D4"));
  EXPECT_EQ((Selection{cell("C7"), cell("A1"), {}}).bounds(), range("C7"))
      << "no ranges: the active cell";

  Selection swapped{cell("A1"), cell("A1"), {range("D4"), range("A1:B2")}};
  EXPECT_FALSE(two == swapped) << "range order matters";

  std::string text;
  append_selection_json(text, Selection{});
  EXPECT_EQ(
      text,
      R"({"active":{"row":0,"col":0},"anchor":{"row":0,"col":0},"ranges":[{"start":{"row":0,"col":0},"end":{"row":0,"col":0}}]})");
  EXPECT_EQ(selection_json(two)["ranges"][1], (nlohmann::json{{"start", {{"row", 3}, {"col", 3}}},
                                                              {"end", {{"row", 3}, {"col", 3}}}}));
}

TEST(WithMerges, GrowsOverChainsButLeavesWholeLines) {
  const std::vector<RangeRef> merges{range("C2:D4"), range("B1:C2"), range("D4:F6")};
  EXPECT_EQ(with_merges(merges, range("B2")), range("B1:F6")) << "each widening can reach the next";
  EXPECT_EQ(with_merges(merges, range("A10")), range("A10"));
  EXPECT_EQ(with_merges(merges, range("C:C")), range("C:C"));
  EXPECT_EQ(with_merges(merges, range("3:3")), range("3:3"));
}

struct RegionCase {
  std::vector<const char*> blocks;
  const char* start;
  const char* expected;
  const char* why;
};

TEST(CurrentRegion, FollowsContentAcrossCorners) {
  const RegionCase cases[] = {
      {{}, "E5", "E5", "an empty cell with nothing around is itself"},
      {{"B2:C3"}, "D4", "B2:D4", "a cell diagonal to a block joins it"},
      {{"B2:C3"}, "B2", "B2:C3", ""},
      {{"B2:C3", "D4:E5"}, "B2", "B2:E5", "blocks touching at a corner are one region"},
      {{"B2:C3", "E5:F6"}, "B2", "B2:C3", "one empty row and column keep blocks apart"},
      {{"A1048570:B1048576"}, "A1048570", "A1048570:B1048576", "a block at the last row"},
      {{"XFC1:XFD3"}, "XFC2", "XFC1:XFD3", "a block at the last column"},
      {{"A1:A1048576", "A1:XFD1"}, "A1", "A1:XFD1048576", "a full column and a full row"},
  };
  for (const RegionCase& c : cases) {
    SCOPED_TRACE(c.why);
    model::Sheet s("S");
    for (const char* b : c.blocks) {
      const model::Sheet one = sheet_with({b});
      one.cells.for_each([&](CellRef at, const model::Cell& v) { s.cells.set(at, v); });
    }
    const CellRef at = cell(c.start);
    EXPECT_EQ(current_region(s, at.row, at.col), range(c.expected));
  }
}

TEST(CurrentRegion, FormulaAndSpillCountButStyleDoesNot) {
  model::Sheet s = sheet_with({"A1"});
  s.cells.set(
      1, 0,
      model::Cell(core::Value(), core::Shared<model::Formula>::make(model::Formula::make("\"\""))));
  s.spill_values[{2, 0}] = core::Value();
  s.cells.set(3, 0, model::Cell(core::Value(), 5));  // only a style
  EXPECT_EQ(current_region(s, 0, 0), range("A1:A3"));
  // The empty-result formula is not filled for a jump.
  EXPECT_EQ(jump(s, 0, 0, 1, 0), cell("A1048576"));
}

struct JumpCase {
  const char* from;
  std::int64_t dr;
  std::int64_t dc;
  const char* expected;
  const char* why;
};

TEST(Jump, StopsAtRunEndsAndBlockStarts) {
  const model::Sheet s = sheet_with({"B2:B5", "B9:B10", "D2:F2"});
  const JumpCase cases[] = {
      {"B2", 1, 0, "B5", "inside a block: its last filled cell"},
      {"B5", 1, 0, "B9", "from the end: the next block"},
      {"B10", 1, 0, "B1048576", "nothing below within the used range: the grid edge"},
      {"B9", -1, 0, "B5", ""},
      {"B2", 0, 1, "D2", "across an empty column to the next block"},
      {"D2", 0, 1, "F2", ""},
      {"F2", 0, 1, "XFD2", ""},
      {"A1", 0, -1, "A1", "a first step off the grid stays"},
      {"C3", 0, 0, "C3", "no step stays"},
      {"B2", -1, 0, "B1", "an empty cell above inside the used range"},
  };
  for (const JumpCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.dr << "," << c.dc << ": " << c.why);
    const CellRef at = cell(c.from);
    EXPECT_EQ(jump(s, at.row, at.col, c.dr, c.dc), cell(c.expected));
  }
  EXPECT_EQ(jump(model::Sheet("E"), 0, 0, 1, 0), cell("A1048576")) << "an empty sheet";
}

TEST(ExtendBy, GrowsShrinksAndTurnsAtTheAnchor) {
  model::Sheet s("S");
  Selection sel = Selection::at(cell("B3"));
  sel.extend_by(s, 1, 0);
  EXPECT_EQ(sel.ranges.back(), range("B3:B4"));
  sel.extend_by(s, -1, 0);
  EXPECT_EQ(sel.ranges.back(), range("B3")) << "back to the anchor row";
  sel.extend_by(s, -1, 0);
  EXPECT_EQ(sel.ranges.back(), range("B2:B3")) << "then upward from the anchor";
  sel.extend_by(s, 0, 2);
  EXPECT_EQ(sel.ranges.back(), range("B2:D3"));
  EXPECT_EQ(sel.active, cell("B3"));
  EXPECT_EQ(sel.anchor, cell("B3"));

  Selection none{cell("C5"), cell("C5"), {}};
  none.extend_by(s, 1, 0);
  EXPECT_EQ(none.ranges, std::vector<RangeRef>{range("C5:C6")})
      << "no ranges: from the active cell";
}

TEST(ExtendBy, PassesHiddenLinesAndMergedCells) {
  model::Sheet s("S");
  hide_row(s, 3);
  hide_row(s, 4);
  Selection sel = Selection::at(cell("A3"));
  sel.extend_by(s, 1, 0);
  EXPECT_EQ(sel.ranges.back(), range("A3:A6")) << "hidden rows 4 and 5 are passed";

  // An anchor inside a merged area: the merged area is the anchor block.
  model::Sheet m("M");
  m.merges.push_back(range("B2:C4"));
  Selection in_merge{cell("B2"), cell("B2"), {range("B2:C4")}};
  in_merge.extend_by(m, 1, 0);
  EXPECT_EQ(in_merge.ranges.back(), range("B2:C5")) << "moves away from the far edge";
  in_merge.extend_by(m, -1, 0);
  EXPECT_EQ(in_merge.ranges.back(), range("B2:C4"));
  in_merge.extend_by(m, -1, 0);
  EXPECT_EQ(in_merge.ranges.back(), range("B1:C4"));

  // Pulling an edge back into a merged area that sticks out jumps over it to the anchor.
  model::Sheet j("J");
  j.merges.push_back(range("B4:B6"));
  Selection over{cell("A2"), cell("A2"), {range("A2:B6")}};
  over.extend_by(j, -1, 0);
  EXPECT_EQ(over.ranges.back(), range("A2:B3"));

  // Advancing a start that merged cells hold back jumps past the merged area.
  model::Sheet c("C");
  c.merges.push_back(range("B3:B5"));
  Selection below{cell("A11"), cell("A11"), {range("A3:B11")}};
  below.extend_by(c, 1, 0);
  EXPECT_EQ(below.ranges.back(), range("A6:B11"));
  Selection at_anchor{cell("A5"), cell("A5"), {range("A3:B5")}};
  at_anchor.extend_by(c, 1, 0);
  EXPECT_EQ(at_anchor.ranges.back(), range("A3:B6")) << "held back up to the anchor: the end grows";
}

TEST(SheetSelections, FollowInsertRemoveAndMove) {
  auto sel = [](const char* a1) { return Selection::at(*CellRef::parse(a1)); };
  std::vector<Selection> list{sel("A1"), sel("B2"), sel("C3")};
  insert_sheet_selection(list, 1);
  EXPECT_EQ(list, (std::vector<Selection>{sel("A1"), Selection{}, sel("B2"), sel("C3")}));
  remove_sheet_selection(list, 0);
  EXPECT_EQ(list, (std::vector<Selection>{Selection{}, sel("B2"), sel("C3")}));
  move_sheet_selection(list, 2, 0);
  EXPECT_EQ(list, (std::vector<Selection>{sel("C3"), Selection{}, sel("B2")}));
  move_sheet_selection(list, 0, 4);
  EXPECT_EQ(list,
            (std::vector<Selection>{Selection{}, sel("B2"), Selection{}, Selection{}, sel("C3")}))
      << "a short list stands for default entries";
  std::vector<Selection> short_list{sel("A1")};
  insert_sheet_selection(short_list, 5);
  remove_sheet_selection(short_list, 7);
  EXPECT_EQ(short_list, std::vector<Selection>{sel("A1")})
      << "positions past the end are defaults already";
}

}  // namespace
}  // namespace tabrix::engine
