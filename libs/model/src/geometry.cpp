#include "tabrix/model/geometry.hpp"

#include <algorithm>
#include <cmath>

#include "tabrix/model/sheet.hpp"

namespace tabrix::model {
namespace {

// Effective size of an existing entry, widened.
double entry_size(const LineInfo& info, double default_size) noexcept {
  if (info.hidden) return 0.0;
  return info.size ? static_cast<double>(*info.size) : default_size;
}

}  // namespace

float line_size(const LineMap& map, std::uint32_t line, float default_size) noexcept {
  auto it = map.find(line);
  if (it == map.end()) return default_size;
  if (it->second.hidden) return 0.0F;
  return it->second.size.value_or(default_size);
}

bool line_hidden(const LineMap& map, std::uint32_t line) noexcept {
  auto it = map.find(line);
  return it != map.end() && it->second.hidden;
}

double line_start(const LineMap& map, std::uint32_t line, float default_size) noexcept {
  const double d = default_size;
  // Same walk and the same additions as LineIndex, so both give identical offsets.
  double end = 0.0;        // end of the previous entry
  std::uint64_t next = 0;  // first line after the previous entry
  for (auto it = map.begin(); it != map.end() && it->first < line; ++it) {
    const double start = end + static_cast<double>(it->first - next) * d;
    end = start + entry_size(it->second, d);
    next = std::uint64_t{it->first} + 1;
  }
  return end + static_cast<double>(line - next) * d;
}

std::uint32_t line_at(const LineMap& map, std::uint32_t line_count, double offset,
                      double default_size) noexcept {
  const std::uint64_t last = line_count == 0 ? 0 : line_count - 1;
  const auto limit = [last](std::uint64_t line) {
    return static_cast<std::uint32_t>(std::min(line, last));
  };
  if (offset <= 0) return 0;
  const double d = default_size;
  std::uint64_t next = 0;
  double end = 0.0;
  for (const auto& [line, info] : map) {
    const double start = end + static_cast<double>(line - next) * d;
    if (start > offset) {
      // Among the default-sized lines before this entry.
      double k = std::floor((offset - end) / d);
      if (!(k >= 0)) k = 0;
      if (k > 4294967295.0) k = 4294967295.0;
      return limit(next + static_cast<std::uint64_t>(k));
    }
    const double line_end = start + entry_size(info, d);
    if (line_end > offset) return limit(line);
    next = std::uint64_t{line} + 1;
    end = line_end;
  }
  if (d <= 0) return limit(next);
  const double v = static_cast<double>(next) + std::floor((offset - end) / d);
  if (v >= static_cast<double>(line_count)) return static_cast<std::uint32_t>(last);
  if (!(v >= 0)) return 0;
  return static_cast<std::uint32_t>(v);
}

LineIndex::LineIndex(const LineMap& map, std::uint32_t line_count, float default_size)
    : default_size_(default_size), line_count_(line_count) {
  entries_.reserve(map.size());
  const double d = default_size_;
  std::uint64_t next = 0;
  double end = 0.0;
  for (const auto& [line, info] : map) {
    const double start = end + static_cast<double>(line - next) * d;
    const double size = entry_size(info, d);
    entries_.push_back(Entry{start, line, size});
    end = start + size;
    next = std::uint64_t{line} + 1;
  }
}

double LineIndex::start(std::uint32_t line) const noexcept {
  const double d = default_size_;
  // First entry at or after the line.
  auto it = std::lower_bound(entries_.begin(), entries_.end(), line,
                             [](const Entry& e, std::uint32_t l) { return e.line < l; });
  if (it != entries_.end() && it->line == line) return it->start;
  if (it == entries_.begin()) return static_cast<double>(line) * d;
  const Entry& p = *(it - 1);
  return (p.start + p.size) + static_cast<double>(line - (std::uint64_t{p.line} + 1)) * d;
}

// --- The sheet's lines ----------------------------------------------------------------------

float Sheet::row_height(std::uint32_t row) const noexcept {
  return line_size(rows, row, default_row_height);
}
float Sheet::col_width(std::uint32_t col) const noexcept {
  return line_size(cols, col, default_col_width);
}
bool Sheet::is_row_hidden(std::uint32_t row) const noexcept {
  return line_hidden(rows, row);
}
bool Sheet::is_col_hidden(std::uint32_t col) const noexcept {
  return line_hidden(cols, col);
}
double Sheet::row_top(std::uint32_t row) const noexcept {
  return line_start(rows, row, default_row_height);
}
double Sheet::col_left(std::uint32_t col) const noexcept {
  return line_start(cols, col, default_col_width);
}

bool Sheet::is_row_filtered(std::uint32_t row) const noexcept {
  if (!line_hidden(rows, row)) return false;
  // A row hidden by hand inside the data rows of an active filter counts as filtered too.
  if (autofilter && !autofilter->criteria.empty() && row > autofilter->range.start.row &&
      row <= autofilter->range.end.row)
    return true;
  for (const Table& t : tables) {
    if (t.filter.empty()) continue;
    const std::uint64_t first = std::uint64_t{t.range.start.row} + (t.header_row ? 1 : 0);
    const std::uint32_t cut = t.totals_row ? 1 : 0;
    if (t.range.end.row < cut) continue;
    const std::uint64_t last = t.range.end.row - cut;
    if (first > last) continue;
    if (row >= first && row <= last) return true;
  }
  return false;
}

}  // namespace tabrix::model
