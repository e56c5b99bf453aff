#pragma once
// The cell style record and its parts: pattern and gradient fills, borders, alignment, the
// number-format code, protection and the flags of a differential format.
//
// Styles are values. Three members are shared immutable records with atomic counts (a
// font's metadata, a style's gradient and its number-format code): a copy of a style shares
// them, and a change builds a new record and puts it in place, so copying a style costs a
// small fixed record plus the font name and the differential scheme text.
//
// Equality takes every member: texts byte for byte, font sizes by their canonical form
// (font.hpp), shared records at once when both hold the same one and by value otherwise.
// Hashing agrees with it (`hash_append`, `StyleRecordHash`).

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/model/color.hpp"
#include "tabrix/model/font.hpp"

namespace tabrix::model {

enum class PatternType : std::uint8_t {
  None,
  Solid,
  Gray50,
  Gray75,
  Gray25,
  Gray125,
  Gray0625,
  DarkHorizontal,
  DarkVertical,
  DarkDown,
  DarkUp,
  DarkGrid,
  DarkTrellis,
  LightHorizontal,
  LightVertical,
  LightDown,
  LightUp,
  LightGrid,
  LightTrellis,
};

enum class BorderStyle : std::uint8_t {
  None,
  Thin,
  Medium,
  Thick,
  Dashed,
  Dotted,
  Double,
  Hair,
  MediumDashed,
  DashDot,
  MediumDashDot,
  DashDotDot,
  MediumDashDotDot,
  SlantDashDot,
};

enum class HAlign : std::uint8_t {
  General,
  Left,
  Center,
  Right,
  Fill,
  Justify,
  CenterAcross,
  Distributed,
};

enum class VAlign : std::uint8_t { Top, Center, Bottom, Justify, Distributed };

// Variant names in declaration order ("DarkHorizontal", "MediumDashDot", "CenterAcross" ...),
// the index being the enumerator's value.
std::span<const std::string_view> pattern_type_names() noexcept;
std::span<const std::string_view> border_style_names() noexcept;
std::span<const std::string_view> h_align_names() noexcept;
std::span<const std::string_view> v_align_names() noexcept;
std::string_view pattern_type_name(PatternType p) noexcept;
std::string_view border_style_name(BorderStyle b) noexcept;
std::string_view h_align_name(HAlign h) noexcept;
std::string_view v_align_name(VAlign v) noexcept;

// A pattern fill.
struct Fill {
  PatternType pattern = PatternType::None;
  Color fg;  // the pattern's foreground
  Color bg;  // its background

  friend constexpr bool operator==(const Fill&, const Fill&) = default;
};

struct GradientStop {
  std::string position;  // the number text as given; kept and written back unchanged
  Color color;

  friend bool operator==(const GradientStop&, const GradientStop&) = default;
};

// A gradient fill, held by styles as a shared immutable record.
struct GradientFill {
  // Attribute name to value, ordered by name byte by byte. Valid names: "type", "degree",
  // "left", "right", "top", "bottom".
  std::map<std::string, std::string, std::less<>> attributes;
  std::vector<GradientStop> stops;  // in stored order; need not ascend
  Fill fallback;                    // the pattern fill the style had when the gradient was set

  // 1 to 128 stops, each position a number text of at most 64 bytes in [0, 1]; at most six
  // attributes, each a known name with a value in its range ("linear" or "path"; degree in
  // [0, 360]; the path bounds in [0, 1]).
  bool is_valid() const noexcept;
  // The attribute read as a finite float; `fallback_value` when absent or unreadable. No
  // range test.
  float number(std::string_view key, float fallback_value) const noexcept;

  friend bool operator==(const GradientFill&, const GradientFill&) = default;
};

struct BorderLine {
  BorderStyle style = BorderStyle::None;
  Color color;

  friend constexpr bool operator==(const BorderLine&, const BorderLine&) = default;
};

struct Borders {
  BorderLine left;
  BorderLine right;
  BorderLine top;
  BorderLine bottom;
  BorderLine diag_down;
  BorderLine diag_up;

  friend constexpr bool operator==(const Borders&, const Borders&) = default;
};

struct Alignment {
  HAlign h = HAlign::General;
  VAlign v = VAlign::Bottom;
  bool wrap = false;
  bool shrink = false;  // shrink text to fit
  std::uint8_t indent = 0;
  std::int16_t rotation = 0;

  friend constexpr bool operator==(const Alignment&, const Alignment&) = default;
};

// A number-format code as shared immutable text; copies share it, equality and hashing
// take its text.
class NumFmt {
 public:
  // "General", one record shared by every default style.
  NumFmt();
  // A new shared copy of `code` (`NumFmt::new`).
  static NumFmt make(std::string_view code);
  // Shares an existing code.
  explicit NumFmt(core::Shared<std::string> code) noexcept;

  std::string_view text() const noexcept { return code_ ? std::string_view(*code_) : "General"; }
  const core::Shared<std::string>& shared() const noexcept { return code_; }

  friend bool operator==(const NumFmt& a, const NumFmt& b) noexcept {
    return a.code_.same(b.code_) || a.text() == b.text();
  }

 private:
  core::Shared<std::string> code_;
};

struct Protection {
  bool locked = true;
  bool hidden = false;

  friend constexpr bool operator==(const Protection&, const Protection&) = default;
};

// Which font and protection members a differential format states: a stated plain weight
// and an unstated one are both a false `bold`, and only these flags tell them apart.
struct DxfStated {
  bool bold = false;
  bool italic = false;
  bool strike = false;
  bool underline = false;
  bool size = false;
  bool name = false;
  std::optional<std::string> scheme;  // the font scheme name stated, as text
  bool protection = false;

  friend bool operator==(const DxfStated&, const DxfStated&) = default;
};

// Built-in number formats a spreadsheet file may name by number whose display follows the
// format locale.
inline constexpr std::uint32_t kBuiltinShortDate = 14;  // "m/d/yyyy"
inline constexpr std::uint32_t kBuiltinDateTime = 22;   // "m/d/yyyy h:mm"
inline constexpr std::string_view kShortDateCode = "m/d/yyyy";
inline constexpr std::string_view kDateTimeCode = "m/d/yyyy h:mm";

// True when a built-in id may stay with its code: 14 with exactly "m/d/yyyy", 22 with
// exactly "m/d/yyyy h:mm".
bool builtin_id_fits(std::uint32_t id, std::string_view code) noexcept;

// The cell style. A default-constructed style is `Style::default`.
struct Style {
  Font font;
  Fill fill;                            // shown whenever no gradient is in effect
  core::Shared<GradientFill> gradient;  // empty for none
  Borders borders;
  Alignment align;
  NumFmt num_fmt;
  std::optional<std::uint32_t> num_fmt_builtin;  // the built-in id the code came from
  Protection protection;
  DxfStated dxf_stated;

  Style clone() const { return *this; }

  // The code to display in `locale` (a language tag such as "en-US"): the locale's own
  // short-date or date-time code for the built-in ids 14 and 22 while the code is still
  // theirs, else the style's code. Valid as long as the style.
  std::string_view effective_num_fmt_code(std::string_view locale) const noexcept;

  // The gradient while it is in effect: present, its fallback still equal to `fill`, and
  // valid. Null otherwise, and the fill is shown.
  const GradientFill* effective_gradient() const noexcept;

  friend bool operator==(const Style& a, const Style& b) noexcept;
};

// Hashing of every record, agreeing with its equality; shared records by their contents.
void hash_append(RecordHasher& h, const Fill& f) noexcept;
void hash_append(RecordHasher& h, const GradientStop& s) noexcept;
void hash_append(RecordHasher& h, const GradientFill& g) noexcept;
void hash_append(RecordHasher& h, const BorderLine& b) noexcept;
void hash_append(RecordHasher& h, const Borders& b) noexcept;
void hash_append(RecordHasher& h, const Alignment& a) noexcept;
void hash_append(RecordHasher& h, const NumFmt& n) noexcept;
void hash_append(RecordHasher& h, const Protection& p) noexcept;
void hash_append(RecordHasher& h, const DxfStated& d) noexcept;
void hash_append(RecordHasher& h, const Style& s) noexcept;

// For logs and debugging: `Style { font: Font { name: "Calibri", ... }, ... }`.
std::string debug_text(const Fill& f);
std::string debug_text(const GradientStop& s);
std::string debug_text(const GradientFill& g);
std::string debug_text(const BorderLine& b);
std::string debug_text(const Borders& b);
std::string debug_text(const Alignment& a);
std::string debug_text(const NumFmt& n);
std::string debug_text(const Protection& p);
std::string debug_text(const DxfStated& d);
std::string debug_text(const Style& s);

// Two maps from style to id (style indexes) are equal when they hold the same number of
// entries and every style of the first maps to the same id in the second.
template <class Map>
bool style_indexes_equal(const Map& a, const Map& b) {
  if (a.size() != b.size()) return false;
  for (const auto& [style, id] : a) {
    auto it = b.find(style);
    if (it == b.end() || it->second != id) return false;
  }
  return true;
}

}  // namespace tabrix::model
