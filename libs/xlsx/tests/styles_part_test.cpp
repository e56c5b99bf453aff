#include <string>

#include "gtest/gtest.h"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/read.hpp"
#include "tabrix/xlsx/styles.hpp"
#include "tabrix/xlsx/theme.hpp"
#include "write_fixture.hpp"
#include "xml_fixture.hpp"
#include "zip_fixture.hpp"

namespace tabrix::xlsx::styles {
namespace {

using test::el;

StylesRead read(std::string_view xml, std::vector<bool> checkbox = {},
                std::string_view minor = "Calibri") {
  return read_styles(el(xml), checkbox, minor);
}

constexpr std::string_view kCheckboxExt =
    R"(<extLst><ext uri="{C7286773-470A-42A8-94C5-96B5CB345126}" xmlns:xfpb="http://schemas.microsoft.com/office/spreadsheetml/2022/featurepropertybag"><xfpb:xfComplement i="0"/></ext></extLst>)";

TEST(StylesRead, CellFormatsTakeTheirPartsByIndex) {
  const StylesRead r = read(R"(<styleSheet>
    <numFmts><numFmt numFmtId="164" formatCode="0.0%"/><numFmt numFmtId="165"/><numFmt numFmtId="164" formatCode="0.000"/></numFmts>
    <fonts><font><name val="Calibri"/></font><font><b/><name val="Arial"/></font><font><name val="Calibri"/><scheme val="minor"/></font></fonts>
    <fills><fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/></patternFill></fill></fills>
    <borders><border><left style="thin"/></border></borders>
    <cellXfs>
      <xf fontId="1" fillId="0" borderId="0" numFmtId="164"><alignment wrapText="1"/><protection locked="0" hidden="1"/></xf>
      <xf fontId="7" fillId="7" borderId="7" numFmtId="164"/>
      <xf fontId="2" numFmtId="200"/>
      <xf numFmtId="14"/>
      <bogus/>
      <xf numFmtId="14">)" + std::string(kCheckboxExt) +
                                R"(</xf>
    </cellXfs></styleSheet>)",
                            {true});
  ASSERT_EQ(r.cell_formats.size(), 5u);
  const model::Style& a = r.cell_formats[0];
  EXPECT_EQ(a.font.name, "Arial");
  EXPECT_TRUE(a.font.bold);
  EXPECT_TRUE(a.font.minor);  // not the theme's minor font: follows it
  EXPECT_EQ(a.fill.pattern, model::PatternType::Solid);
  EXPECT_EQ(a.borders.left.style, model::BorderStyle::Thin);
  EXPECT_EQ(a.num_fmt.text(), "0.000");  // the later definition of an id wins
  EXPECT_TRUE(a.align.wrap);
  EXPECT_EQ(a.protection, (model::Protection{false, true}));

  const model::Style& b = r.cell_formats[1];
  EXPECT_EQ(b.font.name, "Calibri");  // out of range: font 0
  EXPECT_FALSE(b.font.minor);         // the theme's minor font named without its scheme
  EXPECT_EQ(b.fill, model::Fill{});   // but no fill and no border
  EXPECT_EQ(b.borders, model::Borders{});
  EXPECT_TRUE(b.num_fmt.shared().same(a.num_fmt.shared()));  // one text per used id

  EXPECT_TRUE(r.cell_formats[2].font.minor);  // the minor font with its scheme
  EXPECT_EQ(r.cell_formats[2].num_fmt.text(), "General");
  EXPECT_EQ(r.cell_formats[3].num_fmt.text(), "m/d/yyyy");
  EXPECT_EQ(r.cell_formats[3].num_fmt_builtin, 14u);
  EXPECT_EQ(r.cell_formats[4].num_fmt.text(), "checkbox");
  EXPECT_EQ(r.cell_formats[4].num_fmt_builtin, 14u);
  EXPECT_EQ(r.num_fmts, (OwnedFormats{{164, "0.000"}}));

  // A custom code for 14 is taken as written, without the built-in id.
  const StylesRead own14 = read(
      R"(<styleSheet><numFmts><numFmt numFmtId="14" formatCode="dd.mm.yyyy"/></numFmts><cellXfs><xf numFmtId="14"/></cellXfs></styleSheet>)");
  EXPECT_EQ(own14.cell_formats[0].num_fmt.text(), "dd.mm.yyyy");
  EXPECT_EQ(own14.cell_formats[0].num_fmt_builtin, std::nullopt);

  // Without fonts the default font stays; without cellXfs there are no cell formats.
  EXPECT_EQ(read("<styleSheet><cellXfs><xf fontId=\"0\"/></cellXfs></styleSheet>").cell_formats,
            std::vector<model::Style>{model::Style{}});
  EXPECT_TRUE(read("<styleSheet><fonts><font/></fonts></styleSheet>").cell_formats.empty());
}

TEST(StylesRead, PaletteNamedStylesAndDifferentialFormats) {
  const StylesRead r = read(R"(<styleSheet>
    <colors><indexedColors><rgbColor rgb="FF010203"/><rgbColor theme="3"/><rgbColor rgb="FF0A0B0C"/></indexedColors></colors>
    <fonts><font><color indexed="2"/></font><font><color indexed="3"/></font></fonts>
    <cellStyleXfs><xf fontId="0"/><xf fontId="1"><alignment horizontal="center"/></xf></cellStyleXfs>
    <cellStyles>
      <cellStyle name="Normal" xfId="0" builtinId="0"/>
      <cellStyle name="normal" xfId="1"/>
      <cellStyle name="Far" xfId="2"/>
      <cellStyle xfId="1"/>
      <cellStyle name="Good" xfId="1" builtinId="26"/>
    </cellStyles>
    <dxfs><dxf><font><color indexed="0"/></font></dxf><dxf/></dxfs></styleSheet>)");
  EXPECT_EQ(r.palette, (Palette{0x010203, 0, 0x0A0B0C}));
  ASSERT_EQ(r.named_styles.size(), 2u);
  EXPECT_EQ(r.named_styles[0].first, "normal");
  EXPECT_EQ(r.named_styles[1].first, "Good");
  EXPECT_EQ(r.named_styles[1].second.align.h, model::HAlign::Center);
  EXPECT_EQ(r.named_styles[1].second.font.color, model::Color::automatic());  // past the table
  ASSERT_EQ(r.dxfs.size(), 2u);
  EXPECT_EQ(r.dxfs[0].font.color, model::Color::from_rgb(0x010203));
  EXPECT_EQ(r.dxfs[1], model::Style{});
  EXPECT_TRUE(r.report_styles.styles.empty());
}

TEST(StylesRead, DocumentTypeDeclarationsDefineNothing) {
  // An entity of the internal subset is never expanded: its reference stays as written.
  const StylesRead r = read(
      R"(<!DOCTYPE styleSheet [<!ENTITY big "0.00000000">]><styleSheet><numFmts><numFmt numFmtId="164" formatCode="&big;"/></numFmts><cellXfs><xf numFmtId="164"/></cellXfs></styleSheet>)");
  ASSERT_EQ(r.cell_formats.size(), 1u);
  EXPECT_EQ(r.cell_formats[0].num_fmt.text(), "&big;");
}

std::string_view prologue() {
  return "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
         "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
}

constexpr std::string_view kDefaultFonts =
    R"(<fonts count="1"><font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font></fonts>)";
constexpr std::string_view kFixedFills =
    R"(<fills count="2"><fill><patternFill patternType="none"/></fill><fill><patternFill patternType="gray125"><bgColor indexed="64"/></patternFill></fill></fills>)";
constexpr std::string_view kEmptyTail =
    R"(<dxfs count="0"/><tableStyles count="0" defaultTableStyle="TableStyleMedium2" defaultPivotStyle="PivotStyleLight16"/></styleSheet>)";

StylesWrite write(const model::Workbook& wb, const DxfList& dxfs = {}, NumFmts table = {},
                  std::span<const std::vector<model::report_style::ReportDxf>> pivots = {},
                  std::span<const std::string> codes = {}) {
  return write_styles(wb, dxfs, pivots, codes, std::move(table));
}

TEST(StylesWrite, DefaultWorkbook) {
  const model::Workbook wb;
  EXPECT_EQ(
      write(wb).xml,
      std::string(prologue()) + std::string(kDefaultFonts) + std::string(kFixedFills) +
          R"(<borders count="1"><border><left/><right/><top/><bottom/><diagonal/></border></borders>)"
          R"(<cellStyleXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/></cellStyleXfs>)"
          R"(<cellXfs count="1"><xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/></cellXfs>)"
          R"(<cellStyles count="1"><cellStyle name="Normal" xfId="0" builtinId="0"/></cellStyles>)" +
          std::string(kEmptyTail));
  // A table read with no styles stands for the default style, which cells still name.
  model::Workbook empty;
  empty.styles = model::StyleTable::from_list({});
  EXPECT_EQ(write(empty).xml, write(wb).xml);
  // Under another minor font the default font is written without the minor scheme.
  model::Workbook other;
  other.theme.minor_font = "Aptos";
  EXPECT_EQ(write(other).xml.find("<scheme"), std::string::npos);
}

// The `<cellXfs>` section of a written part.
std::string cell_xfs(const std::string& xml) {
  const auto a = xml.find("<cellXfs");
  const auto b = xml.find("</cellXfs>");
  return xml.substr(a, b + 10 - a);
}

TEST(StylesWrite, CellFormatsShareFontsFillsAndBordersAndNameTheirParts) {
  model::Workbook wb;
  model::Style wrap;
  wrap.align.wrap = true;
  model::Style two = wrap;
  two.num_fmt = model::NumFmt::make("0.00");
  two.align.h = model::HAlign::Right;
  model::Style date;
  date.num_fmt = model::NumFmt::make("m/d/yyyy");
  date.num_fmt_builtin = 14;
  model::Style date_by_code;
  date_by_code.num_fmt = model::NumFmt::make("m/d/yyyy");
  date_by_code.protection.locked = false;
  model::Style check;
  check.num_fmt = model::NumFmt::make("checkbox");
  check.align.v = model::VAlign::Top;
  model::Style bad_gradient;  // a gradient that is not valid: the plain fill is written
  bad_gradient.fill = {model::PatternType::Solid, model::Color::from_rgb(1), {}};
  bad_gradient.gradient = core::Shared<model::GradientFill>::make();
  model::Style same_fill;
  same_fill.fill = bad_gradient.fill;
  same_fill.font.italic = true;
  wb.styles = model::StyleTable::from_list(
      {model::Style{}, wrap, two, date, date_by_code, check, bad_gradient, same_fill});

  NumFmts table;
  table.id("#,##0.000");  // asked for by a worksheet's own differential format
  const StylesWrite w = write(wb, {}, std::move(table));
  EXPECT_EQ(
      cell_xfs(w.xml),
      R"(<cellXfs count="8">)"
      R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>)"
      R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment wrapText="1"/></xf>)"
      R"(<xf numFmtId="2" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1" applyAlignment="1"><alignment horizontal="right" wrapText="1"/></xf>)"
      R"(<xf numFmtId="14" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1"/>)"
      R"(<xf numFmtId="165" fontId="0" fillId="0" borderId="0" xfId="0" applyNumberFormat="1" applyProtection="1"><protection locked="0" hidden="0"/></xf>)"
      R"(<xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0" applyAlignment="1"><alignment vertical="top"/>)" +
          std::string(kCheckboxExt) +
          R"(</xf>)"
          R"(<xf numFmtId="0" fontId="0" fillId="2" borderId="0" xfId="0" applyFill="1"/>)"
          R"(<xf numFmtId="0" fontId="1" fillId="2" borderId="0" xfId="0" applyFont="1" applyFill="1"/>)"
          R"(</cellXfs>)");
  EXPECT_NE(
      w.xml.find(
          R"(<numFmts count="2"><numFmt numFmtId="164" formatCode="#,##0.000"/><numFmt numFmtId="165" formatCode="m/d/yyyy"/></numFmts>)"),
      std::string::npos);
  EXPECT_NE(w.xml.find(R"(<fills count="3">)"), std::string::npos);
  EXPECT_EQ(w.codes.size(), 2u);
  EXPECT_EQ(w.codes.at("m/d/yyyy"), 165u);
}

TEST(StylesWrite, NamedStylesDifferentialFormatsAndPivotCodes) {
  model::Workbook wb;
  model::Style heading;
  heading.font.bold = true;
  heading.num_fmt = model::NumFmt::make("0.0");
  heading.protection.hidden = true;
  wb.cell_styles = {{"Normal", model::Style{}},
                    {"", heading},
                    {std::string("Normal\0", 7), heading},  // written, it would be "Normal"
                    {std::string(2, '\x01'), heading},      // and this empty
                    {"Head & \"1\"", heading}};

  DxfList dxfs;
  model::Style red;
  red.font.color = model::Color::from_rgb(0xFF0000);
  dxf_id(dxfs, red);
  model::Style kept_style;
  kept_style.font.italic = true;
  dxfs.entries.push_back(kept_style);
  dxfs.kept.emplace(1, core::Shared<model::report_style::OriginalDxf>::make());

  std::vector<std::vector<model::report_style::ReportDxf>> pivots(2);
  pivots[0].resize(200);
  pivots[1].resize(3);
  const std::string codes[] = {"0.0", "0.0000"};
  const StylesWrite w = write(wb, dxfs, {}, pivots, codes);

  EXPECT_NE(
      w.xml.find(
          R"(<cellStyleXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/><xf numFmtId="164" fontId="1" fillId="0" borderId="0"><protection locked="1" hidden="1"/></xf></cellStyleXfs>)"),
      std::string::npos);
  EXPECT_NE(
      w.xml.find(
          R"(<cellStyles count="2"><cellStyle name="Normal" xfId="0" builtinId="0"/><cellStyle name="Head &amp; &quot;1&quot;" xfId="1" customBuiltin="1"/></cellStyles>)"),
      std::string::npos);
  // The dxf list, then at most 128 area formats of each PivotTable.
  const std::string dxf_start =
      R"(<dxfs count="133"><dxf><font><color rgb="FFFF0000"/></font></dxf><dxf><font><i/></font></dxf><dxf></dxf>)";
  EXPECT_NE(w.xml.find(dxf_start), std::string::npos);
  EXPECT_EQ(w.codes, (NumFmts::Index{{"0.0", 164}, {"0.0000", 165}}));
}

// A styles part with something of everything the reader keeps.
constexpr std::string_view kRich = R"(<styleSheet>
  <numFmts><numFmt numFmtId="170" formatCode="0.0 &quot;kg&quot;"/><numFmt numFmtId="171" formatCode="[Red]0"/></numFmts>
  <fonts>
    <font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>
    <font><b/><i/><u val="double"/><sz val="14"/><color rgb="FF1F4E79"/><name val="Cambria"/><family val="1"/><charset val="238"/><scheme val="major"/><outline/></font>
    <font><strike val="1"/><vertAlign val="superscript"/><sz val="9"/><color theme="4" tint="-0.25"/><name val="Calibri"/></font>
  </fonts>
  <fills>
    <fill><patternFill patternType="none"/></fill>
    <fill><patternFill patternType="gray125"/></fill>
    <fill><patternFill patternType="darkTrellis"><fgColor indexed="10"/><bgColor theme="5" tint="0.4"/></patternFill></fill>
    <fill><gradientFill degree="45"><stop position="0"><color rgb="FFFFFFFF"/></stop><stop position="1"><color theme="4"/></stop></gradientFill></fill>
  </fills>
  <borders>
    <border><left/><right/><top/><bottom/><diagonal/></border>
    <border diagonalDown="1"><left style="thin"><color auto="1"/></left><right style="mediumDashed"><color indexed="65"/></right><top/><bottom style="double"><color rgb="FF00FF00"/></bottom><diagonal style="hair"><color theme="2"/></diagonal></border>
  </borders>
  <cellStyleXfs count="2"><xf numFmtId="0" fontId="0" fillId="0" borderId="0"/><xf numFmtId="170" fontId="1" fillId="2" borderId="1"><alignment vertical="center"/></xf></cellStyleXfs>
  <cellXfs>
    <xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
    <xf numFmtId="170" fontId="1" fillId="2" borderId="1" xfId="0"><alignment horizontal="distributed" textRotation="120" indent="2"/><protection locked="0"/></xf>
    <xf numFmtId="22" fontId="2" fillId="3" borderId="0" xfId="0"/>
    <xf numFmtId="171" fontId="2" fillId="1" borderId="1" xfId="0"/>
    <xf numFmtId="0" fontId="0" fillId="0" borderId="0" xfId="0"/>
  </cellXfs>
  <cellStyles><cellStyle name="Normal" xfId="0" builtinId="0"/><cellStyle name="Weight" xfId="1"/></cellStyles>
  <dxfs>
    <dxf><font><b val="0"/><sz val="11"/><color theme="1"/></font><numFmt numFmtId="171"/><fill><patternFill><bgColor rgb="FFFFC7CE"/></patternFill></fill></dxf>
    <dxf><font><scheme val="minor"/></font><border><top style="thin"/></border><protection/></dxf>
    <dxf><numFmt numFmtId="14"/><alignment textRotation="255"/></dxf>
  </dxfs>
</styleSheet>)";

struct Opened {
  model::Workbook wb;
  DxfList dxfs;
};

Opened open(std::string_view xml) {
  const StylesRead r = read(xml);
  Opened o;
  o.wb.styles = model::StyleTable::with_default(r.cell_formats.at(0));
  for (std::size_t i = 1; i < r.cell_formats.size(); ++i) o.wb.styles.intern(r.cell_formats[i]);
  o.wb.cell_styles = r.named_styles;
  for (const model::Style& d : r.dxfs) dxf_id(o.dxfs, d);
  return o;
}

TEST(StylesRoundTrip, WrittenStylesReadBackEqual) {
  const Opened first = open(kRich);
  ASSERT_EQ(first.wb.styles.size(), 4u);  // the last cell format equals the first
  ASSERT_EQ(first.dxfs.entries.size(), 3u);
  const std::string written = write(first.wb, first.dxfs).xml;
  const Opened second = open(written);
  EXPECT_EQ(second.wb.styles.size(), first.wb.styles.size());
  for (std::uint32_t i = 0; i < first.wb.styles.size(); ++i)
    EXPECT_EQ(second.wb.styles.get(i), first.wb.styles.get(i)) << "style " << i;
  EXPECT_EQ(second.wb.cell_styles, first.wb.cell_styles);
  EXPECT_EQ(second.dxfs.entries, first.dxfs.entries);
  // And the text is a fixed point.
  EXPECT_EQ(write(second.wb, second.dxfs).xml, written);
}

using test::Book;

struct Package {
  Bytes bytes;
  Result<ReadResult> result;
};

Package read_package(std::string styles, std::string theme, std::string sheet) {
  Book b;
  b.styles = false;
  b.sheets = {{"S", std::move(sheet)}};
  b.rels_extra =
      R"(<Relationship Id="rSty" Type="x/styles" Target="styles.xml"/><Relationship Id="rTh" Type="x/theme" Target="theme/theme1.xml"/>)";
  b.extra = {{"xl/styles.xml", std::move(styles)}, {"xl/theme/theme1.xml", std::move(theme)}};
  Package p{b.zip(), fail(IoError{})};
  p.result = read_xlsx(p.bytes, {}, false);
  EXPECT_TRUE(p.result.has_value());
  return p;
}

TEST(StylesPackage, StylesAndThemeFillTheWorkbook) {
  model::Theme theme;
  theme.minor_font = "Aptos";
  theme.colors[4] = 0x123456;
  const Package p = read_package(
      R"(<styleSheet><fonts><font><name val="Aptos"/></font><font><name val="Aptos"/><scheme val="minor"/></font></fonts>
         <cellXfs><xf/><xf fontId="1"/><xf fontId="0"/></cellXfs>
         <cellStyleXfs><xf/></cellStyleXfs><cellStyles><cellStyle name="Mine" xfId="0"/></cellStyles>
         <dxfs><dxf><font><b/></font></dxf></dxfs></styleSheet>)",
      xlsx::theme::write_theme(theme),
      test::worksheet(
          R"(<row r="1"><c r="A1" s="1"><v>1</v></c><c r="B1" s="2"><v>2</v></c><c r="C1" s="9"><v>3</v></c></row>)"));
  ASSERT_TRUE(p.result);
  const model::Workbook& wb = p.result->workbook;
  EXPECT_EQ(wb.theme, theme);
  ASSERT_EQ(wb.styles.size(), 2u);            // xf 2 equals xf 0
  EXPECT_FALSE(wb.styles.get(0).font.minor);  // named like the minor font, without its scheme
  EXPECT_TRUE(wb.styles.get(1).font.minor);
  const model::Sheet& s = *wb.sheets.at(0);
  EXPECT_EQ(s.cells.get(0, 0)->style, 1u);
  EXPECT_EQ(s.cells.get(0, 1)->style, 0u);
  EXPECT_EQ(s.cells.get(0, 2)->style, 0u);  // past the cell formats
  ASSERT_EQ(wb.cell_styles.size(), 1u);
  EXPECT_EQ(wb.cell_styles[0].first, "Mine");
}

TEST(StylesPackage, UnreadableThemeKeepsTheDefaultAndWarns) {
  const std::string_view themes[] = {
      "<!DOCTYPE a:theme [<!ENTITY x \"y\">]><a:theme "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"/>",
      "<theme/>",
      "not xml",
  };
  for (std::string_view t : themes) {
    const Package p = read_package("<styleSheet/>", std::string(t), test::worksheet(""));
    ASSERT_TRUE(p.result);
    EXPECT_EQ(p.result->workbook.theme, model::Theme{});
    const auto& w = p.result->report.warnings();
    EXPECT_NE(std::find(w.begin(), w.end(),
                        "skipped xl/theme/theme1.xml: invalid or unsupported theme XML"),
              w.end())
        << t;
  }
  // A styles part without cell formats leaves the default style table.
  const Package empty = read_package("<styleSheet/>", "", test::worksheet(""));
  ASSERT_TRUE(empty.result);
  EXPECT_EQ(empty.result->workbook.styles, model::StyleTable());
}

TEST(StylesPackage, SavedStylesAndThemeOpenAsSaved) {
  model::Workbook wb;
  wb.theme.name = "Saved";
  wb.theme.minor_font = "Aptos";
  wb.theme.colors[5] = 0xABCDEF;
  model::Style red;
  red.font.color = model::Color::from_rgb(0xFF0000);
  red.num_fmt = model::NumFmt::make("0.0%");
  model::Style box;
  box.num_fmt = model::NumFmt::make("checkbox");
  model::Sheet& s = test::sheet_of(wb);
  s.set_cell(0, 0, model::Cell(core::Value::number(1), wb.styles.intern(red)));
  s.set_cell(0, 1, model::Cell(core::Value::boolean(true), wb.styles.intern(box)));
  wb.cell_styles = {{"Mine", red}};

  const Bytes saved = test::save(wb);
  const model::Workbook back = test::reread(saved);
  EXPECT_EQ(back.theme, wb.theme);
  ASSERT_EQ(back.styles.size(), 3u);
  EXPECT_EQ(back.styles.get(1).font.color, red.font.color);
  EXPECT_EQ(back.styles.get(1).num_fmt.text(), "0.0%");
  EXPECT_EQ(back.styles.get(2).num_fmt.text(), "checkbox");
  EXPECT_EQ(back.sheets[0]->cells.get(0, 1)->style, 2u);
  ASSERT_EQ(back.cell_styles.size(), 1u);
  // Saved again, the parts come out the same.
  const Bytes again = test::save(back);
  EXPECT_EQ(test::part_text(again, "xl/styles.xml"), test::part_text(saved, "xl/styles.xml"));
  EXPECT_EQ(test::part_text(again, "xl/theme/theme1.xml"),
            test::part_text(saved, "xl/theme/theme1.xml"));
}

}  // namespace
}  // namespace tabrix::xlsx::styles
