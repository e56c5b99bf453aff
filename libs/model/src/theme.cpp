#include "tabrix/model/theme.hpp"

#include <nlohmann/json.hpp>

#include "json_helpers_min.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

namespace {

void write_scripts(core::JsonWriter& w, const std::vector<ScriptFont>& scripts) {
  w.begin_array();
  for (const ScriptFont& pair : scripts) json_min::write_pair(w, pair);
  w.end_array();
}

// A list of [script, typeface] pairs, each exactly two strings.
JsonResult<void> read_scripts(JsonIn& in, std::vector<ScriptFont>& out) {
  std::vector<ScriptFont> items;
  auto r = read_list(in, [&items](JsonIn& in) -> JsonResult<void> {
    ScriptFont pair;
    if (auto r = json_min::read_pair(in, pair); !r) return r;
    items.push_back(std::move(pair));
    return {};
  });
  if (!r) return r;
  out = std::move(items);
  return {};
}

nlohmann::json scripts_json(const std::vector<ScriptFont>& scripts) {
  nlohmann::json out = nlohmann::json::array();
  for (const auto& [script, face] : scripts) out.push_back(nlohmann::json::array({script, face}));
  return out;
}

}  // namespace

void json_write(core::JsonWriter& w, const Theme& theme) {
  w.begin_object();
  w.field("name", theme.name);
  w.key("colors");
  w.begin_array();
  for (std::uint32_t c : theme.colors) w.integer(c);
  w.end_array();
  w.field("major_font", theme.major_font);
  w.field("minor_font", theme.minor_font);
  w.field("major_font_ea", theme.major_font_ea);
  w.field("minor_font_ea", theme.minor_font_ea);
  w.field("major_font_cs", theme.major_font_cs);
  w.field("minor_font_cs", theme.minor_font_cs);
  w.key("major_font_scripts");
  write_scripts(w, theme.major_font_scripts);
  w.key("minor_font_scripts");
  write_scripts(w, theme.minor_font_scripts);
  w.end_object();
}

core::JsonResult<void> json_read(core::JsonIn& in, Theme& out) {
  // Members left out read empty, never the theme's defaults: a theme read from a document
  // has exactly what the document says.
  Theme t;
  t.major_font_ea.clear();
  t.minor_font_ea.clear();
  t.major_font_cs.clear();
  t.minor_font_cs.clear();
  auto r = read_record(
      in, "Theme", required_field("name", t.name), required_field("colors", t.colors),
      required_field("major_font", t.major_font), required_field("minor_font", t.minor_font),
      defaulted_field("major_font_ea", t.major_font_ea),
      defaulted_field("minor_font_ea", t.minor_font_ea),
      defaulted_field("major_font_cs", t.major_font_cs),
      defaulted_field("minor_font_cs", t.minor_font_cs),
      field_with("major_font_scripts", Presence::Defaulted,
                 [&t](JsonIn& in) { return read_scripts(in, t.major_font_scripts); }),
      field_with("minor_font_scripts", Presence::Defaulted,
                 [&t](JsonIn& in) { return read_scripts(in, t.minor_font_scripts); }));
  if (!r) return r;
  out = std::move(t);
  return {};
}

void to_json(nlohmann::json& out, const Theme& theme) {
  out = nlohmann::json::object();
  out["name"] = theme.name;
  out["colors"] = theme.colors;
  out["major_font"] = theme.major_font;
  out["minor_font"] = theme.minor_font;
  out["major_font_ea"] = theme.major_font_ea;
  out["minor_font_ea"] = theme.minor_font_ea;
  out["major_font_cs"] = theme.major_font_cs;
  out["minor_font_cs"] = theme.minor_font_cs;
  out["major_font_scripts"] = scripts_json(theme.major_font_scripts);
  out["minor_font_scripts"] = scripts_json(theme.minor_font_scripts);
}

}  // namespace tabrix::model
