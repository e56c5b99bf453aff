#include "tabrix/model/style.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <string_view>

using namespace tabrix::model;
using tabrix::core::Shared;

namespace {

GradientFill valid_gradient() {
  GradientFill g;
  g.attributes = {{"type", "linear"}, {"degree", "90"}};
  g.stops = {{"0", Color::from_rgb(0xFF0000)}, {"1", Color::from_theme(4, 0)}};
  return g;
}

Style with_code(std::string_view code, std::optional<std::uint32_t> builtin) {
  Style s;
  s.num_fmt = NumFmt::make(code);
  s.num_fmt_builtin = builtin;
  return s;
}

std::size_t hash_of(const Style& s) {
  return StyleRecordHash{}(s);
}

}  // namespace

TEST(StyleRecord, Defaults) {
  const Style s;
  EXPECT_EQ(s.font.name, "Calibri");
  EXPECT_EQ(s.font.size, 11.0F);
  EXPECT_TRUE(s.font.minor);
  EXPECT_EQ(s.font.color, Color::automatic());
  EXPECT_FALSE(s.font.metadata);
  EXPECT_EQ(s.fill, (Fill{PatternType::None, Color::automatic(), Color::automatic()}));
  EXPECT_FALSE(s.gradient);
  EXPECT_EQ(s.borders.diag_up, (BorderLine{BorderStyle::None, Color::automatic()}));
  EXPECT_EQ(s.align.h, HAlign::General);
  EXPECT_EQ(s.align.v, VAlign::Bottom);
  EXPECT_TRUE(s.protection.locked);
  EXPECT_FALSE(s.protection.hidden);
  EXPECT_EQ(s.num_fmt.text(), "General");
  EXPECT_FALSE(s.num_fmt_builtin);
  EXPECT_EQ(s.dxf_stated, DxfStated{});
}

TEST(StyleRecord, CopySharesTheSharedMembers) {
  Style s;
  s.gradient = Shared<GradientFill>::make(valid_gradient());
  s.font.metadata =
      Shared<FontMetadata>::make(FontMetadata{"Calibri", 2, 0, {}, {}, {}, {}, {}, {}});
  s.num_fmt = NumFmt::make("0.00");
  const Style copy = s.clone();
  EXPECT_TRUE(copy.gradient.same(s.gradient));
  EXPECT_TRUE(copy.font.metadata.same(s.font.metadata));
  EXPECT_TRUE(copy.num_fmt.shared().same(s.num_fmt.shared()));
  EXPECT_EQ(copy, s);
}

// Equal styles must hash alike whatever shares what: this is what interning rests on.
TEST(StyleRecord, EqualStylesHashAlike) {
  const std::pair<std::string_view, std::function<void(Style&, Style&)>> cases[] = {
      {"codes built apart",
       [](Style& a, Style& b) {
         a.num_fmt = NumFmt::make("0.00%");
         b.num_fmt = NumFmt::make("0.00%");
       }},
      {"gradients built apart",
       [](Style& a, Style& b) {
         a.gradient = Shared<GradientFill>::make(valid_gradient());
         b.gradient = Shared<GradientFill>::make(valid_gradient());
       }},
      {"metadata built apart",
       [](Style& a, Style& b) {
         FontMetadata m{"Cambria", 1,  0,  RichFontScheme::Major, true,
                        {},        {}, {}, Color::from_rgb(5)};
         a.font.metadata = Shared<FontMetadata>::make(m);
         b.font.metadata = Shared<FontMetadata>::make(m);
       }},
      {"zero and negative zero size",
       [](Style& a, Style& b) {
         a.font.size = 0.0F;
         b.font.size = -0.0F;
       }},
      {"NaN sizes of different payloads",
       [](Style& a, Style& b) {
         a.font.size = std::numeric_limits<float>::quiet_NaN();
         b.font.size = -std::numeric_limits<float>::signaling_NaN();
       }},
  };
  for (const auto& [name, build] : cases) {
    Style a;
    Style b;
    build(a, b);
    EXPECT_EQ(a, b) << name;
    EXPECT_EQ(hash_of(a), hash_of(b)) << name;
    EXPECT_EQ(a, a) << name << ": equality must be reflexive";
  }
}

TEST(StyleRecord, EveryMemberTakesPart) {
  const std::pair<std::string_view, std::function<void(Style&)>> changes[] = {
      {"font name", [](Style& s) { s.font.name = "Arial"; }},
      {"font size", [](Style& s) { s.font.size = 12.0F; }},
      {"font minor", [](Style& s) { s.font.minor = false; }},
      {"font charset", [](Style& s) { s.font.charset = 0; }},
      {"font colour", [](Style& s) { s.font.color = Color::from_theme(1, 0); }},
      {"metadata present",
       [](Style& s) { s.font.metadata = Shared<FontMetadata>::make(FontMetadata{}); }},
      {"fill fg", [](Style& s) { s.fill.fg = Color::from_rgb(0); }},
      {"gradient", [](Style& s) { s.gradient = Shared<GradientFill>::make(valid_gradient()); }},
      {"diagonal", [](Style& s) { s.borders.diag_down.style = BorderStyle::Hair; }},
      {"rotation", [](Style& s) { s.align.rotation = -90; }},
      {"code", [](Style& s) { s.num_fmt = NumFmt::make("general"); }},
      {"builtin", [](Style& s) { s.num_fmt_builtin = 0; }},
      {"hidden", [](Style& s) { s.protection.hidden = true; }},
      {"dxf scheme", [](Style& s) { s.dxf_stated.scheme = "minor"; }},
      {"dxf empty scheme", [](Style& s) { s.dxf_stated.scheme = ""; }},
  };
  for (const auto& [name, change] : changes) {
    Style s;
    change(s);
    EXPECT_NE(s, Style{}) << name;
  }
  // Stop positions are texts: 1 and 1.0 are different styles.
  Style a;
  Style b;
  GradientFill g = valid_gradient();
  a.gradient = Shared<GradientFill>::make(g);
  g.stops[1].position = "1.0";
  b.gradient = Shared<GradientFill>::make(g);
  EXPECT_NE(a, b);
}

TEST(StyleEffectiveCode, LocaleVariantsOfBuiltinDates) {
  const struct {
    std::string_view code;
    std::optional<std::uint32_t> id;
    std::string_view locale;
    std::string_view want;
  } cases[] = {
      {"m/d/yyyy", 14, "de-AT", "dd.mm.yyyy"},
      {"m/d/yyyy", 14, "de_DE", "dd.mm.yyyy"},
      {"m/d/yyyy", 14, "ko", "yyyy-mm-dd"},
      {"m/d/yyyy", 14, "zh-Hant", "yyyy/m/d"},
      {"m/d/yyyy", 14, "ja-JP", "yyyy/m/d"},
      {"m/d/yyyy", 14, "fr-CA", "dd/mm/yyyy"},
      {"m/d/yyyy", 14, "en-GB", "dd/mm/yyyy"},
      {"m/d/yyyy", 14, "en-gb", "dd/mm/yyyy"},
      {"m/d/yyyy", 14, "en_GB", "m/d/yyyy"},
      {"m/d/yyyy", 14, "EN-GB", "m/d/yyyy"},
      {"m/d/yyyy", 14, "DE-DE", "m/d/yyyy"},
      {"m/d/yyyy", 14, "en-US", "m/d/yyyy"},
      {"m/d/yyyy", 14, "deu-DE", "m/d/yyyy"},
      {"m/d/yyyy", 14, "", "m/d/yyyy"},
      {"m/d/yyyy h:mm", 22, "cs-CZ", "d.m.yyyy h:mm"},
      {"m/d/yyyy h:mm", 22, "nl-NL", "dd-mm-yyyy h:mm"},
      {"m/d/yyyy h:mm", 22, "en-GB", "dd/mm/yyyy h:mm"},
      // The id and its code must still agree.
      {"m/d/yyyy", 22, "de-DE", "m/d/yyyy"},
      {"dd/mm/yy", 14, "de-DE", "dd/mm/yy"},
      {"m/d/yyyy", std::nullopt, "de-DE", "m/d/yyyy"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(with_code(c.code, c.id).effective_num_fmt_code(c.locale), c.want)
        << c.code << " " << c.locale;
}

TEST(StyleGradient, Validity) {
  const std::pair<std::string_view, std::function<void(GradientFill&)>> invalid[] = {
      {"no stops", [](GradientFill& g) { g.stops.clear(); }},
      {"129 stops", [](GradientFill& g) { g.stops.assign(129, g.stops[0]); }},
      {"65-byte position",
       [](GradientFill& g) { g.stops[0].position = "0." + std::string(63, '5'); }},
      {"leading blank", [](GradientFill& g) { g.stops[0].position = " 0.5"; }},
      {"trailing byte", [](GradientFill& g) { g.stops[0].position = "0.5x"; }},
      {"above one", [](GradientFill& g) { g.stops[0].position = "1.0001"; }},
      {"below zero", [](GradientFill& g) { g.stops[0].position = "-0.1"; }},
      {"NaN", [](GradientFill& g) { g.stops[0].position = "NaN"; }},
      {"hexadecimal", [](GradientFill& g) { g.stops[0].position = "0x0"; }},
      {"bare point", [](GradientFill& g) { g.stops[0].position = "."; }},
      {"degree 361", [](GradientFill& g) { g.attributes["degree"] = "361"; }},
      {"type Linear", [](GradientFill& g) { g.attributes["type"] = "Linear"; }},
      {"unknown attribute", [](GradientFill& g) { g.attributes["angle"] = "1"; }},
      {"left above one", [](GradientFill& g) { g.attributes["left"] = "2"; }},
      {"seven attributes",
       [](GradientFill& g) {
         g.attributes = {{"type", "path"}, {"degree", "0"}, {"left", "0"},   {"right", "0"},
                         {"top", "0"},     {"bottom", "0"}, {"Type", "path"}};
       }},
  };
  EXPECT_TRUE(valid_gradient().is_valid());
  for (const auto& [name, spoil] : invalid) {
    GradientFill g = valid_gradient();
    spoil(g);
    EXPECT_FALSE(g.is_valid()) << name;
  }
  for (std::string_view position : {"0", "-0", "1", "0.5", "5e-1", "+1", ".5", "1.", "1E-400"}) {
    GradientFill g = valid_gradient();
    g.stops[0].position = position;
    EXPECT_TRUE(g.is_valid()) << position;
  }
  GradientFill edge = valid_gradient();
  edge.stops.assign(128, edge.stops[0]);
  edge.attributes = {{"type", "path"}, {"degree", "360"}, {"left", "0"},
                     {"right", "1"},   {"top", "0.5"},    {"bottom", "1e0"}};
  EXPECT_TRUE(edge.is_valid());
  edge.attributes.clear();
  EXPECT_TRUE(edge.is_valid());
}

TEST(StyleGradient, NumberOfAnAttribute) {
  const struct {
    std::optional<std::string_view> text;
    float want;
  } cases[] = {
      {std::nullopt, 90.0F}, {"abc", 90.0F}, {"1e40", 90.0F},   {"inf", 90.0F},
      {"nan", 90.0F},        {"45", 45.0F},  {"-720", -720.0F}, {"2.5e1", 25.0F},
  };
  for (const auto& c : cases) {
    GradientFill g;
    if (c.text) g.attributes["degree"] = std::string(*c.text);
    EXPECT_EQ(g.number("degree", 90.0F), c.want) << c.text.value_or("(absent)");
  }
}

TEST(StyleGradient, InEffectOnlyOverItsOwnFallback) {
  Style s;
  s.fill = Fill{PatternType::Solid, Color::from_rgb(1), Color::automatic()};
  GradientFill g = valid_gradient();
  g.fallback = s.fill;
  s.gradient = Shared<GradientFill>::make(g);
  EXPECT_EQ(s.effective_gradient(), s.gradient.get());

  const std::pair<std::string_view, std::function<void(Style&)>> away[] = {
      {"pattern", [](Style& st) { st.fill.pattern = PatternType::Gray50; }},
      {"foreground", [](Style& st) { st.fill.fg = Color::from_rgb(2); }},
      {"background", [](Style& st) { st.fill.bg = Color::system_background(); }},
  };
  for (const auto& [name, change] : away) {
    Style changed = s;
    change(changed);
    EXPECT_EQ(changed.effective_gradient(), nullptr) << name;
  }
  g.stops.clear();
  s.gradient = Shared<GradientFill>::make(g);
  EXPECT_EQ(s.effective_gradient(), nullptr);
}

TEST(StyleRecord, DebugText) {
  EXPECT_EQ(debug_text(NumFmt::make("0.00")), "NumFmt(\"0.00\")");
  EXPECT_EQ(debug_text(Protection{}), "Protection { locked: true, hidden: false }");
  EXPECT_EQ(debug_text(BorderLine{BorderStyle::MediumDashDot, Color::from_rgb(0)}),
            "BorderLine { style: MediumDashDot, color: Rgb(0) }");
  const std::string text = debug_text(with_code("m/d/yyyy", 14));
  EXPECT_NE(text.find("Style { font: Font { name: \"Calibri\", size: 11.0,"), std::string::npos)
      << text;
  EXPECT_NE(text.find("gradient: None,"), std::string::npos) << text;
  EXPECT_NE(text.find("num_fmt_builtin: Some(14),"), std::string::npos) << text;
}
