#pragma once
// Writing a defined name into a cell as one undo step: the nested "cell.set" runs inside a
// "Paste Name" group, so a refusal takes everything back and a success folds into a single
// step however the run is nested.

#include <string_view>

#include "tabrix/engine/cmd/command_specs.hpp"

namespace tabrix::engine::cmd::formulas {

// `cell` is the target's A1 text, `input` the text to enter ("=" and the name).
Result paste_name_body(Session& session, std::string_view cell, std::string_view input);

}  // namespace tabrix::engine::cmd::formulas
