#pragma once
// Small workbooks for recalculation tests: cells typed as text ("=A1+1", "5", "x") at A1
// addresses, and the values they show afterwards.

#include <charconv>
#include <string>
#include <string_view>

#include "tabrix/calc/fx_map.hpp"
#include "tabrix/core/addr.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc::testing {

inline core::CellRef at(std::string_view a1) {
  return *core::CellRef::parse(a1);
}

inline SheetCell cell(std::string_view a1, std::uint32_t sheet = 0) {
  return {sheet, at(a1)};
}

// A formula for text starting with "=", a number for text that reads as one, else a text.
inline void put(model::Workbook& wb, std::string_view a1, std::string_view input,
                std::size_t sheet = 0) {
  const core::CellRef c = at(a1);
  model::Sheet* s = wb.sheet_mut(sheet);
  if (!input.empty() && input.front() == '=') {
    s->set_cell(c.row, c.col,
                model::Cell(core::Value(),
                            core::Shared<model::Formula>::make(model::Formula::make(input))));
    return;
  }
  double x = 0;
  const auto [end, ec] = std::from_chars(input.data(), input.data() + input.size(), x);
  if (ec == std::errc() && end == input.data() + input.size()) {
    s->set_value(c.row, c.col, core::Value::number(x));
    return;
  }
  s->set_value(c.row, c.col, core::Value::text(input));
}

inline void clear(model::Workbook& wb, std::string_view a1, std::size_t sheet = 0) {
  const core::CellRef c = at(a1);
  wb.sheet_mut(sheet)->cells.remove(c.row, c.col);
}

inline core::Value shown(const model::Workbook& wb, std::string_view a1, std::size_t sheet = 0) {
  const core::CellRef c = at(a1);
  return wb.sheet(sheet)->value(c.row, c.col);
}

inline core::Value num(double x) {
  return core::Value::number(x);
}
inline core::Value err(core::CellError e) {
  return core::Value::error(e);
}

inline void add_sheet(model::Workbook& wb, std::string name) {
  wb.sheets.push_back(core::Shared<model::Sheet>::make(model::Sheet(std::move(name))));
}

}  // namespace tabrix::calc::testing
