#pragma once
// The JSON form of a selection: {"active", "anchor", "ranges"} with cells as A1 texts.

#include <nlohmann/json.hpp>

#include "tabrix/engine/selection.hpp"

namespace tabrix::engine {

nlohmann::json selection_json(const Selection& selection);

}  // namespace tabrix::engine
