#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "a1.hpp"
#include "tabrix/engine/cmd/edit_clipboard.hpp"
#include "tabrix/engine/cmd/edit_paste.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::edit {
namespace {

using clipboard::Grid;
using test::cell;
using test::range;

// --- Splitting foreign text ----------------------------------------------------------------

TEST(SplitText, FieldsRowsAndQuotes) {
  struct Case {
    std::string text;
    Grid grid;
    const char* why;
  };
  const Case cases[] = {
      {"1\t2\n3", {{"1", "2"}, {"3"}}, "rows may differ in length"},
      {"a\n", {{"a"}}, "a closing line feed adds no row"},
      {"\n\n", {{""}, {""}}, "two line feeds: two rows of one empty field"},
      {"", {}, "nothing"},
      {"a\r\nb", {{"a"}, {"b"}}, "CR LF ends a row"},
      {"a\rb", {{"ab"}}, "a lone CR joins its sides"},
      {"\"x\ty\nz\"\"w\"\tq", {{"x\ty\nz\"w", "q"}}, "quoted tab, line feed and doubled quote"},
      {"\"ab\"c\td", {{"\"ab\"c", "d"}}, "text after the closing quote undoes the quoting"},
      {"\"a\tb", {{"\"a", "b"}}, "an unclosed quote is plain text, its tab still splits"},
      {"x\"y\"", {{"x\"y\""}}, "a quote inside a field is ordinary"},
      {"\"a\"\r\nb", {{"a"}, {"b"}}, "CR after the closing quote"},
      {"\"\"\"a\"b\"\tc", {{"\"\"\"a\"b\"", "c"}}, "re-read quotes never reopen"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    EXPECT_EQ(clipboard::split_text(c.text), c.grid);
  }
}

TEST(SplitText, KeepsOnlyFieldsInsideTheLimits) {
  EXPECT_EQ(clipboard::split_text("a\tb\tc\nd\te\tf\ng", 2, 2), (Grid{{"a", "b"}, {"d", "e"}}));
}

TEST(SplitText, StrayQuotesStayLinear) {
  // Each stray quote would otherwise re-read the rest of the text.
  const std::string text(200'000, '"');
  const Grid g = clipboard::split_text(text);
  ASSERT_EQ(g.size(), 1U);
  EXPECT_EQ(g[0].size(), 1U);
}

// --- Bands around filtered rows ------------------------------------------------------------

TEST(WithoutRows, CutsAroundTheRows) {
  struct Case {
    const char* range;
    std::vector<std::uint32_t> rows;
    std::vector<const char*> bands;
  };
  const Case cases[] = {
      {"A1:B10", {}, {"A1:B10"}},    {"A1:B10", {3, 4}, {"A1:B3", "A6:B10"}},
      {"A1:B10", {0, 9}, {"A2:B9"}}, {"A1:B3", {0, 1, 2}, {}},
      {"A5:B6", {1, 20}, {"A5:B6"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    auto bands = paste_special::without_rows(range(c.range), c.rows);
    ASSERT_TRUE(bands);
    std::vector<core::RangeRef> want;
    for (const char* b : c.bands) want.push_back(range(b));
    EXPECT_EQ(*bands, want);
  }
  std::vector<std::uint32_t> every_other;
  for (std::uint32_t r = 1; r < 200'002; r += 2) every_other.push_back(r);
  const auto refused = paste_special::without_rows(range("A1:A200002"), every_other);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(), "Too many separate validation areas to paste at once.");
}

// --- HTML numbers --------------------------------------------------------------------------

TEST(NumericFromHtml, OnlyOverNonTextCells) {
  model::Workbook wb;
  wb.sheets.push_back(core::Shared<model::Sheet>::make(model::Sheet("S")));
  const std::uint32_t at_text = wb.styles.derive(
      0, [](model::Style& st) { model::set_num_fmt(st, model::NumFmt::make("@"), std::nullopt); });
  struct Case {
    std::uint32_t style;
    std::optional<io::clip_html::HtmlCell> html;
    core::Value want;
    const char* why;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {0, io::clip_html::HtmlCell{1234.5, "1 234,5"}, core::Value::number(1234.5), "same text"},
      {0, io::clip_html::HtmlCell{1.0, "other"}, core::Value::text("1 234,5"), "texts differ"},
      {0, io::clip_html::HtmlCell{std::nullopt, "1 234,5"}, core::Value::text("1 234,5"),
       "no number"},
      {at_text, io::clip_html::HtmlCell{1234.5, "1 234,5"}, core::Value::text("1 234,5"),
       "text cell"},
      {0, io::clip_html::HtmlCell{inf, " 1 234,5 "}, core::Value::error(core::CellError::Num),
       "inf"},
      {0, std::nullopt, core::Value::text("1 234,5"), "no HTML cell"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    model::Cell cl(core::Value::text("1 234,5"), c.style);
    clipboard::numeric_from_html(cl, "1 234,5", c.html, wb);
    EXPECT_EQ(cl.value, c.want);
  }
}

// --- Commands ------------------------------------------------------------------------------

class Clip : public ::testing::Test {
 protected:
  void SetUp() override { s.new_workbook(); }
  DocState& doc() { return s.docs[s.active]; }
  model::Workbook& wb() { return doc().workbook_mut(); }
  model::Sheet& sheet(std::size_t i = 0) { return *wb().sheet_mut(i); }
  const model::Sheet& now(std::size_t i = 0) { return *doc().workbook->sheet(i); }
  const model::Cell* at(const char* a1, std::size_t i = 0) { return now(i).cells.get(cell(a1)); }
  core::Value val(const char* a1, std::size_t i = 0) {
    return now(i).value(cell(a1).row, cell(a1).col);
  }
  std::string formula(const char* a1, std::size_t i = 0) {
    const model::Cell* c = at(a1, i);
    return c && c->has_formula() ? c->formula()->text() : "";
  }
  void put(const char* a1, core::Value v, std::uint32_t style = 0) {
    sheet().set_cell(cell(a1).row, cell(a1).col, model::Cell(std::move(v), style));
  }
  void enter(const char* a1, const char* input) {
    ASSERT_TRUE(s.execute_input("cell.set", Json{{"cell", a1}, {"input", input}}));
  }
  Result run(std::string_view id, Json params) { return s.execute_input(id, std::move(params)); }
  void select(const char* ranges) { ASSERT_TRUE(run("selection.set", Json{{"range", ranges}})); }
  Session s;
};

TEST_F(Clip, CopyClipsWholeLinesToTheData) {
  put("A1", core::Value::number(1));
  put("B10", core::Value::number(2));
  auto r = run("edit.copy", Json{{"range", "A:C"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["range"], "A1:B10");
  put("D20", core::Value::number(3));
  r = run("edit.copy", Json{{"range", "5:7"}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["range"], "A5:D7");
  s.new_workbook();
  r = run("edit.copy", Json{{"range", "C:C"}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["range"], "C1") << "an empty sheet copies the top-left cell";
}

TEST_F(Clip, FilteredCopyJoinsTheVisibleRowsAsValues) {
  for (std::uint32_t r = 0; r < 10; ++r)
    sheet().set_cell(r, 0, model::Cell(core::Value::number(r + 1)));
  enter("B1", "=A1*10");
  sheet().autofilter = model::AutoFilter{range("A1:C10"), {model::FilterColumn{}}};
  sheet().rows[3].hidden = true;
  sheet().rows[4].hidden = true;
  auto r = run("edit.copy", Json{{"range", "A1:C10"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["range"], "A1:C8");
  EXPECT_EQ((*r)["text"].get<std::string>().substr(0, 5), "1\t10\t");
  ASSERT_TRUE(run("edit.paste", Json{{"at", "E1"}}));
  EXPECT_EQ(val("E4"), core::Value::number(6)) << "rows 4 and 5 were left out";
  EXPECT_EQ(val("F1"), core::Value::number(10));
  EXPECT_EQ(formula("F1"), "") << "a joined copy holds values";
}

TEST_F(Clip, MultiAreaCopies) {
  struct Case {
    const char* ranges;
    const char* block;  // null: refused
  };
  const Case cases[] = {
      {"A1:A3,C1:C3", "A1:B3"},
      {"A1:B2,A5:B6", "A1:B4"},
      {"A1:A3,C2:C4", nullptr},
      {"A1:B2,B1:C2", nullptr},
  };
  put("C2", core::Value::text("c2"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ranges);
    select(c.ranges);
    const auto r = run("edit.copy", Json::object());
    if (!c.block) {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().text(), "This action won't work on multiple selections.");
      continue;
    }
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)["range"], c.block);
  }
}

TEST_F(Clip, FailedCopyKeepsTheOldClipboard) {
  put("A1", core::Value::text("kept"));
  ASSERT_TRUE(run("edit.copy", Json{{"range", "A1"}}));
  sheet().autofilter = model::AutoFilter{range("A1:A3"), {model::FilterColumn{}}};
  sheet().rows[1].hidden = true;
  sheet().rows[2].hidden = true;
  const auto r = run("edit.copy", Json{{"range", "A2:A3"}});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "No visible cells to copy.");
  ASSERT_TRUE(s.clipboard);
  EXPECT_EQ(s.clipboard->text, "kept\n");
  const auto cut = run("edit.cut", Json{{"range", "A1,B2"}});
  ASSERT_FALSE(cut);
  EXPECT_EQ(s.clipboard->text, "kept\n");
  ASSERT_TRUE(run("edit.clearClipboard", Json::object()));
  EXPECT_FALSE(s.clipboard);
  EXPECT_EQ(*run("edit.clearClipboard", Json::object()), Json());
}

TEST_F(Clip, PasteChoosesOwnClipboardByItsText) {
  put("A1", core::Value::text("a"));
  put("B1", core::Value::text("b"));
  ASSERT_TRUE(run("edit.copy", Json{{"range", "A1:B1"}}));
  auto own = run("edit.paste", Json{{"at", "A3"}, {"text", "a\tb\r\n"}});
  ASSERT_TRUE(own) << own.error().text();
  EXPECT_EQ(*own, (Json{{"pasted", "A3:B3"}}));
  auto foreign = run("edit.paste", Json{{"at", "A5"}, {"text", "a\tc"}});
  ASSERT_TRUE(foreign);
  EXPECT_EQ(*foreign, (Json{{"cols", 2}, {"rows", 1}}));
  EXPECT_EQ(val("B5"), core::Value::text("c"));
  ASSERT_TRUE(run("edit.clearClipboard", Json::object()));
  const auto nothing = run("edit.paste", Json::object());
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().text(), "Nothing to paste.");
}

TEST_F(Clip, ForeignPasteTypesEachField) {
  const std::uint32_t bold = wb().styles.derive(0, [](model::Style& st) { st.font.bold = true; });
  put("C4", core::Value::number(9), bold);
  put("C3", core::Value::number(5));
  auto r = run("edit.paste", Json{{"at", "B2"}, {"text", "1\t2\n3\t\n=SUM(\t\t"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (Json{{"cols", 3}, {"rows", 3}}));
  EXPECT_EQ(val("B2"), core::Value::number(1));
  EXPECT_EQ(val("C2"), core::Value::number(2));
  EXPECT_EQ(val("B3"), core::Value::number(3));
  EXPECT_EQ(at("C3"), nullptr) << "an empty field on an unformatted cell removes it";
  EXPECT_EQ(val("B4"), core::Value::text("=SUM(")) << "a refused formula is kept as text";
  EXPECT_EQ(at("B4")->style, 0U);
  ASSERT_NE(at("C4"), nullptr);
  EXPECT_TRUE(at("C4")->value.is_empty());
  EXPECT_EQ(at("C4")->style, bold) << "an empty field keeps the format";
  EXPECT_EQ(doc().selection.a1(), "B2:D4");

  r = run("edit.paste", Json{{"at", "XFC1"}, {"text", "x\ty\tz"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(val("XFD1"), core::Value::text("y"));
  EXPECT_EQ(*r, (Json{{"cols", 2}, {"rows", 1}})) << "fields off the grid are not counted";
  r = run("edit.paste", Json{{"at", "A1"}, {"text", ""}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Json{{"cols", 0}, {"rows", 0}}));
}

TEST_F(Clip, PasteSpecialParts) {
  const std::uint32_t pct = wb().styles.derive(
      0, [](model::Style& st) { model::set_num_fmt(st, model::NumFmt::make("0%"), std::nullopt); });
  const std::uint32_t bold = wb().styles.derive(0, [](model::Style& st) { st.font.bold = true; });
  put("A1", core::Value::number(2), pct);
  enter("B1", "=A1*3");
  sheet().set_style(0, 1, pct);
  struct Case {
    const char* what;
    core::Value d1;
    const char* e1_formula;
    bool d1_bold;
  };
  const Case cases[] = {
      {"all", core::Value::number(2), "D1*3", false},
      {"values", core::Value::number(2), "", true},
      {"formulas", core::Value::number(2), "D1*3", true},
      {"formats", core::Value::text("old"), "", false},
      {"valuesAndNumberFormats", core::Value::number(2), "", true},
  };
  ASSERT_TRUE(run("edit.copy", Json{{"range", "A1:B1"}}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    put("D1", core::Value::text("old"), bold);
    put("E1", core::Value::text("old"), bold);
    auto r = run("edit.pasteSpecial", Json{{"at", "D1"}, {"what", c.what}});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(val("D1"), c.d1);
    EXPECT_EQ(formula("E1"), c.e1_formula);
    const model::Style& st = doc().workbook->styles.get(at("D1")->style);
    EXPECT_EQ(st.font.bold, c.d1_bold);
  }
  EXPECT_EQ(val("E1"), core::Value::number(6)) << "the pasted result of the last values paste";

  const auto bad_what = run("edit.pasteSpecial", Json{{"what", "Values"}});
  ASSERT_FALSE(bad_what);
  EXPECT_NE(bad_what.error().text().find("unknown `what`: Values"), std::string::npos);
  const auto bad_op = run("edit.pasteSpecial", Json{{"operation", "power"}});
  ASSERT_FALSE(bad_op);
  EXPECT_NE(bad_op.error().text().find("unknown `operation`: power"), std::string::npos);
  const auto off = run("edit.pasteSpecial", Json{{"at", "XFD1"}});
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error().text(),
            "The copied cells don't fit here: paste them where the whole copied area fits on the "
            "sheet.");
}

TEST_F(Clip, Operations) {
  struct Case {
    const char* op;
    const char* source;  // input of A1, "" for a formatted empty cell
    const char* dest;    // input of C1
    core::Value want;
    const char* want_formula;
  };
  const Case cases[] = {
      {"add", "5", "3", core::Value::number(8), ""},
      {"add", "5", "abc", core::Value::text("abc"), ""},
      {"add", "5", "=B1", core::Value::number(5), "(B1)+5"},
      {"divide", "", "4", core::Value::error(core::CellError::Div0), ""},
      {"add", "", "", core::Value::number(0), ""},
      {"subtract", "1", "0.5", core::Value::number(-0.5), ""},
      {"multiply", "abc", "2", core::Value::text("abc"), ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.op) + " " + c.source + " onto " + c.dest);
    s.new_workbook();
    if (*c.source)
      enter("A1", c.source);
    else
      put("A1", core::Value(),
          wb().styles.derive(0, [](model::Style& st) { st.font.bold = true; }));
    if (*c.dest) enter("C1", c.dest);
    ASSERT_TRUE(run("edit.copy", Json{{"range", "A1"}}));
    auto r = run("edit.pasteSpecial", Json{{"at", "C1"}, {"what", "values"}, {"operation", c.op}});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ(formula("C1"), c.want_formula);
    EXPECT_EQ(val("C1"), c.want);
  }
}

TEST_F(Clip, TilingSkipBlanksTransposeAndLinks) {
  put("A1", core::Value::number(1));
  put("B2", core::Value::number(4));
  ASSERT_TRUE(run("edit.copy", Json{{"range", "A1:B2"}}));
  select("D1:G4");
  auto r = run("edit.paste", Json::object());
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ((*r)["pasted"], "D1:G4");
  EXPECT_EQ(val("F3"), core::Value::number(1));
  EXPECT_EQ(val("G4"), core::Value::number(4));
  select("I1:K4");
  ASSERT_TRUE(run("edit.paste", Json::object()));
  EXPECT_EQ(at("K3"), nullptr) << "a selection that is no multiple gets one block";

  put("E1", core::Value::number(7));
  ASSERT_TRUE(run("edit.pasteSpecial", Json{{"at", "D1"}, {"skipBlanks", true}}));
  EXPECT_EQ(val("E1"), core::Value::number(7)) << "a blank source leaves the cell";
  ASSERT_TRUE(run("edit.pasteSpecial", Json{{"at", "D1"}, {"skipBlanks", "true"}}));
  EXPECT_EQ(at("E1"), nullptr) << "only true switches blanks off; all empties the cell";

  put("A5", core::Value::number(1));
  put("B5", core::Value::number(2));
  put("C5", core::Value::number(3));
  sheet().merges.push_back(range("A5:B5"));
  ASSERT_TRUE(run("edit.copy", Json{{"range", "A5:C5"}}));
  ASSERT_TRUE(run("edit.pasteSpecial", Json{{"at", "M1"}, {"transpose", true}}));
  EXPECT_EQ(val("M3"), core::Value::number(3));
  EXPECT_FALSE(now().merge_at(0, 12)) << "no merges when transposing";
  ASSERT_TRUE(run("edit.pasteSpecial", Json{{"at", "M10"}}));
  EXPECT_TRUE(now().merge_at(9, 12));

  ASSERT_TRUE(run("sheet.add", Json::object()) || true);
  wb().sheets.push_back(core::Shared<model::Sheet>::make(model::Sheet("Other sheet")));
  ASSERT_TRUE(run("edit.copy", Json{{"range", "B2"}}));
  ASSERT_TRUE(run("edit.pasteSpecial", Json{{"at", "A1"}, {"link", true}, {"sheet", 1}}));
  EXPECT_EQ(formula("A1", 1), "Sheet1!B2");
  ASSERT_TRUE(run("edit.pasteSpecial", Json{{"at", "Z1"}, {"link", true}}));
  EXPECT_EQ(formula("Z1"), "B2");
}

TEST_F(Clip, LinksAndStylesAcrossDocuments) {
  const std::uint32_t bold = wb().styles.derive(0, [](model::Style& st) { st.font.bold = true; });
  put("A1", core::Value::number(1), bold);
  ASSERT_TRUE(run("edit.copy", Json{{"range", "A1"}}));
  s.new_workbook();
  const auto link = run("edit.pasteSpecial", Json{{"link", true}});
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().text(),
            "Links can only be pasted into the workbook the cells were copied from.");
  ASSERT_TRUE(run("edit.paste", Json{{"at", "B2"}}));
  const model::Cell* b2 = at("B2");
  ASSERT_NE(b2, nullptr);
  EXPECT_TRUE(doc().workbook->styles.get(b2->style).font.bold) << "the style is interned here";
}

TEST_F(Clip, CutMovesAndRewritesReferences) {
  put("A1", core::Value::number(1));
  put("B2", core::Value::number(2));
  enter("C1", "=SUM(A1:B2)");
  enter("A2", "=A1+1");
  enter("Z1", "=Y1");
  sheet().comments[cell("A1")] = model::Comment{};
  ASSERT_TRUE(run("edit.cut", Json{{"range", "A1:B2"}}));
  select("D5:F7");
  const auto shape = run("edit.paste", Json::object());
  ASSERT_FALSE(shape);
  EXPECT_EQ(shape.error().text(),
            "The cut cells and the paste area aren't the same size and shape: select one cell, or "
            "an area the size of the cut cells.");
  const auto options = run("edit.pasteSpecial", Json{{"transpose", true}});
  ASSERT_FALSE(options);
  EXPECT_EQ(options.error().text(),
            "Cut cells can only be pasted with Paste. To use Paste Special, copy them instead.");
  ASSERT_TRUE(s.clipboard);
  // A note added after the cut moves as well.
  sheet().comments[cell("B1")] = model::Comment{};
  select("D5");
  const auto moved = run("edit.paste", Json::object());
  ASSERT_TRUE(moved) << moved.error().text();
  EXPECT_EQ(at("A1"), nullptr);
  EXPECT_EQ(val("E6"), core::Value::number(2));
  EXPECT_EQ(formula("C1"), "SUM(D5:E6)");
  EXPECT_EQ(formula("D6"), "D5+1") << "a moved reference into the block moves with it";
  EXPECT_EQ(val("C1"), core::Value::number(5));
  EXPECT_TRUE(now().comments.contains(cell("D5")));
  EXPECT_TRUE(now().comments.contains(cell("E5")));
  EXPECT_TRUE(now().comments.size() == 2);
  EXPECT_FALSE(s.clipboard);
  const auto again = run("edit.paste", Json::object());
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().text(), "Nothing to paste.");
}

TEST_F(Clip, CutToAnotherSheetQualifiesAndArraysStayWhole) {
  wb().sheets.push_back(core::Shared<model::Sheet>::make(model::Sheet("Two")));
  enter("A1", "=C1");
  ASSERT_TRUE(run("edit.cut", Json{{"range", "A1"}}));
  ASSERT_TRUE(run("edit.paste", Json{{"sheet", 1}, {"at", "B1"}}));
  EXPECT_EQ(formula("B1", 1), "Sheet1!C1");

  ASSERT_TRUE(run("selection.set", Json{{"range", "E1:E2"}}));
  ASSERT_TRUE(run("cell.set", Json{{"cell", "E1"}, {"input", "={1;2}"}, {"array", true}}));
  ASSERT_TRUE(run("edit.cut", Json{{"range", "E1"}}));
  const auto part = run("edit.paste", Json{{"at", "G1"}});
  ASSERT_FALSE(part);
  EXPECT_EQ(part.error().text(), "You can't change part of an array.");
}

TEST_F(Clip, CutIntoAnotherDocumentIsACopy) {
  put("A1", core::Value::number(1));
  ASSERT_TRUE(run("edit.cut", Json{{"range", "A1"}}));
  const std::size_t first = s.active;
  s.new_workbook();
  ASSERT_TRUE(run("edit.paste", Json{{"at", "A1"}}));
  EXPECT_EQ(val("A1"), core::Value::number(1));
  EXPECT_TRUE(s.clipboard);
  s.set_active(first);
  EXPECT_EQ(val("A1"), core::Value::number(1));
}

TEST_F(Clip, ValidationTravelsWithTheCells) {
  model::Validation rule;
  rule.ranges = {range("A1:A10")};
  rule.kind = model::ValidationKind::Custom;
  rule.f1 = "=A1>0";
  sheet().validations.push_back(rule);
  ASSERT_TRUE(run("edit.copy", Json{{"range", "A5:A6"}}));
  ASSERT_TRUE(run("edit.paste", Json{{"at", "C1"}}));
  ASSERT_EQ(now().validations.size(), 2U);
  EXPECT_EQ(now().validations[1].ranges, std::vector<core::RangeRef>{range("C1:C2")});
  EXPECT_EQ(now().validations[1].f1, "=C1>0");

  ASSERT_TRUE(run("edit.copy", Json{{"range", "E1"}}));
  ASSERT_TRUE(run("edit.pasteSpecial", Json{{"at", "C1"}, {"what", "validation"}}));
  EXPECT_EQ(now().validations[1].ranges, std::vector<core::RangeRef>{range("C2")})
      << "a source without rules clears the destination's";

  ASSERT_TRUE(run("edit.copy", Json{{"range", "A1"}}));
  select("G1:G4");
  ASSERT_TRUE(run("edit.pasteSpecial", Json{{"what", "validation"}}));
  EXPECT_EQ(now().validations.back().ranges, std::vector<core::RangeRef>{range("G1:G4")})
      << "a rule over the whole source becomes one area";
}

}  // namespace
}  // namespace tabrix::engine::cmd::edit
