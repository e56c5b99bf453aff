#include "tabrix/model/font_json.hpp"

#include <cmath>
#include <nlohmann/json.hpp>
#include <utility>

#include "tabrix/model/color_json.hpp"
#include "tabrix/model/parsed_read.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/rich_text.hpp"

namespace tabrix::model {

Font font_from_wire(FontWire wire) {
  Font font;
  font.name = std::move(wire.name);
  font.size = wire.size;
  font.bold = wire.bold;
  font.italic = wire.italic;
  font.underline = wire.underline;
  font.strike = wire.strike;
  font.color = wire.color;
  font.vert = wire.vert;
  font.charset = wire.charset;
  font.family = wire.family;
  // Documents written before the flag existed leave it out; the kept theme scheme tells.
  font.minor =
      wire.minor ? *wire.minor : wire.metadata && wire.metadata->scheme == RichFontScheme::Minor;
  font.metadata = std::move(wire.metadata);
  return font;
}

void json_write(core::JsonWriter& w, const Font& font) {
  w.begin_object();
  w.field("name", font.name);
  w.key("size");
  if (std::isfinite(font.size))
    w.raw(rich_size_text(font.size));
  else
    w.number(static_cast<double>(font.size));  // fails the writer
  w.field("bold", font.bold);
  w.field("italic", font.italic);
  w.field("underline", font.underline);
  w.field("strike", font.strike);
  w.field("color", font.color);
  w.field("vert", font.vert);
  if (font.metadata) w.field("metadata", *font.metadata);
  w.field("charset", font.charset);
  w.field("family", font.family);
  w.field("minor", font.minor);
  w.end_object();
}

core::JsonResult<void> json_read(core::JsonIn& in, FontWire& out) {
  out = FontWire{};
  // The four trailing members may be left off the end of the positional form, so they are
  // defaulted rather than optional; null still means none for all but `minor`.
  auto metadata = [&out](JsonIn& in) { return read_optional_shared(in, out.metadata); };
  auto minor = [&out](JsonIn& in) -> JsonResult<void> {
    auto b = read_bool(in);  // null is refused: a stated flag is true or false
    if (!b) return std::unexpected(std::move(b.error()));
    out.minor = *b;
    return {};
  };
  return read_record(in, "Font", required_field("name", out.name), required_field("size", out.size),
                     required_field("bold", out.bold), required_field("italic", out.italic),
                     required_field("underline", out.underline),
                     required_field("strike", out.strike), required_field("color", out.color),
                     required_field("vert", out.vert),
                     field_with("metadata", Presence::Defaulted, metadata),
                     defaulted_field("charset", out.charset), defaulted_field("family", out.family),
                     field_with("minor", Presence::Defaulted, minor));
}

core::JsonResult<void> json_read(core::JsonIn& in, Font& out) {
  FontWire wire;
  if (auto r = json_read(in, wire); !r) return r;
  out = font_from_wire(std::move(wire));
  return {};
}

// --- In-memory values ---------------------------------------------------------------------

namespace {

template <class T>
nlohmann::json optional_json(const std::optional<T>& v) {
  return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

}  // namespace

core::JsonResult<void> font_to_json_tree(const Font& font, nlohmann::json& out) {
  // A NaN or an infinity would print as null and read back as an error or another value.
  if (!std::isfinite(font.size))
    return std::unexpected(std::string("cannot write a non-finite number"));
  nlohmann::json doc = nlohmann::json::object();
  doc["name"] = font.name;
  doc["size"] = static_cast<double>(font.size);
  doc["bold"] = font.bold;
  doc["italic"] = font.italic;
  doc["underline"] = std::string(underline_name(font.underline));
  doc["strike"] = font.strike;
  doc["color"] = font.color;
  doc["vert"] = std::string(vert_align_name(font.vert));
  if (font.metadata) doc["metadata"] = *font.metadata;
  doc["charset"] = optional_json(font.charset);
  doc["family"] = optional_json(font.family);
  doc["minor"] = font.minor;
  out = std::move(doc);
  return {};
}

void to_json(nlohmann::json& out, const FontMetadata& m) {
  nlohmann::json doc = nlohmann::json::object();
  doc["name"] = m.name;
  doc["family"] = optional_json(m.family);
  doc["charset"] = optional_json(m.charset);
  doc["scheme"] =
      m.scheme ? nlohmann::json(std::string(scheme_name(*m.scheme))) : nlohmann::json(nullptr);
  doc["outline"] = optional_json(m.outline);
  doc["shadow"] = optional_json(m.shadow);
  doc["condense"] = optional_json(m.condense);
  doc["extend"] = optional_json(m.extend);
  doc["color"] = optional_color_json(m.color);
  out = std::move(doc);
}

void to_json(nlohmann::json& out, Underline underline) {
  out = std::string(underline_name(underline));
}

void to_json(nlohmann::json& out, VertAlign vert) {
  out = std::string(vert_align_name(vert));
}

}  // namespace tabrix::model
