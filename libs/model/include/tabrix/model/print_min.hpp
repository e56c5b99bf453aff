#pragma once
// Row and column layout, page setup, sheet protection and editable ranges of a sheet.
//

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/model/password_min.hpp"

namespace tabrix::model {

// The layout of one row or column that differs from the sheet's defaults.
struct LineInfo {
  std::optional<float> size;  // pixels; none: the sheet's default size
  // A column's width as read from a spreadsheet file: the pixels it came to, and the file's
  // own width in characters, written back while the pixels are unchanged.
  std::optional<std::pair<float, double>> source_col_width;
  bool hidden = false;
  std::uint8_t outline = 0;
  bool collapsed = false;
  std::optional<std::uint32_t> style;  // style of the line's cells that have no record
  bool custom = false;

  // Every field, floats by IEEE (a NaN size equals nothing).
  friend bool operator==(const LineInfo&, const LineInfo&) = default;
};

enum class Orientation : std::uint8_t { Portrait, Landscape };

// Page margins in inches, in the order the page setup stores them.
struct Margins {
  float left = 0.7F;
  float right = 0.7F;
  float top = 0.75F;
  float bottom = 0.75F;
  float header = 0.3F;
  float footer = 0.3F;

  friend bool operator==(const Margins&, const Margins&) = default;
};

// First and last zero-based line of print titles.
using LineSpan = std::pair<std::uint32_t, std::uint32_t>;
// Pages wide, pages tall.
using FitTo = std::pair<std::uint16_t, std::uint16_t>;

// The page setup of a sheet; a default-constructed one is the setup of a new sheet.
struct PrintSettings {
  Orientation orientation = Orientation::Portrait;
  std::string paper = "Letter";
  std::optional<std::string> imported_paper;
  Margins margins;
  std::optional<core::RangeRef> print_area;
  std::optional<LineSpan> title_rows;
  std::optional<LineSpan> title_cols;
  std::uint16_t scale = 100;  // percent
  std::optional<FitTo> fit_to;
  bool over_then_down = false;
  std::optional<std::uint32_t> first_page_number;
  bool gridlines = false;
  bool headings = false;
  bool center_h = false;
  bool center_v = false;
  std::string header;
  std::string footer;
  std::vector<std::uint32_t> row_breaks;
  std::vector<std::uint32_t> col_breaks;
  bool different_first = false;
  bool different_odd_even = false;
  std::string first_header;
  std::string first_footer;
  std::string even_header;
  std::string even_footer;
  bool hf_scale_with_doc = true;
  bool hf_align_with_margins = true;

  friend bool operator==(const PrintSettings&, const PrintSettings&) = default;
};

// The protection of a worksheet: its password and what users may still do. Every flag is
// true when the action stays allowed.
struct SheetProtection {
  std::optional<PasswordHash> password;
  std::optional<std::uint64_t> password_hash;  // an older digest kept from a stored document
  bool select_locked = false;
  bool select_unlocked = false;
  bool format_cells = false;
  bool format_columns = false;
  bool format_rows = false;
  bool insert_columns = false;
  bool insert_rows = false;
  bool delete_columns = false;
  bool delete_rows = false;
  bool sort = false;
  bool autofilter = false;

  friend bool operator==(const SheetProtection&, const SheetProtection&) = default;
};

// A range users may edit while the sheet is protected.
struct EditRange {
  std::string title;
  std::vector<core::RangeRef> ranges;
  std::optional<PasswordHash> password;
  std::optional<std::string> security_descriptor;

  friend bool operator==(const EditRange&, const EditRange&) = default;
};

// --- JSON forms ---------------------------------------------------------------------------
// Objects of the fields in declared order. A `LineInfo` size that is not finite has no JSON
// number: it is written as null and reads back as none.

void json_write(core::JsonWriter& w, const LineInfo& line);
void json_write(core::JsonWriter& w, Orientation orientation);
void json_write(core::JsonWriter& w, const Margins& margins);
void json_write(core::JsonWriter& w, const PrintSettings& print);
void json_write(core::JsonWriter& w, const SheetProtection& protection);
void json_write(core::JsonWriter& w, const EditRange& range);

core::JsonResult<void> json_read(core::JsonIn& in, LineInfo& out);
core::JsonResult<void> json_read(core::JsonIn& in, Orientation& out);
core::JsonResult<void> json_read(core::JsonIn& in, Margins& out);
core::JsonResult<void> json_read(core::JsonIn& in, PrintSettings& out);
core::JsonResult<void> json_read(core::JsonIn& in, SheetProtection& out);
core::JsonResult<void> json_read(core::JsonIn& in, EditRange& out);

}  // namespace tabrix::model
