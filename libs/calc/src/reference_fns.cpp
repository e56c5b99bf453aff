// INDEX, OFFSET, INDIRECT and the reference-returning XLOOKUP. Their results stay references
// when they are derived from one, so that SUM(INDEX(A1:C9,2,0)), OFFSET(A1,1,1,2,2) and a
// range between two XLOOKUP results can be summed, intersected or spilled by the caller.

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "bound_fns.hpp"
#include "tabrix/calc/fn_ctx.hpp"
#include "tabrix/calc/format.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc::bound {

namespace {

// An INDEX position: none when absent or missing.
std::optional<Value> position(Evaluator& ev, Args a, std::size_t i) {
  if (i >= a.size() || a[i].is<Expr::Missing>()) return std::nullopt;
  return ev.value(a[i]);
}

std::int64_t saturating_add(std::int64_t x, std::int64_t y) noexcept {
  std::int64_t out;
  if (__builtin_add_overflow(x, y, &out)) return y > 0 ? INT64_MAX : INT64_MIN;
  return out;
}

// One INDEX selection. `only_row`: INDEX was given two arguments, so on a single row or a
// single-row array the one index picks a column.
Ev index_one(const Ev& op, std::int64_t row, std::int64_t col, std::int64_t area_num,
             bool only_row) {
  if (row < 0 || col < 0) return Ev::error(CellError::Value);
  if (op.as_lambda()) return Ev::error(CellError::Value);
  if (op.as_picture()) {
    if (row <= 1 && col <= 1) return op;
    return Ev::error(CellError::Ref);
  }
  if (const Value* v = op.as_value()) {
    if (v->is_error()) return *v;
    if (!v->is_array()) {
      if (row <= 1 && col <= 1) return *v;
      return Ev::error(CellError::Ref);
    }
    const core::Array& arr = v->as_array();
    auto rows = static_cast<std::int64_t>(arr.rows());
    auto cols = static_cast<std::int64_t>(arr.cols());
    if (only_row && rows == 1) {
      col = row;
      row = 1;
      if (col > cols) return Ev::error(CellError::Ref);
    } else if (row > rows || col > cols) {
      return Ev::error(CellError::Ref);
    }
    if (row == 0 && col == 0) return *v;
    if (row == 0) {
      std::vector<Value> column;
      column.reserve(arr.rows());
      for (std::size_t r = 0; r < arr.rows(); ++r) column.push_back(arr.at(r, col - 1));
      return Value::array(core::Array::column(std::move(column)));
    }
    if (col == 0) {
      std::vector<Value> line(arr.data().begin() + (row - 1) * cols,
                              arr.data().begin() + row * cols);
      return Value::array(core::Array::row(std::move(line)));
    }
    return arr.at(row - 1, col - 1);
  }
  const Ev::Areas& areas = *op.as_areas();
  if (area_num == 0) area_num = 1;
  if (area_num < 0 || static_cast<std::uint64_t>(area_num - 1) >= areas.size())
    return Ev::error(CellError::Ref);
  Area area = areas[area_num - 1];
  auto h = static_cast<std::int64_t>(area.range.row_count());
  auto w = static_cast<std::int64_t>(area.range.col_count());
  if (only_row) {
    if (h > 1 && w > 1) return Ev::error(CellError::Ref);
    if (h == 1 && w > 1) {
      col = row;
      row = 1;
      if (col > w) return Ev::error(CellError::Ref);
    } else if (row > h) {
      return Ev::error(CellError::Ref);
    }
  } else if (row > h || col > w) {
    return Ev::error(CellError::Ref);
  }
  if (row != 0) {
    area.range.start.row += static_cast<std::uint32_t>(row - 1);
    area.range.end.row = area.range.start.row;
  }
  if (col != 0) {
    area.range.start.col += static_cast<std::uint32_t>(col - 1);
    area.range.end.col = area.range.start.col;
  }
  return Ev::area(area);
}

// The element an INDEX position array gives the result cell (r, c), with broadcasting.
Value broadcast_at(const core::Array& arr, std::size_t r, std::size_t c) {
  std::size_t ri = arr.rows() == 1 ? 0 : r;
  std::size_t ci = arr.cols() == 1 ? 0 : c;
  if (ri >= arr.rows() || ci >= arr.cols()) return Value::error(CellError::NA);
  return arr.at(ri, ci);
}

Value as_array_or(std::optional<Value> v) {
  return as_array(v ? std::move(*v) : Value::number(0));
}

// INDEX with an array of positions: one selection per cell, each reduced to one value.
Ev index_array(Evaluator& ev, const Ev& op, std::optional<Value> row_v, std::optional<Value> col_v,
               std::int64_t area_num) {
  Value rows_a = as_array_or(std::move(row_v));
  Value cols_a = as_array_or(std::move(col_v));
  const core::Array& ra = rows_a.as_array();
  const core::Array& ca = cols_a.as_array();
  std::size_t rows = std::max(ra.rows(), ca.rows());
  std::size_t cols = std::max(ra.cols(), ca.cols());
  std::size_t cells = 0;
  if (__builtin_mul_overflow(rows, cols, &cells) || cells > kMaxArrayCells)
    return Ev::error(CellError::Num);
  std::vector<Value> out;
  out.reserve(cells);
  for (std::size_t r = 0; r < rows; ++r) {
    if (core::cancelled()) return Ev::error(CellError::Value);
    for (std::size_t c = 0; c < cols; ++c) {
      auto ri = index_int(broadcast_at(ra, r, c));
      auto ci = index_int(broadcast_at(ca, r, c));
      if (!ri || !ci) {
        out.push_back(Value::error(!ri ? ri.error() : ci.error()));
        continue;
      }
      Value picked = ev.deref(index_one(op, *ri, *ci, area_num, false));
      if (picked.is_array()) {
        const core::Array& p = picked.as_array();
        picked = p.data().size() == 1 ? p.data().front() : Value::error(CellError::Calc);
      }
      out.push_back(std::move(picked));
    }
  }
  auto made = core::Array::make(rows, cols, std::move(out));
  if (!made) return Ev::error(CellError::Value);
  return Value::array(std::move(*made));
}

// The parsed INDIRECT text as areas; #REF! for anything that is no reference.
Ev resolve_reference_text(Evaluator& ev, std::string_view text, bool accept_refs) {
  auto parsed = formula::parse_top(text);
  if (!parsed) return Ev::error(CellError::Ref);
  const Expr& e = *parsed;
  bool is_ref = e.is<Expr::Ref>();
  if (!((is_ref && accept_refs) || e.is<Expr::Name>() || e.is<Expr::Struct>()))
    return Ev::error(CellError::Ref);
  Ev out = ev.eval(e);
  if (!out.as_areas()) return Ev::error(CellError::Ref);
  return out;
}

Ev index(Evaluator& ev, Args a) {
  if (a.empty() || a.size() > 4) return Ev::error(CellError::Value);
  Ev op = ev.eval(a[0]);
  std::optional<Value> row_v = position(ev, a, 1);
  std::optional<Value> col_v = position(ev, a, 2);
  auto area_x = ev.arg_num(a, 3, 1);
  if (!area_x) return Ev::error(area_x.error());
  std::int64_t area_num = trunc_i64(*area_x);

  bool arrays = (row_v && row_v->is_array()) || (col_v && col_v->is_array());
  if (arrays) return index_array(ev, op, std::move(row_v), std::move(col_v), area_num);
  auto row = row_v ? index_int(*row_v) : std::expected<std::int64_t, CellError>(0);
  if (!row) return Ev::error(row.error());
  auto col = col_v ? index_int(*col_v) : std::expected<std::int64_t, CellError>(0);
  if (!col) return Ev::error(col.error());
  return index_one(op, *row, *col, area_num, a.size() == 2);
}

Ev offset(Evaluator& ev, Args a) {
  ev.host.note_volatile();
  if (a.size() < 3 || a.size() > 5) return Ev::error(CellError::Value);
  Ev op = ev.eval(a[0]);
  if (auto e = op.error_value()) return Ev::error(*e);
  const Ev::Areas* areas = op.as_areas();
  if (!areas || areas->size() != 1) return Ev::error(CellError::Value);
  Area area = areas->front();
  std::int64_t dims[4] = {0, 0, static_cast<std::int64_t>(area.range.row_count()),
                          static_cast<std::int64_t>(area.range.col_count())};
  for (std::size_t i = 0; i < 4; ++i) {
    auto x = ev.arg_num(a, i + 1, static_cast<double>(dims[i]));
    if (!x) return Ev::error(x.error());
    dims[i] = trunc_i64(*x);
  }
  auto [rows, cols, height, width] = dims;
  if (height == 0 || width == 0) return Ev::error(CellError::Ref);
  std::int64_t top = saturating_add(area.range.start.row, rows);
  std::int64_t left = saturating_add(area.range.start.col, cols);
  // A negative size extends up or left and ends at the moved corner.
  auto span = [](std::int64_t from, std::int64_t size) {
    return size > 0 ? std::pair{from, saturating_add(from, size - 1)}
                    : std::pair{saturating_add(from, size + 1), from};
  };
  auto [r0, r1] = span(top, height);
  auto [c0, c1] = span(left, width);
  if (r0 < 0 || c0 < 0 || r1 > core::kLastRow || c1 > core::kLastCol)
    return Ev::error(CellError::Ref);
  area.range = core::RangeRef{{static_cast<std::uint32_t>(r0), static_cast<std::uint32_t>(c0)},
                              {static_cast<std::uint32_t>(r1), static_cast<std::uint32_t>(c1)}};
  return Ev::area(area);
}

Ev indirect(Evaluator& ev, Args a) {
  ev.host.note_volatile();
  if (a.empty() || a.size() > 2) return Ev::error(CellError::Value);
  auto text = ev.value(a[0]).scalar().to_text();
  if (!text) return Ev::error(text.error());
  bool a1 = true;
  if (a.size() == 2 && !a[1].is<Expr::Missing>()) {
    auto style = ev.value(a[1]).scalar().to_bool();
    if (style && !*style) a1 = false;  // an error keeps the A1 style
  }
  if (a1) return resolve_reference_text(ev, *text, true);
  auto converted = format::r1c1_to_a1(*text, ev.row, ev.col);
  if (!converted) return Ev::error(converted.error());
  if (*converted) return resolve_reference_text(ev, **converted, true);
  // Not R1C1: only names and structured references may still resolve.
  return resolve_reference_text(ev, *text, false);
}

Ev xlookup(Evaluator& ev, Args a) {
  auto fallback = [&] { return ev.builtin("XLOOKUP", a); };
  if (a.size() < 3 || a.size() > 6) return fallback();
  Ev lookup_op = ev.eval(a[1]);
  Ev return_op = ev.eval(a[2]);
  const Ev::Areas* la = lookup_op.as_areas();
  const Ev::Areas* ta = return_op.as_areas();
  if (!la || !ta || la->size() != 1 || ta->size() != 1) return fallback();
  const functions::FunctionSpec* xmatch = functions::lookup("XMATCH");
  if (!xmatch) return fallback();
  Value wanted = ev.value(a[0]);
  if (wanted.is_array()) return fallback();

  const Area& l = la->front();
  const Area& t = ta->front();
  std::uint64_t lr = l.range.row_count(), lc = l.range.col_count();
  std::uint64_t tr = t.range.row_count(), tc = t.range.col_count();
  bool vertical;
  if (lr > 1 && lc > 1) return fallback();
  if (lc == 1 && lr > 1) {
    vertical = true;
    if (tr != lr) return fallback();
  } else if (lr == 1 && lc > 1) {
    vertical = false;
    if (tc != lc) return fallback();
  } else if (tr == 1) {
    vertical = true;
  } else if (tc == 1) {
    vertical = false;
  } else {
    return fallback();
  }

  std::vector<functions::Arg> args;
  args.push_back({std::move(wanted), false});
  args.push_back({ev.area_value(l), true});
  auto missing = [&](std::size_t i) { return a[i].is<Expr::Missing>(); };
  if (a.size() == 5 || (a.size() == 6 && missing(5))) {
    if (!missing(4)) args.push_back({ev.value(a[4]), false});
  } else if (a.size() == 6) {
    args.push_back({missing(4) ? Value::number(0) : ev.value(a[4]), false});
    args.push_back({ev.value(a[5]), false});
  }
  if (args.size() > functions::kMaxCallArgs || args.size() < xmatch->min_args ||
      args.size() > xmatch->max_args)
    return Ev::error(CellError::Value);
  FnCtx ctx(ev);
  Value found = functions::lift::call_lifted(*xmatch, args, ctx);
  if (found.is_number() && found.as_number() >= 1) {
    double p = std::min(std::trunc(found.as_number()), 4294967295.0);
    auto step = static_cast<std::uint32_t>(p) - 1;
    Area out = t;
    if (vertical) {
      out.range.start.row += step;
      out.range.end.row = out.range.start.row;
    } else {
      out.range.start.col += step;
      out.range.end.col = out.range.start.col;
    }
    return Ev::area(out);
  }
  if (found.is_error()) {
    if (found.as_error() == CellError::NA && a.size() > 3) {
      if (missing(3)) return Ev::error(CellError::NA);
      return ev.eval(a[3]);
    }
    return found;
  }
  return Ev::error(CellError::Value);
}

constexpr Entry kEntries[] = {
    {"INDEX", [](Evaluator& ev, std::string_view, Args a) { return index(ev, a); }},
    {"OFFSET", [](Evaluator& ev, std::string_view, Args a) { return offset(ev, a); }},
    {"INDIRECT", [](Evaluator& ev, std::string_view, Args a) { return indirect(ev, a); }},
    {"XLOOKUP", [](Evaluator& ev, std::string_view, Args a) { return xlookup(ev, a); }},
    {"CELL", [](Evaluator& ev, std::string_view, Args a) { return cell_info(ev, a); }},
};

}  // namespace

std::span<const Entry> reference_entries() {
  return kEntries;
}

}  // namespace tabrix::calc::bound
