#include "tabrix/model/font.hpp"

#include <array>

#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

namespace {

constexpr std::string_view kColorNames[] = {"Auto", "SystemBackground", "Rgb", "Theme"};
constexpr std::string_view kUnderlineNames[] = {"None", "Single", "Double", "SingleAccounting",
                                                "DoubleAccounting"};
constexpr std::string_view kVertNames[] = {"Baseline", "Superscript", "Subscript"};
constexpr std::string_view kSchemeNames[] = {"none", "major", "minor"};

template <class E, std::size_t N>
core::JsonResult<void> read_enum(core::JsonIn& in, E& out, const std::string_view (&names)[N]) {
  auto i = read_unit_variant(in, names);
  if (!i) return std::unexpected(std::move(i.error()));
  out = static_cast<E>(*i);
  return {};
}

core::JsonResult<void> read_theme(core::JsonIn& in, Color& out) {
  static constexpr std::string_view kExpected = "tuple variant Color::Theme";
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Array) return std::unexpected(core::json_invalid_type(in, kExpected));
  if (auto r = in.begin_array(); !r) return r;
  std::uint8_t index = 0;
  std::int16_t tint = 0;
  for (std::size_t i = 0; i < 2; ++i) {
    auto more = in.next_element();
    if (!more) return std::unexpected(std::move(more.error()));
    if (!*more)
      return std::unexpected(
          core::json_invalid_length(i, "tuple variant Color::Theme with 2 elements"));
    auto r = i == 0 ? read_into(in, index) : read_into(in, tint);
    if (!r) return r;
  }
  if (auto r = in.finish_array(2); !r) return r;
  out = Color::from_theme(index, tint);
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

bool operator==(const Font& a, const Font& b) noexcept {
  const bool metadata_equal =
      a.metadata.same(b.metadata) || (a.metadata && b.metadata && *a.metadata == *b.metadata);
  return a.name == b.name && a.size == b.size && a.bold == b.bold && a.italic == b.italic &&
         a.underline == b.underline && a.strike == b.strike && a.color == b.color &&
         a.vert == b.vert && metadata_equal && a.charset == b.charset && a.family == b.family &&
         a.minor == b.minor;
}

// --- Writing ------------------------------------------------------------------------------

void json_write(core::JsonWriter& w, const Color& c) {
  switch (c.kind) {
    case Color::Kind::Auto:
    case Color::Kind::SystemBackground:
      w.string(kColorNames[static_cast<std::size_t>(c.kind)]);
      return;
    case Color::Kind::Rgb:
      w.begin_object();
      w.key("Rgb");
      w.integer(c.rgb);
      w.end_object();
      return;
    case Color::Kind::Theme:
      w.begin_object();
      w.key("Theme");
      w.begin_array();
      w.integer(c.theme);
      w.integer(c.tint);
      w.end_array();
      w.end_object();
      return;
  }
}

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

core::JsonResult<void> json_read(core::JsonIn& in, Color& out) {
  return read_variant(
      in, kColorNames, [&out](std::size_t index, core::JsonIn* content) -> JsonResult<void> {
        const auto kind = static_cast<Color::Kind>(index);
        switch (kind) {
          case Color::Kind::Auto:
          case Color::Kind::SystemBackground:
            if (content)
              if (auto r = core::read_json_null(*content, "unit"); !r) return r;
            out = Color{kind};
            return {};
          case Color::Kind::Rgb: {
            if (!content)
              return std::unexpected(
                  core::json_invalid_type("unit variant", "newtype variant Color::Rgb"));
            std::uint32_t v = 0;
            if (auto r = read_into(*content, v); !r) return r;
            out = Color::from_rgb(v);
            return {};
          }
          case Color::Kind::Theme:
            if (!content)
              return std::unexpected(
                  core::json_invalid_type("unit variant", "tuple variant Color::Theme"));
            return read_theme(*content, out);
        }
        return {};
      });
}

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
