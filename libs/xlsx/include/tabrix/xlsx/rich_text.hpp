#pragma once
// String items (a shared string "si" or a cell's inline "is") to cell text and formatted
// runs.

#include <cstdint>
#include <optional>
#include <string>

#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/color.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/xlsx/styles.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx {

// The colour elements of runs read as those of the styles part.
using styles::color_attrs;
using styles::default_palette;
using styles::Palette;
using styles::read_color;

namespace rich_text {

inline constexpr std::size_t kMaxRuns = 32'768;

// One string item: the cell text (a text value, shared by every cell that uses it) and
// the runs, when the item has formatted runs.
struct Item {
  core::Value text;
  core::Shared<model::RichText> rich;
};

Result<Item> read_item(const xml::El& item, const Palette& palette);

}  // namespace rich_text
}  // namespace tabrix::xlsx
