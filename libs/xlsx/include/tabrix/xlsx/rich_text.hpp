#pragma once
// String items (a shared string "si" or a cell's inline "is") to cell text and formatted
// runs; and the colour element reading the runs need.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/color.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx {

using Palette = std::array<std::uint32_t, 64>;

// The indexed colours a package uses when its styles part brings none.
const Palette& default_palette() noexcept;

// A colour element: "auto", "rgb" (ARGB hex), "theme" with "tint", or "indexed".
model::Color read_color(const xml::El& el, const Palette& palette);
// The attributes of a colour element for `color` (`rgb="FF…"`, `theme` with `tint`,
// `indexed="65"` or `auto="1"`), without a leading space.
std::string color_attrs(const model::Color& color);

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
