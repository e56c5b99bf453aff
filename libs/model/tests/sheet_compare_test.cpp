#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::model {
namespace {

using core::Shared;
using core::Value;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Shared<RichText> rich_with_size(float size) {
  RichFont font;
  font.size = size;
  return Shared<RichText>::make(RichText::from_runs({RichTextRun{"ab", font}}));
}

// Cells whose shared parts are the very same objects: only content decides, so a NaN inside
// a shared formula or rich text still makes the cell unequal to its own copy.
TEST(SheetCompare, SharedCellPartsAreComparedByContent) {
  struct Case {
    const char* name;
    Cell cell;
    bool equal_to_copy;
  };
  Cell nan_formula(Value::number(1),
                   Shared<Formula>::make(Formula::from_expr(formula::Expr::number(kNaN))));
  Cell plain_formula(Value::number(1), Shared<Formula>::make(Formula::make("=1+2")));
  Cell nan_rich(Value::text("ab"));
  nan_rich.set_rich_text(rich_with_size(std::numeric_limits<float>::quiet_NaN()));
  Cell sized_rich(Value::text("ab"));
  sized_rich.set_rich_text(rich_with_size(11.0F));
  const Case cases[] = {
      {"NaN in a formula tree", nan_formula, false},
      {"plain formula", plain_formula, true},
      {"NaN run size", nan_rich, false},
      {"sized run", sized_rich, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Sheet a("S");
    // Stored as given: the store's normalising would drop a rich text it finds odd.
    a.cells.set(3, 4, Cell(Value::number(0)));
    *a.cells.get_mut(3, 4) = c.cell;
    const Sheet b = a.clone();
    ASSERT_TRUE(b.cells.shares_band(a.cells, 0));
    EXPECT_EQ(a == b, c.equal_to_copy);
    EXPECT_EQ(a == a, c.equal_to_copy) << "no identity shortcut for a sheet";
  }
}

TEST(SheetCompare, SeparateButEqualPartsAreEqual) {
  Sheet a("S");
  Sheet b("S");
  a.cells.set(0, 0, Cell(Value::number(3), Shared<Formula>::make(Formula::make("=1+2"))));
  b.cells.set(0, 0, Cell(Value::number(3), Shared<Formula>::make(Formula::make("=1+2"))));
  Cell ra(Value::text("ab"));
  ra.set_rich_text(rich_with_size(12.0F));
  Cell rb(Value::text("ab"));
  rb.set_rich_text(rich_with_size(12.0F));
  a.cells.set(1, 0, ra);
  b.cells.set(1, 0, rb);
  EXPECT_TRUE(a == b);

  // Same text, another array range: unequal.
  Formula array = Formula::make("=1+2");
  array.array = core::RangeRef{{0, 0}, {1, 0}};
  b.cells.set(0, 0, Cell(Value::number(3), Shared<Formula>::make(array)));
  EXPECT_FALSE(a == b);
}

TEST(SheetCompare, NewSheetTakesABorrowedOrAnOwnedName) {
  std::string owned = "Quarterly figures for the whole region";
  const char* const buffer = owned.data();
  const Sheet taken(std::move(owned));
  const std::string_view borrowed = "Quarterly figures for the whole region";
  const Sheet copied(borrowed);
  EXPECT_EQ(taken.name.data(), buffer) << "an owned name is taken over, not copied";
  EXPECT_TRUE(taken == copied);
  EXPECT_TRUE(Sheet("Sheet1") == Sheet(std::string("Sheet1")));
  EXPECT_FALSE(Sheet("Sheet1") == Sheet("sheet1"));
}

}  // namespace
}  // namespace tabrix::model
