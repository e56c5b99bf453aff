#include <string>

#include "gtest/gtest.h"
#include "tabrix/xlsx/error.hpp"
#include "tabrix/xlsx/feature_bags.hpp"
#include "tabrix/xlsx/rich_text.hpp"
#include "tabrix/xlsx/richdata.hpp"
#include "zip_fixture.hpp"

namespace tabrix::xlsx {
namespace {

xml::El el(std::string_view text) {
  auto r = xml::parse(text);
  EXPECT_TRUE(r) << text;
  return r ? std::move(*r) : xml::El{};
}

TEST(ReadReportTest, DedupesCapsAndCountsDrops) {
  ReadReport r;
  r.warn("a");
  r.warn(std::string("a"));
  for (int i = 0; i < 1'200; ++i) r.warn("w" + std::to_string(i));
  EXPECT_EQ(r.warnings().size(), 1'000u);
  EXPECT_EQ(r.warnings()[0], "a");
  EXPECT_EQ(r.dropped(), 201u);
}

TEST(Sniff, Formats) {
  auto of = [](std::string_view s) {
    return sniff(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
  };
  EXPECT_EQ(of(""), SniffedFormat::Unknown);
  EXPECT_EQ(of(std::string("PK\x05\x06", 4) + std::string(18, '\0')), SniffedFormat::Xlsx);
  EXPECT_EQ(of("\xFF\xFEx\0"), SniffedFormat::Text);
  EXPECT_EQ(of(std::string("abc\0def", 7)), SniffedFormat::Unknown);
  std::string text(100, 'a');
  for (int i = 0; i < 5; ++i) text[i * 10] = '\x01';
  EXPECT_EQ(of(text), SniffedFormat::Text);
  text[55] = '\x02';
  EXPECT_EQ(of(text), SniffedFormat::Unknown);
  EXPECT_EQ(of("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 rest"), SniffedFormat::CompoundFile);
  const Bytes ods =
      test::make_zip({{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"}});
  EXPECT_EQ(sniff(ods), SniffedFormat::Ods);
  const Bytes xlsb = test::make_zip(
      {{"_rels/.rels",
        R"(<Relationships><Relationship Id="r" Type="x/officeDocument" Target="xl/workbook.bin"/></Relationships>)"},
       {"[Content_Types].xml",
        R"(<Types><Override PartName="/xl/workbook.bin" ContentType="application/vnd.ms-excel.sheet.binary.macroEnabled.main"/></Types>)"}});
  EXPECT_EQ(sniff(xlsb), SniffedFormat::Xlsb);
  EXPECT_EQ(xlsx_kind_from_path("/a/Book.XLSM"), XlsxKind::Xlsm);
  EXPECT_EQ(xlsx_kind_from_path("Book"), XlsxKind::Xlsx);
  EXPECT_EQ(xlsx_kind_from_path(".xlsm"), XlsxKind::Xlsx);
  EXPECT_EQ(xlsx_kind_from_path("report.csv"), XlsxKind::Xlsx);
  EXPECT_EQ(xlsx_kind_from_path("t.xltm"), XlsxKind::Xltm);
}

constexpr std::string_view kBags =
    R"(<FeaturePropertyBags><bag type="Checkbox"/><bag type="XFControls"><bagId k="CellControl">0</bagId></bag>)"
    R"(<bag type="XFComplement"><bagId k="XFControls">1</bagId></bag><bag type="XFComplements" extRef="x">)"
    R"(<a k="MappedFeaturePropertyBags"><bagId>7</bagId><bagId>2</bagId></a></bag></FeaturePropertyBags>)";

TEST(CheckboxBags, ComplementsAndFormats) {
  const auto flags = feature_bags::checkbox_complements(el(kBags));
  EXPECT_EQ(flags, (std::vector<bool>{false, true}));
  EXPECT_TRUE(feature_bags::checkbox_complements(el("<r><bag type=\"Checkbox\"/></r>")).empty());
  const auto xf = [](std::string_view i) {
    return el(
        std::string(
            R"(<xf><extLst><ext uri="{c7286773-470a-42a8-94c5-96b5cb345126}"><xfpb:xfComplement i=")") +
        std::string(i) + "\"/></ext></extLst></xf>");
  };
  EXPECT_TRUE(feature_bags::xf_is_checkbox(xf("1"), flags));
  EXPECT_FALSE(feature_bags::xf_is_checkbox(xf("0"), flags));
  EXPECT_FALSE(feature_bags::xf_is_checkbox(xf("2"), flags));
  // A non-numeric first key decides the lookup even with a good one after it.
  const auto broken = feature_bags::checkbox_complements(el(
      R"(<r><bag type="Checkbox"/><bag type="XFControls"><bagId k="CellControl">0</bagId></bag><bag type="XFComplement"><bagId k="XFControls">x</bagId><bagId k="XFControls">1</bagId></bag>)"
      R"(<bag type="XFComplements"><a k="MappedFeaturePropertyBags"><bagId>2</bagId></a></bag></r>)"));
  EXPECT_EQ(broken, std::vector<bool>{false});
  std::string many = R"(<r><bag type="XFComplements"><a k="MappedFeaturePropertyBags">)";
  for (int i = 0; i < 100'001; ++i) many += "<bagId>0</bagId>";
  many += "</a></bag></r>";
  EXPECT_EQ(feature_bags::checkbox_complements(el(many)).size(), 100'000u);
}

TEST(StringItems, RunsAndProperties) {
  const Palette& pal = default_palette();
  auto plain = rich_text::read_item(el("<si><t>abc</t></si>"), pal);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->text, core::Value::text("abc"));
  EXPECT_FALSE(plain->rich);
  auto rich = rich_text::read_item(
      el(R"(<si><t>x</t><r><rPr><b val="0"/><i/><sz val="0.5"/><u val="wavy"/><vertAlign/><color rgb="FFFF0000"/><rFont val="Arial"/><family val="99999999999"/></rPr><t>a_x000D_b</t></r><rPh><t>z</t></rPh></si>)"),
      pal);
  ASSERT_TRUE(rich);
  EXPECT_EQ(rich->text, core::Value::text("xa\rb"));
  ASSERT_TRUE(rich->rich);
  ASSERT_EQ(rich->rich->runs.size(), 2u);
  EXPECT_TRUE(rich->rich->runs[0].font.empty());
  const model::RichFont& f = rich->rich->runs[1].font;
  EXPECT_EQ(f.bold, false);
  EXPECT_EQ(f.italic, true);
  EXPECT_EQ(f.size, 1.0F);
  EXPECT_EQ(f.underline, model::Underline::Single);
  EXPECT_EQ(f.vert, model::VertAlign::Baseline);
  EXPECT_EQ(f.color, model::Color::from_rgb(0xFF0000));
  EXPECT_EQ(f.name, "Arial");
  EXPECT_EQ(f.family, std::nullopt);
  auto runs = [&](int n) {
    std::string s = "<si>";
    for (int i = 0; i < n; ++i) s += "<r><t>a</t></r>";
    return rich_text::read_item(el(s + "</si>"), pal);
  };
  EXPECT_TRUE(runs(32'768));
  auto over = runs(32'769);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), IoError::too_large("too many rich text runs in one cell string"));
}

Bytes png(std::uint32_t w, std::uint32_t h) {
  Bytes b = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0, 0, 0, 13, 'I', 'H', 'D', 'R'};
  for (std::uint32_t v : {w, h})
    for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
  b.resize(40, 0);
  return b;
}

TEST(RichValues, ImageTypes) {
  EXPECT_TRUE(richdata::image_type(png(8192, 1953)));
  EXPECT_FALSE(richdata::image_type(png(8192, 1954)));
  EXPECT_FALSE(richdata::image_type(png(8193, 1)));
  const Bytes jpeg = {0xFF, 0xD8, 0xFF, 0xE0, 0, 4, 0, 0, 0xFF, 0xC0, 0, 8, 8, 0, 10, 0, 20, 3};
  const auto t = richdata::image_type(jpeg);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->mime, "image/jpeg");
  const Bytes scan_first = {0xFF, 0xD8, 0xFF, 0xDA, 0, 2};
  EXPECT_FALSE(richdata::image_type(scan_first));
}

}  // namespace
}  // namespace tabrix::xlsx
