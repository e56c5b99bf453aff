#pragma once
// Records taken from an already parsed JSON value (command parameters, style records the
// interface holds as values) under the same rules as records read from text: objects key by
// key (unknown keys skipped, the first missing required field named), arrays by position
// (too few: "invalid length {n}, expected struct {name} with {count} elements"; too many:
// "invalid length {n}, expected fewer elements in array"), anything else an invalid type.
// Failures carry the message alone; there is no text position to give.
//
//   CellPicture   "data" (base64), "mime", "alt" required; "options" may be absent (sizing 0,
//                 no size) but not null; 3 or 4 values as an array.
//   ImageOptions  "sizing" (u8) required; "height", "width" (u32 or null) may be absent.
//   FontMetadata  "name" required; the eight others may be absent or null.
//   RichFontScheme "none", "major", "minor", or an object whose one key is one of them with
//                 null as its value.

#include <nlohmann/json_fwd.hpp>

#include "tabrix/core/json.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/font.hpp"

namespace tabrix::model {

core::JsonResult<CellPicture> read_cell_picture(const nlohmann::json& value);
core::JsonResult<ImageOptions> read_image_options(const nlohmann::json& value);
core::JsonResult<FontMetadata> read_font_metadata(const nlohmann::json& value);
core::JsonResult<RichFontScheme> read_rich_font_scheme(const nlohmann::json& value);

// A scheme as a parsed value: the string "none", "major" or "minor".
void to_json(nlohmann::json& out, RichFontScheme scheme);

}  // namespace tabrix::model
