// SUBTOTAL and AGGREGATE: one of the registry's aggregate kinds over ranges read cell by
// cell, so that hidden rows, rows a filter hides, cells holding nested SUBTOTAL or AGGREGATE
// formulas and (AGGREGATE only) error values can be left out as the call asks.
//
// Areas are clipped to the used range before anything is read, and one call reads at most
// 16,000,000 cells and elements in all.

#include <algorithm>
#include <cmath>
#include <variant>
#include <vector>

#include "bound_fns.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/functions/aggregate.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc::bound {

namespace {

struct Skips {
  bool hidden = false;
  bool filtered = false;
  bool nested = false;
  bool errors = false;
};

std::expected<std::uint32_t, CellError> whole_number(Evaluator& ev, Args a, std::size_t i) {
  auto x = ev.arg_num(a, i, 0);
  if (!x) return std::unexpected(x.error());
  double t = std::trunc(*x);
  if (!(t > 0)) return 0;  // negatives and NaN
  return t >= 4294967295.0 ? 4294967295U : static_cast<std::uint32_t>(t);
}

// A cell whose formula is itself a subtotal: counting it would count its rows twice.
bool nested_aggregate(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const model::Cell* cell = sheet.cells.get(row, col);
  if (!cell || !cell->formula()) return false;
  std::string upper(cell->formula()->text());
  for (char& c : upper) c = core::ascii_upper(c);
  return upper.find("SUBTOTAL(") != std::string::npos ||
         upper.find("AGGREGATE(") != std::string::npos;
}

using Item = std::variant<Value, Area>;

// The arguments from `first` to `last` (exclusive) as items, within the cell budget.
std::expected<std::vector<Item>, CellError> collect(Evaluator& ev, Args a, std::size_t first,
                                                    std::size_t last) {
  std::uint64_t budget = kMaxArrayCells;
  std::vector<Item> items;
  for (std::size_t i = first; i < last; ++i) {
    Ev op = ev.eval(a[i]);
    if (op.as_picture() || op.as_lambda()) return std::unexpected(CellError::Value);
    if (Value* v = op.as_value()) {
      std::uint64_t cost = v->is_array() ? v->as_array().data().size() : 1;
      if (budget < cost) return std::unexpected(CellError::Num);
      budget -= cost;
      items.emplace_back(std::move(*v));
      continue;
    }
    for (Area area : *op.as_areas()) {
      area.range = clip_to_used(ev.host, area);
      std::uint64_t cost = area.range.row_count() * area.range.col_count();
      if (budget < cost) return std::unexpected(CellError::Num);
      budget -= cost;
      items.emplace_back(area);
    }
  }
  return items;
}

std::expected<std::vector<Value>, CellError> read(Evaluator& ev, const std::vector<Item>& items,
                                                  const Skips& skip) {
  std::size_t most = 0;  // within the cell budget, so it cannot overflow
  for (const Item& item : items) {
    if (const Value* v = std::get_if<Value>(&item))
      most += v->is_array() ? v->as_array().data().size() : 1;
    else
      most += std::get<Area>(item).range.row_count() * std::get<Area>(item).range.col_count();
  }
  std::vector<Value> out;
  out.reserve(most);
  const model::Workbook& wb = ev.host.workbook();
  for (const Item& item : items) {
    if (const Value* v = std::get_if<Value>(&item)) {
      if (!v->is_array()) {
        out.push_back(*v);  // a single value takes part as it is, an error included
        continue;
      }
      for (const Value& x : v->as_array().data())
        if (!(skip.errors && x.is_error())) out.push_back(x);
      continue;
    }
    const Area& area = std::get<Area>(item);
    const model::Sheet* sheet = wb.sheet(area.sheet);
    const core::RangeRef& r = area.range;
    for (std::uint32_t row = r.start.row; row <= r.end.row; ++row) {
      if (core::cancelled()) return std::unexpected(CellError::Value);
      if (sheet) {
        if (skip.hidden && sheet->is_row_hidden(row)) continue;
        if (skip.filtered && sheet->is_row_filtered(row)) continue;
      }
      for (std::uint32_t col = r.start.col; col <= r.end.col; ++col) {
        if (sheet && skip.nested && nested_aggregate(*sheet, row, col)) continue;
        Value v = ev.host.cell_value(area.sheet, row, col);
        if (skip.errors && v.is_error()) continue;
        out.push_back(std::move(v));
      }
    }
  }
  return out;
}

Ev run(Evaluator& ev, Args a, std::size_t first, std::size_t last, std::uint32_t kind,
       const Skips& skip, const Value* k) {
  auto items = collect(ev, a, first, last);
  if (!items) return Ev::error(items.error());
  auto values = read(ev, *items, skip);
  if (!values) return Ev::error(values.error());
  namespace d = functions::stat::descriptive;
  return k ? d::aggregate_values_k(kind, *values, *k) : d::aggregate_values(kind, *values);
}

Ev subtotal(Evaluator& ev, Args a) {
  if (a.size() < 2) return Ev::error(CellError::Value);
  auto number = whole_number(ev, a, 0);
  if (!number) return Ev::error(number.error());
  bool visible_only = *number >= 101;
  std::uint32_t kind = visible_only ? *number - 100 : *number;
  if (kind < 1 || kind > 11) return Ev::error(CellError::Value);
  Skips skip;
  skip.hidden = visible_only;
  skip.filtered = !visible_only;
  skip.nested = true;
  return run(ev, a, 1, a.size(), kind, skip, nullptr);
}

Ev aggregate(Evaluator& ev, Args a) {
  if (a.size() < 3) return Ev::error(CellError::Value);
  auto kind = whole_number(ev, a, 0);
  if (!kind) return Ev::error(kind.error());
  auto options = whole_number(ev, a, 1);
  if (!options) return Ev::error(options.error());
  if (*kind < 1 || *kind > 19) return Ev::error(CellError::Value);
  std::uint32_t o = *options;
  Skips skip;
  skip.hidden = o < 8 && o % 2 == 1;
  skip.errors = o == 2 || o == 3 || o == 6 || o == 7;
  skip.nested = o < 4;
  if (*kind >= 14) {
    // The array form: one array and k; anything after k is ignored.
    std::optional<Value> k;
    if (a.size() > 3) k = ev.value(a[3]);
    return run(ev, a, 2, 3, *kind, skip, k ? &*k : nullptr);
  }
  return run(ev, a, 2, a.size(), *kind, skip, nullptr);
}

constexpr Entry kEntries[] = {
    {"SUBTOTAL", [](Evaluator& ev, std::string_view, Args a) { return subtotal(ev, a); }},
    {"AGGREGATE", [](Evaluator& ev, std::string_view, Args a) { return aggregate(ev, a); }},
};

}  // namespace

std::span<const Entry> subtotal_entries() {
  return kEntries;
}

}  // namespace tabrix::calc::bound
