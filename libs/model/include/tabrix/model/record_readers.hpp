#pragma once
// JSON forms of the model records whose readers live nowhere else: the identity of the
// package a workbook was read from, the workbook's defined names and phonetic texts, the
// differential formats kept from a source file, WordArt gradient stops and the cell entries
// of the snapshot stream; and the reader of a workbook's sheet list, which must report the
// cells it drops.
//
// Every reader follows the model's record rules (record_read.hpp): objects or positional
// arrays, unknown keys skipped, the first absent required key named.
//
//   XlsxSource       "bytes" (base64, one shared block), "metadata" (exactly 32 integers
//                    0 to 255), "sheets"; all required
//   XlsxSheetSource  "part", "cells" required; "view_active", "view_top_left" default to A1
//   XlsxCellSource   "at", "content", "properties" (32 integers 0 to 255 each); all required
//   DefinedName      "name", "scope" (a sheet index, or null for workbook-wide), "formula",
//                    "comment", "hidden"; all but "scope" required
//   PhoneticString   "text", "runs" required; "props" may be absent or null
//   PhoneticRun      "start", "end", "text"; all required
//   PhoneticProps    "font_id" required; "kind", "alignment" may be absent or null
//   OriginalDxf      "xml", "style", "fields"; all required
//   GradientStop     "position", "color" required; "transparency" defaults to 0
//   CellEntry        [cell, record, tree or null]: the positional form only
//   SheetExtra       "file_id" (absent: 0), "preserved" (absent or null: none),
//                    "chart_sheet_attrs", "spill_ranges", "models"; the last three required

#include <cstdint>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/formula/expr.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/objects_min.hpp"
#include "tabrix/model/pivot_dxf.hpp"
#include "tabrix/model/shape_json.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::model {

// One stored cell of a cell batch of the snapshot stream, with the parsed tree of its
// formula so that the tree comes back as it was, whatever its text would parse to today.
struct CellEntry {
  core::CellRef at;
  Cell cell;
  core::Shared<formula::Expr> tree;  // empty: no formula, or a text that does not parse

  // The entry of a stored cell: its formula's own tree, or one parsed afresh from the text.
  static CellEntry of(core::CellRef at, const Cell& cell);
};

// The package content a 3D model kept from its source file: [id, relationships, parts].
struct ModelParts {
  std::uint32_t id = 0;
  std::vector<PreservedRel> rels;
  std::vector<PreservedPart> parts;

  friend bool operator==(const ModelParts&, const ModelParts&) = default;
};

// What the snapshot stream carries of a sheet beside its JSON form: the sheet's in-memory
// fields (its spilled values travel in records of their own) and its 3D models' kept parts.
// Every anchor and range lies inside the grid: reading refuses one outside it.
struct SheetExtra {
  std::uint32_t file_id = 0;
  core::Shared<Preserved> preserved;  // empty: none
  ChartSheetAttrs chart_sheet_attrs;
  std::vector<std::pair<core::CellRef, core::RangeRef>> spill_ranges;  // anchor, covered range
  std::vector<ModelParts> models;  // in the order of the sheet's 3D models

  // Kept content by `preserved_equal`, everything else field by field.
  friend bool operator==(const SheetExtra& a, const SheetExtra& b) noexcept;
};

void json_write(core::JsonWriter& w, const XlsxCellSource& cell);
void json_write(core::JsonWriter& w, const XlsxSheetSource& sheet);
void json_write(core::JsonWriter& w, const XlsxSource& source);
void json_write(core::JsonWriter& w, const DefinedName& name);
void json_write(core::JsonWriter& w, const PhoneticRun& run);
void json_write(core::JsonWriter& w, const PhoneticProps& props);
void json_write(core::JsonWriter& w, const PhoneticString& text);
void json_write(core::JsonWriter& w, const CellEntry& entry);
void json_write(core::JsonWriter& w, const ModelParts& model);
// All five keys, in declared order; no kept content is written as null.
void json_write(core::JsonWriter& w, const SheetExtra& extra);

core::JsonResult<void> json_read(core::JsonIn& in, XlsxCellSource& out);
core::JsonResult<void> json_read(core::JsonIn& in, XlsxSheetSource& out);
core::JsonResult<void> json_read(core::JsonIn& in, XlsxSource& out);
core::JsonResult<void> json_read(core::JsonIn& in, DefinedName& out);
core::JsonResult<void> json_read(core::JsonIn& in, PhoneticRun& out);
core::JsonResult<void> json_read(core::JsonIn& in, PhoneticProps& out);
core::JsonResult<void> json_read(core::JsonIn& in, PhoneticString& out);
// A text that carries formula trees is read with the nesting limit lifted
// (`core::kJsonNoDepthLimit`): the tree reader never recurses along a tree. The cell keeps
// the general limit whatever the input allows, since its value reader does recurse.
core::JsonResult<void> json_read(core::JsonIn& in, CellEntry& out);
core::JsonResult<void> json_read(core::JsonIn& in, ModelParts& out);
// A spill anchor outside the grid fails with "Invalid spilled cell", a range outside it as
// every range does. A chart-sheet attribute given twice keeps its last value.
core::JsonResult<void> json_read(core::JsonIn& in, SheetExtra& out);

// A workbook's "sheets": every sheet in a new shared block of its own, its cell store rebuilt
// as it is read. Cells outside the grid are dropped and added to `dropped_cells` for the
// reader's warning (`dropped_cells_warning`); nothing is added when the read fails.
core::JsonResult<void> read_sheet_list(core::JsonIn& in, std::vector<core::Shared<Sheet>>& out,
                                       std::uint64_t& dropped_cells);

namespace report_style {
void json_write(core::JsonWriter& w, const OriginalDxf& dxf);
core::JsonResult<void> json_read(core::JsonIn& in, OriginalDxf& out);
}  // namespace report_style

namespace wordart {
void json_write(core::JsonWriter& w, const GradientStop& stop);
core::JsonResult<void> json_read(core::JsonIn& in, GradientStop& out);
}  // namespace wordart

}  // namespace tabrix::model
