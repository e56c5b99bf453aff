#pragma once
// Which dynamic-array spills cover a cell or meet a range, without testing every spill.
//
// Each sheet is cut into tiles of 16 by 16 cells, and each tile lists the anchors whose
// spill area meets it: a one-cell lookup touches one tile. A spill covering more than 1,024
// tiles (a whole-column result, say) is kept once in a separate list instead of in
// thousands of tiles. A query over a range wider than the spills are many tests every
// spill directly, which bounds its cost by the cheaper of the two ways.
//
// Nothing is kept between recalculations: each pass owns one index of its own spills, and
// an incremental recalculation builds one for a single call when `indexing_pays`.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tabrix/calc/fx_map.hpp"
#include "tabrix/core/addr.hpp"

namespace tabrix::calc {

struct SpillArea {
  core::RangeRef rect;
  bool empty = false;  // the array had no rows or no columns: the rectangle is the anchor
};

struct SheetAreas {
  std::vector<core::CellRef> large;
  FxMap<core::CellRef, SpillArea> areas;
  FxMap<std::pair<std::uint32_t, std::uint32_t>, std::vector<core::CellRef>> tiles;
};

// (last row / 16 - first row / 16 + 1) x (the same for columns).
std::uint64_t tile_count(const core::RangeRef& r) noexcept;
// Rectangles meet when each starts no later than the other ends, on both axes.
constexpr bool meets(const core::RangeRef& a, const core::RangeRef& b) noexcept {
  return a.start.row <= b.end.row && a.end.row >= b.start.row && a.start.col <= b.end.col &&
         a.end.col >= b.start.col;
}
// The area an array of `rows` x `cols` spilled from `anchor` covers; a count of 0 counts as 1
// and each sum saturates at the largest 32-bit value.
core::RangeRef spill_rect(core::CellRef anchor, std::uint64_t rows, std::uint64_t cols) noexcept;

class SpillIndex {
 public:
  const SpillArea& insert_rect(std::size_t sheet, core::CellRef anchor, core::RangeRef rect,
                               bool empty);
  const SpillArea& insert(std::size_t sheet, core::CellRef anchor, std::uint64_t rows,
                          std::uint64_t cols);
  void remove(std::size_t sheet, core::CellRef anchor);
  std::optional<SpillArea> area(std::size_t sheet, core::CellRef anchor) const;
  // Clears `out` and fills it with the anchors whose area meets `range`, sorted, each once.
  void meeting(std::size_t sheet, core::RangeRef range, std::vector<core::CellRef>& out) const;
  // The sheet's record, for tests and the pass's reads.
  const SheetAreas* sheet(std::size_t sheet) const noexcept {
    return sheets_.find(SheetCell::sheet_key(sheet));
  }

 private:
  FxMap<std::uint64_t, SheetAreas> sheets_;
};

// Whether entering `areas` into tiles costs less than testing every area on each of
// `lookups` lookups (a sixteenth of that cost is the budget).
bool indexing_pays(std::span<const core::RangeRef> areas, std::uint64_t lookups) noexcept;

}  // namespace tabrix::calc
