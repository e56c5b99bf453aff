#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::model {
namespace {

using core::Shared;
using core::Value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A workbook with something in every field a copy shares or duplicates.
Workbook busy_workbook() {
  Workbook wb;
  wb.sheets.push_back(Shared<Sheet>::make("Two"));
  wb.sheet_mut(0)->set_value(5, 1, Value::number(42));
  wb.sheet_mut(1)->set_value(70, 0, Value::text("band one"));
  wb.xlsx_source = Shared<XlsxSource>::make(XlsxSource{SharedBytes::make(Bytes{'P', 'K'}), {}, {}});
  wb.preserved = Shared<Preserved>::make();
  wb.vba_project = SharedBytes::make(Bytes{0xD0, 0xCF});
  wb.names.push_back(DefinedName{"Rate", 1, "0.05", "yearly", false});
  wb.props.title = "Budget";
  wb.custom_lists = {{"North", "South"}};
  wb.phonetics.push_back(PhoneticString{"東京", {PhoneticRun{0, 2, "とうきょう"}}, std::nullopt});
  wb.display_locale = "de-DE";
  wb.source_path = std::filesystem::path("/home/ana/budget.json");
  return wb;
}

TEST(WorkbookCopy, SharesSheetsSourceKeptContentAndMacrosOnly) {
  const Workbook wb = busy_workbook();
  Workbook copy = wb.clone();
  ASSERT_EQ(copy.sheets.size(), wb.sheets.size());
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) EXPECT_TRUE(copy.sheets[i].same(wb.sheets[i]));
  EXPECT_TRUE(copy.xlsx_source.same(wb.xlsx_source));
  EXPECT_TRUE(copy.preserved.same(wb.preserved));
  EXPECT_TRUE(copy.vba_project.same(wb.vba_project));
  EXPECT_EQ(copy.display_locale, "de-DE");
  EXPECT_TRUE(copy == wb);

  // Duplicated fields are the copy's own.
  copy.names[0].name = "Rates";
  copy.props.title = "Draft";
  copy.custom_lists[0].push_back("East");
  copy.phonetics[0].runs[0].text = "トウキョウ";
  EXPECT_EQ(wb.names[0].name, "Rate");
  EXPECT_EQ(wb.props.title, "Budget");
  EXPECT_EQ(wb.custom_lists[0].size(), 2U);
  EXPECT_EQ(wb.phonetics[0].runs[0].text, "とうきょう");
}

TEST(WorkbookCopy, AWriteToACopiedSheetTouchesOnlyTheCopy) {
  const Workbook wb = busy_workbook();
  Workbook copy = wb.clone();
  ASSERT_TRUE(copy.sheets[1]->cells.shares_band(wb.sheets[1]->cells, 1));
  copy.sheet_mut(1)->set_value(70, 0, Value::text("changed"));
  EXPECT_EQ(wb.sheets[1]->value(70, 0), Value::text("band one"));
  EXPECT_EQ(copy.sheets[1]->value(70, 0), Value::text("changed"));
  EXPECT_TRUE(copy.sheets[0].same(wb.sheets[0])) << "the untouched sheet stays shared";
  EXPECT_FALSE(copy == wb);
}

TEST(WorkbookCopy, SoleHolderWritesInPlaceOthersGetAFreshCopy) {
  auto current = Shared<Workbook>::make(busy_workbook());
  const Workbook* before = current.get();
  make_exclusive(current).props.title = "Sole";
  EXPECT_EQ(current.get(), before) << "nobody else held it";

  Shared<Workbook> undo = current;  // an undo entry holds the snapshot too
  Workbook& mine = make_exclusive(current);
  EXPECT_NE(&mine, undo.get());
  mine.props.title = "Edited";
  mine.sheet_mut(0)->set_value(5, 1, Value::number(7));
  EXPECT_EQ(undo->props.title, "Sole");
  EXPECT_EQ(undo->sheets[0]->value(5, 1), Value::number(42));
  EXPECT_TRUE(current->sheets[1].same(undo->sheets[1]));
}

TEST(WorkbookCopy, RecordCopiesAreIndependent) {
  DataModel model;
  model.tables.push_back(ModelTable{"Sales", {"Key"}, {{Value::text("a")}}, 7, "T"});
  DataModel model_copy = model.clone();
  EXPECT_TRUE(model_copy == model);
  model_copy.tables[0].rows[0][0] = Value::text("b");
  EXPECT_EQ(model.tables[0].rows[0][0], Value::text("a"));

  QueryDefinition query{"Q", "let x = 1 in x", QueryLoad{"Data", "A1", "T"}, {}, 0, 0};
  QueryDefinition query_copy = query.clone();
  EXPECT_TRUE(query_copy == query);
  query_copy.load->sheet = "Other";
  EXPECT_EQ(query.load->sheet, "Data");
  QueryLoad load_copy = query.load->clone();
  load_copy.table_name.reset();
  EXPECT_EQ(query.load->table_name, "T");
}

TEST(WorkbookEquality, EveryStoredAndOpenFieldTakesPartButTheLocale) {
  struct Case {
    const char* what;
    std::function<void(Workbook&)> change;
    bool equal;
  };
  const Case cases[] = {
      {"display locale", [](Workbook& w) { w.display_locale = "fr-FR"; }, true},
      {"protected structure", [](Workbook& w) { w.protected_structure = true; }, false},
      {"source package bytes",
       [](Workbook& w) {
         w.xlsx_source =
             Shared<XlsxSource>::make(XlsxSource{SharedBytes::make(Bytes{'P'}), {}, {}});
       },
       false},
      {"no source package", [](Workbook& w) { w.xlsx_source = {}; }, false},
      {"equal source package in another block",
       [](Workbook& w) { w.xlsx_source = Shared<XlsxSource>::make(*w.xlsx_source); }, true},
      {"data model", [](Workbook& w) { w.data_model.measures.push_back({}); }, false},
      {"external default language", [](Workbook& w) { w.external_data.default_language = "de"; },
       false},
      {"queries", [](Workbook& w) { w.queries.push_back({}); }, false},
      {"sheet order", [](Workbook& w) { std::swap(w.sheets[0], w.sheets[1]); }, false},
      {"fewer sheets", [](Workbook& w) { w.sheets.pop_back(); }, false},
      {"equal sheet in another block",
       [](Workbook& w) { w.sheets[0] = Shared<Sheet>::make(w.sheets[0]->clone()); }, true},
      {"name letter case", [](Workbook& w) { w.names[0].name = "RATE"; }, false},
      {"name scope", [](Workbook& w) { w.names[0].scope.reset(); }, false},
      {"style table", [](Workbook& w) { w.styles.derive(0, [](Style& s) { s.font.bold = true; }); },
       false},
      {"theme", [](Workbook& w) { w.theme.name = "Other"; }, false},
      {"date system", [](Workbook& w) { w.date_system = core::DateSystem::D1904; }, false},
      {"calc mode", [](Workbook& w) { w.calc.mode = CalcMode::Manual; }, false},
      {"max change", [](Workbook& w) { w.calc.max_change = 0.01; }, false},
      {"show objects", [](Workbook& w) { w.show_objects = ShowObjects::None; }, false},
      {"active sheet", [](Workbook& w) { w.active_sheet = 1; }, false},
      {"property", [](Workbook& w) { w.props.company = "ACME"; }, false},
      {"structure password",
       [](Workbook& w) { w.structure_password = PasswordHash{LegacyPasswordHash{0xCE4B}}; }, false},
      {"custom list", [](Workbook& w) { w.custom_lists[0][1] = "south"; }, false},
      {"cell style", [](Workbook& w) { w.cell_styles.emplace_back("Good", Style{}); }, false},
      {"phonetic run", [](Workbook& w) { w.phonetics[0].runs[0].end = 1; }, false},
      {"report style", [](Workbook& w) { w.report_styles.styles.push_back({}); }, false},
      {"macro bytes",
       [](Workbook& w) {
         w.vba_project = SharedBytes::make(Bytes{0xD0, 0xCE});
       },
       false},
      {"equal macro bytes in another block",
       [](Workbook& w) { w.vba_project = SharedBytes::make(*w.vba_project); }, true},
      {"empty macro project against none", [](Workbook& w) { w.vba_project = {}; }, false},
      {"code name", [](Workbook& w) { w.vba_code_name = "ThisWorkbook"; }, false},
      {"delimiter", [](Workbook& w) { w.csv_delimiter = ';'; }, false},
      {"kept content absent", [](Workbook& w) { w.preserved = {}; }, false},
      {"kept content in another block",
       [](Workbook& w) { w.preserved = Shared<Preserved>::make(); }, true},
      {"source folder", [](Workbook& w) { w.source_dir = "/home/ana"; }, false},
      {"source path component by component",
       [](Workbook& w) { w.source_path = std::filesystem::path("/home//ana/budget.json"); }, true},
      {"source path",
       [](Workbook& w) { w.source_path = std::filesystem::path("/home/ana/b.json"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Workbook wb = busy_workbook();
    Workbook other = wb.clone();
    c.change(other);
    EXPECT_EQ(other == wb, c.equal);
    EXPECT_EQ(wb == other, c.equal);
  }
}

TEST(WorkbookEquality, NoIdentityShortcut) {
  Workbook nan_calc = busy_workbook();
  nan_calc.calc.max_change = kNaN;
  EXPECT_FALSE(nan_calc == nan_calc);
  EXPECT_FALSE(nan_calc == nan_calc.clone());

  // A NaN in a sheet both workbooks share still makes them unequal.
  Workbook nan_cell = busy_workbook();
  nan_cell.sheet_mut(0)->cells.get_mut(5, 1)->value = Value::number(kNaN);
  const Workbook copy = nan_cell.clone();
  ASSERT_TRUE(copy.sheets[0].same(nan_cell.sheets[0]));
  EXPECT_FALSE(copy == nan_cell);
  EXPECT_FALSE(nan_cell == nan_cell);

  Workbook zero = busy_workbook();
  zero.calc.max_change = 0.0;
  Workbook negative_zero = zero.clone();
  negative_zero.calc.max_change = -0.0;
  EXPECT_TRUE(zero == negative_zero);
}

TEST(WorkbookEquality, NestedRecords) {
  const PasswordHash legacy{LegacyPasswordHash{0xCE4B}};
  const PasswordHash iterated{IteratedPasswordHash{"SHA-512", "aGFzaA==", "c2FsdA==", 100000}};
  PasswordHash lower = iterated;
  std::get<IteratedPasswordHash>(lower.kind).algorithm = "sha-512";
  EXPECT_FALSE(legacy == iterated);
  EXPECT_FALSE(lower == iterated) << "verification accepts both, equality does not";
  EXPECT_TRUE(iterated == PasswordHash(iterated));

  const ImageOptions no_height{1, std::nullopt, 20};
  const ImageOptions zero_height{1, 0U, 20};
  EXPECT_FALSE(no_height == zero_height);

  Workbook empty_a = busy_workbook();
  Workbook empty_b = busy_workbook();
  empty_a.sheets.clear();
  empty_b.sheets.clear();
  EXPECT_TRUE(empty_a == empty_b);
}

}  // namespace
}  // namespace tabrix::model
