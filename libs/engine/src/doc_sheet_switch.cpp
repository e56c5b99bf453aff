#include "tabrix/engine/doc_state.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {

void DocState::wb_switch_sheet(std::size_t index) {
  const model::Workbook& wb = *workbook;
  if (index >= wb.sheets.size() || index == wb.active_sheet) return;
  if (sheet_selections.size() < wb.sheets.size())
    sheet_selections.resize(wb.sheets.size(), Selection::at({0, 0}));
  const std::size_t leaving = wb.active_sheet;
  if (leaving < sheet_selections.size()) sheet_selections[leaving] = selection;
  // Switching sheets is not an edit: a document without unsaved changes keeps none.
  const bool was_clean = !is_dirty();
  workbook_mut().active_sheet = index;
  if (was_clean) saved = workbook;
  selection = sheet_selections[index];
}

}  // namespace tabrix::engine
