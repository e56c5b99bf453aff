#pragma once
// Helpers the structural commands share between their files.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "tabrix/engine/cmd/sheet.hpp"
#include "tabrix/formula/expr.hpp"

namespace tabrix::model {
struct Sheet;
struct Workbook;
}  // namespace tabrix::model

namespace tabrix::engine::cmd::sheet::detail {

// A formula text mapped through `f` when it parses: the printed result (without "="), or
// nothing when it does not parse or, with `only_changed`, when the tree stays as it was.
std::optional<std::string> map_formula_text(std::string_view text,
                                            const std::function<formula::Expr(formula::Expr)>& f,
                                            bool only_changed);

// Every cell formula of the workbook whose tree `changes(tree, own sheet name)` says moves,
// replaced by `apply(tree, own)`, keeping the array range (mapped by `array` on the edited
// sheet) and both flags. Sheets without a changed formula stay shared.
struct CellMapping {
  std::function<bool(const formula::Expr&, std::string_view own)> changes;
  std::function<formula::Expr(formula::Expr, std::string_view own)> apply;
  std::function<std::optional<core::RangeRef>(core::RangeRef)> array;  // empty: arrays stay
  std::string_view edited;
};
void rewrite_cells(model::Workbook& wb, const CellMapping& mapping);

// The rewrite of everything but the cell formulas for one edit.
void rewrite_texts(model::Workbook& wb, std::string_view edited, const Edit& edit);

// The query outputs and loads and the pivot sources for one edit (the part of `rewrite`
// after `rewrite_all_formulas`).
void rewrite_stored(model::Workbook& wb, std::string_view edited, const Edit& edit);

// Every cell formula for the deletion of `blocks` (descending, apart) of one axis.
void rewrite_cells_deleted(model::Workbook& wb, std::string_view edited, Axis axis,
                           std::span<const Span> blocks);

// The line a deleted or inserted line lands on, or nothing when it is deleted or pushed off
// the grid.
std::optional<std::uint32_t> map_line(std::uint32_t line, Axis axis, std::uint32_t start,
                                      std::uint32_t count, bool inserting);

// Every drawing object's anchor (charts, pictures, shapes, 3D models), written back when
// `f` changes it.
void for_each_anchor(model::Sheet& sheet, const std::function<void(model::Anchor&)>& f);

}  // namespace tabrix::engine::cmd::sheet::detail
