#include "tabrix/model/color_resolve.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"

namespace tabrix::model {

namespace {

constexpr RgbTriple kWhite{255, 255, 255};

// Rgb and Theme as `Color::resolve` gives them; the two data-less kinds take the caller's.
RgbTriple resolve_or(const Color& c, ThemeColors theme, RgbTriple automatic) noexcept {
  switch (c.kind) {
    case Color::Kind::Auto:
      return automatic;
    case Color::Kind::SystemBackground:
      return kWhite;
    default:
      return c.resolve(theme).value_or(automatic);
  }
}

// NaN and the infinities have no JSON number form; null stands for them.
nlohmann::json finite_or_null(float v) {
  return std::isfinite(v) ? nlohmann::json(static_cast<double>(v)) : nlohmann::json(nullptr);
}

constexpr std::uint32_t pack(RgbTriple rgb) noexcept {
  return (std::uint32_t{rgb.r} << 16) | (std::uint32_t{rgb.g} << 8) | rgb.b;
}

}  // namespace

Rgba trendline_color(const Color& c, ThemeColors theme, Rgba series) noexcept {
  if (c.kind == Color::Kind::Auto) return series;
  const RgbTriple rgb = resolve_or(c, theme, kWhite);
  return {rgb.r, rgb.g, rgb.b, 255};
}

RgbTriple color_scale_stop_color(const Color& c, ThemeColors theme) noexcept {
  return resolve_or(c, theme, kWhite);
}

std::uint32_t sort_color_key(const Color& c, ThemeColors theme) noexcept {
  switch (c.kind) {
    case Color::Kind::Auto:
      return kSortAutoColor;
    case Color::Kind::SystemBackground:
      return kSortSystemBackground;
    default:
      return pack(resolve_or(c, theme, kWhite));
  }
}

std::uint32_t sort_color_key(std::string_view by, const Style& style, ThemeColors theme) noexcept {
  if (by == "cellColor") return sort_color_key(style.fill.fg, theme);
  if (by == "fontColor") return sort_color_key(style.font.color, theme);
  return 0;
}

std::vector<std::pair<core::Value, std::uint32_t>> sort_line_keys(
    const Sheet& sheet, const StyleTable& styles, ThemeColors theme, std::uint32_t first_row,
    std::uint32_t first_col, bool columns, std::uint32_t offset, std::span<const SortKeyRef> keys) {
  std::vector<std::pair<core::Value, std::uint32_t>> out;
  out.reserve(keys.size());
  for (const SortKeyRef& key : keys) {
    const std::uint32_t row = columns ? key.line : first_row + offset;
    const std::uint32_t col = columns ? first_col + offset : key.line;
    const std::uint32_t color = sort_color_key(key.by, styles.get(sheet.style_id(row, col)), theme);
    out.emplace_back(sheet.value(row, col), color);
  }
  return out;
}

std::optional<RgbTriple> navigator_tab_color(const std::optional<Color>& c,
                                             ThemeColors theme) noexcept {
  if (!c || c->kind == Color::Kind::Auto) return std::nullopt;
  return resolve_or(*c, theme, kWhite);
}

SheetNavigator::SheetNavigator(std::span<const core::Shared<Sheet>> sheets,
                               std::size_t active_sheet, ThemeColors theme,
                               std::span<const std::string> grouped) noexcept
    : sheets_(sheets), active_(active_sheet), grouped_(grouped) {
  std::copy(theme.begin(), theme.end(), theme_.begin());
}

std::optional<NavigatorEntry> SheetNavigator::next() {
  while (at_ < sheets_.size()) {
    const std::size_t position = at_++;
    const Sheet* sheet = sheets_[position].get();
    // Hidden sheets give no entry but keep their place in the numbering.
    if (!sheet || sheet->visibility != Visibility::Visible) continue;
    NavigatorEntry entry;
    entry.position = position;
    entry.name = sheet->name;
    entry.tab_color = navigator_tab_color(sheet->tab_color, theme_);
    entry.selected = position == active_ ||
                     std::find(grouped_.begin(), grouped_.end(), sheet->name) != grouped_.end();
    return entry;
  }
  return std::nullopt;
}

std::string hex_color_text(RgbTriple rgb) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string out = "#";
  for (std::uint8_t channel : {rgb.r, rgb.g, rgb.b}) {
    out.push_back(kDigits[channel >> 4]);
    out.push_back(kDigits[channel & 0xF]);
  }
  return out;
}

void wordart_stops_json(std::span<const wordart::GradientStop> stops, ThemeColors theme,
                        std::string_view auto_text, nlohmann::json& out) {
  nlohmann::json list = nlohmann::json::array();
  for (const wordart::GradientStop& stop : stops) {
    nlohmann::json item = nlohmann::json::object();
    item["color"] = stop.color.kind == Color::Kind::Auto
                        ? std::string(auto_text)
                        : hex_color_text(resolve_or(stop.color, theme, kWhite));
    item["position"] = finite_or_null(stop.position);
    item["transparency"] = finite_or_null(stop.transparency);
    list.push_back(std::move(item));
  }
  out = std::move(list);
}

std::expected<std::vector<Splice>, std::string> freeze_palette_splices(
    std::span<const PaletteElement> elements, std::span<const Color> palette, ThemeColors theme) {
  const std::size_t n = std::min(elements.size(), palette.size());
  std::vector<Splice> splices;
  splices.reserve(n);
  for (std::size_t i = 0; i < n; ++i) {
    // An automatic colour means "whatever the target theme says", which is what freezing
    // must prevent; nothing is applied when one is met.
    if (palette[i].kind == Color::Kind::Auto)
      return std::unexpected(std::string(kUnresolvedPaletteMessage));
    const std::string hex = hex_color_text(resolve_or(palette[i], theme, kWhite)).substr(1);
    splices.push_back(
        {elements[i].begin, elements[i].end,
         R"(<a:srgbClr xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" val=")" +
             hex + R"("/>)"});
  }
  return splices;
}

}  // namespace tabrix::model
