#pragma once
// Colour resolution inside the loops of features that paint, sort or export colours. Every
// one resolves Rgb and Theme colours exactly as `Color::resolve` does (a theme index past 11
// takes a black base, tinted all the same); each has its own answer for an automatic colour,
// and some for the system background:
//
//   feature                      Auto                  SystemBackground   result
//   chart trendline              the series' colour    opaque white       RGBA, alpha 255
//   colour-scale stop            white                 white              RGB
//   sort colour key              0xFFFFFFFF            0x00FFFFFF         0x00RRGGBB
//   sheet navigator tab          no colour             white              optional RGB
//   WordArt dialog stop          "#000000" / "#3974D8" "#FFFFFF"          "#RRGGBB"
//   frozen chart palette         failure               FFFFFF             six hex digits
//
// So an automatic fill sorts apart from an explicit white one, and a copied chart whose
// palette still says "automatic" cannot be frozen against the source theme.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/color.hpp"
#include "tabrix/model/shape_json.hpp"

namespace tabrix::model {

struct Sheet;
struct Style;
class StyleTable;

// The theme's twelve colours, 0xRRGGBB in theme-index order.
using ThemeColors = std::span<const std::uint32_t, 12>;

// --- Chart trendlines -----------------------------------------------------------------------

struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 255;

  friend constexpr bool operator==(const Rgba&, const Rgba&) = default;
};

// Trendlines of one series drawn at most; later ones are not prepared.
inline constexpr std::size_t kMaxTrendlines = 16;

// Auto takes the series' colour unchanged, alpha included; everything else is opaque.
Rgba trendline_color(const Color& c, ThemeColors theme, Rgba series) noexcept;

// --- Colour scales ------------------------------------------------------------------------

// The colour of one colour-scale stop: Auto and the system background are white.
RgbTriple color_scale_stop_color(const Color& c, ThemeColors theme) noexcept;

// --- Sorting by colour --------------------------------------------------------------------

inline constexpr std::uint32_t kSortAutoColor = 0xFFFFFFFF;
inline constexpr std::uint32_t kSortSystemBackground = 0x00FFFFFF;

// 0x00RRGGBB for Rgb and Theme colours; Auto and the system background as above, so that
// neither collides with any resolved colour.
std::uint32_t sort_color_key(const Color& c, ThemeColors theme) noexcept;

// The key of a style for a sort key's `by` choice: the fill's foreground for exactly
// "cellColor", the font colour for exactly "fontColor", 0 for anything else (values).
std::uint32_t sort_color_key(std::string_view by, const Style& style, ThemeColors theme) noexcept;

// One key of the sort command: its choice and its column (its row when columns are sorted).
struct SortKeyRef {
  std::string_view by;
  std::uint32_t line = 0;
};

// The (value, colour key) pairs of one line of the sort range, in key order. `offset` is the
// line's place in the range: a row under the first row, or a column right of the first
// column when columns are sorted. Every key reads the cell's value; the style is the one in
// effect at the cell (its own, its row's, its column's, else style 0).
std::vector<std::pair<core::Value, std::uint32_t>> sort_line_keys(
    const Sheet& sheet, const StyleTable& styles, ThemeColors theme, std::uint32_t first_row,
    std::uint32_t first_col, bool columns, std::uint32_t offset, std::span<const SortKeyRef> keys);

// --- Sheet navigator ----------------------------------------------------------------------

// None for no tab colour or an Auto one.
std::optional<RgbTriple> navigator_tab_color(const std::optional<Color>& c,
                                             ThemeColors theme) noexcept;

struct NavigatorEntry {
  std::size_t position = 0;  // in the workbook's sheet list, hidden sheets counted
  std::string name;
  std::optional<RgbTriple> tab_color;
  bool selected = false;  // the active sheet, or one grouped in the window

  friend bool operator==(const NavigatorEntry&, const NavigatorEntry&) = default;
};

// The visible sheets, one entry per `next` call. Borrows the sheets and the grouped names;
// keeps its own copy of the theme colours.
class SheetNavigator {
 public:
  SheetNavigator(std::span<const core::Shared<Sheet>> sheets, std::size_t active_sheet,
                 ThemeColors theme, std::span<const std::string> grouped) noexcept;

  // None once every sheet has been walked.
  std::optional<NavigatorEntry> next();

 private:
  std::span<const core::Shared<Sheet>> sheets_;
  std::size_t active_;
  std::array<std::uint32_t, 12> theme_;
  std::span<const std::string> grouped_;
  std::size_t at_ = 0;
};

// --- WordArt dialog -----------------------------------------------------------------------

// What an automatic stop colour shows as: in the dialog opened on an existing WordArt, and
// in the dialog filled from a WordArt style.
inline constexpr std::string_view kWordArtObjectAuto = "#000000";
inline constexpr std::string_view kWordArtStyleAuto = "#3974D8";

// "#RRGGBB", two upper-case digits per channel.
std::string hex_color_text(RgbTriple rgb);

// The dialog's hidden "_gradientStops" value: per stop {"color": "#RRGGBB", "position": n,
// "transparency": n}, in stop order. A number that is not finite has no JSON form and is
// written as null.
void wordart_stops_json(std::span<const wordart::GradientStop> stops, ThemeColors theme,
                        std::string_view auto_text, nlohmann::json& out);

// --- Freezing a copied chart's palette ------------------------------------------------------

// One colour element of the kept colour-style part: its byte span in the part's text.
struct PaletteElement {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// A replacement of the bytes [begin, end) of the kept part text.
struct Splice {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::string text;

  friend bool operator==(const Splice&, const Splice&) = default;
};

inline constexpr std::string_view kUnresolvedPaletteMessage =
    "cannot preserve the selected chart: unresolved chart palette color";

// Pairs elements and palette colours in order and replaces each element with an explicit
// `a:srgbClr` of the resolved colour, so the copy keeps its colours under another theme.
// An Auto colour fails the whole freeze with `kUnresolvedPaletteMessage`.
std::expected<std::vector<Splice>, std::string> freeze_palette_splices(
    std::span<const PaletteElement> elements, std::span<const Color> palette, ThemeColors theme);

}  // namespace tabrix::model
