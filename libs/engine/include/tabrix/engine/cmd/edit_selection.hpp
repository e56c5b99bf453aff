#pragma once
// The commands that only move the selection of the active document's active sheet, and Go
// To. None of them changes a cell or marks a document as changed; a sheet switch keeps a
// saved document saved (`DocState::wb_switch_sheet`).

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"

namespace tabrix::model {
struct Workbook;
struct DefinedName;
}  // namespace tabrix::model

namespace tabrix::engine::cmd::edit::selection {

// {range | cell, active?, sheet?} → {"selection", "active"}.
Result selection_set(Session& session, const Json& params);
// {dr, dc, extend?, jump?} → {"selection", "active"}; a blocked move answers the selection
// it left in place.
Result selection_move(Session& session, const Json& params);
// {forward?, byRow?} → {"active"}: Enter and Tab inside the selection.
Result selection_next(Session& session, const Json& params);
// The current region first, then the whole sheet → {"selection"}.
Result select_all(Session& session, const Json& params);
Result select_region(Session& session, const Json& params);
Result select_row(Session& session, const Json& params);
Result select_col(Session& session, const Json& params);

}  // namespace tabrix::engine::cmd::edit::selection

namespace tabrix::engine::cmd::edit::go_to {

// Ranges on one sheet, and whether a defined name or a table led to them.
struct Areas {
  std::size_t sheet = 0;
  std::vector<core::RangeRef> ranges;
  bool by_name = false;
};

inline constexpr std::size_t kMaxAreas = 2000;
inline constexpr std::size_t kMaxNameDepth = 8;
inline constexpr std::uint64_t kMaxSpecialCells = 4'000'000;

// {reference | range, record?} selects; {list: true} → {"names", "recent"}.
Result go_to(Session& session, const Json& params);
// {kind} → {"count", "selection"}.
Result go_to_special(Session& session, const Json& params);

// One part of a reference list: a range (sheet-qualified or not), a defined name, a
// sheet-level name after its sheet, or a table name.
std::optional<Areas> go_to_target(const model::Workbook& wb, std::size_t sheet,
                                  std::string_view text, std::size_t depth);
std::optional<Areas> name_areas(const model::Workbook& wb, const model::DefinedName& name,
                                std::size_t sheet, std::size_t depth);
// The names the Go To dialog offers for the active sheet, sorted.
std::vector<std::string> go_to_names(const model::Workbook& wb, std::size_t sheet);
// Cut at commas outside single quotes and parentheses; parts trimmed, empty ones kept.
std::vector<std::string_view> reference_parts(std::string_view text);

}  // namespace tabrix::engine::cmd::edit::go_to

namespace tabrix::engine::cmd::edit {

// Cells into rectangles by vertical runs only (column-major), at most 2000.
std::vector<core::RangeRef> coalesce(std::vector<core::CellRef> cells);

}  // namespace tabrix::engine::cmd::edit
