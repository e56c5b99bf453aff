#pragma once
// The styles part of a spreadsheet package, both ways, and the single elements it is made
// of: colours, fonts, fills, borders, alignment, number-format ids and differential formats.
//
// Readers never fail: a missing element or attribute, or a value outside the accepted set,
// gives the documented default, and only the first child or attribute of a name counts.
// Writers never fail either; they write no whitespace between elements, attribute values in
// double quotes, and empty elements as "<a/>".
//
// Ids. A style id is its cell format's index: the writer writes the style table in id order
// and never maps between the two. Number-format ids come from one `NumFmts` per save, shared
// by the worksheets, the differential formats and the PivotTable writer, so custom ids run
// 164, 165, ... in first-asked order across the whole package. Differential formats are
// numbered by one `DxfList` per save the same way.
//
// Sharing. A custom number format that cell formats use is read into one shared text,
// however many formats use it; built-in codes share one text per id and read.

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/model/pivot_dxf.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::styles {

// --- Colours ------------------------------------------------------------------------------

// The 24-bit colours `indexed` attributes name: 64 by default, or a styles part's own table,
// which replaces the whole list even when it is shorter.
using Palette = std::vector<std::uint32_t>;

const Palette& default_palette();

// In rule order: `auto`; `rgb` (hex, an alpha pair dropped; unreadable is Auto) before any
// other attribute; `theme` 0-11 with `tint` in thousandths (rounded half away from zero,
// clamped to ±1000, 0 when not a finite number), a theme above 11 being Auto without looking
// at `indexed`; `indexed` 65 is the system background, an index inside the palette its
// colour, anything else Auto.
model::Color read_color(const xml::El& el, const Palette& palette);
// The attribute text of a colour element, without the leading space: `auto="1"`,
// `indexed="65"`, `rgb="FFRRGGBB"`, `theme="4" tint="-0.25"`.
std::string color_attrs(const model::Color& c);
void push_color_attrs(std::string& out, const model::Color& c);

// --- Fonts --------------------------------------------------------------------------------

// A font element, always with metadata holding what the element said, for writing it back.
// `sz` is clamped to 1-409, family 2 is held as absent, and a `theme="1"` colour without
// tint reads as Auto (the metadata keeps it as read).
model::Font read_font(const xml::El& el, const Palette& palette);

// Single children of a font, shared with the readers of run fonts: an on/off child (present
// without a boolean `val` means on), a `val` as a 32-bit integer, `u`, `vertAlign` and the
// scheme name ("none", "major", "minor"; nothing for another value).
std::optional<bool> read_flag(const xml::El* el);
std::optional<std::int32_t> read_int32(const xml::El* el);
model::Underline read_underline(const xml::El& u);
model::VertAlign read_vert_align(const xml::El& va);
std::optional<model::RichFontScheme> read_scheme(std::optional<std::string_view> val);

// The `font` element. Without `stated` it is the styles part's plain form (size and name
// always written, an automatic colour as `theme="1"`, `scheme_minor` adding the minor scheme
// to a font without metadata); with it, the differential form of a `dxf`.
std::string font_xml(const model::Font& font, const model::DxfStated* stated, bool scheme_minor);
void push_font_xml(std::string& out, const model::Font& font, const model::DxfStated* stated,
                   bool scheme_minor);

// Every field of a run font set from `font`; family, charset and scheme from its metadata.
model::RichFont run_font(const model::Font& font);
// The run fonts of a styles part: one per `font` child of its first `fonts` section.
std::vector<model::RichFont> run_fonts(const xml::El& root, const Palette& palette);

// --- Fills, borders, alignment ------------------------------------------------------------

// A fill entry of the styles part: the pattern fill and, beside it, a gradient read from the
// same element.
struct FillEntry {
  model::Fill fill;
  core::Shared<model::GradientFill> gradient;

  friend bool operator==(const FillEntry& a, const FillEntry& b) noexcept;
};

// The pattern fill of a `fill` element; `differential` reads a `dxf`'s fill, where a missing
// or "solid" pattern means a solid fill of the background colour (the foreground when the
// background is Auto).
model::Fill read_fill(const xml::El& el, const Palette& palette, bool differential);
// The element's gradient with `fallback` as its pattern fill; none unless it is valid.
core::Shared<model::GradientFill> read_gradient(const xml::El& el, const Palette& palette,
                                                const model::Fill& fallback);
// The `fill` element: the gradient when it is given, still valid and its fallback is `fill`,
// else the pattern fill.
std::string style_fill_xml(const model::Fill& fill, const model::GradientFill* gradient,
                           bool differential);
void push_fill_xml(std::string& out, const model::Fill& fill, const model::GradientFill* gradient,
                   bool differential);

model::Borders read_border(const xml::El& el, const Palette& palette);
model::BorderLine read_line(const xml::El* el, const Palette& palette);
std::string border_xml(const model::Borders& b);
void push_border_xml(std::string& out, const model::Borders& b);
std::string line_xml(std::string_view name, const model::BorderLine& line);

model::Alignment read_alignment(const xml::El& el);
// None for the default alignment.
std::optional<std::string> alignment_xml(const model::Alignment& a);
// Appends the element and says whether there was one.
bool push_alignment_xml(std::string& out, const model::Alignment& a);

// --- Number-format ids --------------------------------------------------------------------

inline constexpr std::uint32_t kFirstCustomFormat = 164;

// Hashes texts and views alike, so maps keyed by text are probed without a copy.
struct TextHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>()(s);
  }
};

// The number formats of one package save.
class NumFmts {
 public:
  using Index = std::unordered_map<std::string, std::uint32_t, TextHash, std::equal_to<>>;

  // The id of `code`: its built-in id (except the currency and date ids 5-8, 14, 22, 42 and
  // 44, never given by code alone), else its custom id, appended when new.
  std::uint32_t id(std::string_view code);

  // (id, code) in the order the ids were handed out.
  const std::vector<std::pair<std::uint32_t, std::string>>& formats() const noexcept {
    return formats_;
  }
  // Code to id, for the same entries; consumes the table.
  Index take_index() && { return std::move(index_); }

 private:
  std::vector<std::pair<std::uint32_t, std::string>> formats_;
  Index index_;
};

// The built-in id a code may be written with by code alone.
std::optional<std::uint32_t> builtin_id_of_code(std::string_view code) noexcept;

// --- Differential formats -----------------------------------------------------------------

// The custom number formats of a styles part by id, as written there, or as shared texts.
using OwnedFormats = std::map<std::uint32_t, std::string>;
using SharedFormats = std::unordered_map<std::uint32_t, model::NumFmt>;

// A `dxf` element over the base style (`model::Style{}`), with `dxf_stated` recording what
// it states at the base values.
model::Style read_dxf(const xml::El& el, const Palette& palette, const OwnedFormats& formats);
model::Style read_dxf(const xml::El& el, const Palette& palette, const SharedFormats& formats);

// The element `name` ("dxf", or "x14:dxf" inside a worksheet's extended rules), holding only
// what differs from the base or is stated; never self-closing.
std::string dxf_xml(std::string_view name, const model::Style& style, NumFmts& num_fmts);
void push_dxf_xml(std::string& out, std::string_view name, const model::Style& style,
                  NumFmts& num_fmts);

// The differential formats of one package save: a format's position is its dxf id. The index
// holds the first position of each distinct format, so asking twice costs one hash probe.
struct DxfList {
  std::vector<model::Style> entries;
  std::unordered_map<model::Style, std::uint32_t, model::StyleRecordHash> first;
  // Positions written back as the text they had in the opened package.
  std::map<std::uint32_t, core::Shared<model::report_style::OriginalDxf>> kept;
};

// The id of the first entry equal to `style` (`dxf_stated` included), appended when new.
std::uint32_t dxf_id(DxfList& list, const model::Style& style);

// Old to new dxf ids for one kept PivotTable: formats without a kept text share ids through
// `dxf_id`; each kept one gets a fresh entry (no search) that is written as its kept text.
// The first pair of an old id decides.
std::map<std::uint32_t, std::uint32_t> renumber_kept_dxfs(
    DxfList& list, std::span<const std::pair<std::uint32_t, model::Style>> formats,
    std::span<const std::pair<std::uint32_t, core::Shared<model::report_style::OriginalDxf>>> kept);

// --- The styles part ----------------------------------------------------------------------

struct StylesRead {
  model::ReportStyles report_styles;
  std::vector<model::Style> cell_formats;  // one per `xf` of `cellXfs`: index = xf index
  std::vector<model::Style> dxfs;          // one per `dxf`: index = dxf id
  Palette palette;
  std::vector<std::pair<std::string, model::Style>> named_styles;
  OwnedFormats num_fmts;  // every `numFmt` with an id and a code; the last of an id wins
};

// `checkbox` holds the checkbox flags of the package's feature property bags; fonts whose
// name is not the theme's `minor_font` are marked as following it (only a font that bears
// that name without the minor scheme is not).
StylesRead read_styles(const xml::El& root, const std::vector<bool>& checkbox,
                       std::string_view minor_font);

// One cell format. A `fontId` out of range takes font 0, a `fillId` or `borderId` none.
model::Style read_xf(const xml::El& xf, std::span<const model::Font> fonts,
                     std::span<const FillEntry> fills, std::span<const model::Borders> borders,
                     const SharedFormats& formats, const std::vector<bool>* checkbox);

struct StylesWrite {
  std::string xml;
  NumFmts::Index codes;  // custom code to numFmtId, for the PivotTable writer
};

// The styles part of `wb`. `dxfs` is what the worksheets collected during the save,
// `pivot_formats` the area formats of each PivotTable in workbook order (at most 128 of each
// are written), `pivot_codes` the codes the PivotTable parts need ids for; `num_fmts` already
// holds what the worksheets asked for and is consumed.
StylesWrite write_styles(const model::Workbook& wb, const DxfList& dxfs,
                         std::span<const std::vector<model::report_style::ReportDxf>> pivot_formats,
                         std::span<const std::string> pivot_codes, NumFmts num_fmts);

inline constexpr std::size_t kMaxPivotAreaDxfs = 128;
inline constexpr std::string_view kCheckboxCode = "checkbox";

// --- Report styles ------------------------------------------------------------------------
// Table, PivotTable, slicer and timeline styles and the PivotTable area formats are not read
// or written yet: reading gives none, and writing gives the empty section.
namespace report {

model::ReportStyles read(const xml::El& root, const Palette& palette, const OwnedFormats& formats);

struct Written {
  std::string dxfs;         // differential formats to append to the `dxfs` section
  std::string section;      // the `tableStyles` section and its extensions
  std::uint32_t count = 0;  // differential formats in `dxfs`
};
Written write(const model::ReportStyles& styles, std::uint32_t base, NumFmts& num_fmts);

// One report or area format.
void push_dxf_xml(std::string& out, const model::report_style::ReportDxf& dxf, NumFmts& num_fmts);

// The area formats of each PivotTable of the workbook, in sheet and PivotTable order.
std::vector<std::vector<model::report_style::ReportDxf>> pivot_area_formats(
    const model::Workbook& wb);

}  // namespace report

}  // namespace tabrix::xlsx::styles
