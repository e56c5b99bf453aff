// Trimmed ranges: TRIMRANGE and the trim-reference operators remove the empty outer rows
// and columns of a reference or an array. Only the empty value counts as empty; an empty
// text or a zero is content.
//
// An area is never read beyond its sheet's used range, and the host's cheap bounds are
// asked before any value is read, so a trimmed whole column costs what its used part costs.

#include <algorithm>
#include <cmath>

#include "bound_fns.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc {

namespace {

struct Switches {
  bool rows_leading = false;
  bool rows_trailing = false;
  bool cols_leading = false;
  bool cols_trailing = false;

  bool any() const noexcept {
    return rows_leading || rows_trailing || cols_leading || cols_trailing;
  }
};

// Smallest and largest row and column offsets of the non-empty values of a row-major block.
struct Extent {
  std::uint64_t rmin = UINT64_MAX, rmax = 0, cmin = UINT64_MAX, cmax = 0;
  bool found() const noexcept { return rmin != UINT64_MAX; }
};

Extent scan(const std::vector<Value>& values, std::uint64_t cols) {
  Extent e;
  for (std::uint64_t i = 0; i < values.size(); ++i) {
    if (values[i].is_empty()) continue;
    std::uint64_t r = i / cols, c = i % cols;
    e.rmin = std::min(e.rmin, r);
    e.rmax = std::max(e.rmax, r);
    e.cmin = std::min(e.cmin, c);
    e.cmax = std::max(e.cmax, c);
  }
  return e;
}

Ev trim_array(const core::Array& arr, const Switches& s) {
  Extent e = scan(arr.data(), arr.cols());
  if (!e.found()) return Ev::error(CellError::Calc);
  std::size_t r0 = s.rows_leading ? e.rmin : 0;
  std::size_t r1 = s.rows_trailing ? e.rmax : arr.rows() - 1;
  std::size_t c0 = s.cols_leading ? e.cmin : 0;
  std::size_t c1 = s.cols_trailing ? e.cmax : arr.cols() - 1;
  std::vector<Value> kept;
  kept.reserve((r1 - r0 + 1) * (c1 - c0 + 1));
  for (std::size_t r = r0; r <= r1; ++r)
    for (std::size_t c = c0; c <= c1; ++c) kept.push_back(arr.at(r, c));
  auto made = core::Array::make(r1 - r0 + 1, c1 - c0 + 1, std::move(kept));
  if (!made) return Ev::error(CellError::Value);
  return Value::array(std::move(*made));
}

Ev trim_area(Host& host, const Area& area, const Switches& s) {
  const core::RangeRef& r = area.range;
  // The block that can hold data: from the area's first cell to the used range's end.
  const core::RangeRef block = bound::clip_to_used(host, area);
  Extent e;
  NonemptyBounds bounds = host.range_nonempty_bounds(area.sheet, block);
  if (bounds.kind == NonemptyBounds::Kind::NoneNonempty) return Ev::error(CellError::Calc);
  const core::RangeRef& b = bounds.bounds;
  // Bounds that do not lie inside the block are not trusted: the cells are read instead.
  if (bounds.kind == NonemptyBounds::Kind::Bounds && b.start.row >= block.start.row &&
      b.start.col >= block.start.col && b.end.row <= block.end.row && b.end.col <= block.end.col &&
      b.start.row <= b.end.row && b.start.col <= b.end.col) {
    e.rmin = b.start.row - r.start.row;
    e.rmax = b.end.row - r.start.row;
    e.cmin = b.start.col - r.start.col;
    e.cmax = b.end.col - r.start.col;
  } else {
    if (block.row_count() * block.col_count() > kMaxArrayCells) return Ev::error(CellError::Num);
    e = scan(host.range_values(area.sheet, block), block.col_count());
    if (!e.found()) return Ev::error(CellError::Calc);
  }
  // Leading trims move the first line; trailing trims the last one, which otherwise stays
  // the area's own (not the clipped block's).
  Area out = area;
  if (s.rows_leading) out.range.start.row = r.start.row + static_cast<std::uint32_t>(e.rmin);
  if (s.rows_trailing) out.range.end.row = r.start.row + static_cast<std::uint32_t>(e.rmax);
  if (s.cols_leading) out.range.start.col = r.start.col + static_cast<std::uint32_t>(e.cmin);
  if (s.cols_trailing) out.range.end.col = r.start.col + static_cast<std::uint32_t>(e.cmax);
  if (out.range.start.row > out.range.end.row) std::swap(out.range.start.row, out.range.end.row);
  if (out.range.start.col > out.range.end.col) std::swap(out.range.start.col, out.range.end.col);
  return Ev::area(out);
}

Ev trim_ev(Host& host, Ev op, const Switches& s) {
  if (const Ev::Areas* areas = op.as_areas()) {
    if (areas->size() != 1) return Ev::error(CellError::Value);
    if (!s.any()) return op;
    return trim_area(host, areas->front(), s);
  }
  if (op.as_lambda()) return Ev::error(CellError::Value);
  if (op.as_picture() || !s.any()) return op;
  const Value& v = *op.as_value();
  if (v.is_error()) return op;
  if (v.is_empty()) return Ev::error(CellError::Calc);
  if (!v.is_array()) return op;
  return trim_array(v.as_array(), s);
}

// One mode argument of TRIMRANGE as (leading, trailing); absent or missing trims both.
std::expected<std::pair<bool, bool>, CellError> trim_mode(Evaluator& ev, bound::Args a,
                                                          std::size_t i) {
  if (i >= a.size() || a[i].is<Expr::Missing>()) return std::pair{true, true};
  auto x = ev.value(a[i]).to_number();
  if (!x) return std::unexpected(x.error());
  double t = std::trunc(*x);
  if (t == 0) return std::pair{false, false};
  if (t == 1) return std::pair{true, false};
  if (t == 2) return std::pair{false, true};
  if (t == 3) return std::pair{true, true};
  return std::unexpected(CellError::Value);
}

}  // namespace

Ev Evaluator::trim_ref(formula::TrimMode mode, const Expr& operand) {
  bool leading = mode != formula::TrimMode::Trailing;
  bool trailing = mode != formula::TrimMode::Leading;
  return trim_ev(host, eval(operand), Switches{leading, trailing, leading, trailing});
}

namespace bound {

namespace {

Ev trimrange(Evaluator& ev, Args a) {
  if (a.empty() || a.size() > 3) return Ev::error(CellError::Value);
  auto rows = trim_mode(ev, a, 1);
  if (!rows) return Ev::error(rows.error());
  auto cols = trim_mode(ev, a, 2);
  if (!cols) return Ev::error(cols.error());
  Switches s{rows->first, rows->second, cols->first, cols->second};
  return trim_ev(ev.host, ev.eval(a[0]), s);
}

constexpr Entry kEntries[] = {
    {"TRIMRANGE", [](Evaluator& ev, std::string_view, Args a) { return trimrange(ev, a); }},
};

}  // namespace

std::span<const Entry> trim_entries() {
  return kEntries;
}

}  // namespace bound
}  // namespace tabrix::calc
