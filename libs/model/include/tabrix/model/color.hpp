#pragma once
// The one colour value of the workbook model and the rules that turn it into something
// displayable: resolution against the theme's twelve colours, the tint rule, and reading
// hexadecimal colour text. Also the hashing every style record uses, so that the records
// hash alike wherever they are keys (the style table, the styles part writer's tables).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tabrix::model {

// Red, green and blue as resolution and tinting give them.
struct RgbTriple {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  friend constexpr bool operator==(const RgbTriple&, const RgbTriple&) = default;
};

// Automatic, the system background, an RGB value 0xRRGGBB (the top byte is kept and
// compared but never shown), or a theme colour index with a tint in thousandths.
//
// A plain eight-byte value: members laid out so that a border line or a fill stays small.
struct Color {
  enum class Kind : std::uint8_t { Auto, SystemBackground, Rgb, Theme };

  std::uint32_t rgb = 0;   // Rgb only
  std::int16_t tint = 0;   // Theme only: -1000 darkens to black, 1000 lightens to white
  Kind kind = Kind::Auto;  // the variant number comes first in equality and hashing
  std::uint8_t theme = 0;  // Theme only: index into the theme's twelve colours

  static constexpr Color automatic() noexcept { return {}; }
  static constexpr Color system_background() noexcept {
    Color c;
    c.kind = Kind::SystemBackground;
    return c;
  }
  static constexpr Color from_rgb(std::uint32_t v) noexcept {
    Color c;
    c.kind = Kind::Rgb;
    c.rgb = v;
    return c;
  }
  static constexpr Color from_theme(std::uint8_t index, std::int16_t tint) noexcept {
    Color c;
    c.kind = Kind::Theme;
    c.theme = index;
    c.tint = tint;
    return c;
  }
  static constexpr Color of_kind(Kind k) noexcept {
    Color c;
    c.kind = k;
    return c;
  }

  // Six hex digits, or eight whose first two (an alpha pair) are dropped unchecked; white
  // space around the text and any number of leading '#' are allowed. Always an Rgb colour.
  static std::optional<Color> from_hex(std::string_view text) noexcept;

  // The colour to paint: none for Auto, white for the system background, the low 24 bits
  // of an Rgb value, a theme entry (black past index 11) with its tint applied.
  std::optional<RgbTriple> resolve(std::span<const std::uint32_t, 12> theme_colors) const noexcept;

  // Same kind and, for that kind, the same data; resolution takes no part (Rgb white, the
  // system background and a theme colour that resolves to white are three colours).
  friend constexpr bool operator==(const Color& a, const Color& b) noexcept {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
      case Kind::Rgb:
        return a.rgb == b.rgb;
      case Kind::Theme:
        return a.theme == b.theme && a.tint == b.tint;
      default:
        return true;
    }
  }
};

// Lightens (tint > 0) or darkens (tint < 0) a colour by a fraction, -1.0 to 1.0 nominal, in
// the HLS colour space; a zero tint returns the colour untouched.
RgbTriple apply_tint(RgbTriple rgb, double tint) noexcept;

// The triple of 0xRRGGBB (bits above 23 ignored).
constexpr RgbTriple rgb_triple(std::uint32_t v) noexcept {
  return {static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 8),
          static_cast<std::uint8_t>(v)};
}

// "Auto", "Rgb(16711680)", "Theme(4, -250)": for logs and debugging.
std::string debug_text(const Color& c);
std::string_view color_kind_name(Color::Kind k) noexcept;

// --- Hashing ------------------------------------------------------------------------------

// Accumulates the hash of a record member by member. Seeded with a key drawn at random once
// per process, so that crafted input cannot aim at collisions; hash values are therefore
// never stored, written or shown.
class RecordHasher {
 public:
  RecordHasher() noexcept;

  void add(std::uint64_t v) noexcept;
  void add_bytes(std::string_view bytes) noexcept;  // the length, then the bytes
  std::uint64_t finish() const noexcept;

 private:
  std::uint64_t h_;
};

// The variant number, then the variant's data in order.
void hash_append(RecordHasher& h, const Color& c) noexcept;

// Hash functor for the style records (anything with a `hash_append`), for hash maps keyed
// by them.
struct StyleRecordHash {
  template <class T>
  std::size_t operator()(const T& value) const noexcept {
    RecordHasher h;
    hash_append(h, value);
    return static_cast<std::size_t>(h.finish());
  }
};

}  // namespace tabrix::model
