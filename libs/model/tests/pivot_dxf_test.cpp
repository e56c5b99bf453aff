#include "tabrix/model/pivot_dxf.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tabrix::model;
using report_style::OriginalDxf;
using report_style::ReportDxf;
using tabrix::core::Shared;

namespace {

// An element as the package reader's XML tree holds it; `code` stands for its content.
struct El {
  std::string name;
  std::string code;
  std::vector<El> children;
};

El dxf(std::string code) {
  return El{"dxf", std::move(code), {}};
}

// Reads an element as a format stating its number format.
ReportDxf read_dxf(const El& el) {
  ReportDxf d;
  d.style.num_fmt = NumFmt::make(el.code);
  d.mark("numberFormat");
  return d;
}

Shared<std::string> text(std::string s) {
  return Shared<std::string>::make(std::move(s));
}

std::vector<ReportDxf> collect(const El& root, const KeptDxfTexts& texts) {
  return collect_pivot_dxfs(root, texts, read_dxf);
}

}  // namespace

TEST(PivotDxf, FormatsStandAtTheirElementPositions) {
  const El root{"styleSheet",
                "",
                {El{"numFmts", "", {dxf("ignored")}},
                 El{"dxfs", "", {dxf("0.0"), El{"extLst", "", {dxf("ext")}}, dxf("0.00")}},
                 El{"dxfs", "", {dxf("second list")}}}};
  KeptDxfTexts texts;
  texts[{0, 1}] = text("<dxf><numFmt formatCode=\"0.00\"/></dxf>");
  texts[{1, 0}] = text("<dxf>kind 1</dxf>");

  const auto formats = collect(root, texts);
  ASSERT_EQ(formats.size(), 2U);
  EXPECT_EQ(formats[0].style.num_fmt.text(), "0.0");
  EXPECT_FALSE(formats[0].original);  // kind 1 at position 0 is another list's text
  EXPECT_EQ(formats[1].style.num_fmt.text(), "0.00");
  ASSERT_TRUE(formats[1].original);

  // The original holds the map's very text and what was read from it.
  const OriginalDxf& original = *formats[1].original;
  EXPECT_TRUE(original.xml.same(texts.at({0, 1})));
  EXPECT_EQ(original.style, formats[1].style);
  EXPECT_EQ(original.fields, formats[1].fields);
  EXPECT_EQ(original.fields, std::vector<std::string>{"numberFormat"});
}

TEST(PivotDxf, MissingTextsLeaveOnlyTheirOwnFormatWithoutOriginal) {
  El root{"styleSheet", "", {El{"dxfs", "", {}}}};
  for (int i = 0; i < 6; ++i) root.children[0].children.push_back(dxf(std::to_string(i)));
  KeptDxfTexts texts;
  for (std::uint32_t i : {0U, 1U, 2U, 4U, 5U}) texts[{0, i}] = text("t" + std::to_string(i));

  const auto formats = collect(root, texts);
  ASSERT_EQ(formats.size(), 6U);
  EXPECT_FALSE(formats[3].original);
  ASSERT_TRUE(formats[4].original);
  EXPECT_EQ(*formats[4].original->xml, "t4");
  EXPECT_EQ(formats[4].style.num_fmt.text(), "4");

  // No kind-0 texts at all: no format gets an original.
  KeptDxfTexts other_kinds;
  other_kinds[{1, 0}] = text("a");
  other_kinds[{2, 1}] = text("b");
  for (const auto& f : collect(root, other_kinds)) EXPECT_FALSE(f.original);
  for (const auto& f : collect(root, KeptDxfTexts{})) EXPECT_FALSE(f.original);

  // No "dxfs" element, or one spelled otherwise, gives no formats.
  EXPECT_TRUE(collect(El{"styleSheet", "", {El{"cellXfs", "", {dxf("x")}}}}, texts).empty());
  EXPECT_TRUE(collect(El{"styleSheet", "", {El{"DXFS", "", {dxf("x")}}}}, texts).empty());
}

TEST(PivotDxf, WalkStopsAtTheLimit) {
  El dxfs{"dxfs", "", {}};
  dxfs.children.assign(kMaxPivotDxfs + 1, dxf("0"));
  KeptDxfTexts texts;
  texts[{0, 8191}] = text("last");
  texts[{0, 8192}] = text("past the limit");
  const auto formats = collect(El{"styleSheet", "", {dxfs}}, texts);
  ASSERT_EQ(formats.size(), 8192U);
  ASSERT_TRUE(formats.back().original);
  EXPECT_EQ(*formats.back().original->xml, "last");

  // The walk yields one format per call and nothing once ended.
  PivotDxfWalk walk(&dxfs, texts, read_dxf, 2);
  EXPECT_TRUE(walk.next());
  EXPECT_TRUE(walk.next());
  EXPECT_FALSE(walk.next());
  PivotDxfWalk<El, decltype(&read_dxf)> none(nullptr, texts, read_dxf);
  EXPECT_FALSE(none.next());
}

TEST(PivotDxf, OriginalIsACopyThatLaterEditsLeaveAlone) {
  KeptDxfTexts texts;
  texts[{0, 0}] = text("<dxf/>");
  auto formats = collect(El{"r", "", {El{"dxfs", "", {dxf("0%")}}}}, texts);
  ASSERT_EQ(formats.size(), 1U);
  ReportDxf edited = formats[0];
  edited.style.font.bold = true;
  edited.mark("bold");
  EXPECT_TRUE(edited.original.same(formats[0].original));  // copies share the original
  EXPECT_FALSE(edited.original->style.font.bold);
  EXPECT_EQ(edited.original->fields, std::vector<std::string>{"numberFormat"});
  EXPECT_NE(edited.style, edited.original->style);
}

TEST(PivotDxf, MarkKeepsEachNameOnceAndAtMostThirtyTwo) {
  ReportDxf d;
  d.mark("bold");
  d.mark("bold");
  d.mark("fontName");
  EXPECT_EQ(d.fields, (std::vector<std::string>{"bold", "fontName"}));
  for (int i = 0; i < 40; ++i) d.mark("f" + std::to_string(i));
  ASSERT_EQ(d.fields.size(), report_style::kMaxDxfFields);
  EXPECT_EQ(d.fields.back(), "f29");
}

TEST(PivotDxf, EqualityComparesOriginalsByContent) {
  auto original = [](std::string xml, bool bold) {
    OriginalDxf o;
    o.xml = text(std::move(xml));
    o.style.font.bold = bold;
    return Shared<OriginalDxf>::make(std::move(o));
  };
  ReportDxf a;
  ReportDxf b;
  EXPECT_EQ(a, b);
  a.original = original("<dxf/>", false);
  EXPECT_NE(a, b);  // absent against present
  b.original = a.original;
  EXPECT_EQ(a, b);
  b.original = original("<dxf/>", false);
  EXPECT_EQ(a, b);  // separately built, equal content
  b.original = original("<dxf />", false);
  EXPECT_NE(a, b);
  b.original = original("<dxf/>", true);
  EXPECT_NE(a, b);
  b.original = a.original;
  b.fields.push_back("bold");
  EXPECT_NE(a, b);
}
