#include "tabrix/xlsx/read.hpp"

#include <algorithm>
#include <charconv>
#include <string>

#include "gtest/gtest.h"
#include "tabrix/core/task.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/sheet.hpp"
#include "zip_fixture.hpp"

namespace tabrix::xlsx {
namespace {

using test::Book;
using test::worksheet;

struct Read {
  Bytes bytes;
  Result<ReadResult> result;
  const model::Sheet& sheet(std::size_t i = 0) const { return *result->workbook.sheets.at(i); }
  const std::vector<std::string>& warnings() const { return result->report.warnings(); }
  bool warned(std::string_view w) const {
    return std::find(warnings().begin(), warnings().end(), w) != warnings().end();
  }
};

Read read_book(const Book& b, fmla::KnownFunction known = {}, bool keep_arrays = false) {
  Read r{b.zip(), fail(IoError{})};
  r.result = read_xlsx(r.bytes, std::move(known), keep_arrays);
  EXPECT_TRUE(r.result.has_value()) << (r.result ? "" : r.result.error().display());
  return r;
}

Read read_sheet_xml(std::string xml, std::string sst = {}) {
  Book b;
  b.sheets = {{"S", std::move(xml)}};
  b.shared_strings = std::move(sst);
  return read_book(b);
}

core::Value value_at(const model::Sheet& s, std::uint32_t r, std::uint32_t c) {
  const model::Cell* cell = s.cells.get(r, c);
  return cell ? cell->value : core::Value();
}

std::string formula_at(const model::Sheet& s, std::uint32_t r, std::uint32_t c) {
  const model::Cell* cell = s.cells.get(r, c);
  return cell && cell->has_formula() ? cell->formula()->text() : std::string("(none)");
}

TEST(ReadWorkbook, WorkbookPartIsFoundOrRefused) {
  struct Case {
    test::Entries entries;
    std::string error;  // empty: reads
  } cases[] = {
      {{{"xl/workbook.xml", "<workbook/>"}}, ""},  // no package relationships: the fallback name
      {{{"_rels/.rels",
         R"(<Relationships><Relationship Id="r" Type="x/officeDocument" Target="xl/workbook2.xml"/></Relationships>)"},
        {"xl/workbook.xml", "<workbook/>"}},
       ""},
      {{{"content.xml", "<x/>"}},
       "the file is not a valid spreadsheet: this is an OpenDocument file, not XLSX"},
      {{{"a.xml", "<x/>"}}, "the file is not a valid spreadsheet: no workbook part"},
      {{{"xl/workbook.xml", "<worksheet/>"}},
       "the file is not a valid spreadsheet: unexpected root element <worksheet> in workbook part"},
  };
  for (const Case& c : cases) {
    const Bytes zip = test::make_zip(c.entries);
    auto r = read_xlsx(zip, {}, false);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error().display();
      ASSERT_EQ(r->workbook.sheets.size(), 1u);
      EXPECT_EQ(r->workbook.sheets[0]->name, "Sheet1");
      EXPECT_NE(std::find(r->report.warnings().begin(), r->report.warnings().end(),
                          "the workbook has no worksheets; added an empty sheet"),
                r->report.warnings().end());
    } else {
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().display(), c.error);
    }
  }
  const std::string junk = "PK not really";
  EXPECT_EQ(read_xlsx(std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()),
                      {}, false)
                .error()
                .kind,
            IoError::Kind::Zip);
}

TEST(ReadWorkbook, SheetsNamesVisibilityAndSettings) {
  Book b;
  b.sheets = {{"Data", worksheet("")},
              {"data", worksheet("")},
              {"Q1/Q2: [plan]", worksheet("")},
              {"   ", worksheet("")}};
  b.sheet_attrs = " state=\"hidden\"";
  b.workbook_before =
      R"(<workbookPr date1904="1" codeName="ThisWorkbook" showObjects="none"/><bookViews><workbookView activeTab="2"/></bookViews>)";
  b.workbook_extra =
      R"(<calcPr calcMode="manual" iterate="true" iterateCount="100000" iterateDelta="-0.5" fullPrecision="0"/><workbookProtection workbookPassword="CC3D"/>)";
  Read r = read_book(b);
  const model::Workbook& wb = r.result->workbook;
  ASSERT_EQ(wb.sheets.size(), 4u);
  EXPECT_EQ(wb.sheets[0]->name, "Data");
  EXPECT_EQ(wb.sheets[1]->name, "data (2)");
  EXPECT_EQ(wb.sheets[2]->name, "Q1Q2 plan");
  EXPECT_EQ(wb.sheets[3]->name, "Sheet4");
  EXPECT_EQ(wb.sheets[1]->file_id, 2u);
  EXPECT_EQ(wb.sheets[0]->visibility, model::Visibility::Hidden);
  EXPECT_EQ(wb.active_sheet, 2u);
  EXPECT_EQ(wb.date_system, core::DateSystem::D1904);
  EXPECT_EQ(wb.vba_code_name, "ThisWorkbook");
  EXPECT_EQ(wb.show_objects, model::ShowObjects::None);
  EXPECT_EQ(wb.calc.mode, model::CalcMode::Manual);
  EXPECT_TRUE(wb.calc.iterative);
  EXPECT_EQ(wb.calc.max_iterations, 32'767u);
  EXPECT_EQ(wb.calc.max_change, 0.5);
  EXPECT_TRUE(wb.calc.precision_as_displayed);
  // Without lockStructure the password is not read.
  EXPECT_FALSE(wb.protected_structure);
  EXPECT_FALSE(wb.structure_password);
}

TEST(ReadWorkbook, SkippedEntriesShiftScopesAndActiveTab) {
  Book b;
  b.sheets = {{"A", worksheet("")}, {"B", worksheet("")}};
  b.workbook_before = R"(<bookViews><workbookView activeTab="2"/></bookViews>)";
  b.workbook_extra =
      R"(<definedNames><definedName name="x" localSheetId="1">A!$A$1</definedName><definedName name="y" localSheetId="2">1</definedName>)"
      R"(<definedName name="_xlnm.Print_Area" localSheetId="0">A!$A$1:$D$20,A!$F$1:$G$5</definedName>)"
      R"(<definedName name="_xlnm.Print_Titles" localSheetId="2">'My Sheet'!$1:$2,'My Sheet'!$A:$B</definedName>)"
      R"(<definedName name="_xlnm._FilterDatabase" localSheetId="0">A!$A$1</definedName>)"
      R"(<definedName name="Rate" hidden="1" comment="c">_xlfn.XLOOKUP(1,A!A1:A2,A!B1:B2)</definedName></definedNames>)";
  // Entry 1 is a dialog sheet: skipped, and scopes after it shift.
  std::string wb_xml;
  Bytes zip;
  {
    test::Entries e = {
        {"xl/workbook.xml",
         "<workbook xmlns:r=\"r\">" + b.workbook_before +
             R"(<sheets><sheet name="A" sheetId="1" r:id="r1"/><sheet name="Dlg" sheetId="2" r:id="r2"/><sheet name="B" sheetId="3" r:id="r3"/><sheet name="None" r:id="r9"/></sheets>)" +
             b.workbook_extra + "</workbook>"},
        {"xl/_rels/workbook.xml.rels",
         R"(<Relationships><Relationship Id="r1" Type="x/worksheet" Target="s1.xml"/><Relationship Id="r2" Type="x/dialogsheet" Target="s2.xml"/><Relationship Id="r3" Type="x/worksheet" Target="s3.xml"/></Relationships>)"},
        {"xl/s1.xml", worksheet("")},
        {"xl/s3.xml", worksheet("")},
    };
    zip = test::make_zip(e);
  }
  auto r = read_xlsx(zip, {}, false);
  ASSERT_TRUE(r) << r.error().display();
  const model::Workbook& wb = r->workbook;
  ASSERT_EQ(wb.sheets.size(), 2u);
  EXPECT_EQ(wb.active_sheet, 1u);
  const auto& w = r->report.warnings();
  EXPECT_NE(std::find(w.begin(), w.end(), "sheet \"Dlg\" is a dialogsheet and was skipped"),
            w.end());
  EXPECT_NE(std::find(w.begin(), w.end(), "sheet \"None\" has no part; skipped"), w.end());
  ASSERT_EQ(wb.names.size(), 2u);
  EXPECT_EQ(wb.names[0].name, "y");
  EXPECT_EQ(wb.names[0].scope, 1u);
  EXPECT_EQ(wb.names[1].name, "Rate");
  EXPECT_EQ(wb.names[1].formula, "XLOOKUP(1,A!A1:A2,A!B1:B2)");
  EXPECT_TRUE(wb.names[1].hidden);
  EXPECT_EQ(wb.names[1].comment, "c");
  EXPECT_EQ(wb.sheets[0]->print.print_area, core::RangeRef::parse("A1:D20"));
  EXPECT_EQ(wb.sheets[1]->print.title_rows, (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
  EXPECT_EQ(wb.sheets[1]->print.title_cols, (std::pair<std::uint32_t, std::uint32_t>{0, 1}));
}

TEST(ReadWorkbook, PrintAreaAndTitlesParsing) {
  EXPECT_EQ(parse_print_area("#REF!"), std::nullopt);
  EXPECT_EQ(parse_print_area("'S'!$B$2"), core::RangeRef::parse("B2"));
  struct Case {
    std::string_view text;
    std::optional<std::pair<std::uint32_t, std::uint32_t>> rows, cols;
  } cases[] = {
      {"$3:$1", std::nullopt, std::nullopt},
      {"$0:$2", std::nullopt, std::nullopt},
      {"$A:$XFE", std::nullopt, std::nullopt},
      {"S!$2:$4,S!$C:$C,S!$5:$6", std::pair(4u, 5u), std::pair(2u, 2u)},
  };
  for (const Case& c : cases) {
    const PrintTitles t = parse_print_titles(c.text);
    EXPECT_EQ(t.rows, c.rows) << c.text;
    EXPECT_EQ(t.cols, c.cols) << c.text;
  }
  model::Workbook wb;
  EXPECT_EQ(unique_name(wb, std::string(40, 'x'), 0), std::string(31, 'x'));
  wb.sheets[0].make_mut().name = std::string(31, 'x');
  EXPECT_EQ(unique_name(wb, std::string(40, 'X'), 1), std::string(25, 'X') + " (2)");
}

TEST(ReadWorkbook, SharedStringsRichTextAndPhonetics) {
  const std::string sst =
      R"(<sst><si><t>plain</t></si><si><r><rPr><b/><sz val=" 500 "/></rPr><t xml:space="preserve">Hello </t></r><r><t>World</t></r></si>)"
      R"(<si><t>ab</t><rPh sb="0" eb="1"><t>x</t></rPh></si><si><t>ab</t><rPh sb="0" eb="2"><t>y</t></rPh></si><si><t>ab</t><rPh sb="0" eb="1"><t>x</t></rPh></si></sst>)";
  Read r = read_sheet_xml(
      worksheet(
          R"(<row r="1"><c t="s"><v>1</v></c><c t="s"><v>+0</v></c><c t="s"><v>x</v></c><c t="s"><v>9</v></c></row>)"),
      sst);
  const model::Sheet& s = r.sheet();
  EXPECT_EQ(value_at(s, 0, 0), core::Value::text("Hello World"));
  const model::Cell* c = s.cells.get(0, 0);
  ASSERT_TRUE(c->rich_text());
  ASSERT_EQ(c->rich_text()->runs.size(), 2u);
  EXPECT_EQ(c->rich_text()->runs[0].font.bold, true);
  EXPECT_EQ(c->rich_text()->runs[0].font.size, 409.0F);
  EXPECT_TRUE(c->rich_text()->runs[1].font.empty());
  EXPECT_EQ(value_at(s, 0, 1), core::Value::text("plain"));
  EXPECT_EQ(s.cells.get(0, 2), nullptr);  // an unreadable index: empty, no warning
  EXPECT_EQ(s.cells.get(0, 3), nullptr);
  EXPECT_TRUE(r.warned("some cells refer to missing shared strings"));
  ASSERT_EQ(r.result->workbook.phonetics.size(), 1u);
  EXPECT_TRUE(
      r.warned("shared strings: 1 phonetic readings were dropped because another <si> with the "
               "same text already had one"));
}

TEST(ReadWorkbook, DamagedSharedStringsKeepTheItemsRead) {
  Read r = read_sheet_xml(worksheet(R"(<row><c t="s"><v>1</v></c></row>)"),
                          "<sst><si><t>a</t></si><si><t>b</t></si><si><t>c\xFF");
  EXPECT_EQ(value_at(r.sheet(), 0, 0), core::Value::text("b"));
  bool found = false;
  for (const std::string& w : r.warnings())
    found =
        found ||
        (w.starts_with(
             "shared strings are damaged (the file contains invalid XML: xl/sharedStrings.xml:") &&
         w.ends_with("; kept 2 strings"));
  EXPECT_TRUE(found);
}

TEST(ReadSheet, ValuesByType) {
  struct Case {
    std::string cell;
    core::Value value;
    std::string warning;  // expected warning, if any
  } cases[] = {
      {R"(<c t="b"><v>True</v></c>)", core::Value::boolean(false), ""},
      {R"(<c t="b"><v> 1 </v></c>)", core::Value::boolean(true), ""},
      {R"(<c t="e"><v>#n/a</v></c>)", core::Value::error(core::CellError::NA), ""},
      {R"(<c t="e"><v>oops</v></c>)", core::Value::error(core::CellError::Value), ""},
      {R"(<c><v>1e3</v></c>)", core::Value::number(1000), ""},
      {R"(<c><v>+2.5</v></c>)", core::Value::number(2.5), ""},
      {R"(<c><v>-0</v></c>)", core::Value::number(0), ""},
      {R"(<c><v>inf</v></c>)", core::Value(), "some numeric cells could not be read"},
      {R"(<c t="N"><v>x</v></c>)", core::Value(), "some numeric cells could not be read"},
      {R"(<c t="str"><v> a_x000D_b </v></c>)", core::Value::text(" a\rb "), ""},
      {R"(<c t="inlinestr"><v>3</v></c>)", core::Value::number(3), ""},
      {R"(<c t="inlineStr"><is><t>in</t></is></c>)", core::Value::text("in"), ""},
      {R"(<c t="inlineStr"><v>v</v></c>)", core::Value::text("v"), ""},
      {R"(<c t="d"><v>2024-03-15T18:00:00Z</v></c>)", core::Value::number(45366.75), ""},
      {R"(<c t="d"><v>2024-13-01</v></c>)", core::Value(), "some date cells could not be read"},
      {R"(<c t="s"></c>)", core::Value(), ""},
  };
  for (const Case& c : cases) {
    Read r = read_sheet_xml(worksheet("<row>" + c.cell + "</row>"));
    EXPECT_EQ(value_at(r.sheet(), 0, 0), c.value) << c.cell;
    if (!c.warning.empty()) {
      EXPECT_TRUE(r.warned(c.warning)) << c.cell;
    } else {
      EXPECT_TRUE(r.warnings().empty()) << c.cell << ": " << r.warnings().front();
    }
  }
}

TEST(ReadSheet, AddressesCountersAndGrid) {
  Read r = read_sheet_xml(worksheet(
      R"(<row r="5"><c><v>1</v></c></row><row><c r="C6"><v>2</v></c><c><v>3</v></c></row><row><c><v>4</v></c></row>)"
      R"(<row r="0"><c><v>9</v></c></row><row r="1048577"><c><v>9</v></c></row><row r="3"><c r="XFE3"><v>9</v></c><c r="A1"><v>5</v></c><c r="A1"><v>6</v></c><c r="1A"><v>9</v></c></row>)"
      R"(<row r="1"><c r="A1"><v>7</v></c></row>)"));
  const model::Sheet& s = r.sheet();
  EXPECT_EQ(value_at(s, 4, 0), core::Value::number(1));
  EXPECT_EQ(value_at(s, 5, 2), core::Value::number(2));
  EXPECT_EQ(value_at(s, 5, 3), core::Value::number(3));
  EXPECT_EQ(value_at(s, 6, 0), core::Value::number(4));
  EXPECT_EQ(value_at(s, 0, 0), core::Value::number(7));
  EXPECT_EQ(s.cells.len(), 5u);
  // A1 in row 3 twice: both misplaced, the second repeated; A1 in row 1 again repeated.
  EXPECT_TRUE(
      r.warned("Sheet \"S\" contains 2 repeated cell addresses. Later records were applied."));
  EXPECT_TRUE(r.warned(
      "Sheet \"S\" contains 2 misplaced or out-of-order cells. Explicit addresses were used."));
  EXPECT_TRUE(r.warned(
      "sheet \"S\": 4 cells or rows outside the 1,048,576 \xC3\x97 16,384 grid were dropped"));
}

TEST(ReadSheet, DamageKeepsEarlierRowsAndLosesTheRest) {
  std::string rows;
  for (int i = 1; i <= 100; ++i)
    rows += "<row r=\"" + std::to_string(i) + "\"><c><v>" + std::to_string(i) + "</v></c></row>";
  Read r = read_sheet_xml(
      "<worksheet><cols><col min=\"1\" max=\"1\" width=\"20\" "
      "customWidth=\"1\"/></cols><sheetData>" +
      rows + "<row r=\"101\"><c <<</sheetData></worksheet>");
  EXPECT_EQ(r.sheet().cells.len(), 100u);
  EXPECT_TRUE(r.sheet().cols.empty());
  bool found = false;
  for (const std::string& w : r.warnings())
    found =
        found ||
        (w.starts_with(
             "sheet \"S\" is damaged (the file contains invalid XML: xl/worksheets/sheet1.xml:") &&
         w.ends_with("; kept 100 rows"));
  EXPECT_TRUE(found);
}

TEST(ReadSheet, CutOffPartKeepsItsRowsAndSaysSo) {
  Read r = read_sheet_xml("<worksheet><sheetData><row><c><v>1</v></c></row><row><c><v>2</v>");
  EXPECT_EQ(r.sheet().cells.len(), 2u);
  EXPECT_TRUE(
      r.warned("xl/worksheets/sheet1.xml ends before its elements are closed; content after the "
               "cut is missing"));
}

TEST(ReadSheet, CancellationEndsTheWholeRead) {
  Book b;
  b.sheets = {{"S", worksheet("<row><c><v>1</v></c></row>")}};
  const Bytes zip = b.zip();
  core::Cancellation token;
  token.cancel();
  auto r = token.run([&] { return read_xlsx(zip, {}, false); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, IoError::Kind::Zip);
  EXPECT_TRUE(r.error().detail.ends_with("Operation cancelled")) << r.error().detail;
}

TEST(ReadSheet, FormulasSharedAndArray) {
  Read r = read_sheet_xml(worksheet(
      R"(<row r="1"><c r="A1"><f t="shared" si="0" ref="A1:B3">A2+1</f><v>1</v></c><c r="B1"><f>_xlfn.XLOOKUP(1,C1:C2,D1:E2)</f><v>1</v></c><c r="C1" cm="1"><f>SUM(A1:A2)</f></c></row>)"
      R"(<row r="2"><c r="A2"><f t="shared" si="1"/><v>5</v></c><c r="B2"><f t="shared" si="2">A1</f></c><c r="C2"><f t="array" ref="C2:C4">A1:A3*2</f><v>1</v></c></row>)"
      R"(<row r="3"><c r="A3"><f t="shared" si="2"/><v>7</v></c><c r="B3"><f t="shared" si="0"/><v>2</v></c><c r="C3"><v>9</v></c><c r="D3"><f t="dataTable" ref="D3"/><v>4</v></c></row>)"
      R"(<row r="4"><c r="A4"><f t="shared" si="1">B1</f></c><c r="C4"><v>9</v></c></row>)"));
  const model::Sheet& s = r.sheet();
  EXPECT_EQ(formula_at(s, 0, 0), "A2+1");
  EXPECT_EQ(formula_at(s, 2, 1), "B4+1");
  EXPECT_EQ(formula_at(s, 0, 1), "XLOOKUP(1,C1:C2,D1:E2)");
  EXPECT_TRUE(s.cells.get(0, 1)->formula()->implicit_intersection);
  EXPECT_FALSE(s.cells.get(0, 2)->formula()->implicit_intersection);
  EXPECT_TRUE(s.cells.get(0, 2)->formula()->dynamic);
  // A master before the dependent in column A moves left of column A: #REF!.
  EXPECT_EQ(formula_at(s, 2, 0), "#REF!");
  // The dependent read before its master keeps its value.
  EXPECT_EQ(formula_at(s, 1, 0), "(none)");
  EXPECT_EQ(value_at(s, 1, 0), core::Value::number(5));
  EXPECT_TRUE(r.warned("a shared formula refers to a missing master cell; kept the cached value"));
  // Array formula: its range, and the covered cached values dropped.
  const auto& arr = s.cells.get(1, 2)->formula();
  EXPECT_EQ(arr->array, core::RangeRef::parse("C2:C4"));
  EXPECT_FALSE(arr->implicit_intersection);
  EXPECT_EQ(s.cells.get(2, 2), nullptr);
  EXPECT_EQ(s.cells.get(3, 2), nullptr);
  EXPECT_EQ(formula_at(s, 2, 3), "(none)");
  EXPECT_EQ(value_at(s, 2, 3), core::Value::number(4));
  EXPECT_TRUE(r.warned("what-if data tables are not supported; kept their values"));
}

TEST(ReadSheet, KeepArrayValuesLeavesCoveredCells) {
  Book b;
  b.sheets = {
      {"S",
       worksheet(
           R"(<row r="1"><c r="A1"><f t="array" ref="A1:A2">B1:B2</f><v>1</v></c></row><row r="2"><c r="A2"><v>2</v></c></row>)")}};
  Read r = read_book(b, {}, true);
  EXPECT_EQ(value_at(r.sheet(), 1, 0), core::Value::number(2));
}

TEST(ReadSheet, MasterWithoutExpressionKeepsDependentValues) {
  Read r = read_sheet_xml(worksheet(
      R"(<row r="1"><c r="A1"><f t="shared" si="0">1+</f><v>1</v></c></row><row r="2"><c r="A2"><f t="shared" si="0"/><v>2</v></c></row>)"));
  EXPECT_EQ(formula_at(r.sheet(), 0, 0), "1+");
  EXPECT_EQ(formula_at(r.sheet(), 1, 0), "(none)");
  EXPECT_EQ(value_at(r.sheet(), 1, 0), core::Value::number(2));
  EXPECT_TRUE(
      r.warned("a shared formula refers to a master cell whose formula could not be read; kept the "
               "cached value"));
}

TEST(ReadSheet, SharedFormulaLimitsEndTheRead) {
  // A long master that does not parse ends the read at its first dependent.
  std::string long_text = "1+" + std::string(9000, '(');
  Book b;
  b.sheets = {{"S", worksheet("<row r=\"1\"><c><f t=\"shared\" si=\"0\">" + long_text +
                              "</f></c></row><row><c><f t=\"shared\" si=\"0\"/></c></row>")}};
  const Bytes zip = b.zip();
  auto r = read_xlsx(zip, {}, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            IoError::too_large("shared formula master exceeds the supported formula length"));
  // A costly master charges every dependent past the free part until the budget is spent.
  std::string master = "A1";
  for (int i = 0; i < 1300; ++i) master += "+A1";
  std::string rows =
      "<row r=\"1\"><c r=\"B1\"><f t=\"shared\" si=\"0\">" + master + "</f></c></row>";
  for (int i = 2; i < 2200; ++i)
    rows += "<row r=\"" + std::to_string(i) + "\"><c r=\"B" + std::to_string(i) +
            "\"><f t=\"shared\" si=\"0\"/></c></row>";
  b.sheets = {{"S", worksheet(rows)}};
  const Bytes big = b.zip();
  auto over = read_xlsx(big, {}, false);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(),
            IoError::too_large("shared formula expansion exceeds the workbook memory limit"));
}

TEST(ReadSheet, UnwrapsDummyFunctionsWhenThePredicateKnowsThem) {
  const std::string xml = worksheet(
      R"x(<row><c><f>IFERROR(__xludf.DUMMYFUNCTION("FILTER(B1:B9,B1:B9&gt;0)"),1)</f><v>1</v></c></row>)x");
  Book b;
  b.sheets = {{"S", xml}};
  Read known = read_book(b, [](std::string_view f) { return f == "FILTER"; });
  EXPECT_EQ(formula_at(known.sheet(), 0, 0), "FILTER(B1:B9,B1:B9>0)");
  Read unknown = read_book(b, [](std::string_view) { return false; });
  EXPECT_EQ(formula_at(unknown.sheet(), 0, 0),
            "IFERROR(__XLUDF.DUMMYFUNCTION(\"FILTER(B1:B9,B1:B9>0)\"),1)");
}

TEST(ReadSheet, RowAndColumnLayout) {
  Read r = read_sheet_xml(worksheet(
      R"(<row r="1" ht="15"/><row r="2" ht="30"/><row r="3" ht="500"/><row r="4" ht="0"/><row r="5" customHeight="1"/><row r="6" ht="16" hidden="1" outlineLevel="9"/><row r="7" ht="22.5"/>)",
      R"(<sheetFormatPr defaultRowHeight="22.5" baseColWidth="10"/><cols><col min="1" max="1" width="9.140625"/><col min="2" max="2" width="10"/><col min="3" max="3" width="12.7109375"/><col min="4" max="4" width="8.43"/><col min="5" max="5" width="300"/><col min="6" max="16385" hidden="1"/><col min="0" max="1" hidden="1"/></cols>)"));
  const model::Sheet& s = r.sheet();
  EXPECT_EQ(s.default_row_height, 30.0F);
  // Heights near the sheet's own default are not kept; 15 pt (20 px) is no longer near it.
  EXPECT_EQ(s.rows.at(0).size, 20.0F);
  EXPECT_EQ(s.rows.at(1).size, 40.0F);
  EXPECT_EQ(s.rows.at(2).size, 546.0F);
  EXPECT_EQ(s.rows.at(3).size, 0.0F);
  EXPECT_FALSE(s.rows.contains(4));
  EXPECT_EQ(s.rows.at(5).outline, 7);
  EXPECT_TRUE(s.rows.at(5).hidden);
  EXPECT_FALSE(s.rows.contains(6));
  // baseColWidth 10 with the default digit width 7 gives 80 px.
  EXPECT_EQ(s.default_col_width, 80.0F);
  EXPECT_EQ(s.cols.at(0).size, 64.0F);
  EXPECT_EQ(s.cols.at(1).size, 70.0F);
  EXPECT_EQ(s.cols.at(1).source_col_width, (std::pair<float, double>{70.0F, 10.0}));
  EXPECT_EQ(s.cols.at(2).size, 89.0F);
  EXPECT_FALSE(s.cols.at(2).source_col_width);
  EXPECT_EQ(s.cols.at(3).size, 59.0F);
  EXPECT_EQ(s.cols.at(4).size, 1785.0F);
  EXPECT_TRUE(s.cols.at(16'383).hidden);
  EXPECT_EQ(s.cols.size(), 16'384u);
  EXPECT_TRUE(s.cols.at(5).hidden);
}

TEST(ReadSheet, ColumnBudget) {
  // 61 whole-row spans fit in a million column entries; the 62nd ends the read.
  auto with = [](int n) {
    std::string cols = "<cols>";
    for (int i = 0; i < n; ++i) cols += R"(<col min="1" max="16384" hidden="1"/>)";
    Book b;
    b.sheets = {{"S", worksheet("", cols + "</cols>")}};
    return b.zip();
  };
  const Bytes fits = with(61);
  EXPECT_TRUE(read_xlsx(fits, {}, false));
  const Bytes over = with(62);
  auto r = read_xlsx(over, {}, false);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            IoError::too_large("sheet \"S\": more than 1000000 expanded column assignments"));
}

// The byte scanners and the helper thread change how a package is read, never what is read:
// a sheet and a strings part large enough to cross many read blocks (and to be inflated
// ahead), mixing plain rows and items with ones only the element path reads.
TEST(ReadSheet, ScannersAndInflatingAheadChangeNothing) {
  std::string rows, sst = "<sst>";
  for (int i = 0; i < 6'000; ++i) {
    const std::string n = std::to_string(i + 1);
    rows += "<row r=\"" + n + "\"" + (i % 97 == 0 ? " ht=\"30\" customHeight=\"1\"" : "") + ">";
    rows += "<c r=\"A" + n + "\"><v>" + std::to_string(i * 0.37) + "</v></c>";
    rows += "<c r=\"B" + n + "\" t=\"s\"><v>" + std::to_string(i % 3'000) + "</v></c>";
    if (i % 50 == 0)
      rows += "<c r=\"C" + n + "\"><f t=\"shared\" ref=\"C" + n + ":C" + std::to_string(i + 50) +
              "\" si=\"" + std::to_string(i / 50) + "\">A" + n + "*2</f><v>1</v></c>";
    else
      rows +=
          "<c r=\"C" + n + "\"><f t=\"shared\" si=\"" + std::to_string(i / 50) + "\"/><v>1</v></c>";
    if (i % 41 == 0) rows += "<c r=\"D" + n + "\" t=\"inlineStr\"><is><t>in</t></is></c>";
    if (i % 43 == 0) rows += "<c r=\"A" + n + "\"><v>7</v></c>";  // repeated
    rows += "<c t=\"b\"><v>" + std::to_string(i % 2) + "</v></c></row>";
  }
  for (int i = 0; i < 3'000; ++i) {
    const std::string n = std::to_string(i);
    if (i % 7 == 0)
      sst += "<si><r><rPr><b/></rPr><t>rich " + n + "</t></r></si>";
    else if (i % 11 == 0)
      sst += "<si><t>k" + n + "</t><rPh sb=\"0\" eb=\"1\"><t>r</t></rPh></si>";
    else
      sst += "<si><t xml:space=\"preserve\">s &amp; _x0041_ " + n + " </t></si>";
  }
  sst += "</sst>";
  Book b;
  b.sheets = {{"S", worksheet(rows)}};
  b.shared_strings = sst;
  const Bytes zip = b.zip();
  std::vector<Result<ReadResult>> reads;
  for (int scan = 0; scan < 2; ++scan)
    for (int ahead = 0; ahead < 2; ++ahead) {
      ReadOptions o;
      o.scan_plain = scan == 1;
      o.inflate_ahead = ahead == 1;
      reads.push_back(read_xlsx(zip, o));
      ASSERT_TRUE(reads.back()) << reads.back().error().display();
    }
  for (std::size_t i = 1; i < reads.size(); ++i) {
    EXPECT_TRUE(*reads[i]->workbook.sheets[0] == *reads[0]->workbook.sheets[0]) << i;
    EXPECT_EQ(reads[i]->report.warnings(), reads[0]->report.warnings()) << i;
    EXPECT_EQ(reads[i]->workbook.phonetics, reads[0]->workbook.phonetics) << i;
  }
  const model::Sheet& s = *reads[0]->workbook.sheets[0];
  EXPECT_EQ(value_at(s, 5, 1), core::Value::text("s & A 5 "));
  EXPECT_EQ(formula_at(s, 5, 2), "A6*2");
}

// Short decimals take a quicker conversion than the general one; both must agree to the bit.
TEST(ReadSheet, NumberTextsConvertExactly) {
  const std::string texts[] = {
      "0.1",
      "123456789012345",
      "1234567890123456",
      "9007199254740993",
      "0.3",
      "0.0000000000000000000001",
      "1.5e3",
      "-2.675",
      "+2.50",
      "1.",
      ".5",
      "-.5",
      "00012.3400",
      "999999999999999.9",
      "4.35",
      "-0.000001",
      "12345.678901234",
      "0.1234567890123456789",
  };
  std::string row = "<row r=\"1\">";
  for (const std::string& t : texts) row += "<c><v>" + t + "</v></c>";
  Read r = read_sheet_xml(worksheet(row + "</row>"));
  for (std::uint32_t i = 0; i < std::size(texts); ++i) {
    std::string_view t = texts[i];
    if (t[0] == '+') t.remove_prefix(1);
    double want = 0;
    std::from_chars(t.data(), t.data() + t.size(), want);
    EXPECT_EQ(value_at(r.sheet(), 0, i), core::Value::number(want == 0 ? 0.0 : want)) << t;
  }
}

}  // namespace
}  // namespace tabrix::xlsx

namespace tabrix::xlsx {
namespace {

Bytes png_bytes() {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
             'I',  'H', 'D', 'R', 0,    0,    0,    2,    0, 0, 0, 3};
  b.resize(40, 0);
  return b;
}

Book rich_book(std::string_view sheet_rows) {
  Book b;
  b.sheets = {{"S", worksheet(sheet_rows)}};
  b.rels_extra = R"(<Relationship Id="rM" Type="x/sheetMetadata" Target="metadata.xml"/>)";
  const Bytes img = png_bytes();
  b.extra = {
      {"xl/metadata.xml",
       R"(<metadata><metadataTypes count="1"><metadataType name="XLRICHVALUE"/></metadataTypes>)"
       R"(<futureMetadata name="XLRICHVALUE" count="4">)"
       R"(<bk><extLst><ext uri="{3E2802C4-A4D2-4D8B-9148-E3BE6C30E623}"><rvb i="0"/></ext></extLst></bk>)"
       R"(<bk><extLst><ext uri="{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}"><rvb i="1"/></ext></extLst></bk>)"
       R"(<bk><extLst><ext uri="{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}"><rvb i="2"/></ext></extLst></bk>)"
       R"(<bk><extLst><ext uri="{3e2802c4-a4d2-4d8b-9148-e3be6c30e623}"><rvb i="3"/></ext></extLst></bk></futureMetadata>)"
       R"(<valueMetadata><bk><rc t="1" v="0"/></bk><bk><rc t="+1" v="1"/></bk><bk><rc t="1" v="2"/></bk><bk><rc t="1" v="3"/></bk></valueMetadata></metadata>)"},
      {"xl/_rels/metadata.xml.rels",
       R"(<Relationships><Relationship Id="a" Type="x/rdRichValue" Target="richData/rdrichvalue.xml"/></Relationships>)"},
      {"xl/richData/_rels/rdrichvalue.xml.rels",
       R"(<Relationships><Relationship Id="b" Type="x/rdRichValueStructure" Target="rdrichvaluestructure.xml"/><Relationship Id="c" Type="x/richValueRel" Target="richValueRel.xml"/></Relationships>)"},
      {"xl/richData/rdrichvalue.xml",
       R"(<rvData count="3"><rv s="0"><v>0</v><v>5</v><v>alt</v></rv><rv s="1"><v>8</v><v>0</v><v>0</v></rv><rv s="0"><v>0</v><v>5</v><v>alt</v></rv><rv s="1"><v>2</v><v>1</v><v>0</v></rv></rvData>)"},
      {"xl/richData/rdrichvaluestructure.xml",
       R"(<rvStructures><s t="_localImage"><k n="_rvRel:LocalImageIdentifier" t="i"/><k n="CalcOrigin" t="i"/><k n="Text" t="s"/></s>)"
       R"(<s t="_error"><k n="errorType" t="i"/><k n="colOffset" t="i"/><k n="rwOffset" t="i"/></s></rvStructures>)"},
      {"xl/richData/richValueRel.xml", R"(<richValueRels><rel id="i1"/></richValueRels>)"},
      {"xl/richData/_rels/richValueRel.xml.rels",
       R"(<Relationships><Relationship Id="i1" Type="x/image" Target="../media/cellImage1.png"/></Relationships>)"},
      {"xl/media/cellImage1.png", std::string(img.begin(), img.end())},
  };
  return b;
}

TEST(ReadRichValues, PicturesAndErrorDetails) {
  Read r = read_book(rich_book(
      R"(<row><c vm="1"><v>3</v></c><c vm="3" t="e"><v>#VALUE!</v></c><c vm="2" t="e"><v>#SPILL!</v></c><c vm="4" t="e"><v>#N/A</v></c><c vm="9"><v>1</v></c><c vm="0"><v>1</v></c></row>)"));
  const model::Sheet& s = r.sheet();
  ASSERT_EQ(s.cell_pictures.size(), 2u);
  const auto& a = s.cell_pictures.at(core::CellRef{0, 0});
  const auto& b = s.cell_pictures.at(core::CellRef{0, 1});
  EXPECT_TRUE(a.same(b));  // one image, one alternative text: one shared picture
  EXPECT_EQ(a->alt, "alt");
  EXPECT_EQ(a->mime, "image/png");
  EXPECT_EQ(value_at(s, 0, 0), core::Value::error(core::CellError::Value));
  // A spill error with zero offsets carries no detail; the value takes the entry's kind.
  EXPECT_EQ(value_at(s, 0, 2), core::Value::error(core::CellError::Spill));
  EXPECT_FALSE(s.cells.get(0, 2)->held_rich_error());
  // An unsupported record (errorType 2 with offsets) and a bad index warn and keep values.
  EXPECT_EQ(value_at(s, 0, 3), core::Value::error(core::CellError::NA));
  EXPECT_EQ(value_at(s, 0, 4), core::Value::number(1));
  EXPECT_TRUE(
      r.warned("some cells have unsupported or missing value metadata; kept their scalar fallback "
               "(cell pictures may be missing)"));
  EXPECT_TRUE(r.warned("cell-picture rvData count does not match its records"));
  EXPECT_TRUE(
      r.warned("some rich values are unsupported or malformed; their scalar fallbacks were "
               "retained (cell pictures may be missing)"));
}

TEST(ReadRichValues, ExternalImageKeepsTheFallback) {
  Book b = rich_book(R"(<row><c vm="1"><v>3</v></c></row>)");
  for (auto& [name, data] : b.extra)
    if (name == "xl/richData/_rels/richValueRel.xml.rels")
      data =
          R"(<Relationships><Relationship Id="i1" Type="x/image" Target="http://x/y.png" TargetMode="External"/></Relationships>)";
  Read r = read_book(b);
  EXPECT_TRUE(r.sheet().cell_pictures.empty());
  EXPECT_EQ(value_at(r.sheet(), 0, 0), core::Value::number(3));
  EXPECT_TRUE(r.warned(
      "a cell picture has an external or invalid image relationship; kept its scalar fallback"));
}

}  // namespace
}  // namespace tabrix::xlsx

namespace tabrix::xlsx {
namespace {

// Rows the byte scanner must leave to the element path: the sheets come out the same.
TEST(ReadSheet, ScannerAndElementPathAgree) {
  const std::string rows[] = {
      R"(<row r="1"><c><v>1</v></c></row ><row r="2"><c><v>2</v></c></row>)",
      R"(<row><row><c><v>3</v></c></row></row><row><c><v>4</v></c></row>)",
      R"(<row><c><v><![CDATA[</row>]]></v></c></row><row><c t="str"><v>a&amp;b</v></c></row>)",
      R"(<row r="3" x:ht="30"><c x:r="B3"><v>5</v></c><c r="C3" s="1" s="2"><v> 6 </v></c></row>)",
  };
  for (const std::string& r : rows) {
    Book b;
    b.sheets = {{"S", worksheet(r)}};
    const Bytes zip = b.zip();
    auto scanned = read_xlsx(zip, ReadOptions{{}, false, true});
    auto parsed = read_xlsx(zip, ReadOptions{{}, false, false});
    ASSERT_TRUE(scanned && parsed) << r;
    EXPECT_TRUE(*scanned->workbook.sheets[0] == *parsed->workbook.sheets[0]) << r;
    EXPECT_EQ(scanned->report.warnings(), parsed->report.warnings()) << r;
    EXPECT_FALSE(scanned->workbook.sheets[0]->cells.empty()) << r;
  }
}

}  // namespace
}  // namespace tabrix::xlsx
