#pragma once
// The workbook's JSON record: the 21 stored fields in a fixed order, written compact into a
// byte sink (the native document's snapshot header, the source-package fingerprint) or
// indented into a buffer (the ".json" workbook file), and read back from either.
//
// Written: "show_objects" only when not All; "structure_password", "vba_code_name" and
// "csv_delimiter" only when present; "phonetics" only when not empty; "vba_project" always
// (null for none). Nothing else enters the text, so one workbook always gives the same bytes.
// The open document's own fields (display locale, source package, kept content, paths)
// are never written.
//
// Read: keys in any order; "sheets", "names", "styles", "theme", "date_system", "calc",
// "active_sheet", "props", "protected_structure", "custom_lists" and "cell_styles" are
// required, the others take the values of a new workbook; also an array of the values in
// key order, of 16 to 21 elements. Every sheet's cell store is rebuilt as it is read (cells
// outside the grid are dropped and counted), and so is the style table's index.
//
// A read workbook is made safe to index before anyone sees it: an active sheet past the last
// sheet becomes the last sheet (files may carry any number there, and it is only where the
// view opens). A defined name scoped to a sheet the workbook does not have is kept as
// stored: it names no sheet, lookups pass over it, and no guess at the sheet it meant changes
// what formulas compute. A workbook without
// sheets is read as it stands (active sheet 0) for the opener to replace or refuse. Two names
// alike are taken as they stand.

#include <cstdint>
#include <string>
#include <string_view>

#include "tabrix/core/json.hpp"
#include "tabrix/model/record_readers.hpp"  // defined names and phonetic texts
#include "tabrix/model/workbook.hpp"

namespace tabrix::model {

void json_write(core::JsonWriter& w, CalcMode mode);
void json_write(core::JsonWriter& w, ShowObjects show);
void json_write(core::JsonWriter& w, const CalcSettings& calc);
void json_write(core::JsonWriter& w, const ReportStyle& style);
void json_write(core::JsonWriter& w, const ReportStyles& styles);
void json_write(core::JsonWriter& w, const Workbook& workbook);

core::JsonResult<void> json_read(core::JsonIn& in, CalcMode& out);
core::JsonResult<void> json_read(core::JsonIn& in, ShowObjects& out);
core::JsonResult<void> json_read(core::JsonIn& in, CalcSettings& out);
core::JsonResult<void> json_read(core::JsonIn& in, ReportStyle& out);
// The list, then each entry checked in order: "invalid or duplicate report style" for the
// first that is not a valid style or repeats an earlier name (ASCII case ignored).
core::JsonResult<void> json_read(core::JsonIn& in, ReportStyles& out);
// `dropped_cells` grows by the cells outside the grid that the sheets' stores left out.
core::JsonResult<void> read_workbook(core::JsonIn& in, Workbook& out, std::uint64_t& dropped_cells);
// The same, with the active sheet as stored: for a reader whose caller settles it itself
// (the native document refuses a bad active sheet).
core::JsonResult<void> read_workbook_as_stored(core::JsonIn& in, Workbook& out,
                                               std::uint64_t& dropped_cells);
core::JsonResult<void> json_read(core::JsonIn& in, Workbook& out);

// Compact text into `sink`, piece by piece; the sink's first failure ends the write and is
// returned unchanged.
core::JsonResult<void> serialize_compact(const Workbook& workbook, core::JsonSink sink);
// The indented text (two spaces per level, no line break after the last brace).
core::JsonResult<std::string> serialize_indented(const Workbook& workbook);

struct ReadWorkbook {
  Workbook workbook;
  std::uint64_t dropped_cells = 0;  // for the opener's warning (`dropped_cells_warning`)
};
// One whole JSON text holding the workbook and nothing but white space after it. Failures
// end with " at line {} column {}".
core::JsonResult<ReadWorkbook> read_workbook_json(std::string_view text);

}  // namespace tabrix::model
