#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tabrix/engine/cmd/edit_cell.hpp"
#include "tabrix/engine/cmd/edit_hooks.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::edit {
namespace {

class CellEntry : public ::testing::Test {
 protected:
  void SetUp() override { s.new_workbook(); }
  DocState& doc() { return s.docs[s.active]; }
  model::Workbook& wb() { return doc().workbook_mut(); }
  model::Sheet& sheet() { return *wb().sheet_mut(0); }
  const model::Cell* at(const char* a1) {
    const auto c = core::CellRef::parse(a1);
    return doc().workbook->sheet(0)->cells.get(*c);
  }
  std::uint32_t style_coded(std::string_view code) {
    return wb().styles.derive(0, [&](model::Style& st) {
      model::set_num_fmt(st, model::NumFmt::make(code), std::nullopt);
    });
  }
  std::string code_at(const char* a1) {
    const model::Cell* c = at(a1);
    return std::string(doc().workbook->styles.get(c ? c->style : 0).num_fmt.text());
  }
  Result run(std::string_view id, Json params) { return s.execute_input(id, std::move(params)); }
  Session s;
};

// --- Typed input ------------------------------------------------------------------------

struct InputCase {
  const char* input;
  const char* preset;   // the target's number format before the entry
  const char* formula;  // expected formula text; null: no formula
  Json value;           // expected value when there is no formula
  const char* code;     // expected number format afterwards
  const char* why;
};

TEST_F(CellEntry, TypedInputFollowsTheCheckOrder) {
  const InputCase cases[] = {
      {"00123", "@", nullptr, "00123", "@", "a text cell takes everything as typed"},
      {"=1+1", "@", nullptr, "=1+1", "@", "not even a formula in a text cell"},
      {"00123", "General", nullptr, 123, "General", "a General cell reads the number"},
      {"-A1", "General", "-A1", nullptr, "General", "sign and letter start a formula"},
      {"+SUM(A2:A3", "General", "+SUM(A2:A3)", nullptr, "General", "and the parenthesis is closed"},
      {"-5", "General", nullptr, -5, "General", "a signed number stays a number"},
      {"-", "General", nullptr, "-", "General", "a lone sign is text"},
      {"=SUM(A2:A3", "General", "SUM(A2:A3)", nullptr, "General", "closing parenthesis appended"},
      {"12", "0.0%", nullptr, 0.12, "0.0%", "percent entry divides whole numbers"},
      {"0.3", "0.0%", nullptr, 0.3, "0.0%", "below 1 is already a fraction"},
      {"12%", "0.0%", nullptr, 0.12, "0.0%", "a typed % is converted once, by the parser"},
      {"12%", "General", nullptr, 0.12, "0%", "implied format over General"},
      {"1/2/2024", "0.00", nullptr, 45293, "0.00", "an existing format wins"},
      {"1/2/2024", "General", nullptr, 45293, "m/d/yyyy", "a date implies its format"},
      {"=today()", "General", "TODAY()", nullptr, "m/d/yyyy", "date formulas imply a date"},
      {"=NOW()", "General", "NOW()", nullptr, "m/d/yyyy h:mm", ""},
      {"=TIME(1,2,3)", "General", "TIME(1,2,3)", nullptr, "h:mm AM/PM", ""},
      {"=TODAY()+1", "General", "TODAY()+1", nullptr, "m/d/yyyy", "only the start counts"},
      {"=1+TODAY()", "General", "1+TODAY()", nullptr, "General", "only the start counts"},
      {"=TODAY()", "0.00", "TODAY()", nullptr, "0.00", "an existing format wins"},
      {"=FOO(1,2,3)", "General", "FOO(1,2,3)", nullptr, "General", "unknown names pass the count"},
  };
  for (const InputCase& c : cases) {
    SCOPED_TRACE(testing::Message() << c.input << " in " << c.preset << ": " << c.why);
    sheet().set_cell(0, 0, model::Cell(core::Value(), style_coded(c.preset)));
    model::Workbook& w = wb();
    auto cell = cell::input_to_cell(c.input, 0, 0, 0, w);
    ASSERT_TRUE(cell) << cell.error().text();
    ASSERT_TRUE(cell->has_value());
    const model::Cell& got = **cell;
    if (c.formula) {
      ASSERT_TRUE(got.has_formula());
      EXPECT_EQ(got.formula()->text(), c.formula);
      EXPECT_TRUE(got.value.is_empty());
    } else {
      ASSERT_FALSE(got.has_formula());
      if (c.value.is_string())
        EXPECT_EQ(got.value, core::Value::text(c.value.get<std::string>()));
      else
        EXPECT_DOUBLE_EQ(got.value.as_number(), c.value.get<double>());
    }
    EXPECT_EQ(w.styles.get(got.style).num_fmt.text(), c.code);
  }
}

TEST_F(CellEntry, EmptyInputAndLineFeeds) {
  model::Workbook& w = wb();
  auto none = cell::input_to_cell("", 0, 0, 0, w);
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value()) << "nothing stays in an unformatted cell";
  const std::uint32_t bold = w.styles.derive(0, [](model::Style& st) { st.font.bold = true; });
  sheet().set_cell(1, 0, model::Cell(core::Value::number(1), bold));
  auto kept = cell::input_to_cell("", 0, 1, 0, wb());
  ASSERT_TRUE(kept && kept->has_value());
  EXPECT_EQ((*kept)->style, bold);
  EXPECT_TRUE((*kept)->value.is_empty());

  auto two = cell::input_to_cell("a\nb", 0, 2, 0, wb());
  ASSERT_TRUE(two && two->has_value());
  EXPECT_TRUE(wb().styles.get((*two)->style).align.wrap);
  const std::uint32_t text = style_coded("@");
  sheet().set_cell(3, 0, model::Cell(core::Value(), text));
  auto as_text = cell::input_to_cell("a\nb", 0, 3, 0, wb());
  ASSERT_TRUE(as_text && as_text->has_value());
  EXPECT_EQ((*as_text)->style, text) << "a text cell keeps its style";
}

TEST_F(CellEntry, FormulaRefusalsAddNothing) {
  const struct {
    std::string input;
    std::string starts;
  } cases[] = {
      {"=1+*", "There's a problem with this formula: "},
      {"=VLOOKUP(1)",
       "VLOOKUP has too few arguments. Use VLOOKUP(lookup_value, table_array, col_index_num, "
       "[range_lookup])"},
      {"=ABS(1,2)", "ABS has too many arguments. Use ABS("},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const std::uint32_t styles = doc().workbook->styles.size();
    auto r = run("cell.set", Json{{"cell", "A1"}, {"input", c.input}});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text().substr(0, c.starts.size()), c.starts) << r.error().text();
    EXPECT_EQ(at("A1"), nullptr);
    EXPECT_EQ(doc().workbook->styles.size(), styles);
    EXPECT_TRUE(doc().undo.empty());
  }
}

TEST(JsonToInput, EveryKind) {
  const std::pair<Json, std::string> cases[] = {
      {nullptr, ""},
      {true, "TRUE"},
      {false, "FALSE"},
      {3, "3"},
      {-7, "-7"},
      {0.1, "0.1"},
      {1e21, "1e+21"},
      {"=A1", "=A1"},
      {Json::array({1, "a"}), "[1,\"a\"]"},
      {Json{{"k", 1}}, "{\"k\":1}"},
  };
  for (const auto& [json, text] : cases) EXPECT_EQ(cell::json_to_input(json), text) << json.dump();
}

// --- Entry commands -----------------------------------------------------------------------

TEST_F(CellEntry, SetAnswersTheRecalculatedValue) {
  auto r = run("cell.set", Json{{"cell", "B2"}, {"input", "=1+1"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (Json{{"cell", "B2"}, {"value", "2"}}));
  EXPECT_EQ(*run("cell.set", Json{{"cell", "C1"}, {"value", 3}}),
            (Json{{"cell", "C1"}, {"value", "3"}}));
  EXPECT_EQ(at("C1")->value, core::Value::number(3));
  EXPECT_EQ((*run("cell.set", Json{{"cell", "C2"}, {"value", true}}))["value"], "TRUE");
  EXPECT_EQ((*run("cell.set", Json{{"cell", "C3"}, {"input", "x"}, {"value", "y"}}))["value"], "x")
      << "input wins over value";
  for (const char* id : {"cell.set", "cell.enter"}) {
    auto missing = run(id, Json{{"cell", "A1"}});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().text(),
              "invalid parameters for `cell.set`: missing `input` (or `value`)");
  }
}

TEST_F(CellEntry, EntryRefusals) {
  const std::pair<const char*, Json> cases[] = {
      {"cell.enter", Json{{"input", "=1"}, {"array", true}}},
      {"cell.editText", Json{{"input", 5}}},
      {"cell.editText", Json{{"input", "x"}, {"array", true}}},
  };
  const char* texts[] = {
      "invalid parameters for `cell.enter`: Array entry uses cell.set.",
      "invalid parameters for `cell.editText`: missing string `input`",
      "invalid parameters for `cell.editText`: array entry uses cell.set",
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    auto r = run(cases[i].first, cases[i].second);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), texts[i]);
  }
  sheet().protection = model::SheetProtection{};
  auto locked = run("cell.set", Json{{"cell", "A1"}, {"input", "1"}});
  ASSERT_FALSE(locked);
  EXPECT_EQ(locked.error().text(), kProtectedSheet);
}

TEST_F(CellEntry, ArrayEntryTakesTheSelectedRangeAndClearsIt) {
  const std::uint32_t bold = wb().styles.derive(0, [](model::Style& st) { st.font.bold = true; });
  sheet().set_cell(1, 1, model::Cell(core::Value::number(9), bold));  // B2
  doc().selection = Selection{{0, 0}, {0, 0}, {*core::RangeRef::parse("A1:B2")}};
  auto r = run("cell.set", Json{{"cell", "A1"}, {"input", "={1,2;3,4}"}, {"array", true}});
  ASSERT_TRUE(r) << r.error().text();
  ASSERT_TRUE(at("A1")->has_formula());
  EXPECT_EQ(at("A1")->formula()->array, core::RangeRef::parse("A1:B2"));
  ASSERT_NE(at("B2"), nullptr);
  EXPECT_EQ(at("B2")->style, bold) << "cleared cells keep their style";
  EXPECT_FALSE(at("B2")->has_formula());

  ASSERT_TRUE(run("cell.set", Json{{"cell", "D4"}, {"input", "=1"}, {"array", true}}));
  EXPECT_EQ(at("D4")->formula()->array, core::RangeRef::parse("D4")) << "outside the selection";

  sheet().tables.push_back(model::Table{});
  sheet().tables.back().range = *core::RangeRef::parse("B1:C3");
  auto refused = run("cell.set", Json{{"cell", "A1"}, {"input", "=1"}, {"array", true}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Multi-cell array formulas aren't allowed in tables.");
}

std::vector<std::pair<std::size_t, core::CellRef>> grown;
std::expected<void, EngineError> record_growth(model::Workbook&, std::size_t sheet,
                                               std::uint32_t row, std::uint32_t col) {
  grown.emplace_back(sheet, core::CellRef{row, col});
  return {};
}

TEST_F(CellEntry, OnlyDirectEntryIntoAFreeCellGrowsATable) {
  const auto previous = insert::table_edit::adjacent::set_grow(record_growth);
  grown.clear();
  sheet().tables.push_back(model::Table{});
  sheet().tables.back().range = *core::RangeRef::parse("A1:B3");
  sheet().set_value(5, 0, core::Value::number(1));  // A6 occupied
  ASSERT_TRUE(run("cell.enter", Json{{"cell", "A4"}, {"input", "x"}}));
  ASSERT_TRUE(run("cell.set", Json{{"cell", "A5"}, {"input", "x"}}));
  ASSERT_TRUE(run("cell.enter", Json{{"cell", "A6"}, {"input", "x"}}));
  ASSERT_TRUE(run("cell.enter", Json{{"cell", "A7"}, {"input", ""}}));
  insert::table_edit::adjacent::set_grow(previous);
  ASSERT_EQ(grown.size(), 1U);
  EXPECT_EQ(grown[0].second, (core::CellRef{3, 0}));
}

TEST_F(CellEntry, SingleCellWritesExtendTheAutoFilter) {
  sheet().autofilter = model::AutoFilter{*core::RangeRef::parse("A1:B3"), {}};
  ASSERT_TRUE(run("cell.set", Json{{"cell", "C4"}, {"input", "x"}}));
  EXPECT_EQ(doc().workbook->sheet(0)->autofilter->range, core::RangeRef::parse("A1:B3"));
  ASSERT_TRUE(run("cell.set", Json{{"cell", "B4"}, {"input", "x"}}));
  EXPECT_EQ(doc().workbook->sheet(0)->autofilter->range, core::RangeRef::parse("A1:B4"));
  ASSERT_TRUE(run("range.setValues", Json{{"range", "A5"}, {"values", Json::array({1})}}));
  EXPECT_EQ(doc().workbook->sheet(0)->autofilter->range, core::RangeRef::parse("A1:B5"));
}

TEST_F(CellEntry, EditTextKeepsRunsOfUnchangedCharacters) {
  ASSERT_TRUE(run("cell.editText", Json{{"cell", "A1"}, {"input", "plain"}}));
  EXPECT_EQ(at("A1")->value, core::Value::text("plain"));
  ASSERT_TRUE(run("cell.editText", Json{{"cell", "A1"}, {"input", "12"}}));
  EXPECT_EQ(at("A1")->value, core::Value::number(12)) << "numbers use normal entry";
}

TEST_F(CellEntry, SetValuesConvertsAndReports) {
  auto on =
      run("range.setValues",
          Json{{"range", "A1"}, {"values", Json::parse(R"([["5", "=A1", "x", null, true]])")}});
  ASSERT_TRUE(on) << on.error().text();
  EXPECT_EQ(*on, Json::parse(R"({"cells": 5, "convertedCount": 1,
      "converted": [{"cell": "A1", "input": "5", "stored": "5"}]})"));
  EXPECT_TRUE(at("B1")->has_formula());
  auto off = run("range.setValues", Json{{"range", "A2"},
                                         {"parse", false},
                                         {"values", Json::parse(R"([["5", "=A1", "a\nb"]])")}});
  ASSERT_TRUE(off);
  EXPECT_EQ((*off)["convertedCount"], 0);
  EXPECT_EQ(at("A2")->value, core::Value::text("5"));
  EXPECT_TRUE(at("B2")->has_formula());
  EXPECT_TRUE(doc().workbook->styles.get(at("C2")->style).align.wrap);

  Json rows = Json::array();
  for (int i = 0; i < 25; ++i) rows.push_back(Json::array({std::to_string(i)}));
  rows[0][0] = std::string(40, '7');
  auto many = run("range.setValues", Json{{"range", "D1"}, {"values", rows}});
  ASSERT_TRUE(many);
  EXPECT_EQ((*many)["convertedCount"], 25);
  ASSERT_EQ((*many)["converted"].size(), 20U);
  EXPECT_EQ((*many)["converted"][0]["input"], std::string(32, '7') + "\u2026");

  auto edge = run("range.setValues", Json{{"range", "XFC1"}, {"values", Json::parse("[[1,2,3]]")}});
  ASSERT_TRUE(edge);
  EXPECT_EQ((*edge)["cells"], 2) << "past column XFD is skipped";
}

TEST_F(CellEntry, SetValuesRefusals) {
  const std::pair<Json, const char*> cases[] = {
      {Json{{"range", "A1"}}, "missing `values` (array of rows)"},
      {Json{{"values", 5}}, "missing `values` (array of rows)"},
      {Json{{"values", Json::array()}, {"parse", "yes"}}, "parse \"yes\": true or false"},
  };
  for (const auto& [params, text] : cases) {
    auto r = run("range.setValues", params);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text(), std::string("invalid parameters for `range.setValues`: ") + text);
  }
}

TEST_F(CellEntry, FillShiftsFormulasAndSkipsFilteredRows) {
  doc().selection = Selection::at({0, 1});  // B1 active
  ASSERT_TRUE(run("range.fill", Json{{"range", "B1:B3"}, {"input", "=A1"}}));
  EXPECT_EQ(at("B1")->formula()->text(), "A1");
  EXPECT_EQ(at("B2")->formula()->text(), "A2");
  EXPECT_EQ(at("B3")->formula()->text(), "A3");

  model::Sheet& sh = sheet();
  sh.autofilter = model::AutoFilter{*core::RangeRef::parse("B1:B3"), {model::FilterColumn{}}};
  sh.rows[1].hidden = true;  // row 2, hidden by the filter
  const auto r = run("range.fill", Json{{"range", "B1:B3"}, {"input", "7"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, Json());
  EXPECT_EQ(at("B2")->formula()->text(), "A2") << "a filtered row keeps its content";
  EXPECT_EQ(at("B3")->value, core::Value::number(7));

  const std::uint32_t bold = wb().styles.derive(0, [](model::Style& st) { st.font.bold = true; });
  sheet().set_cell(0, 3, model::Cell(core::Value::number(4), bold));
  ASSERT_TRUE(run("range.fill", Json{{"range", "D1"}}));
  ASSERT_NE(at("D1"), nullptr);
  EXPECT_TRUE(at("D1")->value.is_empty());
  EXPECT_EQ(at("D1")->style, bold) << "no input clears contents, keeps formats";
}

TEST_F(CellEntry, FillBudgetCoversAllRangesTogether) {
  auto r = run("range.fill", Json{{"range", "A1:B800000,C1:D800000"}, {"input", "1"}});
  // Each range alone is within the budget; together they are not.
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "invalid parameters for `range.fill`: range too large");
}

TEST_F(CellEntry, BeginEditAsksTheInterfaceOnly) {
  auto r = run("edit.beginEdit", Json::object());
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, Json());
  ASSERT_EQ(s.ui_requests.size(), 1U);
  EXPECT_TRUE(doc().undo.empty());
}

// --- Undo and redo --------------------------------------------------------------------------

TEST_F(CellEntry, StepCounts) {
  const std::pair<Json, std::size_t> cases[] = {
      {Json{{"steps", 3}}, 0},   {Json{{"steps", 0}}, 1},   {Json{{"steps", -1}}, 1},
      {Json{{"steps", 2.0}}, 1}, {Json{{"steps", "2"}}, 1}, {Json::object(), 1},
  };
  for (const auto& [params, left] : cases) {
    SCOPED_TRACE(params.dump());
    doc().undo.clear();
    ASSERT_TRUE(run("cell.set", Json{{"cell", "A1"}, {"input", "1"}}));
    const std::string older = doc().undo.back().label;
    ASSERT_TRUE(run("cell.set", Json{{"cell", "A1"}, {"input", "2"}}));
    const std::uint64_t runs = doc().history_runs;
    auto r = run("edit.undo", params);
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(doc().undo.size(), left);
    EXPECT_EQ(*r, (Json{{"undo", older}}));
    EXPECT_EQ(doc().history_runs, runs + 1);
  }
}

TEST_F(CellEntry, RedoKeepsTheSelectionUndoRestored) {
  doc().selection = Selection::at({4, 4});
  ASSERT_TRUE(run("cell.set", Json{{"cell", "A1"}, {"input", "1"}}));
  const WorkbookRef after = doc().workbook;
  doc().selection = Selection::at({7, 7});
  ASSERT_TRUE(run("edit.undo", Json::object()));
  EXPECT_EQ(doc().selection, Selection::at({4, 4}));
  EXPECT_EQ(at("A1"), nullptr);
  ASSERT_TRUE(run("edit.redo", Json::object()));
  EXPECT_TRUE(doc().workbook.same(after));
  EXPECT_EQ(doc().selection, Selection::at({4, 4}));
}

TEST_F(CellEntry, UndoKeepsTheWatchList) {
  ASSERT_TRUE(run("cell.set", Json{{"cell", "A1"}, {"input", "1"}}));
  model::DefinedName watch;
  watch.name = "_pv_watch";
  watch.formula = "\"A1\"";
  watch.hidden = true;
  wb().names.push_back(watch);
  ASSERT_TRUE(run("edit.undo", Json::object()));
  ASSERT_EQ(doc().workbook->names.size(), 1U);
  EXPECT_EQ(doc().workbook->names[0], watch);
  EXPECT_EQ(at("A1"), nullptr);
}

}  // namespace
}  // namespace tabrix::engine::cmd::edit
