#include "tabrix/engine/cmd/inspect.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "a1.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {
namespace {

using test::cell;
using test::range;

class Inspect : public ::testing::Test {
 protected:
  void SetUp() override { s.new_workbook(); }
  Json run(const char* id, Json params = Json::object()) {
    auto r = s.execute_input(id, std::move(params));
    EXPECT_TRUE(r) << id << ": " << (r ? "" : r.error().text());
    return r ? *r : Json();
  }
  std::string fail(const char* id, Json params) {
    auto r = s.execute_input(id, std::move(params));
    EXPECT_FALSE(r) << id;
    return r ? std::string() : r.error().text();
  }
  void set(const char* at, const char* input) {
    ASSERT_TRUE(s.execute_input("cell.set", Json{{"cell", at}, {"input", input}}));
  }
  model::Sheet& sheet0() { return s.docs[s.active].workbook_mut().sheets[0].make_mut(); }
  Session s;
};

TEST(InspectValue, EveryKindInItsJsonForm) {
  using core::Value;
  EXPECT_EQ(cmd::inspect::value_json(Value()), Json(nullptr));
  EXPECT_EQ(cmd::inspect::value_json(Value::number(2.5)), Json(2.5));
  EXPECT_EQ(cmd::inspect::value_json(Value::number(std::nan(""))), Json(nullptr));
  EXPECT_EQ(cmd::inspect::value_json(Value::number(std::numeric_limits<double>::infinity())),
            Json(nullptr));
  EXPECT_EQ(cmd::inspect::value_json(Value::text("x")), Json("x"));
  EXPECT_EQ(cmd::inspect::value_json(Value::boolean(true)), Json(true));
  EXPECT_EQ(cmd::inspect::value_json(Value::error(core::CellError::Div0)),
            Json::parse(R"({"error":"#DIV/0!"})"));
  auto a = core::Array::make(
      2, 2, {Value::number(1), Value::text("b"), Value(), Value::error(core::CellError::NA)});
  EXPECT_EQ(cmd::inspect::value_json(Value::array(std::move(*a))),
            Json::parse(R"([[1.0,"b"],[null,{"error":"#N/A"}]])"));
}

TEST_F(Inspect, ReadCutsWholeLinesToTheUsedRange) {
  set("B2", "1");
  set("D5", "x");
  EXPECT_EQ(run("sheet.read", {{"range", "A:C"}})["range"], "B2:C5");
  const Json a = run("sheet.read", {{"range", "A:A"}});
  EXPECT_EQ(a, Json::parse(R"({"range":"A1","sheet":"Sheet1","values":[[null]]})"));
  EXPECT_EQ(run("sheet.read", {{"range", "1:3"}})["range"], "B2:D3");
  const Json all = run("sheet.read");
  EXPECT_EQ(all["range"], "B2:D5");
  EXPECT_EQ(all["values"][0][0], 1.0);
  EXPECT_EQ(all["values"][3][2], "x");
}

TEST_F(Inspect, ReadOfAnEmptySheet) {
  EXPECT_EQ(run("sheet.read").dump(), R"({"range":null,"values":[]})");
  // Whole columns of an empty sheet are not cut, so they are too large to read.
  EXPECT_EQ(fail("sheet.read", {{"range", "A:A"}}),
            "invalid parameters for `sheet.read`: range larger than 1,000,000 cells; read it in "
            "parts");
}

TEST_F(Inspect, ReadRefusesMoreThanAMillionCells) {
  const Json ok = run("sheet.read", {{"range", "A1:ALL1000"}});
  EXPECT_EQ(ok["values"].size(), 1000u);
  EXPECT_EQ(ok["values"][0].size(), 1000u);
  EXPECT_EQ(fail("sheet.read", {{"range", "A1:ALM1000"}}),
            "invalid parameters for `sheet.read`: range larger than 1,000,000 cells; read it in "
            "parts");
}

TEST_F(Inspect, ReadFormulasAndFormattedTexts) {
  set("A1", "2");
  set("B1", "=A1*3");
  set("C1", "hi");
  EXPECT_EQ(run("sheet.read", {{"range", "A1:C1"}, {"formulas", true}})["values"],
            Json::parse(R"([[2.0,"=A1*3","hi"]])"));
  // Only JSON true sets a flag.
  EXPECT_EQ(run("sheet.read", {{"range", "A1:C1"}, {"formulas", "yes"}})["values"],
            Json::parse(R"([[2.0,6.0,"hi"]])"));
  EXPECT_EQ(run("sheet.read", {{"range", "A1:C1"}, {"formatted", true}})["values"],
            Json::parse(R"([["2","6","hi"]])"));
  sheet0().show_formulas = true;
  EXPECT_EQ(run("sheet.read", {{"range", "A1:C1"}, {"formatted", true}})["values"],
            Json::parse(R"([["2","=A1*3","hi"]])"));
}

TEST_F(Inspect, ReadErrorsAndArrays) {
  set("A1", "=1/0");
  set("A2", "=SEQUENCE(2)");
  const Json v = run("sheet.read", {{"range", "A1:A3"}})["values"];
  EXPECT_EQ(v[0][0], Json::parse(R"({"error":"#DIV/0!"})"));
  EXPECT_EQ(v[1][0], 1.0);
  EXPECT_EQ(v[2][0], 2.0) << "spilled values read like stored ones";
}

TEST_F(Inspect, ReadErrorsOfTheParameterReaders) {
  EXPECT_EQ(fail("sheet.read", {{"sheet", "Nope"}}),
            "invalid parameters for `sheet`: no sheet named `Nope`");
  EXPECT_EQ(fail("sheet.read", {{"range", "A1:"}}),
            "invalid parameters for `range`: not a range: `A1:`");
}

TEST_F(Inspect, CellGetOfAFormulaCell) {
  set("A1", "4");
  set("B2", "=A1/8");
  const Json c = run("cell.get", {{"cell", "B2"}});
  EXPECT_EQ(c.size(), 13u);
  EXPECT_EQ(c["cell"], "B2");
  EXPECT_EQ(c["value"], 0.5);
  EXPECT_EQ(c["type"], "number");
  EXPECT_EQ(c["formula"], "=A1/8");
  EXPECT_EQ(c["text"], "0.5");
  EXPECT_EQ(c["input"], "=A1/8");
  EXPECT_EQ(c["picture"], nullptr);
  EXPECT_EQ(c["spilledFrom"], nullptr);
  EXPECT_EQ(c["spill"], nullptr);
  EXPECT_TRUE(c["style"].is_object());
  EXPECT_EQ(c["merge"], nullptr);
  EXPECT_EQ(c["comment"], nullptr);
  EXPECT_EQ(c["hyperlink"], nullptr);
}

TEST_F(Inspect, CellGetDefaultsToTheActiveCellAndKnowsSpillsAndMerges) {
  set("A1", "=SEQUENCE(3)");
  EXPECT_EQ(run("cell.get")["spill"], "A1:A3");
  const Json inside = run("cell.get", {{"cell", "A2"}});
  EXPECT_EQ(inside["spilledFrom"], "A1");
  EXPECT_EQ(inside["spill"], nullptr);
  EXPECT_EQ(inside["formula"], nullptr);
  EXPECT_EQ(inside["input"], "");
  sheet0().merges.push_back(range("C3:D4"));
  EXPECT_EQ(run("cell.get", {{"cell", "D4"}})["merge"], "C3:D4");
}

TEST_F(Inspect, CellGetOfAnUnstoredCellTakesTheRowStyle) {
  model::Workbook& wb = s.docs[s.active].workbook_mut();
  model::Style bold;
  bold.font.bold = true;
  const std::uint32_t id = wb.styles.intern(bold);
  wb.sheets[0].make_mut().rows[4].style = id;
  const Json c = run("cell.get", {{"cell", "C5"}});
  EXPECT_EQ(c["type"], "empty");
  EXPECT_EQ(c["input"], "");
  EXPECT_EQ(c["formula"], nullptr);
  EXPECT_EQ(c["style"]["font"]["bold"], true);
}

TEST_F(Inspect, CellGetRefusesACellOfAnotherSheet) {
  s.docs[s.active].workbook_mut().sheets.push_back(core::Shared<model::Sheet>::make("Other"));
  EXPECT_EQ(fail("cell.get", {{"cell", "Other!A1"}, {"sheet", "Sheet1"}}),
            "invalid parameters for `cell`: `Other!A1` for `cell` names a sheet other than the "
            "one this command works on");
  // Without "sheet" the cell's own prefix names the sheet read.
  EXPECT_EQ(run("cell.get", {{"cell", "Other!B1"}})["cell"], "B1");
  EXPECT_EQ(run("cell.get", {{"cell", "Other!A1"}, {"sheet", "Other"}})["cell"], "A1");
  EXPECT_EQ(fail("cell.get", {{"cell", "not a cell"}}),
            "invalid parameters for `cell`: invalid cell reference `not a cell` for `cell`");
}

TEST_F(Inspect, SelectionStatisticsCountEachVisibleCellOnce) {
  set("A1", "1");
  set("A2", "2");
  set("A3", "x");
  set("A4", "10");
  set("B1", "4");
  sheet0().rows[3].hidden = true;  // row 4
  DocState& d = s.docs[s.active];
  d.selection.ranges = {range("A1:A5"), range("A1:B2"), range("A:A")};
  EXPECT_EQ(run("selection.stats"),
            Json::parse(R"({"average":2.3333333333333335,"count":4,"max":4.0,"min":1.0,
                            "numeric":3,"sum":7.0})"));
  d.selection.ranges = {range("A3")};
  EXPECT_EQ(run("selection.stats"),
            Json::parse(R"({"average":null,"count":1,"max":0.0,"min":0.0,"numeric":0,
                            "sum":0.0})"));
}

TEST_F(Inspect, HistoryListsLabelsNewestFirst) {
  EXPECT_EQ(run("history.list").dump(), R"({"grouping":false,"redo":[],"undo":[]})");
  set("A1", "1");
  ASSERT_TRUE(s.execute_input("home.bold", Json::object()));
  ASSERT_TRUE(s.execute_input("edit.undo", Json::object()));
  EXPECT_EQ(run("history.list"),
            Json::parse(R"({"grouping":false,"redo":["Bold"],"undo":["Enter Cell"]})"));
  ASSERT_TRUE(s.group_begin("Batch"));
  EXPECT_EQ(run("history.list")["grouping"], true);
  EXPECT_EQ(s.docs[s.active].undo.size(), 1u) << "reading adds no undo step";
}

TEST_F(Inspect, DocumentOutline) {
  set("B2", "1");
  model::Workbook& wb = s.docs[s.active].workbook_mut();
  wb.names.push_back({"Total", std::nullopt, "Sheet1!$B$2", "", false});
  wb.names.push_back({"Local", 0, "1", "", false});
  model::Sheet& sh = wb.sheets[0].make_mut();
  sh.freeze = cell("A3");
  sh.tab_color = model::Color::from_rgb(0x1F4E79);
  sh.charts.push_back(model::Chart{
      R"({"id":7,"kind":"Line","title":"Sales","anchor":{"cell":{"row":2,"col":3}},
          "series":[{"trendlines":[{"kind":"Polynomial","order":2},"Linear"]},{}]})"});
  for (int i = 0; i < 22; ++i)
    ASSERT_TRUE(s.execute_input("cell.set", Json{{"cell", "C1"}, {"input", std::to_string(i)}}));
  ASSERT_TRUE(s.execute_input("selection.set", Json{{"range", "C1:C2,E5"}, {"active", "C2"}}));
  const Json d = run("document.inspect");
  EXPECT_EQ(d["trust"], "local");
  EXPECT_EQ(d["path"], nullptr);
  EXPECT_EQ(d["dirty"], true);
  EXPECT_EQ(d["activeSheet"], 0);
  EXPECT_EQ(d["selection"], "C1:C2,E5");
  EXPECT_EQ(d["activeCell"], "C2");
  EXPECT_EQ(d["calcMode"], "Automatic");
  EXPECT_EQ(d["mode"], "Ready");
  EXPECT_EQ(d["undo"].size(), 20u) << "at most the 20 newest labels";
  EXPECT_EQ(d["names"], Json::parse(R"([{"name":"Total","refersTo":"=Sheet1!$B$2","scope":null},
                                        {"name":"Local","refersTo":"=1","scope":0}])"));
  const Json& sheet = d["sheets"][0];
  EXPECT_EQ(sheet.size(), 21u);
  EXPECT_EQ(sheet["usedRange"], "B1:C2");
  EXPECT_EQ(sheet["freeze"], Json::parse("[2,0]"));
  EXPECT_EQ(sheet["tabColor"], "#1F4E79");
  EXPECT_EQ(sheet["visibility"], "Visible");
  EXPECT_EQ(sheet["charts"], Json::parse(R"j([{"at":"D3","id":7,"kind":"Line","series":2,
      "title":"Sales","trendlines":["Polynomial(2)","Linear"]}])j"));
}

TEST_F(Inspect, CommandListAndSearch) {
  const Json all = run("app.commands");
  ASSERT_EQ(all.size(), 491u);
  EXPECT_EQ(all.size(), cmd::table().size());
  EXPECT_EQ(run("app.commands", {{"search", 5}}).size(), 491u);
  const Json saves = run("app.commands", {{"search", "SAVE"}});
  ASSERT_FALSE(saves.empty());
  for (const Json& c : saves) {
    std::string hay = c["id"].get<std::string>() + " " + c["label"].get<std::string>();
    for (char& ch : hay) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(hay.find("save"), std::string::npos) << c.dump();
  }
  const Json read = run("app.commands", {{"search", "sheet.read"}});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_EQ(read[0]["label"], "Read Range");
  EXPECT_EQ(read[0]["enabled"], true);
  EXPECT_FALSE(read[0].contains("disabled_reason"));
}

TEST(InspectNoDocument, OnlyTheCommandListAnswers) {
  Session s;
  EXPECT_EQ(s.execute_input("app.commands", Json::object())->size(), 491u);
  for (const char* id :
       {"document.inspect", "sheet.read", "cell.get", "selection.stats", "history.list"}) {
    auto r = s.execute_input(id, Json::object());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(),
              fmt::format("command `{}` is not available right now: no workbook open", id));
  }
  const Json listed = *s.execute_input("app.commands", Json{{"search", "document.inspect"}});
  EXPECT_EQ(listed[0]["disabled_reason"], "no workbook open");
}

}  // namespace
}  // namespace tabrix::engine
