// Parameters of the sheet-structure and sheet-tab commands, and the records kept as JSON
// text that those commands read (charts, conditional formats, sparklines, pivot reports).
// Whatever the input, every command answers with a result or an error of its own (never a
// failure caught by the pipeline), the pipeline is left idle, the workbook keeps at least one
// sheet and its active sheet, and undo brings the previous snapshot back.

#include <nlohmann/json.hpp>
#include <string>

#include "fuzz_check.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"
#include "tabrix/engine/cmd/sheet.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  using engine::EngineError;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  nlohmann::json params = nlohmann::json::parse(text, nullptr, false);
  if (params.is_discarded()) return 0;

  engine::Session s;
  s.new_workbook();
  {
    model::Workbook& wb = s.docs[0].workbook_mut();
    model::Sheet& sh = *wb.sheet_mut(0);
    for (std::uint32_t r = 0; r < 6; ++r) sh.cells.set(r, 0, model::Cell(core::Value::number(r)));
    sh.merges.push_back(*core::RangeRef::parse("B2:C3"));
    // The input also stands as every kept record the shifter and rewriter read.
    const std::string kept = params.dump();
    sh.charts.push_back(model::Chart{kept});
    sh.cond_formats.push_back(model::CondFormat{kept});
    sh.sparklines.push_back(model::Sparkline{kept});
    model::PivotTable pivot;
    pivot.json = kept;
    sh.pivots.push_back(pivot);
    sh.shapes.push_back(model::Shape{kept});
    wb.sheets.push_back(core::Shared<model::Sheet>::make("Two"));
  }
  const char* ids[] = {"home.insertRows",    "home.insertColumns", "home.deleteRows",
                       "home.deleteColumns", "sheet.moveColumns",  "home.insertCells",
                       "home.deleteCells",   "home.insertSheet",   "home.deleteSheet",
                       "sheet.rename",       "sheet.move",         "sheet.tabColor",
                       "sheet.hide",         "sheet.unhide",       "sheet.activate",
                       "sheet.next",         "sheet.previous"};
  for (const char* id : ids) {
    const engine::WorkbookRef before = s.docs[0].workbook;
    auto r = s.execute_input(id, params);
    FUZZ_CHECK(r || r.error().kind != EngineError::Kind::Internal,
               std::string(id) + " failed inside: " + r.error().text() + " for " +
                   tabrix::fuzz::escaped(text));
    FUZZ_CHECK(s.depth == 0 && s.frames.empty() && s.groups.empty(),
               "the pipeline left a run open");
    const model::Workbook& wb = *s.docs[0].workbook;
    FUZZ_CHECK(!wb.sheets.empty() && wb.active_sheet < wb.sheets.size(),
               std::string(id) + " left no active sheet");
    // Switching sheets is no edit and leaves no undo step.
    const bool edits = engine::cmd::find_command(id)->changes_document;
    if (r && edits && !s.docs[0].workbook.same(before)) {
      auto undone = s.execute_input("edit.undo", nlohmann::json::object());
      FUZZ_CHECK(undone && s.docs[0].workbook.same(before), std::string(id) + " did not undo");
    }
  }
  return 0;
}
