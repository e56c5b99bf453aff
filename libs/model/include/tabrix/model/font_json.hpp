#pragma once
// The JSON form of a cell font and of its kept metadata.
//
// Font: "name", "size", "bold", "italic", "underline", "strike", "color", "vert",
// "metadata", "charset", "family", "minor", in this order. "metadata" is left out when the
// font has none; "charset" and "family" are written as null when unset. The first eight are
// required on reading; the positional form holds 8 to 12 elements. "size" is written with
// the shortest digits that read back to the same float (10.1, not 10.100000381469727).
//
// A font is read through `FontWire`, whose `minor` may be unstated: an old document that
// never wrote the flag gets it from the metadata (set exactly when the metadata's scheme is
// "minor"). Every reader of a cell font goes through that conversion.
//
// FontMetadata (its text writer and reader live with the record): the nine keys always
// written, unset members as null.

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/model/color.hpp"
#include "tabrix/model/font.hpp"

namespace tabrix::model {

// A font as read, before the minor-font flag is settled.
struct FontWire {
  std::string name;
  float size = 0.0F;
  bool bold = false;
  bool italic = false;
  Underline underline = Underline::None;
  bool strike = false;
  Color color;
  VertAlign vert = VertAlign::Baseline;
  core::Shared<FontMetadata> metadata;  // empty for none
  std::optional<std::uint8_t> charset;
  std::optional<std::uint8_t> family;
  std::optional<bool> minor;  // none when the input did not state it
};

// Takes every member over; an unstated `minor` becomes true exactly when the metadata's
// scheme is "minor".
Font font_from_wire(FontWire wire);

// A non-finite size has no JSON form: the writer fails rather than write something that
// reads back as another font.
void json_write(core::JsonWriter& w, const Font& font);

core::JsonResult<void> json_read(core::JsonIn& in, FontWire& out);
// Reads a `FontWire` and converts it.
core::JsonResult<void> json_read(core::JsonIn& in, Font& out);

// In-memory JSON values (objects keyed in byte order). The size is held as the float widened
// to a double. Fails only on a non-finite size, which has no JSON form.
core::JsonResult<void> font_to_json_tree(const Font& font, nlohmann::json& out);
void to_json(nlohmann::json& out, const FontMetadata& metadata);
void to_json(nlohmann::json& out, Underline underline);
void to_json(nlohmann::json& out, VertAlign vert);

}  // namespace tabrix::model
