#pragma once
// The selection of one window on its active sheet: the active cell, the anchor a
// keyboard extension grows from, and the selected ranges in the order they were made.

#include <string>
#include <vector>

#include "tabrix/core/addr.hpp"

namespace tabrix::engine {

struct Selection {
  core::CellRef active;
  core::CellRef anchor;
  std::vector<core::RangeRef> ranges{core::RangeRef{}};

  // A single cell, active and anchor, as its only range.
  static Selection at(core::CellRef cell) { return {cell, cell, {core::RangeRef::cell(cell)}}; }

  // The ranges' A1 texts joined by "," without spaces.
  std::string a1() const;

  friend bool operator==(const Selection&, const Selection&) = default;
};

}  // namespace tabrix::engine
