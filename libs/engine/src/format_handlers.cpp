// Font, colour and alignment commands: each reads its parameters, decides what it does
// (once, from the active cell, where the outcome depends on the current formatting) and
// hands one transform to the common road.
#include <cmath>
#include <nlohmann/json.hpp>

#include "format_internal.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"

namespace tabrix::engine::cmd::format {

namespace attr {
const Attribute bold{[](const model::Style& s) { return s.font.bold; },
                     [](model::Style& s, bool on) { s.font.bold = on; }};
const Attribute italic{[](const model::Style& s) { return s.font.italic; },
                       [](model::Style& s, bool on) { s.font.italic = on; }};
const Attribute strike{[](const model::Style& s) { return s.font.strike; },
                       [](model::Style& s, bool on) { s.font.strike = on; }};
const Attribute superscript{
    [](const model::Style& s) { return s.font.vert == model::VertAlign::Superscript; },
    [](model::Style& s, bool on) {
      s.font.vert = on ? model::VertAlign::Superscript : model::VertAlign::Baseline;
    }};
const Attribute subscript{
    [](const model::Style& s) { return s.font.vert == model::VertAlign::Subscript; },
    [](model::Style& s, bool on) {
      s.font.vert = on ? model::VertAlign::Subscript : model::VertAlign::Baseline;
    }};
const Attribute wrap{[](const model::Style& s) { return s.align.wrap; },
                     [](model::Style& s, bool on) { s.align.wrap = on; }};
const Attribute shrink{[](const model::Style& s) { return s.align.shrink; },
                       [](model::Style& s, bool on) { s.align.shrink = on; }};
const Attribute locked{[](const model::Style& s) { return s.protection.locked; },
                       [](model::Style& s, bool on) { s.protection.locked = on; }};
}  // namespace attr

namespace {

inline constexpr std::string_view kSizeRange = "The number must be between 1 and 409.";

Result with_reply(Result road, Json reply) {
  if (!road) return road;
  return reply;
}

}  // namespace

// --- Toggles and underline ------------------------------------------------------------------

Result toggle(Session& session, const Json& params, const Attribute& attribute) {
  bool state;
  if (auto on = bool_param(params, "on")) {
    state = *on;
  } else {
    auto active = active_style(session);
    if (!active) return std::unexpected(active.error());
    state = !attribute.read(*active);
  }
  const auto write = attribute.write;
  return with_reply(restyle(session, params, [&](model::Style& s) { write(s, state); }),
                    Json{{"on", state}});
}

Result underline(Session& session, const Json& params) {
  model::Underline kind = model::Underline::Single;
  if (auto text = str_param(params, "style")) {
    if (*text == "none")
      kind = model::Underline::None;
    else if (*text == "double")
      kind = model::Underline::Double;
    else if (*text == "singleAccounting")
      kind = model::Underline::SingleAccounting;
    else if (*text == "doubleAccounting")
      kind = model::Underline::DoubleAccounting;
  }
  auto active = active_style(session);
  if (!active) return std::unexpected(active.error());
  const bool on = bool_param(params, "on").value_or(kind != active->font.underline);
  const model::Underline value = on ? kind : model::Underline::None;
  return with_reply(restyle(session, params, [&](model::Style& s) { s.font.underline = value; }),
                    Json{{"on", on}});
}

// --- Font name and size -------------------------------------------------------------------

Result font_name(Session& session, const Json& params) {
  auto name = str_param(params, "name");
  if (!name) return std::unexpected(bad("home.fontName", "missing `name`"));
  const std::string face(*name);
  return restyle(session, params, [&](model::Style& s) { model::set_font_name(s, face); });
}

Result font_size(Session& session, const Json& params) {
  auto x = f64_param(params, "size");
  if (!x) return std::unexpected(bad("home.fontSize", "missing `size`"));
  // The range is checked before rounding: 409.2 is refused although it rounds to 409.
  if (!(*x >= 1.0 && *x <= 409.0))
    return std::unexpected(EngineError::message(std::string(kSizeRange)));
  const auto size = static_cast<float>(std::round(*x * 2.0) / 2.0);
  return restyle(session, params, [&](model::Style& s) { s.font.size = size; });
}

float next_font_size(float current, bool up) noexcept {
  static constexpr float kLadder[] = {8, 9, 10, 11, 12, 14, 16, 18, 20, 24, 28, 36, 48, 72, 96};
  if (up) {
    for (float step : kLadder)
      if (step > current) return step;
    return 409.0F;
  }
  if (409.0F < current) return 409.0F;
  for (auto it = std::rbegin(kLadder); it != std::rend(kLadder); ++it)
    if (*it < current) return *it;
  return 1.0F;
}

Result step_font(Session& session, const Json& params, bool up) {
  auto active = active_style(session);
  if (!active) return std::unexpected(active.error());
  const float size = next_font_size(active->font.size, up);
  return with_reply(restyle(session, params, [&](model::Style& s) { s.font.size = size; }),
                    Json{{"size", static_cast<double>(size)}});
}

// --- Colours ------------------------------------------------------------------------------

Result font_color(Session& session, const Json& params) {
  const auto color = color_param(member(params, "color"));
  if (!color) return std::unexpected(bad("home.fontColor", "missing or invalid `color`"));
  return restyle(session, params, [&](model::Style& s) { s.font.color = *color; });
}

Result fill_color(Session& session, const Json& params) {
  const auto color = color_param(member(params, "color"));
  if (!color) return std::unexpected(bad("home.fillColor", "missing or invalid `color`"));
  return restyle(session, params, [&](model::Style& s) { model::set_fill_color(s, *color); });
}

// --- Alignment ----------------------------------------------------------------------------

Result halign(Session& session, const Json& params, model::HAlign requested) {
  auto active = active_style(session);
  if (!active) return std::unexpected(active.error());
  // Any value of "on" counts, null and false included.
  const bool forced = member(params, "on") != nullptr;
  const model::HAlign value =
      requested != active->align.h || forced ? requested : model::HAlign::General;
  return restyle(session, params, [&](model::Style& s) { s.align.h = value; });
}

Result valign(Session& session, const Json& params, model::VAlign requested) {
  return restyle(session, params, [&](model::Style& s) { s.align.v = requested; });
}

Result indent(Session& session, const Json& params, int step) {
  return restyle(session, params, [&](model::Style& s) { model::step_indent(s, step); });
}

Result orientation(Session& session, const Json& params) {
  std::int16_t rotation = 0;
  if (const Json* angle = member(params, "angle")) {
    if (angle->is_number()) {
      rotation =
          static_cast<std::int16_t>(std::trunc(std::clamp(angle->get<double>(), -90.0, 90.0)));
    } else if (angle->is_string()) {
      const std::string& text = angle->get_ref<const std::string&>();
      if (text == "up")
        rotation = 90;
      else if (text == "down")
        rotation = -90;
      else if (text == "counterclockwise")
        rotation = 45;
      else if (text == "clockwise")
        rotation = -45;
      else if (text == "vertical")
        rotation = 255;
    }
  }
  return restyle(session, params, [&](model::Style& s) { s.align.rotation = rotation; });
}

}  // namespace tabrix::engine::cmd::format
