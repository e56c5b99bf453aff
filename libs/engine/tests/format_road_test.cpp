// The common road of style changes: which positions are written, line records, limits,
// row fitting, rich-text runs and protection.
#include "format_fixture.hpp"

namespace tabrix::engine::cmd::format {
namespace {

using model::Style;

TEST_F(FormatTest, BoldOnAndOffStoresThenRemovesEmptyCells) {
  ASSERT_TRUE(run("home.bold", {{"range", "A1:B2"}, {"on", true}}));
  EXPECT_EQ(sheet().cells.len(), 4u);
  EXPECT_TRUE(style("B2").font.bold);
  EXPECT_EQ(doc().undo.size(), 1u);
  ASSERT_TRUE(run("home.bold", {{"range", "A1:B2"}, {"on", false}}));
  EXPECT_EQ(sheet().cells.len(), 0u) << "bold off derives style 0 again: nothing to store";
}

TEST_F(FormatTest, ReapplyingWritesNothing) {
  put("A1", core::Value::number(1));
  ASSERT_TRUE(run("home.bold", {{"range", "A1:C3"}, {"on", true}}));
  const auto before = doc().workbook;
  ASSERT_TRUE(run("home.bold", {{"range", "A1:C3"}, {"on", true}}));
  EXPECT_TRUE(doc().workbook->sheets[0]->cells.shares_band(before->sheets[0]->cells, 0))
      << "an unchanged id is not written, so the band stays shared";
}

TEST_F(FormatTest, WholeLinesGoThroughTheirRecords) {
  const std::uint32_t row_style = styled([](Style& s) { s.align.h = model::HAlign::Right; });
  edit_sheet().rows[9].style = row_style;  // row 10
  put("B3", core::Value::number(1));
  put("C3", core::Value::number(2));
  ASSERT_TRUE(run("home.bold", {{"range", "B:B"}, {"on", true}}));
  ASSERT_TRUE(sheet().cols.contains(1));
  EXPECT_TRUE(wb().styles.get(*sheet().cols.at(1).style).font.bold);
  EXPECT_TRUE(style("B3").font.bold) << "stored cells inside are restyled";
  EXPECT_FALSE(style("C3").font.bold);
  EXPECT_EQ(id_at("B10"), row_style) << "the row record wins over the column's";
  EXPECT_EQ(sheet().cells.len(), 2u) << "no position is stored for the line";

  ASSERT_TRUE(run("home.italic", {{"range", "A:XFD"}, {"on", true}}));
  EXPECT_EQ(sheet().cols.size(), 16'384u);
  EXPECT_EQ(sheet().rows.size(), 1u) << "a whole sheet is whole columns";
  ASSERT_TRUE(run("home.italic", {{"range", "A1:XFD1"}, {"on", true}}));
  EXPECT_TRUE(sheet().rows.contains(0));
}

TEST_F(FormatTest, LineRecordIsWrittenEvenWhenUnchanged) {
  ASSERT_TRUE(run("home.bold", {{"range", "3:3"}, {"on", false}}));
  ASSERT_TRUE(sheet().rows.contains(2));
  EXPECT_EQ(sheet().rows.at(2).style, 0u);
}

TEST_F(FormatTest, UnderAColumnStyleStyleZeroStoresNothing) {
  const std::uint32_t bold = styled([](Style& s) { s.font.bold = true; });
  edit_sheet().cols[0].style = bold;
  ASSERT_TRUE(run("home.bold", {{"range", "A1:A3"}, {"on", false}}));
  EXPECT_EQ(sheet().cells.len(), 0u);
  EXPECT_EQ(id_at("A2"), bold) << "the position keeps showing the column's style";
}

TEST_F(FormatTest, CellCountLimits) {
  struct Case {
    const char* range;
    bool ok;
    const char* why;
  };
  const Case cases[] = {
      {"A1:BXX2000", true, "2,000 x 2,000 positions pass"},
      {"A1:BXY2000", false, "one column more is over 4,000,000"},
      {"A1:B2,A1:BXY2000", false, "an earlier valid range is undone too"},
      // 17 ranges of 4,000,000 each pass alone but not together.
      {"A1:D1000000,A1:D1000000,A1:D1000000,A1:D1000000,A1:D1000000,A1:D1000000,"
       "A1:D1000000,A1:D1000000,A1:D1000000,A1:D1000000,A1:D1000000,A1:D1000000,"
       "A1:D1000000,A1:D1000000,A1:D1000000,A1:D1000000,A1:D1000000",
       false, "the command's total is bounded"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    const auto before = doc().workbook;
    // No fill on an empty sheet changes no id: the passing case visits without writing.
    const std::string err = fails("home.fillColor", {{"range", c.range}, {"color", "none"}});
    if (c.ok) {
      EXPECT_EQ(err, "");
    } else {
      EXPECT_EQ(err, "invalid parameters for `format`: selection too large to format cell by cell");
      EXPECT_TRUE(doc().workbook.same(before));
    }
  }
}

TEST_F(FormatTest, RowsOfTallRangesAreNotFitted) {
  // A stale size on a row with nothing tall is dropped only when the row is fitted.
  for (const char* range : {"A1:A100000", "A1:A100001"}) {
    SCOPED_TRACE(range);
    edit_sheet().rows[50'000].size = 40.0F;
    ASSERT_TRUE(run("home.bold", {{"range", range}, {"on", true}}));
    const bool fitted = std::string_view(range) == "A1:A100000";
    EXPECT_EQ(!sheet().rows.contains(50'000) || !sheet().rows.at(50'000).size, fitted);
  }
}

// --- Rich text ------------------------------------------------------------------------------

model::RichTextRun run_of(const char* text, model::RichFont font = {}) {
  return {text, std::move(font)};
}

class RichRuns : public FormatTest {
 protected:
  void put_rich(const char* a1, std::vector<model::RichTextRun> runs, std::uint32_t style_id = 0) {
    model::RichText rich = model::RichText::from_runs(std::move(runs));
    model::Cell c(core::Value::text(rich.plain()), style_id);
    c.set_rich_text(core::Shared<model::RichText>::make(std::move(rich)));
    put_cell(a1, std::move(c));
  }
  void put_cell(const char* a1, model::Cell c) {
    const core::CellRef p = at(a1);
    edit_sheet().set_cell(p.row, p.col, std::move(c));
  }
  const std::vector<model::RichTextRun>& runs(const char* a1) {
    return cell(a1)->held_rich_text()->runs;
  }
};

TEST_F(RichRuns, ContradictingRunBecomesExplicit) {
  const std::uint32_t bold = styled([](Style& s) { s.font.bold = true; });
  model::RichFont plain;
  plain.bold = false;
  put_rich("A1", {run_of("ab"), run_of("cd", plain)}, bold);
  ASSERT_TRUE(run("home.bold", {{"range", "A1"}, {"on", true}}));
  EXPECT_EQ(cell("A1")->style, bold);
  EXPECT_TRUE(runs("A1")[0].font.empty()) << "already bold by resolution: untouched";
  const model::RichFont& f = runs("A1")[1].font;
  EXPECT_EQ(f.bold, true);
  EXPECT_EQ(f.name, "Calibri");
  EXPECT_EQ(f.size, 11.0F);
  EXPECT_TRUE(f.italic.has_value() && f.strike && f.color && f.vert && f.underline);
}

TEST_F(RichRuns, FontNameRuleForFamilyCharsetAndScheme) {
  model::RichFont arial;
  arial.name = "Arial";
  arial.family = 2;
  arial.charset = 0;
  arial.scheme = model::RichFontScheme::Minor;
  put_rich("A1", {run_of("x", arial), run_of("y")});
  put_rich("A2", {run_of("x", arial), run_of("y")});
  ASSERT_TRUE(run("home.fontName", {{"range", "A1"}, {"name", "Verdana"}}));
  ASSERT_TRUE(run("home.fontName", {{"range", "A2"}, {"name", "ARIAL"}}));
  const model::RichFont& renamed = runs("A1")[0].font;
  EXPECT_EQ(renamed.name, "Verdana");
  EXPECT_FALSE(renamed.family);
  EXPECT_FALSE(renamed.charset);
  EXPECT_EQ(renamed.scheme, model::RichFontScheme::None);
  EXPECT_EQ(runs("A1")[1].font.name, "Verdana");
  EXPECT_FALSE(runs("A1")[1].font.scheme) << "an unset scheme stays unset";
  const model::RichFont& recased = runs("A2")[0].font;
  EXPECT_EQ(recased.name, "ARIAL");
  EXPECT_EQ(recased.family, 2);
  EXPECT_EQ(recased.charset, 0);
  EXPECT_EQ(recased.scheme, model::RichFontScheme::Minor);
}

TEST_F(RichRuns, UnchangedRichTextStaysShared) {
  model::RichFont big;
  big.size = 20.0F;
  put_rich("A1", {run_of("ab", big), run_of("c")});
  const core::Shared<model::RichText> before = cell("A1")->held_rich_text();
  ASSERT_TRUE(run("home.fillColor", {{"range", "A1"}, {"color", "#FFFF00"}}));
  EXPECT_TRUE(cell("A1")->held_rich_text().same(before)) << "a fill touches no run";
  ASSERT_TRUE(run("home.fontSize", {{"range", "A1"}, {"size", 12}}));
  EXPECT_EQ(runs("A1")[0].font.size, 12.0F);
  EXPECT_EQ(runs("A1")[1].font.size, 12.0F);
}

// --- Protection -----------------------------------------------------------------------------

TEST_F(FormatTest, ProtectedSheetRefusals) {
  put("A1", core::Value::number(1));
  protect(false);
  EXPECT_EQ(fails("home.bold", {{"range", "A1"}}),
            "The cell or chart you're trying to change is on a protected sheet.");
  protect(true);
  EXPECT_EQ(fails("home.bold", {{"range", "A1:B2"}}), "") << "formatting locked cells is allowed";
  EXPECT_TRUE(style("A1").font.bold);
  const auto before = doc().workbook;
  EXPECT_EQ(fails("home.lockCell", {{"range", "A1:B2"}, {"on", false}}),
            "You can't change cell protection on a protected sheet. Unprotect it first.");
  EXPECT_TRUE(doc().workbook.same(before));
}

TEST_F(FormatTest, UndoRestoresTheWholeCommand) {
  ASSERT_TRUE(run("home.bold", {{"range", "A1:B2,D:D"}, {"on", true}}));
  ASSERT_TRUE(run("edit.undo"));
  EXPECT_EQ(sheet().cells.len(), 0u);
  EXPECT_TRUE(sheet().cols.empty());
}

}  // namespace
}  // namespace tabrix::engine::cmd::format
