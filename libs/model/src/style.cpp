#include "tabrix/model/style.hpp"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <system_error>

#include "style_debug.hpp"
#include "tabrix/core/ascii.hpp"

namespace tabrix::model {

namespace {

constexpr std::string_view kPatternNames[] = {
    "None",      "Solid",    "Gray50",         "Gray75",          "Gray25",
    "Gray125",   "Gray0625", "DarkHorizontal", "DarkVertical",    "DarkDown",
    "DarkUp",    "DarkGrid", "DarkTrellis",    "LightHorizontal", "LightVertical",
    "LightDown", "LightUp",  "LightGrid",      "LightTrellis"};
constexpr std::string_view kBorderNames[] = {"None",
                                             "Thin",
                                             "Medium",
                                             "Thick",
                                             "Dashed",
                                             "Dotted",
                                             "Double",
                                             "Hair",
                                             "MediumDashed",
                                             "DashDot",
                                             "MediumDashDot",
                                             "DashDotDot",
                                             "MediumDashDotDot",
                                             "SlantDashDot"};
constexpr std::string_view kHAlignNames[] = {"General", "Left",    "Center",       "Right",
                                             "Fill",    "Justify", "CenterAcross", "Distributed"};
constexpr std::string_view kVAlignNames[] = {"Top", "Center", "Bottom", "Justify", "Distributed"};

constexpr std::size_t kMaxStops = 128;
constexpr std::size_t kMaxAttributes = 6;
constexpr std::size_t kMaxNumberText = 64;

bool is_digit(char c) noexcept {
  return c >= '0' && c <= '9';
}

// Whether `text` is a whole number text: a sign, then digits with an optional point (a digit
// on at least one side) and an optional exponent, or inf, infinity or nan in any case. No
// white space, no hexadecimal form, nothing after it.
bool number_text_shape(std::string_view text, bool& negative_exponent,
                       bool& zero_integer_part) noexcept {
  std::size_t i = 0;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
  const std::string_view rest = text.substr(i);
  if (core::ascii_iequals(rest, "inf") || core::ascii_iequals(rest, "infinity") ||
      core::ascii_iequals(rest, "nan"))
    return true;
  std::size_t int_digits = 0;
  zero_integer_part = true;
  while (i < text.size() && is_digit(text[i])) {
    if (text[i] != '0') zero_integer_part = false;
    ++i;
    ++int_digits;
  }
  std::size_t frac_digits = 0;
  if (i < text.size() && text[i] == '.') {
    ++i;
    while (i < text.size() && is_digit(text[i])) {
      ++i;
      ++frac_digits;
    }
  }
  if (int_digits + frac_digits == 0) return false;
  negative_exponent = false;
  if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
    ++i;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
      negative_exponent = text[i] == '-';
      ++i;
    }
    std::size_t exp_digits = 0;
    while (i < text.size() && is_digit(text[i])) {
      ++i;
      ++exp_digits;
    }
    if (exp_digits == 0) return false;
  }
  return i == text.size();
}

// Reads a number text in full into a double or a float, correctly rounded; a magnitude past
// the type's range reads as an infinity and one below it as zero, as decimal readers do.
template <class F>
bool read_number_text(std::string_view text, F& out) noexcept {
  bool negative_exponent = false;
  bool zero_integer_part = false;
  if (!number_text_shape(text, negative_exponent, zero_integer_part)) return false;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    text.remove_prefix(1);
  }
  F value{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec == std::errc::result_out_of_range) {
    const bool has_exponent = text.find_first_of("eE") != std::string_view::npos;
    const bool underflow = has_exponent ? negative_exponent : zero_integer_part;
    value = underflow ? F(0) : std::numeric_limits<F>::infinity();
  } else if (ec != std::errc() || end != text.data() + text.size()) {
    return false;
  }
  out = negative ? -value : value;
  return true;
}

// A number text of at most 64 bytes that reads to a finite value in [lo, hi].
bool number_in_range(std::string_view text, double lo, double hi) noexcept {
  if (text.size() > kMaxNumberText) return false;
  double v = 0;
  if (!read_number_text(text, v)) return false;
  return std::isfinite(v) && v >= lo && v <= hi;
}

bool attribute_valid(std::string_view name, std::string_view value) noexcept {
  if (name == "type") return value == "linear" || value == "path";
  if (name == "degree") return number_in_range(value, 0.0, 360.0);
  if (name == "left" || name == "right" || name == "top" || name == "bottom")
    return number_in_range(value, 0.0, 1.0);
  return false;
}

struct LocaleDates {
  std::string_view languages[7];
  std::string_view short_date;
  std::string_view date_time;
};

constexpr LocaleDates kLocaleDates[] = {
    {{"ko"}, "yyyy-mm-dd", "yyyy-mm-dd h:mm"},
    {{"ja", "zh"}, "yyyy/m/d", "yyyy/m/d h:mm"},
    {{"de", "ru", "uk", "pl", "tr", "sr"}, "dd.mm.yyyy", "dd.mm.yyyy h:mm"},
    {{"cs"}, "d.m.yyyy", "d.m.yyyy h:mm"},
    {{"nl"}, "dd-mm-yyyy", "dd-mm-yyyy h:mm"},
    {{"fr", "es", "it", "pt", "vi", "el", "ro"}, "dd/mm/yyyy", "dd/mm/yyyy h:mm"},
};

const core::Shared<std::string>& general_code() noexcept {
  // Never destroyed: default styles held by other statics may outlive any destruction order.
  static const auto* code =
      new core::Shared<std::string>(core::Shared<std::string>::make("General"));
  return *code;
}

template <class T>
std::string debug_list(const std::vector<T>& items) {
  std::string out = "[";
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i) out += ", ";
    out += debug_text(items[i]);
  }
  return out + "]";
}

}  // namespace

// --- Names --------------------------------------------------------------------------------

std::span<const std::string_view> pattern_type_names() noexcept {
  return kPatternNames;
}
std::span<const std::string_view> border_style_names() noexcept {
  return kBorderNames;
}
std::span<const std::string_view> h_align_names() noexcept {
  return kHAlignNames;
}
std::span<const std::string_view> v_align_names() noexcept {
  return kVAlignNames;
}
std::string_view pattern_type_name(PatternType p) noexcept {
  return kPatternNames[static_cast<std::size_t>(p)];
}
std::string_view border_style_name(BorderStyle b) noexcept {
  return kBorderNames[static_cast<std::size_t>(b)];
}
std::string_view h_align_name(HAlign h) noexcept {
  return kHAlignNames[static_cast<std::size_t>(h)];
}
std::string_view v_align_name(VAlign v) noexcept {
  return kVAlignNames[static_cast<std::size_t>(v)];
}

// --- Number formats -----------------------------------------------------------------------

NumFmt::NumFmt() : code_(general_code()) {}

NumFmt::NumFmt(core::Shared<std::string> code) noexcept : code_(std::move(code)) {}

NumFmt NumFmt::make(std::string_view code) {
  return NumFmt(core::Shared<std::string>::make(code));
}

bool builtin_id_fits(std::uint32_t id, std::string_view code) noexcept {
  return (id == kBuiltinShortDate && code == kShortDateCode) ||
         (id == kBuiltinDateTime && code == kDateTimeCode);
}

std::string_view Style::effective_num_fmt_code(std::string_view locale) const noexcept {
  const std::string_view code = num_fmt.text();
  if (!num_fmt_builtin) return code;
  bool short_date;
  if (*num_fmt_builtin == kBuiltinShortDate && code == kShortDateCode)
    short_date = true;
  else if (*num_fmt_builtin == kBuiltinDateTime && code == kDateTimeCode)
    short_date = false;
  else
    return code;
  const std::string_view language = locale.substr(0, locale.find_first_of("-_"));
  if (language.size() != 2) return code;
  for (const LocaleDates& row : kLocaleDates)
    for (std::string_view l : row.languages)
      if (l == language) return short_date ? row.short_date : row.date_time;
  if (locale.size() == 5 && locale.substr(0, 2) == "en" &&
      core::ascii_iequals(locale.substr(2), "-gb"))
    return short_date ? "dd/mm/yyyy" : "dd/mm/yyyy h:mm";
  return code;
}

// --- Gradients ----------------------------------------------------------------------------

bool GradientFill::is_valid() const noexcept {
  if (stops.empty() || stops.size() > kMaxStops) return false;
  for (const GradientStop& stop : stops)
    if (!number_in_range(stop.position, 0.0, 1.0)) return false;
  if (attributes.size() > kMaxAttributes) return false;
  for (const auto& [name, value] : attributes)
    if (!attribute_valid(name, value)) return false;
  return true;
}

float GradientFill::number(std::string_view key, float fallback_value) const noexcept {
  const auto it = attributes.find(key);
  if (it == attributes.end()) return fallback_value;
  float v = 0;
  if (!read_number_text(it->second, v) || !std::isfinite(v)) return fallback_value;
  return v;
}

const GradientFill* Style::effective_gradient() const noexcept {
  if (!gradient) return nullptr;
  if (gradient->fallback != fill) return nullptr;
  if (!gradient->is_valid()) return nullptr;
  return gradient.get();
}

// --- Equality -----------------------------------------------------------------------------

bool operator==(const Style& a, const Style& b) noexcept {
  const bool gradient_equal =
      a.gradient.same(b.gradient) || (a.gradient && b.gradient && *a.gradient == *b.gradient);
  return gradient_equal && a.fill == b.fill && a.borders == b.borders && a.align == b.align &&
         a.protection == b.protection && a.num_fmt_builtin == b.num_fmt_builtin &&
         a.font == b.font && a.num_fmt == b.num_fmt && a.dxf_stated == b.dxf_stated;
}

// --- Hashing ------------------------------------------------------------------------------

void hash_append(RecordHasher& h, const Fill& f) noexcept {
  h.add(static_cast<std::uint64_t>(f.pattern));
  hash_append(h, f.fg);
  hash_append(h, f.bg);
}

void hash_append(RecordHasher& h, const GradientStop& s) noexcept {
  h.add_bytes(s.position);
  hash_append(h, s.color);
}

void hash_append(RecordHasher& h, const GradientFill& g) noexcept {
  h.add(g.attributes.size());
  for (const auto& [name, value] : g.attributes) {
    h.add_bytes(name);
    h.add_bytes(value);
  }
  h.add(g.stops.size());
  for (const GradientStop& s : g.stops) hash_append(h, s);
  hash_append(h, g.fallback);
}

void hash_append(RecordHasher& h, const BorderLine& b) noexcept {
  h.add(static_cast<std::uint64_t>(b.style));
  hash_append(h, b.color);
}

void hash_append(RecordHasher& h, const Borders& b) noexcept {
  for (const BorderLine* line : {&b.left, &b.right, &b.top, &b.bottom, &b.diag_down, &b.diag_up})
    hash_append(h, *line);
}

void hash_append(RecordHasher& h, const Alignment& a) noexcept {
  h.add(static_cast<std::uint64_t>(a.h) | static_cast<std::uint64_t>(a.v) << 8 |
        std::uint64_t{a.wrap} << 16 | std::uint64_t{a.shrink} << 17 |
        std::uint64_t{a.indent} << 24 |
        std::uint64_t{static_cast<std::uint16_t>(a.rotation)} << 32);
}

void hash_append(RecordHasher& h, const NumFmt& n) noexcept {
  h.add_bytes(n.text());
}

void hash_append(RecordHasher& h, const Protection& p) noexcept {
  h.add(std::uint64_t{p.locked} | std::uint64_t{p.hidden} << 1);
}

void hash_append(RecordHasher& h, const DxfStated& d) noexcept {
  h.add(std::uint64_t{d.bold} | std::uint64_t{d.italic} << 1 | std::uint64_t{d.strike} << 2 |
        std::uint64_t{d.underline} << 3 | std::uint64_t{d.size} << 4 | std::uint64_t{d.name} << 5 |
        std::uint64_t{d.protection} << 6 | std::uint64_t{d.scheme.has_value()} << 7);
  if (d.scheme) h.add_bytes(*d.scheme);
}

void hash_append(RecordHasher& h, const Style& s) noexcept {
  hash_append(h, s.font);
  hash_append(h, s.fill);
  h.add(s.gradient ? 1 : 0);
  if (s.gradient) hash_append(h, *s.gradient);
  hash_append(h, s.borders);
  hash_append(h, s.align);
  hash_append(h, s.num_fmt);
  h.add(s.num_fmt_builtin ? (std::uint64_t{1} << 32) | *s.num_fmt_builtin : 0);
  hash_append(h, s.protection);
  hash_append(h, s.dxf_stated);
}

// --- Diagnostic text ----------------------------------------------------------------------

std::string debug_text(const Fill& f) {
  return fmt::format("Fill {{ pattern: {}, fg: {}, bg: {} }}", pattern_type_name(f.pattern),
                     debug_text(f.fg), debug_text(f.bg));
}

std::string debug_text(const GradientStop& s) {
  return fmt::format("GradientStop {{ position: {}, color: {} }}", debug_quoted(s.position),
                     debug_text(s.color));
}

std::string debug_text(const GradientFill& g) {
  std::string attributes = "{";
  bool first = true;
  for (const auto& [name, value] : g.attributes) {
    if (!first) attributes += ", ";
    first = false;
    attributes += debug_quoted(name) + ": " + debug_quoted(value);
  }
  attributes += "}";
  return fmt::format("GradientFill {{ attributes: {}, stops: {}, fallback: {} }}", attributes,
                     debug_list(g.stops), debug_text(g.fallback));
}

std::string debug_text(const BorderLine& b) {
  return fmt::format("BorderLine {{ style: {}, color: {} }}", border_style_name(b.style),
                     debug_text(b.color));
}

std::string debug_text(const Borders& b) {
  return fmt::format(
      "Borders {{ left: {}, right: {}, top: {}, bottom: {}, diag_down: {}, diag_up: {} }}",
      debug_text(b.left), debug_text(b.right), debug_text(b.top), debug_text(b.bottom),
      debug_text(b.diag_down), debug_text(b.diag_up));
}

std::string debug_text(const Alignment& a) {
  return fmt::format("Alignment {{ h: {}, v: {}, wrap: {}, shrink: {}, indent: {}, rotation: {} }}",
                     h_align_name(a.h), v_align_name(a.v), a.wrap, a.shrink, a.indent, a.rotation);
}

std::string debug_text(const NumFmt& n) {
  return fmt::format("NumFmt({})", debug_quoted(n.text()));
}

std::string debug_text(const Protection& p) {
  return fmt::format("Protection {{ locked: {}, hidden: {} }}", p.locked, p.hidden);
}

std::string debug_text(const DxfStated& d) {
  return fmt::format(
      "DxfStated {{ bold: {}, italic: {}, strike: {}, underline: {}, size: {}, name: {}, "
      "scheme: {}, protection: {} }}",
      d.bold, d.italic, d.strike, d.underline, d.size, d.name, debug_optional(d.scheme),
      d.protection);
}

std::string debug_text(const Style& s) {
  return fmt::format(
      "Style {{ font: {}, fill: {}, gradient: {}, borders: {}, align: {}, num_fmt: {}, "
      "num_fmt_builtin: {}, protection: {}, dxf_stated: {} }}",
      debug_text(s.font), debug_text(s.fill),
      s.gradient ? fmt::format("Some({})", debug_text(*s.gradient)) : std::string("None"),
      debug_text(s.borders), debug_text(s.align), debug_text(s.num_fmt),
      debug_optional(s.num_fmt_builtin), debug_text(s.protection), debug_text(s.dxf_stated));
}

}  // namespace tabrix::model
