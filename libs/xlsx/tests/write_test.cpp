#include "tabrix/xlsx/write.hpp"

#include <algorithm>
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
