#include "tabrix/model/print_min.hpp"

#include <array>

#include "json_helpers_min.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

namespace {

constexpr std::array<std::string_view, 2> kOrientations = {"Portrait", "Landscape"};
constexpr std::array<std::string_view, 2> kPasswordKinds = {"Legacy", "Iterated"};

}  // namespace

// --- Password hash ------------------------------------------------------------------------

void json_write(core::JsonWriter& w, const PasswordHash& hash) {
  w.begin_object();
  if (const auto* legacy = std::get_if<PasswordHash::Legacy>(&hash.kind)) {
    w.field("Legacy", legacy->value);
  } else {
    const auto& it = std::get<PasswordHash::Iterated>(hash.kind);
    w.key("Iterated");
    w.begin_object();
    w.field("algorithm", it.algorithm);
    w.field("hash", it.hash);
    w.field("salt", it.salt);
    w.field("spin_count", it.spin_count);
    w.end_object();
  }
  w.end_object();
}

JsonResult<void> json_read(JsonIn& in, PasswordHash& out) {
  // Both kinds carry data, so only the one-key object names a kind.
  return read_variant(
      in, kPasswordKinds, [&out](std::size_t index, JsonIn* content) -> JsonResult<void> {
        if (!content)
          return std::unexpected(core::json_invalid_type(
              "unit variant", index == 0 ? "newtype variant" : "struct variant"));
        if (index == 0) {
          PasswordHash::Legacy legacy;
          if (auto r = read_into(*content, legacy.value); !r) return r;
          out.kind = legacy;
          return {};
        }
        PasswordHash::Iterated it;
        auto r = read_record(*content, "variant PasswordHash::Iterated",
                             required_field("algorithm", it.algorithm),
                             required_field("hash", it.hash), required_field("salt", it.salt),
                             required_field("spin_count", it.spin_count));
        if (!r) return r;
        out.kind = std::move(it);
        return {};
      });
}

// --- Line layout --------------------------------------------------------------------------

void json_write(core::JsonWriter& w, const LineInfo& line) {
  w.begin_object();
  w.key("size");
  json_min::write_finite_or_null(w, line.size);
  if (line.source_col_width) {
    w.key("source_col_width");
    json_min::write_pair(w, *line.source_col_width);
  }
  w.field("hidden", line.hidden);
  w.field("outline", line.outline);
  w.field("collapsed", line.collapsed);
  w.field("style", line.style);
  w.field("custom", line.custom);
  w.end_object();
}

JsonResult<void> json_read(JsonIn& in, LineInfo& out) {
  out = LineInfo{};
  auto source = [&out](JsonIn& in) {
    return json_min::read_optional_pair(in, out.source_col_width);
  };
  return read_record(in, "LineInfo", optional_field("size", out.size),
                     field_with("source_col_width", Presence::Optional, source),
                     required_field("hidden", out.hidden), required_field("outline", out.outline),
                     required_field("collapsed", out.collapsed), optional_field("style", out.style),
                     defaulted_field("custom", out.custom));
}

// --- Page setup ---------------------------------------------------------------------------

void json_write(core::JsonWriter& w, Orientation orientation) {
  json_min::write_enum(w, orientation, kOrientations);
}
JsonResult<void> json_read(JsonIn& in, Orientation& out) {
  return json_min::read_enum(in, out, kOrientations);
}

// Six numbers: left, right, top, bottom, header, footer.
void json_write(core::JsonWriter& w, const Margins& m) {
  w.begin_array();
  for (float x : {m.left, m.right, m.top, m.bottom, m.header, m.footer})
    w.number(static_cast<double>(x));
  w.end_array();
}
JsonResult<void> json_read(JsonIn& in, Margins& out) {
  std::array<float, 6> m{};
  if (auto r = read_fixed_array(in, m); !r) return r;
  out = Margins{m[0], m[1], m[2], m[3], m[4], m[5]};
  return {};
}

void json_write(core::JsonWriter& w, const PrintSettings& p) {
  w.begin_object();
  w.key("orientation");
  json_write(w, p.orientation);
  w.field("paper", p.paper);
  w.field("imported_paper", p.imported_paper);
  w.key("margins");
  json_write(w, p.margins);
  w.key("print_area");
  if (p.print_area)
    core::json_write(w, *p.print_area);
  else
    w.null();
  w.key("title_rows");
  json_min::write_optional_pair(w, p.title_rows);
  w.key("title_cols");
  json_min::write_optional_pair(w, p.title_cols);
  w.field("scale", p.scale);
  w.key("fit_to");
  json_min::write_optional_pair(w, p.fit_to);
  w.field("over_then_down", p.over_then_down);
  w.field("first_page_number", p.first_page_number);
  w.field("gridlines", p.gridlines);
  w.field("headings", p.headings);
  w.field("center_h", p.center_h);
  w.field("center_v", p.center_v);
  w.field("header", p.header);
  w.field("footer", p.footer);
  w.field("row_breaks", p.row_breaks);
  w.field("col_breaks", p.col_breaks);
  w.field("different_first", p.different_first);
  w.field("different_odd_even", p.different_odd_even);
  w.field("first_header", p.first_header);
  w.field("first_footer", p.first_footer);
  w.field("even_header", p.even_header);
  w.field("even_footer", p.even_footer);
  w.field("hf_scale_with_doc", p.hf_scale_with_doc);
  w.field("hf_align_with_margins", p.hf_align_with_margins);
  w.end_object();
}

JsonResult<void> json_read(JsonIn& in, PrintSettings& out) {
  out = PrintSettings{};
  // A missing required key fails rather than falling back to the page setup of a new sheet.
  auto pair_of = [](auto& dest) {
    return [&dest](JsonIn& in) { return json_min::read_optional_pair(in, dest); };
  };
  auto title_rows = pair_of(out.title_rows);
  auto title_cols = pair_of(out.title_cols);
  auto fit_to = pair_of(out.fit_to);
  return read_record(
      in, "PrintSettings", required_field("orientation", out.orientation),
      required_field("paper", out.paper), defaulted_field("imported_paper", out.imported_paper),
      required_field("margins", out.margins), optional_field("print_area", out.print_area),
      field_with("title_rows", Presence::Optional, title_rows),
      field_with("title_cols", Presence::Optional, title_cols), required_field("scale", out.scale),
      field_with("fit_to", Presence::Optional, fit_to),
      defaulted_field("over_then_down", out.over_then_down),
      defaulted_field("first_page_number", out.first_page_number),
      required_field("gridlines", out.gridlines), required_field("headings", out.headings),
      required_field("center_h", out.center_h), required_field("center_v", out.center_v),
      required_field("header", out.header), required_field("footer", out.footer),
      required_field("row_breaks", out.row_breaks), required_field("col_breaks", out.col_breaks),
      defaulted_field("different_first", out.different_first),
      defaulted_field("different_odd_even", out.different_odd_even),
      defaulted_field("first_header", out.first_header),
      defaulted_field("first_footer", out.first_footer),
      defaulted_field("even_header", out.even_header),
      defaulted_field("even_footer", out.even_footer),
      defaulted_field("hf_scale_with_doc", out.hf_scale_with_doc),
      defaulted_field("hf_align_with_margins", out.hf_align_with_margins));
}

// --- Protection ---------------------------------------------------------------------------

void json_write(core::JsonWriter& w, const SheetProtection& p) {
  w.begin_object();
  w.field("password", p.password);
  w.field("password_hash", p.password_hash);
  w.field("select_locked", p.select_locked);
  w.field("select_unlocked", p.select_unlocked);
  w.field("format_cells", p.format_cells);
  w.field("format_columns", p.format_columns);
  w.field("format_rows", p.format_rows);
  w.field("insert_columns", p.insert_columns);
  w.field("insert_rows", p.insert_rows);
  w.field("delete_columns", p.delete_columns);
  w.field("delete_rows", p.delete_rows);
  w.field("sort", p.sort);
  w.field("autofilter", p.autofilter);
  w.end_object();
}

JsonResult<void> json_read(JsonIn& in, SheetProtection& out) {
  out = SheetProtection{};
  // The two password members may be left off the front of the positional form too.
  return read_record(in, "SheetProtection", defaulted_field("password", out.password),
                     defaulted_field("password_hash", out.password_hash),
                     required_field("select_locked", out.select_locked),
                     required_field("select_unlocked", out.select_unlocked),
                     required_field("format_cells", out.format_cells),
                     required_field("format_columns", out.format_columns),
                     required_field("format_rows", out.format_rows),
                     required_field("insert_columns", out.insert_columns),
                     required_field("insert_rows", out.insert_rows),
                     required_field("delete_columns", out.delete_columns),
                     required_field("delete_rows", out.delete_rows),
                     required_field("sort", out.sort),
                     required_field("autofilter", out.autofilter));
}

void json_write(core::JsonWriter& w, const EditRange& range) {
  w.begin_object();
  w.field("title", range.title);
  w.key("ranges");
  w.begin_array();
  for (const auto& r : range.ranges) core::json_write(w, r);
  w.end_array();
  w.field("password", range.password);
  w.field("security_descriptor", range.security_descriptor);
  w.end_object();
}

JsonResult<void> json_read(JsonIn& in, EditRange& out) {
  out = EditRange{};
  return read_record(in, "EditRange", required_field("title", out.title),
                     required_field("ranges", out.ranges), optional_field("password", out.password),
                     defaulted_field("security_descriptor", out.security_descriptor));
}

}  // namespace tabrix::model
