#include "tabrix/xlsx/xml.hpp"

#include <string>

#include "gtest/gtest.h"
#include "tabrix/model/workbook.hpp"

namespace tabrix::xlsx::xml {
namespace {

El parsed(std::string_view text) {
  auto r = parse(text);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().detail);
  return r ? std::move(*r) : El{};
}

std::string parse_error(std::string_view text) {
  auto r = parse(text);
  return r ? std::string("(parsed)") : r.error().detail;
}

TEST(XmlParse, PrefixesAndNamespaceDeclarationsAreDropped) {
  const El e = parsed(R"(<a:b xmlns:a="u" a:c="1" c="2"/>)");
  EXPECT_EQ(e.name, "b");
  ASSERT_EQ(e.attrs.size(), 2u);
  EXPECT_EQ(e.attrs[0], (std::pair<std::string, std::string>{"c", "1"}));
  EXPECT_EQ(e.attrs[1], (std::pair<std::string, std::string>{"c", "2"}));
  EXPECT_EQ(e.attr("c"), "1");
}

TEST(XmlParse, TextReferencesAndCdata) {
  struct Case {
    std::string_view xml;
    std::string_view text;
  } cases[] = {
      // Unknown entities and a lone ampersand stay literal.
      {"<x>a&amp;b&#65;&#x42;&nbsp;&</x>", "a&bAB&nbsp;&"},
      {"<x>a<![CDATA[<b>]]>c</x>", "a<b>c"},
      // Line ends are normalised in text, not in CDATA.
      {"<x>a\r\nb\rc<![CDATA[\r\n]]></x>", "a\nb\nc\r\n"},
      // A character reference naming no character stays as written.
      {"<x>&#0;&#xD800;</x>", "&#0;&#xD800;"},
      {"<x> keep </x>", " keep "},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.xml).text, c.text) << c.xml;
}

TEST(XmlParse, AttributeValues) {
  struct Case {
    std::string_view xml;
    std::string_view value;
  } cases[] = {
      {"<x v=\"a&lt;b\"/>", "a<b"},
      {"<x v=\"a\tb\nc\r\nd\"/>", "a b c d"},
      // A reference that does not resolve keeps the raw value, tabs included.
      {"<x v=\"a & b\tc\"/>", "a & b\tc"},
      {"<x v=\"&bogus;\"/>", "&bogus;"},
      {"<x v='single \"quoted\"'/>", "single \"quoted\""},
  };
  for (const Case& c : cases) EXPECT_EQ(parsed(c.xml).attr("v"), c.value) << c.xml;
}

TEST(XmlParse, MalformedAndRepeatedAttributesAreSkipped) {
  const El e = parsed(R"(<x a="1" bare a="2" b="3"/>)");
  ASSERT_EQ(e.attrs.size(), 2u);
  EXPECT_EQ(e.attr("a"), "1");
  EXPECT_EQ(e.attr("b"), "3");
}

TEST(XmlParse, ToleratedStructure) {
  // Mismatched end tags close the innermost element.
  El e = parsed("<a><b></a></b>");
  EXPECT_EQ(e.name, "a");
  ASSERT_EQ(e.children.size(), 1u);
  EXPECT_EQ(e.children[0].name, "b");
  // Unclosed elements at the end are closed, and the caller is told.
  ParseNotes notes;
  auto cut = parse("<a><b>", &notes);
  ASSERT_TRUE(cut);
  EXPECT_TRUE(notes.unclosed);
  EXPECT_EQ(cut->children.size(), 1u);
  // A second root is dropped; stray end tags and text outside the root are ignored.
  e = parsed("</z>text<a/><b/>");
  EXPECT_EQ(e.name, "a");
  EXPECT_TRUE(e.children.empty());
}

TEST(XmlParse, Failures) {
  struct Case {
    std::string_view xml;
    std::string_view error;
  } cases[] = {
      {"", "no root element"},
      {"<?xml version=\"1.0\"?><!-- c -->", "no root element"},
      {"<a>\xFF</a>", "cannot decode input using UTF-8"},
      {"<a><b", "at byte"},
      {"<a v=unquoted/>", "at byte"},
  };
  for (const Case& c : cases)
    EXPECT_NE(parse_error(c.xml).find(c.error), std::string::npos)
        << c.xml << " -> " << parse_error(c.xml);
}

TEST(XmlParse, BadUtf8OutsideTextIsReplaced) {
  const El e = parsed("<a\xFF v=\"\xFE\"><![CDATA[\xFD]]></a\xFF>");
  EXPECT_EQ(e.name, "a\xEF\xBF\xBD");
  EXPECT_EQ(e.attr("v"), "\xEF\xBF\xBD");
  EXPECT_EQ(e.text, "\xEF\xBF\xBD");
}

TEST(XmlParse, NestingLimit) {
  auto nested = [](int n, std::string_view inner) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<a>";
    s += inner;
    return s;
  };
  EXPECT_TRUE(parse(nested(256, "")).has_value());
  EXPECT_TRUE(parse(nested(256, "<e/>")).has_value());
  EXPECT_EQ(parse_error(nested(257, "")), "XML nested too deeply");
}

TEST(XmlParse, ElementLimitCountsOnlyHeldElements) {
  std::string doc = "<r>";
  for (int i = 0; i < 999'999; ++i) doc += "<c/>";
  doc += "</r>";
  EXPECT_TRUE(parse(doc).has_value());
  doc.insert(3, "<c/>");
  EXPECT_EQ(parse_error(doc), "the part holds more than 1000000 elements");
  // Streamed elements are released as they complete.
  std::uint64_t seen = 0;
  const std::string_view names[] = {"c"};
  auto streamed = parse_streaming(doc, names, [&](El&&) -> Result<void> {
    ++seen;
    return {};
  });
  ASSERT_TRUE(streamed);
  EXPECT_EQ(seen, 1'000'000u);
  EXPECT_TRUE(streamed->children.empty());
}

TEST(XmlParse, StreamedElementsAndCallbackErrors) {
  const std::string_view names[] = {"row"};
  std::vector<std::string> rows;
  auto r = parse_streaming("<ws><row r=\"1\"><c/></row><x/><row r=\"2\"/></ws>", names,
                           [&](El&& e) -> Result<void> {
                             rows.emplace_back(*e.attr("r"));
                             EXPECT_EQ(e.children.size(), e.attr("r") == "1" ? 1u : 0u);
                             return {};
                           });
  ASSERT_TRUE(r);
  EXPECT_EQ(rows, (std::vector<std::string>{"1", "2"}));
  ASSERT_EQ(r->children.size(), 1u);
  // The root itself is never streamed, and a callback error ends the parse.
  auto stop = parse_streaming("<row><row/></row>", names,
                              [](El&&) -> Result<void> { return fail(IoError::invalid("stop")); });
  ASSERT_FALSE(stop);
  EXPECT_EQ(stop.error(), IoError::invalid("stop"));
}

TEST(XmlParse, Utf16WithoutByteOrderMark) {
  const std::string utf8 = "<a v=\"\xC3\xA9\">x</a>";
  std::string le, be;
  for (char c : std::string("<a v=\"\xE9\">x</a>")) {
    le += c;
    le += '\0';
    be += '\0';
    be += c;
  }
  EXPECT_EQ(parsed(le), parsed(utf8));
  EXPECT_EQ(parsed(be), parsed(utf8));
  EXPECT_EQ(parsed("\xFF\xFE" + le), parsed(utf8));
}

TEST(XmlAccessors, TypedReadingsLookAtTheFirstAttributeOnly) {
  const El e = parsed(
      R"(<x b=" true " B="TRUE" y="yes" n="-1" big="4294967296" f="1.0" nan="NaN" d="-1.5E3" i="+42" u="+7" dup="x" dup="1"/>)");
  EXPECT_EQ(e.attr_bool("b"), true);
  EXPECT_EQ(e.attr_bool("B"), std::nullopt);
  EXPECT_EQ(e.attr_bool("y"), std::nullopt);
  EXPECT_EQ(e.attr_u32("n"), std::nullopt);
  EXPECT_EQ(e.attr_u32("big"), std::nullopt);
  EXPECT_EQ(e.attr_u32("u"), 7u);
  EXPECT_EQ(e.attr_i64("f"), std::nullopt);
  EXPECT_EQ(e.attr_i64("n"), -1);
  EXPECT_EQ(e.attr_i64("i"), 42);
  EXPECT_EQ(e.attr_f64("nan"), std::nullopt);
  EXPECT_EQ(e.attr_f64("d"), -1500.0);
  EXPECT_EQ(read_f64("1e400"), std::nullopt);
  EXPECT_EQ(read_f64("inf"), std::nullopt);
  EXPECT_EQ(read_f64(".5"), 0.5);
  EXPECT_EQ(read_f64("1."), 1.0);
}

TEST(XmlAccessors, ChildPathAndVal) {
  const El e = parsed(R"(<r><a><b val="1"/><b val="2"/></a><a/></r>)");
  EXPECT_EQ(e.path({"a", "b"})->attr("val"), "1");
  EXPECT_EQ(e.path({}), &e);
  EXPECT_EQ(e.path({"a", "c"}), nullptr);
  EXPECT_EQ(e.child("a")->child_val("b"), "1");
}

TEST(XmlStrings, DecodeXstring) {
  EXPECT_EQ(decode_xstring("_x0041_"), "A");
  EXPECT_EQ(decode_xstring("_xD83D__xDE00_"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(decode_xstring("_xD800_"), "_xD800_");
  EXPECT_EQ(decode_xstring("_X0041_"), "_X0041_");
  EXPECT_EQ(decode_xstring("a_x000D_b"), "a\rb");
}

TEST(XmlStrings, PhoneticRuns) {
  const El si = parsed(
      R"(<si><t>abcde</t><rPh sb="2" eb="9"><t>z</t></rPh><rPh sb="5" eb="9"><t>y</t></rPh><phoneticPr fontId="3" type="Hiragana" alignment="bogus"/></si>)");
  const Phonetics p = phonetic_data(si, "abcde");
  ASSERT_EQ(p.runs.size(), 1u);
  EXPECT_EQ(p.runs[0], (model::PhoneticRun{2, 5, "z"}));
  ASSERT_TRUE(p.props);
  EXPECT_EQ(p.props->font_id, 3u);
  EXPECT_EQ(p.props->kind, "Hiragana");
  EXPECT_EQ(p.props->alignment, std::nullopt);
}

TEST(XmlWrite, Escapes) {
  EXPECT_EQ(esc("\"'&<>\t\n\r\x01"), "\"'&amp;&lt;&gt;\t\n&#13;");
  EXPECT_EQ(esc_attr("\"'\t\n\r\x01"), "&quot;'&#9;&#10;&#13;");
  EXPECT_EQ(t_el("\x01"), "<t>_x0001_</t>");
  EXPECT_EQ(t_el(""), "<t></t>");
  EXPECT_EQ(t_el(" a"), "<t xml:space=\"preserve\"> a</t>");
  EXPECT_EQ(t_el("a b"), "<t>a b</t>");
  EXPECT_EQ(t_el("a\nb"), "<t xml:space=\"preserve\">a\nb</t>");
  EXPECT_EQ(t_el("a\rb"), "<t>a_x000D_b</t>");
  EXPECT_EQ(encode_xstring("_x00e9_"), "_x005F_x00e9_");
  EXPECT_EQ(encode_xstring("_xyz_"), "_xyz_");
}

TEST(XmlWrite, Numbers) {
  struct Case {
    double x;
    std::string_view text;
  } cases[] = {
      {0.1, "0.1"},
      {123, "123"},
      {-2.5, "-2.5"},
      {-0.0, "0"},
      {999999999999999, "999999999999999"},
      {1e15, "1000000000000000.0"},
      {9007199254740992.0, "9007199254740992.0"},
      {1e16, "1E16"},
      {1e21, "1E21"},
      {0.0001, "0.0001"},
      {0.00001, "1E-5"},
      {1e-7, "1E-7"},
      {1.2345678901234567e19, "1.2345678901234567E19"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(num(c.x), c.text) << c.x;
}

TEST(XmlWrite, A1AndCellTextLimit) {
  std::string s;
  push_a1(s, 0, 0);
  s += ' ';
  push_a1(s, 1'048'575, 16'383);
  s += ' ';
  push_a1(s, 4'294'967'295u, 0);
  EXPECT_EQ(s, "A1 XFD1048576 A4294967296");
  std::string emoji;
  for (int i = 0; i < 32'767; ++i) emoji += "\xF0\x9F\x98\x80";
  EXPECT_TRUE(exceeds_cell_text(emoji));
  EXPECT_FALSE(exceeds_cell_text(std::string(32'767, 'a')));
  EXPECT_TRUE(exceeds_cell_text(std::string(32'768, 'a')));
  EXPECT_FALSE(exceeds_cell_text(std::string(16'000, 'a') + std::string(16'000, '\xC3')));
}

TEST(XmlWrite, RichTextSkipsPhoneticRuns) {
  EXPECT_EQ(rich_text(parsed("<si><t>a</t><r><t>b</t><t>c</t></r><rPh><t>z</t></rPh></si>")),
            "abc");
}

}  // namespace
}  // namespace tabrix::xlsx::xml
