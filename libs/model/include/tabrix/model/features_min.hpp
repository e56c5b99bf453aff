#pragma once
// Range-bound features of a sheet: filters, tables, data validation, notes and hyperlinks.
//
// All are plain values: a copy owns everything it holds, equality is every field in order
// (floats by IEEE, texts byte for byte, lists element by element).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/json.hpp"

namespace tabrix::model {

// Whether two JSON texts kept for records not modelled yet hold the same value: object
// members compare as a set, in whatever order the text or the document tree they were read
// from gave them (a key given twice counts with its last value), numbers by value. So a
// record reads equal from text and from a parsed tree.
bool kept_json_equal(std::string_view a, std::string_view b);

// One column's filter criterion. The sheet only asks whether a filter has criteria, so the
// criterion is kept as the JSON text it was read from and written back unchanged.
struct FilterCriterion {
  std::string json = "{}";  // one complete JSON value

  friend bool operator==(const FilterCriterion& a, const FilterCriterion& b) {
    return kept_json_equal(a.json, b.json);
  }
};

// A filtered column: its offset from the first column of the filtered range, and its
// criterion.
using FilterColumn = std::pair<std::uint32_t, FilterCriterion>;

// The sheet's own filter. The first row of `range` is the header row with the buttons.
struct AutoFilter {
  core::RangeRef range;
  std::vector<FilterColumn> criteria;  // empty: nothing filtered

  friend bool operator==(const AutoFilter&, const AutoFilter&) = default;
};

// The totals-row function of a table column.
enum class TotalsFn : std::uint8_t {
  None,
  Average,
  Count,
  CountNums,
  Max,
  Min,
  Sum,
  StdDev,
  Var,
  Custom,
};

// Binding of a table column to an XML map.
struct XmlColumnPr {
  std::uint32_t map_id = 0;
  std::string xpath;
  std::string data_type;
  bool denormalized = false;

  friend bool operator==(const XmlColumnPr&, const XmlColumnPr&) = default;
};

struct TableColumn {
  std::string name;
  TotalsFn totals = TotalsFn::None;
  std::optional<std::string> totals_label;  // the custom total's formula for `Custom`
  std::optional<std::string> formula;       // calculated-column formula
  std::optional<std::string> unique_name;
  std::optional<std::uint32_t> query_field_id;
  std::optional<XmlColumnPr> xml;

  friend bool operator==(const TableColumn&, const TableColumn&) = default;
};

struct Table {
  std::uint32_t id = 0;
  std::string name;
  core::RangeRef range;  // header and totals rows included
  bool header_row = true;
  bool totals_row = false;
  std::vector<TableColumn> columns;
  std::string style;
  bool banded_rows = false;
  bool banded_cols = false;
  bool first_col = false;
  bool last_col = false;
  bool filter_button = false;
  std::vector<FilterColumn> filter;  // non-empty: the table is filtered
  std::optional<std::string> table_type;
  std::optional<std::uint32_t> connection_id;

  friend bool operator==(const Table&, const Table&) = default;
};

// The comparison of validation rules and cell-value conditional formats.
enum class CfOperator : std::uint8_t {
  Between,
  NotBetween,
  Equal,
  NotEqual,
  Greater,
  Less,
  GreaterOrEqual,
  LessOrEqual,
};

enum class ValidationKind : std::uint8_t {
  Any,
  Whole,
  Decimal,
  List,
  Date,
  Time,
  TextLength,
  Custom
};

enum class ErrorStyle : std::uint8_t { Stop, Warning, Information };

// A data validation rule over `ranges`.
struct Validation {
  std::vector<core::RangeRef> ranges;
  ValidationKind kind = ValidationKind::Any;
  CfOperator op = CfOperator::Between;
  std::string f1;
  std::optional<std::string> f2;
  bool allow_blank = true;
  bool in_cell_dropdown = true;
  std::string input_title;
  std::string input_message;
  bool show_input = true;
  std::string error_title;
  std::string error_message;
  ErrorStyle error_style = ErrorStyle::Stop;
  bool show_error = true;

  friend bool operator==(const Validation&, const Validation&) = default;
};

// A corner of a note's box, relative to the note's own cell.
struct NoteCorner {
  std::int64_t col = 0;
  std::uint32_t col_px = 0;
  std::int64_t row = 0;
  std::uint32_t row_px = 0;

  friend bool operator==(const NoteCorner&, const NoteCorner&) = default;
};

struct NoteBox {
  NoteCorner from;
  NoteCorner to;
  std::optional<std::pair<double, double>> size_pt;  // width, height

  friend bool operator==(const NoteBox&, const NoteBox&) = default;
};

// A note, or a threaded comment with its replies.
struct Comment {
  std::string author;
  std::string text;
  std::vector<std::pair<std::string, std::string>> replies;  // author, text; oldest first
  bool threaded = false;
  bool resolved = false;
  bool visible = false;
  std::vector<std::string> dates;  // ISO 8601 texts of the entries
  std::optional<NoteBox> note_box;

  friend bool operator==(const Comment&, const Comment&) = default;
};

struct Hyperlink {
  std::string target;
  std::optional<std::string> tooltip;
  bool external = false;

  friend bool operator==(const Hyperlink&, const Hyperlink&) = default;
};

// --- JSON forms ---------------------------------------------------------------------------
// Records are objects of their fields in declared order; enumerations their names as
// strings. Readers follow the record rules: unknown keys skipped, a repeated key refused, a
// missing required key named.

void json_write(core::JsonWriter& w, const FilterCriterion& criterion);
void json_write(core::JsonWriter& w, const FilterColumn& column);
void json_write(core::JsonWriter& w, const AutoFilter& filter);
void json_write(core::JsonWriter& w, TotalsFn fn);
void json_write(core::JsonWriter& w, const XmlColumnPr& xml);
void json_write(core::JsonWriter& w, const TableColumn& column);
void json_write(core::JsonWriter& w, const Table& table);
void json_write(core::JsonWriter& w, CfOperator op);
void json_write(core::JsonWriter& w, ValidationKind kind);
void json_write(core::JsonWriter& w, ErrorStyle style);
void json_write(core::JsonWriter& w, const Validation& rule);
void json_write(core::JsonWriter& w, const NoteCorner& corner);
void json_write(core::JsonWriter& w, const NoteBox& box);
void json_write(core::JsonWriter& w, const Comment& comment);
void json_write(core::JsonWriter& w, const Hyperlink& link);

core::JsonResult<void> json_read(core::JsonIn& in, FilterCriterion& out);
core::JsonResult<void> json_read(core::JsonIn& in, FilterColumn& out);
core::JsonResult<void> json_read(core::JsonIn& in, AutoFilter& out);
core::JsonResult<void> json_read(core::JsonIn& in, TotalsFn& out);
core::JsonResult<void> json_read(core::JsonIn& in, XmlColumnPr& out);
core::JsonResult<void> json_read(core::JsonIn& in, TableColumn& out);
core::JsonResult<void> json_read(core::JsonIn& in, Table& out);
core::JsonResult<void> json_read(core::JsonIn& in, CfOperator& out);
core::JsonResult<void> json_read(core::JsonIn& in, ValidationKind& out);
core::JsonResult<void> json_read(core::JsonIn& in, ErrorStyle& out);
core::JsonResult<void> json_read(core::JsonIn& in, Validation& out);
core::JsonResult<void> json_read(core::JsonIn& in, NoteCorner& out);
core::JsonResult<void> json_read(core::JsonIn& in, NoteBox& out);
core::JsonResult<void> json_read(core::JsonIn& in, Comment& out);
core::JsonResult<void> json_read(core::JsonIn& in, Hyperlink& out);

}  // namespace tabrix::model
