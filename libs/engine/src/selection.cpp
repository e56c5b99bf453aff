#include "tabrix/engine/selection.hpp"

#include <algorithm>

#include "selection_moves.hpp"
#include "tabrix/engine/selection_json.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::engine {
namespace {

using core::CellRef;
using core::kLastCol;
using core::kLastRow;
using core::RangeRef;
using selection_moves::add_sat;

// Hidden-line skips give up after this many lines, so a sheet of hidden lines cannot hang
// a key press.
constexpr std::uint32_t kMaxSkip = 100'000;

bool overlaps(const RangeRef& a, const RangeRef& b) {
  return a.start.row <= b.end.row && a.end.row >= b.start.row && a.start.col <= b.end.col &&
         a.end.col >= b.start.col;
}

bool has_content(const model::Cell& c) {
  return !c.value.is_empty() || c.has_formula();
}

// Which positions hold content, answered a row or a column stretch at a time straight from
// the store's bands, with spilled positions kept sorted both ways. Each of the four sides
// of a region remembers the last line it found empty and over which stretch, so the next
// pass tests only what the stretch grew by.
class Occupancy {
 public:
  explicit Occupancy(const model::Sheet& sheet) : cells_(sheet.cells), spills_(sheet.spill_values) {
    if (!spills_.empty()) {
      by_col_.reserve(spills_.size());
      for (const auto& [at, value] : spills_) by_col_.push_back({at.col, at.row});
      std::sort(by_col_.begin(), by_col_.end());
    }
  }

  struct Memo {
    std::uint32_t line = 0;
    std::uint32_t lo = 1;  // lo > hi: nothing known
    std::uint32_t hi = 0;
  };

  bool row_has(std::uint32_t row, std::uint32_t c0, std::uint32_t c1, Memo& memo) const {
    return remembered(row, c0, c1, memo,
                      [&](std::uint32_t a, std::uint32_t b) { return row_stretch(row, a, b); });
  }
  bool col_has(std::uint32_t col, std::uint32_t r0, std::uint32_t r1, Memo& memo) const {
    return remembered(col, r0, r1, memo,
                      [&](std::uint32_t a, std::uint32_t b) { return col_stretch(col, a, b); });
  }

 private:
  template <class Test>
  static bool remembered(std::uint32_t line, std::uint32_t a, std::uint32_t b, Memo& memo,
                         Test&& test) {
    if (memo.lo <= memo.hi && memo.line == line && memo.lo >= a && memo.hi <= b) {
      if (a < memo.lo && test(a, memo.lo - 1)) return true;
      if (memo.hi < b && test(memo.hi + 1, b)) return true;
    } else if (test(a, b)) {
      return true;
    }
    memo = {line, a, b};
    return false;
  }

  // The slot of the band holding `number`, found from the last slot used: the walks go
  // line by line, so the next band is almost always the same one or its neighbour.
  const model::Band* band_for(std::uint32_t number) const {
    const std::size_t n = cells_.band_count();
    std::size_t s = hint_;
    if (s < n && cells_.band_number_at(s) == number) return &cells_.band_at(s);
    if (s + 1 < n && cells_.band_number_at(s + 1) == number) {
      hint_ = s + 1;
      return &cells_.band_at(s + 1);
    }
    s = first_slot(number);
    if (s == n || cells_.band_number_at(s) != number) return nullptr;
    hint_ = s;
    return &cells_.band_at(s);
  }

  std::size_t first_slot(std::uint32_t number) const {
    std::size_t lo = 0;
    std::size_t hi = cells_.band_count();
    while (lo < hi) {
      const std::size_t mid = lo + (hi - lo) / 2;
      if (cells_.band_number_at(mid) < number)
        lo = mid + 1;
      else
        hi = mid;
    }
    return lo;
  }

  bool row_stretch(std::uint32_t row, std::uint32_t c0, std::uint32_t c1) const {
    if (const model::Band* band = band_for(model::band_of(row)))
      if (const model::CellRow* r = band->row(row % model::kBandRows)) {
        const std::uint32_t n = r->size();
        if (n > 0 && r->col(n - 1) >= c0) {
          std::uint32_t i = r->col(0) >= c0 ? 0 : r->lower_bound(c0);
          for (; i < n && r->col(i) <= c1; ++i)
            if (has_content(r->cells()[i])) return true;
        }
      }
    if (spills_.empty()) return false;
    auto it = spills_.lower_bound(CellRef{row, c0});
    return it != spills_.end() && it->first.row == row && it->first.col <= c1;
  }

  bool col_stretch(std::uint32_t col, std::uint32_t r0, std::uint32_t r1) const {
    const std::size_t n = cells_.band_count();
    const std::uint32_t last_band = model::band_of(r1);
    for (std::size_t s = first_slot(model::band_of(r0));
         s < n && cells_.band_number_at(s) <= last_band; ++s)
      for (const model::CellRow& r : cells_.band_at(s).rows()) {
        if (r.row() < r0) continue;
        if (r.row() > r1) break;
        const std::uint32_t size = r.size();
        if (r.col(0) > col || r.col(size - 1) < col) continue;
        const std::uint32_t i = r.find(col);
        if (i < size && has_content(r.cells()[i])) return true;
      }
    if (by_col_.empty()) return false;
    auto it = std::lower_bound(by_col_.begin(), by_col_.end(), CellRef{col, r0});
    return it != by_col_.end() && it->row == col && it->col <= r1;
  }

  const model::CellStore& cells_;
  const core::CellMap<core::Value>& spills_;
  std::vector<CellRef> by_col_;  // spilled positions as (column, row), sorted
  mutable std::size_t hint_ = 0;
};

bool filled(const model::Sheet& sheet, std::int64_t row, std::int64_t col) {
  return !sheet.value(static_cast<std::uint32_t>(row), static_cast<std::uint32_t>(col)).is_empty();
}

bool in_grid(std::int64_t row, std::int64_t col) {
  return row >= 0 && row <= kLastRow && col >= 0 && col <= kLastCol;
}

// The axis-wise view of a range used by the edge steps.
struct Span {
  std::uint32_t start;
  std::uint32_t end;
};
Span span_of(const RangeRef& r, Axis axis) {
  return axis == Axis::Rows ? Span{r.start.row, r.end.row} : Span{r.start.col, r.end.col};
}
RangeRef with_span(RangeRef r, Axis axis, std::uint32_t a, std::uint32_t b) {
  if (a > b) std::swap(a, b);
  if (axis == Axis::Rows) {
    r.start.row = a;
    r.end.row = b;
  } else {
    r.start.col = a;
    r.end.col = b;
  }
  return r;
}

class EdgeStep {
 public:
  EdgeStep(const model::Sheet& sheet, RangeRef range, RangeRef anchor, Axis axis)
      : sheet_(sheet),
        range_(range),
        axis_(axis),
        last_(axis == Axis::Rows ? kLastRow : kLastCol),
        s_(span_of(range, axis).start),
        e_(span_of(range, axis).end),
        as_(span_of(anchor, axis).start),
        ae_(span_of(anchor, axis).end) {}

  RangeRef run(std::int64_t delta) {
    if (s_ < as_) return delta > 0 ? advance_start(delta) : extend_start(delta);
    if (delta < 0) return ae_ >= e_ ? extend_start(delta) : pull_end(delta);
    return extend_end(delta);
  }

 private:
  std::uint32_t clamp(std::int64_t x) const {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(x, 0, last_));
  }
  bool hidden(std::uint32_t line) const {
    return axis_ == Axis::Rows ? sheet_.is_row_hidden(line) : sheet_.is_col_hidden(line);
  }
  std::uint32_t skip_forward(std::uint32_t p) const {
    for (std::uint32_t n = 0; n < kMaxSkip && p < last_ && hidden(p); ++n) ++p;
    return p;
  }
  std::uint32_t skip_backward(std::uint32_t p) const {
    for (std::uint32_t n = 0; n < kMaxSkip && p > 0 && hidden(p); ++n) --p;
    return p;
  }
  RangeRef make(std::uint32_t a, std::uint32_t b) const {
    return with_merges(sheet_.merges, with_span(range_, axis_, a, b));
  }

  RangeRef extend_start(std::int64_t delta) const {
    const std::uint32_t s = skip_backward(clamp(add_sat(s_, delta)));
    return make(s, std::min(e_, last_));
  }
  RangeRef extend_end(std::int64_t delta) const {
    const std::uint32_t e = skip_forward(clamp(add_sat(e_, delta)));
    return make(std::min(s_, last_), e);
  }

  // Towards the anchor block; when merged cells hold the edge back, it jumps over the
  // merged area and tries again one line further, until it moves or meets the anchor.
  RangeRef advance_start(std::int64_t delta) const {
    std::uint32_t from = s_;
    std::int64_t step = delta;
    while (true) {
      std::uint32_t c = std::min(skip_forward(clamp(add_sat(from, step))), as_);
      const RangeRef candidate = make(c, e_);
      if (candidate != range_) return candidate;
      if (c == as_) return extend_end(delta);
      for (const RangeRef& m : sheet_.merges) {
        if (!overlaps(m, range_)) continue;
        const Span ms = span_of(m, axis_);
        if (ms.start < c && ms.end >= c) c = std::max(c, ms.end);
      }
      from = c;
      step = 1;
    }
  }
  RangeRef pull_end(std::int64_t delta) const {
    std::uint32_t from = e_;
    std::int64_t step = delta;
    while (true) {
      std::uint32_t c = std::max(skip_backward(clamp(add_sat(from, step))), ae_);
      const RangeRef candidate = make(s_, c);
      if (candidate != range_) return candidate;
      if (c == ae_) return extend_start(delta);
      std::uint32_t lowest = c;
      for (const RangeRef& m : sheet_.merges) {
        if (!overlaps(m, range_)) continue;
        const Span ms = span_of(m, axis_);
        if (ms.start <= c && ms.end > c) lowest = std::min(lowest, ms.start);
      }
      from = lowest;
      step = -1;
    }
  }

  const model::Sheet& sheet_;
  RangeRef range_;
  Axis axis_;
  std::uint32_t last_;
  std::uint32_t s_, e_, as_, ae_;
};

}  // namespace

std::string Selection::a1() const {
  std::string out;
  for (std::size_t i = 0; i < ranges.size(); ++i) {
    if (i > 0) out += ',';
    ranges[i].append_a1(out);
  }
  return out;
}

RangeRef Selection::bounds() const {
  if (ranges.empty()) return RangeRef::cell(active);
  RangeRef out = ranges.front();
  for (const RangeRef& r : ranges) {
    out.start.row = std::min(out.start.row, r.start.row);
    out.start.col = std::min(out.start.col, r.start.col);
    out.end.row = std::max(out.end.row, r.end.row);
    out.end.col = std::max(out.end.col, r.end.col);
  }
  return out;
}

void Selection::extend_by(const model::Sheet& sheet, std::int64_t dr, std::int64_t dc) {
  RangeRef block = RangeRef::cell(anchor);
  if (auto m = sheet.merge_at(anchor.row, anchor.col)) block = *m;
  RangeRef work = ranges.empty() ? RangeRef::cell(active) : ranges.back();
  if (dc != 0) work = step_edge(sheet, work, block, dc, Axis::Cols);
  if (dr != 0) work = step_edge(sheet, work, block, dr, Axis::Rows);
  if (ranges.empty())
    ranges.push_back(work);
  else
    ranges.back() = work;
}

RangeRef with_merges(std::span<const RangeRef> merges, RangeRef range) {
  if (range.is_whole_columns() || range.is_whole_rows()) return range;
  bool changed = true;
  while (changed) {
    changed = false;
    for (const RangeRef& m : merges) {
      if (!overlaps(m, range)) continue;
      const RangeRef grown{
          {std::min(range.start.row, m.start.row), std::min(range.start.col, m.start.col)},
          {std::max(range.end.row, m.end.row), std::max(range.end.col, m.end.col)}};
      if (grown != range) {
        range = grown;
        changed = true;
      }
    }
  }
  return range;
}

RangeRef current_region(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const Occupancy occupied(sheet);
  Occupancy::Memo above, below, before, after;
  std::uint32_t top = row, bottom = row, left = col, right = col;
  while (true) {
    bool changed = false;
    const std::uint32_t c0 = left == 0 ? 0 : left - 1;
    const std::uint32_t c1 = std::min(right + 1, kLastCol);
    while (top > 0 && occupied.row_has(top - 1, c0, c1, above)) {
      --top;
      changed = true;
    }
    while (bottom < kLastRow && occupied.row_has(bottom + 1, c0, c1, below)) {
      ++bottom;
      changed = true;
    }
    const std::uint32_t r0 = top == 0 ? 0 : top - 1;
    const std::uint32_t r1 = std::min(bottom + 1, kLastRow);
    while (left > 0 && occupied.col_has(left - 1, r0, r1, before)) {
      --left;
      changed = true;
    }
    while (right < kLastCol && occupied.col_has(right + 1, r0, r1, after)) {
      ++right;
      changed = true;
    }
    if (!changed) break;
  }
  return {{top, left}, {bottom, right}};
}

CellRef jump(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col, std::int64_t dr,
             std::int64_t dc) {
  const CellRef here{row, col};
  if (dr == 0 && dc == 0) return here;
  const std::int64_t nr = add_sat(row, dr);
  const std::int64_t nc = add_sat(col, dc);
  if (!in_grid(nr, nc)) return here;
  auto at = [](std::int64_t r, std::int64_t c) {
    return CellRef{static_cast<std::uint32_t>(r), static_cast<std::uint32_t>(c)};
  };
  if (in_grid(row, col) && filled(sheet, row, col) && filled(sheet, nr, nc)) {
    std::int64_t r = nr, c = nc;
    while (true) {
      const std::int64_t fr = add_sat(r, dr), fc = add_sat(c, dc);
      if (!in_grid(fr, fc) || !filled(sheet, fr, fc)) break;
      r = fr;
      c = fc;
    }
    return at(r, c);
  }
  const CellRef edge{dr > 0   ? kLastRow
                     : dr < 0 ? 0
                              : static_cast<std::uint32_t>(nr),
                     dc > 0   ? kLastCol
                     : dc < 0 ? 0
                              : static_cast<std::uint32_t>(nc)};
  const std::optional<RangeRef> used = sheet.used_range();
  std::int64_t r = nr, c = nc;
  while (true) {
    if (filled(sheet, r, c)) return at(r, c);
    if (!used) return edge;
    if ((dr < 0 && r < used->start.row) || (dr > 0 && r > used->end.row) ||
        (dc < 0 && c < used->start.col) || (dc > 0 && c > used->end.col))
      return edge;
    const std::int64_t fr = add_sat(r, dr), fc = add_sat(c, dc);
    if (!in_grid(fr, fc)) return at(r, c);
    r = fr;
    c = fc;
  }
}

RangeRef step_edge(const model::Sheet& sheet, RangeRef range, RangeRef anchor_block,
                   std::int64_t delta, Axis axis) {
  if (delta == 0) return range;
  return EdgeStep(sheet, range, anchor_block, axis).run(delta);
}

void insert_sheet_selection(std::vector<Selection>& list, std::size_t index) {
  if (index <= list.size())
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(index), Selection{});
}

void remove_sheet_selection(std::vector<Selection>& list, std::size_t index) {
  if (index < list.size()) list.erase(list.begin() + static_cast<std::ptrdiff_t>(index));
}

void move_sheet_selection(std::vector<Selection>& list, std::size_t from, std::size_t to) {
  if (from == to) return;
  const std::size_t need = std::max(from, to) + 1;
  if (list.size() < need) list.resize(need);
  Selection moved = std::move(list[from]);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(from));
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
}

namespace {
void append_cell(std::string& out, const CellRef& c) {
  out += "{\"row\":";
  out += std::to_string(c.row);
  out += ",\"col\":";
  out += std::to_string(c.col);
  out += '}';
}
}  // namespace

void append_selection_json(std::string& out, const Selection& s) {
  out += "{\"active\":";
  append_cell(out, s.active);
  out += ",\"anchor\":";
  append_cell(out, s.anchor);
  out += ",\"ranges\":[";
  for (std::size_t i = 0; i < s.ranges.size(); ++i) {
    if (i > 0) out += ',';
    out += "{\"start\":";
    append_cell(out, s.ranges[i].start);
    out += ",\"end\":";
    append_cell(out, s.ranges[i].end);
    out += '}';
  }
  out += "]}";
}

nlohmann::json selection_json(const Selection& s) {
  nlohmann::json ranges = nlohmann::json::array();
  for (const RangeRef& r : s.ranges) ranges.push_back(r);
  return {{"active", s.active}, {"anchor", s.anchor}, {"ranges", std::move(ranges)}};
}

}  // namespace tabrix::engine
