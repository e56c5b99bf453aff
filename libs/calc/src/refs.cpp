// References, structured references, names and implicit intersection.

#include <algorithm>

#include "scoped.hpp"
#include "tabrix/calc/eval.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/formula/names.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc {

using core::RangeRef;
using formula::BinOp;

namespace {

constexpr std::string_view kThisWorkbook = "[0]!";

// Cells at which a reference to a large area is clipped to the sheet's used range.
constexpr std::uint64_t kLargeArea = 16'385;
constexpr std::uint64_t kHugeArea = 1'048'577;

// The zero-based column of a table whose name matches, ASCII case ignored.
std::optional<std::size_t> column_index(const model::Table& table, std::string_view name) {
  for (std::size_t i = 0; i < table.columns.size(); ++i)
    if (core::ascii_iequals(table.columns[i].name, name)) return i;
  return std::nullopt;
}

std::uint32_t header_rows(const model::Table& t) noexcept {
  return t.header_row ? 1 : 0;
}
std::uint32_t totals_rows(const model::Table& t) noexcept {
  return t.totals_row ? 1 : 0;
}

// The rows between the header and totals rows, when there are any.
std::optional<std::pair<std::uint32_t, std::uint32_t>> data_rows(const model::Table& t) noexcept {
  const std::uint64_t r1 = t.range.start.row;
  const std::uint64_t r2 = t.range.end.row;
  const std::uint64_t h = header_rows(t);
  const std::uint64_t n = totals_rows(t);
  if (r2 < n || r2 - n < r1 + h) return std::nullopt;
  return std::pair{static_cast<std::uint32_t>(r1 + h), static_cast<std::uint32_t>(r2 - n)};
}

}  // namespace

std::expected<Ev::Areas, CellError> Evaluator::reference_areas(const formula::Reference& ref) {
  const RangeRef rect = ref.range();
  if (ref.sheet.is_current()) return Ev::Areas{Area{sheet, rect}};
  const model::Workbook& wb = host.workbook();
  if (const auto* named = ref.sheet.as_named()) {
    const auto s = wb.sheet_index(named->name);
    if (!s) return std::unexpected(CellError::Ref);
    return Ev::Areas{Area{*s, rect}};
  }
  const auto* span = ref.sheet.as_span();
  const auto a = wb.sheet_index(span->first);
  const auto b = wb.sheet_index(span->last);
  if (!a || !b) return std::unexpected(CellError::Ref);
  Ev::Areas out;
  for (std::size_t s = std::min(*a, *b); s <= std::max(*a, *b); ++s) out.push_back({s, rect});
  return out;
}

Ev Evaluator::structured(const formula::StructRef& ref) {
  const model::Workbook& wb = host.workbook();
  const model::Table* table = nullptr;
  std::size_t on = sheet;
  if (!ref.table.empty()) {
    const auto pos = wb.table(ref.table);
    if (!pos) return Ev::error(CellError::Ref);
    on = pos->first;
    table = &wb.sheet(on)->tables[pos->second];
  } else if (const model::Sheet* s = wb.sheet(sheet)) {
    for (const model::Table& t : s->tables)
      if (row >= t.range.start.row && row <= t.range.end.row && col >= t.range.start.col &&
          col <= t.range.end.col) {
        table = &t;
        break;
      }
  }
  if (!table) return Ev::error(CellError::Ref);

  const std::uint32_t r1 = table->range.start.row;
  const std::uint32_t r2 = table->range.end.row;
  const auto data = data_rows(*table);
  const auto& items = ref.specifiers;
  auto has = [&](formula::StructItem item) {
    return std::find(items.begin(), items.end(), item) != items.end();
  };
  std::uint32_t first_row;
  std::uint32_t last_row;
  if (items.empty() || (items.size() == 1 && items.front() == formula::StructItem::Data)) {
    if (!data) return Ev::error(CellError::Ref);
    first_row = data->first;
    last_row = data->second;
  } else if (has(formula::StructItem::ThisRow)) {
    if (row < r1 || row > r2) return Ev::error(CellError::Value);
    first_row = last_row = row;
  } else if (has(formula::StructItem::All)) {
    first_row = r1;
    last_row = r2;
  } else {
    std::optional<std::pair<std::uint32_t, std::uint32_t>> span;
    auto widen = [&](std::uint32_t a, std::uint32_t b) {
      if (!span)
        span = std::pair{a, b};
      else
        span = std::pair{std::min(span->first, a), std::max(span->second, b)};
    };
    for (formula::StructItem item : items) {
      switch (item) {
        case formula::StructItem::Headers:
          if (header_rows(*table) == 0) return Ev::error(CellError::Ref);
          widen(r1, r1);
          break;
        case formula::StructItem::Data:
          if (data) widen(data->first, data->second);
          break;
        case formula::StructItem::Totals:
          if (totals_rows(*table) == 0) return Ev::error(CellError::Ref);
          widen(r2, r2);
          break;
        default:
          break;
      }
    }
    if (!span) return Ev::error(CellError::Ref);
    first_row = span->first;
    last_row = span->second;
  }

  std::uint32_t first_col = table->range.start.col;
  std::uint32_t last_col = table->range.end.col;
  if (ref.col_start) {
    const auto a = column_index(*table, *ref.col_start);
    if (!a) return Ev::error(CellError::Ref);
    std::size_t lo = *a;
    std::size_t hi = *a;
    if (ref.col_end) {
      const auto b = column_index(*table, *ref.col_end);
      if (!b) return Ev::error(CellError::Ref);
      lo = std::min(*a, *b);
      hi = std::max(*a, *b);
    }
    first_col = table->range.start.col + static_cast<std::uint32_t>(lo);
    last_col = table->range.start.col + static_cast<std::uint32_t>(hi);
  }
  return Ev::area({on, {{first_row, first_col}, {last_row, last_col}}});
}

Ev Evaluator::name(std::string_view text) {
  const bool this_workbook = text.starts_with(kThisWorkbook);
  if (!this_workbook)
    for (auto it = locals.rbegin(); it != locals.rend(); ++it)
      if (formula::same_name(it->first, text)) return it->second;

  const model::Workbook& wb = host.workbook();
  const model::NameRef found = wb.parsed_name_reference(sheet, text);
  if (found.is_invalid()) return Ev::error(CellError::Name);
  if (!found.defined) {
    if (this_workbook) return Ev::error(CellError::Name);
    const auto pos = wb.table(found.name);
    if (!pos) return Ev::error(CellError::Name);
    const model::Table& t = wb.sheet(pos->first)->tables[pos->second];
    const auto data = data_rows(t);
    if (!data) return Ev::error(CellError::Name);
    return Ev::area(
        {pos->first, {{data->first, t.range.start.col}, {data->second, t.range.end.col}}});
  }

  const model::DefinedName& defined = *found.defined;
  auto parsed = formula::parse_top(defined.formula, /*comma_decimal=*/false,
                                   /*union_commas=*/true);
  if (!parsed) return Ev::error(CellError::Name);
  Expr expr = std::move(*parsed);
  // Relative references in a name count from A1 and follow the cell that uses the name.
  if (formula::has_relative_refs(expr))
    expr = formula::shift_relative_wrapping(std::move(expr), row, col);

  const detail::Restore<std::size_t> keep_sheet(sheet, defined.scope.value_or(sheet));
  const detail::Restore<std::vector<Local>> keep_locals(locals, {});
  if (const auto* b = expr.get_if<Expr::Binary>();
      b && (b->op == BinOp::Add || b->op == BinOp::Sub))
    return value_root(expr);
  return eval(expr);
}

std::expected<std::pair<std::size_t, core::CellRef>, CellError> Evaluator::intersect_cell(
    const Ev::Areas& areas) const noexcept {
  if (areas.size() != 1) return std::unexpected(CellError::Value);
  const std::size_t on = areas.front().sheet;
  const RangeRef& r = areas.front().range;
  if (r.is_single_cell()) return std::pair{on, r.start};
  if (r.start.col == r.end.col && row >= r.start.row && row <= r.end.row)
    return std::pair{on, core::CellRef{row, r.start.col}};
  if (r.start.row == r.end.row && col >= r.start.col && col <= r.end.col)
    return std::pair{on, core::CellRef{r.start.row, col}};
  return std::unexpected(CellError::Value);
}

Ev Evaluator::intersect(Ev ev) {
  if (Value* v = ev.as_value()) {
    if (v->is_array()) return v->scalar();
    return ev;
  }
  const Ev::Areas* areas = ev.as_areas();
  if (!areas) return ev;
  const auto cell = intersect_cell(*areas);
  if (!cell) return Ev::error(cell.error());
  const auto [on, at] = *cell;
  Value v = host.cell_value(on, at.row, at.col);
  if (v.is_error() && v.as_error() == CellError::Value)
    if (auto pic = host.picture(on, at.row, at.col); pic && pic->options)
      return Ev::picture(std::move(*pic));
  return v;
}

// Unlike implicit intersection, "@" never turns a cell's picture into a picture operand.
Ev Evaluator::at(const Expr& operand) {
  Ev ev = eval(operand);
  if (const Value* v = ev.as_value()) return v->scalar();
  const Ev::Areas* areas = ev.as_areas();
  if (!areas) return ev;
  const auto cell = intersect_cell(*areas);
  if (!cell) return Ev::error(cell.error());
  return host.cell_value(cell->first, cell->second.row, cell->second.col);
}

Ev Evaluator::spill(const Expr& operand) {
  const Ev ev = eval(operand);
  if (const Ev::Areas* areas = ev.as_areas()) {
    if (areas->size() != 1 || !areas->front().range.is_single_cell())
      return Ev::error(CellError::Ref);
    const Area& a = areas->front();
    const auto range = host.spill_range(a.sheet, a.range.start.row, a.range.start.col);
    if (!range) return Ev::error(CellError::Ref);
    return Ev::area({a.sheet, *range});
  }
  if (auto e = ev.error_value()) return Ev::error(*e);
  return Ev::error(CellError::Ref);
}

Value Evaluator::area_value(const Area& area) {
  RangeRef r = area.range;
  if (r.is_single_cell()) return host.cell_value(area.sheet, r.start.row, r.start.col);
  const std::uint64_t n = r.cell_count().value_or(UINT64_MAX);
  const bool large = n >= kLargeArea &&
                     (r.end.row == core::kLastRow || r.end.col == core::kLastCol || n >= kHugeArea);
  if (large && host.workbook().sheet(area.sheet)) {
    // Whole columns and rows cost what the sheet holds, not what the grid could hold.
    if (const auto used = host.used_range(area.sheet)) {
      r.end.row = std::min(std::max(used->end.row, r.start.row), r.end.row);
      r.end.col = std::min(std::max(used->end.col, r.start.col), r.end.col);
    } else {
      r.end = r.start;
    }
  }
  if (r.cell_count().value_or(UINT64_MAX) > kMaxArrayCells) return Value::error(CellError::Num);
  if (auto shared = host.range_array(area.sheet, r)) return std::move(*shared);
  auto values = host.range_values(area.sheet, r);
  auto arr = core::Array::make(r.row_count(), r.col_count(), std::move(values));
  if (!arr) return Value::error(CellError::Value);
  return Value::array(std::move(*arr));
}

Value Evaluator::areas_row(const Ev::Areas& areas) {
  std::vector<Value> all;
  for (const Area& a : areas) {
    Value v = area_value(a);
    if (v.is_array())
      all.insert(all.end(), v.as_array().data().begin(), v.as_array().data().end());
    else
      all.push_back(std::move(v));
  }
  return Value::array(core::Array::row(std::move(all)));
}

}  // namespace tabrix::calc
