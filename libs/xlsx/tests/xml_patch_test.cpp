#include "tabrix/xlsx/xml_patch.hpp"

#include <string>

#include "gtest/gtest.h"

namespace tabrix::xlsx::xml_patch {
namespace {

constexpr std::string_view kA = "http://schemas.openxmlformats.org/drawingml/2006/main";
const std::string kDeclA = "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\"";

TEST(KeptXml, NodesCarryTheirSpans) {
  const std::string text = "<a:root xmlns:a=\"urn:x\"><a:b/></a:root>";
  auto doc = Document::parse(text);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->nodes().size(), 2u);
  const Node& b = doc->nodes()[1];
  EXPECT_EQ(b.qname, "a:b");
  EXPECT_EQ(b.local, "b");
  EXPECT_EQ(b.ns, "urn:x");
  EXPECT_TRUE(b.self_closing);
  EXPECT_EQ(b.parent, 0u);
  EXPECT_LT(b.start, b.open_end);
  EXPECT_EQ(b.open_end, b.close_start);
  EXPECT_EQ(b.close_start, b.end);
  EXPECT_EQ(text.substr(b.start, b.end - b.start), "<a:b/>");
  const Node& root = doc->root();
  EXPECT_EQ(std::vector<std::size_t>(root.children.begin(), root.children.end()),
            (std::vector<std::size_t>{1}));
  EXPECT_EQ(root.start, 0u);
  EXPECT_EQ(root.end, text.size());
  EXPECT_EQ(root.attributes[0].ns, kXmlnsNs);
  EXPECT_EQ(root.attributes[0].local, "a");
}

TEST(KeptXml, StrictRefusals) {
  const std::string cases[] = {
      "<p:a/>",                // unbound element prefix
      "<a q:x=\"1\"/>",        // unbound attribute prefix
      "<!DOCTYPE a><a/>",      // document type declaration
      "<a x=\"1\" x=\"2\"/>",  // repeated attribute
      "<a><b></a>",            // mismatched end tag
      "<a>",                   // unclosed at the end
      "</a>",                  // end tag without a start
      "",                      // no element
      "<a>&bogus;</a>",        // unknown reference
      "<a x=\"&#0;\"/>",       // a reference to no character
      "<a x=1/>",              // unquoted value
      "<a x=\"1\"y=\"2\"/>",   // no space between attributes
      "<a xmlns:p=\"\"/>",     // a prefix cannot be unbound
  };
  for (const auto& c : cases) EXPECT_FALSE(Document::parse(c)) << c;
  EXPECT_TRUE(
      Document::parse("<?xml version=\"1.0\"?><!-- c --><a><![CDATA[<x>]]>&amp;<?pi?></a>"));

  std::string deep;
  for (int i = 0; i < 256; ++i) deep += "<a>";
  for (int i = 0; i < 256; ++i) deep += "</a>";
  EXPECT_TRUE(Document::parse(deep));
  EXPECT_FALSE(Document::parse("<a>" + deep + "</a>"));

  std::string many = "<r>";
  for (int i = 0; i < 199'999; ++i) many += "<b/>";
  EXPECT_TRUE(Document::parse(many + "</r>"));
  EXPECT_FALSE(Document::parse(many + "<b/></r>"));

  std::string big = "<a>" + std::string(kMaxText - 7, 'x') + "</a>";
  ASSERT_EQ(big.size(), kMaxText);
  EXPECT_TRUE(Document::parse(big));
  big.insert(3, "x");
  EXPECT_FALSE(Document::parse(big));
}

TEST(KeptXml, TagBuilders) {
  const std::string text = "<a:t  x = 'a&#38;b'  b:y=\"v\" xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"/>";
  auto doc = Document::parse(text);
  ASSERT_TRUE(doc);
  const Node& n = doc->root();
  EXPECT_EQ(n.open_with({}), "<a:t x=\"a&amp;b\" b:y=\"v\" xmlns:a=\"urn:a\" xmlns:b=\"urn:b\"/>");
  EXPECT_EQ(n.open_with({{"missing", std::nullopt}}), n.open_with({}));
  EXPECT_EQ(n.open_with({{"x", std::nullopt}, {"r:id", "rId1"}, {"b:y", "w"}}),
            "<a:t b:y=\"w\" xmlns:a=\"urn:a\" xmlns:b=\"urn:b\" r:id=\"rId1\"/>");
  EXPECT_EQ(n.with_inner("x"),
            "<a:t x=\"a&amp;b\" b:y=\"v\" xmlns:a=\"urn:a\" xmlns:b=\"urn:b\">x</a:t>");
  EXPECT_EQ(n.with_text("<&>")->find(">&lt;&amp;&gt;</a:t>") != std::string::npos, true);
  EXPECT_EQ(n.attribute("x"), "a&b");
  EXPECT_EQ(n.attribute("y"), std::nullopt);
  EXPECT_EQ(n.attribute_ns("urn:b", "y"), "v");
  EXPECT_EQ(n.attribute_name_ns("urn:b", "y"), "b:y");
  EXPECT_TRUE(n.has_attribute_value("urn:b"));
  EXPECT_TRUE(n.attributes_supported({{"", "x"}, {"urn:b", "y"}}));
  EXPECT_FALSE(n.attributes_supported({{"", "x"}}));
  EXPECT_EQ(empty(n), "<a:t xmlns:a=\"urn:a\"></a:t>");

  auto parent = Document::parse("<p><c/></p>");
  EXPECT_FALSE(parent->root().with_text("x"));

  const std::string anchor =
      "<xdr:twoCellAnchor editAs=\"oneCell\" xmlns:xdr=\"urn:x\"><x/></xdr:twoCellAnchor>";
  auto ad = Document::parse(anchor);
  EXPECT_EQ(ad->root().anchor_tags("oneCellAnchor"),
            (std::pair<std::string, std::string>{"<xdr:oneCellAnchor xmlns:xdr=\"urn:x\">",
                                                 "</xdr:oneCellAnchor>"}));
  EXPECT_FALSE(ad->root().anchor_tags("anchor"));
  EXPECT_FALSE(Document::parse("<a/>")->root().anchor_tags("twoCellAnchor"));
}

TEST(KeptXml, StandaloneCarriesTheInnermostDeclarations) {
  const std::string text =
      "<g xmlns:a=\"urn:outer\" xmlns:z=\"urn:z\"><p xmlns:a=\"urn:inner\"><a:c k=\"1\"/></p></g>";
  auto doc = Document::parse(text);
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->standalone(text, 2), "<a:c k=\"1\" xmlns:a=\"urn:inner\" xmlns:z=\"urn:z\"/>");
  EXPECT_EQ(doc->nodes()[2].ns, "urn:inner");
  const std::string plain = "<g><c>x</c></g>";
  EXPECT_EQ(Document::parse(plain)->standalone(plain, 1), "<c>x</c>");
}

TEST(KeptXml, ApplySplices) {
  EXPECT_EQ(apply("0123456789", {{5, 5, "A"}, {5, 5, "B"}}), "01234AB56789");
  EXPECT_FALSE(apply("0123456789", {{2, 6, "x"}, {4, 8, "y"}}));
  EXPECT_FALSE(apply("0123", {{3, 2, "x"}}));
  EXPECT_FALSE(apply("0123", {{3, 9, "x"}}));
  EXPECT_EQ(apply("abc", {}), "abc");
  EXPECT_EQ(apply("abc", {{2, 3, "Z"}, {0, 1, "X"}}), "XbZ");
  EXPECT_FALSE(apply("\xC3\xA9", {{1, 1, "x"}}));  // inside a character
  EXPECT_FALSE(apply("ab", {{0, 0, std::string(kMaxText, 'x')}}));
}

// Merges `new_xml` over `old_xml` into `kept_xml`, all roots, and gives the kept text after.
std::optional<std::string> merged(const std::string& kept_xml, const std::string& old_xml,
                                  const std::string& new_xml, int depth = 0) {
  auto k = Document::parse(kept_xml);
  auto o = Document::parse(old_xml);
  auto n = Document::parse(new_xml);
  EXPECT_TRUE(k && o && n);
  if (!k || !o || !n) return std::nullopt;
  return merge(Side{kept_xml, *k, 0}, Side{old_xml, *o, 0}, Side{new_xml, *n, 0}, depth);
}

std::string sp(std::string inner) {
  return "<a:spPr " + kDeclA + ">" + inner + "</a:spPr>";
}

TEST(KeptXmlMerge, CarriesOnlyWhatChanged) {
  struct Case {
    std::string name, kept, old, new_, result;
  } cases[] = {
      {"unchanged rendering keeps the kept text", sp("<a:xfrm/><a:custom/>"), sp("<a:ln/>"),
       sp("<a:ln/>"), sp("<a:xfrm/><a:custom/>")},
      {"a colour value changes, the extension list stays",
       sp("<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill><a:extLst><a:ext "
          "uri=\"u\"/></a:extLst>"),
       sp("<a:solidFill><a:srgbClr val=\"FF0000\"/></a:solidFill>"),
       sp("<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill>"),
       sp("<a:solidFill><a:srgbClr val=\"00FF00\"/></a:solidFill><a:extLst><a:ext "
          "uri=\"u\"/></a:extLst>")},
      {"a new line goes where the schema puts it",
       sp("<a:xfrm/><a:prstGeom prst=\"rect\"/><a:solidFill/><a:effectLst/>"), sp("<a:xfrm/>"),
       sp("<a:xfrm/><a:ln w=\"1\"/>"),
       sp("<a:xfrm/><a:prstGeom prst=\"rect\"/><a:solidFill/><a:ln w=\"1\" " + kDeclA +
          "/><a:effectLst/>")},
      {"a new fill displaces a kept one the model never rendered",
       sp("<a:xfrm/><a:gradFill/><a:ln/>"), sp("<a:xfrm/>"), sp("<a:xfrm/><a:solidFill/>"),
       sp("<a:xfrm/><a:solidFill " + kDeclA + "/><a:ln/>")},
      {"a dropped container keeps what the model did not write",
       "<a:r " + kDeclA +
           "><a:rPr b=\"1\" lang=\"en\"><a:latin typeface=\"X\"/></a:rPr><a:t>x</a:t></a:r>",
       "<a:r " + kDeclA + "><a:rPr b=\"1\"/><a:t>x</a:t></a:r>",
       "<a:r " + kDeclA + "><a:t>x</a:t></a:r>",
       "<a:r " + kDeclA +
           "><a:rPr lang=\"en\"><a:latin typeface=\"X\"/></a:rPr><a:t>x</a:t></a:r>"},
      {"a kept empty tag opens to take children", sp(""), sp(""), sp("<a:ln/>"),
       "<a:spPr " + kDeclA + "><a:ln " + kDeclA + "/></a:spPr>"},
      {"text content is replaced as written", "<a:t " + kDeclA + " k=\"1\">old</a:t>",
       "<a:t " + kDeclA + ">old</a:t>", "<a:t " + kDeclA + ">n&amp;w</a:t>",
       "<a:t " + kDeclA + " k=\"1\">n&amp;w</a:t>"},
      {"another element replaces the kept one", "<a:x " + kDeclA + "/>", "<a:x " + kDeclA + "/>",
       "<a:y " + kDeclA + "/>", "<a:y " + kDeclA + "/>"},
  };
  for (const Case& c : cases) EXPECT_EQ(merged(c.kept, c.old, c.new_), c.result) << c.name;
}

TEST(KeptXmlMerge, SplitRunsShareTheNewText) {
  auto para = [](std::string runs) { return "<a:p " + kDeclA + ">" + runs + "</a:p>"; };
  const std::string kept = para(
      "<a:r><a:rPr b=\"1\"/><a:t>Hello </a:t></a:r><a:r><a:rPr i=\"1\"/><a:t>world</a:t></a:r>");
  const std::string old = para("<a:r><a:t>Hello world</a:t></a:r>");
  const std::string now = para("<a:r><a:t>Hello there</a:t></a:r>");
  EXPECT_EQ(merged(kept, old, now), para("<a:r><a:rPr b=\"1\"/><a:t>Hello </a:t></a:r><a:r><a:rPr "
                                         "i=\"1\"/><a:t>there</a:t></a:r>"));
}

TEST(KeptXmlMerge, GeneratedPrefixesAndDepth) {
  const std::string r = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
  const std::string old = "<a:blip " + kDeclA + "/>";
  const std::string now = "<a:blip " + kDeclA + " xmlns:r=\"" + r + "\" r:embed=\"rId2\"/>";
  EXPECT_EQ(
      merged("<a:blip " + kDeclA + "/>", old, now),
      "<a:blip " + kDeclA + " xmlns:qarnAttribute1=\"" + r + "\" qarnAttribute1:embed=\"rId2\"/>");
  EXPECT_EQ(merged("<a:blip " + kDeclA + " xmlns:qarnAttribute1=\"urn:q\" qarnAttribute1:x=\"1\"/>",
                   old, now),
            "<a:blip " + kDeclA +
                " xmlns:qarnAttribute1=\"urn:q\" qarnAttribute1:x=\"1\" xmlns:qarnAttribute2=\"" +
                r + "\" qarnAttribute2:embed=\"rId2\"/>");
  EXPECT_FALSE(merged(sp("<a:ln/>"), sp("<a:ln/>"), sp("<a:ln w=\"2\"/>"), 64));
  EXPECT_TRUE(merged(sp("<a:ln/>"), sp("<a:ln/>"), sp("<a:ln w=\"2\"/>"), 62));
}

}  // namespace
}  // namespace tabrix::xlsx::xml_patch
