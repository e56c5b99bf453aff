#include "tabrix/model/features_min.hpp"

#include <array>
#include <nlohmann/json.hpp>

#include "json_helpers_min.hpp"
#include "tabrix/model/objects_min.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::model {

using json_min::read_enum;
using json_min::write_enum;

namespace {

constexpr std::array<std::string_view, 10> kTotalsFns = {
    "None", "Average", "Count", "CountNums", "Max", "Min", "Sum", "StdDev", "Var", "Custom"};
constexpr std::array<std::string_view, 8> kCfOperators = {"Between",        "NotBetween", "Equal",
                                                          "NotEqual",       "Greater",    "Less",
                                                          "GreaterOrEqual", "LessOrEqual"};
constexpr std::array<std::string_view, 8> kValidationKinds = {
    "Any", "Whole", "Decimal", "List", "Date", "Time", "TextLength", "Custom"};
constexpr std::array<std::string_view, 3> kErrorStyles = {"Stop", "Warning", "Information"};

// A list of [column offset, criterion] pairs.
void write_filter(core::JsonWriter& w, const std::vector<FilterColumn>& columns) {
  w.begin_array();
  for (const auto& c : columns) json_write(w, c);
  w.end_array();
}

}  // namespace

bool kept_json_equal(std::string_view a, std::string_view b) {
  if (a == b) return true;
  // Kept texts are written by this program and always parse; one that did not would equal
  // nothing but its own bytes.
  const auto x = nlohmann::json::parse(a, nullptr, false);
  const auto y = nlohmann::json::parse(b, nullptr, false);
  return !x.is_discarded() && !y.is_discarded() && x == y;
}

std::size_t pivot_format_count(const PivotTable& pivot) {
  const auto x = nlohmann::json::parse(pivot.json, nullptr, false);
  if (!x.is_object()) return 0;
  const auto it = x.find("formats");
  return it != x.end() && it->is_array() ? it->size() : 0;
}

std::size_t report_style_element_count(const ReportStyle& style) {
  const auto x = nlohmann::json::parse(style.elements, nullptr, false);
  return x.is_array() ? x.size() : 0;
}

void json_write(core::JsonWriter& w, const FilterCriterion& criterion) {
  json_min::write_kept(w, criterion.json);
}
JsonResult<void> json_read(JsonIn& in, FilterCriterion& out) {
  return json_min::read_kept_value(in, out.json);
}

void json_write(core::JsonWriter& w, const FilterColumn& column) {
  json_min::write_pair(w, column);
}
JsonResult<void> json_read(JsonIn& in, FilterColumn& out) {
  return json_min::read_pair(in, out);
}

void json_write(core::JsonWriter& w, const AutoFilter& filter) {
  w.begin_object();
  w.key("range");
  core::json_write(w, filter.range);
  w.key("criteria");
  write_filter(w, filter.criteria);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, AutoFilter& out) {
  out = AutoFilter{};
  return read_record(in, "AutoFilter", required_field("range", out.range),
                     required_field("criteria", out.criteria));
}

void json_write(core::JsonWriter& w, TotalsFn fn) {
  write_enum(w, fn, kTotalsFns);
}
JsonResult<void> json_read(JsonIn& in, TotalsFn& out) {
  return read_enum(in, out, kTotalsFns);
}

void json_write(core::JsonWriter& w, const XmlColumnPr& xml) {
  w.begin_object();
  w.field("map_id", xml.map_id);
  w.field("xpath", xml.xpath);
  w.field("data_type", xml.data_type);
  w.field("denormalized", xml.denormalized);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, XmlColumnPr& out) {
  out = XmlColumnPr{};
  return read_record(in, "XmlColumnPr", required_field("map_id", out.map_id),
                     required_field("xpath", out.xpath), required_field("data_type", out.data_type),
                     defaulted_field("denormalized", out.denormalized));
}

void json_write(core::JsonWriter& w, const TableColumn& column) {
  w.begin_object();
  w.field("name", column.name);
  w.key("totals");
  json_write(w, column.totals);
  w.field("totals_label", column.totals_label);
  w.field("formula", column.formula);
  w.field("unique_name", column.unique_name);
  w.field("query_field_id", column.query_field_id);
  w.field("xml", column.xml);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, TableColumn& out) {
  out = TableColumn{};
  return read_record(
      in, "TableColumn", required_field("name", out.name), required_field("totals", out.totals),
      optional_field("totals_label", out.totals_label), optional_field("formula", out.formula),
      optional_field("unique_name", out.unique_name),
      optional_field("query_field_id", out.query_field_id), optional_field("xml", out.xml));
}

void json_write(core::JsonWriter& w, const Table& table) {
  w.begin_object();
  w.field("id", table.id);
  w.field("name", table.name);
  w.key("range");
  core::json_write(w, table.range);
  w.field("header_row", table.header_row);
  w.field("totals_row", table.totals_row);
  w.field("columns", table.columns);
  w.field("style", table.style);
  w.field("banded_rows", table.banded_rows);
  w.field("banded_cols", table.banded_cols);
  w.field("first_col", table.first_col);
  w.field("last_col", table.last_col);
  w.field("filter_button", table.filter_button);
  w.key("filter");
  write_filter(w, table.filter);
  w.field("table_type", table.table_type);
  w.field("connection_id", table.connection_id);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Table& out) {
  out = Table{};
  return read_record(
      in, "Table", required_field("id", out.id), required_field("name", out.name),
      required_field("range", out.range), required_field("header_row", out.header_row),
      required_field("totals_row", out.totals_row), required_field("columns", out.columns),
      required_field("style", out.style), required_field("banded_rows", out.banded_rows),
      required_field("banded_cols", out.banded_cols), required_field("first_col", out.first_col),
      required_field("last_col", out.last_col), required_field("filter_button", out.filter_button),
      defaulted_field("filter", out.filter), optional_field("table_type", out.table_type),
      optional_field("connection_id", out.connection_id));
}

void json_write(core::JsonWriter& w, CfOperator op) {
  write_enum(w, op, kCfOperators);
}
JsonResult<void> json_read(JsonIn& in, CfOperator& out) {
  return read_enum(in, out, kCfOperators);
}
void json_write(core::JsonWriter& w, ValidationKind kind) {
  write_enum(w, kind, kValidationKinds);
}
JsonResult<void> json_read(JsonIn& in, ValidationKind& out) {
  return read_enum(in, out, kValidationKinds);
}
void json_write(core::JsonWriter& w, ErrorStyle style) {
  write_enum(w, style, kErrorStyles);
}
JsonResult<void> json_read(JsonIn& in, ErrorStyle& out) {
  return read_enum(in, out, kErrorStyles);
}

void json_write(core::JsonWriter& w, const Validation& rule) {
  w.begin_object();
  w.key("ranges");
  w.begin_array();
  for (const auto& r : rule.ranges) core::json_write(w, r);
  w.end_array();
  w.key("kind");
  json_write(w, rule.kind);
  w.key("op");
  json_write(w, rule.op);
  w.field("f1", rule.f1);
  w.field("f2", rule.f2);
  w.field("allow_blank", rule.allow_blank);
  w.field("in_cell_dropdown", rule.in_cell_dropdown);
  w.field("input_title", rule.input_title);
  w.field("input_message", rule.input_message);
  w.field("show_input", rule.show_input);
  w.field("error_title", rule.error_title);
  w.field("error_message", rule.error_message);
  w.key("error_style");
  json_write(w, rule.error_style);
  w.field("show_error", rule.show_error);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Validation& out) {
  out = Validation{};
  return read_record(
      in, "Validation", required_field("ranges", out.ranges), required_field("kind", out.kind),
      required_field("op", out.op), required_field("f1", out.f1), optional_field("f2", out.f2),
      required_field("allow_blank", out.allow_blank),
      required_field("in_cell_dropdown", out.in_cell_dropdown),
      required_field("input_title", out.input_title),
      required_field("input_message", out.input_message),
      required_field("show_input", out.show_input), required_field("error_title", out.error_title),
      required_field("error_message", out.error_message),
      required_field("error_style", out.error_style), required_field("show_error", out.show_error));
}

void json_write(core::JsonWriter& w, const NoteCorner& corner) {
  w.begin_object();
  w.field("col", corner.col);
  w.field("col_px", corner.col_px);
  w.field("row", corner.row);
  w.field("row_px", corner.row_px);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, NoteCorner& out) {
  out = NoteCorner{};
  return read_record(in, "NoteCorner", required_field("col", out.col),
                     required_field("col_px", out.col_px), required_field("row", out.row),
                     required_field("row_px", out.row_px));
}

void json_write(core::JsonWriter& w, const NoteBox& box) {
  w.begin_object();
  w.key("from");
  json_write(w, box.from);
  w.key("to");
  json_write(w, box.to);
  w.key("size_pt");
  json_min::write_optional_pair(w, box.size_pt);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, NoteBox& out) {
  out = NoteBox{};
  auto size = [&out](JsonIn& in) { return json_min::read_optional_pair(in, out.size_pt); };
  return read_record(in, "NoteBox", required_field("from", out.from), required_field("to", out.to),
                     field_with("size_pt", Presence::Optional, size));
}

void json_write(core::JsonWriter& w, const Comment& comment) {
  w.begin_object();
  w.field("author", comment.author);
  w.field("text", comment.text);
  w.key("replies");
  w.begin_array();
  for (const auto& reply : comment.replies) json_min::write_pair(w, reply);
  w.end_array();
  w.field("threaded", comment.threaded);
  w.field("resolved", comment.resolved);
  w.field("visible", comment.visible);
  w.field("dates", comment.dates);
  w.field("note_box", comment.note_box);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Comment& out) {
  out = Comment{};
  auto replies = [&out](JsonIn& in) -> JsonResult<void> {
    out.replies.clear();
    return read_list(in, [&out](JsonIn& in) -> JsonResult<void> {
      std::pair<std::string, std::string> reply;
      if (auto r = json_min::read_pair(in, reply); !r) return r;
      out.replies.push_back(std::move(reply));
      return {};
    });
  };
  return read_record(
      in, "Comment", required_field("author", out.author), required_field("text", out.text),
      field_with("replies", Presence::Defaulted, replies),
      defaulted_field("threaded", out.threaded), defaulted_field("resolved", out.resolved),
      defaulted_field("visible", out.visible), defaulted_field("dates", out.dates),
      optional_field("note_box", out.note_box));
}

void json_write(core::JsonWriter& w, const Hyperlink& link) {
  w.begin_object();
  w.field("target", link.target);
  w.field("tooltip", link.tooltip);
  w.field("external", link.external);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Hyperlink& out) {
  out = Hyperlink{};
  return read_record(in, "Hyperlink", required_field("target", out.target),
                     optional_field("tooltip", out.tooltip),
                     defaulted_field("external", out.external));
}

}  // namespace tabrix::model
