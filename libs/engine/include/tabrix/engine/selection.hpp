#pragma once
// The selection of one window on its active sheet: the active cell, the anchor a keyboard
// extension grows from, and the selected ranges in the order they were made (the last is the
// one extension and stepping work on). Nothing ties the active cell or the anchor to a range.
//
// Beside the record live the navigation questions the keyboard asks of a sheet: growing a
// range over merged cells, the current region around a cell, the Ctrl+arrow jump and the
// Shift+arrow step of a range's moving edge. They only read the sheet. Their content tests
// are lookups in the banded cell store that cost what the data block they cross holds,
// never what the sheet holds; `current_region` also remembers which lines it already found
// empty, so a pass never scans the same stretch twice.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tabrix/core/addr.hpp"

namespace tabrix::model {
struct Sheet;
}

namespace tabrix::engine {

enum class Axis : std::uint8_t { Rows, Cols };

struct Selection {
  core::CellRef active;
  core::CellRef anchor;
  std::vector<core::RangeRef> ranges{core::RangeRef{}};

  // A single cell, active and anchor, as its only range.
  static Selection at(core::CellRef cell) { return {cell, cell, {core::RangeRef::cell(cell)}}; }
  static Selection at(std::uint32_t row, std::uint32_t col) { return at(core::CellRef{row, col}); }

  // The ranges' A1 texts joined by "," without spaces.
  std::string a1() const;
  // The smallest range holding every range; the active cell alone when there is none.
  core::RangeRef bounds() const;
  // Shift+arrow: moves the far edge of the last range (or of the active cell, when there are
  // no ranges) by dc columns, then by dr rows. Active cell and anchor stay.
  void extend_by(const model::Sheet& sheet, std::int64_t dr, std::int64_t dc);

  // Order matters: the same ranges in another order are another selection.
  friend bool operator==(const Selection&, const Selection&) = default;
};

// The range grown until no merged range sticks out of it. Whole rows and whole columns are
// returned unchanged.
core::RangeRef with_merges(std::span<const core::RangeRef> merges, core::RangeRef range);

// The block of data around the cell, bounded by empty rows and columns; blocks that touch
// only at a corner belong to it. A position has content when a non-empty value or a formula
// is stored there (a formula whose result is empty counts) or a spill placed a value there.
core::RangeRef current_region(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);

// Ctrl+arrow from the cell with steps dr, dc: to the far end of the filled run it stands in,
// else to the start of the next filled block, else to the edge of the grid. Filled means a
// shown value (a formula whose result is empty is not filled). Never walks past the used
// range.
core::CellRef jump(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col, std::int64_t dr,
                   std::int64_t dc);

// One axis of a Shift+arrow step: grows the range away from the anchor block or pulls its
// far edge back towards it, passing hidden lines and merged cells. The other axis stays.
core::RangeRef step_edge(const model::Sheet& sheet, core::RangeRef range,
                         core::RangeRef anchor_block, std::int64_t delta, Axis axis);

// The per-sheet selections a document keeps by sheet position follow the sheet commands:
// an inserted sheet starts at A1, a removed sheet's entry goes, a moved sheet's entry moves
// with it. A list shorter than the sheet count stands for default entries past its end.
void insert_sheet_selection(std::vector<Selection>& list, std::size_t index);
void remove_sheet_selection(std::vector<Selection>& list, std::size_t index);
void move_sheet_selection(std::vector<Selection>& list, std::size_t from, std::size_t to);

}  // namespace tabrix::engine
