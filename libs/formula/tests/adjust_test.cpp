#include "tabrix/formula/adjust.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "small_stack.hpp"
#include "tabrix/formula/print.hpp"

namespace tabrix::formula {
namespace {

using core::CellRef;
using core::RangeRef;
using test_support::on_small_stack;

constexpr std::uint32_t kLastRow = core::kLastRow;
constexpr std::uint32_t kLastCol = core::kLastCol;

Anchor at(std::uint32_t row, std::uint32_t col, bool row_abs = false, bool col_abs = false) {
  return Anchor{row, col, row_abs, col_abs};
}

Expr cell(Anchor a, SheetSel sheet = {}) {
  return Expr::ref(Reference::cell(a, std::move(sheet)));
}

Expr range(Anchor a, Anchor b, SheetSel sheet = {}) {
  return Expr::ref(Reference{std::move(sheet), RefKind::Range{a, b}});
}

Expr rows(std::uint32_t first, std::uint32_t last, bool first_abs = false, bool last_abs = false) {
  return Expr::ref(Reference{{}, RefKind::Rows{first, first_abs, last, last_abs}});
}

Expr cols(std::uint32_t first, std::uint32_t last, bool first_abs = false, bool last_abs = false) {
  return Expr::ref(Reference{{}, RefKind::Cols{first, first_abs, last, last_abs}});
}

// A reference in column A on the given zero-based rows.
Expr col_a(std::uint32_t row) {
  return cell(at(row, 0));
}
Expr col_a(std::uint32_t first, std::uint32_t last) {
  return range(at(first, 0), at(last, 0));
}

RangeRef block(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1) {
  return RangeRef{CellRef{r0, c0}, CellRef{r1, c1}};
}

struct Case {
  const char* what;
  Expr tree;
  const char* want;  // A1 text after the edit
};

// Checks the rewritten text and that `changes` says exactly whether `adjust` changed the
// tree. Trees are on the formula's own sheet "S1", which is the edited sheet.
void check_edit(const Edit& edit, const std::vector<Case>& cases, std::string_view edited = "S1",
                std::string_view own = "S1") {
  for (const auto& c : cases) {
    const Expr after = adjust(c.tree, edited, own, edit);
    EXPECT_EQ(print(after), c.want) << c.what;
    EXPECT_EQ(changes(c.tree, edited, own, edit), !(after == c.tree)) << c.what;
  }
}

TEST(AdjustInsertLines, RowsMoveAndRangesStopAtTheLastRow) {
  const Edit edit = Edit::InsertLines{5, 2, Axis::Rows};
  check_edit(edit, {
                       {"cell above", col_a(4), "A5"},
                       {"cell on the line", col_a(5), "A8"},
                       {"cell below", col_a(6), "A9"},
                       {"cell pushed to the last row", col_a(1048573), "A1048576"},
                       {"cell pushed off the grid", col_a(1048574), "#REF!"},
                       {"range above", col_a(2, 4), "A3:A5"},
                       {"range across", col_a(2, 5), "A3:A8"},
                       {"range below", col_a(5, 6), "A8:A9"},
                       {"range to the last row keeps it", col_a(3, kLastRow), "A4:A1048576"},
                       {"range pushed off", col_a(1048574, kLastRow), "#REF!"},
                       {"whole rows", rows(4, 5, true, false), "$5:8"},
                       {"whole columns unchanged", cols(0, 2), "A:C"},
                       {"only the edited axis changes", range(at(5, 3), at(9, 7)), "D8:H12"},
                   });
}

TEST(AdjustInsertLines, ColumnsMoveAndWholeRowsStay) {
  const Edit edit = Edit::InsertLines{5, 2, Axis::Cols};
  check_edit(edit, {
                       {"cell right", cell(at(0, 5, false, true)), "$H1"},
                       {"cell left", cell(at(0, 4)), "E1"},
                       {"whole rows unchanged", rows(2, 4), "3:5"},
                       {"whole columns pushed off", cols(16382, kLastCol), "#REF!"},
                       {"whole columns to the edge", cols(3, kLastCol), "D:XFD"},
                   });
}

TEST(AdjustInsertLines, ReversedCornersComeOutInOrderWithTheirFlags) {
  // Written A$10:A4: the first row (9) is absolute. Far below it nothing moves, but the
  // rows are put in order and the flag stays with the first corner, now row 3.
  const Expr reversed = range(at(9, 0, true, false), at(3, 0));
  check_edit(Edit::InsertLines{100, 1, Axis::Rows}, {{"reordered", reversed, "A$4:A10"}});
  check_edit(Edit::DeleteLines{100, 1, Axis::Rows}, {{"reordered", reversed, "A$4:A10"}});
  check_edit(Edit::InsertLines{100, 1, Axis::Rows},
             {{"rows reordered", rows(9, 3, false, true), "4:$10"}});
  // Columns are another axis: a row edit leaves their order alone.
  check_edit(Edit::InsertLines{100, 1, Axis::Rows},
             {{"columns untouched", range(at(0, 3), at(0, 1)), "D1:B1"},
              {"whole columns untouched", cols(3, 1), "D:B"}});
}

TEST(AdjustDeleteLines, CellsGoAndRangesShrink) {
  const Edit edit = Edit::DeleteLines{5, 2, Axis::Rows};
  check_edit(edit, {
                       {"cell above", col_a(4), "A5"},
                       {"cell deleted", col_a(5), "#REF!"},
                       {"last deleted cell", col_a(6), "#REF!"},
                       {"cell below", col_a(7), "A6"},
                       {"range ending inside", col_a(2, 5), "A3:A5"},
                       {"range ending on the last deleted", col_a(2, 6), "A3:A5"},
                       {"range spanning", col_a(2, 7), "A3:A6"},
                       {"range wholly deleted", col_a(5, 6), "#REF!"},
                       {"range starting inside", col_a(5, 7), "A6:A6"},
                       {"range starting on the last deleted", col_a(6, 9), "A6:A8"},
                       {"whole column range", col_a(0, kLastRow), "A1:A1048574"},
                       {"whole rows deleted", rows(5, 6), "#REF!"},
                       {"whole columns unchanged", cols(1, 1), "B:B"},
                   });
  check_edit(Edit::DeleteLines{0, 3, Axis::Cols},
             {{"from the first column", range(at(0, 1), at(0, 4, false, true)), "A1:$B1"},
              {"deleted columns", cols(0, 2), "#REF!"},
              {"whole rows unchanged", rows(0, 0), "1:1"}});
}

TEST(AdjustDeleteLines, BandReachingPastTheLastIndexDoesNotWrap) {
  // at + count overflows 32 bits: everything from `at` on is deleted.
  const Edit edit = Edit::DeleteLines{10, UINT32_MAX, Axis::Rows};
  check_edit(edit, {{"below", col_a(20), "#REF!"},
                    {"above", col_a(9), "A10"},
                    {"across", col_a(5, kLastRow), "A6:A10"}});
}

TEST(AdjustMove, ContainedReferencesMoveWithTheBlock) {
  // C3:D5 moved to F11: three rows and five columns further on.
  const Edit edit = Edit::Move{block(2, 2, 4, 3), CellRef{10, 5}};
  check_edit(edit, {
                       {"top-left", cell(at(2, 2)), "F11"},
                       {"bottom-right keeps flags", cell(at(4, 3, true, true)), "$G$13"},
                       {"range inside", range(at(2, 2), at(3, 3)), "F11:G12"},
                       {"reversed range keeps its order", range(at(3, 3), at(2, 2)), "G12:F11"},
                       {"range partly outside", range(at(2, 2), at(5, 3)), "C3:D6"},
                       {"cell outside", cell(at(1, 2)), "C2"},
                       {"whole rows need every column", rows(2, 3), "3:4"},
                   });
  check_edit(Edit::Move{block(2, 0, 4, kLastCol), CellRef{0, 0}},
             {{"whole rows with a full-width block", rows(3, 4, true, false), "$2:3"},
              {"whole columns need every row", cols(0, 0), "A:A"}});
  check_edit(Edit::Move{block(0, 1, kLastRow, 2), CellRef{0, 4}},
             {{"whole columns with a full-height block", cols(1, 2), "E:F"}});
  check_edit(Edit::Move{block(2, 2, 4, 3), CellRef{1048574, 0}},
             {{"first row still fits", cell(at(2, 2)), "A1048575"},
              {"pushed past the last row", range(at(2, 2), at(4, 3)), "#REF!"}});
}

TEST(AdjustCells, InsertAndDeleteShiftOnlyReferencesWithinTheCells) {
  const RangeRef c3d5 = block(2, 2, 4, 3);
  check_edit(Edit::InsertCells{c3d5, Axis::Rows},
             {{"below, inside the columns", cell(at(6, 2)), "C10"},
              {"below, other column", cell(at(6, 4)), "E7"},
              {"range inside the columns", range(at(6, 2), at(8, 3)), "C10:D12"},
              {"range wider than the cells", range(at(6, 2), at(8, 4)), "C7:E9"},
              {"above", cell(at(1, 2)), "C2"}});
  check_edit(Edit::DeleteCells{c3d5, Axis::Rows},
             {{"deleted cell", cell(at(2, 2)), "#REF!"},
              {"below", cell(at(6, 2)), "C4"},
              {"range from inside to below", range(at(3, 2), at(7, 3)), "C3:D5"}});
  check_edit(Edit::InsertCells{c3d5, Axis::Cols},
             {{"right, inside the rows", cell(at(3, 4)), "G4"},
              {"right, other row", cell(at(5, 4)), "E6"},
              {"whole columns never lie within the rows", cols(4, 4), "E:E"}});
  check_edit(Edit::DeleteCells{c3d5, Axis::Cols}, {{"right of the cells", cell(at(2, 6)), "E3"},
                                                   {"deleted cell", cell(at(4, 3)), "#REF!"}});
  // Cells across every column act as whole rows, whole rows included.
  check_edit(Edit::InsertCells{block(2, 0, 2, kLastCol), Axis::Rows},
             {{"whole rows", rows(2, 3), "4:5"}});
}

TEST(AdjustMoveToSheet, MovedReferencesNameTheDestination) {
  const Edit edit = Edit::MoveToSheet{"Other", block(2, 2, 4, 3), CellRef{10, 5}};
  check_edit(edit, {{"inside", cell(at(3, 2)), "Other!F12"},
                    {"outside", cell(at(5, 2)), "C6"},
                    {"named source", cell(at(2, 2), SheetSel::named("s1")), "Other!F11"}});
  check_edit(Edit::MoveToSheet{"My Data", block(0, 0, 1, 1), CellRef{kLastRow, 0}},
             {{"pushed off", range(at(0, 0), at(1, 0)), "#REF!"},
              {"still fits", cell(at(0, 1)), "'My Data'!B1048576"}});
  // A move onto the same sheet without offset changes nothing, spelled as the edit spells it.
  check_edit(Edit::MoveToSheet{"S1", block(0, 0, 1, 1), CellRef{0, 0}},
             {{"same sheet", cell(at(0, 0), SheetSel::named("S1")), "'S1'!A1"},
              {"other spelling", cell(at(0, 0), SheetSel::named("s1")), "'S1'!A1"}},
             "S1", "Z");
}

TEST(AdjustSheets, OnlyReferencesToTheEditedSheetFollow) {
  const Edit edit = Edit::InsertLines{0, 1, Axis::Rows};
  const Expr mixed =
      Expr::call("SUM", {cell(at(0, 0)), cell(at(0, 0), SheetSel::named("data")),
                         cell(at(0, 0), SheetSel::named("Other")),
                         cell(at(0, 0), SheetSel::span("Data", "Data")), Expr::name("Data!Tax"),
                         Expr::structured(StructRef{"T", {}, "A", {}})});
  struct SheetCase {
    const char* what;
    std::string_view edited;
    std::string_view own;
    const char* want;
  };
  const SheetCase cases[] = {
      {"formula on the edited sheet", "Data", "DATA",
       "SUM(A2,data!A2,Other!A1,Data:Data!A1,Data!Tax,T[A])"},
      {"formula elsewhere", "Data", "Sheet9",
       "SUM(A1,data!A2,Other!A1,Data:Data!A1,Data!Tax,T[A])"},
      {"no sheet matches", "Sheet9", "Other2",
       "SUM(A1,data!A1,Other!A1,Data:Data!A1,Data!Tax,T[A])"},
  };
  for (const auto& c : cases) {
    const Expr after = adjust(mixed, c.edited, c.own, edit);
    EXPECT_EQ(print(after), c.want) << c.what;
    EXPECT_EQ(changes(mixed, c.edited, c.own, edit), !(after == mixed)) << c.what;
  }
  // Only ASCII letters fold.
  const Expr umlaut = cell(at(0, 0), SheetSel::named("\xC3\xA4"));  // ä
  EXPECT_FALSE(changes(umlaut, "\xC3\x84", "X", edit));             // Ä
  EXPECT_TRUE(changes(umlaut, "\xC3\xA4", "X", edit));
}

TEST(AdjustRef, ReportsGoneAndDestination) {
  const Reference c3 = Reference::cell(at(2, 2));
  EXPECT_EQ(adjust_ref(c3, Edit::DeleteLines{2, 1, Axis::Rows}), std::nullopt);
  EXPECT_EQ(adjust_ref(c3, Edit::MoveToSheet{"X", block(2, 2, 2, 2), CellRef{0, 0}}),
            Reference::cell(at(0, 0), SheetSel::named("X")));
  // The sheet is not consulted: callers decide which references an edit applies to.
  const Reference span = Reference::cell(at(2, 2), SheetSel::span("A", "B"));
  EXPECT_EQ(adjust_ref(span, Edit::InsertLines{0, 1, Axis::Cols}),
            Reference::cell(at(2, 3), SheetSel::span("A", "B")));
}

// Every reference kind near the edges of every kind of edit: `changes` must agree with
// `adjust`, and `adjust` with `adjust_ref`.
TEST(AdjustChanges, AgreesWithAdjustOnEveryEdit) {
  std::mt19937 rng(20240611);
  const std::uint32_t edges[] = {0, 1,     2,     3,     4,       5,       6,       7,
                                 8, 16382, 16383, 16384, 1048573, 1048574, kLastRow};
  auto pick = [&](std::uint32_t max) {
    std::uint32_t v = edges[rng() % std::size(edges)];
    if (rng() % 2) v = rng() % 12;
    return v > max ? max : v;
  };
  auto anchor = [&] { return at(pick(kLastRow), pick(kLastCol), rng() % 2, rng() % 2); };
  auto reference = [&]() -> Reference {
    SheetSel sheet;
    switch (rng() % 4) {
      case 0:
        sheet = SheetSel::named("S1");
        break;
      case 1:
        sheet = SheetSel::named("other");
        break;
      case 2:
        sheet = SheetSel::span("S1", "S1");
        break;
      default:
        break;
    }
    switch (rng() % 4) {
      case 0:
        return Reference{sheet, RefKind::Cell{anchor()}};
      case 1:
        return Reference{sheet, RefKind::Range{anchor(), anchor()}};
      case 2:
        return Reference{
            sheet, RefKind::Rows{pick(kLastRow), rng() % 2 == 0, pick(kLastRow), rng() % 2 == 0}};
      default:
        return Reference{
            sheet, RefKind::Cols{pick(kLastCol), rng() % 2 == 0, pick(kLastCol), rng() % 2 == 0}};
    }
  };
  auto rect = [&](bool full_width, bool full_height) {
    std::uint32_t r0 = pick(kLastRow), r1 = pick(kLastRow), c0 = pick(kLastCol),
                  c1 = pick(kLastCol);
    if (r0 > r1) std::swap(r0, r1);
    if (c0 > c1) std::swap(c0, c1);
    if (full_width) c0 = 0, c1 = kLastCol;
    if (full_height) r0 = 0, r1 = kLastRow;
    return block(r0, c0, r1, c1);
  };
  auto edit = [&]() -> Edit {
    const Axis axis = rng() % 2 ? Axis::Rows : Axis::Cols;
    const std::uint32_t max = axis == Axis::Rows ? kLastRow : kLastCol;
    switch (rng() % 6) {
      case 0:
        return Edit::InsertLines{pick(max), pick(max) + 1, axis};
      case 1:
        return Edit::DeleteLines{pick(max), pick(max) + 1, axis};
      case 2:
        return Edit::Move{rect(rng() % 4 == 0, rng() % 4 == 0),
                          CellRef{pick(kLastRow), pick(kLastCol)}};
      case 3:
        return Edit::InsertCells{rect(rng() % 4 == 0, rng() % 4 == 0), axis};
      case 4:
        return Edit::DeleteCells{rect(rng() % 4 == 0, rng() % 4 == 0), axis};
      default:
        return Edit::MoveToSheet{rng() % 2 ? "S1" : "Dest", rect(rng() % 4 == 0, rng() % 4 == 0),
                                 CellRef{pick(kLastRow), pick(kLastCol)}};
    }
  };
  int changed = 0;
  for (int i = 0; i < 20000; ++i) {
    const Reference ref = reference();
    const Edit e = edit();
    const Expr tree = Expr::unary(UnOp::Neg, Expr::ref(ref));
    const Expr after = adjust(tree, "s1", "S1", e);
    const bool did_change = !(after == tree);
    changed += did_change;
    ASSERT_EQ(changes(tree, "s1", "S1", e), did_change) << i << ": " << print(tree);
    const Expr& node = *after.as<Expr::Unary>().operand;
    if (ref.sheet.as_span() || (ref.sheet.as_named() && ref.sheet.as_named()->name == "other")) {
      ASSERT_FALSE(did_change) << i << ": " << print(tree);
      continue;
    }
    const auto moved = adjust_ref(ref, e);
    if (moved) {
      ASSERT_TRUE(node == Expr::ref(*moved)) << i << ": " << print(tree);
    } else {
      ASSERT_TRUE(node == Expr::error(CellError::Ref)) << i << ": " << print(tree);
    }
  }
  // The generator must exercise both answers.
  EXPECT_GT(changed, 1000);
  EXPECT_LT(changed, 19000);
}

TEST(AdjustDeleteSheet, SpansShrinkTowardsTheirOtherEnd) {
  const std::vector<std::string> order = {"S1", "S2", "S3", "S4"};
  auto on = [](SheetSel s) { return cell(at(0, 0), std::move(s)); };
  const std::tuple<const char*, Expr, const char*> cases[] = {
      {"S2", on(SheetSel::named("s2")), "#REF!"},
      {"S2", on(SheetSel::named("S1")), "'S1'!A1"},
      {"S2", cell(at(0, 0)), "A1"},
      {"S2", on(SheetSel::span("S2", "S4")), "'S3:S4'!A1"},
      {"S3", on(SheetSel::span("S1", "S3")), "'S1:S2'!A1"},
      {"S4", on(SheetSel::span("S4", "S2")), "'S3:S2'!A1"},
      {"S3", on(SheetSel::span("S2", "S3")), "'S2'!A1"},
      {"S2", on(SheetSel::span("S2", "S2")), "#REF!"},
      {"s2", on(SheetSel::span("S1", "s2")), "'S1'!A1"},
      {"S2", on(SheetSel::span("S1", "S3")), "'S1:S3'!A1"},
      {"S2", on(SheetSel::span("S2", "Gone")), "'S2:Gone'!A1"},
  };
  for (const auto& [deleted, tree, want] : cases) {
    EXPECT_EQ(print(delete_sheet(tree, deleted, order)), want) << print(tree);
  }
}

TEST(AdjustRenameSheet, ReferencesAndQualifiedNamesFollow) {
  const Expr tree = Expr::call(
      "F", {cell(at(0, 0), SheetSel::named("old")), cell(at(0, 0), SheetSel::span("Old", "old")),
            cell(at(0, 0), SheetSel::span("Jan", "OLD")), cell(at(0, 0), SheetSel::named("Older")),
            Expr::name("old!Tax"), Expr::name("Older!Tax"), Expr::name("Old"),
            Expr::name("OLD!T[a!b]"), cell(at(0, 0))});
  EXPECT_EQ(print(rename_sheet(tree, "Old", "New Name")),
            "F('New Name'!A1,'New Name:New Name'!A1,'Jan:New Name'!A1,Older!A1,"
            "'New Name'!Tax,Older!Tax,Old,'New Name'!T[a!b],A1)");
}

TEST(AdjustCopies, ShiftRelativeMovesOnlyUnmarkedParts) {
  const std::tuple<const char*, Expr, std::int64_t, std::int64_t, const char*> cases[] = {
      {"relative", cell(at(0, 0)), 2, 1, "B3"},
      {"absolute column", cell(at(0, 0, false, true)), 2, 1, "$A3"},
      {"fully absolute", cell(at(0, 0, true, true)), -5, -5, "$A$1"},
      {"above the grid", cell(at(0, 0)), -1, 0, "#REF!"},
      {"corner past the last column", range(at(0, 16380), at(0, 16383)), 0, 1, "#REF!"},
      {"absolute corner stays", range(at(0, 16380), at(0, 16383, false, true)), 0, 3, "XFD1:$XFD1"},
      {"whole rows", rows(0, 4, true, false), 3, 9, "$1:8"},
      {"whole columns", cols(0, 2), 9, 1, "B:D"},
      {"other sheet", cell(at(4, 4), SheetSel::named("X")), -4, -4, "X!A1"},
      {"offset beyond 32 bits", cell(at(0, 0)), INT64_MAX, 0, "#REF!"},
      {"negative beyond 32 bits", cell(at(0, 0)), INT64_MIN, 0, "#REF!"},
  };
  for (const auto& [what, tree, dr, dc, want] : cases) {
    EXPECT_EQ(print(shift_relative(tree, dr, dc)), want) << what;
  }
}

TEST(AdjustCopies, WrappingShiftGoesAroundTheGrid) {
  const std::tuple<Expr, std::int64_t, std::int64_t, const char*> cases[] = {
      {cell(at(5, 3)), -6, -4, "XFD1048576"},         {cell(at(kLastRow, kLastCol)), 1, 1, "A1"},
      {cell(at(5, 3, true, false)), -6, 1, "E$6"},    {rows(0, 1), -1, 0, "1048576:1"},
      {cell(at(0, 0)), INT64_MIN, INT64_MAX, "XFD1"},
  };
  for (const auto& [tree, dr, dc, want] : cases) {
    EXPECT_EQ(print(shift_relative_wrapping(tree, dr, dc)), want) << print(tree);
  }
}

TEST(AdjustCopies, TransposeSwapsOffsetsOfFullyRelativeReferences) {
  // From B3 (row 2, column 1) to U11 (row 10, column 20).
  const CellRef src{2, 1};
  const CellRef dst{10, 20};
  const std::pair<Expr, const char*> cases[] = {
      {cell(at(5, 3)), "X13"},
      {cell(at(5, 3, false, true)), "$D6"},
      {range(at(2, 1), at(3, 4)), "U11:V14"},
      {range(at(2, 1), at(3, 4, true, false)), "B3:E$4"},
      {rows(5, 9), "X$10:AB$1048576"},
      {rows(5, 9, true, false), "$6:10"},
      {cols(5, 9), "$S15:$XFD19"},
      {cell(at(0, 0), SheetSel::named("Q")), "Q!S10"},
      {cell(at(20000, 0)), "#REF!"},
  };
  for (const auto& [tree, want] : cases) {
    EXPECT_EQ(print(transpose_relative(tree, src, dst)), want) << print(tree);
  }
  // Whole rows that would start above the grid.
  EXPECT_EQ(print(transpose_relative(rows(0, 0), CellRef{0, 5}, CellRef{0, 0})), "#REF!");
}

TEST(AdjustCopies, HasRelativeRefs) {
  const std::pair<Expr, bool> cases[] = {
      {cell(at(0, 0, true, true)), false},
      {rows(0, 4, true, true), false},
      {Expr::call("SUM", {Expr::name("x"), Expr::structured(StructRef{"T", {}, "A", {}})}), false},
      {cell(at(0, 0, false, true)), true},
      {cols(0, 2, false, true), true},
      {range(at(0, 0, true, true), at(1, 1, true, false)), true},
      {Expr::binary(BinOp::Add, cell(at(0, 0, true, true)), rows(1, 1, true, false)), true},
  };
  for (const auto& [tree, want] : cases) EXPECT_EQ(has_relative_refs(tree), want) << print(tree);
}

TEST(AdjustChains, LongChainsAdjustOnASmallStack) {
  Expr e = col_a(0);
  for (std::uint32_t i = 1; i < 4000; ++i) e = Expr::binary(BinOp::Add, std::move(e), col_a(i));
  const Edit edit = Edit::DeleteLines{0, 1, Axis::Rows};
  bool changed = false;
  bool relative = false;
  std::string text;
  on_small_stack([&] {
    changed = changes(e, "S", "S", edit);
    relative = has_relative_refs(e);
    text = print(shift_relative(adjust(e, "S", "S", edit), 1, 0));
  });
  EXPECT_TRUE(changed);
  EXPECT_TRUE(relative);
  EXPECT_EQ(text.substr(0, 16), "#REF!+A2+A3+A4+A");
  EXPECT_EQ(text.substr(text.size() - 6), "+A4000");
}

}  // namespace
}  // namespace tabrix::formula
