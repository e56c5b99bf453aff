#include "tabrix/model/workbook_min.hpp"

#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

void json_write(core::JsonWriter& w, const ImageOptions& o) {
  w.begin_object();
  w.field("sizing", o.sizing);
  w.field("height", o.height);
  w.field("width", o.width);
  w.end_object();
}

core::JsonResult<void> json_read(core::JsonIn& in, ImageOptions& out) {
  return read_record(in, "ImageOptions", required_field("sizing", out.sizing),
                     optional_field("height", out.height), optional_field("width", out.width));
}

}  // namespace tabrix::model
