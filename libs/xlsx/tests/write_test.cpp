#include "tabrix/xlsx/write.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/sheet_write.hpp"
#include "write_fixture.hpp"

namespace tabrix::xlsx {
namespace {

using core::CellError;
using core::Value;
using test::book;
using test::part_text;
using test::reread;
using test::save;
using test::sheet_of;

core::Shared<model::Formula> formula(std::string_view text, bool dynamic = false) {
  model::Formula f = model::Formula::make(text);
  f.dynamic = dynamic;
  return core::Shared<model::Formula>::make(std::move(f));
}

model::PasswordHash legacy(std::uint16_t v) {
  model::PasswordHash h;
  h.kind = model::LegacyPasswordHash{v};
  return h;
}

model::PasswordHash iterated() {
  model::PasswordHash h;
  h.kind = model::IteratedPasswordHash{"SHA-512", "aGFzaA==", "c2FsdA==", 100000};
  return h;
}

// A workbook that touches everything the package carries today.
model::Workbook full_book() {
  model::Workbook wb = book({"Data", "Q1 Data", "Hidden"});
  {
    model::Sheet& s = sheet_of(wb, 0);
    s.set_cell(0, 0, model::Cell(Value::number(1.5)));
    s.set_cell(0, 1, model::Cell(Value::text("  padded")));
    s.set_cell(0, 2, model::Cell(Value::boolean(true)));
    s.set_cell(0, 3, model::Cell(Value::error(CellError::Div0)));
    s.set_cell(1, 0, model::Cell(Value::text("a\nb")));
    s.set_cell(1, 1, model::Cell(Value::number(-0.0001)));
    s.set_cell(1, 2, model::Cell(Value::number(1e21)));
    s.set_cell(2, 0, model::Cell(Value::number(3), formula("A1*2")));
    s.set_cell(2, 1, model::Cell(Value::text("x"), formula("\"x\"")));
    s.set_cell(2, 2, model::Cell(Value::boolean(false), formula("A1>5")));
    s.set_cell(2, 3, model::Cell(Value::error(CellError::NA), formula("NA()")));
    s.set_cell(3, 0, model::Cell(Value::number(7), formula("SUM(A1:A2)")));
    s.set_cell(4, 4, model::Cell(Value::text("x")));  // a repeated shared string
    model::Cell rich(Value::text("ab"));
    model::RichText rt;
    rt.text = core::Shared<std::string>::make("ab");
    model::RichFont bold;
    bold.bold = true;
    bold.size = 14;
    rt.runs = {{"a", bold}, {"b", model::RichFont{}}};
    rich.set_rich_text(core::Shared<model::RichText>::make(std::move(rt)));
    s.set_cell(5, 0, std::move(rich));
    model::LineInfo row;
    row.size = 30.0F;
    row.custom = true;
    row.hidden = true;
    row.outline = 2;
    s.rows[6] = row;
    model::LineInfo col;
    col.size = 100.0F;
    s.cols[1] = col;
    s.cols[2] = col;
    s.zoom = 150;
    s.freeze = core::CellRef{1, 1};
    s.view_active = core::CellRef{3, 2};
    s.show_gridlines = false;
    s.tab_color = model::Color::from_rgb(0x123456);
    s.summary_right = false;
    s.vba_code_name = "Sheet1&Co";
    s.print.orientation = model::Orientation::Landscape;
    s.print.paper = "A4";
    s.print.margins.left = 1.25F;
    s.print.scale = 85;
    s.print.header = "&CPage &P";
    s.print.different_first = true;
    s.print.first_footer = "first";
    s.print.row_breaks = {10, 20};
    s.print.col_breaks = {3};
    s.print.gridlines = true;
    s.print.first_page_number = 3;
    s.print.print_area = core::RangeRef{{0, 0}, {9, 3}};
    s.protection = model::SheetProtection{};
    s.protection->password = legacy(0x0A1B);
    s.protection->select_locked = true;
    s.protection->sort = true;
    model::EditRange er;
    er.title = "Input & more";
    er.ranges = {core::RangeRef{{0, 0}, {1, 1}}, core::RangeRef::cell({4, 4})};
    er.password = iterated();
    er.security_descriptor = "O:WD";
    s.edit_ranges.push_back(er);
  }
  {
    model::Sheet& s = sheet_of(wb, 1);
    s.set_cell(0, 0, model::Cell(Value::text("x")));
    s.print.title_rows = model::LineSpan{0, 1};
    s.print.title_cols = model::LineSpan{0, 1};
    s.split = model::SplitPane{2400,
                               1500,
                               {10, 3},
                               "bottomRight",
                               {{"topRight", {0, 4}, "E1"}, {"bottomRight", {12, 5}, "F13:G14"}}};
    s.view_active = core::CellRef{12, 5};
    s.view = model::SheetViewMode::PageBreakPreview;
    s.view_top_left = core::CellRef{3, 1};
    s.print.fit_to = model::FitTo{1, 0};
  }
  sheet_of(wb, 2).visibility = model::Visibility::Hidden;
  wb.names.push_back({"Total", std::nullopt, "SUM(Data!$A$1:$A$4)", "sum <all>", false});
  wb.names.push_back({"Local", 1, "'Q1 Data'!$A$1", "", true});
  wb.calc.mode = model::CalcMode::Manual;
  wb.calc.iterative = true;
  wb.calc.max_iterations = 50;
  wb.calc.max_change = 0.01;
  wb.protected_structure = true;
  wb.structure_password = iterated();
  wb.active_sheet = 1;
  wb.props.title = "Title & <more>";
  wb.props.author = "me";
  wb.props.company = "QD";
  wb.props.created = "2024-01-02T03:04:05Z";
  return wb;
}

std::string formula_text(const model::Sheet& s, std::uint32_t r, std::uint32_t c) {
  const model::Cell* cell = s.cells.get(r, c);
  return cell && cell->has_formula() ? cell->formula()->text() : "(none)";
}

TEST(WriteRoundTrip, ReadingTheSavedPackageGivesTheSameWorkbook) {
  const model::Workbook wb = full_book();
  const model::Workbook back = reread(save(wb));
  ASSERT_EQ(back.sheets.size(), 3u);

  const model::Sheet& a = *wb.sheets[0];
  const model::Sheet& b = *back.sheets[0];
  EXPECT_TRUE(model::cell_stores_equal(a.cells, b.cells));
  for (const auto& [r, c] : {std::pair{2u, 0u}, {2u, 1u}, {2u, 2u}, {2u, 3u}, {3u, 0u}})
    EXPECT_EQ(formula_text(a, r, c), formula_text(b, r, c)) << r << "," << c;
  ASSERT_TRUE(b.cells.get(5, 0) && b.cells.get(5, 0)->rich_text());
  EXPECT_EQ(b.cells.get(5, 0)->rich_text()->runs, a.cells.get(5, 0)->rich_text()->runs);

  EXPECT_EQ(b.rows, a.rows);
  EXPECT_EQ(b.cols.at(1).size, a.cols.at(1).size);
  EXPECT_EQ(b.cols.at(2).size, a.cols.at(2).size);
  EXPECT_EQ(b.zoom, 150);
  EXPECT_EQ(b.freeze, a.freeze);
  EXPECT_EQ(b.view_active, a.view_active);
  EXPECT_FALSE(b.show_gridlines);
  EXPECT_EQ(b.tab_color, a.tab_color);
  EXPECT_FALSE(b.summary_right);
  EXPECT_EQ(b.vba_code_name, a.vba_code_name);
  EXPECT_EQ(b.print, a.print);
  EXPECT_EQ(b.protection, a.protection);
  EXPECT_EQ(b.edit_ranges, a.edit_ranges);

  const model::Sheet& q = *back.sheets[1];
  EXPECT_EQ(q.print, wb.sheets[1]->print);
  EXPECT_EQ(q.split, wb.sheets[1]->split);
  EXPECT_EQ(q.view_active, wb.sheets[1]->view_active);
  EXPECT_EQ(q.view_top_left, wb.sheets[1]->view_top_left);
  EXPECT_EQ(q.view, model::SheetViewMode::PageBreakPreview);
  EXPECT_EQ(back.sheets[2]->visibility, model::Visibility::Hidden);

  EXPECT_EQ(back.names, wb.names);
  EXPECT_EQ(back.calc, wb.calc);
  EXPECT_TRUE(back.protected_structure);
  EXPECT_EQ(back.structure_password, wb.structure_password);
  EXPECT_EQ(back.active_sheet, 1u);
  EXPECT_EQ(back.props, wb.props);
}

}  // namespace
}  // namespace tabrix::xlsx

namespace tabrix::xlsx {
namespace {

using test::between;
using test::entry_names;

TEST(WritePackage, PartsAreZippedInRankOrderAndTheBytesNeverVary) {
  model::Workbook wb = full_book();
  wb.vba_project = model::SharedBytes::make(model::Bytes{1, 2, 3});
  const Bytes a = save(wb);
  const auto names = entry_names(a);
  ASSERT_GE(names.size(), 6u);
  EXPECT_EQ((std::vector<std::string>(names.begin(), names.begin() + 4)),
            (std::vector<std::string>{"[Content_Types].xml", "_rels/.rels",
                                      "xl/_rels/workbook.xml.rels", "xl/workbook.xml"}));
  EXPECT_EQ((std::vector<std::string>(names.end() - 2, names.end())),
            (std::vector<std::string>{"docProps/core.xml", "docProps/app.xml"}));
  // Kind 0 never carries the macro project.
  EXPECT_EQ(std::count(names.begin(), names.end(), "xl/vbaProject.bin"), 0);
  EXPECT_EQ(part_text(a, "xl/_rels/workbook.xml.rels").find("vbaProject"), std::string::npos);
  EXPECT_EQ(save(wb), a);
  EXPECT_EQ(save(wb, XlsxKind::Xlsx, {.threads = 4}), a);

  const Bytes m = save(wb, XlsxKind::Xlsm);
  EXPECT_EQ(part_text(m, "xl/vbaProject.bin"), std::string("\1\2\3"));
  EXPECT_NE(part_text(m, "[Content_Types].xml")
                .find("application/vnd.ms-excel.sheet.macroEnabled.main+xml"),
            std::string::npos);
}

TEST(WritePackage, EntriesCarryTheFixedHeaderFields) {
  const Bytes zip = save(book({"S"}));
  // Local header of the first entry: version 20, no flags, deflate, time 0, date 0x21.
  ASSERT_GT(zip.size(), 30u);
  EXPECT_EQ(zip[4] | zip[5] << 8, 20);
  EXPECT_EQ(zip[6] | zip[7] << 8, 0);
  EXPECT_EQ(zip[8] | zip[9] << 8, 8);
  EXPECT_EQ(zip[10] | zip[11] << 8, 0);
  EXPECT_EQ(zip[12] | zip[13] << 8, 0x21);
}

TEST(WritePackage, ManyEntriesUseTheLargeDirectoryAndStillOpen) {
  ZipOut zip;
  for (int i = 0; i < 70'000; ++i) ASSERT_TRUE(zip.add("e" + std::to_string(i), "x"));
  auto bytes = std::move(zip).finish();
  ASSERT_TRUE(bytes);
  const auto names = entry_names(*bytes);
  ASSERT_EQ(names.size(), 70'000u);
  EXPECT_EQ(names.back(), "e69999");
  auto pkg = Package::open(*bytes);
  ASSERT_TRUE(pkg);
  auto one = pkg->read_limited("e69999", 10);
  ASSERT_TRUE(one && *one);
  EXPECT_EQ(std::string((*one)->begin(), (*one)->end()), "x");
}

TEST(WritePackage, RefusalsSayWhatToChange) {
  struct Case {
    std::vector<std::string> names;
    std::string error;  // empty: saves
  } cases[] = {
      {{}, "a workbook needs at least one sheet"},
      {{""}, "sheet name \"\" is blank; rename the sheet before saving as XLSX"},
      {{std::string(31, 'a')}, ""},
      {{std::string(32, 'a')},
       "sheet name \"" + std::string(32, 'a') +
           "\" is longer than 31 characters; rename the sheet before saving as XLSX"},
      // 31 characters of two bytes each still fit.
      {{[] {
         std::string s;
         for (int i = 0; i < 31; ++i) s += "\xC3\xA9";
         return s;
       }()},
       ""},
      {{"a/b"},
       "sheet name \"a/b\" contains one of : \\ / ? * [ ]; rename the sheet before saving as XLSX"},
      {{"Data", "DATA"},
       "sheet name \"DATA\" is used by another sheet; rename the sheet before saving as XLSX"},
  };
  for (const Case& c : cases) {
    model::Workbook wb;
    wb.sheets.clear();
    for (const auto& n : c.names) wb.sheets.push_back(core::Shared<model::Sheet>::make(n));
    auto r = write::write_xlsx_named(wb, XlsxKind::Xlsx, std::nullopt);
    if (c.error.empty()) {
      EXPECT_TRUE(r.has_value()) << c.names[0];
    } else {
      ASSERT_FALSE(r.has_value()) << c.error;
      EXPECT_EQ(r.error(), IoError::invalid(c.error));
    }
  }
  model::Workbook chart = book({"C"});
  sheet_of(chart).chart_sheet = true;
  auto r = write::write_xlsx_named(chart, XlsxKind::Xlsx, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().detail, "a chart sheet must contain one chart and no worksheet data");
  model::Workbook x14 = book({"S"});
  sheet_of(x14).has_unmodeled_x14_cf = true;
  r = write::write_xlsx_named(x14, XlsxKind::Xlsx, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().detail,
            "Cannot save the unsupported conditional-format settings on sheet \"S\" without data "
            "loss.");
}

TEST(WritePackage, ActiveSheetAndVisibility) {
  struct Case {
    std::vector<model::Visibility> vis;
    std::size_t active;
    std::string sheets;  // the sheet states in order, "-" for none
    std::string tab;
  } cases[] = {
      // The only sheet hidden: it is the active one and keeps no state.
      {{model::Visibility::Hidden}, 0, "-", "0"},
      {{model::Visibility::Hidden, model::Visibility::Visible}, 0, "hidden,-", "1"},
      {{model::Visibility::Visible, model::Visibility::VeryHidden}, 1, "-,veryHidden", "0"},
      {{model::Visibility::Visible, model::Visibility::Visible}, 7, "-,-", "0"},
  };
  for (const Case& c : cases) {
    model::Workbook wb;
    wb.sheets.clear();
    for (std::size_t i = 0; i < c.vis.size(); ++i) {
      wb.sheets.push_back(core::Shared<model::Sheet>::make("S" + std::to_string(i)));
      sheet_of(wb, i).visibility = c.vis[i];
    }
    wb.active_sheet = c.active;
    const std::string text = part_text(save(wb), "xl/workbook.xml");
    std::string states;
    for (std::size_t at = text.find("<sheet "); at != std::string::npos;
         at = text.find("<sheet ", at + 1)) {
      const std::string el = text.substr(at, text.find("/>", at) - at);
      const auto s = el.find("state=\"");
      states += (states.empty() ? "" : ",") + (s == std::string::npos
                                                   ? std::string("-")
                                                   : el.substr(s + 7, el.find('"', s + 7) - s - 7));
    }
    EXPECT_EQ(states, c.sheets) << c.sheets;
    EXPECT_NE(text.find("<workbookView activeTab=\"" + c.tab + "\"/>"), std::string::npos) << text;
  }
}

TEST(WritePackage, FileNameAndDocumentParts) {
  model::Workbook wb = book({"S"});
  const Bytes zip = save(wb);
  EXPECT_EQ(
      part_text(zip, "docProps/core.xml"),
      std::string(write::kDeclaration) +
          "<cp:coreProperties "
          "xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
          "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
          "xmlns:dcterms=\"http://purl.org/dc/terms/\" "
          "xmlns:dcmitype=\"http://purl.org/dc/dcmitype/\" "
          "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\"></cp:coreProperties>");
  EXPECT_NE(
      part_text(zip, "docProps/app.xml").find("<Application>QARN DORU</Application></Properties>"),
      std::string::npos);
  EXPECT_EQ(part_text(zip, "xl/sharedStrings.xml"),
            std::string(write::kDeclaration) +
                "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "count=\"0\" uniqueCount=\"0\"></sst>");
  EXPECT_EQ(
      part_text(zip, "_rels/.rels"),
      std::string(write::kDeclaration) +
          "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
          "<Relationship Id=\"rId1\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "officeDocument\" "
          "Target=\"xl/workbook.xml\"/><Relationship Id=\"rId2\" "
          "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/"
          "core-properties\" "
          "Target=\"docProps/core.xml\"/><Relationship Id=\"rId3\" "
          "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
          "extended-properties\" "
          "Target=\"docProps/app.xml\"/></Relationships>");
  const std::string types = part_text(zip, "[Content_Types].xml");
  EXPECT_NE(types.find("<Default Extension=\"rels\" "
                       "ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                       "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                       "<Override PartName=\"/xl/worksheets/sheet1.xml\""),
            std::string::npos)
      << types;
}

TEST(WriteCore, RelationshipsStringsRangesAndMedia) {
  write::Rels rels;
  EXPECT_EQ(rels.add("worksheet", "a&b.xml"), "rId1");
  EXPECT_EQ(rels.add_raw("x<y", "t", false), "rId2");
  EXPECT_EQ(rels.add("vbaProject", "vbaProject.bin"), "rId3");
  EXPECT_EQ(rels.add_external("hyperlink", "https://e.x/"), "rId4");
  const std::string x = rels.xml();
  EXPECT_NE(x.find("Target=\"a&amp;b.xml\""), std::string::npos);
  EXPECT_NE(x.find("Type=\"x&lt;y\""), std::string::npos);
  EXPECT_NE(x.find("Type=\"http://schemas.microsoft.com/office/2006/relationships/vbaProject\""),
            std::string::npos);
  EXPECT_NE(x.find("Target=\"https://e.x/\" TargetMode=\"External\"/>"), std::string::npos);

  write::Sst sst;
  EXPECT_EQ(sst.index("a"), 0u);
  EXPECT_EQ(sst.index("b"), 1u);
  EXPECT_EQ(sst.index("a"), 0u);
  EXPECT_EQ(sst.index("A"), 2u);  // exact comparison
  EXPECT_EQ(sst.unique(), 3u);
  EXPECT_EQ(sst.references(), 4u);
  // Views stay valid however many texts the arena takes.
  for (int i = 0; i < 100'000; ++i) sst.index(std::string(40, 'x') + std::to_string(i));
  EXPECT_EQ(sst.strings()[0], "a");
  EXPECT_EQ(sst.index(std::string(40, 'x') + "77"), 80u);

  const struct {
    core::RangeRef range;
    std::string text;
  } ranges[] = {
      {{{2, 0}, {2, core::kLastCol}}, "$3:$3"},
      {{{0, 1}, {core::kLastRow, 1}}, "$B:$B"},
      {{{0, 0}, {core::kLastRow, core::kLastCol}}, "$A$1:$XFD$1048576"},
      {{{2, 2}, {2, 2}}, "$C$3"},
      {{{1, 1}, {8, 2}}, "$B$2:$C$9"},
  };
  for (const auto& c : ranges) EXPECT_EQ(write::abs_range(c.range), c.text);

  write::Out out;
  const std::vector<std::uint8_t> png{1, 2, 3};
  EXPECT_EQ(out.image_part("png", png), "image1.png");
  EXPECT_EQ(out.image_part("png", png), "image1.png");
  EXPECT_EQ(out.image_part("jpeg", png), "image2.jpeg");
  EXPECT_EQ(out.image_part("png", std::vector<std::uint8_t>{1, 2}), "image3.png");
  out.default_type("xml", "application/xml");
  out.default_type("xml", "text/xml");
  EXPECT_NE(
      out.content_types_xml().find("<Default Extension=\"xml\" ContentType=\"application/xml\"/>"),
      std::string::npos);
}

}  // namespace
}  // namespace tabrix::xlsx

namespace tabrix::xlsx {
namespace {

// The sheet part of a one-sheet workbook and the package it came in.
struct Saved {
  Bytes zip;
  std::string sheet;
  std::string book;
};
Saved save_one(const model::Workbook& wb) {
  Saved s{save(wb), {}, {}};
  s.sheet = part_text(s.zip, "xl/worksheets/sheet1.xml");
  s.book = part_text(s.zip, "xl/workbook.xml");
  return s;
}

std::string cell_xml(const std::string& sheet, std::string_view ref) {
  const std::string open = "<c r=\"" + std::string(ref) + "\"";
  const auto a = sheet.find(open);
  if (a == std::string::npos) return "(none)";
  const auto self = sheet.find("/>", a);
  const auto close = sheet.find("</c>", a);
  const auto next = sheet.find("<c ", a + 1);
  if (self != std::string::npos && (close == std::string::npos || self < close) &&
      (next == std::string::npos || self < next) && sheet.find('>', a) == self + 1)
    return sheet.substr(a, self + 2 - a);
  return sheet.substr(a, close + 4 - a);
}

TEST(WriteSheetData, CellsByKind) {
  model::Workbook wb = book({"S"});
  model::Sheet& s = sheet_of(wb);
  auto rich_error = [](CellError e, std::optional<std::pair<int, int>> off) {
    model::RichError r;
    r.error = e;
    r.spill_offset = off;
    r.formula = "SEQUENCE(3)";
    return core::Shared<model::RichError>::make(r);
  };
  s.set_cell(0, 0, model::Cell(Value::error(CellError::Circ)));
  model::Cell spill(Value::error(CellError::Spill), formula("SEQUENCE(3)"));
  spill.set_rich_error(rich_error(CellError::Spill, std::pair{0, 2}));
  s.set_cell(0, 1, spill);
  s.set_cell(0, 2, model::Cell(Value(), formula("A1+1")));
  s.set_cell(0, 3, model::Cell(Value(), core::Shared<model::Formula>(), 7));  // past the count
  s.set_cell(0, 4, model::Cell(Value::text(" lead")));
  s.set_cell(0, 5, model::Cell(Value::error(CellError::Calc)));
  s.set_cell(2, 2, model::Cell(Value::number(1), formula("SEQUENCE(2)", true)));
  s.set_cell(1, 6, model::Cell(Value::text("a\rb"), formula("\"x\"")));
  s.set_cell(1, 7, model::Cell(Value::text("a\nb"), formula("\"x\"")));
  // A legacy array formula never gets the dynamic mark, even as a spill anchor.
  model::Formula legacy_arr = model::Formula::make("A1:A2*2");
  legacy_arr.array = core::RangeRef{{4, 0}, {5, 0}};
  s.set_cell(4, 0, model::Cell(Value::number(2), core::Shared<model::Formula>::make(legacy_arr)));
  s.spill_ranges[{4, 0}] = core::RangeRef{{4, 0}, {5, 0}};
  // A spill anchor and the plain values under it.
  s.set_cell(6, 2, model::Cell(Value::number(1), formula("SEQUENCE(3)")));
  s.spill_ranges[{6, 2}] = core::RangeRef{{6, 2}, {8, 2}};
  s.spill_values[{7, 2}] = Value::text("t");
  s.spill_values[{8, 2}] = Value::number(3);
  const Saved out = save_one(wb);
  const struct {
    std::string ref, xml;
  } cases[] = {
      {"A1", "<c r=\"A1\"><v>0</v></c>"},  // #CIRC! is written as 0
      {"B1",
       "<c r=\"B1\" vm=\"1\" cm=\"1\" t=\"e\"><f t=\"array\" "
       "ref=\"B1\">_xlfn.SEQUENCE(3)</f><v>#VALUE!</v></c>"},
      {"C1", "<c r=\"C1\"><f>A1+1</f></c>"},  // no cached value: no v
      {"D1", "<c r=\"D1\"/>"},                // style id past the style count: 0
      {"E1", "<c r=\"E1\" t=\"s\"><v>0</v></c>"},
      {"F1", "<c r=\"F1\" vm=\"2\" t=\"e\"><v>#VALUE!</v></c>"},
      {"C3", "<c r=\"C3\" cm=\"1\"><f t=\"array\" ref=\"C3\">_xlfn.SEQUENCE(2)</f><v>1</v></c>"},
      {"G2", "<c r=\"G2\" t=\"str\"><f>\"x\"</f><v>a_x000D_b</v></c>"},
      {"H2", "<c r=\"H2\" t=\"str\"><f>\"x\"</f><v xml:space=\"preserve\">a\nb</v></c>"},
      {"A5", "<c r=\"A5\"><f t=\"array\" ref=\"A5:A6\">A1:A2*2</f><v>2</v></c>"},
      {"C7", "<c r=\"C7\" cm=\"1\"><f t=\"array\" ref=\"C7:C9\">_xlfn.SEQUENCE(3)</f><v>1</v></c>"},
      {"C8", "<c r=\"C8\" t=\"str\"><v>t</v></c>"},
      {"C9", "<c r=\"C9\"><v>3</v></c>"},
  };
  for (const auto& c : cases) EXPECT_EQ(cell_xml(out.sheet, c.ref), c.xml) << c.ref;
  EXPECT_NE(out.book.find("fullCalcOnLoad=\"1\""), std::string::npos);
  EXPECT_NE(out.sheet.find("<dimension ref=\"A1:H9\"/>"), std::string::npos);
  EXPECT_EQ(out.sheet.find("spans"), std::string::npos);
  // Dynamic arrays and rich values: one metadata part, the rich-value writer's.
  const std::string meta = part_text(out.zip, "xl/metadata.xml");
  EXPECT_NE(meta.find("<metadataTypes count=\"2\">"), std::string::npos);
  EXPECT_NE(meta.find("<rc t=\"2\" v=\"0\"/>"), std::string::npos);
  EXPECT_NE(meta.find("<cellMetadata count=\"1\">"), std::string::npos);
  // The spill detail keeps its offsets; #CALC! has none.
  const std::string rv = part_text(out.zip, "xl/richData/rdrichvalue.xml");
  EXPECT_NE(rv.find("<rv s=\"0\"><v>8</v><v>0</v><v>2</v></rv><rv s=\"1\"><v>13</v></rv>"),
            std::string::npos)
      << rv;
  EXPECT_EQ(part_text(out.zip, "xl/richData/richValueRel.xml"), "(absent)");

  // Read back: values, formulas and details survive.
  const model::Workbook back = reread(out.zip);
  const model::Sheet& b = *back.sheets[0];
  ASSERT_TRUE(b.cells.get(0, 1));
  ASSERT_TRUE(b.cells.get(0, 1)->rich_error());
  EXPECT_EQ(b.cells.get(0, 1)->rich_error()->spill_offset, (std::pair{0, 2}));
  EXPECT_EQ(b.cells.get(0, 5)->value, Value::error(CellError::Calc));
  EXPECT_TRUE(b.cells.get(2, 2)->formula()->dynamic);
  EXPECT_EQ(b.cells.get(4, 0)->formula()->array, legacy_arr.array);
}

TEST(WriteSheetData, RowsStringsAndInlineRuns) {
  model::Workbook wb = book({"S"});
  model::Sheet& s = sheet_of(wb);
  model::LineInfo styled;
  styled.style = 0;
  s.rows[4] = styled;
  model::LineInfo tall;
  tall.size = 20.0F;
  tall.custom = true;
  s.rows[5] = tall;
  model::LineInfo odd;
  odd.size = 21.0F;
  odd.outline = 9;
  odd.collapsed = true;
  s.rows[6] = odd;
  s.rows[7] = model::LineInfo{};  // nothing set: not written
  for (std::uint32_t r = 0; r < 3; ++r) s.set_cell(r, 0, model::Cell(Value::text("x")));
  model::Cell mismatch(Value::text("a"));
  model::RichText rt;
  rt.text = core::Shared<std::string>::make("b");
  rt.runs = {{"b", model::RichFont{}}};
  mismatch.set_rich_text(core::Shared<model::RichText>::make(std::move(rt)));
  s.set_cell(3, 0, mismatch);
  const Saved out = save_one(wb);
  EXPECT_NE(out.sheet.find("<row r=\"5\" s=\"0\" customFormat=\"1\"/>"), std::string::npos);
  EXPECT_NE(out.sheet.find("<row r=\"6\" ht=\"15\" customHeight=\"1\"/>"), std::string::npos);
  EXPECT_NE(out.sheet.find("<row r=\"7\" ht=\"15.75\" outlineLevel=\"7\" collapsed=\"1\"/>"),
            std::string::npos);
  EXPECT_EQ(out.sheet.find("<row r=\"8\""), std::string::npos);
  // Runs that do not spell the text leave it to the shared strings.
  EXPECT_EQ(cell_xml(out.sheet, "A4"), "<c r=\"A4\" t=\"s\"><v>1</v></c>");
  const std::string sst = part_text(out.zip, "xl/sharedStrings.xml");
  EXPECT_NE(sst.find("count=\"4\" uniqueCount=\"2\""), std::string::npos) << sst;

  model::Workbook empty = book({"E"});
  const Saved e = save_one(empty);
  EXPECT_NE(e.sheet.find("<dimension ref=\"A1\"/>"), std::string::npos);
  EXPECT_NE(e.sheet.find("<sheetData></sheetData>"), std::string::npos);
  EXPECT_EQ(write::write_xlsx_named(empty, XlsxKind::Xlsx, std::nullopt).has_value(), true);
  write::Out o;
  auto w = sheet_write::write_sheet(empty, 1, false, o);
  ASSERT_TRUE(w);
  EXPECT_TRUE(w->text.empty());
  EXPECT_TRUE(w->rels.empty());
}

TEST(WriteSheetData, CellPicturesShareOneRecordPerPictureAndOrigin) {
  // A 1 × 1 PNG header is all the writer looks at.
  std::vector<std::uint8_t> png = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13,
                                   'I',  'H', 'D', 'R', 0,    0,    0,    1,    0, 0, 0, 1};
  png.resize(40, 0);
  auto pic =
      core::Shared<model::CellPicture>::make(model::CellPicture{png, "image/png", "a<b", {}});
  model::Workbook wb = book({"S"});
  model::Sheet& s = sheet_of(wb);
  for (std::uint32_t r = 0; r < 3; ++r) s.set_picture(r, 0, pic);
  s.set_cell(3, 0, model::Cell(Value::error(CellError::Value), formula("IMAGE(\"u\")")));
  s.cell_pictures[{3, 0}] = pic;
  const Saved out = save_one(wb);
  EXPECT_EQ(cell_xml(out.sheet, "A1"), "<c r=\"A1\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c>");
  EXPECT_EQ(cell_xml(out.sheet, "A3"), "<c r=\"A3\" t=\"e\" vm=\"1\"><v>#VALUE!</v></c>");
  EXPECT_EQ(cell_xml(out.sheet, "A4"),
            "<c r=\"A4\" t=\"e\" vm=\"2\"><f>_xlfn.IMAGE(\"u\")</f><v>#VALUE!</v></c>");
  EXPECT_EQ(part_text(out.zip, "xl/richData/rdrichvalue.xml"),
            std::string(write::kDeclaration) +
                "<rvData xmlns=\"http://schemas.microsoft.com/office/spreadsheetml/2017/richdata\" "
                "count=\"2\"><rv s=\"0\"><v>0</v><v>5</v><v>a&lt;b</v></rv><rv "
                "s=\"0\"><v>1</v><v>1</v><v>a&lt;b</v></rv></rvData>");
  EXPECT_EQ(part_text(out.zip, "xl/media/cellImage1.png").size(), png.size());
  EXPECT_EQ(part_text(out.zip, "xl/media/cellImage2.png").size(), png.size());
  EXPECT_NE(part_text(out.zip, "xl/richData/_rels/richValueRel.xml.rels")
                .find("Target=\"../media/cellImage2.png\""),
            std::string::npos);
  const model::Workbook back = reread(out.zip);
  const model::Sheet& b = *back.sheets[0];
  ASSERT_EQ(b.cell_pictures.size(), 4u);
  EXPECT_EQ(b.cell_pictures.at({0, 0})->alt, "a<b");
  EXPECT_EQ(b.cell_pictures.at({0, 0})->data, png);

  // A picture the format cannot carry fails the save.
  model::Workbook bad = book({"S"});
  sheet_of(bad).set_picture(
      0, 0,
      core::Shared<model::CellPicture>::make(model::CellPicture{{1, 2, 3}, "image/png", "", {}}));
  auto r = write::write_xlsx_named(bad, XlsxKind::Xlsx, std::nullopt);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), IoError::invalid("cell pictures must be PNG/JPEG with at most 8192 pixels "
                                        "per side and 16 million pixels"));
}

TEST(WriteRichValues, CollectorKeysAndLimit) {
  richdata::ValuesOut v;
  model::RichError d1;
  d1.error = CellError::Spill;
  d1.spill_offset = std::pair{1, 2};
  d1.formula = "A1";
  model::RichError d2 = d1;
  d2.formula = "B1";  // the formula is not part of the key
  EXPECT_EQ(v.error_index(CellError::Spill, &d1), 1u);
  EXPECT_EQ(v.error_index(CellError::Spill, &d2), 1u);
  EXPECT_EQ(v.error_index(CellError::Calc, &d1), 2u);  // offsets count only for #SPILL!
  EXPECT_EQ(v.error_index(CellError::Calc, nullptr), 2u);
  EXPECT_EQ(v.error_index(CellError::Ref, nullptr), 3u);
  EXPECT_EQ(richdata::ValuesOut::error_type(CellError::Ref), 13);
  EXPECT_EQ(richdata::ValuesOut::error_type(CellError::Blocked), 10);
  richdata::ValuesOut full;
  for (int i = 0; i < 100'000; ++i)
    full.error_index(CellError::Value, [&] {
      static model::RichError d;
      d.subtype = i;
      return &d;
    }());
  EXPECT_FALSE(full.full());
  model::RichError extra;
  extra.subtype = -1;
  EXPECT_EQ(full.error_index(CellError::Value, &extra), 0u);
  EXPECT_TRUE(full.full());
  write::Out out;
  out.values = std::move(full);
  write::Rels rels;
  auto r = richdata::write(out, rels);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), IoError::too_large("too many rich-value records"));
}

}  // namespace
}  // namespace tabrix::xlsx

namespace tabrix::xlsx {
namespace {

TEST(WriteWorkbookPart, NamesPrintNamesAndCalculation) {
  model::Workbook wb = book({"Q1 Data", "B", "C"});
  wb.names = {
      {"Total", std::nullopt, "1", "", false},
      {"TOTAL", std::nullopt, "2", "", false},  // same name and scope: the first wins
      {"Total", 1, "3", "a<b", false},          // another scope
      {"Far", 5, "4", "", false},               // no such sheet
      {"", std::nullopt, "5", "", false},
      {"H", 2, "SEQUENCE(2)", "", true},
  };
  model::Sheet& s = sheet_of(wb, 0);
  s.print.title_rows = model::LineSpan{1, 0};
  s.print.title_cols = model::LineSpan{0, 1};
  sheet_of(wb, 1).print.print_area = core::RangeRef::cell({2, 2});
  const std::string text = part_text(save(wb), "xl/workbook.xml");
  EXPECT_EQ(
      test::between(text, "<definedNames>", "</definedNames>"),
      "<definedNames><definedName name=\"Total\">1</definedName>"
      "<definedName name=\"Total\" localSheetId=\"1\" comment=\"a&lt;b\">3</definedName>"
      "<definedName name=\"H\" localSheetId=\"2\" hidden=\"1\">_xlfn.SEQUENCE(2)</definedName>"
      "<definedName name=\"_xlnm.Print_Titles\" localSheetId=\"0\">'Q1 Data'!$A:$B,'Q1 "
      "Data'!$1:$2</definedName>"
      "<definedName name=\"_xlnm.Print_Area\" localSheetId=\"1\">B!$C$3</definedName>"
      "</definedNames>");
  EXPECT_NE(text.find("<calcPr calcId=\"191029\"/>"), std::string::npos);
  EXPECT_NE(text.find("<fileVersion appName=\"QARN DORU\"/><workbookPr/>"), std::string::npos);

  const struct {
    model::CalcSettings calc;
    std::string xml;
  } calcs[] = {
      {{model::CalcMode::Automatic, true, 100, 0.001, false},
       "<calcPr calcId=\"191029\" iterate=\"1\" iterateCount=\"100\" iterateDelta=\"0.001\"/>"},
      {{model::CalcMode::AutomaticExceptTables, false, 7, 0.001, true},
       "<calcPr calcId=\"191029\" calcMode=\"autoNoTable\" iterateCount=\"7\" "
       "fullPrecision=\"0\"/>"},
      {{model::CalcMode::Manual, false, 100, 0.5, false},
       "<calcPr calcId=\"191029\" calcMode=\"manual\" iterateDelta=\"0.5\"/>"},
  };
  for (const auto& c : calcs) {
    model::Workbook one = book({"S"});
    one.calc = c.calc;
    one.date_system = core::DateSystem::D1904;
    one.show_objects = model::ShowObjects::None;
    one.vba_code_name = "";
    const std::string t = part_text(save(one), "xl/workbook.xml");
    EXPECT_NE(t.find(c.xml), std::string::npos) << t;
    EXPECT_NE(t.find("<workbookPr showObjects=\"none\" date1904=\"1\" codeName=\"\"/>"),
              std::string::npos);
  }
}

TEST(WriteWorkbookPart, ProtectionPasswordAttributes) {
  EXPECT_EQ(sheet_write::parts::password_attrs(legacy(0xA), ""), " password=\"000A\"");
  EXPECT_EQ(sheet_write::parts::password_attrs(legacy(0xCE4B), "workbook"),
            " workbookPassword=\"CE4B\"");
  EXPECT_EQ(sheet_write::parts::password_attrs(iterated(), "workbook"),
            " workbookAlgorithmName=\"SHA-512\" workbookHashValue=\"aGFzaA==\" "
            "workbookSaltValue=\"c2FsdA==\" workbookSpinCount=\"100000\"");
  model::Workbook wb = book({"S"});
  wb.structure_password = legacy(1);  // stored, but the structure is not protected
  EXPECT_EQ(part_text(save(wb), "xl/workbook.xml").find("workbookProtection"), std::string::npos);
  wb.protected_structure = true;
  EXPECT_NE(part_text(save(wb), "xl/workbook.xml")
                .find("<workbookProtection workbookPassword=\"0001\" lockStructure=\"1\"/>"),
            std::string::npos);

  model::Sheet& s = sheet_of(wb);
  s.protection = model::SheetProtection{};
  s.protection->select_locked = true;
  s.protection->select_unlocked = true;
  s.edit_ranges.push_back({"none", {}, std::nullopt, std::nullopt});
  std::string sheet = part_text(save(wb), "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("</sheetData><sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\"/>"
                       "<pageMargins"),
            std::string::npos)
      << sheet;
  s.protection->sort = true;
  s.protection->autofilter = true;
  s.protection->insert_rows = true;
  s.protection->select_unlocked = false;
  s.edit_ranges.push_back(
      {"r", {core::RangeRef{{0, 0}, {1, 1}}, core::RangeRef::cell({3, 3})}, legacy(2), "D:P"});
  sheet = part_text(save(wb), "xl/worksheets/sheet1.xml");
  EXPECT_NE(sheet.find("<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\" "
                       "insertRows=\"0\" sort=\"0\" autoFilter=\"0\" selectUnlockedCells=\"1\"/>"
                       "<protectedRanges><protectedRange name=\"r\" sqref=\"A1:B2 D4\" "
                       "password=\"0002\" securityDescriptor=\"D:P\"/></protectedRanges>"),
            std::string::npos)
      << sheet;
}

TEST(WriteWorkbookPart, SharedStringsPhoneticsAndPeople) {
  model::Workbook wb = book({"S"});
  sheet_of(wb).set_cell(0, 0, model::Cell(Value::text("abcde")));
  sheet_of(wb).set_cell(0, 1, model::Cell(Value::text("\xF0\x9F\x98\x80x")));
  model::PhoneticString p{"abcde",
                          {{2, 10, "r1"}, {6, 8, "r2"}, {0, 1, ""}},
                          model::PhoneticProps{3, "katakana", "center"}};
  model::PhoneticString q{"\xF0\x9F\x98\x80x", {{0, 9, "e"}}, std::nullopt};
  wb.phonetics = {p, q};
  const std::string sst = part_text(save(wb), "xl/sharedStrings.xml");
  EXPECT_NE(sst.find("<si><t>abcde</t><rPh sb=\"2\" eb=\"5\"><t>r1</t></rPh>"
                     "<phoneticPr fontId=\"3\" alignment=\"center\"/></si>"),
            std::string::npos)
      << sst;
  // A character outside the first plane counts two units.
  EXPECT_NE(sst.find("<rPh sb=\"0\" eb=\"3\"><t>e</t></rPh>"), std::string::npos) << sst;
}

TEST(WriteSheetView, Attributes) {
  struct Case {
    std::function<void(model::Sheet&)> set;
    bool selected;
    std::string xml;  // the whole sheetViews element
  } cases[] = {
      {[](model::Sheet&) {}, false,
       "<sheetViews><sheetView workbookViewId=\"0\"><selection activeCell=\"A1\" "
       "sqref=\"A1\"/></sheetView></sheetViews>"},
      {[](model::Sheet& s) {
         s.zoom = 5;
         s.view_top_left = {9, 3};
         s.view_selected = true;
       },
       false,
       "<sheetViews><sheetView tabSelected=\"1\" topLeftCell=\"D10\" "
       "workbookViewId=\"0\"><selection "
       "activeCell=\"A1\" sqref=\"A1\"/></sheetView></sheetViews>"},
      {[](model::Sheet& s) {
         s.freeze = core::CellRef{2, 1};
         s.view_top_left = {9, 0};
         s.zoom = 150;
         s.show_headings = false;
         s.show_zeros = false;
         s.show_outline_symbols = false;
         s.right_to_left = true;
         s.show_formulas = true;
         s.view = model::SheetViewMode::PageLayout;
       },
       true,
       "<sheetViews><sheetView tabSelected=\"1\" showRowColHeaders=\"0\" showFormulas=\"1\" "
       "showZeros=\"0\" showOutlineSymbols=\"0\" rightToLeft=\"1\" view=\"pageLayout\" "
       "zoomScale=\"150\" zoomScaleNormal=\"150\" workbookViewId=\"0\"><pane xSplit=\"1\" "
       "ySplit=\"2\" topLeftCell=\"B10\" activePane=\"bottomRight\" state=\"frozen\"/><selection "
       "pane=\"bottomRight\" activeCell=\"A1\" sqref=\"A1\"/></sheetView></sheetViews>"},
      {[](model::Sheet& s) {
         s.freeze = core::CellRef{2, 0};
         s.freeze_split = true;
       },
       false,
       "<sheetViews><sheetView workbookViewId=\"0\"><pane ySplit=\"2\" topLeftCell=\"A3\" "
       "activePane=\"bottomLeft\" state=\"frozenSplit\"/><selection pane=\"bottomLeft\" "
       "activeCell=\"A1\" sqref=\"A1\"/></sheetView></sheetViews>"},
      {[](model::Sheet& s) {
         s.freeze = core::CellRef{0, 0};  // suppresses topLeftCell, freezes nothing
         s.view_top_left = {4, 4};
       },
       false,
       "<sheetViews><sheetView workbookViewId=\"0\"><selection activeCell=\"A1\" "
       "sqref=\"A1\"/></sheetView></sheetViews>"},
      {[](model::Sheet& s) {
         s.split = model::SplitPane{
             std::nan(""),
             2'000'000,
             {3, 2},
             "middle",
             {{"topRight", {0, 3}, ""}, {"nowhere", {0, 0}, "A1"}, {"topLeft", {1, 1}, "B2 C3&"}}};
         s.view_active = {1, 1};
       },
       false,
       "<sheetViews><sheetView workbookViewId=\"0\"><pane xSplit=\"0\" ySplit=\"1000000\" "
       "topLeftCell=\"C4\" activePane=\"topLeft\" state=\"split\"/><selection pane=\"topRight\" "
       "activeCell=\"D1\" sqref=\"D1\"/><selection pane=\"topLeft\" activeCell=\"B2\" sqref=\"B2 "
       "C3&amp;\"/></sheetView></sheetViews>"},
      {[](model::Sheet& s) {
         s.split = model::SplitPane{1500.5, 0, {0, 0}, "bottomLeft", {}};
       },
       false,
       "<sheetViews><sheetView workbookViewId=\"0\"><pane xSplit=\"1500.5\" ySplit=\"0\" "
       "topLeftCell=\"A1\" activePane=\"bottomLeft\" state=\"split\"/><selection "
       "pane=\"bottomLeft\" activeCell=\"A1\" sqref=\"A1\"/></sheetView></sheetViews>"},
  };
  for (const Case& c : cases) {
    model::Sheet s("S");
    c.set(s);
    std::string out;
    sheet_write::write_sheet_views(out, s, c.selected);
    EXPECT_EQ(out, c.xml);
  }
}

TEST(WriteSheetView, PropertiesFormatAndColumns) {
  model::Sheet s("S");
  std::string out;
  sheet_write::write_sheet_pr(out, s);
  EXPECT_EQ(out, "");
  s.summary_right = false;
  sheet_write::write_sheet_pr(out, s);
  EXPECT_EQ(out, "<sheetPr><outlinePr summaryRight=\"0\"/></sheetPr>");
  out.clear();
  s.vba_code_name = "a&b";
  s.tab_color = model::Color::from_theme(4, -250);
  s.print.fit_to = model::FitTo{1, 2};
  sheet_write::write_sheet_pr(out, s);
  EXPECT_EQ(out,
            "<sheetPr codeName=\"a&amp;b\"><tabColor theme=\"4\" tint=\"-0.25\"/><outlinePr "
            "summaryRight=\"0\"/><pageSetUpPr fitToPage=\"1\"/></sheetPr>");

  const struct {
    float col, row;
    std::optional<model::SourceColWidth> src;
    std::string xml;
  } formats[] = {
      {64, 20, std::nullopt, "<sheetFormatPr defaultRowHeight=\"15\"/>"},
      {64, 21, std::nullopt, "<sheetFormatPr defaultRowHeight=\"15.75\" customHeight=\"1\"/>"},
      {100, 20, std::nullopt,
       "<sheetFormatPr defaultColWidth=\"14.28125\" defaultRowHeight=\"15\"/>"},
      {70, 20, model::SourceColWidth{70, 10, 9.5},
       "<sheetFormatPr baseColWidth=\"10\" defaultColWidth=\"9.5\" defaultRowHeight=\"15\"/>"},
      // The stored widths go stale once the pixels change.
      {71, 20, model::SourceColWidth{70, 10, 9.5},
       "<sheetFormatPr defaultColWidth=\"10.140625\" defaultRowHeight=\"15\"/>"},
  };
  for (const auto& f : formats) {
    model::Sheet t("T");
    t.default_col_width = f.col;
    t.default_row_height = f.row;
    t.source_default_col_width = f.src;
    std::string x;
    sheet_write::write_sheet_format(x, t);
    EXPECT_EQ(x, f.xml);
  }

  model::Sheet c("C");
  model::LineInfo wide;
  wide.size = 100;
  for (std::uint32_t i : {1u, 2u, 3u, 5u}) c.cols[i] = wide;
  model::LineInfo deep;
  deep.outline = 9;
  deep.style = 3;
  deep.hidden = true;
  c.cols[6] = deep;
  model::LineInfo kept;
  kept.size = 70;
  kept.source_col_width = std::pair{70.0F, 9.25};
  c.cols[7] = kept;
  c.cols[20'000] = wide;  // past the grid: never written
  std::string x;
  sheet_write::write_cols(x, c, 2);
  EXPECT_EQ(x,
            "<cols><col min=\"2\" max=\"4\" width=\"14.28125\" customWidth=\"1\"/><col min=\"6\" "
            "max=\"6\" width=\"14.28125\" customWidth=\"1\"/><col min=\"7\" max=\"7\" "
            "width=\"9.140625\" style=\"0\" hidden=\"1\" outlineLevel=\"7\"/><col min=\"8\" "
            "max=\"8\" width=\"9.25\" customWidth=\"1\"/></cols>");
  x.clear();
  sheet_write::write_sheet_format(x, c);
  EXPECT_EQ(x, "<sheetFormatPr defaultRowHeight=\"15\" outlineLevelCol=\"9\"/>");
}

TEST(WritePageSetup, PrintElements) {
  struct Case {
    std::function<void(model::PrintSettings&)> set;
    std::string xml;  // from printOptions (or pageMargins) to the end
  } cases[] = {
      {[](model::PrintSettings&) {},
       "<pageMargins left=\"0.699999988079071\" right=\"0.699999988079071\" top=\"0.75\" "
       "bottom=\"0.75\" header=\"0.30000001192092896\" footer=\"0.30000001192092896\"/>"
       "<pageSetup orientation=\"portrait\"/>"},
      {[](model::PrintSettings& p) {
         p.paper = "A4";
         p.scale = 85;
         p.center_v = true;
         p.headings = true;
         p.over_then_down = true;
         p.first_page_number = 0;
         p.fit_to = model::FitTo{1, 0};
         p.orientation = model::Orientation::Landscape;
         p.margins = {0.5F, 0.5F, 1, 1, 0, 0};
       },
       "<printOptions verticalCentered=\"1\" headings=\"1\"/><pageMargins left=\"0.5\" "
       "right=\"0.5\" top=\"1\" bottom=\"1\" header=\"0\" footer=\"0\"/><pageSetup "
       "pageOrder=\"overThenDown\" firstPageNumber=\"0\" useFirstPageNumber=\"1\" "
       "paperSize=\"9\" scale=\"85\" fitToWidth=\"1\" fitToHeight=\"0\" "
       "orientation=\"landscape\"/>"},
      {[](model::PrintSettings& p) {
         p.scale = 5;
         p.hf_scale_with_doc = false;
         p.row_breaks = {0, 10, 10};
         p.col_breaks = {4};
         p.header = "Page &P";
         p.even_footer = "<e>";
       },
       "<pageMargins left=\"0.699999988079071\" right=\"0.699999988079071\" top=\"0.75\" "
       "bottom=\"0.75\" header=\"0.30000001192092896\" footer=\"0.30000001192092896\"/>"
       "<pageSetup orientation=\"portrait\"/><headerFooter scaleWithDoc=\"0\"><oddHeader>Page "
       "&amp;P</oddHeader><evenFooter>&lt;e&gt;</evenFooter></headerFooter><rowBreaks "
       "count=\"2\" manualBreakCount=\"2\"><brk id=\"10\" max=\"16383\" man=\"1\"/><brk id=\"10\" "
       "max=\"16383\" man=\"1\"/></rowBreaks><colBreaks count=\"1\" manualBreakCount=\"1\"><brk "
       "id=\"4\" max=\"1048575\" man=\"1\"/></colBreaks>"},
  };
  for (const Case& c : cases) {
    model::Sheet s("S");
    c.set(s.print);
    std::string out;
    sheet_write::write_print(out, s, false);
    EXPECT_EQ(out, c.xml);
  }

  // Kept printer attributes come first; explicit sizes only while the paper is unchanged.
  model::PrintSettings p;
  p.imported_paper = "Letter";
  std::string out;
  sheet_write::write_paper(out, p, " horizontalDpi=\"600\" paperWidth=\"210mm\" copies=\"2\"",
                           false);
  EXPECT_EQ(out, " horizontalDpi=\"600\" paperWidth=\"210mm\" copies=\"2\"");
  p.paper = "A4";
  out.clear();
  sheet_write::write_paper(out, p, " horizontalDpi=\"600\" paperWidth=\"210mm\" paperUnits=\"mm\"",
                           false);
  EXPECT_EQ(out, " horizontalDpi=\"600\" paperSize=\"9\"");
  out.clear();
  sheet_write::write_paper(out, model::PrintSettings{}, {}, true);
  EXPECT_EQ(out, " paperSize=\"1\"");
}

}  // namespace
}  // namespace tabrix::xlsx
