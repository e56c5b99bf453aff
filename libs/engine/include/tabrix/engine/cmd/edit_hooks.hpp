#pragma once
// What cell entry needs of the table, filter and window commands, under their owners' names.
// The adjacent-table growth belongs to the table commands; until they are built it is a
// hook that does nothing, replaceable so that entry can be tested against a double.

#include <cstddef>
#include <cstdint>
#include <expected>

#include "tabrix/core/shared.hpp"
#include "tabrix/engine/error.hpp"

namespace tabrix::model {
struct Sheet;
struct Workbook;
}  // namespace tabrix::model

namespace tabrix::engine::cmd::insert::table_edit {

// The cell holds a value, formula, rich text or error detail, or has an in-cell picture, a
// comment or a hyperlink.
bool occupied(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col);

namespace adjacent {
using GrowFn = std::expected<void, EngineError> (*)(model::Workbook&, std::size_t sheet,
                                                    std::uint32_t row, std::uint32_t col);
// Lets the one eligible table the cell adjoins take it in.
std::expected<void, EngineError> grow(model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                                      std::uint32_t col);
// Replaces what `grow` runs; returns the previous function. For tests and the table module.
GrowFn set_grow(GrowFn fn) noexcept;
}  // namespace adjacent

}  // namespace tabrix::engine::cmd::insert::table_edit

namespace tabrix::engine::cmd::data::filter {

// A cell with content right below the AutoFilter range, within its columns, extends it by
// that row (unless a table has exactly the filter's range: the table owns that filter).
void grow_autofilter(model::Sheet& sheet, std::uint32_t row, std::uint32_t col);

}  // namespace tabrix::engine::cmd::data::filter

namespace tabrix::engine::cmd::extra::window {

// The Watch Window list (the hidden name "_pv_watch") of `previous`, carried into `current`
// (removed there when `previous` has none), so stepping through history never changes it.
// `current` is copied only when the lists differ.
void keep_watch_list(const model::Workbook& previous, core::Shared<model::Workbook>& current);

}  // namespace tabrix::engine::cmd::extra::window

namespace tabrix::model {
class StyleTable;
}

namespace tabrix::engine::cmd::extra::cells {

// The cell shows an in-cell checkbox: the style in effect there has the code "checkbox".
bool is_checkbox_cell(const model::StyleTable& styles, const model::Sheet& sheet,
                      std::uint32_t row, std::uint32_t col);

}  // namespace tabrix::engine::cmd::extra::cells
