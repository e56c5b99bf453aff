#include "sheet_fixture.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/sheet.hpp"
#include "tabrix/model/color.hpp"

namespace tabrix::engine::cmd::sheet::tabs {
namespace {

class Tabs : public SheetBook {
 protected:
  // Sheets named as listed, the first the workbook's own.
  void sheets(std::initializer_list<const char*> names) {
    auto it = names.begin();
    wb_mut().sheet_mut(0)->name = *it++;
    for (; it != names.end(); ++it) add_sheet(*it);
  }
  std::string order() {
    std::string out;
    for (const auto& sh : wb().sheets) out += (out.empty() ? "" : ",") + sh->name;
    return out;
  }
  std::size_t active() { return wb().active_sheet; }
  void fresh() {
    s.docs.clear();
    s.new_workbook();
  }
};

TEST_F(Tabs, InsertNamesPlacesAndRenumbersScopes) {
  sheets({"Sheet1", "sheet2"});
  wb_mut().names.push_back({"Local", 1, "sheet2!$A$1", "", false});
  EXPECT_EQ(ok("home.insertSheet"), (Json{{"index", 1}, {"name", "Sheet3"}}));
  EXPECT_EQ(order(), "Sheet1,Sheet3,sheet2");
  EXPECT_EQ(active(), 1u);
  EXPECT_EQ(doc().selection, Selection::at({0, 0}));
  EXPECT_EQ(wb().names[0].scope, 2u) << "the scoped name stays with its sheet";
  EXPECT_EQ(ok("home.insertSheet", {{"name", "Last"}, {"before", 99}})["index"], 3);
  EXPECT_EQ(ok("home.insertSheet", {{"name", " Pad "}, {"before", 0}})["index"], 0);
  EXPECT_EQ(sheet(0).name, " Pad ");
  EXPECT_EQ(error("home.insertSheet", {{"name", "SHEET1"}}),
            "That name is already taken. Try a different one.");
  EXPECT_EQ(error("home.insertSheet", {{"name", "a/b"}}),
            "A sheet name can't contain any of these characters: : \\ / ? * [ ]");
  wb_mut().protected_structure = true;
  EXPECT_EQ(error("home.insertSheet", {{"name", "a/b"}}), std::string(kStructureProtected))
      << "protection is checked before the name";
}

TEST_F(Tabs, DeleteTurnsReferencesIntoErrorsAndShrinksSpans) {
  sheets({"North", "East", "West"});
  set("A1", "=East!A1+SUM(North:West!A1)", 0);
  set("B1", "=SUM(North:West!A1)", 0);
  wb_mut().names.push_back({"OnEast", 1, "East!$A$1", "", false});
  wb_mut().names.push_back({"Book", std::nullopt, "East!$A$1", "", false});
  wb_mut().names.push_back({"OnWest", 2, "West!$A$1", "", false});
  ok("home.deleteSheet", {{"sheet", "East"}});
  EXPECT_EQ(text("A1"), "=#REF!+SUM(North:West!A1)");
  ASSERT_EQ(wb().names.size(), 2u);
  EXPECT_EQ(wb().names[0].formula, "#REF!");
  EXPECT_EQ(wb().names[1].scope, 1u);
  ok("home.deleteSheet", {{"sheet", "West"}});
  EXPECT_EQ(text("B1"), "=SUM(North!A1)");
  EXPECT_EQ(error("home.deleteSheet"), std::string(kLastVisible));
}

TEST_F(Tabs, DeleteKeepsASensibleActiveSheet) {
  struct Case {
    std::size_t active, deleted, want;
  } cases[] = {{2, 0, 1}, {2, 2, 2}, {2, 3, 2}, {3, 3, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.active << " " << c.deleted);
    fresh();
    sheets({"A", "B", "C", "D"});
    wb_mut().active_sheet = c.active;
    ok("home.deleteSheet", {{"sheet", c.deleted}});
    EXPECT_EQ(active(), c.want);
  }
  fresh();
  sheets({"A", "B", "C"});
  sheet_mut(1).visibility = model::Visibility::Hidden;
  sheet_mut(2).visibility = model::Visibility::VeryHidden;
  EXPECT_EQ(error("home.deleteSheet", {{"sheet", 1}}), std::string(kLastVisible));
}

TEST_F(Tabs, DeleteIsRefusedWhereALockedFormulaWouldChange) {
  sheets({"Data", "Report"});
  set("A1", "=Data!A1", 1);
  sheet_mut(1).protection = model::SheetProtection{};
  EXPECT_EQ(error("home.deleteSheet", {{"sheet", "Data"}}), std::string(kProtectedSheet));
  EXPECT_EQ(order(), "Data,Report");
  sheet_mut(0).protection = model::SheetProtection{};
  sheet_mut(1).protection.reset();
  ok("home.deleteSheet", {{"sheet", "Data"}});
}

TEST_F(Tabs, RenameRewritesEveryText) {
  sheets({"Sheet1", "Sheet2", "Sheet3"});
  set("A1", "=Sheet1!A1+1", 1);
  set("A2", "=SUM(Sheet1:Sheet3!A1)", 1);
  set("A1", "=B1", 0);
  wb_mut().names.push_back({"Total", std::nullopt, "Sheet1!$A$1", "", false});
  model::QueryDefinition q;
  q.name = "Q";
  q.load = model::QueryLoad{"sheet1", "A1", std::nullopt};
  wb_mut().queries.push_back(q);
  sheet_mut(1).charts.push_back(model::Chart{
      R"({"id":1,"series":[{"values":"Sheet1!$B$2:$B$9","name":"\"Sales\"","categories":"not a ( formula"}],"pivot":"Sheet1!PivotTable1"})"});
  sheet_mut(1).hyperlinks[{4, 4}] = model::Hyperlink{"#Sheet1!A1", std::nullopt, false};
  ok("sheet.rename", {{"sheet", "Sheet1"}, {"name", "  Q1 Report  "}});
  EXPECT_EQ(sheet(0).name, "Q1 Report");
  EXPECT_EQ(text("A1", 1), "='Q1 Report'!A1+1");
  EXPECT_EQ(text("A2", 1), "=SUM('Q1 Report:Sheet3'!A1)");
  EXPECT_EQ(text("A1"), "=B1");
  EXPECT_EQ(wb().names[0].formula, "'Q1 Report'!$A$1");
  EXPECT_EQ(wb().queries[0].load->sheet, "Q1 Report");
  const Json chart = Json::parse(sheet(1).charts[0].json);
  EXPECT_EQ(chart["series"][0]["values"], "'Q1 Report'!$B$2:$B$9");
  EXPECT_EQ(chart["series"][0]["name"], "\"Sales\"");
  EXPECT_EQ(chart["series"][0]["categories"], "not a ( formula") << "kept as it was";
  EXPECT_EQ(chart["pivot"], "'Q1 Report'!PivotTable1");
  EXPECT_EQ(sheet(1).hyperlinks.at({4, 4}).target, "#'Q1 Report'!A1");
  ok("sheet.rename", {{"sheet", 0}, {"name", "q1 REPORT"}});
  EXPECT_EQ(text("A1", 1), "='q1 REPORT'!A1+1");
  EXPECT_EQ(error("sheet.rename", {{"sheet", 0}, {"name", "SHEET2"}}),
            "That name is already taken. Try a different one.");
  EXPECT_EQ(error("sheet.rename", {{"sheet", 0}, {"name", "   "}}), "A sheet name can't be blank.");
  EXPECT_EQ(error("sheet.rename", {{"sheet", 0}}),
            "invalid parameters for `sheet.rename`: missing `name`");
}

TEST_F(Tabs, MoveCarriesScopesAndSelections) {
  struct Case {
    const char* sheet;
    int to;
    const char* want;
  } cases[] = {{"A", 2, "B,C,A,D"}, {"D", 0, "D,A,B,C"}, {"B", 99, "A,C,D,B"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sheet);
    fresh();
    sheets({"A", "B", "C", "D"});
    wb_mut().names.push_back({"OnC", 2, "1", "", false});
    wb_mut().names.push_back({"OnMoved", *wb().sheet_index(c.sheet), "1", "", false});
    doc().sheet_selections.assign(4, Selection::at({0, 0}));
    doc().sheet_selections[*wb().sheet_index(c.sheet)] = Selection::at({6, 6});
    ok("sheet.move", {{"sheet", c.sheet}, {"to", c.to}});
    EXPECT_EQ(order(), c.want);
    EXPECT_EQ(sheet(*wb().names[0].scope).name, "C");
    EXPECT_EQ(sheet(*wb().names[1].scope).name, c.sheet);
    EXPECT_EQ(sheet(active()).name, c.sheet);
    EXPECT_EQ(doc().sheet_selections[active()], Selection::at({6, 6})) << "the selection follows";
  }
  for (const Json& to : {Json(-1), Json(1.5), Json("2")})
    EXPECT_EQ(error("sheet.move", {{"to", to}}),
              "invalid parameters for `sheet.move`: missing `to`");
}

TEST_F(Tabs, CopyNamesTwinsAndFreshIds) {
  sheets({"A", "B", "C"});
  set("A1", "=B!A1+A1", 1);
  wb_mut().names.push_back({"OnB", 1, "B!$A$1", "", false});
  model::Table t;
  t.name = "T";
  t.range = {{0, 0}, {3, 1}};
  sheet_mut(1).tables.push_back(t);
  model::Image img;
  img.id = 7;
  sheet_mut(1).images.push_back(img);
  ok("sheet.move", {{"sheet", "B"}, {"to", 0}, {"copy", true}});
  EXPECT_EQ(order(), "B (2),A,B,C");
  EXPECT_EQ(active(), 0u);
  EXPECT_EQ(text("A1", 0), "=B!A1+A1") << "the copy's formulas are the same text";
  EXPECT_TRUE(sheet(0).tables.empty());
  ASSERT_EQ(wb().names.size(), 2u);
  EXPECT_EQ(wb().names[0].scope, 2u);
  EXPECT_EQ(wb().names[1].scope, 0u);
  EXPECT_EQ(wb().names[1].formula, "'B (2)'!$A$1");
  EXPECT_NE(sheet(0).images[0].id, 7u) << "the copy's picture has an id of its own";
  ok("sheet.move", {{"sheet", "B"}, {"to", 0}, {"copy", true}});
  EXPECT_EQ(sheet(0).name, "B (3)");
  ok("sheet.move", {{"sheet", "A"}, {"to", 0}, {"copy", "true"}});
  EXPECT_EQ(sheet(0).name, "A") << "a text true moves";
}

TEST(CopyName, FitsIn31Characters) {
  model::Workbook wb;
  EXPECT_EQ(copy_name(wb, "Budget"), "Budget (2)");
  wb.sheets.push_back(core::Shared<model::Sheet>::make("Budget (2)"));
  EXPECT_EQ(copy_name(wb, "Budget"), "Budget (3)");
  EXPECT_EQ(copy_name(wb, "Budget (2)"), "Budget (2) (2)");
  const std::string thirty = "abcdefghijklmnopqrstuvwxyz0123";
  EXPECT_EQ(copy_name(wb, thirty), thirty.substr(0, 27) + " (2)");
  std::string blank27 = thirty;
  blank27[26] = ' ';
  EXPECT_EQ(copy_name(wb, blank27), thirty.substr(0, 26) + " (2)");
}

TEST_F(Tabs, HideUnhideColour) {
  sheets({"A", "B", "C"});
  ok("sheet.hide", {{"sheet", "A"}});
  EXPECT_EQ(active(), 1u);
  ok("sheet.hide", {{"sheet", "B"}});
  EXPECT_EQ(active(), 2u);
  EXPECT_EQ(error("sheet.hide", {{"sheet", "C"}}), std::string(kLastVisible));
  sheet_mut(1).visibility = model::Visibility::VeryHidden;
  ok("sheet.unhide");
  ASSERT_EQ(s.ui_requests.size(), 1u);
  EXPECT_EQ(s.ui_requests[0].dialog, "unhideSheet");
  EXPECT_EQ(s.ui_requests[0].params, (Json{{"sheets", {"A", "B"}}}));
  ok("sheet.unhide", {{"sheet", "B"}});
  EXPECT_EQ(sheet(1).visibility, model::Visibility::Visible);
  EXPECT_EQ(active(), 1u);
  ok("sheet.unhide", {{"sheet", "A"}});
  EXPECT_EQ(error("sheet.unhide"), "No sheets are hidden.");

  struct Colour {
    Json value;
    std::optional<model::Color> want;
  } colours[] = {
      {"#FF0000", model::Color::from_rgb(0xFF0000)},
      {"ff0000", model::Color::from_rgb(0xFF0000)},
      {"80FF0000", model::Color::from_rgb(0xFF0000)},
      {"None", std::nullopt},
      {"AUTOMATIC", std::nullopt},
      {"red", std::nullopt},
      {Json{{"theme", 4}, {"tint", -0.25}}, model::Color::from_theme(4, -250)},
      {Json{{"theme", 20}}, model::Color::from_theme(11, 0)},
      {Json{{"tint", 1}}, std::nullopt},
  };
  wb_mut().protected_structure = true;
  for (const Colour& c : colours) {
    SCOPED_TRACE(c.value.dump());
    sheet_mut(0).tab_color = model::Color::from_rgb(1);
    ok("sheet.tabColor", {{"sheet", 0}, {"color", c.value}});
    EXPECT_EQ(sheet(0).tab_color, c.want);
  }
  EXPECT_EQ(error("sheet.hide", {{"sheet", 0}}), std::string(kStructureProtected));
}

TEST_F(Tabs, ActivationRemembersSelectionsAndStaysClean) {
  sheets({"A", "B", "C"});
  doc().mark_saved();
  doc().selection = Selection::at({4, 4});
  EXPECT_EQ(ok("sheet.activate", {{"sheet", 2}}), (Json{{"name", "C"}, {"sheet", 2}}));
  EXPECT_EQ(doc().selection, Selection::at({0, 0}));
  ok("sheet.activate", {{"sheet", "a"}});
  EXPECT_EQ(doc().selection, Selection::at({4, 4}));
  EXPECT_FALSE(doc().is_dirty());
  EXPECT_EQ(error("sheet.activate", {{"sheet", 9}}),
            "invalid parameters for `sheet`: no such sheet");
  sheet_mut(1).visibility = model::Visibility::Hidden;
  ok("sheet.next");
  EXPECT_EQ(active(), 2u) << "hidden sheets are skipped";
  ok("sheet.next");
  EXPECT_EQ(active(), 2u) << "no wrapping";
  ok("sheet.previous");
  EXPECT_EQ(active(), 0u);
}

}  // namespace
}  // namespace tabrix::engine::cmd::sheet::tabs

namespace tabrix::engine::cmd::sheet {
namespace {

TEST(SheetCommandRows, RegisteredAsListed) {
  const char* ids[] = {"home.insertRows",        "home.insertColumns", "home.deleteRows",
                       "home.deleteColumns",     "sheet.moveColumns",  "home.insertCells",
                       "home.insertCopiedCells", "home.deleteCells",   "home.insertSheet",
                       "home.deleteSheet",       "sheet.rename",       "sheet.move",
                       "sheet.tabColor",         "sheet.hide",         "sheet.unhide",
                       "sheet.activate",         "sheet.next",         "sheet.previous"};
  const CommandSpec* first = find_command(ids[0]);
  ASSERT_NE(first, nullptr);
  for (std::size_t k = 0; k < std::size(ids); ++k) {
    SCOPED_TRACE(ids[k]);
    const CommandSpec* row = find_command(ids[k]);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row, first + k) << "rows stay in their listed order";
    EXPECT_NE(row->run, nullptr);
    EXPECT_TRUE(row->record);
    const std::string_view id = ids[k];
    EXPECT_EQ(row->changes_document,
              id != "sheet.activate" && id != "sheet.next" && id != "sheet.previous");
  }
  EXPECT_EQ(find_command("home.deleteRows")->shortcut, "Cmd+-");
  EXPECT_EQ(find_command("home.insertRows")->shortcut, "Ctrl+Shift+=");
  EXPECT_EQ(find_command("sheet.move")->label, "Move or Copy Sheet\u2026");
  Session s;
  s.new_workbook();
  EXPECT_EQ(find_command("home.insertCopiedCells")->available(s), "the clipboard is empty");
  EXPECT_EQ(find_command("home.insertSheet")->available(s), std::nullopt);
}

}  // namespace
}  // namespace tabrix::engine::cmd::sheet
