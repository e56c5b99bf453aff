#include <random>

#include "sheet_fixture.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/cmd/sheet.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/style.hpp"

namespace tabrix::engine::cmd::sheet {
namespace {

using Lines = SheetBook;

// --- Formulas follow the lines ------------------------------------------------------------

struct RewriteCase {
  const char* command;
  Json params;
  const char* before;  // formula in Z1 of the first sheet
  const char* after;
  const char* why;
};

TEST_F(Lines, FormulasFollowInsertedAndDeletedLines) {
  add_sheet("Sheet2");
  add_sheet("Sheet3");
  const RewriteCase cases[] = {
      {"home.insertRows",
       {{"rows", "5:6"}},
       "=SUM(A1:A10)",
       "=SUM(A1:A12)",
       "a range across the insertion grows"},
      {"home.insertRows", {{"rows", "5:6"}}, "=A3", "=A3", "above the insertion stays"},
      {"home.insertRows", {{"rows", "5:6"}}, "=A5", "=A7", "at the insertion moves"},
      {"home.insertRows", {{"rows", "5:6"}}, "=$A$5", "=$A$7", "absolute parts move alike"},
      {"home.deleteRows",
       {{"rows", "5:6"}},
       "=SUM(A1:A10)",
       "=SUM(A1:A8)",
       "a range over the deletion shrinks"},
      {"home.deleteRows", {{"rows", "5:6"}}, "=A5", "=#REF!", "a deleted cell is gone"},
      {"home.deleteRows",
       {{"rows", "5:6"}},
       "=SUM(A5:A6)",
       "=SUM(#REF!)",
       "a wholly deleted range is gone"},
      {"home.deleteRows",
       {{"rows", "5:6"}},
       "=SUM(A6:A12)",
       "=SUM(A5:A10)",
       "first line inside moves to the start"},
      {"home.deleteColumns", {{"cols", "A"}}, "=SUM(A1:C1)", "=SUM(A1:B1)", "columns alike"},
      {"home.insertRows",
       {{"rows", "2:11"}},
       "=SUM(A1048570:A1048575)",
       "=SUM(#REF!)",
       "pushed off the grid"},
      {"home.insertRows",
       {{"rows", "2"}},
       "=SUM(A1:A1048575)",
       "=SUM(A1:A1048576)",
       "clamped at the last row"},
      {"home.insertRows", {{"rows", "2"}}, "=SUM(3:4)", "=SUM(4:5)", "whole rows follow row edits"},
      {"home.insertColumns", {{"cols", "A"}}, "=SUM(3:4)", "=SUM(3:4)", "and only row edits"},
      {"home.insertRows",
       {{"rows", "2"}},
       "=Sheet2!A5+sheet1!A5",
       "=Sheet2!A5+sheet1!A6",
       "a named sheet in any case"},
      {"home.insertRows",
       {{"rows", "2"}},
       "=SUM(Sheet1:Sheet3!A5)",
       "=SUM(Sheet1:Sheet3!A5)",
       "3-D spans never move"},
      {"home.insertRows",
       {{"rows", "2"}, {"sheet", "Sheet2"}},
       "=A5+Sheet2!A5",
       "=A5+Sheet2!A6",
       "another sheet's edit"},
  };
  for (const RewriteCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.command << " " << c.params.dump() << " " << c.before << ": " << c.why);
    set("Z1", c.before);
    ok(c.command, c.params);
    const std::string_view command = c.command;
    const char* now = command == "home.deleteColumns"   ? "Y1"
                      : command == "home.insertColumns" ? "AA1"
                                                        : "Z1";
    EXPECT_EQ(text(now), c.after);
    ok("edit.undo");
    EXPECT_EQ(text("Z1"), c.before) << "one undo step restores it";
  }
}

TEST_F(Lines, CellsMoveAndOtherSheetsFollow) {
  add_sheet("Other");
  set("A3", "3");
  set("A4", "4");
  set("B1", "=A4*2");
  set("A1", "=Sheet1!A4", 1);
  ok("home.insertRows", {{"rows", "3:5"}});
  EXPECT_EQ(text("A6"), "3");
  EXPECT_EQ(text("A7"), "4");
  EXPECT_EQ(text("A3"), "");
  EXPECT_EQ(text("B1"), "=A7*2");
  EXPECT_EQ(text("A1", 1), "=Sheet1!A7");
  EXPECT_EQ(sheet().value(0, 1), core::Value::number(8));
  ok("home.deleteRows", {{"rows", "6"}});
  EXPECT_EQ(text("A6"), "4");
  EXPECT_EQ(sheet().value(0, 1), core::Value::number(8));
}

TEST_F(Lines, SpansFromParametersAndSelection) {
  struct Case {
    Json params;
    Selection sel;
    Span want;
  } cases[] = {
      {{{"rows", "3:5"}}, Selection::at({0, 0}), {2, 3}},
      {{{"rows", "3:5"}, {"count", 10}}, Selection::at({0, 0}), {2, 10}},
      {{{"count", 0}}, Selection::at({6, 0}), {6, 1}},
      {{{"rows", "A3:C4"}}, Selection::at({0, 0}), {2, 2}},
      {{{"rows", 7}, {"range", "B9"}}, Selection::at({0, 0}), {8, 1}},
      {Json::object(),
       Selection{{0, 0}, {0, 0}, {core::RangeRef{{1, 0}, {1, 0}}, core::RangeRef{{4, 0}, {6, 2}}}},
       {4, 3}},
      {Json::object(), Selection{{9, 3}, {9, 3}, {}}, {9, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.params.dump());
    doc().selection = c.sel;
    auto got = lines(s, c.params, Axis::Rows);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, c.want);
  }
  EXPECT_EQ(error("home.insertRows", {{"rows", "3:5,8"}}),
            "invalid parameters for `rows`: not a range: 3:5,8");
  EXPECT_EQ(error("home.deleteRows", {{"rows", "3:5,#"}}),
            "invalid parameters for `rows`: not a range: #");
  EXPECT_EQ(error("home.deleteRows", {{"rows", "3:5,8"}, {"count", 2}}),
            "invalid parameters for `rows`: not a range: 3:5,8");
}

TEST_F(Lines, DeletionListsMergeAndRunBottomUp) {
  struct Case {
    const char* rows;
    std::vector<Span> blocks;
  } cases[] = {
      {"3:5,8", {{7, 1}, {2, 3}}},
      {"3:5,4:9", {{2, 7}}},
      {"3:4,5", {{2, 3}}},
      {"9,1,5", {{8, 1}, {4, 1}, {0, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
    std::string_view rest = c.rows;
    while (true) {
      const auto comma = rest.find(',');
      const auto r = parse_lines(rest.substr(0, comma));
      listed.emplace_back(r->start.row, r->end.row);
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
    EXPECT_EQ(merge_blocks(listed), c.blocks);
  }
  for (int r = 1; r <= 10; ++r) set(("A" + std::to_string(r)).c_str(), std::to_string(r));
  ok("home.deleteRows", {{"rows", "3:5,8"}});
  const char* want[] = {"1", "2", "6", "7", "9", "10", ""};
  for (int r = 0; r < 7; ++r) EXPECT_EQ(text(("A" + std::to_string(r + 1)).c_str()), want[r]) << r;
}

TEST_F(Lines, GridEdgesAndNonblankCells) {
  EXPECT_EQ(error("home.insertRows", {{"rows", "1048576"}, {"count", 2}}),
            "invalid parameters for `home.insertRows`: the inserted lines would extend past the "
            "end of the worksheet");
  ok("home.insertRows", {{"rows", "1048576"}});
  set("XFD1", "x");
  EXPECT_EQ(error("home.insertColumns", {{"cols", "B"}}), std::string(kNonblankOffSheet));
  EXPECT_EQ(text("XFD1"), "x") << "nothing changed";
  sheet_mut().cells.remove(0, core::kLastCol);
  set("C1", "c");
  ok("home.insertColumns", {{"cols", "D"}});
  // A cell carrying only a style counts as used for whole lines.
  sheet_mut().set_style(core::kLastRow, 0, 1);
  EXPECT_EQ(error("home.insertRows", {{"rows", "5"}}), std::string(kNonblankOffSheet));
  // A count reaching past the grid stops at the last row.
  sheet_mut().set_style(core::kLastRow, 0, 0);
  set("A1048569", "keep");
  set("A1048570", "gone");
  ok("home.deleteRows", {{"rows", "1048570"}, {"count", 100}});
  EXPECT_EQ(text("A1048569"), "keep");
  EXPECT_EQ(text("A1048570"), "");
}

TEST_F(Lines, NewLinesTakeTheFormatBefore) {
  model::LineInfo tall;
  tall.size = 30;
  tall.style = 1;
  tall.hidden = true;
  tall.outline = 2;
  sheet_mut().rows[3] = tall;  // row 4
  ok("home.insertRows", {{"rows", "5:6"}});
  for (std::uint32_t r : {4u, 5u}) {
    const model::LineInfo& got = sheet().rows.at(r);
    EXPECT_EQ(got.size, 30);
    EXPECT_EQ(got.style, 1u);
    EXPECT_FALSE(got.hidden);
    EXPECT_EQ(got.outline, 0);
  }
  ok("home.insertRows", {{"rows", "1"}});
  EXPECT_FALSE(sheet().rows.contains(0)) << "lines at the top take no format";
  EXPECT_TRUE(sheet().rows.contains(4)) << "the old format moved down with its row";
}

TEST_F(Lines, ProtectedSheetsAndLockedLines) {
  model::SheetProtection p;
  p.insert_rows = true;
  p.delete_rows = true;
  sheet_mut().protection = p;
  ok("home.insertRows", {{"rows", "2"}});
  EXPECT_EQ(error("home.insertColumns", {{"cols", "B"}}), std::string(kProtectedSheet));
  EXPECT_EQ(error("home.deleteRows", {{"rows", "3"}}), std::string(kProtectedSheet))
      << "every position of a default row is locked";
  const std::uint32_t unlocked =
      wb_mut().styles.derive(0, [](model::Style& st) { st.protection.locked = false; });
  model::LineInfo open;
  open.style = unlocked;
  sheet_mut().rows[2] = open;
  ok("home.deleteRows", {{"rows", "3"}});
  sheet_mut().rows[2] = open;
  sheet_mut().set_style(2, 4, 0);  // a stored, locked cell on the unlocked row
  sheet_mut().cells.set(2, 4, model::Cell(core::Value::number(1), 0));
  EXPECT_EQ(error("home.deleteRows", {{"rows", "3"}}), std::string(kProtectedSheet));
  // A column whose own style is unlocked still has locked positions in locked rows.
  model::SheetProtection cols;
  cols.delete_columns = true;
  sheet_mut().protection = cols;
  sheet_mut().cols[5] = open;
  model::LineInfo shut;
  shut.style = 0;
  sheet_mut().rows[7] = shut;
  EXPECT_EQ(error("home.deleteColumns", {{"cols", "F"}}), std::string(kProtectedSheet));
  sheet_mut().rows.erase(7);
  sheet_mut().rows.erase(2);
  ok("home.deleteColumns", {{"cols", "F"}});
}

TEST_F(Lines, CopyMarqueeEndsForTheActiveDocumentOnly) {
  Clipboard clip;
  clip.workbook = doc().workbook;
  clip.window = doc().window_id;
  s.clipboard = clip;
  ok("home.insertRows", {{"rows", "2"}});
  EXPECT_FALSE(s.clipboard);
  clip.window = doc().window_id + 1000;
  s.clipboard = clip;
  ok("home.deleteRows", {{"rows", "2"}});
  EXPECT_TRUE(s.clipboard) << "a copy from another document stays";
}

// Deleting many separate rows at once must leave exactly what deleting them one block at
// a time, bottom-up, leaves: cells and every formula.
TEST_F(Lines, ManyBlocksEqualBlockByBlock) {
  std::mt19937 rng(28);
  const char* shapes[] = {"A{0}",    "A{0}:A{1}",          "SUM(B{0}:C{1})",
                          "{0}:{1}", "$A${0}+Sheet1!A{1}", "A{0}:B{1}"};
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    model::Workbook base;
    model::Sheet& sh = *base.sheet_mut(0);
    for (std::uint32_t r = 0; r < 200; ++r) {
      sh.cells.set(r, 0, model::Cell(core::Value::number(r)));
      const std::uint32_t a = rng() % 200 + 1;
      const std::uint32_t b = rng() % 200 + 1;
      std::string f = shapes[rng() % std::size(shapes)];
      auto put = [&](const char* key, std::uint32_t v) {
        const auto at = f.find(key);
        if (at != std::string::npos) f.replace(at, 3, std::to_string(v));
      };
      for (int k = 0; k < 2; ++k) put("{0}", std::min(a, b)), put("{1}", std::max(a, b));
      sh.cells.set(
          r, 3,
          model::Cell(core::Value(), core::Shared<model::Formula>::make(model::Formula::make(f))));
    }
    std::vector<std::pair<std::uint32_t, std::uint32_t>> listed;
    for (int k = 0; k < 25; ++k) {
      const std::uint32_t a = rng() % 210;
      listed.emplace_back(a, a + rng() % 3);
    }
    const std::vector<Span> blocks = merge_blocks(listed);
    model::Workbook at_once = base;
    delete_line_blocks(at_once, 0, Axis::Rows, blocks);
    model::Workbook one_by_one = base;
    for (const Span& b : blocks)
      delete_line_blocks(one_by_one, 0, Axis::Rows, std::span<const Span>(&b, 1));
    ASSERT_TRUE(model::cell_stores_equal(at_once.sheets[0]->cells, one_by_one.sheets[0]->cells));
  }
}

}  // namespace
}  // namespace tabrix::engine::cmd::sheet
