#pragma once
// Shaping and placing the array results of a recalculation pass.
//
// An array result shows its first element in the formula's own cell (the anchor) and spills
// the rest to the right and below. A spill is blocked (the anchor shows #SPILL!) by the edge
// of the grid, a merged range, a table around the anchor (for more than one value), any
// cell in the way that holds a value or a formula (a formatted empty cell does not count),
// and a spill stored by an earlier pass. Two new spills of one pass are settled by the
// write-back, which places them in reading order.

#include <cstddef>
#include <cstdint>

#include "tabrix/calc/fx_map.hpp"
#include "tabrix/core/addr.hpp"
#include "tabrix/core/cellmap.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::model {
struct Sheet;
}

namespace tabrix::calc {

class PassHost;

// The result of a legacy array formula fitted to its range: a single value repeated, an
// array stretched along a dimension of one and padded with #N/A; #NUM! past 16,000,000
// cells.
core::Value fit_to_range(const core::Value& value, core::RangeRef range);

// Whether the array may not spill from the anchor during the pass; records contested stored
// spills in the host's `spill_conflicts`.
bool spill_blocked(PassHost& host, SheetCell anchor, const core::Array& array);

// Whether placing the array would reproduce the stored spill exactly; `values` are the
// spilled values lifted out of the sheet for the pass, or null to compare with the sheet's.
bool spills_as_before(const model::Sheet& sheet, core::CellRef anchor, core::RangeRef old_area,
                      const core::Array& array, const core::CellMap<core::Value>* values);

// Calls `visit(row, col, value)` for the stored spilled values inside the range, in reading
// order, until it answers false.
template <class F>
void stored_spill_in(const core::CellMap<core::Value>& spilled, core::RangeRef range, F&& visit) {
  if (spilled.empty()) return;
  if (range.row_count() < spilled.size()) {
    for (std::uint32_t r = range.start.row;; ++r) {
      for (auto it = spilled.lower_bound({r, range.start.col});
           it != spilled.end() && it->first.row == r && it->first.col <= range.end.col; ++it)
        if (!visit(it->first.row, it->first.col, it->second)) return;
      if (r == range.end.row) return;
    }
  }
  for (auto it = spilled.lower_bound(range.start); it != spilled.end() && it->first <= range.end;
       ++it) {
    if (it->first.col < range.start.col || it->first.col > range.end.col) continue;
    if (!visit(it->first.row, it->first.col, it->second)) return;
  }
}

// A merged range of the sheet meets the rectangle.
bool meets_merge(const model::Sheet& sheet, core::RangeRef rect) noexcept;
// The anchor lies inside one of the sheet's tables.
bool in_table(const model::Sheet& sheet, core::CellRef anchor) noexcept;
// A cell of the rectangle other than the anchor is stored with a value or a formula.
bool occupied(const model::Sheet& sheet, core::RangeRef rect, core::CellRef anchor);

}  // namespace tabrix::calc
