#pragma once
// Structural edits of one sheet: whole rows and columns inserted, deleted and moved, blocks
// of cells inserted and deleted with their neighbours shifted, and copied cells inserted.
//
// Every structural edit runs in one order inside its transaction: the stored cells move
// first, then the sheet's own records (merges, tables, notes, anchors and the rest, which
// `shift_sheet_features` and `shift_cell_features` move, shrink or drop), then every formula
// and stored reference text of the workbook (`rewrite`). The rewriter reads the tables as
// the shift left them, so the order is not a matter of taste.
//
// Cost model: nothing here visits grid positions. Cells move through the store's band
// shifts, a row or column is tested for locked cells through its stored cells and the
// line formats only (`LockedLines`), and formulas are visited once per edit. A deletion of
// many separate lines rewrites every formula once for all of them, with the composed
// mapping of the bottom-up block-by-block deletion, which it equals.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/model/objects_min.hpp"

namespace tabrix::model {
struct Sheet;
struct Table;
struct Workbook;
}  // namespace tabrix::model

namespace tabrix::engine::cmd::sheet {

using formula::Axis;
using formula::Edit;

// Lines `start` to `start + count - 1` of one axis.
struct Span {
  std::uint32_t start = 0;
  std::uint32_t count = 1;
  friend bool operator==(const Span&, const Span&) = default;
};

// --- Rows and columns -------------------------------------------------------------------

// The one span a line command works on: "rows" or "cols" (else "range") as text, else the
// last selected range (the active cell when none), with "count" overriding the length.
std::expected<Span, EngineError> lines(const Session& session, const Json& params, Axis axis);
// The protected-sheet rule for inserting or deleting lines of the target sheet.
std::expected<void, EngineError> check_lines_protection(const Session& session, const Json& params,
                                                        Axis axis, std::uint32_t start,
                                                        std::uint32_t count, bool inserting);

// What the locked-cell test of one line needs to know of the cross axis, gathered once per
// tested block so that a line is judged by its stored cells, not its 16,384 (or 1,048,576)
// positions.
struct LockedLines {
  std::vector<std::uint32_t> locked;  // cross lines whose own style is locked
  std::uint32_t unstyled = 0;         // cross lines without a style of their own
  Axis axis = Axis::Rows;

  static LockedLines of(const model::Sheet& sheet, Axis axis, const model::Workbook& wb);
  // Whether some position of the line has a locked effective style.
  bool holds_locked(const model::Sheet& sheet, const model::Workbook& wb, std::uint32_t line) const;
};

// New lines take the format of the line before them (none at the top or left edge).
void inherit_line_format(model::Sheet& sheet, Axis axis, std::uint32_t first, std::uint32_t count);
// Ends the copy marquee: clears a clipboard taken from the active document.
void cancel_copy_mode(Session& session);

// Lines and blocks of whole lines deleted bottom-up, merged where they overlap or touch;
// the blocks come back descending. Exposed for the property tests.
std::vector<Span> merge_blocks(std::vector<std::pair<std::uint32_t, std::uint32_t>> first_last);

Result insert_lines(Session& session, const Json& params, Axis axis);
Result delete_lines(Session& session, const Json& params, Axis axis);

// The change of a line deletion on a workbook, `blocks` descending and apart (as
// `merge_blocks` gives them): cells, features and every formula, as deleting the blocks
// one after the other would leave them.
void delete_line_blocks(model::Workbook& wb, std::size_t sheet, Axis axis,
                        std::span<const Span> blocks);
// The change of a line insertion on a workbook.
void insert_line_span(model::Workbook& wb, std::size_t sheet, Axis axis, Span span);

// --- Cell blocks ------------------------------------------------------------------------

Result insert_cells(Session& session, const Json& params);
Result delete_cells(Session& session, const Json& params);
// Refuses a cell shift that would move only part of a table.
std::expected<void, EngineError> check_table_shift(std::span<const model::Table> tables,
                                                   const Edit& edit);

// --- Formula rewriting ------------------------------------------------------------------

// Every formula and stored reference text of the workbook, for one edit of the sheet
// `sheet_name`. Texts that do not parse stay as they are.
void rewrite(model::Workbook& wb, std::string_view sheet_name, const Edit& edit);
// The range after the edit, corners ordered; nothing when its cells are gone.
std::optional<core::RangeRef> map_range(core::RangeRef range, const Edit& edit);

// --- Sheet features ---------------------------------------------------------------------

void shift_sheet_features(model::Sheet& sheet, Axis axis, std::uint32_t start, std::uint32_t count,
                          bool inserting);
void shift_cell_features(model::Sheet& sheet, const Edit& edit);
// Columns inserted strictly inside a table get new columns, deleted ones lose theirs;
// `table.range` must still be the range before the edit.
void shift_table_columns(model::Table& table, std::uint32_t start, std::uint32_t count,
                         bool inserting);

// Where a drawing object's far corner lies: the cell holding its bottom-right point and
// the point's offset from that cell's top-left corner.
struct FarCorner {
  core::CellRef cell;
  double dx = 0;
  double dy = 0;
};
FarCorner far_corner(const model::Sheet& sheet, const model::Anchor& anchor);
// The anchor after a line edit. `after` is the sheet as the edit left it; `fallback` is
// the line a deleted anchor line moves to.
model::Anchor shift_anchor(const model::Sheet& after, const model::Anchor& anchor,
                           const FarCorner& far, Axis axis, std::uint32_t fallback,
                           const Edit& edit);

// --- Column moves and copied cells -------------------------------------------------------

Result move_columns(Session& session, const Json& params);
Result insert_copied_cells(Session& session, const Json& params);
// The command that pastes for Insert Copied Cells ("edit.pasteSpecial"); returns the one it
// replaces. Lets the composite be run against a stand-in paste until paste special lands.
std::string_view set_paste_command(std::string_view id);

// The four line commands with their axis fixed.
Result insert_rows(Session& session, const Json& params);
Result insert_columns(Session& session, const Json& params);
Result delete_rows(Session& session, const Json& params);
Result delete_columns(Session& session, const Json& params);

inline constexpr std::string_view kNonblankOffSheet =
    "To prevent possible loss of data, Excel cannot shift nonblank cells off of the worksheet.";
inline constexpr std::string_view kTableShift =
    "This operation isn't allowed: it would shift cells in a table on your worksheet.";

}  // namespace tabrix::engine::cmd::sheet

namespace tabrix::engine::cmd::sheet::tabs {

Result insert_sheet(Session& session, const Json& params);
Result delete_sheet(Session& session, const Json& params);
Result rename_sheet(Session& session, const Json& params);
// The change of a rename on a workbook: the name (already checked) and every text naming
// the sheet; fails only when kept drawings cannot follow.
std::expected<void, EngineError> rename_in(model::Workbook& wb, std::size_t sheet,
                                           const std::string& name);
Result move_sheet(Session& session, const Json& params);
Result hide_sheet(Session& session, const Json& params);
Result unhide_sheet(Session& session, const Json& params);
Result tab_color(Session& session, const Json& params);
Result activate(Session& session, const Json& params);
Result next_sheet(Session& session, const Json& params);
Result previous_sheet(Session& session, const Json& params);

// The name a copy of a sheet named `base` takes: " (n)" appended within 31 characters, the
// first n from 2 on that no sheet bears.
std::string copy_name(const model::Workbook& wb, std::string_view base);

inline constexpr std::string_view kStructureProtected =
    "The workbook is protected and cannot be changed.";
inline constexpr std::string_view kLastVisible =
    "A workbook must contain at least one visible worksheet.";

}  // namespace tabrix::engine::cmd::sheet::tabs
