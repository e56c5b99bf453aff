#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "a1.hpp"
#include "tabrix/engine/cmd/edit_selection.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::edit {
namespace {

using core::CellRef;
using core::RangeRef;

using test::cell;
using test::range;

// A saved three-sheet book: Sheet1, "My Sheet", "Other Sheet".
class SelectionCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    model::Workbook wb;
    wb.sheets.push_back(core::Shared<model::Sheet>::make("My Sheet"));
    wb.sheets.push_back(core::Shared<model::Sheet>::make("Other Sheet"));
    s.add_document(DocState::from_saved(std::move(wb), std::nullopt, "Book", true));
  }
  DocState& doc() { return s.docs[s.active]; }
  model::Sheet& sheet(std::size_t i = 0) { return *doc().workbook_mut().sheet_mut(i); }
  void fill(const char* block, std::size_t i = 0) {
    const RangeRef r = range(block);
    for (std::uint32_t row = r.start.row; row <= r.end.row; ++row)
      for (std::uint32_t col = r.start.col; col <= r.end.col; ++col)
        sheet(i).cells.set(row, col, model::Cell(core::Value::number(1)));
  }
  Json ok(std::string_view id, Json params) {
    auto r = s.execute_input(id, std::move(params));
    EXPECT_TRUE(r) << id << ": " << r.error().text();
    return r ? *r : Json();
  }
  std::string fails(std::string_view id, Json params) {
    auto r = s.execute_input(id, std::move(params));
    EXPECT_FALSE(r) << id << " succeeded: " << r->dump();
    return r ? std::string() : r.error().text();
  }
  // Protects sheet 0 so that only unlocked cells may be selected; `unlocked` lists them.
  void protect_allowing_unlocked(std::initializer_list<const char*> unlocked) {
    model::Workbook& wb = doc().workbook_mut();
    const std::uint32_t open =
        wb.styles.derive(0, [](model::Style& st) { st.protection.locked = false; });
    for (const char* a1 : unlocked) {
      const RangeRef r = range(a1);
      for (std::uint32_t row = r.start.row; row <= r.end.row; ++row)
        for (std::uint32_t col = r.start.col; col <= r.end.col; ++col)
          wb.sheet_mut(0)->set_style(row, col, open);
    }
    wb.sheet_mut(0)->protection.emplace();
    wb.sheet_mut(0)->protection->select_unlocked = true;
  }
  Session s;
};

TEST_F(SelectionCommands, SetSwitchesSheetsAndGrowsOverMerges) {
  EXPECT_EQ(ok("selection.set", {{"range", "'my sheet'!B2:C3"}}),
            (Json{{"active", "B2"}, {"selection", "B2:C3"}}));
  EXPECT_EQ(doc().workbook->active_sheet, 1u) << "sheet names match without regard to case";
  EXPECT_EQ(doc().selection.anchor, cell("B2"));
  EXPECT_FALSE(doc().is_dirty()) << "switching sheets keeps a saved document saved";

  EXPECT_EQ(ok("selection.set", {{"range", "A1:B2,D4"}, {"active", "F9"}}),
            (Json{{"active", "F9"}, {"selection", "A1:B2,D4"}}));
  EXPECT_EQ(doc().selection.anchor, cell("D4")) << "the anchor is the last range's start";

  sheet(1).merges.push_back(range("C3:D5"));
  EXPECT_EQ(ok("selection.set", {{"range", "B4:C4"}})["selection"], "B3:D5");

  EXPECT_EQ(fails("selection.set", {{"range", "Nowhere!A1"}}),
            "invalid parameters for `range`: no sheet named `Nowhere`");
  EXPECT_EQ(fails("selection.set", {{"sheet", 0}, {"range", "A1:ZZZZ9"}}),
            "invalid parameters for `range`: not a range: `A1:ZZZZ9`");
  EXPECT_EQ(doc().workbook->active_sheet, 1u) << "a failed select leaves no sheet switch behind";
  EXPECT_EQ(doc().selection.a1(), "B3:D5");
}

TEST_F(SelectionCommands, SheetSwitchRestoresEachSheetsSelection) {
  ok("selection.set", {{"range", "C3"}});
  ok("selection.set", {{"sheet", "Other Sheet"}, {"range", "E5:F6"}});
  EXPECT_EQ(doc().sheet_selections.size(), 3u);
  doc().wb_switch_sheet(0);
  EXPECT_EQ(doc().selection.a1(), "C3");
  doc().wb_switch_sheet(1);
  EXPECT_EQ(doc().selection, Selection{}) << "a sheet never visited starts at A1";
  doc().wb_switch_sheet(2);
  EXPECT_EQ(doc().selection.a1(), "E5:F6");
  doc().wb_switch_sheet(7);
  EXPECT_EQ(doc().workbook->active_sheet, 2u) << "past the last sheet nothing happens";
  EXPECT_FALSE(doc().is_dirty());
  EXPECT_TRUE(doc().undo.empty()) << "selection moves leave no undo step";
}

TEST_F(SelectionCommands, SetRefusesAnUnselectableActiveCell) {
  protect_allowing_unlocked({"C3"});
  EXPECT_EQ(fails("selection.set", {{"range", "B2"}}),
            "The cell you are trying to change is on a protected sheet that does not allow "
            "selecting it.");
  EXPECT_EQ(ok("selection.set", {{"range", "A1:D4"}, {"active", "C3"}})["active"], "C3")
      << "only the active cell is tested";
}

struct MoveCase {
  const char* from;
  Json params;
  const char* selection;
  const char* active;
  const char* why;
};

TEST_F(SelectionCommands, MoveFollowsMergesHiddenLinesAndData) {
  sheet().merges.push_back(range("A1:B3"));
  sheet().rows[9].hidden = true;  // row 10
  fill("E1:E5");
  const MoveCase cases[] = {
      {"A1", {{"dr", 1}, {"dc", 0}}, "A4", "A4", "leaves a merged cell from its far edge"},
      {"C2", {{"dc", -1}}, "A1:B3", "A1", "lands on a merged cell's top-left"},
      {"C9", {{"dr", 1}}, "C11", "C11", "passes a hidden row"},
      {"C2", {{"dr", 1.5}}, "C2", "C2", "a fraction counts as 0"},
      {"C2", {{"dr", -1}}, "C1", "C1", ""},
      {"C1", {{"dr", -1}}, "C1", "C1", "the first row stays"},
      {"C1", {{"dr", 5000000}}, "C1048576", "C1048576", "a huge step lands on the last row"},
      {"C1", {{"dr", std::uint64_t{1} << 63}}, "C1", "C1", "beyond the signed range counts as 0"},
      {"E1", {{"dr", 1}, {"jump", true}}, "E5", "E5", "Ctrl+Down"},
      {"E1", {{"dr", 1}, {"jump", true}, {"extend", true}}, "E1:E5", "E1", "Ctrl+Shift+Down"},
      {"D2", {{"dc", 1}, {"extend", true}}, "D2:E2", "D2", "Shift+Right"},
  };
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.from << " " << c.params.dump() << ": " << c.why);
    doc().selection = Selection::at(cell(c.from));
    EXPECT_EQ(ok("selection.move", c.params),
              (Json{{"active", c.active}, {"selection", c.selection}}));
  }
}

TEST_F(SelectionCommands, MoveOnAProtectedSheetWalksOnToASelectableCell) {
  protect_allowing_unlocked({"B5", "E1"});
  doc().selection = Selection::at(cell("B2"));
  EXPECT_EQ(ok("selection.move", {{"dr", 1}})["active"], "B5") << "walks on past locked cells";
  EXPECT_EQ(ok("selection.move", {{"dr", 1}, {"jump", true}})["active"], "B5")
      << "a jump onto a locked cell stays put";
  EXPECT_EQ(ok("selection.move", {{"dc", 1}})["active"], "B5") << "nothing selectable to the right";
}

TEST_F(SelectionCommands, NextStepsAndWrapsInsideTheSelection) {
  struct NextCase {
    const char* active;
    Json params;
    const char* expected;
  };
  const NextCase cases[] = {
      {"C3", Json::object(), "B2"},
      {"B2", Json::object(), "B3"},
      {"C2", {{"byRow", true}}, "B3"},
      {"B2", {{"forward", false}}, "C3"},
  };
  for (const NextCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.active << " " << c.params.dump());
    doc().selection = Selection{cell(c.active), cell("B2"), {range("B2:C3")}};
    EXPECT_EQ(ok("selection.next", c.params), (Json{{"active", c.expected}}));
    EXPECT_EQ(doc().selection.a1(), "B2:C3");
  }
  doc().selection = Selection::at(cell("D4"));
  EXPECT_EQ(ok("selection.next", Json::object()), (Json{{"active", "D4"}}))
      << "a single cell stays";

  sheet().merges.push_back(range("B3:C3"));
  doc().selection = Selection{cell("B2"), cell("B2"), {range("B2:C4")}};
  EXPECT_EQ(ok("selection.next", {{"byRow", true}})["active"], "C2");
  EXPECT_EQ(ok("selection.next", {{"byRow", true}})["active"], "B3");
  EXPECT_EQ(ok("selection.next", {{"byRow", true}})["active"], "B4") << "C3 is inside the merge";
}

TEST_F(SelectionCommands, WideningCommands) {
  EXPECT_EQ(ok("edit.selectAll", Json::object()), (Json{{"selection", "A1:XFD1048576"}}))
      << "an empty sheet: everything at once";
  fill("B2:C4");
  doc().selection = Selection::at(cell("C3"));
  EXPECT_EQ(ok("edit.selectAll", Json::object())["selection"], "B2:C4");
  EXPECT_EQ(doc().selection.anchor, cell("B2"));
  EXPECT_EQ(doc().selection.active, cell("C3"));
  EXPECT_EQ(ok("edit.selectAll", Json::object())["selection"], "A1:XFD1048576");

  doc().selection = Selection::at(cell("C3"));
  EXPECT_EQ(ok("selection.currentRegion", Json::object())["selection"], "B2:C4");

  doc().selection = Selection{cell("C3"), cell("B2"), {range("B2:D5")}};
  EXPECT_EQ(ok("selection.row", Json::object())["selection"], "2:5");
  EXPECT_EQ(doc().selection.anchor, cell("A2"));
  doc().selection = Selection{cell("C3"), cell("B2"), {range("B2:D5")}};
  EXPECT_EQ(ok("selection.column", Json::object())["selection"], "B:D");
  EXPECT_EQ(doc().selection.anchor, cell("B1"));
}

// --- Go To -------------------------------------------------------------------------------

class GoTo : public SelectionCommands {
 protected:
  void name(const char* text, const char* formula, std::optional<std::size_t> scope = {},
            bool hidden = false) {
    doc().workbook_mut().names.push_back(model::DefinedName{text, scope, formula, "", hidden});
  }
};

TEST_F(GoTo, ReferencesNamesAndTables) {
  name("Price", "Sheet1!$B$2:$B$9");
  name("Type", "Sheet1!C2:C9");
  name("Far", "'Other Sheet'!A1");
  name("Alias", "Price");
  name("Const", "=5");
  name("Local", "D4", 1);
  model::Table t;
  t.name = "Sales";
  t.range = range("F1:G6");
  t.totals_row = true;
  sheet(2).tables.push_back(t);
  t.name = "Empty";
  t.range = range("J1:K1");
  t.totals_row = false;
  sheet(2).tables.push_back(t);

  struct Case {
    const char* reference;
    const char* selection;
    std::size_t sheet;
  };
  const Case cases[] = {
      {"$B$5", "B5", 0},
      {"'My Sheet'!A1:C3", "A1:C3", 1},
      {"B14:C22,F19:G30", "B14:C22,F19:G30", 0},
      {"Price, Type", "B2:B9,C2:C9", 0},
      {"alias", "B2:B9", 0},
      {"'my sheet'!local", "D4", 1},
      {"Sales", "F2:G5", 2},
      {"Empty", "J1:K1", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reference);
    doc().wb_switch_sheet(0);
    EXPECT_EQ(ok("edit.goTo", {{"reference", c.reference}})["selection"], c.selection);
    EXPECT_EQ(doc().workbook->active_sheet, c.sheet);
  }
  doc().wb_switch_sheet(0);
  for (const char* bad : {"Price,Far", "Const", "Nope", "Other!A1", "A1,", "Local"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(fails("edit.goTo", {{"reference", bad}}), "Reference isn't valid.");
  }
  EXPECT_EQ(fails("edit.goTo", Json::object()),
            "invalid parameters for `edit.goTo`: missing `reference`");
  EXPECT_EQ(fails("edit.goTo", {{"reference", 5}}),
            "invalid parameters for `edit.goTo`: missing `reference`");
  EXPECT_EQ(ok("edit.goTo", {{"range", "C7"}})["selection"], "C7")
      << "range stands in for reference";
}

TEST_F(GoTo, SplitsOnlyOutsideQuotesAndParentheses) {
  using go_to::reference_parts;
  EXPECT_EQ(reference_parts("'a,b'!A1"), (std::vector<std::string_view>{"'a,b'!A1"}));
  EXPECT_EQ(reference_parts("f(a,b), c"), (std::vector<std::string_view>{"f(a,b)", "c"}));
  EXPECT_EQ(reference_parts(" a ,,b"), (std::vector<std::string_view>{"a", "", "b"}));
  EXPECT_EQ(reference_parts("a),b"), (std::vector<std::string_view>{"a)", "b"}))
      << "never below zero";
}

TEST_F(GoTo, NameChainsStopAtEightLevels) {
  // n_0 → n_1 → … → n_8 → A1: n_1 is eight names deep, n_0 nine.
  name("n_8", "A1");
  for (int i = 7; i >= 0; --i)
    name(("n_" + std::to_string(i)).c_str(), ("n_" + std::to_string(i + 1)).c_str());
  EXPECT_EQ(ok("edit.goTo", {{"reference", "n_1"}})["selection"], "A1");
  EXPECT_EQ(fails("edit.goTo", {{"reference", "n_0"}}), "Reference isn't valid.");
  name("Self", "Self");
  EXPECT_EQ(fails("edit.goTo", {{"reference", "Self"}}), "Reference isn't valid.");
}

TEST_F(GoTo, AreaLimitAndNameFanOut) {
  auto areas = [](int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += (i ? ",A" : "A") + std::to_string(i + 1);
    return text;
  };
  EXPECT_EQ(ok("edit.goTo", {{"reference", areas(2000)}})["active"], "A2000");
  EXPECT_EQ(fails("edit.goTo", {{"reference", areas(2001)}}), "Go To selects at most 2000 areas.");
  name("Many", areas(2001).c_str());
  EXPECT_EQ(fails("edit.goTo", {{"reference", "Many"}}), "Reference isn't valid.");

  // Every level lists the next name 50 times: resolving by paths would take 50^8 steps.
  name("l_8", "B2");
  for (int i = 7; i >= 1; --i) {
    std::string f;
    for (int k = 0; k < 50; ++k) f += (k ? ",l_" : "l_") + std::to_string(i + 1);
    name(("l_" + std::to_string(i)).c_str(), f.c_str());
  }
  EXPECT_EQ(fails("edit.goTo", {{"reference", "l_1"}}), "Reference isn't valid.") << "50^7 areas";
  EXPECT_EQ(ok("edit.goTo", {{"reference", "l_7"}})["selection"], [] {
    std::string t;
    for (int k = 0; k < 50; ++k) t += k ? ",B2" : "B2";
    return t;
  }());
}

TEST_F(GoTo, RecentReferencesAndNameList) {
  name("Price", "B2:B9");
  ok("edit.goTo", {{"reference", "$A$1:B2"}, {"record", true}});
  EXPECT_EQ(doc().goto_history, std::vector<std::string>{"Sheet1!A1:B2"});
  ok("edit.goTo", {{"reference", "Price"}, {"record", true}});
  EXPECT_EQ(doc().goto_history.size(), 1u) << "a reference through a name is not kept";
  ok("edit.goTo", {{"reference", "'My Sheet'!C3,'my sheet'!D4"}, {"record", true}});
  ok("edit.goTo", {{"reference", "sheet1!a1:b2"}, {"record", true}});
  EXPECT_EQ(doc().goto_history,
            (std::vector<std::string>{"Sheet1!A1:B2", "'My Sheet'!C3,'My Sheet'!D4"}))
      << "the same reference in other letter case is kept once, newest first";
  for (int i = 1; i <= 10; ++i)
    ok("edit.goTo", {{"reference", "Z" + std::to_string(i)}, {"record", true}});
  EXPECT_EQ(doc().goto_history.size(), 10u);
  EXPECT_EQ(doc().goto_history.front(), "Sheet1!Z10");
  EXPECT_EQ(doc().goto_history.back(), "Sheet1!Z1");

  name("Total", "C1");
  name("total", "D1", 0);
  name("Hidden", "E1", std::nullopt, true);
  name("Mine", "'Other Sheet'!A1", 2);
  name("Broken", "1+2");
  doc().wb_switch_sheet(0);
  const Json listed = ok("edit.goTo", {{"list", true}});
  EXPECT_EQ(listed["names"], (Json{"'Other Sheet'!Mine", "Price", "total"}));
  EXPECT_EQ(listed["recent"].size(), 10u);
}

TEST_F(GoTo, SpecialScopesKindsAndCoalescing) {
  auto formula = [&](const char* a1) {
    const CellRef c = cell(a1);
    sheet().cells.set(c, model::Cell(core::Value::number(1), core::Shared<model::Formula>::make(
                                                                 model::Formula::make("1"))));
  };
  formula("B2");
  formula("B3");
  formula("B4");
  formula("C2");
  fill("E5");
  doc().selection = Selection::at(cell("A1"));
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "formulas"}}),
            (Json{{"count", 4}, {"selection", "B2:B4,C2"}}));
  EXPECT_EQ(doc().selection.active, cell("B2"));

  doc().selection = Selection::at(cell("A1"));
  EXPECT_EQ(ok("edit.goToSpecial", Json::object())["count"], 11)
      << "blanks of the used range B2:E5";
  doc().selection = Selection{cell("A1"), cell("A1"), {range("A1:C3")}};
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "blanks"}})["count"], 6);
  doc().selection = Selection{cell("A1"), cell("A1"), {range("A1"), range("E5")}};
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "constants"}}),
            (Json{{"count", 1}, {"selection", "E5"}}))
      << "two ranges scan the rectangle holding both";

  EXPECT_EQ(fails("edit.goToSpecial", {{"kind", "errors"}}), "No cells were found.");
  EXPECT_EQ(fails("edit.goToSpecial", {{"kind", "sparkles"}}),
            "invalid parameters for `edit.goToSpecial`: unknown kind `sparkles`");
  doc().selection = Selection{cell("A1"), cell("A1"), {range("A1:D1000001")}};
  EXPECT_EQ(fails("edit.goToSpecial", {{"kind", "blanks"}}),
            "invalid parameters for `edit.goToSpecial`: range too large");
  EXPECT_EQ(doc().selection.a1(), "A1:D1000001") << "failures leave the selection";

  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "lastCell"}}),
            (Json{{"active", "E5"}, {"selection", "E5"}}));
  doc().selection = Selection::at(cell("B3"));
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "currentRegion"}}), (Json{{"selection", "B2:C4"}}));
  doc().wb_switch_sheet(1);
  EXPECT_EQ(ok("edit.goToSpecial", {{"kind", "lastCell"}})["selection"], "A1") << "an empty sheet";
}

TEST(Coalesce, MergesVerticalRunsOnly) {
  EXPECT_EQ(coalesce({cell("A1"), cell("B1"), cell("C1")}),
            (std::vector<RangeRef>{range("A1"), range("B1"), range("C1")}));
  EXPECT_EQ(coalesce({cell("A3"), cell("A1"), cell("A2")}), std::vector<RangeRef>{range("A1:A3")});
  EXPECT_TRUE(coalesce({}).empty());
  std::vector<CellRef> spread;
  for (std::uint32_t i = 0; i < 2100; ++i) spread.push_back({0, i});
  EXPECT_EQ(coalesce(spread).size(), 2000u);
}

}  // namespace
}  // namespace tabrix::engine::cmd::edit
