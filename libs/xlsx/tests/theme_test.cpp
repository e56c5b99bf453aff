#include "tabrix/xlsx/theme.hpp"

#include <string>

#include "gtest/gtest.h"

namespace tabrix::xlsx::theme {
namespace {

constexpr std::string_view kA =
    R"(xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main")";

// A theme part around the given colour-scheme and font-scheme contents.
std::string part(std::string_view colors, std::string_view fonts = {},
                 std::string_view root_attrs = R"( name="Office")") {
  return "<a:theme " + std::string(kA) + std::string(root_attrs) +
         "><a:themeElements><a:clrScheme name=\"x\">" + std::string(colors) +
         "</a:clrScheme><a:fontScheme name=\"x\">" + std::string(fonts) +
         "</a:fontScheme></a:themeElements></a:theme>";
}

TEST(ThemeRead, ColoursTypefacesAndName) {
  const auto t = read_theme_xml(part(
      R"(<a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1><a:lt1><a:sysClr val="window"/></a:lt1>)"
      R"(<a:accent1><a:srgbClr val="4472C4"><a:lumMod val="50000"/></a:srgbClr></a:accent1>)"
      R"(<a:accent1><a:srgbClr val="FF0000"/></a:accent1><a:accent2><a:schemeClr val="dk1"/></a:accent2>)",
      R"(<a:majorFont><a:latin typeface="Calibri &amp; Light" panose="020F0302020204030204"/><a:ea typeface="Yu Gothic"/></a:majorFont>)"
      R"(<a:minorFont><a:latin typeface=""/></a:minorFont>)"));
  ASSERT_TRUE(t);
  model::Theme want;
  want.name = "Office";
  want.colors[1] = 0x000000;
  want.colors[0] = 0xFFFFFF;
  want.colors[4] = 0x4472C4;  // the first slot element decides; modifiers do nothing
  want.major_font = "Calibri & Light";
  EXPECT_EQ(*t, want);  // an empty typeface and the East Asian face are not taken

  // The strict namespace, a default namespace, and prefixes bound anywhere on the path.
  const auto strict = read_theme_xml(
      R"(<theme xmlns="http://purl.oclc.org/ooxml/drawingml/main" name=""><themeElements><clrScheme xmlns:q="http://purl.oclc.org/ooxml/drawingml/main"><q:hlink><q:srgbClr val=" 00ff7f "/></q:hlink></clrScheme></themeElements></theme>)");
  ASSERT_TRUE(strict);
  EXPECT_EQ(strict->name, "");
  EXPECT_EQ(strict->colors[10], 0x00FF7Fu);

  // Elements off the path are skipped with everything under them, and so are elements of
  // other namespaces.
  const auto skipped = read_theme_xml(
      "<a:theme " + std::string(kA) +
      R"( xmlns:b="urn:other"><a:extLst><a:themeElements><a:clrScheme><a:dk1><a:srgbClr val="111111"/></a:dk1></a:clrScheme></a:themeElements></a:extLst>)"
      R"(<b:themeElements><a:clrScheme><a:dk1><a:srgbClr val="222222"/></a:dk1></a:clrScheme></b:themeElements>)"
      R"(<a:themeElements><a:clrScheme><x:dk1 xmlns:x="urn:other"><a:srgbClr val="333333"/></x:dk1></a:clrScheme></a:themeElements></a:theme>)");
  ASSERT_TRUE(skipped);
  EXPECT_EQ(*skipped, model::Theme{});

  // UTF-16 with a byte-order mark.
  const std::string utf8 = part(R"(<a:dk2><a:srgbClr val="010203"/></a:dk2>)");
  std::string utf16 = "\xFF\xFE";
  for (char c : utf8) {
    utf16 += c;
    utf16 += '\0';
  }
  const auto wide = read_theme_xml(utf16);
  ASSERT_TRUE(wide);
  EXPECT_EQ(wide->colors[3], 0x010203u);
}

TEST(ThemeRead, SlotColourRules) {
  struct Case {
    std::string_view slot;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {R"(<a:srgbClr val=" a1b2c3 "/>)", 0xA1B2C3},
      {"<a:srgbClr val=\"\xE2\x80\x83"
       "a1b2c3\"/>",
       0xA1B2C3},  // Unicode white space
      {R"(<a:srgbClr val="+1F"/>)", 0x1F},
      {R"(<a:srgbClr val="80102030"/>)", 0x102030},       // eight digits: the first two go
      {R"(<a:srgbClr val="1FFFFFFFF"/>)", std::nullopt},  // beyond 32 bits
      {R"(<a:srgbClr val=""/><a:sysClr val="window"/>)", std::nullopt},
      {R"(<a:srgbClr val="12G"/><a:sysClr val="window"/>)", std::nullopt},
      {R"(<a:srgbClr val="-1"/>)", std::nullopt},
      {R"(<a:srgbClr/><a:sysClr val="window"/>)", 0xFFFFFF},  // no val: on to sysClr
      {R"(<a:sysClr val="windowText" lastClr="zz"/>)", 0x000000},
      {R"(<a:sysClr val="menu" lastClr="F0F0F0"/>)", 0xF0F0F0},
      {R"(<a:sysClr val="menu"/>)", std::nullopt},
      {R"(<a:sysClr val="Window"/>)", std::nullopt},
      {R"(<a:schemeClr val="accent1"/>)", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto t = read_theme_xml(part("<a:accent6>" + std::string(c.slot) + "</a:accent6>"));
    ASSERT_TRUE(t) << c.slot;
    EXPECT_EQ(t->colors[9], c.want.value_or(model::Theme{}.colors[9])) << c.slot;
  }
}

std::string nested(int depth) {
  std::string s = "<a:theme " + std::string(kA) + ">";
  for (int i = 1; i < depth; ++i) s += "<a:x>";
  for (int i = 1; i < depth; ++i) s += "</a:x>";
  return s + "</a:theme>";
}

std::string many(int elements) {
  std::string s = "<a:theme " + std::string(kA) + ">";
  for (int i = 1; i < elements; ++i) s += "<a:x/>";
  return s + "</a:theme>";
}

std::string attributes(int n) {
  std::string s = "<a:theme " + std::string(kA) + "><a:y";
  for (int i = 0; i < n; ++i) s += " v" + std::to_string(i) + "=\"1\"";
  return s + "/></a:theme>";
}

TEST(ThemeRead, RefusedParts) {
  struct Case {
    std::string text;
    bool reads;
  } cases[] = {
      {part(""), true},
      {"<?xml version=\"1.0\"?>\n<!-- c --><?pi x?>" + part("") + "\n<!-- after -->", true},
      {"<!DOCTYPE a:theme>" + part(""), false},
      {"<!DOCTYPE x [<!ENTITY e \"FF0000\">]>" + part("<a:dk1><a:srgbClr val=\"&e;\"/></a:dk1>"),
       false},
      {part("<a:dk1><a:srgbClr val=\"&e;\"/></a:dk1>"), false},  // no entity is defined
      {part("") + part(""), false},
      {part("") + "x", false},
      {"x" + part(""), false},
      {"<a:theme " + std::string(kA) + ">", false},
      {"<a:theme " + std::string(kA) + "><a:b></a:c></a:theme>", false},
      {"<a:theme " + std::string(kA) + "><a:b x=1/></a:theme>", false},
      {"<a:theme " + std::string(kA) + "><a:b x=\"1\"y=\"2\"/></a:theme>", false},
      {"<a:styleSheet " + std::string(kA) + "/>", false},
      {"<theme/>", false},
      {"<b:theme " + std::string(kA) + "/>", false},  // an undeclared prefix
      {"", false},
      {nested(256), true},
      {nested(257), false},
      {many(100'000), true},
      {many(100'001), false},
      {attributes(256), true},
      {attributes(257), false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_theme_xml(c.text).has_value(), c.reads) << c.text.substr(0, 120);
}

TEST(ThemeWrite, FixedShapeAndRoundTrip) {
  const std::string kSolid = R"(<a:solidFill><a:schemeClr val="phClr"/></a:solidFill>)";
  const std::string want =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
      R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="QARN DORU"><a:themeElements><a:clrScheme name="QARN DORU">)"
      R"(<a:dk1><a:srgbClr val="000000"/></a:dk1><a:lt1><a:srgbClr val="FFFFFF"/></a:lt1><a:dk2><a:srgbClr val="0E2841"/></a:dk2><a:lt2><a:srgbClr val="E8E8E8"/></a:lt2>)"
      R"(<a:accent1><a:srgbClr val="156082"/></a:accent1><a:accent2><a:srgbClr val="E97132"/></a:accent2><a:accent3><a:srgbClr val="196B24"/></a:accent3>)"
      R"(<a:accent4><a:srgbClr val="0F9ED5"/></a:accent4><a:accent5><a:srgbClr val="A02B93"/></a:accent5><a:accent6><a:srgbClr val="4EA72E"/></a:accent6>)"
      R"(<a:hlink><a:srgbClr val="467886"/></a:hlink><a:folHlink><a:srgbClr val="96607D"/></a:folHlink></a:clrScheme>)"
      R"(<a:fontScheme name="QARN DORU"><a:majorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:majorFont>)"
      R"(<a:minorFont><a:latin typeface="Calibri"/><a:ea typeface=""/><a:cs typeface=""/></a:minorFont></a:fontScheme>)"
      R"(<a:fmtScheme name="QARN DORU"><a:fillStyleLst>)" +
      kSolid + kSolid + kSolid +
      R"(</a:fillStyleLst><a:lnStyleLst><a:ln w="6350" cap="flat" cmpd="sng" algn="ctr">)" +
      kSolid +
      R"(<a:prstDash val="solid"/></a:ln><a:ln w="12700" cap="flat" cmpd="sng" algn="ctr">)" +
      kSolid +
      R"(<a:prstDash val="solid"/></a:ln><a:ln w="19050" cap="flat" cmpd="sng" algn="ctr">)" +
      kSolid +
      R"(<a:prstDash val="solid"/></a:ln></a:lnStyleLst><a:effectStyleLst>)"
      R"(<a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle><a:effectStyle><a:effectLst/></a:effectStyle>)"
      R"(</a:effectStyleLst><a:bgFillStyleLst>)" +
      kSolid + kSolid + kSolid +
      R"(</a:bgFillStyleLst></a:fmtScheme></a:themeElements><a:objectDefaults/><a:extraClrSchemeLst/></a:theme>)";
  EXPECT_EQ(write_theme(model::Theme{}), want);

  model::Theme empty_name;
  empty_name.name.clear();
  EXPECT_EQ(write_theme(empty_name), want);
  empty_name.name = std::string(3, '\0');  // nothing XML can carry: no name either
  EXPECT_EQ(write_theme(empty_name), want);

  model::Theme t;
  t.name = "Mine \"&\" <co>";
  t.colors = {0x000001, 0x0000A0, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xFFFFFF};
  t.major_font = "Major & Co";
  t.minor_font = "Minor\tTab";
  const std::string written = write_theme(t);
  EXPECT_NE(written.find(R"(name="Mine &quot;&amp;&quot; &lt;co&gt;")"), std::string::npos);
  EXPECT_NE(written.find(R"(<a:fmtScheme name="QARN DORU">)"), std::string::npos);
  EXPECT_EQ(read_theme_xml(written), t);

  t.major_font_ea = "Yu Gothic";
  t.minor_font_scripts = {{"Jpan", "Yu Mincho & Co"}};
  EXPECT_NE(
      write_theme(t).find(
          R"(<a:minorFont><a:latin typeface="Minor&#9;Tab"/><a:ea typeface=""/><a:cs typeface=""/><a:font script="Jpan" typeface="Yu Mincho &amp; Co"/></a:minorFont>)"),
      std::string::npos);
}

TEST(ThemePatch, TypefaceRange) {
  struct Case {
    std::string_view tag;
    std::optional<std::pair<std::size_t, std::size_t>> want;
  } cases[] = {
      {R"(<a:latin typeface="Calibri"/>)", std::pair<std::size_t, std::size_t>{19, 26}},
      {"<a:latin\tpanose='0'\n typeface = 'X'>", std::pair<std::size_t, std::size_t>{33, 34}},
      {R"(<a:latin x:typeface="A" typeface="B"/>)", std::pair<std::size_t, std::size_t>{34, 35}},
      {R"(<a:latin typeface=""/>)", std::pair<std::size_t, std::size_t>{19, 19}},
      {R"(<a:latin panose="1"/>)", std::nullopt},
      {R"(<a:latin typeface="Calibri)", std::nullopt},
      {R"(<a:latin typeface Calibri/>)", std::nullopt},
      {R"(<a:latin/>)", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(typeface_value_range(c.tag), c.want) << c.tag;
}

// A kept part: foreign content around the font scheme that a fresh part would lose.
std::string kept_part(std::string_view minor_latin = R"(<a:latin typeface='Calibri' panose="1"/>)",
                      std::string_view extra_scheme = {}) {
  return "<?xml version=\"1.0\"?>\r\n<a:theme " + std::string(kA) +
         R"( name="Office"><a:themeElements><a:clrScheme name="c"><a:dk1><a:srgbClr val="112233"/></a:dk1></a:clrScheme>)"
         R"(<a:fontScheme name="f"><a:majorFont><a:latin typeface="Calibri Light"/><a:font script="Jpan" typeface="X"/></a:majorFont><a:minorFont>)" +
         std::string(minor_latin) + R"(</a:minorFont></a:fontScheme>)" + std::string(extra_scheme) +
         R"(<a:fmtScheme><a:extLst><a:ext uri="{1}"><x:keep xmlns:x="urn:x"/></a:ext></a:extLst></a:fmtScheme></a:themeElements></a:theme>)";
}

TEST(ThemePatch, ReplacesOnlyTheChangedTypefaces) {
  const std::string bytes = kept_part();
  const auto preserved = read_theme_xml(bytes);
  ASSERT_TRUE(preserved);
  model::Theme changed = *preserved;
  changed.minor_font = "O'Brien & Sons";
  const auto patched = patch_latin_fonts(bytes, *preserved, changed);
  ASSERT_TRUE(patched);
  std::string want = bytes;
  const std::string_view old_value = "'Calibri'";
  want.replace(want.find(old_value), old_value.size(), "'O&apos;Brien &amp; Sons'");
  EXPECT_EQ(*patched, want);

  changed.major_font = "Aptos Display";
  const auto both = patch_latin_fonts(bytes, *preserved, changed);
  ASSERT_TRUE(both);
  EXPECT_EQ(read_theme_xml(*both), changed);

  struct Case {
    std::string name;
    std::string bytes;
    model::Theme model;
  };
  auto with_minor = [&](std::string face) {
    model::Theme t = *preserved;
    t.minor_font = std::move(face);
    return t;
  };
  model::Theme renamed = with_minor("Aptos");
  renamed.name = "Other";
  model::Theme with_ea = with_minor("Aptos");
  with_ea.minor_font_ea = "Yu Gothic";  // never read back, so never patched
  const Case refused[] = {
      {"nothing changed", bytes, *preserved},
      {"another field changed", bytes, renamed},
      {"a field the part cannot hold", bytes, with_ea},
      {"a tab", bytes, with_minor("A\tB")},
      {"a C1 control", bytes,
       with_minor("A\xC2\x85"
                  "B")},
      {"1,025 bytes", bytes, with_minor(std::string(1025, 'x'))},
      {"two font schemes", kept_part(R"(<a:latin typeface="Calibri"/>)", R"(<a:fontScheme/>)"),
       with_minor("Aptos")},
      {"two minor latin elements",
       kept_part(R"(<a:latin typeface="Calibri"/><a:latin typeface="Calibri"/>)"),
       with_minor("Aptos")},
      {"no typeface", kept_part(R"(<a:latin panose="1"/>)"), with_minor("Aptos")},
      {"another typeface in the part", kept_part(R"(<a:latin typeface="Arial"/>)"),
       with_minor("Aptos")},
      {"a DTD", "<!DOCTYPE a:theme>" + bytes, with_minor("Aptos")},
      {"not UTF-8", bytes + "\xFF", with_minor("Aptos")},
      {"over 4 MiB", bytes + std::string(4u << 20, ' '), with_minor("Aptos")},
  };
  for (const Case& c : refused)
    EXPECT_FALSE(patch_latin_fonts(c.bytes, *preserved, c.model)) << c.name;

  // 64 levels open at most.
  std::string deep = kept_part();
  std::string wrap_open, wrap_close;
  for (int i = 0; i < 62; ++i) wrap_open += "<a:x>", wrap_close += "</a:x>";
  deep.replace(deep.find("<a:fmtScheme>"), 0, wrap_open + "<a:y/>" + wrap_close);
  EXPECT_FALSE(patch_latin_fonts(deep, *preserved, with_minor("Aptos")));
  EXPECT_TRUE(read_theme_xml(deep));
}

}  // namespace
}  // namespace tabrix::xlsx::theme
