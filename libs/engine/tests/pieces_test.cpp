#include "tabrix/engine/cmd/pieces.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "a1.hpp"
#include "tabrix/engine/cmd/format.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style_table.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::pieces {
namespace {

using test::cell;

model::Anchor at(const char* a1, float dx, float width = 10, float height = 10) {
  model::Anchor a;
  a.cell = cell(a1);
  a.dx = dx;
  a.width = width;
  a.height = height;
  return a;
}

TEST(Pieces, ObjectPositionsKeepStoredOrder) {
  model::Sheet sheet("S");
  const std::pair<std::int32_t, model::Anchor> objects[] = {
      {3, at("A1", 0)}, {7, at("B2", 4)}, {9, at("C3", 0)}};
  const std::int32_t ids[] = {7, 3, 7, 42};
  const auto boxes = object_positions(sheet, objects, ids);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].id, 3);
  EXPECT_EQ(boxes[1], (ObjectBox{68, 20, 7, 10, 10}));
}

TEST(Pieces, RowsHiddenByAFilterOnly) {
  model::Sheet sheet("S");
  model::AutoFilter filter;
  filter.range = *core::RangeRef::parse("A1:B20");
  filter.criteria.push_back({0, {}});
  sheet.autofilter = filter;
  for (std::uint32_t r : {4u, 8u, 39u}) sheet.rows[r].hidden = true;
  EXPECT_EQ(rows_hidden_by_filter(sheet), (std::vector<std::uint32_t>{4, 8}));
}

TEST(Pieces, CellInputTexts) {
  model::Sheet sheet("S");
  sheet.set_cell(
      0, 1,
      model::Cell(core::Value(), core::Shared<model::Formula>::make(
                                     model::Formula::from_expr(*formula::parse_top("A1*2")))));
  sheet.set_value(0, 3, core::Value::number(2.5));
  sheet.set_value(0, 2, core::Value::text("x"));
  sheet.set_picture(0, 2, core::Shared<model::CellPicture>::make());
  const auto texts = cell_input_texts(sheet);
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0].second, "=A1*2");
  EXPECT_EQ(texts[1].first, cell("C1"));
  EXPECT_EQ(texts[1].second, "") << "a cell picture has no edit text";
  EXPECT_EQ(texts[2].second, "2.5");
}

TEST(Pieces, DetailColumns) {
  model::Workbook wb;
  const std::string headers[] = {"A very wide header text", "N", "T"};
  const std::string codes[] = {"0", "0"};
  std::vector<std::vector<std::optional<core::Value>>> records;
  for (int i = 0; i < 1001; ++i)
    records.push_back({core::Value::number(1), std::nullopt,
                       core::Value::text(std::string(i == 1000 ? 400 : 1, 'x'))});
  std::vector<std::size_t> order(1001);
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  order.push_back(5000);  // past the records: skipped
  const auto widths = detail_column_widths(headers, codes, records, order, wb, 11);
  ASSERT_EQ(widths.size(), 3u);
  EXPECT_FLOAT_EQ(widths[0], format::sizes::approx_text_width(headers[0], false, 11) + 14);
  EXPECT_FLOAT_EQ(widths[2], std::max(format::sizes::approx_text_width("T", false, 11),
                                      format::sizes::approx_text_width("x", false, 11)) +
                                 14)
      << "record 1,001 is not measured";
  const std::string long_text[] = {std::string(400, 'W')};
  const std::vector<std::vector<std::optional<core::Value>>> one{{core::Value::text(long_text[0])}};
  const std::size_t first[] = {0};
  EXPECT_FLOAT_EQ(detail_column_widths(long_text, {}, one, first, wb, 11)[0], 320);

  const auto ids = detail_column_styles(wb.styles.get(0),
                                        std::vector<std::string>{"0.00", "0%", "0.00"}, wb.styles);
  EXPECT_EQ(ids[0], ids[2]);
  EXPECT_NE(ids[0], ids[1]);
}

TEST(Pieces, RenameFormulaTexts) {
  const std::string texts[] = {"Data!$A$1:$A$4", "Other!B2", "(unparsable"};
  EXPECT_EQ(rename_formula_texts(texts, "Data", "Input"),
            (std::vector<std::string>{"Input!$A$1:$A$4", "Other!B2", "(unparsable"}));
}

TEST(Pieces, EffectiveStylesFollowCellRowColumn) {
  model::Sheet sheet("S");
  sheet.rows[1].style = 4;
  sheet.cols[2].style = 6;
  sheet.set_cell(1, 1, model::Cell(core::Value::number(1), 9));
  const std::pair<std::uint32_t, std::uint32_t> offsets[] = {{0, 0}, {0, 1}, {1, 0}, {1, 1}};
  EXPECT_EQ(effective_styles(sheet, cell("B2"), offsets),
            (std::vector<CellStyle>{{1, 1, 9}, {1, 2, 4}, {2, 1, 0}, {2, 2, 6}}));
}

TEST(Pieces, AnchorEndCells) {
  model::Sheet sheet("S");
  const model::Anchor anchors[] = {at("A1", 0, 64, 20), at("B2", 4, 0, 0),
                                   at("A1", 0, -5, std::nanf(""))};
  const auto ends = anchor_end_cells(sheet, anchors);
  EXPECT_EQ(ends[0], (EndCell{1, 1, 0, 0})) << "a corner on a boundary belongs to the next line";
  EXPECT_EQ(ends[1], (EndCell{1, 1, 4, 0}));
  EXPECT_EQ(ends[2], (EndCell{0, 0, 0, 0}));
}

TEST(Pieces, ForecastSeries) {
  const auto column = forecast_series("'My Data'", 25, 1, 5, ForecastChart::Column);
  ASSERT_EQ(column.size(), 4u);
  EXPECT_EQ(column[0]["name"], "'My Data'!$B$1");
  EXPECT_EQ(column[0]["categories"], "'My Data'!$A$2:$A$25");
  EXPECT_EQ(column[3]["values"], "'My Data'!$E$2:$E$25");
  EXPECT_EQ(column[1]["kind"], nullptr);
  EXPECT_EQ(column[2]["kind"], "Line");
  for (const auto& s : forecast_series("F", 25, 1, 5, ForecastChart::Line))
    EXPECT_EQ(s["kind"], nullptr);
}

}  // namespace
}  // namespace tabrix::engine::cmd::pieces
