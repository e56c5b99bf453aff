// ROW, COLUMN, ROWS, COLUMNS, AREAS, ISREF, SHEET, SHEETS, ISFORMULA and FORMULATEXT: questions
// about a reference or the workbook rather than about values, so each takes its argument as
// an operand and sees areas and sheets instead of cell values.

#include <algorithm>
#include <vector>

#include "bound_fns.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc::bound {

core::RangeRef clip_to_used(Host& host, const Area& area) {
  const core::RangeRef& r = area.range;
  if (area.sheet >= host.workbook().sheets.size()) return r;
  auto used = host.used_range(area.sheet);
  if (!used) return core::RangeRef::cell(r.start);
  core::RangeRef out = r;
  out.end.row = std::clamp(used->end.row, r.start.row, r.end.row);
  out.end.col = std::clamp(used->end.col, r.start.col, r.end.col);
  return out;
}

core::RangeRef trim_lines(Host& host, const Area& area) {
  if (!area.range.is_whole_columns() && !area.range.is_whole_rows()) return area.range;
  return clip_to_used(host, area);
}

namespace {

Ev row_col(Evaluator& ev, Args a, bool columns) {
  if (a.empty() || a[0].is<Expr::Missing>())
    return Value::number(static_cast<double>(columns ? ev.col : ev.row) + 1);
  Ev op = ev.eval(a[0]);
  if (auto e = op.error_value()) return Ev::error(*e);
  const Ev::Areas* areas = op.as_areas();
  if (!areas) return Ev::error(CellError::Value);
  if (areas->empty()) return Ev::error(CellError::Ref);
  core::RangeRef r = trim_lines(ev.host, areas->front());
  std::uint32_t first = columns ? r.start.col : r.start.row;
  std::uint32_t last = columns ? r.end.col : r.end.row;
  if (first == last) return Value::number(static_cast<double>(first) + 1);
  std::vector<Value> lines;
  lines.reserve(last - first + 1);
  for (std::uint64_t i = first; i <= last; ++i) lines.push_back(Value::number(double(i) + 1));
  return Value::array(columns ? core::Array::row(std::move(lines))
                              : core::Array::column(std::move(lines)));
}

Ev rows_cols(Evaluator& ev, Args a, bool columns) {
  if (a.size() != 1) return Ev::error(CellError::Value);
  Ev op = ev.eval(a[0]);
  if (const Value* v = op.as_value()) {
    if (v->is_error()) return *v;
    if (!v->is_array()) return Value::number(1);
    const core::Array& arr = v->as_array();
    return Value::number(static_cast<double>(columns ? arr.cols() : arr.rows()));
  }
  if (const Ev::Areas* areas = op.as_areas()) {
    if (areas->size() != 1) return Ev::error(CellError::Ref);
    const core::RangeRef& r = areas->front().range;
    return Value::number(static_cast<double>(columns ? r.col_count() : r.row_count()));
  }
  if (op.as_picture()) return Value::number(1);
  return Ev::error(CellError::Value);  // a lambda
}

Ev areas(Evaluator& ev, Args a) {
  if (a.empty()) return Ev::error(CellError::Value);
  Ev op = ev.eval(a[0]);
  if (const Ev::Areas* list = op.as_areas())
    return Value::number(static_cast<double>(list->size()));
  if (auto e = op.error_value()) return Ev::error(*e);
  return Ev::error(CellError::Value);
}

Ev isref(Evaluator& ev, Args a) {
  if (a.empty()) return Value::boolean(false);
  Ev op = ev.eval(a[0]);
  return Value::boolean(op.as_areas() != nullptr);
}

Ev sheet(Evaluator& ev, Args a) {
  if (a.empty()) return Value::number(static_cast<double>(ev.sheet) + 1);
  Ev op = ev.eval(a[0]);
  if (const Value* v = op.as_value(); v && v->is_text()) {
    auto at = ev.host.workbook().sheet_index(v->as_text());
    if (!at) return Ev::error(CellError::NA);
    return Value::number(static_cast<double>(*at) + 1);
  }
  if (const Ev::Areas* areas = op.as_areas()) {
    if (areas->empty()) return Ev::error(CellError::Ref);
    return Value::number(static_cast<double>(areas->front().sheet) + 1);
  }
  return Ev::error(CellError::NA);
}

Ev sheets(Evaluator& ev, Args a) {
  if (a.empty()) return Value::number(static_cast<double>(ev.host.workbook().sheets.size()));
  Ev op = ev.eval(a[0]);
  const Ev::Areas* areas = op.as_areas();
  if (!areas) return Ev::error(CellError::NA);
  // A 3-D reference lists one area per sheet in order; a union may come back to a sheet.
  std::size_t runs = 0;
  for (std::size_t i = 0; i < areas->size(); ++i)
    if (i == 0 || (*areas)[i].sheet != (*areas)[i - 1].sheet) ++runs;
  return Value::number(static_cast<double>(runs));
}

Ev formula_info(Evaluator& ev, Args a, bool text) {
  if (a.empty()) return Ev::error(CellError::NA);
  Ev op = ev.eval(a[0]);
  const Ev::Areas* areas = op.as_areas();
  if (!areas || areas->empty()) return Ev::error(CellError::NA);
  const Area& first = areas->front();
  const model::Sheet* sheet = ev.host.workbook().sheet(first.sheet);
  const model::Cell* cell =
      sheet ? sheet->cells.get(first.range.start.row, first.range.start.col) : nullptr;
  const model::Formula* formula = cell ? cell->formula().get() : nullptr;
  if (!text) return Value::boolean(formula != nullptr);
  if (!formula) return Ev::error(CellError::NA);
  std::string shown = "=";
  shown += formula->text();
  return Value::text(std::move(shown));
}

constexpr Entry kEntries[] = {
    {"ROW", [](Evaluator& ev, std::string_view, Args a) { return row_col(ev, a, false); }},
    {"COLUMN", [](Evaluator& ev, std::string_view, Args a) { return row_col(ev, a, true); }},
    {"ROWS", [](Evaluator& ev, std::string_view, Args a) { return rows_cols(ev, a, false); }},
    {"COLUMNS", [](Evaluator& ev, std::string_view, Args a) { return rows_cols(ev, a, true); }},
    {"AREAS", [](Evaluator& ev, std::string_view, Args a) { return areas(ev, a); }},
    {"ISREF", [](Evaluator& ev, std::string_view, Args a) { return isref(ev, a); }},
    {"SHEET", [](Evaluator& ev, std::string_view, Args a) { return sheet(ev, a); }},
    {"SHEETS", [](Evaluator& ev, std::string_view, Args a) { return sheets(ev, a); }},
    {"ISFORMULA",
     [](Evaluator& ev, std::string_view, Args a) { return formula_info(ev, a, false); }},
    {"FORMULATEXT",
     [](Evaluator& ev, std::string_view, Args a) { return formula_info(ev, a, true); }},
};

}  // namespace

std::span<const Entry> info_entries() {
  return kEntries;
}

}  // namespace tabrix::calc::bound
