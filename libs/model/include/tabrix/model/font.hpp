#pragma once
// The font of a cell style: the underline and vertical-position kinds, the theme font
// scheme, the kept font metadata and the complete font, with equality and hashing.
//
// Font sizes are compared and hashed in one canonical form (-0 as 0, every NaN as one NaN),
// so that equality is reflexive and agrees with the hash: two fonts that compare equal
// always intern to one style.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/model/color.hpp"
#include "tabrix/model/color_json.hpp"

namespace tabrix::model {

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

  // Every member by value; sizes by their canonical form (0 equals -0, a NaN size equals a
  // NaN size); metadata by its contents, at once when both hold the same shared record.
  friend bool operator==(const Font& a, const Font& b) noexcept;
};

// The size as equality and hashing see it: -0 becomes 0 and every NaN one quiet NaN.
float canonical_font_size(float size) noexcept;

// All members in order; the size by the bits of its canonical form; metadata by its
// contents (all nine members), with its presence.
void hash_append(RecordHasher& h, const FontMetadata& m) noexcept;
void hash_append(RecordHasher& h, const Font& f) noexcept;

std::string debug_text(const FontMetadata& m);
std::string debug_text(const Font& f);

// --- JSON forms ---------------------------------------------------------------------------
// Colours: color_json.hpp.
// Enumerations: their names as strings ("Single", "Superscript", "minor"); readers also take
// {"Single": null}.
// FontMetadata: "name", "family", "charset", "scheme", "outline", "shadow", "condense",
// "extend", "color" in this order, unset members as null; only "name" is required.

void json_write(core::JsonWriter& w, Underline u);
void json_write(core::JsonWriter& w, VertAlign v);
void json_write(core::JsonWriter& w, RichFontScheme s);
void json_write(core::JsonWriter& w, const FontMetadata& m);

core::JsonResult<void> json_read(core::JsonIn& in, Underline& out);
core::JsonResult<void> json_read(core::JsonIn& in, VertAlign& out);
core::JsonResult<void> json_read(core::JsonIn& in, RichFontScheme& out);
core::JsonResult<void> json_read(core::JsonIn& in, FontMetadata& out);

}  // namespace tabrix::model
