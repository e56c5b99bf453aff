// The command table rows, module by module in registry order.
// clang-format off
#include <string_view>
#include <vector>

#include "tabrix/engine/cmd/command_specs.hpp"
#include "tabrix/engine/cmd/edit_clipboard.hpp"
#include "tabrix/engine/cmd/edit_find.hpp"
#include "tabrix/engine/cmd/edit_selection.hpp"
#include "tabrix/engine/cmd/file.hpp"
#include "tabrix/engine/cmd/format.hpp"
#include "tabrix/engine/cmd/handlers.hpp"
#include "tabrix/engine/cmd/inspect.hpp"
#include "tabrix/engine/cmd/scripts.hpp"
#include "tabrix/engine/cmd/sheet.hpp"

namespace tabrix::engine::cmd {
namespace {

constexpr std::string_view kMenu0[] = {"Picture Format", "Adjust"};
constexpr std::string_view kMenu1[] = {"Edit"};
constexpr std::string_view kMenu2[] = {"Home", "Editing", "Find & Select"};
constexpr std::string_view kMenu3[] = {"Home", "Clipboard"};
constexpr std::string_view kMenu4[] = {"Home", "Editing", "Clear"};
constexpr std::string_view kMenu5[] = {"Home", "Editing", "Fill"};
constexpr std::string_view kMenu6[] = {"Data", "Analysis"};
constexpr std::string_view kMenu7[] = {"Data", "Forecast"};
constexpr std::string_view kMenu8[] = {"Developer", "Code"};
constexpr std::string_view kMenuScripts[] = {"Automate", "Scripting Tools"};
constexpr std::string_view kMenuSheetInsert[] = {"Home", "Cells", "Insert"};
constexpr std::string_view kMenuSheetDelete[] = {"Home", "Cells", "Delete"};
constexpr std::string_view kMenuSheetFormat[] = {"Home", "Cells", "Format"};
constexpr std::string_view kMenuSheetHide[] = {"Home", "Cells", "Format", "Hide & Unhide"};

}  // namespace

namespace ai {
// 4 rows.
std::vector<CommandSpec> specs() {
  return {
      {"ai.context", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"ai.preview", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"ai.apply", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"ai.discard", "", {}, std::nullopt, "", always, nullptr, false, false},
  };
}
}  // namespace ai

namespace file {
constexpr std::string_view kFile[] = {"File"};
constexpr std::string_view kFileNew[] = {"File", "New"};
constexpr std::string_view kFileInfo[] = {"File", "Info"};
constexpr std::string_view kFileExport[] = {"File", "Export"};
constexpr std::string_view kWindow[] = {"Window"};
// 18 rows.
std::vector<CommandSpec> specs() {
  return {
      {"file.new", "New Workbook", kFile, "Cmd+N", "{sample?: \"budget\"|\"sales\"|\"grades\"}", always, file::new_workbook, true, false},
      {"file.newFromTemplate", "New from Template", kFileNew, std::nullopt, "{name,base64}; creates an independent XLSX/XLSM copy without a source save path; max32 MiB", always, file::new_from_template, true, false},
      {"file.open", "Open\u2026", kFile, "Cmd+O", "{path} | {name, base64}, plus {password} for a password-protected workbook and {csvAsText?: bool} to preserve CSV/TSV/TXT fields without type conversion (qarnc, xlsx, xlsm, xls import, xlsb and ods data import, csv, tsv, txt, json)", always, file::open, true, false},
      {"file.conversation", "Workbook conversation", {}, std::nullopt, "{} reads portable chat; {conversation:{draft,entries,template}} replaces it without executing plans; .qarnc always includes it", has_doc, file::conversation, true, false},
      {"file.rename", "Rename Document", kFileInfo, std::nullopt, "{name:string} document name without extension; preserves format and refuses existing destinations", has_doc, file::rename, true, false},
      {"file.save", "Save", kFile, "Cmd+S", "{path?, password?} (password overrides current encryption; empty removes it; xlsx by default; .qarnc retains native workbook and conversation; .xls/.xlsb native export, .csv/.tsv/.json/.html/.pdf by extension; native binary export validates supported features before writing)", has_doc, file::save, true, false},
      {"file.saveAs", "Save As\u2026", kFile, "Cmd+Shift+S", "{path, password?} (.qarnc always includes conversation; .xlsx/.xlsm/.xltx/.xltm, .xls/.xlsb native export, .csv, .tsv, .json, .html, or .pdf; native binary export rejects unsupported features before writing)", has_doc, file::save_as, true, false},
      {"file.legacySource", "Original Legacy Workbook", kFileInfo, std::nullopt, "{format?:xls,include_data?:false} returns available, originalOnly, bytes, sha256 and optional base64 of the immutable original XLS (max32 MiB); not the current edited workbook; never executes or applies archived content", has_doc, file::legacy_source, false, false},
      {"file.saveBytes", "Encode Workbook", {}, std::nullopt, "{format?: qarnc|xlsx|xlsm|xltx|xltm|xls|xlsb|csv|tsv|json|html, password?} \u2192 {base64,encrypted,warnings}; native binary export rejects unsupported features without changing the document", has_doc, file::save_bytes, false, false},
      {"file.encryption", "Encrypt with Password", kFileInfo, std::nullopt, "{} queries; {password, confirmPassword?} encrypts future OOXML or .qarnc saves; {remove:true} removes encryption. Passwords stay only in this session.", has_doc, file::encryption, false, false},
      {"file.close", "Close", kFile, "Cmd+W", "{force?: bool, document?: bool}; closes this window, or all linked windows when document=true; the last dirty view needs confirmation", has_doc, nullptr, true, false},
      {"file.exportCsv", "Export as CSV", kFileExport, std::nullopt, "{path, sheet?, values?: bool} \u2192 {path, bytes}: writes the cells as displayed, like Excel's Save As CSV; `values: true` writes raw values instead (full-precision numbers, ISO 8601 dates and times, TRUE/FALSE)", has_doc, file::export_csv, true, false},
      {"file.exportHtml", "Save as Web Page", kFileExport, std::nullopt, "{path}", has_doc, file::export_html, true, false},
      {"file.properties", "Properties", kFile, std::nullopt, "{title?, subject?, author?, company?, keywords?, description?}", has_doc, nullptr, true, true},
      {"file.options", "Options", kFile, std::nullopt, "{} \u2192 {calculation: {mode, iterative, maxIterations, maxChange}} for the active workbook (the interface opens File \u203a Options; change settings with their own commands, e.g. formulas.calculationOptions, view.theme, app.language.set)", always, nullptr, false, false},
      {"window.activate", "Switch Window", kWindow, std::nullopt, "{window} | {doc} | {index}; stable window/workbook ID or legacy view position", has_doc, nullptr, true, false},
      {"window.close", "Close Window", kWindow, std::nullopt, "{window?,doc?,index?,force?:bool}; closes the named or active window, preserving other views and confirming unsaved work in the last view", has_doc, nullptr, true, false},
      {"window.list", "Windows", kWindow, std::nullopt, "{} \u2192 [{window,doc,index,title,dirty,active,hidden}]; stable window and shared workbook IDs", always, nullptr, false, false},
  };
}
}  // namespace file

namespace objects {
// 20 rows.
std::vector<CommandSpec> specs() {
  return {
      {"drawing.nativeInspect", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"drawing.nativeStructure", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"diagram.nativeStructure", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"drawing.nativeSet", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"diagram.nativeSetNode", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"diagram.nativeInspect", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"diagram.convert", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"nativeShape.set", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.diagram", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"diagram.set", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"diagram.setNode", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"diagram.delete", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"diagram.inspect", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"insert.wordArt", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"wordArt.set", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"wordArt.inspect", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"wordArt.presets", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"wordArt.styles", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"insert.equation", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"equation.set", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace objects

// Rows the assembly writes itself (6).
static std::vector<CommandSpec> assembly_rows_0() {
  return {
      {"picture.inspect", "Inspect Picture", {}, std::nullopt, "{id,sheet?}; native corrections, appearance, original MIME and editable status", has_doc, nullptr, false, false},
      {"picture.replace", "Replace Picture", kMenu0, std::nullopt, "{id,sheet?,base64}; replace image bytes, preserving object id, position, size, crop and native effects; maximum 10 MB", has_doc, nullptr, true, true},
      {"picture.format", "Format Picture", kMenu0, std::nullopt, "{id,sheet?,brightness?:-100..100,contrast?:-100..100,sharpness?:-100..100,saturation?:0..400,temperature?:1500..11500,transparency?:0..100,border?:null|{color:[r,g,b],width,transparency},shadow?:null|{color,transparency,blur,angle,distance},glow?:null|{color,transparency,radius},reflection?:null|{transparency,size,distance,blur},softEdge?:0..100,reset?:bool}; native Office effects; original bytes retained; values in percent/points/degrees", has_doc, nullptr, true, true},
      {"shape.presets", "Shape Presets", {}, std::nullopt, "{}; complete catalog, categories and adjustment defaults", has_doc, nullptr, false, false},
      {"shape.set", "Edit Shape", {}, std::nullopt, "{id, preset?, adjustments?:[number,...], text?, fill?, line?, width?, height?, fontSize?, bold?, italic?, rotation?:degrees, flipH?, flipV?}; basic and preset shapes, retaining their existing geometry unless preset is supplied", has_doc, nullptr, true, true},
      {"shape.inspect", "Inspect Shape", {}, std::nullopt, "{id}; editable geometry, text and format", has_doc, nullptr, false, false},
  };
}

namespace model3d {
// 9 rows.
std::vector<CommandSpec> specs() {
  return {
      {"model3d.presets", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"insert.model3d", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"model3d.inspect", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"model3d.transform", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"model3d.rotate", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"model3d.resetView", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"model3d.fit", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"model3d.view", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"model3d.color", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace model3d

namespace external {
// 6 rows.
std::vector<CommandSpec> specs() {
  return {
      {"data.externalInspect", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.externalRefresh", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"data.externalImport", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"data.externalApply", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"data.externalClear", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"data.externalLanguage", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
  };
}
}  // namespace external

namespace edit {
// 37 rows.
std::vector<CommandSpec> specs() {
  return {
      {"cell.enter", "Enter Cell and Extend Adjacent Table", {}, std::nullopt, "{cell?, input, sheet?, preserveRuns?: bool}: direct single-cell entry; extends one eligible adjacent table", has_doc, edit::direct_entry, true, true},
      {"cell.set", "Enter Cell", {}, std::nullopt, "{cell?: \"B2\", input: \"text, number or =formula\", sheet?, array?: bool}", has_doc, edit::cell::cell_set, true, true},
      {"cell.editText", "Edit Cell Text", {}, std::nullopt, "{cell?: \"B2\", input: string, sheet?}: edit existing text, preserving unchanged rich runs; inserted text inherits the left run (right run at start); formulas/numbers use normal entry; cell.set replaces all runs", has_doc, edit::cell_edit_text, true, true},
      {"range.setValues", "Set Values", {}, std::nullopt, "{range?: \"A1\", values: [[...]] (rows of numbers/strings/bools/null; strings starting with = are formulas), parse?: bool (default true: a string goes through typed input, so \"05.04.2026\" becomes a date and \"2.500\" a number, by en-US rules; false stores every other string as the text it is, so a dd.mm.yyyy date or a thousands separator survives)}", has_doc, edit::cell::range_set_values, true, true},
      {"range.fill", "Fill Range With Input", {}, "Ctrl+Enter", "{range?, input}: enters the same input in every selected cell (relative formulas adjust)", has_doc, edit::cell::range_fill, true, true},
      {"selection.set", "Select", {}, std::nullopt, "{range: \"A1:B2,D4\" | cell, active?: \"A1\", sheet?}", has_doc, edit::selection::selection_set, true, false},
      {"selection.move", "Move Selection", {}, std::nullopt, "{dr, dc, extend?: bool, jump?: bool (Ctrl+arrow), page?: bool}", has_doc, edit::selection::selection_move, true, false},
      {"selection.next", "Next Cell in Selection", {}, std::nullopt, "{forward?: true, byRow?: false} (Enter/Tab inside a selection)", has_doc, edit::selection::selection_next, true, false},
      {"edit.selectAll", "Select All", kMenu1, "Cmd+A", "{} (current region first, then the whole sheet)", has_doc, edit::selection::select_all, true, false},
      {"selection.currentRegion", "Select Current Region", {}, "Ctrl+Shift+8", "{}", has_doc, edit::selection::select_region, true, false},
      {"selection.row", "Select Entire Row", {}, "Shift+Space", "{}", has_doc, edit::selection::select_row, true, false},
      {"selection.column", "Select Entire Column", {}, "Ctrl+Space", "{}", has_doc, edit::selection::select_col, true, false},
      {"edit.goTo", "Go To…", kMenu2, "Ctrl+G", "{reference: \"B5\" | \"Sheet2!A1:C3\" | name | \"Sheet2!Name\" | \"B14:C22,F19:G30\" | \"Price, Type\", record?: bool} (record: keep a reference without names among the recent ones) or {list: true} → {names, recent}", has_doc, edit::go_to::go_to, true, false},
      {"edit.goToSpecial", "Go To Special…", kMenu2, std::nullopt, "{kind: blanks|constants|formulas|comments|lastCell|currentRegion|visible|conditionalFormats|dataValidation|errors|numbers|text}", has_doc, edit::go_to::go_to_special, true, false},
      {"edit.undo", "Undo", kMenu1, "Cmd+Z", "{steps?: 1}", can_undo, edit::undo, true, false},
      {"edit.redo", "Redo", kMenu1, "Cmd+Y", "{steps?: 1}", can_redo, edit::redo, true, false},
      {"edit.copy", "Copy", kMenu3, "Cmd+C", "{range?, html?: bool} → {range, text, html?} (html: a styled HTML table, only when requested and small enough)", has_doc, edit::clipboard::copy, true, false},
      {"edit.cut", "Cut", kMenu3, "Cmd+X", "{range?, html?: bool} → {range, text, html?} (html: a styled HTML table, only when requested and small enough)", has_doc, edit::clipboard::cut, true, false},
      {"edit.paste", "Paste", kMenu3, "Cmd+V", "{sheet?: name|index, at?: \"C3\", text?: \"tab-separated text from the system clipboard\", html?: \"the clipboard's HTML flavour; cells the source recorded as numbers (x:num, sdval) stay numbers\"}", has_doc, edit::clipboard::paste, true, true},
      {"edit.pasteSpecial", "Paste Special…", kMenu3, "Ctrl+Cmd+V", "{at?, sheet?, what?: all|formulas|values|formats|comments|validation|allExceptBorders|columnWidths|formulasAndNumberFormats|valuesAndNumberFormats, operation?: none|add|subtract|multiply|divide, skipBlanks?, transpose?, link?} (cut: plain move to a fitting, visible destination)", has_clipboard, edit::paste_special::paste_special, true, true},
      {"edit.clearClipboard", "Cancel Copy", {}, "Escape", "{}", has_doc, edit::clipboard::clear_clipboard, true, false},
      {"edit.clearAll", "Clear All", kMenu4, std::nullopt, "{range?}", has_doc, edit::clear_all, true, true},
      {"edit.clearFormats", "Clear Formats", kMenu4, std::nullopt, "{range?}", has_doc, edit::clear_formats, true, true},
      {"edit.clearContents", "Clear Contents", kMenu4, "Delete", "{range?}", has_doc, edit::clear_contents, true, true},
      {"edit.clearComments", "Clear Comments and Notes", kMenu4, std::nullopt, "{range?}", has_doc, edit::clear_comments, true, true},
      {"edit.clearHyperlinks", "Clear Hyperlinks", kMenu4, std::nullopt, "{range?}", has_doc, edit::clear_hyperlinks, true, true},
      {"edit.fillDown", "Fill Down", kMenu5, "Cmd+D", "{range?}", has_doc, nullptr, true, true},
      {"edit.fillRight", "Fill Right", kMenu5, "Cmd+R", "{range?}", has_doc, nullptr, true, true},
      {"edit.fillUp", "Fill Up", kMenu5, std::nullopt, "{range?}", has_doc, nullptr, true, true},
      {"edit.fillLeft", "Fill Left", kMenu5, std::nullopt, "{range?}", has_doc, nullptr, true, true},
      {"edit.autoFill", "AutoFill", {}, std::nullopt, "{source: \"A1:A2\", target: \"A1:A10\", mode?: series|alternate|copy|formats|values|extend|days|weekdays|months|years}: the fill-handle drag (alternate = Ctrl+drag: a lone number counts up, any other series copies; values = Fill Without Formatting: the series, targets keep their formats; extend = Fill Series: the series, and a lone number counts up; days, weekdays, months, years = Fill Days, Fill Weekdays, Fill Months, Fill Years: dates step by one unit, or by the difference between the first two dates in that unit, and weekdays skip Saturday and Sunday)", has_doc, nullptr, true, true},
      {"edit.fillSeries", "Series…", kMenu5, std::nullopt, "{range?, direction?: columns|rows, type?: linear|growth|date|autofill, step?: 1, stop?, dateUnit?: day|weekday|month|year}", has_doc, nullptr, true, true},
      {"edit.flashFill", "Flash Fill", kMenu5, "Ctrl+E", "{range?}", has_doc, nullptr, true, true},
      {"edit.find", "Find…", kMenu2, "Cmd+F", "{what, matchCase?, wholeCell?, lookIn?: formulas|values, byColumns?, all?: bool, within?: sheet|workbook}", has_doc, edit::find::find, true, false},
      {"edit.replace", "Replace…", kMenu2, "Ctrl+H", "{what, with, matchCase?, wholeCell?, all?: true, within?: sheet|workbook}", has_doc, edit::find::replace, true, true},
      {"edit.formatPainter", "Format Painter", kMenu3, std::nullopt, "{sticky?: bool} — first call picks up the selection's formats; with {apply: \"C3:D4\"} pastes them", has_doc, nullptr, true, true},
      {"edit.beginEdit", "Edit Cell", {}, "F2", "{}", has_doc, edit::begin_edit, true, false},
  };
}
}  // namespace edit

namespace sheet {
// 18 rows.
std::vector<CommandSpec> specs() {
  return {
      {"home.insertRows", "Insert Sheet Rows", kMenuSheetInsert, "Ctrl+Shift+=", "{rows?: \"3:5\", count?}", has_doc, sheet::insert_rows, true, true},
      {"home.insertColumns", "Insert Sheet Columns", kMenuSheetInsert, std::nullopt, "{cols?: \"B:C\"}", has_doc, sheet::insert_columns, true, true},
      {"home.deleteRows", "Delete Sheet Rows", kMenuSheetDelete, "Cmd+-", "{rows?}", has_doc, sheet::delete_rows, true, true},
      {"home.deleteColumns", "Delete Sheet Columns", kMenuSheetDelete, std::nullopt, "{cols?}", has_doc, sheet::delete_columns, true, true},
      {"sheet.moveColumns", "Move Columns", {}, std::nullopt, "{cols?: \"B:C\", before: zero-based column index}", has_doc, sheet::move_columns, true, true},
      {"home.insertCells", "Insert Cells\u2026", kMenuSheetInsert, std::nullopt, "{range?, shift: right|down|row|column}", has_doc, sheet::insert_cells, true, true},
      {"home.insertCopiedCells", "Insert Copied Cells", kMenuSheetInsert, std::nullopt, "{at?: \"B3\", shift?: down|right}: inserts the copied cells at `at` (the active cell) and pastes them there. Whole copied rows or columns insert whole rows or columns; other blocks shift the cells at `at` down (default) or right. A cut of whole rows or columns moves them (Insert Cut Cells)", has_clipboard, sheet::insert_copied_cells, true, true},
      {"home.deleteCells", "Delete Cells\u2026", kMenuSheetDelete, std::nullopt, "{range?, shift: left|up|row|column}", has_doc, sheet::delete_cells, true, true},
      {"home.insertSheet", "Insert Sheet", kMenuSheetInsert, "Shift+F11", "{name?, before?: index}", has_doc, sheet::tabs::insert_sheet, true, true},
      {"home.deleteSheet", "Delete Sheet", kMenuSheetDelete, std::nullopt, "{sheet?}", has_doc, sheet::tabs::delete_sheet, true, true},
      {"sheet.rename", "Rename Sheet", kMenuSheetFormat, std::nullopt, "{sheet?, name}", has_doc, sheet::tabs::rename_sheet, true, true},
      {"sheet.move", "Move or Copy Sheet\u2026", kMenuSheetFormat, std::nullopt, "{sheet?, to: index, copy?: bool}", has_doc, sheet::tabs::move_sheet, true, true},
      {"sheet.tabColor", "Tab Color", kMenuSheetFormat, std::nullopt, "{sheet?, color: \"#FF0000\"|\"none\"}", has_doc, sheet::tabs::tab_color, true, true},
      {"sheet.hide", "Hide Sheet", kMenuSheetHide, std::nullopt, "{sheet?}", has_doc, sheet::tabs::hide_sheet, true, true},
      {"sheet.unhide", "Unhide Sheet\u2026", kMenuSheetHide, std::nullopt, "{sheet}", has_doc, sheet::tabs::unhide_sheet, true, true},
      {"sheet.activate", "Activate Sheet", {}, std::nullopt, "{sheet: index | name}", has_doc, sheet::tabs::activate, true, false},
      {"sheet.next", "Next Sheet", {}, "Ctrl+PageDown", "{}", has_doc, sheet::tabs::next_sheet, true, false},
      {"sheet.previous", "Previous Sheet", {}, "Ctrl+PageUp", "{}", has_doc, sheet::tabs::previous_sheet, true, false},
  };
}
}  // namespace sheet

namespace insert {
// 43 rows.
std::vector<CommandSpec> specs() {
  return {
      {"insert.table", "", {}, "Cmd+T", "", has_doc, nullptr, true, true},
      {"home.formatAsTable", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.totalRow", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.bandedRows", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.bandedColumns", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.headerRow", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.firstColumn", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.lastColumn", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.style", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.rename", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.convertToRange", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.totalFunction", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.chart", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.recommendedCharts", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.chartRecommendations", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"chart.inspect", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"chart.errorBars", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.view3D", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.set", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.switchRowColumn", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.move", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.delete", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.sparkline", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.picture", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.shape", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.icons", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.textBox", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"shape.setText", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"object.delete", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"object.move", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"object.setAnchorMode", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.link", "", {}, "Cmd+K", "", has_doc, nullptr, true, true},
      {"link.open", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"review.newNote", "", {}, "Shift+F2", "", has_doc, nullptr, true, true},
      {"review.newComment", "", {}, "Cmd+Shift+F2", "", has_doc, nullptr, true, true},
      {"review.replyComment", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"review.resolveComment", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"review.deleteComment", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"review.showNote", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.symbol", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"home.conditionalFormat", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"home.clearRules", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"home.manageRules", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace insert

namespace data {
// 20 rows.
std::vector<CommandSpec> specs() {
  return {
      {"data.sortAscending", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.sortDescending", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.sort", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.filter", "", {}, "Ctrl+Shift+L", "", has_doc, nullptr, true, true},
      {"data.filterBy", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.clearFilter", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.reapply", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.removeDuplicates", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.textToColumns", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.validation", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.validate", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.circleInvalid", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"data.group", "", {}, "Alt+Shift+Right", "", has_doc, nullptr, true, true},
      {"data.ungroup", "", {}, "Alt+Shift+Left", "", has_doc, nullptr, true, true},
      {"data.hideDetail", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.showDetail", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.showLevels", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.outlineSettings", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.subtotal", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.flashFill", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace data

namespace model {
// 10 rows.
std::vector<CommandSpec> specs() {
  return {
      {"data.modelColumn", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.modelTable", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.modelMeasure", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.modelRelationship", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.modelKpi", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.modelRemove", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.modelInspect", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.daxQuery", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.modelQuery", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.modelReport", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace model

namespace xmla {
// 4 rows.
std::vector<CommandSpec> specs() {
  return {
      {"data.xmlaRequest", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"data.xmlaParse", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"data.xmlaImport", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"data.xmlaExecute", "", {}, std::nullopt, "", always, nullptr, false, true},
  };
}
}  // namespace xmla

namespace formulas {
// 21 rows.
std::vector<CommandSpec> specs() {
  return {
      {"formulas.autoSum", "", {}, "Cmd+Shift+T", "", has_doc, nullptr, true, true},
      {"formulas.insertFunction", "", {}, "Shift+F3", "", has_doc, nullptr, true, true},
      {"formulas.functions", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"formulas.defineName", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"formulas.deleteName", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"formulas.nameManager", "", {}, "Cmd+F3", "", has_doc, nullptr, false, false},
      {"formulas.createFromSelection", "", {}, "Cmd+Shift+F3", "", has_doc, nullptr, true, true},
      {"formulas.pasteName", "", {}, "F3", "", has_doc, nullptr, true, true},
      {"formulas.tracePrecedents", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"formulas.traceDependents", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"formulas.selectPrecedents", "", {}, "Ctrl+[", "", has_doc, nullptr, true, false},
      {"formulas.selectDependents", "", {}, "Ctrl+]", "", has_doc, nullptr, true, false},
      {"formulas.removeArrows", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"formulas.showFormulas", "", {}, "Ctrl+`", "", has_doc, nullptr, true, true},
      {"formulas.convertToNumber", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"formulas.errorChecking", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"formulas.evaluateFormula", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"formulas.evaluate", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"formulas.calculateNow", "", {}, "F9", "", has_doc, nullptr, true, false},
      {"formulas.calculateSheet", "", {}, "Shift+F9", "", has_doc, nullptr, true, false},
      {"formulas.calculationOptions", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace formulas

namespace review {
// 11 rows.
std::vector<CommandSpec> specs() {
  return {
      {"review.protectSheet", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"review.unprotectSheet", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"review.protectWorkbook", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"review.workbookStatistics", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"review.allowEditRanges", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"review.checkAccessibility", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"review.previousComment", "", {}, std::nullopt, "", review_has_comments, nullptr, true, false},
      {"review.nextComment", "", {}, std::nullopt, "", review_has_comments, nullptr, true, false},
      {"review.showComments", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"review.showAllNotes", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"review.convertToComments", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace review

namespace view {
// 26 rows.
std::vector<CommandSpec> specs() {
  return {
      {"view.freezePanes", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"view.freezeTopRow", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"view.freezeFirstColumn", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"view.unfreezePanes", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"view.gridlines", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"view.headings", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"view.showZeros", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"view.showOutlineSymbols", "", {}, "Ctrl+8", "", has_doc, nullptr, true, true},
      {"view.showObjects", "", {}, "Ctrl+6", "", has_doc, nullptr, true, true},
      {"view.rightToLeft", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"view.zoom", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"view.zoom100", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"view.formulaBar", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"view.statusBar", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"view.zoomToSelection", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.orientation", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.size", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.margins", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.printArea", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.printTitles", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.scaleToFit", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.printGridlines", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.printHeadings", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.breaks", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.headerFooter", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.theme", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace view

namespace workbook_views {
// 5 rows.
std::vector<CommandSpec> specs() {
  return {
      {"sheet.group", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"sheet.ungroup", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"sheet.groupState", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"view.sideBySide", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"view.synchronousScrolling", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
  };
}
}  // namespace workbook_views

// Rows the assembly writes itself (3).
static std::vector<CommandSpec> assembly_rows_1() {
  return {
      {"edit.copyObject", "Copy Object", kMenu3, std::nullopt, "{id?, nativeIndex?, sheet?, html?: bool}", has_doc, nullptr, true, false},
      {"edit.cutObject", "Cut Object", kMenu3, std::nullopt, "{id?, nativeIndex?, sheet?, html?: bool}", has_doc, nullptr, true, true},
      {"edit.pasteObject", "Paste Object", kMenu3, std::nullopt, "{packet?, at?, sheet?}", has_doc, nullptr, true, true},
  };
}


namespace extra {
// 60 rows.
std::vector<CommandSpec> specs() {
  return {
      {"chart.addElement", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.quickLayout", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.changeColors", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.selectData", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.changeType", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.formatSelection", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.shapeFill", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"chart.shapeOutline", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"arrange.bringForward", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"arrange.sendBackward", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"arrange.selectionPane", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"arrange.align", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"arrange.group", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"arrange.rotate", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"view.normal", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"view.pageLayout", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"view.pageBreakPreview", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"view.customViews", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"view.split", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"view.newWindow", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"view.arrangeAll", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"view.hideWindow", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"view.unhideWindow", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"view.switchWindows", "", {}, std::nullopt, "", always, nullptr, true, false},
      {"view.ruler", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"view.macros", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"table.resize", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.removeDuplicates", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.previewDelimited", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.pasteDelimited", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.fromTextCsv", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.getData", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.fromTableRange", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.queriesConnections", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"automate.recordActions", "Record Actions", kMenuScripts, std::nullopt, "{stop?: bool, name?: script name when stopping}", has_doc, scripts::record, true, false},
      {"automate.newScript", "New Script", kMenuScripts, std::nullopt, "{name, commands: [{command, params}] }", has_doc, scripts::new_script, true, true},
      {"automate.allScripts", "All Scripts", kMenuScripts, std::nullopt, "{} → saved scripts", has_doc, scripts::all_scripts, false, false},
      {"automate.runScript", "Run Script", {}, std::nullopt, "{name, trusted?: bool (runs a script from an untrusted workbook this once)} — refuses scripts in a workbook opened from a file until it is trusted, and steps that reach outside the workbook (file.*, link.*, any `path` param)", has_doc, scripts::run_script, true, true},
      {"automate.trustScripts", "Trust Scripts", kMenuScripts, std::nullopt, "{trusted?: bool (default true)} → {trusted}: lets this workbook's scripts run for the rest of the session", has_doc, scripts::trust_scripts, true, false},
      {"automate.deleteScript", "Delete Script", {}, std::nullopt, "{name}", has_doc, scripts::delete_script, true, true},
      {"automate.stopAction", "Stop Action", {}, std::nullopt, "{} → {stopped: bool}: stops an action left running on the active workbook (an open undo group, such as a debugger's) and puts back the workbook and its undo history as they were when it began", has_doc, scripts::stop_action, true, false},
      {"insert.checkbox", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"cell.toggleCheckbox", "", {}, "Space", "", has_doc, nullptr, true, true},
      {"pageLayout.themeColors", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.themeFonts", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.themeEffects", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pageLayout.background", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"home.drawBorder", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"home.newCellStyle", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"home.addIns", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"formulas.recentlyUsed", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"formulas.financial", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"formulas.logical", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"formulas.text", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"formulas.dateTime", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"formulas.lookupReference", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"formulas.mathTrig", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"formulas.moreFunctions", "", {}, std::nullopt, "", always, nullptr, false, false},
      {"formulas.useInFormula", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"formulas.watchWindow", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
  };
}
}  // namespace extra

namespace draw {
// 5 rows.
std::vector<CommandSpec> specs() {
  return {
      {"draw.pen", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"draw.eraser", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"draw.lasso", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"draw.stroke", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"draw.inkToShape", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace draw

namespace spelling {
// 4 rows.
std::vector<CommandSpec> specs() {
  return {
      {"review.spelling", "", {}, "F7", "", has_doc, nullptr, false, false},
      {"review.addToDictionary", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"review.changeSpelling", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"review.thesaurus", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
  };
}
}  // namespace spelling

// Rows the assembly writes itself (3).
static std::vector<CommandSpec> assembly_rows_2() {
  return {
      {"data.solver", "Solver…", kMenu6, std::nullopt, "{objective: \"B10\" (formula cell), goal?: max|min|value (default max), value?: number (for goal value), variables: \"B2:B4,D1\" (≤200 constant cells, same sheet), constraints?: [\"B5 <= 10\", \"B2:B4 >= C2:C4\", \"B2 int\", \"B3 bin\", {lhs: \"B6\", op: \"=\", rhs: 3 | \"C6\"}], nonNegative?: bool (default true: variables without a lower bound get 0), method?: grg|simplex|evolutionary (default grg), populationSize?: 100, mutationRate?: 0.075, randomSeed?: 0 (a fixed seed, so runs repeat), convergence?: 0.0001, generationsWithoutImprovement?: 50, requireBounds?: bool (default true: every variable needs both bounds; false searches within ±100 of the start) (Evolutionary options), keep?: bool (default true; false restores the original values), saveModel?: bool (default true: hidden solver_* names), maxEvaluations?: 20000, integerOptimality?: percent (default 0), saved?: bool (solve the sheet's saved model; other params override), reports?: [answer|limits] (written on new sheets when a solution is found)} → {status: optimal|converged|cannotImprove|iterationLimit|infeasible|unbounded|notLinear, message, objective, values: {cell: value}, original: {cell: value}, model: the model as params, evaluations, changed, reports?: [sheet names]}. No `objective` → {model: the saved model} (the menu opens the dialog).", has_doc, nullptr, true, true},
      {"data.solverReport", "Solver Reports", {}, std::nullopt, "{reports: [answer|limits], values?: {cell: number} (the solution; default the variable cells' current values), original?: {cell: number} (the values before solving; default `values`), message?: text (the result line), model?: data.solver params (default the sheet's saved model, with any data.solver params given here over it)} → {sheets: [names]}. Writes Answer and Limits reports on new sheets before the model's sheet; Limits needs Simplex LP or GRG Nonlinear and no integer constraints. data.solver's result can be passed as is.", has_doc, nullptr, true, true},
      {"data.solverModel", "Solver Models", {}, std::nullopt, "{action?: list|save|load|delete|export|import (default list), name?: text (required except list), model?: data.solver parameters (save; default current saved model), overwrite?: bool (save/import replace existing preset), data?: exported {format,version,name,model}} → {models,current} or {name,model}. Saves named presets in hidden sheet-scoped defined-name metadata and the active model in native solver_* names. Load changes the active model without solving or changing variable cells. Export/list are read-only. Save/load/import/delete each create one undo step. Exported JSON and XLSX preserve presets; external code is never executed.", has_doc, nullptr, true, true},
  };
}

namespace pivot {
// 34 rows.
std::vector<CommandSpec> specs() {
  return {
      {"pivot.sourceInfo", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"pivot.format", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.pivotTable", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.recommendedPivotTables", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.summarizePivot", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.calculatedField", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.calculatedItem", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.pivotChart", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.chartButtons", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.dateFilter", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.fields", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"pivot.fieldList", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"pivot.list", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"pivot.addField", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.removeField", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.moveField", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.valueSettings", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.filter", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.labelFilter", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.valueFilter", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.sort", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.group", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.collapse", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.layout", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.grandTotals", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.subtotals", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.reportLayout", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.style", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.refresh", "", {}, "Alt+F5", "", has_doc, nullptr, true, true},
      {"data.refreshAll", "", {}, "Cmd+Alt+F5", "", has_doc, nullptr, false, true},
      {"pivot.changeSource", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.showDetails", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.options", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"pivot.delete", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace pivot

namespace slicer {
// 20 rows.
std::vector<CommandSpec> specs() {
  return {
      {"slicer.set", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"timeline.set", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.slicer", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"table.insertSlicer", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"insert.timeline", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"timeline.inspect", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"timeline.setRange", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"timeline.clear", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"timeline.setLevel", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"timeline.scroll", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"timeline.connect", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"timeline.delete", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"slicer.inspect", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"slicer.toggle", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"slicer.selectAll", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"slicer.clear", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"slicer.setSelection", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"slicer.connect", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"slicer.scroll", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"slicer.delete", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace slicer

namespace whatif {
// 9 rows.
std::vector<CommandSpec> specs() {
  return {
      {"data.goalSeek", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.scenarioManager", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.scenarioAdd", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.scenarioShow", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.scenarioDelete", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.scenarioSummary", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.dataTable", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.advancedFilter", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
      {"data.consolidate", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace whatif

// Rows the assembly writes itself (2).
static std::vector<CommandSpec> assembly_rows_3() {
  return {
      {"data.forecastSheet", "Forecast Sheet", kMenu7, std::nullopt, "{timeline?: \"A2:A25\", values?: \"B2:B25\" (default: the first two columns of `range`, the selection or the current region; a text first cell is the header), end?: timeline value or date text | periods?: n (default: a third of the history, at least 1; ≤10,000 and history × periods ≤ 500,000; history ≤ 10,000 rows), forecastStart?: a timeline value or date text on the history, before its last point (hindcast: the model is fit to the points before it, the forecast columns start there and run over the actuals; default and the last point: forecast after the history), confidenceInterval?: bool (default true), confidence?: 0.95 or 95, seasonality?: \"auto\" | 0 (none) | 2–8,760, fillMissing?: interpolate|zeros, aggregate?: average|count|counta|max|median|min|sum, statistics?: bool, chart?: line|column} → {sheet, table, chart, history, periods}. Inserts a sheet before the active one: timeline, values, Forecast (FORECAST.ETS), Lower/Upper Confidence Bound (FORECAST.ETS.CONFINT), optional FORECAST.ETS.STAT table, and a chart.", has_doc, nullptr, true, true},
      {"data.analysisToolPak", "Data Analysis…", kMenu6, std::nullopt, "{tool: anovaSingle|anovaTwoReplication|anovaTwo|correlation|covariance|descriptive|exponentialSmoothing|fTest|fourier|histogram|movingAverage|random|rankPercentile|regression|sampling|tTestPaired|tTestEqual|tTestUnequal|zTest (or the tool's label), output?: \"E1\" (top-left of the report; default a new sheet), newSheet?: name, outputTo?: range|newSheet (picks between the two), overwrite?: bool (else non-empty output cells are refused), labels?: bool (first row/column holds names), groupedBy?: columns|rows, …tool params} — range tools take `range`; descriptive: summary? (default true), confidence?: 95, kthLargest?, kthSmallest?; histogram: bins?: range (default evenly spaced), pareto?, cumulative?; regression: inputY, inputX, constantZero?, confidence?: 95, residuals?, standardizedResiduals?, normalProbability?; movingAverage: interval? (3), standardErrors?; exponentialSmoothing: damping? (0.3), standardErrors?; t-tests and fTest: range1, range2, alpha? (0.05), hypothesizedDifference? (0); anovaSingle/anovaTwo/anovaTwoReplication: alpha?, rowsPerSample? (replication), labels? (two-factor: first row AND column); fourier: range (1..4096 power-of-two real/complex values), inverse?; sampling: range, method?: random|periodic, samples?, period?, seed?; random: variables?, samples?, distribution?: uniform|normal|bernoulli|binomial|poisson|patterned|discrete, lower?, upper?, mean?, standardDeviation?, probability?, trials?, lambda?, step?, repeats?, probabilityRange? (value/probability columns), seed? (default 1, repeatable); zTest: range1, range2, variance1, variance2, hypothesizedDifference?, alpha?. Writes static values. No `tool` → {tools} (the menu opens the dialog).", has_doc, nullptr, true, true},
  };
}

namespace print {
// 6 rows.
std::vector<CommandSpec> specs() {
  return {
      {"edit.copyPicture", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"file.exportPng", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"file.exportPdf", "", {}, std::nullopt, "", has_doc, nullptr, true, false},
      {"file.print", "", {}, "Cmd+P", "", has_doc, nullptr, true, false},
      {"file.printPreview", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"pageLayout.pageSetup", "", {}, std::nullopt, "", has_doc, nullptr, true, true},
  };
}
}  // namespace print

namespace query {
// 10 rows.
std::vector<CommandSpec> specs() {
  return {
      {"data.queryFunctions", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.queryPlan", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.powerQueryEditor", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.queryList", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.querySet", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"data.queryPreview", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.queryPrepare", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"data.queryApply", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"data.queryRefresh", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"data.queryDelete", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
  };
}
}  // namespace query

namespace vba {
// 22 rows.
std::vector<CommandSpec> specs() {
  return {
      {"developer.vbaEditor", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"developer.vbaList", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"developer.vbaGet", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"developer.vbaSet", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaDelete", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaRun", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaImport", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaExport", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"developer.vbaFormImport", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaFormExport", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"developer.vbaFormList", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"developer.vbaFormGet", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"developer.vbaFormSet", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaFormDelete", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaFormShow", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaFormEvent", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaFormClose", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaDebug", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaDebugState", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
      {"developer.vbaResume", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaCancel", "", {}, std::nullopt, "", has_doc, nullptr, false, true},
      {"developer.vbaPending", "", {}, std::nullopt, "", has_doc, nullptr, false, false},
  };
}
}  // namespace vba

// Rows the assembly writes itself (1).
static std::vector<CommandSpec> assembly_rows_4() {
  return {
      {"developer.vbaEvents", "Enable VBA Events", kMenu8, std::nullopt, "{enabled?:bool,run_open?:false} inspects or enables automatic VBA events for this exact open project; trust is not saved", has_doc, nullptr, false, true},
  };
}

std::vector<CommandSpec> assemble_table() {
  std::vector<CommandSpec> all;
  all.reserve(491);
  for (auto* list : {&ai::specs, &file::specs, &objects::specs, &assembly_rows_0, &model3d::specs, &external::specs, &edit::specs, &format::specs, &sheet::specs, &insert::specs, &data::specs, &model::specs, &xmla::specs, &formulas::specs, &review::specs, &view::specs, &workbook_views::specs, &assembly_rows_1, &inspect::specs, &extra::specs, &draw::specs, &spelling::specs, &assembly_rows_2, &pivot::specs, &slicer::specs, &whatif::specs, &assembly_rows_3, &print::specs, &query::specs, &vba::specs, &assembly_rows_4}) {
    std::vector<CommandSpec> rows = list();
    all.insert(all.end(), rows.begin(), rows.end());
  }
  return all;
}

}  // namespace tabrix::engine::cmd
// clang-format on
