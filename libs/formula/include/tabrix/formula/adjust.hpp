#pragma once
// Rewrites of the references in a formula tree when the grid under them changes (lines or
// cells inserted, deleted or moved, sheets renamed or deleted) and when a formula is copied
// to another cell.
//
// Only `Ref` nodes change (and, for renaming, the sheet part of a name); table references,
// other names and constants are left alone. A reference that cannot survive becomes the
// error #REF! inside the tree; none of these operations reports a failure. None of them
// recurses down long operator chains.
//
// Sheet names compare with ASCII case folding only.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tabrix/core/addr.hpp"
#include "tabrix/formula/expr.hpp"

namespace tabrix::formula {

enum class Axis : std::uint8_t { Rows = 0, Cols = 1 };

namespace detail {
// `count` new lines inserted before index `at`.
struct EditInsertLines {
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  Axis axis = Axis::Rows;
  friend constexpr bool operator==(const EditInsertLines&, const EditInsertLines&) = default;
};
// Lines `at` to `at + count - 1` deleted.
struct EditDeleteLines {
  std::uint32_t at = 0;
  std::uint32_t count = 0;
  Axis axis = Axis::Rows;
  friend constexpr bool operator==(const EditDeleteLines&, const EditDeleteLines&) = default;
};
// The block `from` moved on its sheet so that its top-left cell lands on `to`.
struct EditMove {
  core::RangeRef from;
  core::CellRef to;
  friend constexpr bool operator==(const EditMove&, const EditMove&) = default;
};
// Cells inserted over `range`; those below it (rows) or right of it (columns) shift away.
struct EditInsertCells {
  core::RangeRef range;
  Axis axis = Axis::Rows;
  friend constexpr bool operator==(const EditInsertCells&, const EditInsertCells&) = default;
};
// The cells of `range` deleted; those below (rows) or to the right (columns) shift back.
struct EditDeleteCells {
  core::RangeRef range;
  Axis axis = Axis::Rows;
  friend constexpr bool operator==(const EditDeleteCells&, const EditDeleteCells&) = default;
};
// The block `from` moved to another sheet, its top-left cell on `to`.
struct EditMoveToSheet {
  std::string sheet;
  core::RangeRef from;
  core::CellRef to;
  friend bool operator==(const EditMoveToSheet&, const EditMoveToSheet&) = default;
};
}  // namespace detail

// One structural change of a sheet that formula references follow.
struct Edit
    : std::variant<detail::EditInsertLines, detail::EditDeleteLines, detail::EditMove,
                   detail::EditInsertCells, detail::EditDeleteCells, detail::EditMoveToSheet> {
  using InsertLines = detail::EditInsertLines;
  using DeleteLines = detail::EditDeleteLines;
  using Move = detail::EditMove;
  using InsertCells = detail::EditInsertCells;
  using DeleteCells = detail::EditDeleteCells;
  using MoveToSheet = detail::EditMoveToSheet;
  using variant::variant;

  friend bool operator==(const Edit& a, const Edit& b) {
    return static_cast<const variant&>(a) == static_cast<const variant&>(b);
  }
};

// The reference after the edit, or nothing when it cannot survive it. The sheet is not
// consulted: callers decide whether the reference points at the edited sheet.
std::optional<Reference> adjust_ref(const Reference& ref, const Edit& edit);

// Applies the edit of sheet `edited` to every reference pointing at it; `own` is the sheet
// the formula belongs to (what a reference without a sheet means). 3-D spans are never
// adjusted.
Expr adjust(Expr tree, std::string_view edited, std::string_view own, const Edit& edit);
// Whether `adjust` would change anything, a mere reordering of reversed corners included.
bool changes(const Expr& tree, std::string_view edited, std::string_view own, const Edit& edit);

// References to the deleted sheet become #REF!; a 3-D span ending on it shrinks by one
// sheet. `order` is the workbook's sheet names before the deletion.
Expr delete_sheet(Expr tree, std::string_view deleted, std::span<const std::string> order);
// References and sheet-qualified names follow a renamed sheet.
Expr rename_sheet(Expr tree, std::string_view old_name, std::string_view new_name);

// Moves the parts not marked "$" by the offsets, as a copy or fill does; a reference pushed
// off the grid becomes #REF!.
Expr shift_relative(Expr tree, std::int64_t rows, std::int64_t cols);
// The same, wrapping around the grid's edges instead (relative names evaluated at a cell).
Expr shift_relative_wrapping(Expr tree, std::int64_t rows, std::int64_t cols);
// A transposed paste from `src` to `dst`: references without any "$" swap their row and
// column offsets; whole rows and columns become ranges reaching the grid's edge.
Expr transpose_relative(Expr tree, core::CellRef src, core::CellRef dst);

// Whether some reference has a part not marked "$".
bool has_relative_refs(const Expr& tree);

}  // namespace tabrix::formula
