#pragma once
// The JSON form of a selection: {"active", "anchor", "ranges"}, cells as {"row", "col"}
// objects and ranges as {"start", "end"} objects, all zero-based.

#include <nlohmann/json.hpp>
#include <string>

#include "tabrix/engine/selection.hpp"

namespace tabrix::engine {

// As a value tree (keys sorted, like every JSON value of the engine).
nlohmann::json selection_json(const Selection& selection);
// As compact text with the keys in record order: "active", "anchor", "ranges"; "row"
// before "col"; "start" before "end".
void append_selection_json(std::string& out, const Selection& selection);

}  // namespace tabrix::engine
