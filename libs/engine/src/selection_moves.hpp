#pragma once
// What the selection commands and Go To share inside this library.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <limits>
#include <nlohmann/json.hpp>

#include "tabrix/core/addr.hpp"
#include "tabrix/engine/error.hpp"

namespace tabrix::model {
struct Sheet;
struct Workbook;
}  // namespace tabrix::model

namespace tabrix::engine {
class Session;
struct DocState;
struct Selection;
}  // namespace tabrix::engine

namespace tabrix::engine::selection_moves {

// Adds without wrapping, so a step of any size lands on the grid's edge after clamping.
inline std::int64_t add_sat(std::int64_t a, std::int64_t b) {
  std::int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out))
    return b > 0 ? std::numeric_limits<std::int64_t>::max()
                 : std::numeric_limits<std::int64_t>::min();
  return out;
}

struct ActiveSheet {
  DocState* doc;
  const model::Sheet* sheet;
  std::size_t index;
};

// The active document and its active sheet; "no workbook open" when either is missing.
std::expected<ActiveSheet, EngineError> active_sheet(Session& session);
// On a protected sheet, whether its selection flags let the cell become active.
bool selectable(const model::Workbook& wb, const model::Sheet& sheet, core::CellRef at);
// {"active", "selection"}.
nlohmann::json moved(const Selection& selection);

}  // namespace tabrix::engine::selection_moves
