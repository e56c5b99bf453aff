#pragma once
// Records of the workbook that the sheet grid needs: how a picture is sized in a cell.

#include <cstdint>
#include <optional>

#include "tabrix/core/json.hpp"

namespace tabrix::model {

// How a picture is sized in a cell or in an external image.
struct ImageOptions {
  std::uint8_t sizing = 0;
  std::optional<std::uint32_t> height;
  std::optional<std::uint32_t> width;

  friend bool operator==(const ImageOptions&, const ImageOptions&) = default;
};

// {"sizing": 0, "height": null, "width": null}; "sizing" is required when read.
void json_write(core::JsonWriter& w, const ImageOptions& options);
core::JsonResult<void> json_read(core::JsonIn& in, ImageOptions& out);

}  // namespace tabrix::model
