#pragma once
// Records of the drawing model that hold a colour, read from JSON: the native shape kept
// from a file (stored geometry and DrawingML styling of a converted shape) and the WordArt
// glow and shadow effects, with the WordArt gradient stop that the WordArt dialog shows.
//
//   NativeShape  "xml", "preset", "adjustments" (2 numbers), "line_width", "fill_color",
//                "fill_transform" (2 numbers), "body_insets" (4 numbers); all required, and
//                the positional form needs all seven.
//   Glow         "color" (Theme(4, 0)), "transparency" (55), "radius" (5)
//   Shadow       "color" (Rgb(0)), "transparency" (55), "blur" (4), "angle" (45),
//                "distance" (3)
//
// A glow or shadow member that is absent, or left off the end of the positional form, takes
// the default in parentheses; a member that is given must hold a value (null included is
// refused), so {} and [] are the default effect while {"color": null} is an error. Numbers
// are any JSON number rounded to a finite float; values are not range-checked.
//
// Where these records are optional members of a containing record (a shape's format, a
// WordArt's text effects), null stands for none; read them there as std::optional.

#include <array>
#include <string>

#include "tabrix/core/json.hpp"
#include "tabrix/model/color.hpp"
#include "tabrix/model/color_json.hpp"

namespace tabrix::model {

struct NativeShape {
  std::string xml;     // the kept DrawingML markup
  std::string preset;  // preset geometry name, such as "roundRect"
  std::array<float, 2> adjustments{};
  float line_width = 0.0F;
  Color fill_color;
  std::array<float, 2> fill_transform{};
  std::array<float, 4> body_insets{};

  friend bool operator==(const NativeShape&, const NativeShape&) = default;
};

core::JsonResult<void> json_read(core::JsonIn& in, NativeShape& out);

namespace wordart {

struct Glow {
  Color color = Color::from_theme(4, 0);
  float transparency = 55.0F;
  float radius = 5.0F;

  friend bool operator==(const Glow&, const Glow&) = default;
};

struct Shadow {
  Color color = Color::from_rgb(0);
  float transparency = 55.0F;
  float blur = 4.0F;
  float angle = 45.0F;
  float distance = 3.0F;

  friend bool operator==(const Shadow&, const Shadow&) = default;
};

// One stop of a WordArt gradient text fill.
struct GradientStop {
  Color color;
  float position = 0.0F;
  float transparency = 0.0F;

  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

core::JsonResult<void> json_read(core::JsonIn& in, Glow& out);
core::JsonResult<void> json_read(core::JsonIn& in, Shadow& out);

}  // namespace wordart

}  // namespace tabrix::model
