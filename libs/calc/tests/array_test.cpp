// Limits of the operators that formula cases cannot reach cheaply: the broadcast cell limit
// (checked before any element is computed), the concatenation length and the snap.

#include "tabrix/calc/array.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabrix/calc/eval.hpp"
#include "tabrix/model/workbook.hpp"
#include "workbook_host.hpp"

namespace tabrix::calc {
namespace {

using core::DateSystem;
using formula::BinOp;

Value numbers(std::size_t rows, std::size_t cols) {
  return Value::array(
      *core::Array::make(rows, cols, std::vector<Value>(rows * cols, Value::number(1))));
}

TEST(Broadcast, ShapesBeyondTheCellLimitAreRefusedBeforeAnyElement) {
  const Value column = numbers(5000, 1);
  const Value row = numbers(1, 5000);  // 25,000,000 cells together
  int calls = 0;
  const auto counting = [&](const Value&, const Value&) {
    ++calls;
    return Value();
  };
  EXPECT_EQ(array::zip2(column, row, counting), Value::error(CellError::Num));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(array::binary_values(BinOp::Add, column, row, DateSystem::D1900),
            Value::error(CellError::Num));
  EXPECT_EQ(array::zip2(column, row, BinOp::Add, DateSystem::D1900), Value::error(CellError::Num));
  EXPECT_EQ(array::zip3(column, row, Value()), Value::error(CellError::Num));
  // 4000 x 4000 is within the limit.
  EXPECT_TRUE(
      array::binary_values(BinOp::Mul, numbers(4000, 1), numbers(1, 4000), DateSystem::D1900)
          .is_array());
}

TEST(Broadcast, Zip3PicksPerElement) {
  const Value cond = Value::array(*core::Array::make(
      1, 3, {Value::boolean(true), Value::number(0), Value::error(CellError::Ref)}));
  const Value yes = Value::array(*core::Array::make(1, 2, {Value::text("a"), Value::text("b")}));
  const Value got = array::zip3(cond, yes, Value::number(9));
  EXPECT_EQ(got, Value::array(*core::Array::make(
                     1, 3, {Value::text("a"), Value::number(9), Value::error(CellError::Ref)})));
}

TEST(Concat, LengthLimit) {
  const Value half = Value::text(std::string(65'534, 'x'));
  const Value joined = array::binary_scalar(BinOp::Concat, half, half, DateSystem::D1900);
  ASSERT_TRUE(joined.is_text());
  EXPECT_EQ(joined.as_text().size(), 131'068u);
  EXPECT_EQ(array::binary_scalar(BinOp::Concat, joined, Value::text("y"), DateSystem::D1900),
            Value::error(CellError::Value));
}

TEST(Snap, OnlyAgainstTheLeftOperandsMagnitude) {
  // 1 - (1 - 2^-50): the difference is far below 1's last bits and snaps; 2^-50 alone does not.
  const double tiny = 0x1p-50;
  EXPECT_EQ(array::snapped_add(1, -(1 - tiny)), 0.0);
  EXPECT_EQ(array::snapped_add(tiny, 0), tiny);
  EXPECT_EQ(array::snapped_add(1, 2), 3.0);
  EXPECT_EQ(array::snapped_add(-0.0, 0.0), 0.0);
  EXPECT_EQ(array::binary_scalar_snapped(BinOp::Sub, Value::number(0.3), Value::number(0.3),
                                         DateSystem::D1900),
            Value::number(0));
}

TEST(AreaValue, BeyondTheCellLimitIsNum) {
  model::Workbook wb;
  testing::WorkbookHost host(wb);
  Evaluator ev(host, 0, 0, 0);
  // On a sheet the workbook lacks nothing is clipped: 26 million cells.
  EXPECT_EQ(ev.area_value({5, {{0, 0}, {999'999, 25}}}), Value::error(CellError::Num));
  // On a real sheet the same area is clipped to the used range, here to its first cell.
  const Value clipped = ev.area_value({0, {{0, 0}, {999'999, 25}}});
  ASSERT_TRUE(clipped.is_array());
  EXPECT_EQ(clipped.as_array().data().size(), 1u);
}

}  // namespace
}  // namespace tabrix::calc
