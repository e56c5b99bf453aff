#include "tabrix/model/style_json.hpp"

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "tabrix/model/color_json.hpp"
#include "tabrix/model/font_json.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

namespace {

template <class E>
core::JsonResult<void> read_enum(core::JsonIn& in, E& out,
                                 std::span<const std::string_view> names) {
  auto i = read_unit_variant(in, names);
  if (!i) return std::unexpected(std::move(i.error()));
  out = static_cast<E>(*i);
  return {};
}

// A JSON object of texts. A name given twice in text keeps its later value, as a map built
// from the object would.
core::JsonResult<void> read_attributes(core::JsonIn& in,
                                       std::map<std::string, std::string, std::less<>>& out) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Object) return std::unexpected(core::json_invalid_type(in, "a map"));
  if (auto r = in.begin_object(); !r) return r;
  out.clear();
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) return {};
    std::string name(**key);  // the view ends with the next call on `in`
    auto value = read_text(in);
    if (!value) return std::unexpected(std::move(value.error()));
    out.insert_or_assign(std::move(name), std::string(*value));
  }
}

}  // namespace

// --- Text writers -------------------------------------------------------------------------

void json_write(core::JsonWriter& w, PatternType p) {
  w.string(pattern_type_name(p));
}

void json_write(core::JsonWriter& w, const Fill& f) {
  w.begin_object();
  w.field("pattern", f.pattern);
  w.field("fg", f.fg);
  w.field("bg", f.bg);
  w.end_object();
}

void json_write(core::JsonWriter& w, const GradientStop& s) {
  w.begin_object();
  w.field("position", s.position);
  w.field("color", s.color);
  w.end_object();
}

void json_write(core::JsonWriter& w, const GradientFill& g) {
  w.begin_object();
  w.key("attributes");
  w.begin_object();
  for (const auto& [name, value] : g.attributes) w.field(name, value);
  w.end_object();
  w.field("stops", g.stops);
  w.field("fallback", g.fallback);
  w.end_object();
}

void json_write(core::JsonWriter& w, BorderStyle b) {
  w.string(border_style_name(b));
}

void json_write(core::JsonWriter& w, const BorderLine& b) {
  w.begin_object();
  w.field("style", b.style);
  w.field("color", b.color);
  w.end_object();
}

void json_write(core::JsonWriter& w, const Borders& b) {
  w.begin_object();
  w.field("left", b.left);
  w.field("right", b.right);
  w.field("top", b.top);
  w.field("bottom", b.bottom);
  w.field("diag_down", b.diag_down);
  w.field("diag_up", b.diag_up);
  w.end_object();
}

void json_write(core::JsonWriter& w, HAlign h) {
  w.string(h_align_name(h));
}

void json_write(core::JsonWriter& w, VAlign v) {
  w.string(v_align_name(v));
}

void json_write(core::JsonWriter& w, const Alignment& a) {
  w.begin_object();
  w.field("h", a.h);
  w.field("v", a.v);
  w.field("wrap", a.wrap);
  w.field("shrink", a.shrink);
  w.field("indent", a.indent);
  w.field("rotation", a.rotation);
  w.end_object();
}

void json_write(core::JsonWriter& w, const NumFmt& n) {
  w.string(n.text());
}

void json_write(core::JsonWriter& w, const Protection& p) {
  w.begin_object();
  w.field("locked", p.locked);
  w.field("hidden", p.hidden);
  w.end_object();
}

void json_write(core::JsonWriter& w, const DxfStated& d) {
  w.begin_object();
  w.field("bold", d.bold);
  w.field("italic", d.italic);
  w.field("strike", d.strike);
  w.field("underline", d.underline);
  w.field("size", d.size);
  w.field("name", d.name);
  w.field("scheme", d.scheme);
  w.field("protection", d.protection);
  w.end_object();
}

void json_write(core::JsonWriter& w, const Style& s) {
  w.begin_object();
  w.field("font", s.font);
  w.field("fill", s.fill);
  if (s.gradient) w.field("gradient", *s.gradient);
  w.field("borders", s.borders);
  w.field("align", s.align);
  w.field("num_fmt", s.num_fmt);
  if (s.num_fmt_builtin) w.field("num_fmt_builtin", *s.num_fmt_builtin);
  w.field("protection", s.protection);
  w.field("dxf_stated", s.dxf_stated);
  w.end_object();
}

void json_write(core::JsonWriter& w, const StyleTable& t) {
  w.begin_object();
  w.key("styles");
  w.begin_array();
  for (const Style& s : t.styles()) json_write(w, s);
  w.end_array();
  w.end_object();
}

// --- Readers ------------------------------------------------------------------------------

core::JsonResult<void> json_read(core::JsonIn& in, PatternType& out) {
  return read_enum(in, out, pattern_type_names());
}

core::JsonResult<void> json_read(core::JsonIn& in, Fill& out) {
  return read_record(in, "Fill", required_field("pattern", out.pattern),
                     required_field("fg", out.fg), required_field("bg", out.bg));
}

core::JsonResult<void> json_read(core::JsonIn& in, GradientStop& out) {
  return read_record(in, "GradientStop", required_field("position", out.position),
                     required_field("color", out.color));
}

core::JsonResult<void> json_read(core::JsonIn& in, GradientFill& out) {
  out = GradientFill{};
  auto attributes = [&out](JsonIn& in) { return read_attributes(in, out.attributes); };
  return read_record(in, "GradientFill", field_with("attributes", Presence::Required, attributes),
                     required_field("stops", out.stops), required_field("fallback", out.fallback));
}

core::JsonResult<void> json_read(core::JsonIn& in, BorderStyle& out) {
  return read_enum(in, out, border_style_names());
}

core::JsonResult<void> json_read(core::JsonIn& in, BorderLine& out) {
  return read_record(in, "BorderLine", required_field("style", out.style),
                     required_field("color", out.color));
}

core::JsonResult<void> json_read(core::JsonIn& in, Borders& out) {
  return read_record(
      in, "Borders", required_field("left", out.left), required_field("right", out.right),
      required_field("top", out.top), required_field("bottom", out.bottom),
      required_field("diag_down", out.diag_down), required_field("diag_up", out.diag_up));
}

core::JsonResult<void> json_read(core::JsonIn& in, HAlign& out) {
  return read_enum(in, out, h_align_names());
}

core::JsonResult<void> json_read(core::JsonIn& in, VAlign& out) {
  return read_enum(in, out, v_align_names());
}

core::JsonResult<void> json_read(core::JsonIn& in, Alignment& out) {
  return read_record(in, "Alignment", required_field("h", out.h), required_field("v", out.v),
                     required_field("wrap", out.wrap), required_field("shrink", out.shrink),
                     required_field("indent", out.indent),
                     required_field("rotation", out.rotation));
}

core::JsonResult<void> json_read(core::JsonIn& in, NumFmt& out) {
  // Carried as it stands: the code is parsed where it is used, not here.
  auto code = read_text(in);
  if (!code) return std::unexpected(std::move(code.error()));
  out = NumFmt::make(*code);
  return {};
}

core::JsonResult<void> json_read(core::JsonIn& in, Protection& out) {
  return read_record(in, "Protection", required_field("locked", out.locked),
                     required_field("hidden", out.hidden));
}

core::JsonResult<void> json_read(core::JsonIn& in, DxfStated& out) {
  out = DxfStated{};
  return read_record(in, "DxfStated", required_field("bold", out.bold),
                     required_field("italic", out.italic), required_field("strike", out.strike),
                     required_field("underline", out.underline), required_field("size", out.size),
                     required_field("name", out.name), optional_field("scheme", out.scheme),
                     required_field("protection", out.protection));
}

core::JsonResult<void> json_read(core::JsonIn& in, Style& out) {
  // Starting from the default style gives the members that may be absent their defaults.
  out = Style{};
  return read_record(
      in, "Style", required_field("font", out.font), required_field("fill", out.fill),
      optional_field("gradient", out.gradient), required_field("borders", out.borders),
      required_field("align", out.align), required_field("num_fmt", out.num_fmt),
      optional_field("num_fmt_builtin", out.num_fmt_builtin),
      required_field("protection", out.protection), defaulted_field("dxf_stated", out.dxf_stated));
}

core::JsonResult<void> json_read(core::JsonIn& in, StyleTable& out) {
  std::vector<Style> styles;
  if (auto r = read_record(in, "StyleTable", required_field("styles", styles)); !r) return r;
  // Positions are ids: nothing is merged or dropped, and the index waits for the next intern.
  out = StyleTable::from_list(std::move(styles));
  return {};
}

// --- In-memory values ---------------------------------------------------------------------

void to_json(nlohmann::json& out, PatternType p) {
  out = std::string(pattern_type_name(p));
}

void to_json(nlohmann::json& out, const Fill& f) {
  nlohmann::json doc = nlohmann::json::object();
  to_json(doc["pattern"], f.pattern);
  doc["fg"] = f.fg;
  doc["bg"] = f.bg;
  out = std::move(doc);
}

void to_json(nlohmann::json& out, const GradientStop& s) {
  nlohmann::json doc = nlohmann::json::object();
  doc["position"] = s.position;
  doc["color"] = s.color;
  out = std::move(doc);
}

void to_json(nlohmann::json& out, const GradientFill& g) {
  nlohmann::json attributes = nlohmann::json::object();
  for (const auto& [name, value] : g.attributes) attributes[name] = value;
  nlohmann::json stops = nlohmann::json::array();
  for (const GradientStop& s : g.stops) to_json(stops.emplace_back(), s);
  nlohmann::json doc = nlohmann::json::object();
  doc["attributes"] = std::move(attributes);
  doc["stops"] = std::move(stops);
  to_json(doc["fallback"], g.fallback);
  out = std::move(doc);
}

void to_json(nlohmann::json& out, BorderStyle b) {
  out = std::string(border_style_name(b));
}

void to_json(nlohmann::json& out, const BorderLine& b) {
  nlohmann::json doc = nlohmann::json::object();
  to_json(doc["style"], b.style);
  doc["color"] = b.color;
  out = std::move(doc);
}

void to_json(nlohmann::json& out, const Borders& b) {
  nlohmann::json doc = nlohmann::json::object();
  to_json(doc["left"], b.left);
  to_json(doc["right"], b.right);
  to_json(doc["top"], b.top);
  to_json(doc["bottom"], b.bottom);
  to_json(doc["diag_down"], b.diag_down);
  to_json(doc["diag_up"], b.diag_up);
  out = std::move(doc);
}

void to_json(nlohmann::json& out, HAlign h) {
  out = std::string(h_align_name(h));
}

void to_json(nlohmann::json& out, VAlign v) {
  out = std::string(v_align_name(v));
}

void to_json(nlohmann::json& out, const Alignment& a) {
  nlohmann::json doc = nlohmann::json::object();
  to_json(doc["h"], a.h);
  to_json(doc["v"], a.v);
  doc["wrap"] = a.wrap;
  doc["shrink"] = a.shrink;
  doc["indent"] = a.indent;
  doc["rotation"] = a.rotation;
  out = std::move(doc);
}

void to_json(nlohmann::json& out, const NumFmt& n) {
  out = std::string(n.text());
}

void to_json(nlohmann::json& out, const Protection& p) {
  out = nlohmann::json{{"locked", p.locked}, {"hidden", p.hidden}};
}

void to_json(nlohmann::json& out, const DxfStated& d) {
  nlohmann::json doc = nlohmann::json::object();
  doc["bold"] = d.bold;
  doc["italic"] = d.italic;
  doc["strike"] = d.strike;
  doc["underline"] = d.underline;
  doc["size"] = d.size;
  doc["name"] = d.name;
  doc["scheme"] = d.scheme ? nlohmann::json(*d.scheme) : nlohmann::json(nullptr);
  doc["protection"] = d.protection;
  out = std::move(doc);
}

core::JsonResult<void> style_to_json_tree(const Style& s, nlohmann::json& out) {
  nlohmann::json doc = nlohmann::json::object();
  if (auto r = font_to_json_tree(s.font, doc["font"]); !r) return r;
  to_json(doc["fill"], s.fill);
  if (s.gradient) to_json(doc["gradient"], *s.gradient);
  to_json(doc["borders"], s.borders);
  to_json(doc["align"], s.align);
  to_json(doc["num_fmt"], s.num_fmt);
  if (s.num_fmt_builtin) doc["num_fmt_builtin"] = *s.num_fmt_builtin;
  to_json(doc["protection"], s.protection);
  to_json(doc["dxf_stated"], s.dxf_stated);
  out = std::move(doc);
  return {};
}

// --- Conveniences -------------------------------------------------------------------------

core::JsonResult<Style> style_from_json(std::string_view text) {
  return record_from_text<Style>(text);
}

core::JsonResult<Style> style_from_json_tree(const nlohmann::json& tree) {
  return record_from_tree<Style>(tree);
}

core::JsonResult<StyleTable> style_table_from_json(std::string_view text) {
  return record_from_text<StyleTable>(text);
}

}  // namespace tabrix::model
