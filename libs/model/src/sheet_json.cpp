#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "json_helpers_min.hpp"
#include "tabrix/core/cellmap.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::model {

namespace {

constexpr std::array<std::string_view, 3> kVisibility = {"Visible", "Hidden", "VeryHidden"};
constexpr std::array<std::string_view, 3> kViewModes = {"normal", "pageLayout", "pageBreakPreview"};

// A NaN or an infinity has no JSON number, and null does not read back where a number is
// required: one such size would make the whole stored sheet unreadable. It is written as the
// field's default instead, which is also the value a reader could settle on.
void write_size(core::JsonWriter& w, double x, double fallback) {
  w.number(std::isfinite(x) ? x : fallback);
}

// An optional size has none as its default, written as null.
void write_optional_size(core::JsonWriter& w, const std::optional<double>& x) {
  if (x && std::isfinite(*x))
    w.number(*x);
  else
    w.null();
}

const Sheet& new_sheet() {
  static const Sheet fresh;
  return fresh;
}

// --- Line maps: {"3": LineInfo, ...} ------------------------------------------------------

void write_line_map(core::JsonWriter& w, const LineMap& lines) {
  w.begin_object();
  char key[16];
  for (const auto& [line, info] : lines) {
    const auto end = std::to_chars(key, key + sizeof key, line).ptr;
    w.key(std::string_view(key, static_cast<std::size_t>(end - key)));
    json_write(w, info);
  }
  w.end_object();
}

JsonResult<void> read_line_map(JsonIn& in, LineMap& out) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Object) return std::unexpected(core::json_invalid_type(in, "a map"));
  if (auto r = in.begin_object(); !r) return r;
  LineMap lines;
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) break;
    auto line = json_min::u32_map_key(**key);
    if (!line) return std::unexpected(in.syntax_error(line.error()));
    LineInfo info;
    if (auto r = json_read(in, info); !r) return r;
    lines.insert_or_assign(*line, std::move(info));  // a number given twice keeps the later
  }
  out = std::move(lines);
  return {};
}

// --- Small shapes ---------------------------------------------------------------------------

// [pixels, base width or null, default width or null]. Written only with finite pixels (see
// the sheet writer).
void write_source_width(core::JsonWriter& w, const SourceColWidth& s) {
  w.begin_array();
  w.number(s.pixels);
  write_optional_size(w, s.base_width);
  write_optional_size(w, s.default_width);
  w.end_array();
}

JsonResult<void> read_source_width(JsonIn& in, std::optional<SourceColWidth>& out) {
  auto null = take_null(in);
  if (!null) return std::unexpected(std::move(null.error()));
  if (*null) {
    out.reset();
    return {};
  }
  SourceColWidth s;
  if (auto r = json_min::read_tuple(in, s.pixels, s.base_width, s.default_width); !r) return r;
  out = s;
  return {};
}

// Frozen panes as [rows, columns]: the cell that scrolls first.
JsonResult<void> read_freeze(JsonIn& in, std::optional<core::CellRef>& out) {
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pair;
  if (auto r = json_min::read_optional_pair(in, pair); !r) return r;
  if (pair)
    out = core::CellRef{pair->first, pair->second};
  else
    out.reset();
  return {};
}

void write_pictures(core::JsonWriter& w, const core::CellMap<core::Shared<CellPicture>>& pictures) {
  core::cellmap::write_pairs(w, pictures,
                             [](core::JsonWriter& w, const core::Shared<CellPicture>& p) {
                               if (p)
                                 json_write(w, *p);
                               else
                                 w.null();
                             });
}

}  // namespace

// --- Enumerations and panes -------------------------------------------------------------------

std::string_view visibility_name(Visibility visibility) noexcept {
  return kVisibility[static_cast<std::size_t>(visibility)];
}

void json_write(core::JsonWriter& w, Visibility visibility) {
  json_min::write_enum(w, visibility, kVisibility);
}
JsonResult<void> json_read(JsonIn& in, Visibility& out) {
  return json_min::read_enum(in, out, kVisibility);
}
void json_write(core::JsonWriter& w, SheetViewMode view) {
  json_min::write_enum(w, view, kViewModes);
}
JsonResult<void> json_read(JsonIn& in, SheetViewMode& out) {
  return json_min::read_enum(in, out, kViewModes);
}

void json_write(core::JsonWriter& w, const PaneSelection& selection) {
  w.begin_object();
  w.field("pane", selection.pane);
  w.key("active");
  core::json_write(w, selection.active);
  w.field("ranges", selection.ranges);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, PaneSelection& out) {
  out = PaneSelection{};
  return read_record(in, "PaneSelection", required_field("pane", out.pane),
                     required_field("active", out.active), required_field("ranges", out.ranges));
}

void json_write(core::JsonWriter& w, const SplitPane& split) {
  w.begin_object();
  static const SplitPane none;
  w.key("x_twips");
  write_size(w, split.x_twips, none.x_twips);
  w.key("y_twips");
  write_size(w, split.y_twips, none.y_twips);
  w.key("top_left");
  core::json_write(w, split.top_left);
  w.field("active_pane", split.active_pane);
  w.field("selections", split.selections);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, SplitPane& out) {
  out = SplitPane{};
  return read_record(in, "SplitPane", required_field("x_twips", out.x_twips),
                     required_field("y_twips", out.y_twips),
                     required_field("top_left", out.top_left),
                     required_field("active_pane", out.active_pane),
                     defaulted_field("selections", out.selections));
}

// --- The sheet --------------------------------------------------------------------------------

void json_write(core::JsonWriter& w, const Sheet& s) {
  w.begin_object();
  w.field("name", s.name);
  if (s.vba_code_name) w.field("vba_code_name", *s.vba_code_name);
  w.field("chart_sheet", s.chart_sheet);
  w.key("cells");
  json_write(w, s.cells);
  if (s.delimited_extent) {
    w.key("delimited_extent");
    core::json_write(w, *s.delimited_extent);
  }
  if (!s.cell_pictures.empty()) {
    w.key("cell_pictures");
    write_pictures(w, s.cell_pictures);
  }
  w.key("cols");
  write_line_map(w, s.cols);
  w.key("rows");
  write_line_map(w, s.rows);
  w.key("default_col_width");
  write_size(w, s.default_col_width, new_sheet().default_col_width);
  // The source widths are written back only while the default width equals their pixels,
  // which a NaN never does: without finite pixels they have no effect and are left out.
  if (s.source_default_col_width && std::isfinite(s.source_default_col_width->pixels)) {
    w.key("source_default_col_width");
    write_source_width(w, *s.source_default_col_width);
  }
  if (s.source_col_digit_width) w.field("source_col_digit_width", *s.source_col_digit_width);
  w.key("default_row_height");
  write_size(w, s.default_row_height, new_sheet().default_row_height);
  w.key("merges");
  w.begin_array();
  for (const auto& m : s.merges) core::json_write(w, m);
  w.end_array();
  w.key("freeze");
  if (s.freeze)
    json_min::write_pair(w, std::pair{s.freeze->row, s.freeze->col});
  else
    w.null();
  w.field("freeze_split", s.freeze_split);
  if (s.split) {
    w.key("split");
    json_write(w, *s.split);
  }
  w.key("tab_color");
  if (s.tab_color)
    json_write(w, *s.tab_color);
  else
    w.null();
  w.key("visibility");
  json_write(w, s.visibility);
  w.field("show_gridlines", s.show_gridlines);
  w.field("show_headings", s.show_headings);
  w.field("show_formulas", s.show_formulas);
  w.field("show_zeros", s.show_zeros);
  w.field("show_outline_symbols", s.show_outline_symbols);
  w.field("summary_below", s.summary_below);
  w.field("summary_right", s.summary_right);
  w.field("right_to_left", s.right_to_left);
  w.field("zoom", s.zoom);
  w.field("cond_formats", s.cond_formats);
  if (s.has_unmodeled_x14_cf) w.field("has_unmodeled_x14_cf", true);
  w.field("validations", s.validations);
  w.field("tables", s.tables);
  w.field("autofilter", s.autofilter);
  w.key("comments");
  core::cellmap::serialize(w, s.comments);
  w.key("hyperlinks");
  core::cellmap::serialize(w, s.hyperlinks);
  w.field("charts", s.charts);
  w.field("images", s.images);
  w.field("shapes", s.shapes);
  w.field("models3d", s.models3d);
  w.field("sparklines", s.sparklines);
  w.field("slicers", s.slicers);
  w.field("pivots", s.pivots);
  w.field("protection", s.protection);
  if (!s.edit_ranges.empty()) w.field("edit_ranges", s.edit_ranges);
  w.key("print");
  json_write(w, s.print);
  w.key("view_active");
  core::json_write(w, s.view_active);
  w.key("view_top_left");
  core::json_write(w, s.view_top_left);
  w.field("view_selected", s.view_selected);
  w.key("view");
  json_write(w, s.view);
  w.end_object();
}

JsonResult<void> read_sheet(JsonIn& in, Sheet& out, std::uint64_t& dropped_cells) {
  Sheet s;
  std::uint64_t dropped = 0;
  auto cells = [&](JsonIn& in) -> JsonResult<void> {
    auto store = read_cell_store(in, dropped);
    if (!store) return std::unexpected(std::move(store.error()));
    s.cells = std::move(*store);
    return {};
  };
  auto pictures = [&](JsonIn& in) -> JsonResult<void> {
    // Every picture read gets a block of its own; a cell listed twice keeps the later one.
    auto map = core::cellmap::read_pairs<core::Shared<CellPicture>>(
        in, [](JsonIn& in, core::Shared<CellPicture>& p) { return read_into(in, p); });
    if (!map) return std::unexpected(std::move(map.error()));
    s.cell_pictures = std::move(*map);
    return {};
  };
  auto cols = [&](JsonIn& in) { return read_line_map(in, s.cols); };
  auto rows = [&](JsonIn& in) { return read_line_map(in, s.rows); };
  auto source_width = [&](JsonIn& in) { return read_source_width(in, s.source_default_col_width); };
  auto freeze = [&](JsonIn& in) { return read_freeze(in, s.freeze); };
  auto comments = [&](JsonIn& in) -> JsonResult<void> {
    auto map = core::cellmap::deserialize<Comment>(in);
    if (!map) return std::unexpected(std::move(map.error()));
    s.comments = std::move(*map);
    return {};
  };
  auto hyperlinks = [&](JsonIn& in) -> JsonResult<void> {
    auto map = core::cellmap::deserialize<Hyperlink>(in);
    if (!map) return std::unexpected(std::move(map.error()));
    s.hyperlinks = std::move(*map);
    return {};
  };
  // The 3D models' own limits are checked where the model records are; a list is all the
  // sheet asks for, under the expectation those limits are stated in.
  auto models3d = [&](JsonIn& in) -> JsonResult<void> {
    auto t = in.peek();
    if (!t) return std::unexpected(std::move(t.error()));
    if (*t != JsonType::Array)
      return std::unexpected(
          core::json_invalid_type(in, "up to 256 models and 64 MiB of retained content"));
    return read_into(in, s.models3d);
  };
  // Values that are optional here but may be left off the end of the positional form take
  // Defaulted; the four that the positional form needs (as null when absent) take Optional.
  auto r = read_record(
      in, "Sheet", required_field("name", s.name),
      defaulted_field("vba_code_name", s.vba_code_name),
      defaulted_field("chart_sheet", s.chart_sheet), field_with("cells", Presence::Required, cells),
      defaulted_field("delimited_extent", s.delimited_extent),
      field_with("cell_pictures", Presence::Defaulted, pictures),
      field_with("cols", Presence::Required, cols), field_with("rows", Presence::Required, rows),
      required_field("default_col_width", s.default_col_width),
      field_with("source_default_col_width", Presence::Defaulted, source_width),
      defaulted_field("source_col_digit_width", s.source_col_digit_width),
      required_field("default_row_height", s.default_row_height),
      required_field("merges", s.merges), field_with("freeze", Presence::Optional, freeze),
      defaulted_field("freeze_split", s.freeze_split), defaulted_field("split", s.split),
      optional_field("tab_color", s.tab_color), required_field("visibility", s.visibility),
      required_field("show_gridlines", s.show_gridlines),
      required_field("show_headings", s.show_headings),
      required_field("show_formulas", s.show_formulas), required_field("show_zeros", s.show_zeros),
      defaulted_field("show_outline_symbols", s.show_outline_symbols),
      defaulted_field("summary_below", s.summary_below),
      defaulted_field("summary_right", s.summary_right),
      required_field("right_to_left", s.right_to_left), required_field("zoom", s.zoom),
      required_field("cond_formats", s.cond_formats),
      defaulted_field("has_unmodeled_x14_cf", s.has_unmodeled_x14_cf),
      required_field("validations", s.validations), required_field("tables", s.tables),
      optional_field("autofilter", s.autofilter),
      field_with("comments", Presence::Required, comments),
      field_with("hyperlinks", Presence::Required, hyperlinks), required_field("charts", s.charts),
      required_field("images", s.images), required_field("shapes", s.shapes),
      field_with("models3d", Presence::Defaulted, models3d),
      required_field("sparklines", s.sparklines), defaulted_field("slicers", s.slicers),
      defaulted_field("pivots", s.pivots), optional_field("protection", s.protection),
      defaulted_field("edit_ranges", s.edit_ranges), required_field("print", s.print),
      required_field("view_active", s.view_active),
      required_field("view_top_left", s.view_top_left),
      defaulted_field("view_selected", s.view_selected), defaulted_field("view", s.view));
  if (!r) return r;
  out = std::move(s);
  dropped_cells += dropped;
  return {};
}

JsonResult<void> json_read(JsonIn& in, Sheet& out) {
  std::uint64_t dropped = 0;
  return read_sheet(in, out, dropped);
}

}  // namespace tabrix::model
