#include "tabrix/model/workbook_json.hpp"

#include <array>
#include <cmath>
#include <utility>

#include "json_helpers_min.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/date_json.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/record_readers.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style_json.hpp"

namespace tabrix::model {

namespace {

constexpr std::array<std::string_view, 3> kShowObjects = {"All", "Placeholders", "None"};
constexpr std::string_view kBadReportStyle = "invalid or duplicate report style";

// A sheet index ("active_sheet", "scope"): any unsigned 64-bit integer.
JsonResult<void> read_index(JsonIn& in, std::size_t& out) {
  auto v = core::read_json_usize(in);
  if (!v) return std::unexpected(std::move(v.error()));
  out = static_cast<std::size_t>(*v);
  return {};
}

// What a stored report style must be before anything may look it up by name.
bool valid_report_style(const ReportStyle& s) {
  if (s.name.empty() || s.name.size() > 1020 || core::utf8_char_count(s.name) > 255) return false;
  for (char c : s.name)
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) return false;
  // Slicer and timeline styles format their own objects only.
  return !((s.slicer || s.timeline) && (s.pivot || s.table));
}

}  // namespace

// --- Enumerations and small records ---------------------------------------------------------

void json_write(core::JsonWriter& w, CalcMode mode) {
  json_min::write_enum(w, mode, kCalcModeNames);
}
JsonResult<void> json_read(JsonIn& in, CalcMode& out) {
  return json_min::read_enum(in, out, kCalcModeNames);
}
void json_write(core::JsonWriter& w, ShowObjects show) {
  json_min::write_enum(w, show, kShowObjects);
}
JsonResult<void> json_read(JsonIn& in, ShowObjects& out) {
  return json_min::read_enum(in, out, kShowObjects);
}

void json_write(core::JsonWriter& w, const CalcSettings& c) {
  w.begin_object();
  w.field("mode", c.mode);
  w.field("iterative", c.iterative);
  w.field("max_iterations", c.max_iterations);
  // A limit that is not a number has no JSON text, and null would not read back: such a
  // limit is written as the default one, so the document can always be saved and opened.
  w.field("max_change", std::isfinite(c.max_change) ? c.max_change : CalcSettings{}.max_change);
  w.field("precision_as_displayed", c.precision_as_displayed);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, CalcSettings& out) {
  out = CalcSettings{};
  return read_record(in, "CalcSettings", required_field("mode", out.mode),
                     required_field("iterative", out.iterative),
                     required_field("max_iterations", out.max_iterations),
                     required_field("max_change", out.max_change),
                     required_field("precision_as_displayed", out.precision_as_displayed));
}

void json_write(core::JsonWriter& w, const ReportStyle& s) {
  w.begin_object();
  w.field("name", s.name);
  w.field("pivot", s.pivot);
  w.field("table", s.table);
  w.field("slicer", s.slicer);
  w.field("timeline", s.timeline);
  w.key("elements");
  json_min::write_kept(w, s.elements);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, ReportStyle& out) {
  out = ReportStyle{};
  auto elements = [&out](JsonIn& in) -> JsonResult<void> {
    auto t = in.peek();
    if (!t) return std::unexpected(std::move(t.error()));
    if (*t != JsonType::Array) return std::unexpected(core::json_invalid_type(in, "a sequence"));
    return json_min::read_kept_value(in, out.elements);
  };
  return read_record(in, "ReportStyle", required_field("name", out.name),
                     defaulted_field("pivot", out.pivot), defaulted_field("table", out.table),
                     defaulted_field("slicer", out.slicer),
                     defaulted_field("timeline", out.timeline),
                     field_with("elements", Presence::Defaulted, elements));
}

void json_write(core::JsonWriter& w, const ReportStyles& styles) {
  json_write(w, styles.styles);
}
JsonResult<void> json_read(JsonIn& in, ReportStyles& out) {
  std::vector<ReportStyle> styles;
  if (auto r = read_into(in, styles); !r) return r;
  for (std::size_t i = 0; i < styles.size(); ++i) {
    bool ok = valid_report_style(styles[i]);
    for (std::size_t j = 0; ok && j < i; ++j)
      ok = !core::ascii_iequals(styles[j].name, styles[i].name);
    if (!ok) return std::unexpected(in.syntax_error(kBadReportStyle));
  }
  out.styles = std::move(styles);
  return {};
}

// --- The workbook ----------------------------------------------------------------------------

void json_write(core::JsonWriter& w, const Workbook& wb) {
  w.begin_object();
  w.field("data_model", wb.data_model);
  w.field("external_data", wb.external_data);
  w.field("queries", wb.queries);
  w.key("sheets");
  w.begin_array();
  for (const auto& sheet : wb.sheets) {
    if (w.failed()) break;
    json_write(w, *sheet);
  }
  w.end_array();
  w.field("names", wb.names);
  w.field("styles", wb.styles);
  w.field("theme", wb.theme);
  w.key("date_system");
  core::json_write(w, wb.date_system);
  w.field("calc", wb.calc);
  if (wb.show_objects != ShowObjects::All) w.field("show_objects", wb.show_objects);
  w.field("active_sheet", static_cast<std::uint64_t>(wb.active_sheet));
  w.field("props", wb.props);
  w.field("protected_structure", wb.protected_structure);
  if (wb.structure_password) w.field("structure_password", *wb.structure_password);
  w.field("custom_lists", wb.custom_lists);
  w.key("cell_styles");
  w.begin_array();
  for (const auto& named : wb.cell_styles) json_min::write_pair(w, named);
  w.end_array();
  if (!wb.phonetics.empty()) w.field("phonetics", wb.phonetics);
  w.field("report_styles", wb.report_styles);
  w.key("vba_project");
  b64::opt::serialize(w, wb.vba_project);
  if (wb.vba_code_name) w.field("vba_code_name", *wb.vba_code_name);
  if (wb.csv_delimiter) w.field("csv_delimiter", *wb.csv_delimiter);
  w.end_object();
}

namespace {

// An active sheet past the last one opens the last sheet. A name scoped past the last sheet
// is kept as stored: it names no sheet, and lookups pass over it.
void settle_active_sheet(Workbook& wb) {
  if (wb.sheets.empty()) {
    // Read as it stands: the JSON opener replaces such a workbook with a new one and the
    // native document loader refuses it.
    wb.active_sheet = 0;
    return;
  }
  if (wb.active_sheet >= wb.sheets.size()) wb.active_sheet = wb.sheets.size() - 1;
}

}  // namespace

namespace {

JsonResult<void> read_workbook_record(JsonIn& in, Workbook& out, std::uint64_t& dropped_cells,
                                      bool settle_indexes) {
  Workbook wb;
  std::uint64_t dropped = 0;
  auto sheets = [&](JsonIn& in) { return read_sheet_list(in, wb.sheets, dropped); };
  auto date_system = [&](JsonIn& in) { return core::json_read(in, wb.date_system); };
  auto active_sheet = [&](JsonIn& in) { return read_index(in, wb.active_sheet); };
  auto cell_styles = [&](JsonIn& in) -> JsonResult<void> {
    wb.cell_styles.clear();
    return read_list(in, [&](JsonIn& in) -> JsonResult<void> {
      std::pair<std::string, Style> named;
      if (auto r = json_min::read_pair(in, named); !r) return r;
      wb.cell_styles.push_back(std::move(named));
      return {};
    });
  };
  auto vba_project = [&](JsonIn& in) -> JsonResult<void> {
    auto bytes = b64::opt::deserialize(in);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    wb.vba_project = std::move(*bytes);
    return {};
  };
  // Optional keys are Defaulted (absent and null both give none): the positional form may
  // end before them, and a short array names the first key it needs that has no default.
  auto r = read_record(
      in, "Workbook", defaulted_field("data_model", wb.data_model),
      defaulted_field("external_data", wb.external_data), defaulted_field("queries", wb.queries),
      field_with("sheets", Presence::Required, sheets), required_field("names", wb.names),
      required_field("styles", wb.styles), required_field("theme", wb.theme),
      field_with("date_system", Presence::Required, date_system), required_field("calc", wb.calc),
      defaulted_field("show_objects", wb.show_objects),
      field_with("active_sheet", Presence::Required, active_sheet),
      required_field("props", wb.props),
      required_field("protected_structure", wb.protected_structure),
      defaulted_field("structure_password", wb.structure_password),
      required_field("custom_lists", wb.custom_lists),
      field_with("cell_styles", Presence::Required, cell_styles),
      defaulted_field("phonetics", wb.phonetics),
      defaulted_field("report_styles", wb.report_styles),
      field_with("vba_project", Presence::Defaulted, vba_project),
      defaulted_field("vba_code_name", wb.vba_code_name),
      defaulted_field("csv_delimiter", wb.csv_delimiter));
  if (!r) return r;
  if (settle_indexes) settle_active_sheet(wb);
  // The form carries the style list only; a read workbook looks styles up at once and
  // compares equal to the one written.
  wb.styles.rebuild_index();
  out = std::move(wb);
  dropped_cells += dropped;
  return {};
}

}  // namespace

JsonResult<void> read_workbook(JsonIn& in, Workbook& out, std::uint64_t& dropped_cells) {
  return read_workbook_record(in, out, dropped_cells, true);
}
JsonResult<void> read_workbook_as_stored(JsonIn& in, Workbook& out, std::uint64_t& dropped_cells) {
  return read_workbook_record(in, out, dropped_cells, false);
}

JsonResult<void> json_read(JsonIn& in, Workbook& out) {
  std::uint64_t dropped = 0;
  return read_workbook(in, out, dropped);
}

core::JsonResult<void> serialize_compact(const Workbook& workbook, core::JsonSink sink) {
  core::JsonWriter w(std::move(sink));
  json_write(w, workbook);
  return w.finish();
}

core::JsonResult<std::string> serialize_indented(const Workbook& workbook) {
  std::string out;
  core::JsonWriter w(out, core::JsonStyle::Pretty);
  json_write(w, workbook);
  if (auto r = w.finish(); !r) return std::unexpected(std::move(r.error()));
  return out;
}

core::JsonResult<ReadWorkbook> read_workbook_json(std::string_view text) {
  ReadWorkbook result;
  auto r = read_record_text(text, [&result](JsonIn& in) {
    return read_workbook(in, result.workbook, result.dropped_cells);
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return result;
}

}  // namespace tabrix::model
