#include "tabrix/model/color.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

#include "tabrix/model/theme.hpp"

using namespace tabrix::model;

namespace {

const std::array<std::uint32_t, 12> kColors = Theme().colors;

RgbTriple rgb(std::uint32_t v) {
  return rgb_triple(v);
}

std::string show(std::optional<RgbTriple> t) {
  if (!t) return "none";
  return fmt::format("{:02X}{:02X}{:02X}", t->r, t->g, t->b);
}

}  // namespace

TEST(ColorResolve, ThemeEntriesInSlotOrderWithoutTint) {
  for (std::uint8_t i = 0; i < 12; ++i)
    EXPECT_EQ(Color::from_theme(i, 0).resolve(kColors), rgb(kColors[i])) << int(i);
  // Light before dark: index 0 is white and index 1 black in the default theme.
  EXPECT_EQ(Color::from_theme(0, 0).resolve(kColors), (RgbTriple{255, 255, 255}));
  EXPECT_EQ(Color::from_theme(1, 0).resolve(kColors), (RgbTriple{0, 0, 0}));
}

TEST(ColorResolve, VariantsAndOutOfRangeIndexes) {
  const struct {
    Color color;
    std::string_view want;
  } cases[] = {
      {Color::automatic(), "none"},
      {Color::system_background(), "FFFFFF"},
      {Color::from_rgb(0x123456), "123456"},
      // The top byte is kept in the value but never shown.
      {Color::from_rgb(0xAB123456), "123456"},
      {Color::from_theme(12, 0), "000000"},
      {Color::from_theme(255, 0), "000000"},
      // The black base of an index past 11 is still tinted.
      {Color::from_theme(200, 500), "808080"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(c.color.resolve(kColors)), c.want) << debug_text(c.color);
}

TEST(ColorTint, KnownResults) {
  const struct {
    std::uint32_t base;
    double tint;
    std::uint32_t want;
  } cases[] = {
      {0xFFFFFF, -0.05, 0xF2F2F2}, {0x000000, 0.5, 0x808080},   {0x000000, 0.25, 0x404040},
      {0x156082, 0.4, 0x46B1E1},   {0x156082, -0.25, 0x104862}, {0x4472C4, 0.6, 0xB4C7E7},
      {0x4472C4, -0.5, 0x203864},  {0xFF0000, 0.5, 0xFF8080},   {0xFF0000, -0.5, 0x800000},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(apply_tint(rgb(c.base), c.tint)), show(rgb(c.want)))
        << std::hex << c.base << " tint " << c.tint;
}

TEST(ColorTint, FullAndBeyondSaturate) {
  for (std::uint32_t base : {0x000000U, 0xFFFFFFU, 0x156082U, 0xE97132U, 0x808080U}) {
    for (std::int16_t t : {std::int16_t{-1000}, std::int16_t{-5000}, std::int16_t{-32768}}) {
      Theme theme;
      theme.colors[4] = base;
      EXPECT_EQ(show(Color::from_theme(4, t).resolve(theme.colors)), "000000") << base << " " << t;
    }
    for (std::int16_t t : {std::int16_t{1000}, std::int16_t{5000}, std::int16_t{32767}}) {
      Theme theme;
      theme.colors[4] = base;
      EXPECT_EQ(show(Color::from_theme(4, t).resolve(theme.colors)), "FFFFFF") << base << " " << t;
    }
  }
}

TEST(ColorTint, ZeroOfEitherSignAndNanAreSafe) {
  const RgbTriple odd{1, 2, 3};
  EXPECT_EQ(apply_tint(odd, 0.0), odd);
  EXPECT_EQ(apply_tint(odd, -0.0), odd);
  // A painter's NaN tint must not reach an undefined float-to-integer conversion.
  EXPECT_EQ(apply_tint(odd, std::numeric_limits<double>::quiet_NaN()), (RgbTriple{0, 0, 0}));
}

TEST(ColorEquality, VariantAndDataNotAppearance) {
  StyleRecordHash hash;
  // Same appearance (white) or same stored bits, but another variant or other data: unequal,
  // and hashed apart (a collision here would mean members packed over each other).
  const struct {
    Color a, b;
  } differ[] = {
      {Color::from_rgb(0xFFFFFF), Color::system_background()},
      {Color::from_rgb(0xFFFFFF), Color::from_theme(0, 0)},
      {Color::system_background(), Color::from_theme(0, 0)},
      {Color::automatic(), Color::system_background()},
      {Color::from_rgb(0x01FF0000), Color::from_rgb(0xFF0000)},  // the alpha byte counts
      {Color::from_theme(4, 0), Color::from_theme(4, 1)},
      {Color::from_theme(4, 0), Color::from_theme(5, 0)},
      {Color::from_theme(4, -1), Color::from_theme(5, -1)},  // a negative tint stays in its bits
  };
  for (const auto& c : differ) {
    SCOPED_TRACE(debug_text(c.a) + " vs " + debug_text(c.b));
    EXPECT_NE(c.a, c.b);
    EXPECT_NE(hash(c.a), hash(c.b));
  }
  // Fields of other variants take no part in equality or in the hash.
  Color auto_stray = Color::automatic();
  auto_stray.rgb = 7;
  auto_stray.tint = 3;
  Color rgb_stray = Color::from_rgb(0x123456);
  rgb_stray.theme = 9;
  rgb_stray.tint = -500;
  Color theme_stray = Color::from_theme(4, -250);
  theme_stray.rgb = 0xABCDEF;
  const struct {
    Color a, b;
  } same[] = {
      {auto_stray, Color::automatic()},
      {rgb_stray, Color::from_rgb(0x123456)},
      {theme_stray, Color::from_theme(4, -250)},
  };
  for (const auto& c : same) {
    SCOPED_TRACE(debug_text(c.a));
    EXPECT_EQ(c.a, c.b);
    EXPECT_EQ(hash(c.a), hash(c.b));
  }
}

TEST(ColorFromHex, AcceptedAndRefusedTexts) {
  const struct {
    std::string_view text;
    std::optional<std::uint32_t> want;
  } cases[] = {
      {"#FF0000", 0xFF0000},
      {"ff0000", 0xFF0000},
      {"FF0000", 0xFF0000},
      {"  ##ff0000 ", 0xFF0000},
      {"\u3000#ff0000\u00A0", 0xFF0000},  // Unicode white space
      {"80FF0000", 0xFF0000},
      {"zzFF0000", 0xFF0000},  // the alpha pair is not checked
      {"+FFFFF", 0x0FFFFF},
      {"#F00", std::nullopt},
      {"#FF00000", std::nullopt},
      {"# FF0000", std::nullopt},
      {"-FFFFF", std::nullopt},
      {"#GG0000", std::nullopt},
      {"#", std::nullopt},
      {"", std::nullopt},
      {"FF+000", std::nullopt},
      {"0x1234", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = Color::from_hex(c.text);
    if (!c.want) {
      EXPECT_FALSE(got) << c.text;
      continue;
    }
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, Color::from_rgb(*c.want)) << c.text;
  }
}

TEST(ColorDebugText, VariantNameAndData) {
  EXPECT_EQ(debug_text(Color::automatic()), "Auto");
  EXPECT_EQ(debug_text(Color::system_background()), "SystemBackground");
  EXPECT_EQ(debug_text(Color::from_rgb(0xFF0000)), "Rgb(16711680)");
  EXPECT_EQ(debug_text(Color::from_theme(4, -250)), "Theme(4, -250)");
}
