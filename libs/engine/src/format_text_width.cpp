// The one width estimate used where no font is at hand: a factor per character, summed and
// scaled in 32-bit floats in a fixed order, so every caller gets the same pixels.
#include <array>

#include "tabrix/engine/cmd/format.hpp"

namespace tabrix::engine::cmd::format::sizes {
namespace {

constexpr std::array<float, 128> ascii_factors() {
  std::array<float, 128> f{};
  for (int c = 0; c < 128; ++c) {
    if (c >= 'A' && c <= 'Z')
      f[c] = 0.65F;
    else if (c >= '0' && c <= '9')
      f[c] = 0.56F;
    else
      f[c] = 0.52F;
  }
  for (char c : std::string_view(" ()-Ifrt")) f[static_cast<unsigned char>(c)] = 0.38F;
  for (char c : std::string_view("!',.:;ijl|")) f[static_cast<unsigned char>(c)] = 0.28F;
  for (char c : std::string_view("MWmw")) f[static_cast<unsigned char>(c)] = 0.85F;
  return f;
}

constexpr std::array<float, 128> kFactors = ascii_factors();

}  // namespace

float approx_text_width(std::string_view text, bool bold, float size) noexcept {
  float sum = 0.0F;
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const auto* end = p + text.size();
  while (p < end) {
    const unsigned char b = *p;
    if (b < 0x80) {
      sum += kFactors[b];
      ++p;
      continue;
    }
    // Every character from U+0080 on counts 1; a stray continuation or truncated sequence
    // counts as one character per byte that starts it.
    std::size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
    std::size_t i = 1;
    while (i < len && p + i < end && (p[i] & 0xC0) == 0x80) ++i;
    p += i;
    sum += 1.0F;
  }
  float width = size * sum;
  width *= bold ? 1.07F : 1.0F;
  width *= 96.0F;
  width /= 72.0F;
  return width;
}

}  // namespace tabrix::engine::cmd::format::sizes
