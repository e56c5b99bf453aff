#include <functional>
#include <string>

#include "gtest/gtest.h"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/sheet_settings.hpp"
#include "zip_fixture.hpp"

namespace tabrix::xlsx {
namespace {

model::Sheet read_with(std::string before, std::string after = {}, std::string root = "worksheet") {
  test::Book b;
  std::string xml = "<" + root + ">" + before + "<sheetData/>" + after + "</" + root + ">";
  b.sheets = {{"S", xml}};
  const Bytes zip = b.zip();
  auto r = read_xlsx(zip, {}, false);
  EXPECT_TRUE(r.has_value());
  return r ? *r->workbook.sheets.at(0) : model::Sheet();
}

TEST(ReadSheetView, PanesZoomAndActiveCell) {
  struct Case {
    std::string xml;
    std::function<void(const model::Sheet&)> check;
  } cases[] = {
      {R"(<sheetViews><sheetView zoomScale="5" view="PageLayout" tabSelected="1" showGridLines="0"><pane xSplit="2" ySplit="1" topLeftCell="C2" activePane="bottomRight" state="frozen"/></sheetView></sheetViews>)",
       [](const model::Sheet& s) {
         EXPECT_EQ(s.zoom, 10);
         EXPECT_EQ(s.view, model::SheetViewMode::Normal);  // the name is case-sensitive
         EXPECT_TRUE(s.view_selected);
         EXPECT_FALSE(s.show_gridlines);
         EXPECT_EQ(s.freeze, (core::CellRef{1, 2}));
         EXPECT_EQ(s.view_top_left, (core::CellRef{1, 2}));
       }},
      {R"(<sheetViews><sheetView zoomScale="1000"><pane xSplit="20000" ySplit="-3" state="frozen"/></sheetView></sheetViews>)",
       [](const model::Sheet& s) {
         EXPECT_EQ(s.zoom, 400);
         EXPECT_EQ(s.freeze, (core::CellRef{0, 16'383}));
       }},
      {R"(<sheetViews><sheetView><pane state="frozenSplit"/></sheetView></sheetViews>)",
       [](const model::Sheet& s) {
         EXPECT_TRUE(s.freeze_split);
         EXPECT_FALSE(s.freeze);
       }},
      {R"(<sheetViews><sheetView><pane xSplit="2400" activePane="middle"/><selection pane="bad" activeCell="A1"/><selection pane="topRight" activeCell="C1" sqref="C1:D2"/><selection activeCell="B2"/></sheetView></sheetViews>)",
       [](const model::Sheet& s) {
         ASSERT_TRUE(s.split);
         EXPECT_EQ(s.split->x_twips, 2400);
         EXPECT_EQ(s.split->y_twips, 0);
         EXPECT_EQ(s.split->active_pane, "topLeft");
         ASSERT_EQ(s.split->selections.size(), 2u);
         EXPECT_EQ(s.split->selections[0].ranges, "C1:D2");
         EXPECT_EQ(s.split->selections[1].pane, "topLeft");
         // The active pane attribute "middle" matches no selection: the last one decides.
         EXPECT_EQ(s.view_active, (core::CellRef{1, 1}));
       }},
      {R"(<sheetViews><sheetView><pane xSplit="2000000"/></sheetView></sheetViews>)",
       [](const model::Sheet& s) { EXPECT_FALSE(s.split); }},
      {R"(<sheetViews><sheetView><pane ySplit="100" activePane="bottomLeft"/><selection activeCell="A9"/><selection pane="bottomLeft" activeCell="B3"/><selection pane="bottomLeft" activeCell="C4"/><selection activeCell="A8"/><selection pane="topLeft" activeCell="A7"/></sheetView></sheetViews>)",
       [](const model::Sheet& s) {
         ASSERT_TRUE(s.split);
         EXPECT_EQ(s.split->selections.size(), 4u);  // only the first four are looked at
         EXPECT_EQ(s.view_active, (core::CellRef{2, 1}));
       }},
      {R"(<sheetViews><sheetView topLeftCell="B2x"/></sheetViews><sheetViews><sheetView topLeftCell="D4"><selection pane="topRight" activeCell="E5"/><selection activeCell="F6"/></sheetView><sheetView zoomScale="200"/></sheetViews>)",
       [](const model::Sheet& s) {
         EXPECT_EQ(s.view_top_left, (core::CellRef{3, 3}));
         EXPECT_EQ(s.zoom, 100);
         EXPECT_EQ(s.view_active, (core::CellRef{5, 5}));
       }},
      {R"(<sheetPr codeName="Code&amp;"><tabColor rgb="FF112233"/><outlinePr summaryBelow="0"/></sheetPr>)",
       [](const model::Sheet& s) {
         EXPECT_EQ(s.vba_code_name, "Code&");
         EXPECT_EQ(s.tab_color, model::Color::from_rgb(0x112233));
         EXPECT_FALSE(s.summary_below);
         EXPECT_TRUE(s.summary_right);
       }},
  };
  for (const Case& c : cases) c.check(read_with(c.xml));
}

TEST(ReadPageSetup, MarginsPaperFitAndTexts) {
  struct Case {
    std::string before, after;
    std::function<void(const model::PrintSettings&)> check;
  } cases[] = {
      {"",
       R"(<printOptions gridLines="1" horizontalCentered="true"/><pageMargins left="60" right="-1" top="abc" bottom=" 1.5 "/><pageSetup paperSize="9" scale="5" orientation="landscape" fitToWidth="0" fitToHeight="100000" useFirstPageNumber="1" pageOrder="overThenDown"/>)",
       [](const model::PrintSettings& p) {
         EXPECT_TRUE(p.gridlines);
         EXPECT_TRUE(p.center_h);
         EXPECT_FALSE(p.headings);
         EXPECT_EQ(p.margins.left, 50.0F);
         EXPECT_EQ(p.margins.right, 0.0F);
         EXPECT_EQ(p.margins.top, 0.75F);
         EXPECT_EQ(p.margins.bottom, 1.5F);
         EXPECT_EQ(p.paper, "A4");
         EXPECT_EQ(p.scale, 10);
         EXPECT_EQ(p.orientation, model::Orientation::Landscape);
         EXPECT_FALSE(p.fit_to);  // no fit switch in the sheet properties
         EXPECT_EQ(p.first_page_number, 1u);
         EXPECT_TRUE(p.over_then_down);
       }},
      // The fit switch counts even when the properties come after the page setup.
      {"",
       R"(<pageSetup fitToWidth="0" fitToHeight="100000" scale="1000"/><sheetPr><pageSetUpPr fitToPage="1"/></sheetPr>)",
       [](const model::PrintSettings& p) {
         EXPECT_EQ(p.fit_to, (model::FitTo{0, 32'767}));
         EXPECT_EQ(p.scale, 400);
       }},
      {"", R"(<pageSetup paperSize="9" paperWidth="210mm" paperHeight="297mm"/>)",
       [](const model::PrintSettings& p) {
         EXPECT_EQ(p.paper, "A4");
         EXPECT_EQ(p.imported_paper, "A4");
       }},
      {"",
       R"(<headerFooter differentFirst="1" scaleWithDoc="0"><oddHeader>)" + std::string(300, 'h') +
           R"(</oddHeader><firstFooter>f</firstFooter></headerFooter><rowBreaks><brk id="0"/><brk id="5"/><brk id="1048576"/><x id="7"/></rowBreaks><colBreaks><brk id="16383"/><brk id="16384"/></colBreaks>)",
       [](const model::PrintSettings& p) {
         EXPECT_EQ(p.header, std::string(255, 'h'));
         EXPECT_EQ(p.first_footer, "f");
         EXPECT_TRUE(p.different_first);
         EXPECT_FALSE(p.hf_scale_with_doc);
         EXPECT_TRUE(p.hf_align_with_margins);
         EXPECT_EQ(p.row_breaks, (std::vector<std::uint32_t>{5}));
         EXPECT_EQ(p.col_breaks, (std::vector<std::uint32_t>{16'383}));
       }},
  };
  for (const Case& c : cases) c.check(read_with(c.before, c.after).print);
}

TEST(ReadProtection, SheetRangesAndPasswords) {
  using model::IteratedPasswordHash;
  using model::LegacyPasswordHash;
  const model::PasswordHash empty_iterated{IteratedPasswordHash{}};
  struct Case {
    std::string attrs;
    std::optional<model::PasswordHash> password;
  } passwords[] = {
      {R"(password="CE4B")", model::PasswordHash{LegacyPasswordHash{0xCE4B}}},
      {R"(password=" +000ce4b ")", model::PasswordHash{LegacyPasswordHash{0xCE4B}}},
      {R"(password="1CE4B")", empty_iterated},
      {R"(password="CE4G")", empty_iterated},
      {R"(password="")", empty_iterated},
      {R"(algorithmName="SHA-512" hashValue="h" saltValue="s" spinCount="100000" password="CE4B")",
       model::PasswordHash{IteratedPasswordHash{"SHA-512", "h", "s", 100000}}},
      {"", std::nullopt},
  };
  for (const Case& c : passwords) {
    const model::Sheet s = read_with("", "<sheetProtection sheet=\"1\" " + c.attrs + "/>");
    ASSERT_TRUE(s.protection) << c.attrs;
    EXPECT_EQ(s.protection->password, c.password) << c.attrs;
    EXPECT_TRUE(s.protection->select_locked);
    EXPECT_FALSE(s.protection->format_cells);
  }
  const model::Sheet allowed = read_with(
      "",
      R"(<sheetProtection sheet="1" formatCells="0" sort="0" formatRows="1" selectLockedCells="1"/>)");
  EXPECT_TRUE(allowed.protection->format_cells);
  EXPECT_TRUE(allowed.protection->sort);
  EXPECT_FALSE(allowed.protection->format_rows);
  EXPECT_FALSE(allowed.protection->select_locked);
  EXPECT_FALSE(read_with("", R"(<sheetProtection sheet="0" objects="1"/>)").protection);
  EXPECT_TRUE(read_with("", R"(<sheetProtection content="1"/>)", "chartsheet").protection);

  const model::Sheet ranges = read_with(
      "",
      R"(<protectedRanges><protectedRange name="r" sqref="A1:B2 ZZZ9999999 C3" password="0001" securityDescriptor="D"/><protectedRange sqref="nothing"/></protectedRanges>)");
  ASSERT_EQ(ranges.edit_ranges.size(), 1u);
  EXPECT_EQ(ranges.edit_ranges[0].title, "r");
  EXPECT_EQ(ranges.edit_ranges[0].ranges,
            (std::vector<core::RangeRef>{{{0, 0}, {1, 1}}, {{2, 2}, {2, 2}}}));
  EXPECT_EQ(ranges.edit_ranges[0].security_descriptor, "D");

  xml::El wb_prot;
  wb_prot.attrs = {{"workbookAlgorithmName", "SHA-1"}, {"workbookHashValue", "x"}};
  EXPECT_EQ(sheet_read::read_password(wb_prot, "workbook"),
            (model::PasswordHash{IteratedPasswordHash{"SHA-1", "x", "", 0}}));
  EXPECT_EQ(sheet_read::password_attr("workbook", "algorithmName"), "workbookAlgorithmName");
}

}  // namespace
}  // namespace tabrix::xlsx
