#include "tabrix/model/workbook.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tabrix/model/sheet.hpp"

namespace tabrix::model {
namespace {

using core::Shared;

Workbook with_sheets(std::vector<std::string> names) {
  Workbook wb;
  wb.sheets.clear();
  for (auto& n : names) wb.sheets.push_back(Shared<Sheet>::make(n));
  return wb;
}

DefinedName defined(std::string name, std::optional<std::size_t> scope, std::string formula) {
  return DefinedName{std::move(name), scope, std::move(formula), "", false};
}

TEST(WorkbookNew, OneSheetAndTheDefaults) {
  const Workbook wb;
  ASSERT_EQ(wb.sheets.size(), 1u);
  EXPECT_EQ(wb.sheets[0]->name, "Sheet1");
  EXPECT_EQ(*wb.sheets[0], Sheet("Sheet1"));
  EXPECT_EQ(wb.active_sheet, 0u);
  EXPECT_EQ(wb.date_system, core::DateSystem::D1900);
  EXPECT_EQ(wb.calc.mode, CalcMode::Automatic);
  EXPECT_FALSE(wb.calc.iterative);
  EXPECT_EQ(wb.calc.max_iterations, 100u);
  EXPECT_EQ(wb.calc.max_change, 0.001);
  EXPECT_FALSE(wb.calc.precision_as_displayed);
  EXPECT_EQ(wb.show_objects, ShowObjects::All);
  EXPECT_FALSE(wb.protected_structure);
  EXPECT_FALSE(wb.structure_password);
  EXPECT_EQ(wb.props, DocProps());
  EXPECT_EQ(wb.external_data.default_language, "en");
  EXPECT_TRUE(wb.external_data.entries.empty());
  EXPECT_EQ(wb.data_model, DataModel());
  EXPECT_TRUE(wb.data_model.tables.empty());
  EXPECT_TRUE(wb.queries.empty());
  EXPECT_TRUE(wb.names.empty());
  EXPECT_TRUE(wb.custom_lists.empty());
  EXPECT_TRUE(wb.cell_styles.empty());
  EXPECT_EQ(wb.styles, StyleTable());
  EXPECT_EQ(wb.theme, Theme());
  EXPECT_TRUE(wb.phonetics.empty());
  EXPECT_TRUE(wb.report_styles.styles.empty());
  EXPECT_FALSE(wb.vba_project);
  EXPECT_FALSE(wb.vba_code_name);
  EXPECT_FALSE(wb.csv_delimiter);
  EXPECT_TRUE(wb.display_locale.empty());
  EXPECT_FALSE(wb.xlsx_source);
  EXPECT_FALSE(wb.preserved);
  EXPECT_FALSE(wb.source_dir);
  EXPECT_FALSE(wb.source_path);
  EXPECT_TRUE(wb.check_sheet_indexes());
}

TEST(WorkbookNew, EachNewWorkbookHasItsOwnSheet) {
  Workbook a;
  const Workbook b;
  EXPECT_FALSE(a.sheets[0].same(b.sheets[0]));
  a.sheet_mut(0)->name = "Changed";
  EXPECT_EQ(b.sheets[0]->name, "Sheet1");
}

TEST(WorkbookCalcMode, TextForms) {
  for (CalcMode m : {CalcMode::Automatic, CalcMode::AutomaticExceptTables, CalcMode::Manual})
    EXPECT_EQ(calc_mode_from_text(calc_mode_text(m)), m);
  EXPECT_EQ(calc_mode_text(CalcMode::AutomaticExceptTables), "AutomaticExceptTables");
  EXPECT_FALSE(calc_mode_from_text("manual"));
  EXPECT_FALSE(calc_mode_from_text("Manual "));
  EXPECT_FALSE(calc_mode_from_text(""));
}

TEST(WorkbookSheetIndex, AsciiCaseRuleOnly) {
  // "Ärger" with a capital A-umlaut; only A-Z fold, so the small umlaut never matches.
  const Workbook wb = with_sheets({"Sheet1", "\xC3\x84rger", "Data"});
  struct Case {
    std::string_view name;
    std::optional<std::size_t> index;
  };
  const Case cases[] = {
      {"Sheet1", 0},
      {"SHEET1", 0},
      {"sheet1", 0},
      {"Sheet1 ", std::nullopt},
      {"Sheet", std::nullopt},
      {"\xC3\x84rger", 1},
      {"\xC3\x84RGER", 1},
      {"\xC3\xA4rger", std::nullopt},
      {"dATA", 2},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(wb.sheet_index(c.name), c.index) << c.name;
}

TEST(WorkbookSheetIndex, FirstOfTwoAlikeWins) {
  const Workbook wb = with_sheets({"a", "Dup", "DUP"});
  EXPECT_EQ(wb.sheet_index("dup"), 1u);
}

TEST(WorkbookName, LocalBeforeWorkbookWideAndNeverAnotherSheets) {
  Workbook wb = with_sheets({"S0", "S1", "S2"});
  wb.names = {
      defined("Rate", std::nullopt, "0.05"),
      defined("rate", 2, "0.07"),
      defined("RATE", 2, "0.09"),  // shadowed by the earlier local entry
      defined("Only1", 1, "1"),
      defined("Rate", std::nullopt, "0.01"),  // shadowed by the earlier global entry
  };
  struct Case {
    std::string_view text;
    std::size_t sheet;
    const char* formula;  // null: nothing found
  };
  const Case cases[] = {
      {"RATE", 2, "0.07"},
      {"rate", 0, "0.05"},
      {"Rate", 1, "0.05"},
      {"only1", 1, "1"},
      {"only1", 0, nullptr},
      {"ONLY1", 2, nullptr},
      {"Rate ", 2, nullptr},
      {"Rat", 0, nullptr},
      // A sheet index past the last sheet sees the workbook-wide names only.
      {"rate", 99, "0.05"},
      {"only1", 99, nullptr},
  };
  for (const Case& c : cases) {
    const DefinedName* found = wb.name(c.text, c.sheet);
    if (!c.formula) {
      EXPECT_EQ(found, nullptr) << c.text << " from " << c.sheet;
      continue;
    }
    ASSERT_NE(found, nullptr) << c.text << " from " << c.sheet;
    EXPECT_EQ(found->formula, c.formula) << c.text << " from " << c.sheet;
  }
}

TEST(WorkbookName, NonAsciiLettersMustMatchExactly) {
  Workbook wb;
  wb.names = {
      defined("Stra\xC3\x9F"
              "e",
              std::nullopt, "1")};
  EXPECT_NE(wb.name("STRA\xC3\x9F"
                    "E",
                    0),
            nullptr);
  EXPECT_EQ(wb.name("STRASSE", 0), nullptr);
}

TEST(WorkbookTable, FirstMatchInSheetThenTableOrder) {
  Workbook wb = with_sheets({"S0", "S1", "S2", "S3"});
  auto add = [&wb](std::size_t sheet, std::string name) {
    Table t;
    t.name = std::move(name);
    wb.sheet_mut(sheet)->tables.push_back(std::move(t));
  };
  add(3, "Sales");
  add(1, "Costs");
  add(1, "SALES");
  add(0, "Other");
  EXPECT_EQ(wb.table("sales"), (TablePosition{1, 1}));
  EXPECT_EQ(wb.table("COSTS"), (TablePosition{1, 0}));
  EXPECT_EQ(wb.table("other"), (TablePosition{0, 0}));
  EXPECT_FALSE(wb.table("Sale"));
  EXPECT_FALSE(wb.table(""));
}

TEST(WorkbookDisplayLocale, TakesShortAsciiTagsOnly) {
  Workbook wb;
  wb.set_display_locale("de-DE");
  EXPECT_EQ(wb.display_locale, "de-DE");

  const std::string tag64(64, 'a');
  wb.set_display_locale(tag64);
  EXPECT_EQ(wb.display_locale, tag64);

  wb.set_display_locale(std::string(65, 'b'));
  EXPECT_EQ(wb.display_locale, tag64);
  wb.set_display_locale("fr-\xC3\xA9");
  EXPECT_EQ(wb.display_locale, tag64);
  wb.set_display_locale("\x80");
  EXPECT_EQ(wb.display_locale, tag64);

  wb.set_display_locale("");
  EXPECT_EQ(wb.display_locale, "");
}

TEST(WorkbookCopy, SharesSheetsAndWritesOnlyTheCopy) {
  Workbook a = with_sheets({"One", "Two"});
  a.vba_project = SharedBytes::make(Bytes{1, 2, 3});
  a.names.push_back(defined("x", std::nullopt, "1"));
  Workbook b = a;
  EXPECT_TRUE(a.sheets[0].same(b.sheets[0]));
  EXPECT_TRUE(a.vba_project.same(b.vba_project));

  b.sheet_mut(1)->name = "Changed";
  b.names[0].formula = "2";
  EXPECT_EQ(a.sheets[1]->name, "Two");
  EXPECT_EQ(a.names[0].formula, "1");
  EXPECT_FALSE(a.sheets[1].same(b.sheets[1]));
  EXPECT_TRUE(a.sheets[0].same(b.sheets[0]));

  // The sole holder writes in place.
  Sheet* before = &make_exclusive(b.sheets[1]);
  EXPECT_EQ(b.sheet_mut(1), before);
}

TEST(WorkbookAccess, IndexesPastTheLastSheetGiveNothing) {
  Workbook wb = with_sheets({"One", "Two"});
  EXPECT_EQ(wb.sheet(1)->name, "Two");
  EXPECT_EQ(wb.sheet(2), nullptr);
  EXPECT_EQ(wb.sheet_mut(2), nullptr);
  EXPECT_EQ(wb.sheet(static_cast<std::size_t>(-1)), nullptr);
  wb.sheets.clear();
  EXPECT_EQ(wb.sheet(0), nullptr);
  EXPECT_EQ(wb.sheet_mut(0), nullptr);
  EXPECT_FALSE(wb.sheet_index("One"));
  EXPECT_EQ(wb.name("x", 0), nullptr);
}

TEST(WorkbookCheckSheetIndexes, RefusesIndexesThatNameNoSheet) {
  struct Case {
    const char* what;
    std::size_t sheets;
    std::size_t active;
    std::optional<std::size_t> scope;
    const char* error;  // null: accepted
  };
  const Case cases[] = {
      {"in range", 2, 1, 1, nullptr},
      {"workbook-wide name", 1, 0, std::nullopt, nullptr},
      {"active past the end", 2, 2, std::nullopt, "Invalid active sheet"},
      {"active far past the end", 2, static_cast<std::size_t>(-1), std::nullopt,
       "Invalid active sheet"},
      {"no sheets", 0, 0, std::nullopt, "Invalid active sheet"},
      {"scope past the end", 2, 0, 2,
       "Invalid scope of defined name Rate: the workbook has no sheet 3"},
  };
  for (const Case& c : cases) {
    Workbook wb = with_sheets(std::vector<std::string>(c.sheets, "S"));
    for (std::size_t i = 0; i < c.sheets; ++i) wb.sheet_mut(i)->name += std::to_string(i);
    wb.active_sheet = c.active;
    wb.names = {defined("Ok", std::nullopt, "1"), defined("Rate", c.scope, "1")};
    const Workbook before = wb;
    const auto r = wb.check_sheet_indexes();
    if (!c.error) {
      EXPECT_TRUE(r) << c.what << ": " << r.error();
    } else {
      ASSERT_FALSE(r) << c.what;
      EXPECT_EQ(r.error(), c.error) << c.what;
    }
    EXPECT_EQ(wb.active_sheet, before.active_sheet) << c.what;
    EXPECT_EQ(wb.names, before.names) << c.what;
  }
}

TEST(WorkbookXlsxSource, BytesBySameBlockOrContent) {
  XlsxSource a;
  a.bytes = SharedBytes::make(Bytes{1, 2, 3});
  a.metadata[0] = 9;
  a.sheets.push_back(XlsxSheetSource{"xl/worksheets/sheet1.xml", {}, {}, {}});
  XlsxSource shared = a;
  EXPECT_TRUE(shared.bytes.same(a.bytes));
  EXPECT_EQ(shared, a);

  XlsxSource copied = a;
  copied.bytes = SharedBytes::make(Bytes{1, 2, 3});
  EXPECT_EQ(copied, a);

  XlsxSource other_bytes = a;
  other_bytes.bytes = SharedBytes::make(Bytes{1, 2});
  EXPECT_NE(other_bytes, a);

  XlsxSource no_bytes = a;
  no_bytes.bytes = SharedBytes();
  EXPECT_NE(no_bytes, a);
  EXPECT_NE(a, no_bytes);

  XlsxSource other_meta = a;
  other_meta.metadata[31] = 1;
  EXPECT_NE(other_meta, a);

  XlsxSource other_cell = a;
  other_cell.sheets[0].cells.push_back(XlsxCellSource{{0, 1}, {}, {}});
  EXPECT_NE(other_cell, a);
}

TEST(WorkbookCalcSettings, MaxChangeByIeeeEquality) {
  CalcSettings a;
  CalcSettings b;
  b.max_change = -0.0;
  a.max_change = 0.0;
  EXPECT_EQ(a, b);
  a.max_change = b.max_change = std::numeric_limits<double>::quiet_NaN();
  EXPECT_NE(a, b);
  EXPECT_NE(a, a);
}

}  // namespace
}  // namespace tabrix::model
