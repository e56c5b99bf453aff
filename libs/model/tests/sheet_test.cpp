#include "tabrix/model/sheet.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "sheet_keys.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {
namespace {

using core::CellError;
using core::CellRef;
using core::RangeRef;
using core::Value;

RangeRef range(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
  return RangeRef{{r0, c0}, {r1, c1}};
}

Cell formula_cell(std::string_view text, Value v = {}) {
  return Cell(std::move(v), core::Shared<Formula>::make(Formula::make(text)));
}

LineInfo line_style(std::uint32_t style) {
  LineInfo info;
  info.style = style;
  return info;
}

core::Shared<CellPicture> picture(std::string alt) {
  CellPicture p;
  p.data = {1, 2, 3};
  p.mime = "image/png";
  p.alt = std::move(alt);
  return core::Shared<CellPicture>::make(std::move(p));
}

// --- A new sheet ---------------------------------------------------------------------------

TEST(SheetNew, HasTheDefaultsOfANewSheet) {
  const Sheet s("Sheet1");
  EXPECT_EQ(s.name, "Sheet1");
  EXPECT_FALSE(s.vba_code_name);
  EXPECT_FALSE(s.chart_sheet);
  EXPECT_EQ(s.file_id, 0U);
  EXPECT_TRUE(s.cells.empty());
  EXPECT_EQ(s.default_col_width, 64.0F);
  EXPECT_EQ(s.default_row_height, 20.0F);
  EXPECT_EQ(s.visibility, Visibility::Visible);
  EXPECT_TRUE(s.show_gridlines && s.show_headings && s.show_zeros && s.show_outline_symbols &&
              s.summary_below && s.summary_right);
  EXPECT_FALSE(s.show_formulas || s.right_to_left || s.freeze_split || s.view_selected ||
               s.has_unmodeled_x14_cf);
  EXPECT_EQ(s.zoom, 100);
  EXPECT_EQ(s.view, SheetViewMode::Normal);
  EXPECT_EQ(s.view_active, (CellRef{0, 0}));
  EXPECT_FALSE(s.preserved);
  EXPECT_FALSE(s.tab_color);

  const PrintSettings& p = s.print;
  EXPECT_EQ(p.paper, "Letter");
  EXPECT_EQ(p.orientation, Orientation::Portrait);
  EXPECT_EQ(p.margins, (Margins{0.7F, 0.7F, 0.75F, 0.75F, 0.3F, 0.3F}));
  EXPECT_EQ(p.scale, 100);
  EXPECT_TRUE(p.hf_scale_with_doc && p.hf_align_with_margins);
  EXPECT_FALSE(p.over_then_down || p.gridlines || p.headings || p.center_h || p.center_v ||
               p.different_first || p.different_odd_even);
  EXPECT_FALSE(p.imported_paper || p.print_area || p.title_rows || p.title_cols || p.fit_to ||
               p.first_page_number);
}

TEST(SheetNew, FindsNothingAnywhere) {
  const Sheet s("Sheet1");
  for (CellRef at : {CellRef{0, 0}, CellRef{1'048'575, 16'383}, CellRef{70, 3}}) {
    EXPECT_TRUE(s.value(at.row, at.col).is_empty());
    EXPECT_EQ(s.style_id(at.row, at.col), 0U);
    EXPECT_FALSE(s.has_filter_button(at.row, at.col));
    EXPECT_EQ(s.table_at(at.row, at.col), nullptr);
    EXPECT_FALSE(s.merge_at(at.row, at.col));
    EXPECT_FALSE(s.spill_anchor(at.row, at.col));
  }
  EXPECT_FALSE(s.used_range());
  EXPECT_TRUE(s.valid_chart_sheet());
  EXPECT_EQ(s.row_top(10), 200.0);
  EXPECT_EQ(s.col_left(3), 192.0);
  EXPECT_EQ(s.row_height(123'456), 20.0F);
  EXPECT_EQ(s.col_width(9'999), 64.0F);
}

// --- Value and style in effect ---------------------------------------------------------------

TEST(SheetValue, StoredThenSpilledThenEmpty) {
  struct Case {
    const char* name;
    std::function<void(Sheet&)> setup;
    Value expected;
  };
  const Value spilled = Value::number(9);
  const Case cases[] = {
      {"nothing", [](Sheet&) {}, Value()},
      {"stored value", [](Sheet& s) { s.cells.set(0, 0, Cell(Value::text("a"))); },
       Value::text("a")},
      {"stored value wins over a spill",
       [&](Sheet& s) {
         s.cells.set(0, 0, Cell(Value::number(1)));
         s.spill_values[{0, 0}] = spilled;
       },
       Value::number(1)},
      {"no cell under a spill",
       [&](Sheet& s) {
         s.spill_values[{0, 0}] = spilled;
       },
       spilled},
      {"styled empty cell under a spill",
       [&](Sheet& s) {
         s.cells.set(0, 0, Cell(Value(), 4));
         s.spill_values[{0, 0}] = spilled;
       },
       spilled},
      {"formula that computed nothing hides the spill",
       [&](Sheet& s) {
         s.cells.set(0, 0, formula_cell("B1"));
         s.spill_values[{0, 0}] = spilled;
       },
       Value()},
      {"formula with a value",
       [](Sheet& s) { s.cells.set(0, 0, formula_cell("1+1", Value::number(2))); },
       Value::number(2)},
  };
  for (const auto& c : cases) {
    Sheet s("S");
    c.setup(s);
    EXPECT_EQ(s.value(0, 0), c.expected) << c.name;
  }
}

TEST(SheetStyle, CellThenRowThenColumnThenZero) {
  struct Case {
    const char* name;
    std::optional<std::uint32_t> cell_style;  // a stored cell with this style
    std::optional<LineInfo> row;
    std::optional<LineInfo> col;
    std::uint32_t expected;
  };
  LineInfo unstyled_row;
  unstyled_row.size = 30;
  const Case cases[] = {
      {"cell with style 0 in a styled row", 0, line_style(5), line_style(7), 0},
      {"cell style", 3, line_style(5), line_style(7), 3},
      {"row style", std::nullopt, line_style(5), line_style(7), 5},
      {"column style", std::nullopt, std::nullopt, line_style(7), 7},
      {"row entry without a style", std::nullopt, unstyled_row, line_style(7), 7},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, 0},
  };
  for (const auto& c : cases) {
    Sheet s("S");
    if (c.cell_style) s.cells.set(2, 1, Cell(Value::number(1), *c.cell_style));
    if (c.row) s.rows[2] = *c.row;
    if (c.col) s.cols[1] = *c.col;
    EXPECT_EQ(s.style_id(2, 1), c.expected) << c.name;
  }
}

// --- Writes --------------------------------------------------------------------------------

TEST(SheetWrite, SetValueTakesTheStyleInEffect) {
  Sheet s("S");
  s.set_value(0, 0, Value());
  EXPECT_EQ(s.cells.len(), 0U) << "an empty value in an unstyled line stores nothing";

  s.rows[3] = line_style(5);
  s.set_value(3, 2, Value());
  ASSERT_NE(s.cells.get(3, 2), nullptr);
  EXPECT_EQ(s.cells.get(3, 2)->style, 5U);
  EXPECT_EQ(s.used_range(), range(3, 2, 3, 2));

  s.cells.set(4, 0, Cell(Value::number(1), 8));
  s.set_value(4, 0, Value::text("x"));
  EXPECT_EQ(s.cells.get(4, 0)->style, 8U) << "the cell's own style stays";
}

TEST(SheetWrite, SetValueOverAFormulaLeavesAPlainValue) {
  Sheet s("S");
  s.set_cell(0, 0, formula_cell("1+1", Value::number(2)));
  ASSERT_TRUE(s.cells.get(0, 0)->has_formula());
  s.set_value(0, 0, Value::number(5));
  EXPECT_FALSE(s.cells.get(0, 0)->has_formula());
  EXPECT_EQ(s.value(0, 0), Value::number(5));
}

TEST(SheetWrite, SetStyleRestylesOrStoresOrRemoves) {
  Sheet s("S");
  s.set_style(0, 0, 4);
  ASSERT_NE(s.cells.get(0, 0), nullptr);
  EXPECT_TRUE(s.cells.get(0, 0)->value.is_empty());
  EXPECT_EQ(s.style_id(0, 0), 4U);

  s.set_style(0, 0, 0);
  EXPECT_EQ(s.cells.get(0, 0), nullptr) << "style 0 on an otherwise blank cell removes it";

  s.set_cell(1, 0, formula_cell("A1", Value::number(3)));
  s.set_style(1, 0, 9);
  const Cell* c = s.cells.get(1, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->style, 9U);
  EXPECT_TRUE(c->has_formula());
  EXPECT_EQ(c->value, Value::number(3));
}

TEST(SheetPicture, PicturesLiveBesideTheirCell) {
  Sheet s("S");
  s.cols[1] = line_style(6);
  s.set_picture(0, 1, picture("one"));
  EXPECT_EQ(s.value(0, 1), Value::error(CellError::Value));
  EXPECT_EQ(s.style_id(0, 1), 6U);
  ASSERT_EQ(s.cell_pictures.count({0, 1}), 1U);

  s.set_picture(0, 1, picture("two"));
  EXPECT_EQ(s.cell_pictures.at({0, 1})->alt, "two") << "a new picture replaces the old one";

  s.set_style(0, 1, 2);
  EXPECT_EQ(s.cell_pictures.count({0, 1}), 1U) << "restyling keeps the picture";

  s.set_value(0, 1, Value::number(1));
  EXPECT_EQ(s.cell_pictures.count({0, 1}), 0U);

  s.set_picture(0, 1, picture("three"));
  s.set_cell(0, 1, Cell(Value::number(2)));
  EXPECT_EQ(s.cell_pictures.count({0, 1}), 0U);
}

TEST(SheetTakeCells, RemovesAndReturnsStoredCellsRowMajor) {
  Sheet s("S");
  s.set_value(5, 3, Value::number(1));
  s.set_value(4, 4, Value::number(2));
  s.set_value(4, 2, Value::number(3));
  s.set_value(4, 5, Value::number(4));   // outside
  s.set_value(70, 2, Value::number(5));  // another band
  s.set_picture(4, 3, picture("in"));
  s.set_picture(9, 9, picture("out"));
  s.spill_values[{5, 2}] = Value::number(7);
  s.spill_ranges[{5, 2}] = range(5, 2, 6, 2);

  const auto taken = s.take_cells(range(4, 2, 70, 4));
  std::vector<CellRef> at;
  for (const auto& [pos, cell] : taken) at.push_back(pos);
  EXPECT_EQ(at, (std::vector<CellRef>{{4, 2}, {4, 3}, {4, 4}, {5, 3}, {70, 2}}));
  EXPECT_EQ(taken[0].second.value, Value::number(3));
  EXPECT_EQ(taken[1].second.value, Value::error(CellError::Value)) << "the picture's cell";

  EXPECT_EQ(s.cells.len(), 2U);
  EXPECT_NE(s.cells.get(4, 5), nullptr);
  EXPECT_NE(s.cells.get(9, 9), nullptr);
  EXPECT_EQ(s.cell_pictures.size(), 1U);
  EXPECT_EQ(s.cell_pictures.count({9, 9}), 1U);
  EXPECT_EQ(s.spill_values.size(), 1U) << "spills are the recalculation's";
  EXPECT_EQ(s.spill_ranges.size(), 1U);
}

// --- Lookups -------------------------------------------------------------------------------

TEST(SheetLookup, TablesAndMergesInListOrder) {
  Sheet s("S");
  Table first;
  first.name = "First";
  first.range = range(2, 2, 10, 5);
  Table second;
  second.name = "Second";
  second.range = range(0, 0, 20, 20);
  s.tables = {first, second};
  s.merges = {range(3, 3, 4, 4), range(0, 0, 5, 5)};

  ASSERT_NE(s.table_at(2, 5), nullptr);
  EXPECT_EQ(s.table_at(2, 5)->name, "First");
  EXPECT_EQ(s.table_at(11, 5)->name, "Second");
  EXPECT_EQ(s.table_at(21, 0), nullptr);
  EXPECT_EQ(s.merge_at(4, 4), range(3, 3, 4, 4));
  EXPECT_EQ(s.merge_at(5, 0), range(0, 0, 5, 5));
  EXPECT_FALSE(s.merge_at(6, 0));
}

TEST(SheetLookup, FilterButtons) {
  struct Case {
    const char* name;
    std::function<void(Sheet&)> setup;
    CellRef at;
    bool expected;
  };
  const auto with_filter = [](Sheet& s) { s.autofilter = AutoFilter{range(3, 1, 9, 4), {}}; };
  const auto with_table = [](bool header, bool buttons) {
    return [=](Sheet& s) {
      Table t;
      t.range = range(12, 0, 20, 2);
      t.header_row = header;
      t.filter_button = buttons;
      s.tables.push_back(t);
    };
  };
  const Case cases[] = {
      {"filter header without criteria", with_filter, {3, 1}, true},
      {"filter header, last column", with_filter, {3, 4}, true},
      {"filter header, column past the range", with_filter, {3, 5}, false},
      {"filter data row", with_filter, {4, 1}, false},
      {"table header with buttons", with_table(true, true), {12, 2}, true},
      {"table without buttons", with_table(true, false), {12, 2}, false},
      {"table hiding its header", with_table(false, true), {12, 2}, false},
      {"table data row", with_table(true, true), {13, 0}, false},
  };
  for (const auto& c : cases) {
    Sheet s("S");
    c.setup(s);
    EXPECT_EQ(s.has_filter_button(c.at.row, c.at.col), c.expected) << c.name;
  }
}

TEST(SheetLookup, SpillAnchorSkipsTheAnchorItselfAndTakesTheSmallestAnchor) {
  Sheet s("S");
  s.spill_ranges[{2, 1}] = range(2, 1, 6, 1);
  s.spill_ranges[{0, 3}] = range(0, 3, 4, 3);
  EXPECT_FALSE(s.spill_anchor(2, 1));
  EXPECT_EQ(s.spill_anchor(3, 1), (CellRef{2, 1}));
  EXPECT_FALSE(s.spill_anchor(7, 1));

  // A second spill over the first one's anchor and beyond.
  s.spill_ranges[{1, 0}] = range(1, 0, 3, 1);
  EXPECT_EQ(s.spill_anchor(2, 1), (CellRef{1, 0})) << "another spill covers the anchor";
  EXPECT_EQ(s.spill_anchor(3, 1), (CellRef{1, 0})) << "the smaller anchor wins";
}

TEST(SheetLookup, UsedRangeWidensToSpills) {
  Sheet s("S");
  s.spill_ranges[{2, 3}] = range(2, 3, 4, 3);
  EXPECT_EQ(s.used_range(), range(2, 3, 4, 3));

  s.set_value(3, 5, Value::number(1));
  s.set_style(0, 4, 2);
  EXPECT_EQ(s.used_range(), range(0, 3, 4, 5));
}

TEST(SheetLookup, LastContiguousNonempty) {
  struct Case {
    const char* name;
    std::function<void(Sheet&)> setup;
    std::uint32_t first;
    std::uint32_t last;
    std::uint32_t expected;
  };
  const auto column = [](std::uint32_t from, std::uint32_t to) {
    return [=](Sheet& s) {
      for (std::uint32_t r = from; r <= to; ++r) s.set_value(r, 0, Value::number(r));
    };
  };
  const Case cases[] = {
      {"first row after the last", column(0, 10), 5, 4, 4},
      {"row 0 empty", [](Sheet&) {}, 0, 100, 0},
      {"only row 0", column(0, 0), 0, 100, 0},
      {"run across a band edge", column(0, 69), 0, 200, 69},
      {"run stops at the last row", column(0, 69), 3, 40, 40},
      {"run starting inside the column", column(10, 20), 12, 100, 20},
      {"empty start row", column(10, 20), 5, 100, 4},
      {"spilled values continue the run",
       [&](Sheet& s) {
         column(0, 69)(s);
         s.spill_values[{70, 0}] = Value::number(1);
         s.spill_values[{71, 0}] = Value::text("x");
         s.set_value(72, 0, Value::number(2));
       },
       0, 200, 72},
      {"an empty spilled value ends the run",
       [&](Sheet& s) {
         column(0, 3)(s);
         s.spill_values[{4, 0}] = Value();
       },
       0, 200, 3},
      {"a formula with an empty value ends the run even under a spill",
       [&](Sheet& s) {
         column(0, 3)(s);
         s.set_cell(4, 0, formula_cell("B1"));
         s.spill_values[{4, 0}] = Value::number(1);
         s.set_value(5, 0, Value::number(1));
       },
       0, 200, 3},
      {"spill up to the last row",
       [](Sheet& s) {
         s.spill_values[{0, 0}] = Value::number(1);
       },
       0, 0, 0},
  };
  for (const auto& c : cases) {
    Sheet s("S");
    c.setup(s);
    EXPECT_EQ(s.last_contiguous_nonempty(0, c.first, c.last), c.expected) << c.name;
  }
}

TEST(SheetChartSheet, OneChartAndNothingOfAWorksheet) {
  struct Case {
    const char* name;
    std::function<void(Sheet&)> change;
    bool valid;
  };
  const Case cases[] = {
      {"one chart", [](Sheet&) {}, true},
      {"split pane, protection, print and view settings",
       [](Sheet& s) {
         s.split = SplitPane{100, 200, {3, 3}, "bottomRight", {}};
         s.protection = SheetProtection{};
         s.print.scale = 50;
         s.zoom = 80;
         s.tab_color = Color::from_rgb(0xFF0000);
         s.delimited_extent = CellRef{3, 3};
         s.spill_values[{0, 0}] = Value::number(1);
       },
       true},
      {"two charts", [](Sheet& s) { s.charts.push_back(Chart{"{}"}); }, false},
      {"no chart", [](Sheet& s) { s.charts.clear(); }, false},
      {"a merged range", [](Sheet& s) { s.merges.push_back(range(0, 0, 1, 1)); }, false},
      {"a frozen pane",
       [](Sheet& s) {
         s.freeze = CellRef{1, 0};
       },
       false},
      {"a row height", [](Sheet& s) { s.rows[0].size = 30; }, false},
      {"a column entry", [](Sheet& s) { s.cols[0] = line_style(1); }, false},
      {"a cell", [](Sheet& s) { s.set_style(0, 0, 1); }, false},
      {"a table", [](Sheet& s) { s.tables.emplace_back(); }, false},
      {"a filter", [](Sheet& s) { s.autofilter = AutoFilter{}; }, false},
      {"a note",
       [](Sheet& s) {
         s.comments[{0, 0}] = Comment{};
       },
       false},
      {"a link",
       [](Sheet& s) {
         s.hyperlinks[{0, 0}] = Hyperlink{};
       },
       false},
      {"a picture", [](Sheet& s) { s.images.emplace_back(); }, false},
      {"a shape", [](Sheet& s) { s.shapes.push_back(Shape{"{}"}); }, false},
      {"a 3D model", [](Sheet& s) { s.models3d.emplace_back(); }, false},
      {"a pivot", [](Sheet& s) { s.pivots.emplace_back().json = "{}"; }, false},
      {"a slicer", [](Sheet& s) { s.slicers.push_back(Slicer{"{}"}); }, false},
      {"a sparkline", [](Sheet& s) { s.sparklines.push_back(Sparkline{"{}"}); }, false},
      {"a validation", [](Sheet& s) { s.validations.emplace_back(); }, false},
      {"a conditional format", [](Sheet& s) { s.cond_formats.push_back(CondFormat{"{}"}); }, false},
      {"an edit range", [](Sheet& s) { s.edit_ranges.emplace_back(); }, false},
      {"a cell picture",
       [](Sheet& s) {
         s.cell_pictures[{0, 0}] = picture("p");
       },
       false},
  };
  for (const auto& c : cases) {
    Sheet s("Chart1");
    s.chart_sheet = true;
    s.charts.push_back(Chart{R"({"id":1})"});
    c.change(s);
    EXPECT_EQ(s.valid_chart_sheet(), c.valid) << c.name;
    s.chart_sheet = false;
    EXPECT_TRUE(s.valid_chart_sheet()) << "a worksheet with " << c.name;
  }
}

// --- Hidden and filtered rows ------------------------------------------------------------------

TEST(SheetGeometry, HiddenRowsAndSizes) {
  Sheet s("S");
  s.rows[2].size = 30;
  s.rows[2].hidden = true;
  s.cols[1].size = 100;
  EXPECT_EQ(s.row_height(2), 0.0F);
  EXPECT_EQ(s.row_top(3), 40.0);
  EXPECT_TRUE(s.is_row_hidden(2));
  EXPECT_FALSE(s.is_row_hidden(3));
  EXPECT_EQ(s.col_width(1), 100.0F);
  EXPECT_EQ(s.col_left(2), 164.0);
  EXPECT_FALSE(s.is_col_hidden(1));

  s.rows[2].hidden = false;
  EXPECT_EQ(s.row_height(2), 30.0F);
}

TEST(SheetGeometry, FilteredRowsAreHiddenRowsInsideAnActiveFilter) {
  FilterColumn criterion{0, FilterCriterion{R"({"Values":{"values":["a"],"blanks":false}})"}};
  struct Case {
    const char* name;
    std::function<void(Sheet&)> setup;
    std::uint32_t row;
    bool filtered;
  };
  const auto filter = [&](bool active) {
    return [=](Sheet& s) {
      s.autofilter = AutoFilter{range(2, 0, 10, 3), {}};
      if (active) s.autofilter->criteria.push_back(criterion);
    };
  };
  const auto table = [&](bool header, bool totals, bool active) {
    return [=](Sheet& s) {
      Table t;
      t.range = range(20, 0, 30, 2);
      t.header_row = header;
      t.totals_row = totals;
      if (active) t.filter.push_back(criterion);
      s.tables.push_back(t);
    };
  };
  const Case cases[] = {
      {"hidden data row of an active filter", filter(true), 5, true},
      {"hidden last row of an active filter", filter(true), 10, true},
      {"hidden row under the filter range", filter(true), 11, false},
      {"hidden header row", filter(true), 2, false},
      {"filter without criteria", filter(false), 5, false},
      {"hidden data row of a filtered table", table(true, true, true), 21, true},
      {"hidden header of a filtered table", table(true, true, true), 20, false},
      {"hidden totals row of a filtered table", table(true, true, true), 30, false},
      {"table without a header: first row is data", table(false, false, true), 20, true},
      {"table without totals: last row is data", table(true, false, true), 30, true},
      {"unfiltered table", table(true, false, false), 25, false},
  };
  for (const auto& c : cases) {
    Sheet s("S");
    c.setup(s);
    s.rows[c.row].hidden = true;
    EXPECT_EQ(s.is_row_filtered(c.row), c.filtered) << c.name;
    s.rows[c.row].hidden = false;
    EXPECT_FALSE(s.is_row_filtered(c.row)) << "a visible row is never filtered: " << c.name;
  }
}

TEST(SheetGeometry, TableOfOneRowWithHeaderAndTotalsHasNoDataRows) {
  Sheet s("S");
  Table t;
  t.range = range(0, 0, 0, 2);
  t.header_row = true;
  t.totals_row = true;
  t.filter.push_back({0, FilterCriterion{"{}"}});
  s.tables.push_back(t);
  s.rows[0].hidden = true;
  EXPECT_FALSE(s.is_row_filtered(0));
}

// --- JSON forms of the sheet's records -----------------------------------------------------------

template <class T>
std::string to_json(const T& value) {
  std::string out;
  core::JsonWriter w(out);
  json_write(w, value);
  EXPECT_TRUE(w.finish());
  return out;
}

template <class T>
core::JsonResult<T> from_json(std::string_view text) {
  return record_from_text<T>(text);
}

TEST(SheetRecordJson, LineInfo) {
  auto read = from_json<LineInfo>(R"({"hidden":false,"outline":2,"collapsed":true})");
  ASSERT_TRUE(read) << read.error();
  EXPECT_FALSE(read->size || read->source_col_width || read->style || read->custom);
  EXPECT_EQ(read->outline, 2);
  EXPECT_EQ(to_json(*read),
            R"({"size":null,"hidden":false,"outline":2,"collapsed":true,"style":null,)"
            R"("custom":false})");

  LineInfo col;
  col.size = 64;
  col.source_col_width = {64.0F, 8.43};
  col.style = 3;
  EXPECT_EQ(to_json(col),
            R"({"size":64.0,"source_col_width":[64.0,8.43],"hidden":false,"outline":0,)"
            R"("collapsed":false,"style":3,"custom":false})");
  EXPECT_EQ(from_json<LineInfo>(to_json(col)), col);

  LineInfo nan_size;
  nan_size.size = std::numeric_limits<float>::quiet_NaN();
  auto back = from_json<LineInfo>(to_json(nan_size));
  ASSERT_TRUE(back);
  EXPECT_FALSE(back->size) << "a size with no JSON number reads back as none";

  EXPECT_EQ(from_json<LineInfo>(R"([null,null,true,1,false,4])")->style, 4U);
  const std::pair<const char*, const char*> refused[] = {
      {R"({"hidden":false,"outline":256,"collapsed":false})", "u8"},
      {R"({"hidden":false,"outline":-1,"collapsed":false})", "u8"},
      {R"({"hidden":false,"collapsed":false})", "missing field `outline`"},
      {R"({"hidden":false,"outline":0,"collapsed":false,"source_col_width":[64]})",
       "invalid length 1"},
      {R"([null,null,true,1,false])", "struct LineInfo with 7 elements"},
  };
  for (const auto& [text, message] : refused) {
    auto r = from_json<LineInfo>(text);
    ASSERT_FALSE(r) << text;
    EXPECT_NE(r.error().find(message), std::string::npos) << r.error();
  }
}

TEST(SheetRecordJson, PrintSettingsRoundTripsAndNeedsItsTwelveKeys) {
  PrintSettings p;
  p.orientation = Orientation::Landscape;
  p.print_area = range(0, 0, 9, 3);
  p.title_rows = LineSpan{0, 1};
  p.fit_to = FitTo{1, 0};
  p.row_breaks = {5, 5};
  p.first_header = "&P";
  p.hf_scale_with_doc = false;
  EXPECT_EQ(from_json<PrintSettings>(to_json(p)), p);

  const std::string required =
      R"({"orientation":"Portrait","paper":"A4","margins":[1,1,1,1,0.5,0.5],"scale":0,)"
      R"("gridlines":false,"headings":false,"center_h":false,"center_v":false,)"
      R"("header":"","footer":"","row_breaks":[],"col_breaks":[]})";
  auto r = from_json<PrintSettings>(required);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->paper, "A4");
  EXPECT_EQ(r->scale, 0);
  EXPECT_TRUE(r->hf_scale_with_doc && r->hf_align_with_margins);
  EXPECT_FALSE(r->imported_paper || r->print_area || r->fit_to || r->first_page_number);

  auto missing = from_json<PrintSettings>(R"({"scale":100})");
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().find("missing field `orientation`"), std::string::npos);
  auto margins = from_json<PrintSettings>(R"({"margins":[1,1,1,1,1]})");
  ASSERT_FALSE(margins);
  EXPECT_NE(margins.error().find("invalid length 5, expected an array of length 6"),
            std::string::npos)
      << margins.error();
  auto orientation = from_json<PrintSettings>(R"({"orientation":"landscape"})");
  ASSERT_FALSE(orientation);
  EXPECT_NE(orientation.error().find("unknown variant `landscape`"), std::string::npos);
}

TEST(SheetRecordJson, PasswordHashNamesItsKind) {
  PasswordHash legacy{PasswordHash::Legacy{0xCE4B}};
  EXPECT_EQ(to_json(legacy), R"({"Legacy":52811})");
  PasswordHash iterated{PasswordHash::Iterated{"SHA-512", "aGFzaA==", "c2FsdA==", 100000}};
  EXPECT_EQ(to_json(iterated),
            R"({"Iterated":{"algorithm":"SHA-512","hash":"aGFzaA==","salt":"c2FsdA==",)"
            R"("spin_count":100000}})");
  for (const auto& h : {legacy, iterated}) EXPECT_EQ(from_json<PasswordHash>(to_json(h)), h);
  EXPECT_FALSE(from_json<PasswordHash>(R"("Legacy")"));
  EXPECT_FALSE(from_json<PasswordHash>(R"({"legacy":1})"));
  auto short_array = from_json<PasswordHash>(R"({"Iterated":["SHA-512","h","s"]})");
  ASSERT_FALSE(short_array);
  EXPECT_NE(short_array.error().find("struct variant PasswordHash::Iterated with 4 elements"),
            std::string::npos)
      << short_array.error();
}

TEST(SheetRecordJson, ImagesDefaultTheirTransformAndShareNothingWhenRead) {
  const std::string text =
      R"({"id":7,"anchor":{"cell":{"row":0,"col":0},"dx":0,"dy":0,"width":100,"height":50},)"
      R"("data":"YWJj","mime":"image/png","alt":""})";
  auto a = from_json<Image>(text);
  auto b = from_json<Image>(text);
  ASSERT_TRUE(a) << a.error();
  EXPECT_EQ(a->transform, ImageTransform{});
  EXPECT_EQ(a->anchor.mode, AnchorMode::MoveAndSize);
  ASSERT_TRUE(a->data);
  EXPECT_EQ(*a->data, (Bytes{'a', 'b', 'c'}));
  EXPECT_FALSE(a->data.same(b->data));
  EXPECT_EQ(*a, *b) << "distinct buffers with the same bytes";
  EXPECT_EQ(to_json(*a),
            R"({"id":7,"anchor":{"cell":{"row":0,"col":0},"dx":0.0,"dy":0.0,"width":100.0,)"
            R"("height":50.0,"mode":"MoveAndSize"},"transform":{"crop":{"left":0,"top":0,)"
            R"("right":0,"bottom":0},"rotation":0,"flip_h":false,"flip_v":false},)"
            R"("data":"YWJj","mime":"image/png","alt":""})");

  auto no_alt = from_json<Image>(R"({"id":1,"anchor":[{"row":0,"col":0},0,0,1,1],"data":"",)"
                                 R"("mime":"x"})");
  ASSERT_FALSE(no_alt);
  EXPECT_NE(no_alt.error().find("missing field `alt`"), std::string::npos) << no_alt.error();
  auto short_array = from_json<Image>(R"([1,[{"row":0,"col":0},0,0,1,1]])");
  ASSERT_FALSE(short_array);
  EXPECT_NE(short_array.error().find("invalid length 3, expected struct Image with 6 elements"),
            std::string::npos)
      << short_array.error();
  auto bad = from_json<Image>(R"({"id":1,"anchor":[{"row":0,"col":0},0,0,1,1],"data":"-_",)"
                              R"("mime":"x","alt":""})");
  ASSERT_FALSE(bad);
  EXPECT_NE(bad.error().find("invalid base64"), std::string::npos);
}

// Records kept as their text, each with its required keys and nothing else: the smallest
// texts the full records accept.
constexpr std::string_view kAnchorJson =
    R"({"cell":{"row":1,"col":1},"dx":0,"dy":0,"width":480,"height":288,"mode":"MoveAndSize"})";
std::string min_chart() {
  return R"({"id":1,"kind":"Line","anchor":)" + std::string(kAnchorJson) +
         R"(,"series":[],"legend":"Bottom","data_labels":false,"gridlines":true,"style":2,)"
         R"("by_rows":false})";
}
const std::string kMinCondFormat =
    R"({"ranges":[{"start":{"row":0,"col":0},"end":{"row":9,"col":0}}],)"
    R"("rule":{"Expression":{"formula":"A1>0","style":{}}},"priority":1,"stop_if_true":false})";
const std::string kMinSparkline =
    R"({"cell":{"row":0,"col":5},"source":"A1:E1","kind":"Line","color":"Auto","markers":false})";
std::string min_shape() {
  return R"({"id":2,"kind":"Rectangle","anchor":)" + std::string(kAnchorJson) +
         R"(,"fill":"Auto","line":"Auto","text":""})";
}
std::string min_slicer() {
  return R"({"id":3,"table":"Sales","column":"Region","caption":"Region","anchor":)" +
         std::string(kAnchorJson) + R"(,"columns":1})";
}

// `text` with the member `"key":value` (value up to the next top-level comma or brace) taken
// out; only for the flat texts above.
std::string without(std::string text, std::string_view key) {
  const std::size_t at = text.find("\"" + std::string(key) + "\":");
  int depth = 0;
  std::size_t end = at;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) break;
  }
  if (text[end] == ',') return text.erase(at, end - at + 1);
  return text.erase(at - 1, end - at + 1);  // the last member: its leading comma goes
}

// The values of an object text as an array of `n` elements: nulls for members it lacks.
std::string positional(std::string_view object, const std::vector<std::string_view>& keys,
                       std::size_t n) {
  auto tree = nlohmann::json::parse(object);
  std::string out = "[";
  std::size_t i = 0;
  for (std::string_view key : keys) {
    if (i == n) break;
    if (i++) out += ',';
    const auto it = tree.find(std::string(key));
    out += it == tree.end() ? "null" : it->dump();
  }
  for (; i < n; ++i) out += i ? ",null" : "null";
  return out + "]";
}

const std::vector<std::string_view> kChartKeys = {
    "id",        "kind",       "anchor",  "title",   "series", "legend",       "data_labels",
    "gridlines", "style",      "x_title", "y_title", "axes",   "view_3d",      "surface_style",
    "pie_split", "formatting", "source",  "by_rows", "pivot",  "pivot_buttons"};
const std::vector<std::string_view> kSlicerKeys = {
    "id",      "name",       "pivots",           "table",    "column",
    "caption", "anchor",     "print_with_sheet", "selected", "columns",
    "style",   "start_item", "timeline",         "format"};
const std::vector<std::string_view> kCondFormatKeys = {"ranges", "rule", "priority", "stop_if_true",
                                                       "pivot_priority"};
const std::vector<std::string_view> kSparklineKeys = {"cell", "source", "kind", "color", "markers"};
const std::vector<std::string_view> kShapeKeys = {"id",   "kind", "anchor", "fill",
                                                  "line", "text", "format"};

// What a kept record's reader says of `text`: empty when it reads; then it must also write
// back as it was read and read again to the same record. `text` is compact.
template <class T>
std::string kept_outcome(const std::string& text) {
  auto first = from_json<T>(text);
  if (!first) return first.error();
  const std::string written = to_json(*first);
  auto again = from_json<T>(written);
  EXPECT_TRUE(again) << written << ": " << again.error();
  if (again) {
    EXPECT_EQ(*again, *first) << written;
  }
  EXPECT_EQ(written, text) << "kept as read";
  return "";
}

TEST(SheetRecordJson, KeptRecordsHoldTheirKeysToTheRecordRules) {
  struct Case {
    std::string (*read)(const std::string&);
    std::string text;
    std::string error;  // the start of the refusal; empty: reads
  };
  const std::string chart = min_chart();
  const std::string shape = min_shape();
  const std::string slicer = min_slicer();
  const Case cases[] = {
      // What each record needs, and no more.
      {kept_outcome<Chart>, chart, ""},
      {kept_outcome<CondFormat>, kMinCondFormat, ""},
      {kept_outcome<Sparkline>, kMinSparkline, ""},
      {kept_outcome<Shape>, shape, ""},
      {kept_outcome<Slicer>, slicer, ""},
      {kept_outcome<PivotTable>, "{}", ""},
      {kept_outcome<PivotTable>, "[]", ""},
      // A bare object is no record: the first required key in declared order is named.
      {kept_outcome<Chart>, "{}", "missing field `id`"},
      {kept_outcome<CondFormat>, "{}", "missing field `ranges`"},
      {kept_outcome<Sparkline>, "{}", "missing field `cell`"},
      {kept_outcome<Shape>, "{}", "missing field `id`"},
      {kept_outcome<Slicer>, "{}", "missing field `id`"},
      {kept_outcome<Chart>, without(chart, "by_rows"), "missing field `by_rows`"},
      {kept_outcome<Chart>, without(without(chart, "id"), "style"), "missing field `id`"},
      {kept_outcome<CondFormat>, without(kMinCondFormat, "stop_if_true"),
       "missing field `stop_if_true`"},
      {kept_outcome<Sparkline>, without(kMinSparkline, "markers"), "missing field `markers`"},
      {kept_outcome<Shape>, without(shape, "text"), "missing field `text`"},
      {kept_outcome<Slicer>, without(slicer, "columns"), "missing field `columns`"},
      {kept_outcome<Slicer>, without(slicer, "caption"), "missing field `caption`"},
      // A declared key given twice is refused; members of the full record that this one does
      // not read yet are kept, whatever they hold.
      {kept_outcome<Chart>,
       R"({"title":"A",)" + chart.substr(1, chart.size() - 2) + R"(,"title":"B"})",
       "duplicate field `title`"},
      {kept_outcome<Chart>, R"({"title":null,"axes":{"x":[1,{"y":[[]]}]},)" + chart.substr(1), ""},
      {kept_outcome<Slicer>,
       R"({"format":{"row_height":24.0},"selected":["East"],)" + slicer.substr(1), ""},
      {kept_outcome<CondFormat>, R"({"pivot_priority":null,)" + kMinCondFormat.substr(1), ""},
      // Ranges of a conditional format are checked against the grid as they are read.
      {kept_outcome<CondFormat>,
       R"({"ranges":[{"start":{"row":0,"col":0},"end":{"row":1048576,"col":0}}],)" +
           without(kMinCondFormat, "ranges").substr(1),
       "Invalid range: corners must be ordered and within the worksheet"},
      // The positional form needs every element up to the last one without a default.
      {kept_outcome<Chart>, positional(chart, kChartKeys, 20), ""},
      {kept_outcome<Chart>, positional(chart, kChartKeys, 18),
       "invalid length 18, expected struct Chart with 20 elements"},
      {kept_outcome<Chart>, positional(chart, kChartKeys, 20) + "]", "trailing characters"},
      {kept_outcome<CondFormat>, positional(kMinCondFormat, kCondFormatKeys, 4),
       "invalid length 4, expected struct CondFormat with 5 elements"},
      {kept_outcome<Sparkline>, positional(kMinSparkline, kSparklineKeys, 5), ""},
      {kept_outcome<Sparkline>, positional(kMinSparkline, kSparklineKeys, 4),
       "invalid length 4, expected struct Sparkline with 5 elements"},
      {kept_outcome<Shape>, positional(shape, kShapeKeys, 6), ""},
      {kept_outcome<Shape>, positional(shape, kShapeKeys, 5),
       "invalid length 5, expected struct Shape with 7 elements"},
      {kept_outcome<Slicer>, positional(slicer, kSlicerKeys, 10), ""},
      {kept_outcome<Slicer>, positional(slicer, kSlicerKeys, 9),
       "invalid length 9, expected struct Slicer with 14 elements"},
      {kept_outcome<Slicer>, positional(slicer, kSlicerKeys, 14) + ",1]", "trailing characters"},
      // Neither an object nor an array.
      {kept_outcome<Chart>, "5", "invalid type: integer `5`, expected struct Chart"},
      {kept_outcome<Slicer>, "null", "invalid type: null, expected struct Slicer"},
  };
  for (const Case& c : cases) {
    const std::string outcome = c.read(c.text);
    if (c.error.empty()) {
      EXPECT_EQ(outcome, "") << c.text;
    } else {
      EXPECT_TRUE(outcome.starts_with(c.error)) << c.text << "\n" << outcome;
      EXPECT_NE(outcome.find(" at line 1 column "), std::string::npos) << outcome;
    }
  }
}

TEST(SheetRecordJson, KeptRecordsComeBackAsTheyWereRead) {
  const std::string chart = min_chart();
  const std::string compact = R"({"kind":{"Bar":null},"series":[{"v":[1.5,-0.0,7]}],)" +
                              without(without(chart, "kind"), "series").substr(1);
  const std::string indented = nlohmann::ordered_json::parse(compact).dump(2);
  auto tree = nlohmann::json::parse(compact);
  auto a = from_json<Chart>(compact);
  auto b = from_json<Chart>(indented);
  ASSERT_TRUE(a && b);
  EXPECT_EQ(to_json(*a), compact);
  EXPECT_EQ(*a, *b) << "layout of the text does not matter";

  // A parsed value is held to the same keys, and the same content reads equal whatever
  // order its members came in; a different value or element order is a different record.
  auto from_tree = record_from_tree<Chart>(tree);
  ASSERT_TRUE(from_tree) << from_tree.error();
  EXPECT_NE(to_json(*from_tree), compact) << "a tree gives its members in byte order";
  EXPECT_EQ(*from_tree, *a);
  EXPECT_EQ(*from_json<Chart>(R"({"zz":1,"zz":2,)" + compact.substr(1)),
            *from_json<Chart>(R"({"zz":2,)" + compact.substr(1)))
      << "a member given twice counts with its last value";
  EXPECT_NE(*from_json<Chart>(R"({"zz":1,)" + compact.substr(1)),
            *from_json<Chart>(R"({"zz":2,)" + compact.substr(1)));
  EXPECT_NE(*from_json<Chart>(R"({"zz":[1,2],)" + compact.substr(1)),
            *from_json<Chart>(R"({"zz":[2,1],)" + compact.substr(1)));
  tree.erase("legend");
  auto missing = record_from_tree<Chart>(tree);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "missing field `legend`");

  // A sheet holding a bare object as a chart does not open.
  Sheet s("S");
  s.charts.push_back(*a);
  std::string text = to_json(s);
  auto back = from_json<Sheet>(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
  text.replace(text.find(compact), compact.size(), "{}");
  auto bare = from_json<Sheet>(text);
  ASSERT_FALSE(bare);
  EXPECT_TRUE(bare.error().starts_with("missing field `id`")) << bare.error();
}

TEST(SheetRecordJson, TablesAndCommentsRoundTrip) {
  Table t;
  t.id = 4;
  t.name = "Sales";
  t.range = range(0, 0, 10, 1);
  t.columns = {
      TableColumn{"Region", TotalsFn::None, "Total", {}, {}, {}, {}},
      TableColumn{"Amount", TotalsFn::Sum, {}, {}, {}, 2, XmlColumnPr{1, "/a", "string", false}}};
  t.filter_button = true;
  t.filter = {{1, FilterCriterion{R"({"Top10":{"bottom":false,"percent":false,"count":3}})"}}};
  t.connection_id = 9;
  EXPECT_EQ(from_json<Table>(to_json(t)), t);

  Comment c;
  c.author = "Ana";
  c.text = "Check";
  c.replies = {{"Luis", "Done"}};
  c.threaded = true;
  c.dates = {"2024-01-02T03:04:05Z"};
  c.note_box = NoteBox{{1, 15, 0, 2}, {3, 15, 4, 16}, std::pair{108.0, 59.25}};
  EXPECT_EQ(from_json<Comment>(to_json(c)), c);

  Validation v;
  v.ranges = {range(0, 0, 9, 0)};
  v.kind = ValidationKind::List;
  v.f1 = "\"a,b\"";
  v.error_style = ErrorStyle::Warning;
  EXPECT_EQ(from_json<Validation>(to_json(v)), v);

  Hyperlink h{"https://example.com", "tip", true};
  EXPECT_EQ(from_json<Hyperlink>(to_json(h)), h);
}

// --- JSON form of the sheet
// ------------------------------------------------------------------------

// The 26 keys a sheet object cannot do without, with the values of a new sheet.
constexpr std::string_view kRequiredOnly =
    R"({"name":"S","cells":{"bands":{},"len":0},"cols":{},"rows":{},"default_col_width":64,)"
    R"("default_row_height":20,"merges":[],"visibility":"Visible","show_gridlines":true,)"
    R"("show_headings":true,"show_formulas":false,"show_zeros":true,"right_to_left":false,)"
    R"("zoom":100,"cond_formats":[],"validations":[],"tables":[],"comments":{},)"
    R"("hyperlinks":{},"charts":[],"images":[],"shapes":[],"sparklines":[],)"
    R"("print":{"orientation":"Portrait","paper":"Letter","margins":[0.7,0.7,0.75,0.75,0.3,)"
    R"(0.3],"scale":100,"gridlines":false,"headings":false,"center_h":false,)"
    R"("center_v":false,"header":"","footer":"","row_breaks":[],"col_breaks":[]},)"
    R"("view_active":{"row":0,"col":0},"view_top_left":{"row":0,"col":0}})";

TEST(SheetJson, ANewSheetWritesFortyMembers) {
  const std::string text = to_json(Sheet("S"));
  nlohmann::json tree;
  ASSERT_TRUE(core::parse_json_tree(text, tree));
  EXPECT_EQ(tree.size(), 40U);
  for (const char* absent :
       {"vba_code_name", "delimited_extent", "cell_pictures", "source_default_col_width",
        "source_col_digit_width", "split", "has_unmodeled_x14_cf", "edit_ranges"})
    EXPECT_FALSE(tree.contains(absent)) << absent;
  for (const char* null : {"freeze", "tab_color", "autofilter", "protection"})
    EXPECT_TRUE(tree[null].is_null()) << null;
  EXPECT_TRUE(text.starts_with(R"({"name":"S","chart_sheet":false,"cells":{"bands":{},"len":0},)"))
      << text;
  EXPECT_EQ(from_json<Sheet>(text), Sheet("S"));
}

// No size a sheet holds may make its stored form unreadable: one without a JSON number is
// written as its field's default and the sheet reads back.
TEST(SheetJson, SizesWithoutANumberAreWrittenAsTheirDefaults) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  Sheet odd("S");
  odd.default_col_width = inf;
  odd.default_row_height = -inf;
  odd.split = SplitPane{nan, -inf, {1, 1}, "bottomRight", {}};
  odd.source_default_col_width = SourceColWidth{nan, 8.43, std::nullopt};
  const std::string text = to_json(odd);
  nlohmann::json tree;
  ASSERT_TRUE(core::parse_json_tree(text, tree));
  EXPECT_EQ(tree["default_col_width"], 64.0) << text;
  EXPECT_EQ(tree["default_row_height"], 20.0) << text;
  EXPECT_EQ(tree["split"]["x_twips"], 0.0) << text;
  EXPECT_EQ(tree["split"]["y_twips"], 0.0) << text;
  EXPECT_FALSE(tree.contains("source_default_col_width")) << text;
  auto back = from_json<Sheet>(text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->default_col_width, 64.0F);
  EXPECT_EQ(back->default_row_height, 20.0F);
  ASSERT_TRUE(back->split);
  EXPECT_EQ(back->split->x_twips, 0.0);
  EXPECT_EQ(back->split->y_twips, 0.0);
  EXPECT_EQ(back->split->top_left, (CellRef{1, 1}));
  EXPECT_FALSE(back->source_default_col_width) << "source widths never apply without finite pixels";

  odd.source_default_col_width = SourceColWidth{64, std::nan(""), inf};
  back = from_json<Sheet>(to_json(odd));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->source_default_col_width, (SourceColWidth{64, std::nullopt, std::nullopt}));
}

TEST(SheetJson, EveryStoredFieldComesBackInEitherLayout) {
  Sheet s("Data");
  s.vba_code_name = "Sheet1";
  s.set_value(130, 3, Value::text("x"));
  s.set_cell(2, 0, formula_cell("SUM(A1:A2)", Value::number(3)));
  s.set_picture(5, 5, picture("pic"));
  s.delimited_extent = CellRef{300, 9};
  s.cols[3].size = 100;
  s.rows[7] = line_style(2);
  s.source_default_col_width = SourceColWidth{64, 8.43, std::nullopt};
  s.source_col_digit_width = 7;
  s.merges = {range(0, 0, 1, 1)};
  s.freeze = CellRef{1, 2};
  s.split = SplitPane{1500, 0, {4, 0}, "bottomLeft", {PaneSelection{"bottomLeft", {5, 1}, "B6"}}};
  s.tab_color = Color::from_theme(4, -250);
  s.visibility = Visibility::Hidden;
  s.show_zeros = false;
  s.zoom = 85;
  s.cond_formats = {*from_json<CondFormat>(kMinCondFormat)};
  s.has_unmodeled_x14_cf = true;
  s.validations.emplace_back();
  s.tables.emplace_back();
  s.autofilter = AutoFilter{range(0, 0, 9, 2), {}};
  s.comments[{0, 1}] = Comment{"Ana", "B1", {}, false, false, false, {}, std::nullopt};
  s.comments[{1, 0}] = Comment{"Ana", "A2", {}, false, false, false, {}, std::nullopt};
  s.hyperlinks[{3, 3}] = Hyperlink{"#Data!A1", std::nullopt, false};
  s.charts = {*from_json<Chart>(min_chart())};
  s.protection = SheetProtection{};
  s.edit_ranges = {EditRange{"Inputs", {range(0, 0, 4, 0)}, std::nullopt, std::nullopt}};
  s.print.orientation = Orientation::Landscape;
  s.view_active = CellRef{2, 2};
  s.view_selected = true;
  s.view = SheetViewMode::PageLayout;

  std::string indented;
  core::JsonWriter pretty(indented, core::JsonStyle::Pretty);
  json_write(pretty, s);
  ASSERT_TRUE(pretty.finish());
  const std::string compact = to_json(s);
  EXPECT_LT(compact.find(R"("B1")"), compact.find(R"("A2")")) << "comments in cell order";
  EXPECT_NE(compact.find(R"("freeze":[1,2])"), std::string::npos);

  for (const std::string& text : {compact, indented}) {
    auto back = from_json<Sheet>(text);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(*back, s);
    EXPECT_FALSE(back->cell_pictures.at({5, 5}).same(s.cell_pictures.at({5, 5})));
  }

  // The in-memory fields are not part of the form.
  Sheet in_memory = s.clone();
  in_memory.file_id = 3;
  in_memory.spill_values[{0, 0}] = Value::number(1);
  in_memory.spill_ranges[{0, 0}] = range(0, 0, 1, 0);
  in_memory.chart_sheet_attrs["sheetPr"]["x"] = "y";
  in_memory.preserved = core::Shared<Preserved>::make();
  EXPECT_EQ(to_json(in_memory), compact);
}

TEST(SheetJson, ReadingNeedsTheRequiredKeysAndNoMore) {
  auto r = from_json<Sheet>(kRequiredOnly);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(*r, Sheet("S"));

  const auto without = [](std::string text, std::string_view key) {
    const std::string needle = "\"" + std::string(key) + "\":";
    const auto at = text.find(needle);
    const auto value_end = text.find(",\"", at + needle.size());
    text.erase(at, value_end - at + 1);
    return text;
  };
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {without(std::string(kRequiredOnly), "zoom"), "missing field `zoom`"},
      {without(without(std::string(kRequiredOnly), "cells"), "tables"), "missing field `cells`"},
      {without(std::string(kRequiredOnly), "default_col_width"),
       "missing field `default_col_width`"},
      {R"({"name":"a","name":"a"})", "duplicate field `name`"},
      {R"({"freeze":[1]})", "invalid length 1, expected a tuple of size 2"},
      {R"({"source_default_col_width":[64,null]})", "invalid length 2, expected a tuple of size 3"},
      {R"({"cols":{"C":{"hidden":false,"outline":0,"collapsed":false}}})",
       "expected key to be a number in quotes"},
      {R"({"visibility":"hidden"})", "unknown variant `hidden`"},
      {R"({"view":"PageLayout"})", "unknown variant `PageLayout`"},
      {R"({"slicers":null})", "invalid type: null, expected a sequence"},
      {R"({"merges":[{"start":{"row":5,"col":0},"end":{"row":4,"col":0}}]})",
       "Invalid range: corners must be ordered and within the worksheet"},
      {R"({"comments":{"B2x":{"author":"a","text":"t"}}})", "invalid cell reference `B2x`"},
      {"[]", "invalid length 0, expected struct Sheet with 48 elements"},
      {R"(["S"])", "invalid length 3, expected struct Sheet with 48 elements"},
      {"\"S\"", "expected struct Sheet"},
  };
  for (const auto& c : cases) {
    auto failed = from_json<Sheet>(c.text);
    ASSERT_FALSE(failed) << c.text;
    EXPECT_NE(failed.error().find(c.message), std::string::npos) << failed.error();
  }
}

TEST(SheetJson, PositionalFormNeedsFortySixValues) {
  // The same sheet as an array, built from the written object in field order.
  nlohmann::json object;
  ASSERT_TRUE(core::parse_json_tree(to_json(Sheet("S")), object));
  nlohmann::json array = nlohmann::json::array();
  for (std::string_view key_view : testing::kSheetKeys) {
    const std::string key(key_view);
    if (object.contains(key))
      array.push_back(object[key]);
    else if (key == "cell_pictures" || key == "edit_ranges")
      array.push_back(nlohmann::json::array());
    else if (key == "has_unmodeled_x14_cf")
      array.push_back(false);
    else
      array.push_back(nullptr);
  }
  ASSERT_EQ(array.size(), 48U);
  std::string text;
  core::JsonWriter w(text);
  json_write_tree(w, array);
  ASSERT_TRUE(w.finish());
  auto all = from_json<Sheet>(text);
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(*all, Sheet("S"));

  nlohmann::json shorter = array;
  shorter.erase(shorter.end() - 2, shorter.end());
  text.clear();
  core::JsonWriter w46(text);
  json_write_tree(w46, shorter);
  ASSERT_TRUE(w46.finish());
  EXPECT_TRUE(from_json<Sheet>(text)) << "view_selected and view may be left off";

  shorter.erase(shorter.begin() + 13, shorter.end());
  text.clear();
  core::JsonWriter w13(text);
  json_write_tree(w13, shorter);
  ASSERT_TRUE(w13.finish());
  auto r = from_json<Sheet>(text);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().find("invalid length 13, expected struct Sheet with 48 elements"),
            std::string::npos)
      << r.error();
}

TEST(SheetJson, PaneRecordsAndPageSetupPositions) {
  auto split = from_json<SplitPane>(R"({"x_twips":10,"y_twips":0,"top_left":{"row":0,"col":1},)"
                                    R"("active_pane":"topRight"})");
  ASSERT_TRUE(split) << split.error();
  EXPECT_TRUE(split->selections.empty());
  auto no_pane = from_json<SplitPane>("{}");
  ASSERT_FALSE(no_pane);
  EXPECT_NE(no_pane.error().find("missing field `x_twips`"), std::string::npos);

  SplitPane odd;
  odd.x_twips = 1500;
  odd.y_twips = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(to_json(odd),
            R"({"x_twips":1500.0,"y_twips":0.0,"top_left":{"row":0,"col":0},"active_pane":"",)"
            R"("selections":[]})");

  EXPECT_EQ(from_json<Visibility>(R"({"Hidden":null})"), Visibility::Hidden);
  EXPECT_EQ(from_json<SheetViewMode>(R"("pageBreakPreview")"), SheetViewMode::PageBreakPreview);

  auto two = from_json<PrintSettings>(R"(["Portrait","Letter"])");
  ASSERT_FALSE(two);
  EXPECT_NE(two.error().find("invalid length 3, expected struct PrintSettings with 27 elements"),
            std::string::npos)
      << two.error();
}

}  // namespace
}  // namespace tabrix::model
