#include "tabrix/calc/spill.hpp"

#include <algorithm>

#include "tabrix/calc/eval.hpp"
#include "tabrix/calc/pass_host.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc {

using core::Value;

Value fit_to_range(const Value& value, core::RangeRef range) {
  const std::uint64_t rows = range.row_count();
  const std::uint64_t cols = range.col_count();
  const std::uint64_t n = rows * cols;
  if (n > kMaxArrayCells) return Value::error(CellError::Num);
  if (!value.is_array()) {
    if (n == 1) return value;
    auto a = core::Array::make(rows, cols, std::vector<Value>(n, value));
    return a ? Value::array(std::move(*a)) : Value::error(CellError::Value);
  }
  const core::Array& src = value.as_array();
  if (n == 1) return src.data().empty() ? Value() : src.data().front();
  std::vector<Value> out;
  out.reserve(n);
  for (std::uint64_t i = 0; i < rows; ++i)
    for (std::uint64_t j = 0; j < cols; ++j) {
      const std::uint64_t si = src.rows() == 1 ? 0 : i;
      const std::uint64_t sj = src.cols() == 1 ? 0 : j;
      const std::uint64_t pos = si * src.cols() + sj;
      if (si >= src.rows() || sj >= src.cols() || pos >= src.data().size())
        out.push_back(Value::error(CellError::NA));
      else
        out.push_back(src.data()[pos]);
    }
  auto a = core::Array::make(rows, cols, std::move(out));
  return a ? Value::array(std::move(*a)) : Value::error(CellError::Value);
}

bool meets_merge(const model::Sheet& sheet, core::RangeRef rect) noexcept {
  return std::any_of(sheet.merges.begin(), sheet.merges.end(),
                     [&](const core::RangeRef& m) { return meets(m, rect); });
}

bool in_table(const model::Sheet& sheet, core::CellRef anchor) noexcept {
  return std::any_of(sheet.tables.begin(), sheet.tables.end(), [&](const model::Table& t) {
    return meets(t.range, core::RangeRef::cell(anchor));
  });
}

bool occupied(const model::Sheet& sheet, core::RangeRef rect, core::CellRef anchor) {
  for (const auto& entry : sheet.cells.iter_range(rect)) {
    if (entry.at == anchor) continue;
    if (!entry.cell.value.is_empty() || entry.cell.has_formula()) return true;
  }
  return false;
}

bool spill_blocked(PassHost& host, SheetCell anchor, const core::Array& array) {
  const model::Sheet* s = host.workbook().sheet(anchor.sheet);
  if (!s || anchor.sheet == SheetCell::kNoSheet) return false;
  const core::RangeRef area = spill_rect(anchor.at, array.rows(), array.cols());
  if (area.end.row > core::kLastRow || area.end.col > core::kLastCol) return true;
  if (meets_merge(*s, area)) return true;
  if (array.data().size() >= 2 && in_table(*s, anchor.at)) return true;
  if (occupied(*s, area, anchor.at)) return true;
  bool blocked = false;
  for (const auto& [stored, stored_area] : s->spill_ranges) {
    if (stored == anchor.at) continue;
    const SheetCell other{anchor.sheet, stored};
    if (host.formulas().contains(other)) continue;
    if (!meets(stored_area, area)) continue;
    blocked = true;
    if (anchor.at < stored) {
      host.spill_conflicts.insert(anchor);
      host.spill_conflicts.insert(other);
    }
  }
  return blocked;
}

bool spills_as_before(const model::Sheet& sheet, core::CellRef anchor, core::RangeRef old_area,
                      const core::Array& array, const core::CellMap<Value>* values) {
  const core::RangeRef area = spill_rect(anchor, array.rows(), array.cols());
  if (area != old_area) return false;
  if (meets_merge(sheet, area)) return false;
  if (array.data().size() != 1 && in_table(sheet, anchor)) return false;
  const core::CellMap<Value>& map = values ? *values : sheet.spill_values;
  std::size_t k = 0;
  for (std::uint32_t r = area.start.row;; ++r) {
    for (std::uint32_t c = area.start.col;; ++c, ++k) {
      if (r != anchor.row || c != anchor.col) {
        const core::CellRef at{r, c};
        if (const model::Cell* cell = sheet.cells.get(at);
            cell && (!cell->value.is_empty() || cell->has_formula()))
          return false;
        if (values && sheet.spill_values.contains(at)) return false;
        const auto it = map.find(at);
        if (it == map.end() || k >= array.data().size() || !(it->second == array.data()[k]))
          return false;
      }
      if (c == area.end.col) break;
    }
    ++k;
    if (r == area.end.row) break;
  }
  return true;
}

}  // namespace tabrix::calc
