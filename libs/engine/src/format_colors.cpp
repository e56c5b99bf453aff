// The two colour readers of command parameters. The lenient one never fails (its callers
// decide what "no colour" means); the strict one reads the colours of a style patch and
// gives one message for every bad value, naming only where the value sits.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "format_internal.hpp"
#include "tabrix/core/ascii.hpp"

namespace tabrix::engine::cmd::format {
namespace {

// A JSON integer of 0 or more written without fraction or exponent.
std::optional<std::uint64_t> whole(const Json& v) {
  if (v.is_number_unsigned()) return v.get<std::uint64_t>();
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint64_t>(v.get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::int64_t> signed_whole(const Json& v) {
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(INT64_MAX)) return std::nullopt;
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) return v.get<std::int64_t>();
  return std::nullopt;
}

bool is_auto_word(std::string_view text) {
  return text.size() == 4 &&
         (core::ascii_iequals(text, "auto") || core::ascii_iequals(text, "none"));
}

// The tagged form of the model: exactly one member naming the variant.
std::optional<model::Color> tagged_color(const Json& value) {
  if (!value.is_object() || value.size() != 1) return std::nullopt;
  const auto only = value.begin();
  const std::string& name = only.key();
  const Json& v = only.value();
  if (name == "Auto" && v.is_null()) return model::Color::automatic();
  if (name == "SystemBackground" && v.is_null()) return model::Color::system_background();
  if (name == "Rgb") {
    const auto n = whole(v);
    if (!n || *n > UINT32_MAX) return std::nullopt;
    return model::Color::from_rgb(static_cast<std::uint32_t>(*n));
  }
  if (name == "Theme") {
    if (!v.is_array() || v.size() != 2) return std::nullopt;
    const auto index = whole(v[0]);
    const auto tint = signed_whole(v[1]);
    if (!index || *index > 255 || !tint || *tint < INT16_MIN || *tint > INT16_MAX)
      return std::nullopt;
    return model::Color::from_theme(static_cast<std::uint8_t>(*index),
                                    static_cast<std::int16_t>(*tint));
  }
  return std::nullopt;
}

}  // namespace

std::optional<model::Color> color_param(const Json* value) {
  if (!value) return std::nullopt;
  if (value->is_string()) {
    const std::string& text = value->get_ref<const std::string&>();
    // The words are matched untrimmed: " auto" is neither a word nor hex.
    if (is_auto_word(text) || (text.size() == 9 && core::ascii_iequals(text, "automatic")))
      return model::Color::automatic();
    return model::Color::from_hex(text);
  }
  if (value->is_object()) {
    const Json* theme = member(*value, "theme");
    if (!theme) return std::nullopt;
    const auto index = whole(*theme);
    if (!index) return std::nullopt;
    double tint = 0;
    if (const Json* t = member(*value, "tint"); t && t->is_number()) tint = t->get<double>();
    tint = std::trunc(std::clamp(tint, -1.0, 1.0) * 1000.0);
    return model::Color::from_theme(static_cast<std::uint8_t>(std::min<std::uint64_t>(*index, 11)),
                                    static_cast<std::int16_t>(tint));
  }
  return std::nullopt;
}

std::expected<model::Color, EngineError> strict_color(const Json& value, std::string_view place) {
  std::optional<model::Color> out;
  if (value.is_string()) {
    const std::string& text = value.get_ref<const std::string&>();
    if (is_auto_word(text))
      out = model::Color::automatic();
    else if (auto hex = model::Color::from_hex(text))
      out = hex;
    else if (text == "SystemBackground")
      out = model::Color::system_background();
  } else {
    out = tagged_color(value);
  }
  if (out) return *out;
  return std::unexpected(EngineError::invalid_params(
      "home.formatCells",
      fmt::format("{}: color must be #RRGGBB, Auto, SystemBackground, {{Rgb:integer}} or "
                  "{{Theme:[index,tint]}}",
                  place)));
}

std::expected<model::Color, EngineError> style_color(const Json& value, std::string_view path) {
  return strict_color(value, fmt::format("style{}", path));
}

}  // namespace tabrix::engine::cmd::format
