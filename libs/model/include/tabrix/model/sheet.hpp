#pragma once
// One worksheet or chart sheet: its cells, line layout, merges, panes and view, page setup,
// range-bound features and the objects placed on it.
//
// A workbook holds its sheets as shared, immutable records (`core::Shared<Sheet>`). Writers
// make a sheet exclusive first (`make_exclusive`): the sole holder writes in place, anyone
// else gets a copy. A copy shares every 64-row band of the cell store, every cell picture,
// the bytes of pictures and 3D models and the kept package content; everything else is
// copied. So a copy costs one reference per band and nothing per cell, and a write to the
// copy makes only the touched band private.
//
// Equality is structural and total: every field takes part (view state, spilled values and
// the source id included), floats by IEEE (a NaN equals nothing, itself included), and the
// cell stores are compared cell by cell even where they share bands.
//
// Positions are zero-based rows and columns; no operation checks them against the grid.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/cellmap.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/cell_store.hpp"
#include "tabrix/model/features_min.hpp"
#include "tabrix/model/font.hpp"
#include "tabrix/model/geometry.hpp"
#include "tabrix/model/objects_min.hpp"
#include "tabrix/model/print_min.hpp"

namespace tabrix::model {

enum class SheetViewMode : std::uint8_t { Normal, PageLayout, PageBreakPreview };

// The selection of one pane of a split window.
struct PaneSelection {
  std::string pane;  // "topLeft", "topRight", "bottomLeft" or "bottomRight"
  core::CellRef active;
  std::string ranges;  // space-separated A1 ranges, as the file format gives them

  friend bool operator==(const PaneSelection&, const PaneSelection&) = default;
};

// An unfrozen split of the sheet's window.
struct SplitPane {
  double x_twips = 0;      // position of the vertical split bar
  double y_twips = 0;      // position of the horizontal split bar
  core::CellRef top_left;  // first cell shown in the lower-right pane
  std::string active_pane;
  std::vector<PaneSelection> selections;

  SplitPane clone() const { return *this; }
  friend bool operator==(const SplitPane&, const SplitPane&) = default;
};

// The default column width as a source file stated it: the pixels it came to, and the
// file's base width and default width in characters. The file values are written back only
// while the sheet's default width still equals those pixels.
struct SourceColWidth {
  float pixels = 0;
  std::optional<double> base_width;
  std::optional<double> default_width;

  friend bool operator==(const SourceColWidth&, const SourceColWidth&) = default;
};

// A chart sheet's own package attributes: element name → attribute name → value.
using ChartSheetAttrs = std::map<std::string, std::map<std::string, std::string>>;

// A stored cell taken out of a sheet, with where it was.
using TakenCell = std::pair<core::CellRef, Cell>;

inline constexpr std::string_view kInvalidChartSheetMessage =
    "A chart sheet must contain one chart and cannot contain worksheet cells or tables.";

struct Sheet {
  // Fields in declared order; the five marked "in memory" are not part of the stored form.
  std::string name;
  std::optional<std::string> vba_code_name;
  bool chart_sheet = false;
  ChartSheetAttrs chart_sheet_attrs;  // in memory
  std::uint32_t file_id = 0;          // in memory: id in the package read from, 0 for none
  CellStore cells;
  // The far corner of data read from delimited text when it lies beyond the stored cells.
  std::optional<core::CellRef> delimited_extent;
  core::CellMap<core::Shared<CellPicture>> cell_pictures;
  core::CellMap<core::Value> spill_values;     // in memory: values shown under spills
  core::CellMap<core::RangeRef> spill_ranges;  // in memory: spill anchor → covered range
  LineMap cols;
  LineMap rows;
  float default_col_width = 64.0F;  // pixels
  std::optional<SourceColWidth> source_default_col_width;
  std::optional<std::uint16_t> source_col_digit_width;
  float default_row_height = 20.0F;  // pixels
  std::vector<core::RangeRef> merges;
  std::optional<core::CellRef> freeze;  // rows above and columns left of it stay in place
  bool freeze_split = false;
  std::optional<SplitPane> split;
  std::optional<Color> tab_color;
  Visibility visibility = Visibility::Visible;
  bool show_gridlines = true;
  bool show_headings = true;
  bool show_formulas = false;
  bool show_zeros = true;
  bool show_outline_symbols = true;
  bool summary_below = true;
  bool summary_right = true;
  bool right_to_left = false;
  std::uint16_t zoom = 100;  // percent
  std::vector<CondFormat> cond_formats;
  bool has_unmodeled_x14_cf = false;
  std::vector<Validation> validations;
  std::vector<Table> tables;
  std::optional<AutoFilter> autofilter;
  core::CellMap<Comment> comments;
  core::CellMap<Hyperlink> hyperlinks;
  std::vector<Chart> charts;
  std::vector<Image> images;
  std::vector<Shape> shapes;
  std::vector<Model3d> models3d;
  std::vector<Sparkline> sparklines;
  std::vector<Slicer> slicers;
  std::vector<PivotTable> pivots;
  std::optional<SheetProtection> protection;
  std::vector<EditRange> edit_ranges;
  PrintSettings print;
  core::CellRef view_active;
  core::CellRef view_top_left;
  bool view_selected = false;
  SheetViewMode view = SheetViewMode::Normal;
  core::Shared<Preserved> preserved;  // in memory; an empty handle for none

  // A sheet with every default and an empty name (the readers fill it in).
  Sheet() = default;
  // A new sheet with every default. A borrowed name is copied, an owned one taken over.
  explicit Sheet(std::string_view sheet_name) : name(sheet_name) {}
  explicit Sheet(std::string&& sheet_name) : name(std::move(sheet_name)) {}
  explicit Sheet(const char* sheet_name) : name(sheet_name) {}

  // A copy sharing exactly the shared parts (see the top of this header).
  Sheet clone() const { return *this; }

  // --- Cells ---------------------------------------------------------------------------

  // The value shown: a stored non-empty value; nothing for a formula cell whose value is
  // empty; else the value spilled there, or the empty value.
  core::Value value(std::uint32_t row, std::uint32_t col) const;
  // The style in effect: the stored cell's (0 included), else the row's, else the
  // column's, else 0.
  std::uint32_t style_id(std::uint32_t row, std::uint32_t col) const;

  // Stores the cell (a blank one removes what is stored) and drops the cell picture there.
  void set_cell(std::uint32_t row, std::uint32_t col, Cell cell);
  // A plain value in the style in effect; formula, rich text, error detail and cell
  // picture there are dropped.
  void set_value(std::uint32_t row, std::uint32_t col, core::Value value);
  // Restyles the stored cell, or stores an empty styled cell; style 0 on an otherwise blank
  // cell removes it. The cell picture stays.
  void set_style(std::uint32_t row, std::uint32_t col, std::uint32_t style);
  // Places a picture in the cell, whose value becomes #VALUE! in the style in effect.
  void set_picture(std::uint32_t row, std::uint32_t col, core::Shared<CellPicture> picture);
  // Removes the stored cells inside the range and returns them row-major; the cell pictures
  // inside it are dropped, not returned. Spills, layout and features stay.
  std::vector<TakenCell> take_cells(core::RangeRef range);

  // --- Lookups ---------------------------------------------------------------------------

  // The first table (list order) whose range holds the position, or null.
  const Table* table_at(std::uint32_t row, std::uint32_t col) const noexcept;
  // The first merged range (list order) that holds the position.
  std::optional<core::RangeRef> merge_at(std::uint32_t row, std::uint32_t col) const noexcept;
  // True in the header row of the sheet's filter range (criteria or not), and in the header
  // row of a table that shows its header and filter buttons.
  bool has_filter_button(std::uint32_t row, std::uint32_t col) const noexcept;
  // The anchor of the first spill (anchor order) covering the position; a spill's own
  // anchor does not count for itself.
  std::optional<core::CellRef> spill_anchor(std::uint32_t row, std::uint32_t col) const noexcept;
  // The stored cells' used range widened to every spill range.
  std::optional<core::RangeRef> used_range() const noexcept;
  // The last row of the unbroken run of shown values that starts at `first_row` in the
  // column and goes down, not past `last_row`; `first_row` - 1 when the run is empty (0 for
  // row 0), `first_row` - 1 as well when `first_row` is past `last_row`.
  std::uint32_t last_contiguous_nonempty(std::uint32_t col, std::uint32_t first_row,
                                         std::uint32_t last_row) const;
  // A worksheet always; a chart sheet only with exactly one chart and no cells, line
  // layout, frozen panes, tables, filter, validation, conditional formats, notes, links,
  // merges, drawing objects, pivots, slicers, sparklines or edit ranges.
  bool valid_chart_sheet() const noexcept;

  // --- Geometry (pixels at 100 % zoom) ----------------------------------------------------

  float row_height(std::uint32_t row) const noexcept;
  float col_width(std::uint32_t col) const noexcept;
  bool is_row_hidden(std::uint32_t row) const noexcept;
  bool is_col_hidden(std::uint32_t col) const noexcept;
  // Hidden and inside the data rows of a filter that has criteria: the sheet's own filter
  // (below its header row) or a table's (between its header and totals rows).
  bool is_row_filtered(std::uint32_t row) const noexcept;
  double row_top(std::uint32_t row) const noexcept;
  double col_left(std::uint32_t col) const noexcept;

  // Every field, the cell stores cell by cell; the same kept package record is equal
  // without a look inside.
  friend bool operator==(const Sheet& a, const Sheet& b);
};

// Cell stores equal band by band, row by row and cell by cell, in order; shared bands are
// walked like any other.
bool cell_stores_equal(const CellStore& a, const CellStore& b);

// --- JSON form ------------------------------------------------------------------------------
// The sheet is an object of its 48 stored fields in declared order; the five in-memory fields
// are not written and are empty after reading. "vba_code_name", "delimited_extent",
// "cell_pictures", "source_default_col_width", "source_col_digit_width", "split" and
// "edit_ranges" are left out when absent or empty, "has_unmodeled_x14_cf" when false. A
// size that is not finite has no JSON number: it is written as the field's default (an
// optional one as null, the source default width left out), so the sheet always reads back.
// Reading never falls back to the defaults of a new sheet: a missing required key
// fails.

void json_write(core::JsonWriter& w, SheetViewMode view);
void json_write(core::JsonWriter& w, const PaneSelection& selection);
void json_write(core::JsonWriter& w, const SplitPane& split);
void json_write(core::JsonWriter& w, const Sheet& sheet);

core::JsonResult<void> json_read(core::JsonIn& in, SheetViewMode& out);
core::JsonResult<void> json_read(core::JsonIn& in, PaneSelection& out);
core::JsonResult<void> json_read(core::JsonIn& in, SplitPane& out);
// The cell store is rebuilt as it is read: cells outside the grid are dropped and counted in
// `dropped_cells`, for the readers' warning.
core::JsonResult<void> read_sheet(core::JsonIn& in, Sheet& out, std::uint64_t& dropped_cells);
core::JsonResult<void> json_read(core::JsonIn& in, Sheet& out);

// Write access to a sheet a workbook holds: in place when no other snapshot holds it,
// otherwise on a copy that replaces this holder's reference.
inline Sheet& make_exclusive(core::Shared<Sheet>& sheet) {
  return sheet.make_mut();
}

}  // namespace tabrix::model
