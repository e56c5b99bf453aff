#pragma once
// What the paste of cut cells and every structural edit share: one pass that points the
// references of the whole workbook at where the cells went.

#include <string_view>

#include "tabrix/formula/adjust.hpp"

namespace tabrix::model {
struct Workbook;
}

namespace tabrix::engine::cmd::edit::paste_special {

// Applies `formula::adjust` for an edit of the sheet `edited` to every cell formula of every
// sheet (an array formula's range on that sheet moves by the same rule), the defined names,
// the chart texts and the sparkline sources. Conditional formats, validations and table
// columns are the feature shifter's. A sheet none of whose formulas change stays shared.
void rewrite_all_formulas(model::Workbook& wb, std::string_view edited, const formula::Edit& edit);

}  // namespace tabrix::engine::cmd::edit::paste_special
