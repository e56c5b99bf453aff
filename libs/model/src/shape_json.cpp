#include "tabrix/model/shape_json.hpp"

#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

core::JsonResult<void> json_read(core::JsonIn& in, NativeShape& out) {
  return read_record(
      in, "NativeShape", required_field("xml", out.xml), required_field("preset", out.preset),
      required_field("adjustments", out.adjustments), required_field("line_width", out.line_width),
      required_field("fill_color", out.fill_color),
      required_field("fill_transform", out.fill_transform),
      required_field("body_insets", out.body_insets));
}

namespace wordart {

// Each read starts from a default record, so a member that is not given keeps its default.
core::JsonResult<void> json_read(core::JsonIn& in, Glow& out) {
  out = Glow{};
  return read_record(in, "Glow", defaulted_field("color", out.color),
                     defaulted_field("transparency", out.transparency),
                     defaulted_field("radius", out.radius));
}

core::JsonResult<void> json_read(core::JsonIn& in, Shadow& out) {
  out = Shadow{};
  return read_record(in, "Shadow", defaulted_field("color", out.color),
                     defaulted_field("transparency", out.transparency),
                     defaulted_field("blur", out.blur), defaulted_field("angle", out.angle),
                     defaulted_field("distance", out.distance));
}

}  // namespace wordart

}  // namespace tabrix::model
