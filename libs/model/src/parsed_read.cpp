#include "tabrix/model/parsed_read.hpp"

#include <nlohmann/json.hpp>

#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

core::JsonResult<CellPicture> read_cell_picture(const nlohmann::json& value) {
  return record_from_tree<CellPicture>(value);
}

core::JsonResult<ImageOptions> read_image_options(const nlohmann::json& value) {
  return record_from_tree<ImageOptions>(value);
}

core::JsonResult<FontMetadata> read_font_metadata(const nlohmann::json& value) {
  return record_from_tree<FontMetadata>(value);
}

core::JsonResult<RichFontScheme> read_rich_font_scheme(const nlohmann::json& value) {
  return record_from_tree<RichFontScheme>(value);
}

void to_json(nlohmann::json& out, RichFontScheme scheme) {
  out = std::string(scheme_name(scheme));
}

}  // namespace tabrix::model
