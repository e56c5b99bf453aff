#include "tabrix/model/color.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>

#include "tabrix/core/value.hpp"

namespace tabrix::model {

namespace {

constexpr std::string_view kKindNames[] = {"Auto", "SystemBackground", "Rgb", "Theme"};

// round(value x 255), half away from zero, clamped to a byte; a NaN lightness (only from a
// NaN tint a painter passed) comes out as 0 rather than as an undefined conversion.
std::uint8_t to_channel(double value) noexcept {
  const double x = std::round(value * 255.0);
  if (!(x >= 0.0)) return 0;
  if (x > 255.0) return 255;
  return static_cast<std::uint8_t>(x);
}

double hue_to_channel(double p, double q, double t) noexcept {
  if (t < 0.0) t += 1.0;
  if (t > 1.0) t -= 1.0;
  if (t < 1.0 / 6.0) return p + (q - p) * 6.0 * t;
  if (t < 1.0 / 2.0) return q;
  if (t < 2.0 / 3.0) return p + (2.0 / 3.0 - t) * (q - p) * 6.0;
  return p;
}

int hex_digit(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One 64-bit multiply folded to 64 bits: the mixing step of the record hash.
inline std::uint64_t fold_multiply(std::uint64_t a, std::uint64_t b) noexcept {
  const unsigned __int128 p = static_cast<unsigned __int128>(a) * b;
  return static_cast<std::uint64_t>(p) ^ static_cast<std::uint64_t>(p >> 64);
}

constexpr std::uint64_t kMix = 0x9E3779B97F4A7C15ULL;
constexpr std::uint64_t kMix2 = 0xE7037ED1A0B428DBULL;

std::uint64_t process_hash_key() noexcept {
  static const std::uint64_t key = [] {
    std::random_device rd;
    const std::uint64_t hi = rd();
    const std::uint64_t lo = rd();
    return ((hi << 32) | lo) | 1U;
  }();
  return key;
}

}  // namespace

// --- Resolution and tints -----------------------------------------------------------------

RgbTriple apply_tint(RgbTriple rgb, double tint) noexcept {
  if (tint == 0.0) return rgb;  // the usual case: no conversion at all
  const double r = rgb.r / 255.0;
  const double g = rgb.g / 255.0;
  const double b = rgb.b / 255.0;
  const double mx = std::max({r, g, b});
  const double mn = std::min({r, g, b});
  const double l = 0.5 * (mx + mn);
  double s = 0.0;
  double h = 0.0;
  if (mx != mn) {
    const double d = mx - mn;
    s = l > 0.5 ? d / (2.0 - mx - mn) : d / (mx + mn);
    double sector;
    if (mx == r)
      sector = (g - b) / d + (g < b ? 6.0 : 0.0);
    else if (mx == g)
      sector = (b - r) / d + 2.0;
    else
      sector = (r - g) / d + 4.0;
    h = sector / 6.0;
  }
  double lt = tint < 0.0 ? l * (1.0 + tint) : l * (1.0 - tint) + tint;
  if (lt < 0.0) lt = 0.0;
  if (lt > 1.0) lt = 1.0;
  if (s == 0.0) {
    const std::uint8_t v = to_channel(lt);
    return {v, v, v};
  }
  const double q = lt < 0.5 ? lt * (1.0 + s) : lt + s - lt * s;
  const double p = 2.0 * lt - q;
  return {to_channel(hue_to_channel(p, q, h + 1.0 / 3.0)), to_channel(hue_to_channel(p, q, h)),
          to_channel(hue_to_channel(p, q, h - 1.0 / 3.0))};
}

std::optional<RgbTriple> Color::resolve(
    std::span<const std::uint32_t, 12> theme_colors) const noexcept {
  switch (kind) {
    case Kind::Auto:
      return std::nullopt;
    case Kind::SystemBackground:
      return RgbTriple{255, 255, 255};
    case Kind::Rgb:
      return rgb_triple(rgb);
    case Kind::Theme:
      break;
  }
  const std::uint32_t base = theme < 12 ? theme_colors[theme] : 0;
  return apply_tint(rgb_triple(base), static_cast<double>(tint) / 1000.0);
}

std::optional<Color> Color::from_hex(std::string_view text) noexcept {
  text = core::trim_white_space(text);
  while (!text.empty() && text.front() == '#') text.remove_prefix(1);
  if (text.size() == 8)
    text.remove_prefix(2);  // an alpha pair, taken unchecked
  else if (text.size() != 6)
    return std::nullopt;
  std::uint32_t value = 0;
  std::size_t i = 0;
  if (text[0] == '+') i = 1;  // a sign, as number readers take it
  for (; i < text.size(); ++i) {
    const int d = hex_digit(text[i]);
    if (d < 0) return std::nullopt;
    value = value * 16 + static_cast<std::uint32_t>(d);
  }
  return from_rgb(value);
}

std::string_view color_kind_name(Color::Kind k) noexcept {
  return kKindNames[static_cast<std::size_t>(k)];
}

std::string debug_text(const Color& c) {
  switch (c.kind) {
    case Color::Kind::Rgb:
      return fmt::format("Rgb({})", c.rgb);
    case Color::Kind::Theme:
      return fmt::format("Theme({}, {})", c.theme, c.tint);
    default:
      return std::string(color_kind_name(c.kind));
  }
}

// --- Hashing ------------------------------------------------------------------------------

RecordHasher::RecordHasher() noexcept : h_(process_hash_key()) {}

void RecordHasher::add(std::uint64_t v) noexcept {
  h_ = fold_multiply(h_ ^ v, kMix);
}

void RecordHasher::add_bytes(std::string_view bytes) noexcept {
  add(bytes.size());
  const char* p = bytes.data();
  std::size_t n = bytes.size();
  while (n >= 8) {
    std::uint64_t w;
    std::memcpy(&w, p, 8);
    add(w);
    p += 8;
    n -= 8;
  }
  if (n > 0) {
    std::uint64_t w = 0;
    std::memcpy(&w, p, n);
    add(w);
  }
}

std::uint64_t RecordHasher::finish() const noexcept {
  return fold_multiply(h_, kMix2);
}

void hash_append(RecordHasher& h, const Color& c) noexcept {
  switch (c.kind) {
    case Color::Kind::Rgb:
      h.add((std::uint64_t{2} << 56) | c.rgb);
      return;
    case Color::Kind::Theme:
      h.add((std::uint64_t{3} << 56) | (std::uint64_t{c.theme} << 16) |
            static_cast<std::uint16_t>(c.tint));
      return;
    default:
      h.add(static_cast<std::uint64_t>(c.kind) << 56);
      return;
  }
}

}  // namespace tabrix::model
