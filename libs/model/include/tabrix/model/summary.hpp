#pragma once
// What document inspection and the AI request context say about a sheet. Both hand these to
// readers outside the program (a person reading a result, a model reading a prompt), so they
// are JSON document trees, written with their members in ascending byte order, and they
// never fail: every member is a count, a text, a boolean, null or an address text.
//
// Addresses are range texts (A1:C10, C:C, 5:5) and cell texts (B3). The inspection summary
// counts spill areas into the used range, because that is what the user sees filled; the AI
// entry counts stored cells only, because that is what formulas and edits can address.
//
// The summaries of charts, pivot reports, slicers and 3D models, and the AI context's
// nearby-cell and pivot entries, are not built here: their records are not modelled in this
// library yet, so the sheet summary leaves out "charts", "models3d", "pivots" and "slicers"
// rather than report an empty list for a sheet that has them.

#include <nlohmann/json_fwd.hpp>

#include "tabrix/model/color_resolve.hpp"

namespace tabrix::model {

struct Sheet;
struct Table;

// {"columns", "name", "range", "style", "totals"}.
void table_summary(const Table& table, nlohmann::json& out);

// The sheet's own members ("tabColor" is "#RRGGBB" resolved against the theme, null for
// no tab colour or an automatic one): "autofilter", "cells", "chartSheet", "comments",
// "conditionalFormats", "freeze", "images", "merges", "name", "protected", "shapes",
// "tabColor", "tables", "usedRange", "validations", "visibility" and "zoom".
void sheet_summary(const Sheet& sheet, ThemeColors theme, nlohmann::json& out);

// {"name", "usedRange"}: the stored cells' range, spill areas left out.
void ai_sheet_entry(const Sheet& sheet, nlohmann::json& out);

}  // namespace tabrix::model
