#include "tabrix/engine/tables.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "a1.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::tables {
namespace {

using model::Color;
using test::cell;
using test::range;

// Table1 on A1:C4 of Sheet1 with the headers Sales, Region, Qty, and a second sheet.
model::Workbook book() {
  model::Workbook wb;
  wb.sheets.push_back(core::Shared<model::Sheet>::make("Sheet2"));
  model::Sheet& s = wb.sheets[0].make_mut();
  model::Table t;
  t.name = "Table1";
  t.range = range("A1:C4");
  for (const char* name : {"Sales", "Region", "Qty"}) {
    t.columns.push_back({});
    t.columns.back().name = name;
  }
  s.tables.push_back(t);
  s.set_value(0, 0, core::Value::text("Sales"));
  s.set_value(0, 1, core::Value::text("Region"));
  s.set_value(0, 2, core::Value::text("Qty"));
  return wb;
}

class TableHeaders : public ::testing::Test {
 protected:
  void SetUp() override {
    s.add_document(DocState::from_saved(book(), std::nullopt, "Book", false));
  }
  DocState& doc() { return s.docs[s.active]; }
  const model::Sheet& sheet(std::size_t i = 0) { return *doc().workbook->sheets[i]; }
  std::vector<std::string> names() {
    std::vector<std::string> out;
    for (const model::TableColumn& c : sheet().tables[0].columns) out.push_back(c.name);
    return out;
  }
  const model::Cell* at(const char* a1, std::size_t i = 0) { return sheet(i).cells.get(cell(a1)); }
  std::string text_at(const char* a1) {
    const model::Cell* c = at(a1);
    return c && c->value.is_text() ? std::string(c->value.as_text()) : "<not text>";
  }
  void enter(const char* a1, std::string input, std::size_t sheet_index = 0) {
    auto r = s.execute_input("cell.set",
                             {{"cell", a1}, {"input", std::move(input)}, {"sheet", sheet_index}});
    ASSERT_TRUE(r) << r.error().text();
  }
  Session s;
};

TEST_F(TableHeaders, HeaderCellsBecomeUniqueNames) {
  struct Case {
    const char* input;
    const char* column;  // Region's new name
    const char* why;
  };
  const Case cases[] = {
      {"", "Column2", "a cleared header takes its position"},
      {"  Revenue  ", "Revenue", "white space is trimmed"},
      {"42", "42", "a number names by its display text"},
      {"=1+1", "2", "a formula is replaced by its text"},
      {"sales", "sales2", "a name taken in other letter case gets a number"},
      {"Region", "Region", "the same text changes nothing"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.why);
    SetUp();
    s.active = s.docs.size() - 1;
    enter("B1", c.input);
    EXPECT_EQ(names(), (std::vector<std::string>{"Sales", c.column, "Qty"}));
    EXPECT_EQ(text_at("B1"), c.column);
    EXPECT_FALSE(at("B1")->has_formula());
  }
}

TEST_F(TableHeaders, OneEditNamingTwoColumnsAlikeCountsOn) {
  auto r =
      s.execute_input("range.setValues", {{"range", "B1:C1"}, {"values", Json::array({Json::array({"sales", "sales"})})}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(names(), (std::vector<std::string>{"Sales", "sales2", "sales3"}));
  EXPECT_EQ(text_at("C1"), "sales3");
}

TEST_F(TableHeaders, BodyTotalsAndHeaderlessTablesAreNotExamined) {
  enter("B2", "Sales");
  doc().workbook_mut().sheet_mut(0)->tables[0].header_row = false;
  enter("A1", "");
  EXPECT_EQ(names(), (std::vector<std::string>{"Sales", "Region", "Qty"}));
  EXPECT_EQ(at("A1"), nullptr);
}

TEST_F(TableHeaders, RenamesRewriteFormulasAndRecalculateEverything) {
  enter("E1", "=SUM(Table1[Sales])");
  enter("A1", "=COUNTA(table1[sales])", 1);
  enter("C2", "=[@Sales]*2");
  enter("E2", "=[@Sales]");
  Selection sel;
  cmd::Ctx ctx{doc().workbook->clone(), {}, {}, sel};
  ctx.wb.sheet_mut(0)->set_value(0, 0, core::Value::text("Revenue"));
  ctx.changed.push_back({0, 0, 0});
  sync_headers(ctx);
  EXPECT_TRUE(ctx.structural) << "a rename forces a full recalculation";
  auto formula = [&](std::size_t s, const char* a1) {
    return ctx.wb.sheets[s]->cells.get(cell(a1))->formula()->text();
  };
  EXPECT_EQ(formula(0, "E1"), "SUM(Table1[Revenue])");
  EXPECT_EQ(formula(1, "A1"), "COUNTA(table1[Revenue])") << "table names match without ASCII case";
  EXPECT_EQ(formula(0, "C2"), "[@Revenue]*2") << "a this-row reference inside the table";
  EXPECT_EQ(formula(0, "E2"), "[@Sales]")
      << "no table name and outside the table: not this table's";
}

TEST_F(TableHeaders, CaseOnlyRenameRewritesNothing) {
  enter("E1", "=SUM(Table1[Sales])");
  const auto before = sheet().cells.get(cell("E1"))->formula();
  Selection sel;
  cmd::Ctx ctx{doc().workbook->clone(), {}, {}, sel};
  ctx.wb.sheet_mut(0)->set_value(0, 0, core::Value::text("SALES"));
  ctx.changed.push_back({0, 0, 0});
  sync_headers(ctx);
  EXPECT_EQ(ctx.wb.sheets[0]->tables[0].columns[0].name, "SALES");
  EXPECT_FALSE(ctx.structural);
  EXPECT_TRUE(ctx.wb.sheets[0]->cells.get(cell("E1"))->formula().same(before));

  // Changes reported out of order are matched against the header rows all the same.
  Selection sel3;
  cmd::Ctx unordered{doc().workbook->clone(), {}, {}, sel3};
  unordered.wb.sheet_mut(0)->set_value(0, 1, core::Value::text("Zone"));
  unordered.changed = {{0, 5, 0}, {0, 0, 1}};
  sync_headers(unordered);
  EXPECT_EQ(unordered.wb.sheets[0]->tables[0].columns[1].name, "Zone");

  // A structural change looks at every header cell, here putting the name back in line.
  Selection sel2;
  cmd::Ctx all{doc().workbook->clone(), {}, {}, sel2};
  all.wb.sheet_mut(0)->tables[0].columns[2].name = "Stale";
  all.structural = true;
  sync_headers(all);
  EXPECT_EQ(all.wb.sheets[0]->tables[0].columns[2].name, "Qty");
}

TEST(TableStyles, StyleNames) {
  struct Case {
    const char* name;
    std::string_view family;
    std::uint32_t n;
  };
  const Case cases[] = {
      {"TableStyleMedium2", "Medium", 2},
      {"TableStyleMedium", "Medium", 2},
      {"TableStyleLight0", "Light", 1},
      {"TableStyleNone", "Medium", 2},
      {"", "Medium", 2},
      {"Dark11", "Dark", 11},
      {"Light+3", "Light", 3},
      {"Light99999999999", "Light", 2},
      {"TableStyle", "Medium", 2},
      {"lightness", "Medium", 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(parse_style_name(c.name), std::make_pair(c.family, c.n));
  }
}

TEST(TableStyles, LooksRepeatEverySevenAccents) {
  const Color accent1 = Color::from_theme(4, 0);
  const TableStyleLook medium2 = look("TableStyleMedium2");
  EXPECT_EQ(medium2.header_fill, accent1);
  EXPECT_EQ(medium2.header_font, Color::from_theme(0, 0));
  EXPECT_EQ(medium2.band_fill, Color::from_theme(4, 800));
  EXPECT_FALSE(medium2.header_line);
  EXPECT_EQ(look("TableStyleMedium9"), look("TableStyleMedium16")) << "same accent, both past 7";
  EXPECT_EQ(look("TableStyleMedium9").header_line, Color::from_theme(4, 400));
  EXPECT_EQ(look("TableStyleMedium1").header_fill, Color::from_theme(1, 0)) << "e = 0: text colour";
  EXPECT_EQ(look("TableStyleMedium1").band_fill, Color::from_theme(0, -33));
  EXPECT_EQ(look("TableStyleLight9").header_font, Color::automatic());
  EXPECT_EQ(look("TableStyleLight2").header_font, Color::from_theme(4, -250));
  const TableStyleLook dark = look("TableStyleDark3");
  EXPECT_EQ(dark.body_fill, Color::from_theme(5, 0));
  EXPECT_EQ(dark.band_fill, Color::from_theme(5, -250));
  EXPECT_EQ(dark.totals_line, Color::from_theme(0, 0));
  EXPECT_EQ(look(""), medium2);
}

TEST(TableStyles, CellStyleLaysTheLookOverTheCell) {
  model::Workbook wb = book();
  model::Table t = wb.sheets[0]->tables[0];
  t.style = "TableStyleMedium2";
  t.banded_rows = true;
  t.totals_row = true;
  const std::uint32_t red_fill = wb.styles.derive(0, [](model::Style& st) {
    st.fill.pattern = model::PatternType::Solid;
    st.fill.fg = Color::from_rgb(0xFF0000);
  });
  wb.sheets[0].make_mut().set_style(2, 1, red_fill);  // B3

  const model::Style header = table_cell_style(wb, 0, t, 0, 1);
  EXPECT_TRUE(header.font.bold);
  EXPECT_EQ(header.font.color, Color::from_theme(0, 0));
  EXPECT_EQ(header.fill.fg, Color::from_theme(4, 0));
  EXPECT_EQ(table_cell_style(wb, 0, t, 1, 0).fill.fg, Color::from_theme(4, 800))
      << "first data row";
  EXPECT_EQ(table_cell_style(wb, 0, t, 2, 0).fill.pattern, model::PatternType::None) << "second";
  EXPECT_EQ(table_cell_style(wb, 0, t, 2, 1).fill.fg, Color::from_rgb(0xFF0000))
      << "own fill stays";
  const model::Style totals = table_cell_style(wb, 0, t, 3, 0);
  EXPECT_TRUE(totals.font.bold);
  EXPECT_EQ(totals.borders.top.style, model::BorderStyle::Double);

  t.style = "TableStyleDark1";
  EXPECT_EQ(table_cell_style(wb, 0, t, 1, 0).font.color, Color::from_theme(0, 0));
  t.style = "Dark1";
  const model::Style unprefixed = table_cell_style(wb, 0, t, 1, 0);
  EXPECT_EQ(unprefixed.font.color, Color::automatic())
      << "fills alike, but the text keeps its colour";
  EXPECT_EQ(unprefixed.fill.fg, look("TableStyleDark1").band_fill);

  t.style = "TableStyleLight1";
  t.totals_row = false;
  EXPECT_EQ(table_cell_style(wb, 0, t, 3, 0).borders.bottom.style, model::BorderStyle::Thin)
      << "light styles close the last row";
}

}  // namespace
}  // namespace tabrix::engine::tables
