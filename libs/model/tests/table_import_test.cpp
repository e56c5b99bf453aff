#include "tabrix/model/table_import.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "tabrix/model/sheet.hpp"

namespace tabrix::model {
namespace {

using core::CellError;
using core::RangeRef;
using core::Value;

nlohmann::json matrix_of(const Sheet& sheet) {
  nlohmann::json out;
  auto r = import_matrix(sheet, out);
  EXPECT_TRUE(r) << r.error();
  return out;
}

TEST(ImportMatrix, CoversTheUsedRangeWithPlainValues) {
  Sheet s("Data");
  // Used range B2:D3; C2 and B3 are empty.
  s.set_value(1, 1, Value::number(3));
  s.set_value(1, 3, Value::boolean(true));
  s.set_value(2, 2, Value::error(CellError::NA));
  s.set_value(2, 3, Value::text("007"));
  EXPECT_EQ(matrix_of(s), nlohmann::json::parse(R"([[3, null, true], [null, "#N/A", "007"]])"));
}

TEST(ImportMatrix, SpilledValuesFillTheirCellsAndWidenTheRange) {
  Sheet s("Data");
  s.set_cell(0, 0, Cell(Value::number(1), core::Shared<Formula>::make(Formula::make("F()"))));
  s.spill_ranges[{0, 0}] = RangeRef{{0, 0}, {3, 0}};
  s.spill_values[{1, 0}] = Value::number(-0.0);
  s.spill_values[{2, 0}] = Value::number(std::numeric_limits<double>::infinity());
  auto nested = core::Array::make(1, 2, {Value::text("first"), Value::number(2)});
  s.spill_values[{3, 0}] = Value::array(std::move(*nested));

  const nlohmann::json m = matrix_of(s);
  ASSERT_EQ(m.size(), 4U);
  EXPECT_EQ(m[0][0], 1);
  ASSERT_TRUE(m[1][0].is_number_float());
  EXPECT_TRUE(std::signbit(m[1][0].get<double>())) << "-0 stays -0";
  EXPECT_TRUE(m[2][0].is_null()) << "an infinity has no JSON number";
  EXPECT_EQ(m[3][0], "first") << "an array shows its first value";
}

TEST(ImportMatrix, SheetWithoutContentGivesNoRows) {
  EXPECT_EQ(matrix_of(Sheet("Empty")), nlohmann::json::array());
}

TEST(ImportMatrix, RangeBeyondTheCellBudgetIsRefusedBeforeAnythingIsBuilt) {
  Sheet s("Data");
  s.set_value(0, 0, Value::number(1));
  s.set_value(2, 2, Value::number(9));  // 3 x 3 positions
  nlohmann::json out = "untouched";
  EXPECT_TRUE(import_matrix(s, out, 9));
  EXPECT_EQ(out.size(), 3U);

  out = "untouched";
  auto refused = import_matrix(s, out, 8);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            "The imported data has too many cells: 3 rows by 3 columns (at most 8)");
  EXPECT_EQ(out, "untouched");

  // Two cells at opposite corners of the grid: a small text file could make this sheet.
  s.set_value(core::kLastRow, core::kLastCol, Value::number(2));
  EXPECT_EQ(import_matrix(s, out).error(),
            "The imported data has too many cells: 1048576 rows by 16384 columns (at most "
            "10000000)");
}

}  // namespace
}  // namespace tabrix::model
