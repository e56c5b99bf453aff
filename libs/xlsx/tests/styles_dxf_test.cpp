#include <string>

#include "gtest/gtest.h"
#include "tabrix/xlsx/styles.hpp"
#include "xml_fixture.hpp"

namespace tabrix::xlsx::styles {
namespace {

using test::el;

constexpr std::string_view kCurrency5 = R"("$"#,##0_);\("$"#,##0\))";

TEST(NumberFormatIds, BuiltinsByCodeAndCustomIdsInAskedOrder) {
  NumFmts table;
  struct Step {
    std::string_view code;
    std::uint32_t want;
  } steps[] = {
      {"0.00", 2},                           // built in: never enters the table
      {"m/d/yyyy", 164},                     // the date ids are never given by code alone
      {kCurrency5, 165},                     // nor the currency ids
      {"0.0", 166},      {"m/d/yyyy", 164},  // asked again: the same id, nothing added
      {"General", 0},    {"@", 49},         {"#,##0 ;(#,##0)", 37}, {"m/d/yyyy h:mm", 167},
  };
  for (const Step& s : steps) EXPECT_EQ(table.id(s.code), s.want) << s.code;
  using Entry = std::pair<std::uint32_t, std::string>;
  EXPECT_EQ(table.formats(), (std::vector<Entry>{{164, "m/d/yyyy"},
                                                 {165, std::string(kCurrency5)},
                                                 {166, "0.0"},
                                                 {167, "m/d/yyyy h:mm"}}));
  const NumFmts::Index index = std::move(table).take_index();
  EXPECT_EQ(index.size(), 4u);
  EXPECT_EQ(index.at("0.0"), 166u);
  EXPECT_FALSE(index.contains("0.00"));
}

struct DxfCase {
  std::string_view xml;
  std::string_view written;  // back through dxf_xml, in a fresh table
  void (*check)(const model::Style&) = nullptr;
  bool reads_back = true;  // false where kept metadata is not written
};

TEST(DifferentialFormats, ReadAndWriteBack) {
  const OwnedFormats custom14 = {{14, "dd/mm"}};
  const DxfCase cases[] = {
      {"<dxf/>", "<dxf></dxf>",
       [](const model::Style& s) {
         EXPECT_EQ(s, model::Style{});
         EXPECT_EQ(s.dxf_stated, model::DxfStated{});
       }},
      {R"(<dxf><font><b val="0"/></font></dxf>)", R"(<dxf><font><b val="0"/></font></dxf>)",
       [](const model::Style& s) {
         EXPECT_FALSE(s.font.bold);
         EXPECT_TRUE(s.dxf_stated.bold);
       }},
      {R"(<dxf><font><b/><u val="none"/><i val="1"/></font></dxf>)",
       R"(<dxf><font><b/><i/><u val="none"/></font></dxf>)",
       [](const model::Style& s) {
         EXPECT_FALSE(s.dxf_stated.bold);  // stated, but not at the base value
         EXPECT_TRUE(s.dxf_stated.underline);
       }},
      {R"(<dxf><font><sz val="11"/><name val="Calibri"/></font></dxf>)",
       R"(<dxf><font><sz val="11"/><name val="Calibri"/></font></dxf>)",
       [](const model::Style& s) {
         EXPECT_TRUE(s.dxf_stated.size);
         EXPECT_TRUE(s.dxf_stated.name);
       }},
      {R"(<dxf><font><sz val="abc"/><rFont val="Arial"/></font></dxf>)", "<dxf></dxf>",
       [](const model::Style& s) {
         EXPECT_EQ(s.font.size, 11.0F);
         EXPECT_EQ(s.font.name, "Calibri");  // only a `name` child states the name
         EXPECT_FALSE(s.dxf_stated.size);
       },
       false},
      {R"(<dxf><font><sz val="14"/><name val="Arial"/><color rgb="FFFF0000"/></font></dxf>)",
       R"(<dxf><font><sz val="14"/><color rgb="FFFF0000"/><name val="Arial"/></font></dxf>)"},
      {R"(<dxf><font><scheme val="minor"/></font></dxf>)",
       R"(<dxf><font><scheme val="minor"/></font></dxf>)",
       [](const model::Style& s) {
         EXPECT_TRUE(s.font.minor);
         EXPECT_EQ(s.dxf_stated.scheme, "minor");
       }},
      {R"(<dxf><font><b/></font><font><i/></font></dxf>)", R"(<dxf><font><b/></font></dxf>)"},
      {R"(<dxf><numFmt numFmtId="14"/></dxf>)", R"(<dxf><numFmt numFmtId="14"/></dxf>)",
       [](const model::Style& s) {
         EXPECT_EQ(s.num_fmt_builtin, 14u);
         EXPECT_EQ(s.num_fmt.text(), "m/d/yyyy");
       }},
      {R"(<dxf><numFmt numFmtId="3"/></dxf>)",
       R"(<dxf><numFmt numFmtId="3" formatCode="#,##0"/></dxf>)",
       [](const model::Style& s) { EXPECT_EQ(s.num_fmt_builtin, std::nullopt); }},
      {R"(<dxf><numFmt numFmtId="9999"/></dxf>)", "<dxf></dxf>"},
      {R"(<dxf><numFmt numFmtId="14" formatCode="0.0%"/></dxf>)",
       R"(<dxf><numFmt numFmtId="164" formatCode="0.0%"/></dxf>)"},
      {R"(<dxf><fill><patternFill><bgColor rgb="FFFF0000"/></patternFill></fill></dxf>)",
       R"(<dxf><fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/><bgColor rgb="FFFF0000"/></patternFill></fill></dxf>)"},
      {R"(<dxf><protection/></dxf>)", R"(<dxf><protection locked="1" hidden="0"/></dxf>)",
       [](const model::Style& s) { EXPECT_TRUE(s.dxf_stated.protection); }},
      {R"(<dxf><protection hidden="1"/></dxf>)",
       R"(<dxf><protection locked="1" hidden="1"/></dxf>)",
       [](const model::Style& s) {
         EXPECT_TRUE(s.protection.hidden);
         EXPECT_FALSE(s.dxf_stated.protection);
       }},
      // Children in any order; written in the fixed one.
      {R"(<dxf><protection locked="0"/><border><top style="thin"/></border><alignment wrapText="1"/><fill><patternFill patternType="gray125"/></fill><numFmt numFmtId="2"/><font><i/></font></dxf>)",
       R"(<dxf><font><i/></font><numFmt numFmtId="2" formatCode="0.00"/><fill><patternFill patternType="gray125"><bgColor indexed="64"/></patternFill></fill><alignment wrapText="1"/><border><left/><right/><top style="thin"><color indexed="64"/></top><bottom/><diagonal/></border><protection locked="0" hidden="0"/></dxf>)"},
  };
  for (const DxfCase& c : cases) {
    SCOPED_TRACE(c.xml);
    const model::Style s = read_dxf(el(c.xml), default_palette(), OwnedFormats{});
    if (c.check) c.check(s);
    NumFmts table;
    EXPECT_EQ(dxf_xml("dxf", s, table), c.written);
    // What was written reads back as the same format.
    if (c.reads_back) {
      EXPECT_EQ(read_dxf(el(c.written), default_palette(), OwnedFormats{}), s);
    }
  }

  // A custom format 14 is taken as a custom code, in either form of the table.
  const xml::El fourteen = el(R"(<dxf><numFmt numFmtId="14"/></dxf>)");
  const model::Style owned = read_dxf(fourteen, default_palette(), custom14);
  const model::Style shared =
      read_dxf(fourteen, default_palette(), SharedFormats{{14, model::NumFmt::make("dd/mm")}});
  EXPECT_EQ(owned.num_fmt.text(), "dd/mm");
  EXPECT_EQ(owned.num_fmt_builtin, std::nullopt);
  EXPECT_EQ(owned, shared);

  NumFmts table;
  EXPECT_EQ(dxf_xml("x14:dxf",
                    read_dxf(el("<dxf><font><b/></font></dxf>"), default_palette(), OwnedFormats{}),
                    table),
            "<x14:dxf><font><b/></font></x14:dxf>");
}

model::Style bold(bool stated_size) {
  model::Style s;
  s.font.bold = true;
  s.dxf_stated.size = stated_size;
  return s;
}

TEST(DifferentialFormats, IdsShareEqualFormatsIncludingStatedFlags) {
  DxfList list;
  EXPECT_EQ(dxf_id(list, bold(false)), 0u);
  EXPECT_EQ(dxf_id(list, bold(true)), 1u);  // differs only in what it states
  EXPECT_EQ(dxf_id(list, bold(false)), 0u);
  EXPECT_EQ(list.entries.size(), 2u);

  // A kept PivotTable: formats with a kept text get a place of their own, even when equal
  // to one already listed; the others share.
  const auto original = core::Shared<model::report_style::OriginalDxf>::make();
  const std::pair<std::uint32_t, model::Style> formats[] = {
      {3, bold(false)}, {5, bold(true)}, {7, model::Style{}}, {5, model::Style{}}};
  const std::pair<std::uint32_t, core::Shared<model::report_style::OriginalDxf>> kept[] = {
      {5, original}};
  const auto map = renumber_kept_dxfs(list, formats, kept);
  EXPECT_EQ(map, (std::map<std::uint32_t, std::uint32_t>{{3, 0}, {5, 2}, {7, 3}}));
  ASSERT_EQ(list.entries.size(), 4u);
  ASSERT_TRUE(list.kept.contains(2));
  EXPECT_TRUE(list.kept.at(2).same(original));
  // Later requests still find the first equal entry.
  EXPECT_EQ(dxf_id(list, bold(true)), 1u);
  EXPECT_EQ(dxf_id(list, model::Style{}), 3u);
}

}  // namespace
}  // namespace tabrix::xlsx::styles
