#include "tabrix/model/color_json.hpp"

#include <nlohmann/json.hpp>

#include "json_helpers_min.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

namespace {

constexpr std::string_view kColorNames[] = {"Auto", "SystemBackground", "Rgb", "Theme"};
constexpr std::string_view kThemeExpected = "tuple variant Color::Theme";
constexpr std::string_view kThemeLength = "tuple variant Color::Theme with 2 elements";

// The content of a variant without data. Captured content (a colour inside an internally
// tagged record) also takes an empty object, as such records write a unit there.
JsonResult<void> read_unit_content(JsonIn& content, core::JsonInputKind outer) {
  if (outer == core::JsonInputKind::Buffered) {
    auto t = content.peek();
    if (!t) return std::unexpected(std::move(t.error()));
    if (*t == JsonType::Object) {
      if (auto r = content.begin_object(); !r) return r;
      auto key = content.next_key();
      if (!key) return std::unexpected(std::move(key.error()));
      if (!*key) return {};
      return std::unexpected(core::json_invalid_type("map", "unit"));
    }
  }
  return core::read_json_null(content, "unit");
}

JsonResult<void> read_theme(JsonIn& in, core::JsonInputKind outer, Color& out) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Array) return std::unexpected(core::json_invalid_type(in, kThemeExpected));
  if (auto r = in.begin_array(); !r) return r;
  std::uint8_t index = 0;
  std::int16_t tint = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    auto more = in.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more) {
      // A document tree hands an empty array over as a unit value.
      if (i == 0 && outer == core::JsonInputKind::Tree)
        return std::unexpected(core::json_invalid_type("unit value", kThemeExpected));
      return std::unexpected(core::json_invalid_length(i, kThemeLength));
    }
    auto r = i == 0 ? read_into(in, index) : read_into(in, tint);
    if (!r) return r;
  }
  if (auto r = in.finish_array(2); !r) return r;
  out = Color::from_theme(index, tint);
  return {};
}

}  // namespace

// --- Writing ------------------------------------------------------------------------------

void json_write(core::JsonWriter& w, const Color& c) {
  switch (c.kind) {
    case Color::Kind::Auto:
    case Color::Kind::SystemBackground:
      w.string(kColorNames[static_cast<std::size_t>(c.kind)]);
      return;
    case Color::Kind::Rgb:
      w.begin_object();
      w.key("Rgb");
      w.integer(c.rgb);
      w.end_object();
      return;
    case Color::Kind::Theme:
      w.begin_object();
      w.key("Theme");
      w.begin_array();
      w.integer(c.theme);
      w.integer(c.tint);
      w.end_array();
      w.end_object();
      return;
  }
}

void json_write(core::JsonWriter& w, const ColorWidth& pair) {
  w.begin_array();
  json_write(w, pair.first);
  w.number(static_cast<double>(pair.second));
  w.end_array();
}

void to_json(nlohmann::json& out, const Color& c) {
  switch (c.kind) {
    case Color::Kind::Auto:
    case Color::Kind::SystemBackground:
      out = std::string(kColorNames[static_cast<std::size_t>(c.kind)]);
      return;
    case Color::Kind::Rgb:
      out = nlohmann::json::object({{"Rgb", c.rgb}});
      return;
    case Color::Kind::Theme:
      out = nlohmann::json::object({{"Theme", nlohmann::json::array({static_cast<int>(c.theme),
                                                                     static_cast<int>(c.tint)})}});
      return;
  }
}

void to_json(nlohmann::json& out, const ColorWidth& pair) {
  nlohmann::json color;
  to_json(color, pair.first);
  out = nlohmann::json::array({std::move(color), static_cast<double>(pair.second)});
}

nlohmann::json optional_color_json(const std::optional<Color>& c) {
  nlohmann::json out;
  if (c) to_json(out, *c);
  return out;
}

// --- Reading ------------------------------------------------------------------------------

core::JsonResult<void> json_read(core::JsonIn& in, Color& out) {
  const core::JsonInputKind outer = in.input_kind();
  return read_variant(
      in, kColorNames, [&out, outer](std::size_t index, core::JsonIn* content) -> JsonResult<void> {
        const auto kind = static_cast<Color::Kind>(index);
        switch (kind) {
          case Color::Kind::Auto:
          case Color::Kind::SystemBackground:
            if (content)
              if (auto r = read_unit_content(*content, outer); !r) return r;
            out = Color::of_kind(kind);
            return {};
          case Color::Kind::Rgb: {
            if (!content)
              return std::unexpected(
                  core::json_invalid_type("unit variant", "newtype variant Color::Rgb"));
            std::uint32_t v = 0;
            if (auto r = read_into(*content, v); !r) return r;
            out = Color::from_rgb(v);
            return {};
          }
          case Color::Kind::Theme:
            if (!content)
              return std::unexpected(core::json_invalid_type("unit variant", kThemeExpected));
            return read_theme(*content, outer, out);
        }
        return {};
      });
}

core::JsonResult<void> json_read(core::JsonIn& in, ColorWidth& out) {
  return json_min::read_pair(in, out);
}

}  // namespace tabrix::model
