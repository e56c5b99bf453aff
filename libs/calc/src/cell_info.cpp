// CELL(info_type, [reference]): facts about one cell from the sheet record, the style table
// and the host's current values. It reads only stored data and does not make the formula
// volatile.

#include <fmt/format.h>

#include <cmath>
#include <filesystem>
#include <string>

#include "bound_fns.hpp"
#include "tabrix/calc/format.hpp"
#include "tabrix/core/addr.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/functions/util.hpp"
#include "tabrix/model/geometry.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc::bound {

namespace {

// The column's width in characters, as the column-width dialog shows it.
double width_chars(const model::Sheet* sheet, std::uint32_t col) {
  if (!sheet) return 8.43;
  double px = sheet->default_col_width;
  if (auto it = sheet->cols.find(col); it != sheet->cols.end()) {
    if (it->second.hidden) return 0;
    if (it->second.size) px = *it->second.size;
  }
  if (px <= 12) return px / 12;
  return std::trunc((px - 5) / 7 * 100 + 0.5) / 100;
}

Ev number(double x) {
  return std::isfinite(x) ? Value::number(x) : Value::error(CellError::Num);
}

}  // namespace

Ev cell_info(Evaluator& ev, Args a) {
  if (a.empty()) return Ev::error(CellError::Value);
  auto kind = ev.value(a[0]).scalar().to_text();
  if (!kind) return Ev::error(kind.error());
  for (char& c : *kind) c = core::ascii_lower(c);

  std::size_t sheet_index = ev.sheet;
  core::CellRef at{ev.row, ev.col};
  if (a.size() >= 2) {
    Ev target = ev.eval(a[1]);
    const Ev::Areas* areas = target.as_areas();
    if (!areas) return Ev::error(CellError::Value);
    if (areas->empty()) return Ev::error(CellError::Ref);
    sheet_index = areas->front().sheet;
    at = areas->front().range.start;
  }
  const model::Workbook& wb = ev.host.workbook();
  const model::Sheet* sheet = wb.sheet(sheet_index);
  const std::string& k = *kind;

  if (k == "row") return number(double(at.row) + 1);
  if (k == "col") return number(double(at.col) + 1);
  if (k == "address")
    return Value::text(
        fmt::format("${}${}", core::col_to_letters(at.col), std::uint64_t{at.row} + 1));
  if (k == "contents") return ev.host.cell_value(sheet_index, at.row, at.col);
  if (k == "type") {
    Value v = ev.host.cell_value(sheet_index, at.row, at.col);
    return Value::text(v.is_empty() ? "b" : v.is_text() ? "l" : "v");
  }
  if (k == "width") return number(functions::util::round_half_away(0, width_chars(sheet, at.col)));
  if (k == "format") {
    std::string code;
    if (sheet) code = wb.styles.get(sheet->style_id(at.row, at.col)).num_fmt.text();
    return Value::text(format::cell_format_code(code));
  }
  if (k == "protect") {
    bool locked = sheet && wb.styles.get(sheet->style_id(at.row, at.col)).protection.locked;
    return number(locked ? 1 : 0);
  }
  if (k == "filename") {
    if (!wb.source_path) return Value::text("");
    std::string leaf = fmt::format("[{}]{}", wb.source_path->filename().string(),
                                   sheet ? std::string_view(sheet->name) : std::string_view());
    return Value::text((wb.source_path->parent_path() / leaf).string());
  }
  if (k == "sheetname") return Value::text(sheet ? std::string_view(sheet->name) : "");
  if (k == "color" || k == "parentheses") return number(0);
  if (k == "prefix") return Value::text("");
  return Ev::error(CellError::Value);
}

}  // namespace tabrix::calc::bound
