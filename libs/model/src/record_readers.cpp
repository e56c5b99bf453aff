#include "tabrix/model/record_readers.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <map>
#include <span>
#include <string>
#include <utility>

#include "json_helpers_min.hpp"
#include "tabrix/formula/expr_json.hpp"
#include "tabrix/model/base64.hpp"
#include "tabrix/model/color_json.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style_json.hpp"

namespace tabrix::model {

namespace {

void write_digest(core::JsonWriter& w, const std::array<std::uint8_t, 32>& digest) {
  core::json_write(w, std::span<const std::uint8_t>(digest));
}

// A sheet index, or null for none ("usize" in error texts, as every index of the model).
JsonResult<void> read_optional_index(JsonIn& in, std::optional<std::size_t>& out) {
  auto null = take_null(in);
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) {
    out.reset();
    return {};
  }
  auto v = core::read_json_usize(in);
  if (!v) return std::unexpected(std::move(v.error()));
  out = *v;
  return {};
}

}  // namespace

// --- Source package identity -------------------------------------------------------------------

void json_write(core::JsonWriter& w, const XlsxCellSource& cell) {
  w.begin_object();
  w.key("at");
  core::json_write(w, cell.at);
  w.key("content");
  write_digest(w, cell.content);
  w.key("properties");
  write_digest(w, cell.properties);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, XlsxCellSource& out) {
  out = XlsxCellSource{};
  return read_record(in, "XlsxCellSource", required_field("at", out.at),
                     required_field("content", out.content),
                     required_field("properties", out.properties));
}

void json_write(core::JsonWriter& w, const XlsxSheetSource& sheet) {
  w.begin_object();
  w.field("part", sheet.part);
  w.field("cells", sheet.cells);
  w.key("view_active");
  core::json_write(w, sheet.view_active);
  w.key("view_top_left");
  core::json_write(w, sheet.view_top_left);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, XlsxSheetSource& out) {
  out = XlsxSheetSource{};
  return read_record(in, "XlsxSheetSource", required_field("part", out.part),
                     required_field("cells", out.cells),
                     defaulted_field("view_active", out.view_active),
                     defaulted_field("view_top_left", out.view_top_left));
}

void json_write(core::JsonWriter& w, const XlsxSource& source) {
  w.begin_object();
  w.key("bytes");
  b64::shared::serialize(w, source.bytes);
  w.key("metadata");
  write_digest(w, source.metadata);
  w.field("sheets", source.sheets);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, XlsxSource& out) {
  out = XlsxSource{};
  return read_record(in, "XlsxSource", b64::shared::field("bytes", out.bytes),
                     required_field("metadata", out.metadata),
                     required_field("sheets", out.sheets));
}

// --- Workbook lists ----------------------------------------------------------------------------

void json_write(core::JsonWriter& w, const DefinedName& name) {
  w.begin_object();
  w.field("name", name.name);
  w.key("scope");
  if (name.scope)
    w.integer(static_cast<std::uint64_t>(*name.scope));
  else
    w.null();
  w.field("formula", name.formula);
  w.field("comment", name.comment);
  w.field("hidden", name.hidden);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, DefinedName& out) {
  out = DefinedName{};
  auto scope = [&out](JsonIn& in) { return read_optional_index(in, out.scope); };
  return read_record(in, "DefinedName", required_field("name", out.name),
                     field_with("scope", Presence::Optional, scope),
                     required_field("formula", out.formula), required_field("comment", out.comment),
                     required_field("hidden", out.hidden));
}

void json_write(core::JsonWriter& w, const PhoneticRun& run) {
  w.begin_object();
  w.field("start", run.start);
  w.field("end", run.end);
  w.field("text", run.text);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, PhoneticRun& out) {
  out = PhoneticRun{};
  return read_record(in, "PhoneticRun", required_field("start", out.start),
                     required_field("end", out.end), required_field("text", out.text));
}

void json_write(core::JsonWriter& w, const PhoneticProps& props) {
  w.begin_object();
  w.field("font_id", props.font_id);
  if (props.kind) w.field("kind", *props.kind);
  if (props.alignment) w.field("alignment", *props.alignment);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, PhoneticProps& out) {
  out = PhoneticProps{};
  // The workbook form leaves absent parts out, so every key may be missing (font 0, none).
  return read_record(in, "PhoneticProps", defaulted_field("font_id", out.font_id),
                     defaulted_field("kind", out.kind),
                     defaulted_field("alignment", out.alignment));
}

void json_write(core::JsonWriter& w, const PhoneticString& text) {
  w.begin_object();
  w.field("text", text.text);
  w.field("runs", text.runs);
  if (text.props) w.field("props", *text.props);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, PhoneticString& out) {
  out = PhoneticString{};
  return read_record(in, "PhoneticString", required_field("text", out.text),
                     required_field("runs", out.runs), defaulted_field("props", out.props));
}

// --- Sheets ----------------------------------------------------------------------------------

JsonResult<void> read_sheet_list(JsonIn& in, std::vector<core::Shared<Sheet>>& out,
                                 std::uint64_t& dropped_cells) {
  std::vector<core::Shared<Sheet>> sheets;
  std::uint64_t dropped = 0;
  auto r = read_list(in, [&](JsonIn& in) -> JsonResult<void> {
    Sheet sheet;
    if (auto r = read_sheet(in, sheet, dropped); !r) return r;
    // A block of its own even when two sheets read alike: sharing comes only from copies.
    sheets.push_back(core::Shared<Sheet>::make(std::move(sheet)));
    return {};
  });
  if (!r) return r;
  out = std::move(sheets);
  dropped_cells += dropped;
  return {};
}

// --- Snapshot cell entries ---------------------------------------------------------------------

CellEntry CellEntry::of(core::CellRef at, const Cell& cell) {
  CellEntry entry{at, cell, {}};
  if (const auto& f = cell.formula()) entry.tree = f->expr_arc();
  return entry;
}

namespace {

template <std::size_t N>
char* put(char* p, const char (&text)[N]) {
  std::memcpy(p, text, N - 1);
  return p + N - 1;
}

// Most stored cells are a bare number, boolean or blank with a style: their entry is put
// together in one piece instead of token by token, byte for byte what the general writer
// gives (which the tests hold it to). Anything else returns false and goes the general way.
bool write_plain_entry(core::JsonWriter& w, const CellEntry& entry) {
  const Cell& cell = entry.cell;
  if (w.style() != core::JsonStyle::Compact || entry.tree || cell.formula() ||
      cell.held_rich_text() || cell.held_rich_error())
    return false;
  const core::Value& v = cell.value;
  char buf[160];
  char* const end = buf + sizeof buf;
  char* p = put(buf, "[{\"row\":");
  p = std::to_chars(p, end, entry.at.row).ptr;
  p = put(p, ",\"col\":");
  p = std::to_chars(p, end, entry.at.col).ptr;
  p = put(p, "},{\"value\":{\"t\":");
  switch (v.kind()) {
    case core::Value::Kind::Number: {
      const double x = v.as_number();
      if (!std::isfinite(x)) return false;
      p = put(p, "\"Number\",\"v\":");
      // Negative zero is written as zero, as every cell's value is.
      p += core::json_number_text(x == 0 ? 0.0 : x, p);
      *p++ = '}';
      break;
    }
    case core::Value::Kind::Bool:
      p = v.as_bool() ? put(p, "\"Bool\",\"v\":true}") : put(p, "\"Bool\",\"v\":false}");
      break;
    case core::Value::Kind::Empty:
      p = put(p, "\"Empty\"}");
      break;
    default:
      return false;
  }
  p = put(p, ",\"formula\":null,\"style\":");
  p = std::to_chars(p, end, cell.style).ptr;
  p = put(p, "},null]");
  w.raw(std::string_view(buf, static_cast<std::size_t>(p - buf)));
  return true;
}

}  // namespace

void json_write(core::JsonWriter& w, const CellEntry& entry) {
  if (write_plain_entry(w, entry)) return;
  w.begin_array();
  core::json_write(w, entry.at);
  json_write(w, entry.cell);
  formula::write_entry_tree(w, entry.tree);
  w.end_array();
}
JsonResult<void> json_read(JsonIn& in, CellEntry& out) {
  out = CellEntry{};
  auto tree = [&out](JsonIn& in) -> JsonResult<void> {
    auto t = formula::read_entry_tree(in);
    if (!t) return std::unexpected(std::move(t.error()));
    out.tree = std::move(*t);
    return {};
  };
  auto cell = [&out](JsonIn& in) -> JsonResult<void> {
    // Within the entry's array, as many levels as any record read under the general limit.
    json_min::NestingGuard guarded(in, core::kJsonMaxDepth - 1);
    return read_cell_unparsed(guarded, out.cell);
  };
  return read_tuple_record(in, "CellEntry", required_field("at", out.at),
                           field_with("cell", Presence::Required, cell),
                           field_with("tree", Presence::Optional, tree));
}

// --- Sheet extras of the snapshot stream ----------------------------------------------------

bool operator==(const SheetExtra& a, const SheetExtra& b) noexcept {
  return a.file_id == b.file_id && a.chart_sheet_attrs == b.chart_sheet_attrs &&
         a.spill_ranges == b.spill_ranges && a.models == b.models &&
         preserved_equal(a.preserved, b.preserved);
}

namespace {

// An object keyed by text, each value read by `read_value(in, value)`. A key given twice
// keeps its last value, as a map does.
template <class V, class F>
JsonResult<void> read_text_map(JsonIn& in, std::map<std::string, V>& out, F read_value) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Object) return std::unexpected(core::json_invalid_type(in, "a map"));
  if (auto r = in.begin_object(); !r) return r;
  std::map<std::string, V> items;
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    std::string name(**key);
    V value{};
    if (auto r = read_value(in, value); !r) return r;
    items.insert_or_assign(std::move(name), std::move(value));
  }
  out = std::move(items);
  return {};
}

JsonResult<void> read_attributes(JsonIn& in, std::map<std::string, std::string>& out) {
  return read_text_map(in, out, [](JsonIn& in, std::string& v) { return read_into(in, v); });
}

}  // namespace

void json_write(core::JsonWriter& w, const ModelParts& model) {
  w.begin_array();
  w.integer(model.id);
  json_write(w, model.rels);
  json_write(w, model.parts);
  w.end_array();
}
JsonResult<void> json_read(JsonIn& in, ModelParts& out) {
  out = ModelParts{};
  return json_min::read_tuple(in, out.id, out.rels, out.parts);
}

void json_write(core::JsonWriter& w, const SheetExtra& extra) {
  w.begin_object();
  w.field("file_id", extra.file_id);
  w.key("preserved");
  if (extra.preserved)
    json_write(w, *extra.preserved);
  else
    w.null();
  w.key("chart_sheet_attrs");
  w.begin_object();
  for (const auto& [element, attributes] : extra.chart_sheet_attrs) {
    w.key(element);
    w.begin_object();
    for (const auto& [name, value] : attributes) w.field(name, value);
    w.end_object();
  }
  w.end_object();
  w.key("spill_ranges");
  w.begin_array();
  for (const auto& spill : extra.spill_ranges) json_min::write_pair(w, spill);
  w.end_array();
  w.field("models", extra.models);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, SheetExtra& out) {
  out = SheetExtra{};
  auto attrs = [&out](JsonIn& in) {
    return read_text_map(in, out.chart_sheet_attrs, read_attributes);
  };
  auto spills = [&out](JsonIn& in) -> JsonResult<void> {
    out.spill_ranges.clear();
    return read_list(in, [&out](JsonIn& in) -> JsonResult<void> {
      std::pair<core::CellRef, core::RangeRef> spill;
      if (auto r = json_min::read_pair(in, spill); !r) return r;
      if (!spill.first.in_grid()) return std::unexpected(std::string("Invalid spilled cell"));
      out.spill_ranges.push_back(spill);
      return {};
    });
  };
  return read_record(in, "SheetExtra", defaulted_field("file_id", out.file_id),
                     optional_field("preserved", out.preserved),
                     field_with("chart_sheet_attrs", Presence::Required, attrs),
                     field_with("spill_ranges", Presence::Required, spills),
                     required_field("models", out.models));
}

// --- Kept differential formats -------------------------------------------------------------

namespace report_style {

void json_write(core::JsonWriter& w, const OriginalDxf& dxf) {
  w.begin_object();
  w.key("xml");
  w.string(dxf.xml ? std::string_view(*dxf.xml) : std::string_view());
  w.key("style");
  model::json_write(w, dxf.style);
  w.field("fields", dxf.fields);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, OriginalDxf& out) {
  out = OriginalDxf{};
  return read_record(in, "OriginalDxf", required_field("xml", out.xml),
                     required_field("style", out.style), required_field("fields", out.fields));
}

}  // namespace report_style

// --- WordArt -----------------------------------------------------------------------------------

namespace wordart {

void json_write(core::JsonWriter& w, const GradientStop& stop) {
  w.begin_object();
  w.field("position", stop.position);
  w.key("color");
  model::json_write(w, stop.color);
  w.field("transparency", stop.transparency);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, GradientStop& out) {
  out = GradientStop{};
  return read_record(in, "GradientStop", required_field("position", out.position),
                     required_field("color", out.color),
                     defaulted_field("transparency", out.transparency));
}

}  // namespace wordart

}  // namespace tabrix::model
