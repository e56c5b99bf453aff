#include "tabrix/model/font.hpp"

#include <fmt/format.h>

#include <array>
#include <bit>
#include <cmath>
#include <limits>

#include "style_debug.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

namespace {

constexpr std::string_view kUnderlineNames[] = {"None", "Single", "Double", "SingleAccounting",
                                                "DoubleAccounting"};
constexpr std::string_view kVertNames[] = {"Baseline", "Superscript", "Subscript"};
constexpr std::string_view kSchemeNames[] = {"none", "major", "minor"};

constexpr std::string_view kSchemeDebugNames[] = {"None", "Major", "Minor"};

bool same_size(float a, float b) noexcept {
  return a == b || (std::isnan(a) && std::isnan(b));
}

template <class T>
std::uint64_t optional_bits(const std::optional<T>& v) noexcept {
  return v ? (std::uint64_t{1} << 32) | static_cast<std::uint32_t>(*v) : 0;
}
// A present small value as value + 1, so that absent (0) differs from every value.
template <class T>
std::uint64_t optional_small(const std::optional<T>& v) noexcept {
  return v ? static_cast<std::uint64_t>(*v) + 1 : 0;
}

template <class E, std::size_t N>
core::JsonResult<void> read_enum(core::JsonIn& in, E& out, const std::string_view (&names)[N]) {
  auto i = read_unit_variant(in, names);
  if (!i) return std::unexpected(std::move(i.error()));
  out = static_cast<E>(*i);
  return {};
}

}  // namespace

std::string_view underline_name(Underline u) noexcept {
  return kUnderlineNames[static_cast<std::size_t>(u)];
}
std::string_view vert_align_name(VertAlign v) noexcept {
  return kVertNames[static_cast<std::size_t>(v)];
}
std::string_view scheme_name(RichFontScheme s) noexcept {
  return kSchemeNames[static_cast<std::size_t>(s)];
}

float canonical_font_size(float size) noexcept {
  if (std::isnan(size)) return std::numeric_limits<float>::quiet_NaN();
  return size == 0.0f ? 0.0f : size;
}

bool operator==(const Font& a, const Font& b) noexcept {
  const bool metadata_equal =
      a.metadata.same(b.metadata) || (a.metadata && b.metadata && *a.metadata == *b.metadata);
  return a.name == b.name && same_size(a.size, b.size) && a.bold == b.bold &&
         a.italic == b.italic && a.underline == b.underline && a.strike == b.strike &&
         a.color == b.color && a.vert == b.vert && metadata_equal && a.charset == b.charset &&
         a.family == b.family && a.minor == b.minor;
}

// --- Hashing ------------------------------------------------------------------------------

void hash_append(RecordHasher& h, const FontMetadata& m) noexcept {
  h.add_bytes(m.name);
  h.add(optional_bits(m.family));
  h.add(optional_bits(m.charset));
  h.add(optional_small(m.scheme) | optional_small(m.outline) << 8 | optional_small(m.shadow) << 16 |
        optional_small(m.condense) << 24 | optional_small(m.extend) << 32 |
        std::uint64_t{m.color.has_value()} << 40);
  if (m.color) hash_append(h, *m.color);
}

void hash_append(RecordHasher& h, const Font& f) noexcept {
  h.add_bytes(f.name);
  h.add(std::uint64_t{std::bit_cast<std::uint32_t>(canonical_font_size(f.size))} |
        std::uint64_t{f.bold} << 32 | std::uint64_t{f.italic} << 33 |
        std::uint64_t{f.strike} << 34 | std::uint64_t{f.minor} << 35 |
        static_cast<std::uint64_t>(f.underline) << 40 | static_cast<std::uint64_t>(f.vert) << 48);
  hash_append(h, f.color);
  h.add(optional_small(f.charset) | optional_small(f.family) << 16 |
        std::uint64_t{static_cast<bool>(f.metadata)} << 32);
  if (f.metadata) hash_append(h, *f.metadata);
}

// --- Diagnostic text ----------------------------------------------------------------------

std::string debug_value(RichFontScheme s) {
  return std::string(kSchemeDebugNames[static_cast<std::size_t>(s)]);
}

std::string debug_text(const FontMetadata& m) {
  return fmt::format(
      "FontMetadata {{ name: {}, family: {}, charset: {}, scheme: {}, outline: {}, shadow: {}, "
      "condense: {}, extend: {}, color: {} }}",
      debug_quoted(m.name), debug_optional(m.family), debug_optional(m.charset),
      debug_optional(m.scheme), debug_optional(m.outline), debug_optional(m.shadow),
      debug_optional(m.condense), debug_optional(m.extend), debug_optional(m.color));
}

std::string debug_text(const Font& f) {
  return fmt::format(
      "Font {{ name: {}, size: {}, bold: {}, italic: {}, underline: {}, strike: {}, color: {}, "
      "vert: {}, metadata: {}, charset: {}, family: {}, minor: {} }}",
      debug_quoted(f.name), debug_float(f.size), f.bold, f.italic, underline_name(f.underline),
      f.strike, debug_text(f.color), vert_align_name(f.vert),
      f.metadata ? fmt::format("Some({})", debug_text(*f.metadata)) : std::string("None"),
      debug_optional(f.charset), debug_optional(f.family), f.minor);
}

// --- Writing ------------------------------------------------------------------------------

void json_write(core::JsonWriter& w, Underline u) {
  w.string(underline_name(u));
}
void json_write(core::JsonWriter& w, VertAlign v) {
  w.string(vert_align_name(v));
}
void json_write(core::JsonWriter& w, RichFontScheme s) {
  w.string(scheme_name(s));
}

void json_write(core::JsonWriter& w, const FontMetadata& m) {
  w.begin_object();
  w.field("name", m.name);
  w.field("family", m.family);
  w.field("charset", m.charset);
  w.field("scheme", m.scheme);
  w.field("outline", m.outline);
  w.field("shadow", m.shadow);
  w.field("condense", m.condense);
  w.field("extend", m.extend);
  w.field("color", m.color);
  w.end_object();
}

// --- Reading ------------------------------------------------------------------------------

core::JsonResult<void> json_read(core::JsonIn& in, Underline& out) {
  return read_enum(in, out, kUnderlineNames);
}
core::JsonResult<void> json_read(core::JsonIn& in, VertAlign& out) {
  return read_enum(in, out, kVertNames);
}
core::JsonResult<void> json_read(core::JsonIn& in, RichFontScheme& out) {
  return read_enum(in, out, kSchemeNames);
}

core::JsonResult<void> json_read(core::JsonIn& in, FontMetadata& out) {
  return read_record(in, "FontMetadata", required_field("name", out.name),
                     optional_field("family", out.family), optional_field("charset", out.charset),
                     optional_field("scheme", out.scheme), optional_field("outline", out.outline),
                     optional_field("shadow", out.shadow), optional_field("condense", out.condense),
                     optional_field("extend", out.extend), optional_field("color", out.color));
}

}  // namespace tabrix::model
