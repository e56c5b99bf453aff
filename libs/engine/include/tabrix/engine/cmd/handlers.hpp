#pragma once
// Handlers of the command table that are built in this library.

#include "tabrix/engine/cmd/command_specs.hpp"

namespace tabrix::engine::cmd::edit {

// "cell.set": {cell?, input, sheet?}: the input as typed into one cell of the active sheet.
Result set_cell(Session& session, const Json& params);
// "edit.undo" / "edit.redo": {steps?}.
Result undo(Session& session, const Json& params);
Result redo(Session& session, const Json& params);

}  // namespace tabrix::engine::cmd::edit
