#pragma once
// The JSON form of a colour, embedded unchanged by every record that holds one:
//   "Auto", "SystemBackground", {"Rgb": 16711680}, {"Theme": [4, -250]}.
// Readers also take {"Auto": null} and {"SystemBackground": null}. The RGB value is a
// number (never hex text) of all 32 bits; the index and tint take their full 8-bit and
// 16-bit signed ranges. Nothing is repaired or clamped: anything else is an error.
//
// An optional colour is null for none. A colour with a width is [colour, width]; a pair
// must have exactly two elements.

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>

#include "tabrix/core/json.hpp"
#include "tabrix/model/color.hpp"

namespace tabrix::model {

// A colour and a line width in points (text outlines of shapes and equations); an absent
// pair is written and read as null through std::optional.
using ColorWidth = std::pair<Color, float>;

void json_write(core::JsonWriter& w, const Color& c);
void json_write(core::JsonWriter& w, const ColorWidth& pair);

// Text, document tree and captured values alike; their few differences are the inputs'
// (see the notes in color_json.cpp).
core::JsonResult<void> json_read(core::JsonIn& in, Color& out);
core::JsonResult<void> json_read(core::JsonIn& in, ColorWidth& out);

// In-memory JSON values (command parameters and results, dialogs).
void to_json(nlohmann::json& out, const Color& c);
void to_json(nlohmann::json& out, const ColorWidth& pair);
// Null for none.
nlohmann::json optional_color_json(const std::optional<Color>& c);

}  // namespace tabrix::model
