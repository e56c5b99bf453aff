#pragma once
// Pixel geometry of a sheet's rows and columns.
//
// Only lines that differ from the defaults have an entry in a line map; every other line has
// the sheet's default size. Sizes are 32-bit floats, widened to 64 bits before any
// arithmetic; offsets are 64-bit. Line starts, the line at an offset and `LineIndex` all add
// in the same order (previous end, plus the default-sized stretch, plus the line's size), so
// they agree to the last bit whatever the sizes.
//
// The sheet's own lookups (`Sheet::row_height`, `Sheet::row_top`, `Sheet::is_row_filtered`
// and their column twins) are declared with the sheet.

#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "tabrix/model/print_min.hpp"

namespace tabrix::model {

// Rows or columns with a layout of their own, by zero-based index.
using LineMap = std::map<std::uint32_t, LineInfo>;

// The size a line takes: 0 when its entry is hidden, else the entry's size when it has one,
// else the default.
float line_size(const LineMap& map, std::uint32_t line, float default_size) noexcept;
// True when the line has an entry and the entry is hidden.
bool line_hidden(const LineMap& map, std::uint32_t line) noexcept;
// Offset of the line's start from the start of line 0: linear in the entries before it. A
// line past the grid is not refused; the default size extends beyond the last entry.
double line_start(const LineMap& map, std::uint32_t line, float default_size) noexcept;

// The line lying at `offset`, the inverse of `line_start`: an offset at or before 0 gives
// line 0, an offset past the grid the last line (`line_count` - 1). A boundary belongs to
// the line starting there, and of several lines starting at one offset (hidden lines take no
// room) the last, the first visible one, is taken.
std::uint32_t line_at(const LineMap& map, std::uint32_t line_count, double offset,
                      double default_size) noexcept;

// Line starts of one line map, precomputed for views that ask for many of them per frame.
// Immutable once built; share it rather than copy it.
class LineIndex {
 public:
  struct Entry {
    double start;  // offset of the line's top or left edge
    std::uint32_t line;
    double size;  // the line's size (0 when hidden)
  };

  LineIndex(const LineMap& map, std::uint32_t line_count, float default_size);

  // Equal to `line_start` over the same map, in logarithmic time.
  double start(std::uint32_t line) const noexcept;

  // One per map entry, ascending by line and by start; lines between entries and after the
  // last one have the default size.
  std::span<const Entry> entries() const noexcept { return entries_; }
  double default_size() const noexcept { return default_size_; }
  std::uint32_t line_count() const noexcept { return line_count_; }

 private:
  std::vector<Entry> entries_;
  double default_size_;
  std::uint32_t line_count_;
};

}  // namespace tabrix::model
