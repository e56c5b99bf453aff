#pragma once
// What the families of evaluator-bound functions share between their files. Each family
// lists its entries beside its functions (see bound.hpp); argument counts are checked there,
// before any argument is evaluated, so a call with a wrong count evaluates nothing.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "bound.hpp"
#include "tabrix/calc/eval.hpp"

namespace tabrix::calc::bound {

using Args = std::span<const Expr>;

// The upper-case name when the argument is a bare function name: a plain name that no
// local binding or visible defined name takes and that the registry knows.
std::optional<std::string> function_by_name(Evaluator& ev, const Expr& e);

// The area's far corner pulled in to its sheet's used range (never before its first cell);
// an empty sheet leaves the first cell, and an area on no sheet of the workbook stays.
core::RangeRef clip_to_used(Host& host, const Area& area);
// An area of whole columns or whole rows clipped to its sheet's used range (an empty sheet
// leaves the first cell); any other area, or one on no sheet of the workbook, unchanged.
core::RangeRef trim_lines(Host& host, const Area& area);

// CELL(info_type, [reference]).
Ev cell_info(Evaluator& ev, Args a);

// A number truncated toward zero as a signed 64-bit integer: NaN 0, saturating beyond.
std::int64_t trunc_i64(double x) noexcept;
// The index-integer rule of INDEX positions: the value as a number (empty 0, booleans 1 and
// 0, texts read as typed numbers in the 1900 system, arrays by their first element), then
// truncated as `trunc_i64`.
std::expected<std::int64_t, CellError> index_int(const Value& v);

// A value as an array: an array as it is, any other value 1 x 1.
Value as_array(Value v);

}  // namespace tabrix::calc::bound
