#include "sheet_fixture.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/cmd/sheet.hpp"

namespace tabrix::engine::cmd::sheet {
namespace {

using Cells = SheetBook;

model::Comment note() {
  model::Comment c;
  c.author = "me";
  c.text = "note";
  return c;
}

model::PivotTable pivot(const char* json) {
  model::PivotTable p;
  p.json = json;
  return p;
}

model::Table table(const char* range, bool header = true) {
  model::Table t;
  t.name = "T";
  t.range = *core::RangeRef::parse(range);
  t.header_row = header;
  for (std::uint64_t c = 0; c < t.range.col_count(); ++c) {
    model::TableColumn column;
    column.name = "C" + std::to_string(c + 1);
    t.columns.push_back(column);
  }
  return t;
}

TEST_F(Cells, BlocksShiftWithinTheirBand) {
  for (const char* a1 : {"A2", "D2", "D3", "D4", "B1", "B4", "B5"}) set(a1, a1);
  set("Z1", "=D2&B5&A5&SUM(B5:D5)");
  ok("home.deleteCells", {{"range", "B2:C3"}, {"shift", "left"}});
  EXPECT_EQ(text("B2"), "D2");
  EXPECT_EQ(text("B3"), "D3");
  EXPECT_EQ(text("D4"), "D4") << "rows outside the block stay";
  EXPECT_EQ(text("Z1"), "=B2&B5&A5&SUM(B5:D5)");
  ok("edit.undo");
  for (const Json& shift : {Json("up"), Json(), Json("Up")}) {
    SCOPED_TRACE(shift.dump());
    Json params{{"range", "B2:C3"}};
    if (!shift.is_null()) params["shift"] = shift;
    ok("home.deleteCells", params);
    EXPECT_EQ(text("B2"), "B4");
    EXPECT_EQ(text("B3"), "B5");
    EXPECT_EQ(text("A2"), "A2");
    ok("edit.undo");
  }
  ok("home.insertCells", {{"range", "B2:C3"}});
  EXPECT_EQ(text("B6"), "B4");
  EXPECT_EQ(text("Z1"), "=D2&B7&A5&SUM(B5:D5)") << "B5 moves; A5 and the wider B5:D5 stay";
  ok("home.insertCells", {{"range", "A3:C5"}, {"shift", "entireRow"}});
  EXPECT_EQ(text("A5"), "");
  EXPECT_EQ(text("D7"), "D4") << "whole rows inserted, as the row command would";
}

TEST_F(Cells, LineShiftsActOnTheTargetSheet) {
  add_sheet("Other");
  set("A5", "x", 1);
  ok("home.deleteCells", {{"range", "Other!A3:A4"}, {"shift", "row"}});
  EXPECT_EQ(text("A3", 1), "x");
  ok("home.insertCells", {{"range", "B1:C1"}, {"shift", "column"}, {"sheet", 1}});
  EXPECT_EQ(text("A3", 1), "x");
  set("B1", "b", 1);
  ok("home.insertCells", {{"range", "A1"}, {"shift", "column"}, {"sheet", 1}});
  EXPECT_EQ(text("C1", 1), "b");
}

TEST_F(Cells, PushingDataOffTheGrid) {
  set("B1048576", "v");
  EXPECT_EQ(error("home.insertCells", {{"range", "B2:C3"}}), std::string(kNonblankOffSheet));
  sheet_mut().cells.remove(core::kLastRow, 1);
  sheet_mut().set_style(core::kLastRow, 1, 1);
  ok("home.insertCells", {{"range", "B2:C3"}});
  EXPECT_EQ(sheet().cells.get(core::kLastRow, 1), nullptr) << "a style-only cell is dropped";
}

TEST_F(Cells, TablesAreNeverTorn) {
  struct Case {
    const char* table;
    const char* command;
    const char* range;
    const char* shift;
    bool ok;
  } cases[] = {
      {"A1:C10", "home.deleteCells", "B12:B13", "up", true},
      {"A1:C10", "home.deleteCells", "A5:C6", "up", true},
      {"A1:C10", "home.deleteCells", "B5:B6", "up", false},
      {"A1:C10", "home.deleteCells", "A1:C3", "up", false},
      {"A1:C10", "home.deleteCells", "A1:C10", "up", true},
      {"E1:G10", "home.insertCells", "B3", "right", false},
      {"E1:G10", "home.insertCells", "B1:B10", "right", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.table << " " << c.command << " " << c.range);
    sheet_mut().tables = {table(c.table)};
    auto r = run(c.command, {{"range", c.range}, {"shift", c.shift}});
    EXPECT_EQ(bool(r), c.ok) << (r ? "" : r.error().text());
    if (!r) {
      EXPECT_EQ(r.error().text(), std::string(kTableShift));
    } else {
      ok("edit.undo");
    }
  }
}

TEST(TableColumns, ComeAndGoInsideTheTable) {
  auto names = [](const model::Table& t) {
    std::string out;
    for (const auto& c : t.columns) out += (out.empty() ? "" : ",") + c.name;
    return out;
  };
  model::Table t = table("B1:D10");
  t.columns[0].name = "Name";
  t.columns[1].name = "Qty";
  t.columns[2].name = "Price";
  struct Case {
    std::uint32_t start, count;
    bool inserting;
    const char* extra;  // a column renamed first
    const char* want;
  } cases[] = {
      {2, 1, true, nullptr, "Name,Column4,Qty,Price"},
      {2, 1, true, "COLUMN4", "Name,Column5,Qty,COLUMN4"},
      {2, 2, true, nullptr, "Name,Column4,Column5,Qty,Price"},
      {1, 1, true, nullptr, "Name,Qty,Price"},
      {4, 1, true, nullptr, "Name,Qty,Price"},
      {2, 1, false, nullptr, "Name,Price"},
      {0, 3, false, nullptr, "Price"},
      {1, 3, false, nullptr, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.want);
    model::Table copy = t;
    if (c.extra) copy.columns[2].name = c.extra;
    shift_table_columns(copy, c.start, c.count, c.inserting);
    EXPECT_EQ(names(copy), c.want);
  }
}

TEST_F(Cells, FeaturesFollowLinesAndBlocks) {
  set("B1", "Name");
  set("C1", "Qty");
  set("D1", "Price");
  model::Sheet& sh = sheet_mut();
  sh.merges = {*core::RangeRef::parse("B2:B6"), *core::RangeRef::parse("D2:D6")};
  sh.comments[{4, 1}] = note();
  sh.cond_formats.push_back(model::CondFormat{
      R"({"ranges":[{"start":{"row":0,"col":0},"end":{"row":9,"col":0}},{"start":{"row":0,"col":2},"end":{"row":9,"col":2}}],"rule":{"Expression":{"formula":"A1>5"}},"priority":1,"stop_if_true":false})"});
  sh.tables = {table("B1:D10")};
  sh.sparklines.push_back(model::Sparkline{
      R"({"cell":{"row":4,"col":4},"source":"A1:A3","kind":"Line","color":"#000000","markers":false})"});
  sh.pivots.push_back(pivot(R"({"source":"=Sheet1!A1:D10","anchor":{"row":21,"col":0}})"));
  ok("home.deleteRows", {{"rows", "3:5"}});
  EXPECT_EQ(sheet().merges,
            (std::vector{*core::RangeRef::parse("B2:B3"), *core::RangeRef::parse("D2:D3")}));
  EXPECT_TRUE(sheet().comments.empty()) << "a note on a deleted row goes";
  EXPECT_TRUE(sheet().sparklines.empty());
  const Json pivot = Json::parse(sheet().pivots[0].json);
  EXPECT_EQ(pivot["anchor"], (Json{{"row", 18}, {"col", 0}}));
  EXPECT_EQ(pivot["source"], "Sheet1!A1:D7");
  ok("edit.undo");
  ok("home.insertColumns", {{"cols", "C"}});
  ASSERT_EQ(sheet().tables.size(), 1u);
  EXPECT_EQ(sheet().tables[0].range, *core::RangeRef::parse("B1:E10"));
  std::vector<std::string> names;
  for (const auto& c : sheet().tables[0].columns) names.push_back(c.name);
  ASSERT_EQ(names.size(), 4u);
  EXPECT_EQ(names[0], "Name");
  EXPECT_EQ(names[2], "Qty") << "the new column stands where it was inserted";
  EXPECT_EQ(names[3], "Price");
  ok("home.deleteColumns", {{"cols", "A"}});
  const Json cf = Json::parse(sheet().cond_formats[0].json);
  EXPECT_EQ(cf["ranges"].size(), 1u) << "column A's range went, column C's moved to B";
  ok("home.deleteColumns", {{"cols", "A:E"}});
  EXPECT_TRUE(sheet().tables.empty());
  EXPECT_TRUE(sheet().cond_formats.empty());
  sheet_mut().tables.clear();
  sheet_mut().comments[{4, 1}] = note();
  ok("home.insertCells", {{"range", "B1:B2"}});
  EXPECT_TRUE(sheet().comments.contains({6, 1}));
  ok("home.insertCells", {{"range", "A1:A2"}});
  EXPECT_TRUE(sheet().comments.contains({6, 1}));
}

// A rule that reads its own cell keeps reading it when the first row of its range goes.
TEST_F(Cells, RuleFormulasSeenFromTheFirstCell) {
  sheet_mut().cond_formats.push_back(model::CondFormat{
      R"({"ranges":[{"start":{"row":0,"col":0},"end":{"row":9,"col":0}}],"rule":{"CellIs":{"op":"Greater","a":"A1","b":"$B$5"}},"priority":1,"stop_if_true":false})"});
  model::Validation v;
  v.ranges = {*core::RangeRef::parse("C1:C10")};
  v.kind = model::ValidationKind::Custom;
  v.f1 = "C1<>\"\"";
  sheet_mut().validations.push_back(v);
  ok("home.deleteRows", {{"rows", "1"}});
  const Json cf = Json::parse(sheet().cond_formats[0].json);
  EXPECT_EQ(cf["ranges"][0],
            (Json{{"start", {{"row", 0}, {"col", 0}}}, {"end", {{"row", 8}, {"col", 0}}}}));
  EXPECT_EQ(cf["rule"]["CellIs"]["a"], "A1");
  EXPECT_EQ(cf["rule"]["CellIs"]["b"], "$B$4");
  EXPECT_EQ(sheet().validations[0].f1, "C1<>\"\"");
  ok("home.insertRows", {{"rows", "1:2"}});
  EXPECT_EQ(Json::parse(sheet().cond_formats[0].json)["rule"]["CellIs"]["a"], "A3");
}

TEST_F(Cells, AnchorsByMode) {
  model::Image size, only, fixed;
  size.anchor = {{1, 1}, 0, 0, 128, 9 * 20, model::AnchorMode::MoveAndSize};  // B2 to D11
  only.anchor = {{5, 1}, 0, 0, 10, 10, model::AnchorMode::MoveOnly};
  fixed.anchor = {{5, 1}, 0, 0, 10, 10, model::AnchorMode::Absolute};
  sheet_mut().images = {size, only, fixed};
  ok("home.deleteRows", {{"rows", "4:5"}});
  EXPECT_EQ(sheet().images[0].anchor.cell, (core::CellRef{1, 1}));
  EXPECT_FLOAT_EQ(sheet().images[0].anchor.height, 7 * 20);
  EXPECT_EQ(sheet().images[1].anchor.cell, (core::CellRef{3, 1}));
  EXPECT_FLOAT_EQ(sheet().images[1].anchor.height, 10);
  EXPECT_EQ(sheet().images[2].anchor.cell, (core::CellRef{5, 1}));
  ok("home.deleteRows", {{"rows", "4"}});
  EXPECT_EQ(sheet().images[1].anchor.cell, (core::CellRef{3, 1}))
      << "a deleted anchor row moves to the start";
  ok("home.insertRows", {{"rows", "1"}, {"count", 1048575}});
  EXPECT_EQ(sheet().images[1].anchor.cell.row, core::kLastRow) << "kept on the grid";
}

TEST_F(Cells, QueryOutputsFollowTheirTables) {
  sheet_mut().tables = {table("A5:B8")};
  model::QueryDefinition q;
  q.name = "Q";
  q.output = model::QueryOutput{"Sheet1", "A5:B8", "T", false};
  q.load = model::QueryLoad{"Sheet1", "A5", std::nullopt};
  wb_mut().queries = {q};
  ok("home.insertRows", {{"rows", "1"}});
  EXPECT_EQ(wb().queries[0].output->range, "A6:B9");
  EXPECT_EQ(wb().queries[0].load->cell, "A6");
  ok("home.deleteRows", {{"rows", "6:9"}});
  EXPECT_FALSE(wb().queries[0].output);
  EXPECT_FALSE(wb().queries[0].load);
}

TEST_F(Cells, MoveColumnsCarriesEverything) {
  set("B1", "b");
  set("C1", "c");
  set("D1", "d");
  set("E1", "e");
  set("Z1", "=B1&E1");
  sheet_mut().comments[{6, 2}] = note();
  model::LineInfo wide;
  wide.size = 99;
  sheet_mut().cols[1] = wide;
  EXPECT_EQ(ok("sheet.moveColumns", {{"cols", "B:C"}, {"before", 5}}), (Json{{"cols", "D:E"}}));
  EXPECT_EQ(text("B1"), "d");
  EXPECT_EQ(text("D1"), "b");
  EXPECT_EQ(text("E1"), "c");
  EXPECT_EQ(text("Z1"), "=D1&C1");
  EXPECT_TRUE(sheet().comments.contains({6, 4}));
  EXPECT_EQ(sheet().cols.at(3).size, 99);
  EXPECT_FALSE(sheet().cols.contains(1));
  EXPECT_EQ(doc().selection.ranges[0], *core::RangeRef::parse("D:E"));
  ok("edit.undo");
  EXPECT_EQ(text("B1"), "b");
  for (int before : {1, 2, 3})
    EXPECT_EQ(ok("sheet.moveColumns", {{"cols", "B:C"}, {"before", before}}),
              (Json{{"cols", "B:C"}}));
  EXPECT_EQ(ok("sheet.moveColumns", {{"cols", "E"}, {"before", 1}}), (Json{{"cols", "B:B"}}));
  EXPECT_EQ(text("B1"), "e");
  for (const Json& before : {Json(-1), Json(2.5), Json("3")})
    EXPECT_EQ(error("sheet.moveColumns", {{"cols", "B"}, {"before", before}}),
              "invalid parameters for `sheet.moveColumns`: missing `before`");
  EXPECT_EQ(
      error("sheet.moveColumns", {{"cols", "B:C"}, {"before", 16383}}),
      "invalid parameters for `sheet.moveColumns`: destination columns are outside the worksheet");
  set("XFD1", "x");
  EXPECT_EQ(error("sheet.moveColumns", {{"cols", "B"}, {"before", 9}}),
            "To prevent possible loss of data, columns cannot be shifted off of the worksheet.");
}

TEST_F(Cells, MergesCutByAMoveGo) {
  sheet_mut().merges = {*core::RangeRef::parse("B2:C2"), *core::RangeRef::parse("A3:B3")};
  ok("sheet.moveColumns", {{"cols", "B:C"}, {"before", 5}});
  EXPECT_EQ(sheet().merges, (std::vector{*core::RangeRef::parse("D2:E2")}));
}

// --- Insert Copied Cells through a stand-in paste -----------------------------------------

bool g_paste_fails = false;

// Copies the clipboard's block from its workbook to "at".
Result stand_in_paste(Session& s, const Json& params) {
  const Clipboard clip = *s.clipboard;
  auto at = cell_param(s, params, "at");
  if (!at) return std::unexpected(at.error());
  if (g_paste_fails) return std::unexpected(EngineError::message("paste refused"));
  const std::size_t target = *target_sheet(s, params);
  return tx::edit(s, [&](Ctx& ctx) -> Result {
    const model::Sheet& from = *clip.workbook->sheets[clip.sheet];
    std::vector<std::pair<core::CellRef, model::Cell>> cells;
    for (const auto& e : from.cells.iter_range(clip.range)) cells.emplace_back(e.at, e.cell);
    model::Sheet* to = *ctx.sheet_mut(target);
    for (auto& [pos, cell] : cells)
      to->cells.set(pos.row - clip.range.start.row + (*at)->row,
                    pos.col - clip.range.start.col + (*at)->col, std::move(cell));
    return Json{{"pasted", cells.size()}};
  });
}

class Copied : public SheetBook {
 protected:
  void SetUp() override {
    SheetBook::SetUp();
    static bool registered = false;
    if (!registered) {
      register_extra_command(
          {"test.paste", "Paste", {}, std::nullopt, "", has_clipboard, stand_in_paste, true, true});
      registered = true;
    }
    previous = set_paste_command("test.paste");
  }
  void TearDown() override { set_paste_command(previous); }
  void copy(const char* range, bool cut = false) {
    Clipboard c;
    c.workbook = doc().workbook;
    c.sheet = 0;
    const auto r = *core::RangeRef::parse(range);
    c.range = r.is_whole_rows() || r.is_whole_columns()
                  ? core::RangeRef{r.start, {std::min(r.end.row, 50u), std::min(r.end.col, 50u)}}
                  : r;
    c.mark[0] = r.start.row;
    c.mark[1] = r.start.col;
    c.mark[2] = r.end.row;
    c.mark[3] = r.end.col;
    c.window = doc().window_id;
    c.cut = cut;
    s.clipboard = c;
  }
  std::string_view previous;
};

TEST_F(Copied, WholeRowsAndBlocks) {
  for (int r = 1; r <= 8; ++r) set(("A" + std::to_string(r)).c_str(), std::to_string(r));
  copy("2:3");
  EXPECT_EQ(ok("home.insertCopiedCells", {{"at", "A6"}}), (Json{{"pasted", 2}}));
  EXPECT_EQ(text("A6"), "2");
  EXPECT_EQ(text("A7"), "3");
  EXPECT_EQ(text("A8"), "6");
  EXPECT_EQ(doc().selection.ranges[0], *core::RangeRef::parse("6:7"));
  EXPECT_FALSE(s.clipboard) << "the marquee ends";
  ok("edit.undo");
  EXPECT_EQ(text("A6"), "6") << "one undo step for the whole command";
  copy("A2:A3");
  EXPECT_EQ(error("home.insertCopiedCells", {{"at", "A5"}, {"shift", "up"}}),
            "invalid parameters for `home.insertCopiedCells`: unknown `shift`: up (down or right)");
  copy("A2:A3");
  ok("home.insertCopiedCells", {{"at", "A5"}, {"shift", "down"}});
  EXPECT_EQ(text("A5"), "2");
  EXPECT_EQ(text("A7"), "5");
  copy("A1:A3");
  EXPECT_EQ(error("home.insertCopiedCells", {{"at", "A1048575"}}),
            "The copied cells don't fit on the sheet at this position.");
}

TEST_F(Copied, CutRowsMove) {
  for (int r = 1; r <= 10; ++r) set(("A" + std::to_string(r)).c_str(), std::to_string(r));
  copy("5:6", true);
  ok("home.insertCopiedCells", {{"at", "A2"}});
  const char* want[] = {"1", "5", "6", "2", "3", "4", "7"};
  for (int r = 0; r < 7; ++r) EXPECT_EQ(text(("A" + std::to_string(r + 1)).c_str()), want[r]) << r;
  EXPECT_EQ(doc().selection.ranges[0], *core::RangeRef::parse("2:3"));
  copy("2:4", true);
  EXPECT_EQ(error("home.insertCopiedCells", {{"at", "A3"}}),
            "The cut rows or columns can't be inserted inside themselves.");
  copy("B2:C3", true);
  EXPECT_EQ(
      error("home.insertCopiedCells", {{"at", "A3"}}),
      "Insert Cut Cells works on whole rows or columns; cut whole rows or columns, or use Paste.");
}

TEST_F(Copied, AFailingPasteLeavesNothing) {
  set("A1", "1");
  set("A3", "3");
  copy("1:1");
  const WorkbookRef before = doc().workbook;
  const std::size_t undo = doc().undo.size();
  g_paste_fails = true;
  EXPECT_EQ(error("home.insertCopiedCells", {{"at", "A3"}}), "paste refused");
  g_paste_fails = false;
  EXPECT_TRUE(doc().workbook.same(before));
  EXPECT_EQ(doc().undo.size(), undo) << "the insertion's undo entry went too";
  EXPECT_EQ(text("A3"), "3");
  ASSERT_TRUE(s.clipboard) << "the clipboard is put back";
  EXPECT_EQ(s.clipboard->mark[2], 0u);
}

}  // namespace
}  // namespace tabrix::engine::cmd::sheet
