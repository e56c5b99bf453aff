#pragma once
// Handlers of the command table that are built in this library.

#include "tabrix/engine/cmd/command_specs.hpp"

namespace tabrix::engine::cmd::edit {

// "cell.enter": direct entry from the in-cell editor; may grow an adjacent table.
Result direct_entry(Session& session, const Json& params);
// "cell.editText": like "cell.set", keeping the rich-text runs of the unchanged characters.
Result cell_edit_text(Session& session, const Json& params);
// "edit.beginEdit": asks the interface to open the in-cell editor.
Result begin_edit(Session& session, const Json& params);
// "edit.undo" / "edit.redo": {steps?}.
Result undo(Session& session, const Json& params);
Result redo(Session& session, const Json& params);

// The Clear menu: "all", "formats", "contents" (Delete), "comments" and "hyperlinks".
Result clear_all(Session& session, const Json& params);
Result clear_formats(Session& session, const Json& params);
Result clear_contents(Session& session, const Json& params);
Result clear_comments(Session& session, const Json& params);
Result clear_hyperlinks(Session& session, const Json& params);

namespace cell {
// "cell.set": {cell?, input (or value), sheet?, array?}: typed entry, also array entry.
Result cell_set(Session& session, const Json& params);
// "range.setValues": {range?, values, parse?}.
Result range_set_values(Session& session, const Json& params);
// "range.fill": {range?, input}: the same input into every cell, relative formulas shifted.
Result range_fill(Session& session, const Json& params);
}  // namespace cell

}  // namespace tabrix::engine::cmd::edit
