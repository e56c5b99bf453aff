#include "tabrix/xlsx/xml_pull.hpp"

#include <string>
#include <vector>

#include "gtest/gtest.h"

namespace tabrix::xlsx::xml {
namespace {

// Each token as "Kind:bytes" (tags with their attribute count), up to the end or an error.
std::vector<std::string> tokens(std::string_view text) {
  static constexpr std::string_view kNames[] = {"Start", "Empty", "End",     "Text", "Comment",
                                                "Pi",    "Cdata", "Doctype", "Eof",  "Error"};
  std::vector<std::string> out;
  Tokenizer t(text);
  for (;;) {
    const Token k = t.next();
    if (k.kind == TokenKind::Eof) return out;
    std::string s(kNames[static_cast<std::size_t>(k.kind)]);
    if (k.kind == TokenKind::Error) {
      out.push_back(s + ":" + std::string(t.error()));
      return out;
    }
    s += ":" + std::string(text.substr(k.begin, k.end - k.begin));
    if (k.kind == TokenKind::Start || k.kind == TokenKind::Empty)
      s += "#" + std::to_string(k.attr_count) + "[" + std::string(k.attrs) + "]";
    out.push_back(s);
  }
}

TEST(XmlPull, TokensAreSpansOfTheText) {
  using V = std::vector<std::string>;
  EXPECT_EQ(tokens("\xEF\xBB\xBF<?xml version=\"1.0\"?><a:b x='1>' y = \"2\">t&amp;<c/></a:b >"),
            (V{"Pi:<?xml version=\"1.0\"?>", "Start:<a:b x='1>' y = \"2\">#2[ x='1>' y = \"2\"]",
               "Text:t&amp;", "Empty:<c/>#0[]", "End:</a:b >"}));
  EXPECT_EQ(tokens("<!DOCTYPE r [<!ENTITY e '>'>]><!-- a > b --><![CDATA[<x>]]><r k=\"v\"/>"),
            (V{"Doctype:<!DOCTYPE r [<!ENTITY e '>'>]>", "Comment:<!-- a > b -->",
               "Cdata:<![CDATA[<x>]]>", "Empty:<r k=\"v\"/>#1[ k=\"v\"]"}));
  // End tags are not matched here.
  EXPECT_EQ(tokens("</x><y>"), (V{"End:</x>", "Start:<y>#0[]"}));
}

TEST(XmlPull, MalformedMarkupStopsAtAnError) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"<a x=1/>", "attribute value is not quoted"},
      {"<a x=\"1\"y=\"2\"/>", "malformed attribute"},
      {"<a x/>", "malformed attribute"},
      {"<a =\"1\"/>", "malformed attribute"},
      {"<a x=\"1", "unclosed attribute value"},
      {"<a", "unexpected end of input in a tag"},
      {"<", "unexpected end of input in a tag"},
      {"< a/>", "malformed tag"},
      {"<a/ >", "malformed tag"},
      {"</a x>", "malformed end tag"},
      {"<!-- x", "unclosed comment"},
      {"<!ELEMENT a>", "unknown markup declaration"},
      {"<!DOCTYPE a [", "unclosed DOCTYPE"},
  };
  for (const auto& [text, error] : cases) {
    const auto t = tokens(text);
    ASSERT_FALSE(t.empty()) << text;
    EXPECT_EQ(t.back(), "Error:" + std::string(error)) << text;
  }
}

TEST(XmlPull, AttributesOfARegion) {
  std::vector<std::pair<std::string, std::string>> seen;
  for_each_attr(" a='1' b:c = \"x&amp;y\"\n d=''", [&](const RawAttr& a) {
    seen.emplace_back(a.name, a.value);
    return true;
  });
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, std::string>>{
                      {"a", "1"}, {"b:c", "x&amp;y"}, {"d", ""}}));
  EXPECT_EQ(name_prefix("a:b"), "a");
  EXPECT_EQ(name_local("a:b"), "b");
  EXPECT_EQ(name_prefix("b"), "");
  EXPECT_EQ(name_local("b"), "b");
}

}  // namespace
}  // namespace tabrix::xlsx::xml
