#pragma once
// The font side of cell styles, as far as rich text and the records read here need it: the
// colour value, the underline and vertical-position kinds, the theme font scheme, the font
// metadata record and the complete font of a cell.
//
// Deliberately small: the style table, fills, borders, alignment, colour resolution and the
// JSON form of whole fonts belong to the style records and are not here.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"

namespace tabrix::model {

// Automatic, the system background, an RGB value 0xRRGGBB (the top byte is kept and
// compared), or a theme colour index with a tint in thousandths.
struct Color {
  enum class Kind : std::uint8_t { Auto, SystemBackground, Rgb, Theme };

  Kind kind = Kind::Auto;
  std::uint32_t rgb = 0;   // Rgb only
  std::uint8_t theme = 0;  // Theme only
  std::int16_t tint = 0;   // Theme only

  static constexpr Color automatic() noexcept { return {}; }
  static constexpr Color system_background() noexcept { return {Kind::SystemBackground}; }
  static constexpr Color from_rgb(std::uint32_t v) noexcept { return {Kind::Rgb, v}; }
  static constexpr Color from_theme(std::uint8_t index, std::int16_t tint) noexcept {
    return {Kind::Theme, 0, index, tint};
  }

  // Same kind and, for that kind, the same data; fields of other kinds take no part.
  friend constexpr bool operator==(const Color& a, const Color& b) noexcept {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case Kind::Rgb:
        return a.rgb == b.rgb;
      case Kind::Theme:
        return a.theme == b.theme && a.tint == b.tint;
      default:
        return true;
    }
  }
};

enum class Underline : std::uint8_t { None, Single, Double, SingleAccounting, DoubleAccounting };
enum class VertAlign : std::uint8_t { Baseline, Superscript, Subscript };
// The theme font a font follows: none, the major (headings) or the minor (body) font.
enum class RichFontScheme : std::uint8_t { None, Major, Minor };

std::string_view underline_name(Underline u) noexcept;    // "SingleAccounting"
std::string_view vert_align_name(VertAlign v) noexcept;   // "Superscript"
std::string_view scheme_name(RichFontScheme s) noexcept;  // "minor"

// Secondary font attributes kept with a font so that they survive a round trip.
struct FontMetadata {
  std::string name;
  std::optional<std::int32_t> family;
  std::optional<std::int32_t> charset;
  std::optional<RichFontScheme> scheme;
  std::optional<bool> outline;
  std::optional<bool> shadow;
  std::optional<bool> condense;
  std::optional<bool> extend;
  std::optional<Color> color;

  friend bool operator==(const FontMetadata&, const FontMetadata&) = default;
};

// The complete font of a cell style.
struct Font {
  std::string name = "Calibri";
  float size = 11.0f;  // points
  bool bold = false;
  bool italic = false;
  Underline underline = Underline::None;
  bool strike = false;
  Color color;
  VertAlign vert = VertAlign::Baseline;
  core::Shared<FontMetadata> metadata;  // none when empty
  std::optional<std::uint8_t> charset;
  std::optional<std::uint8_t> family;
  bool minor = true;  // follows the theme's minor font

  // Every member by value; sizes as floats (a NaN size equals nothing); metadata by its
  // contents, not by which shared record holds them.
  friend bool operator==(const Font& a, const Font& b) noexcept;
};

// --- JSON forms ---------------------------------------------------------------------------
// Colour: "Auto", "SystemBackground", {"Rgb": 16711680}, {"Theme": [4, -250]}.
// Enumerations: their names as strings ("Single", "Superscript", "minor"); readers also take
// {"Single": null}.
// FontMetadata: "name", "family", "charset", "scheme", "outline", "shadow", "condense",
// "extend", "color" in this order, unset members as null; only "name" is required.

void json_write(core::JsonWriter& w, const Color& c);
void json_write(core::JsonWriter& w, Underline u);
void json_write(core::JsonWriter& w, VertAlign v);
void json_write(core::JsonWriter& w, RichFontScheme s);
void json_write(core::JsonWriter& w, const FontMetadata& m);

core::JsonResult<void> json_read(core::JsonIn& in, Color& out);
core::JsonResult<void> json_read(core::JsonIn& in, Underline& out);
core::JsonResult<void> json_read(core::JsonIn& in, VertAlign& out);
core::JsonResult<void> json_read(core::JsonIn& in, RichFontScheme& out);
core::JsonResult<void> json_read(core::JsonIn& in, FontMetadata& out);

}  // namespace tabrix::model
