#pragma once
// Typed input becomes a cell here and nowhere else: cell entry, paste and replace all call
// `input_to_cell`, always on the workbook copy of their transaction, so that a style it
// interns (an implied date format, wrapping for a line feed) lands in that copy and goes
// away with it when the transaction is refused.
//
// The order of the checks is the user-visible rule and must not be reshuffled: a "@" cell
// keeps anything as text, then "=" starts a formula, then a sign followed by a letter or "("
// (-A1, +SUM(…)) starts one too, and only then is the text read as a typed value. -5 and
// "- 5" are therefore values or text, never formulas.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"

namespace tabrix::formula {
class Expr;
}
namespace tabrix::model {
class Cell;
struct Sheet;
struct Workbook;
}  // namespace tabrix::model

namespace tabrix::engine::cmd::edit::cell {

// An absent cell means nothing stays at the address: the caller removes what is stored.
using Converted = std::expected<std::optional<model::Cell>, EngineError>;

Converted input_to_cell(std::string_view input, std::size_t sheet, std::uint32_t row,
                        std::uint32_t col, model::Workbook& wb);

// A command parameter as typed text: null is empty, booleans TRUE/FALSE, numbers as the
// JSON writer prints them, strings unchanged, arrays and objects their compact JSON.
std::string json_to_input(const Json& value);

// The first call of a registered function with too few or too many arguments (more than
// 255 is too many for every function): "SUM has too many arguments. Use SUM(…)".
std::expected<void, EngineError> check_arg_counts(const formula::Expr& expr);

// The style a new value at the address starts from: the stored cell's, else the row's,
// else the column's, else 0 (also for a sheet past the last one).
std::uint32_t current_style(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                            std::uint32_t col);

// `style`, or a copy of it that wraps text when `text` holds a line feed and it does not.
std::uint32_t wrap_for_line_feed(model::Workbook& wb, std::uint32_t style, std::string_view text);

}  // namespace tabrix::engine::cmd::edit::cell

namespace tabrix::engine::cmd::edit {

// The rows of `range` that an active filter (an AutoFilter or a table filter with criteria)
// hides, ascending. Rows hidden by hand outside every filtered span are not included.
std::vector<std::uint32_t> filtered_rows(const model::Sheet& sheet, core::RangeRef range);

}  // namespace tabrix::engine::cmd::edit
