#include <string>

#include "gtest/gtest.h"
#include "tabrix/xlsx/styles.hpp"
#include "xml_fixture.hpp"

namespace tabrix::xlsx::styles {
namespace {

using model::Color;

using test::el;

TEST(StyleColors, ReadRuleOrder) {
  const Palette short_palette = {0x111111, 0x222222, 0x333333, 0x444444, 0x555555,
                                 0x666666, 0x777777, 0x888888, 0x999999, 0xAAAAAA};
  struct Case {
    std::string_view xml;
    Color want;
    bool short_table = false;
  } cases[] = {
      {R"(<c auto="1" rgb="FFFF0000"/>)", Color::automatic()},
      {R"(<c rgb="FF00FF00" theme="3"/>)", Color::from_rgb(0x00FF00)},  // rgb wins
      {R"(<c rgb="zz" theme="3"/>)", Color::automatic()},               // and decides alone
      {R"(<c rgb=" #00ff00 "/>)", Color::from_rgb(0x00FF00)},
      {R"(<c theme="12" indexed="2"/>)", Color::automatic()},        // indexed not tried
      {R"(<c theme="x" indexed="3"/>)", Color::from_rgb(0x00FF00)},  // unreadable theme
      {R"(<c theme="4" tint="0.3333"/>)", Color::from_theme(4, 333)},
      {R"(<c theme="4" tint="-1.5"/>)", Color::from_theme(4, -1000)},
      {R"(<c theme="4" tint="nonsense"/>)", Color::from_theme(4, 0)},
      {R"(<c theme="4" tint="1e999"/>)", Color::from_theme(4, 0)},              // not finite
      {"<c theme=\"4\" tint=\"\xC2\xA0-0.0025\"/>", Color::from_theme(4, -3)},  // half away
      {R"(<c theme="4" tint="0.0025"/>)", Color::from_theme(4, 3)},
      {R"(<c indexed="2"/>)", Color::from_rgb(0xFF0000)},
      {R"(<c indexed="64"/>)", Color::automatic()},  // system foreground: not in the table
      {R"(<c indexed="65"/>)", Color::system_background()},
      {R"(<c indexed="66"/>)", Color::automatic()},
      {R"(<c indexed="9"/>)", Color::from_rgb(0xAAAAAA), true},
      {R"(<c indexed="10"/>)", Color::automatic(), true},  // a short table replaces them all
      {R"(<c/>)", Color::automatic()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(read_color(el(c.xml), c.short_table ? short_palette : default_palette()), c.want)
        << c.xml;
}

TEST(StyleColors, AttributeText) {
  struct Case {
    Color color;
    std::string_view want;
  } cases[] = {
      {Color::automatic(), R"(auto="1")"},
      {Color::system_background(), R"(indexed="65")"},
      {Color::from_rgb(0x0000FF), R"(rgb="FF0000FF")"},
      {Color::from_rgb(0xABCDEF), R"(rgb="FFABCDEF")"},
      {Color::from_theme(4, 0), R"(theme="4")"},
      {Color::from_theme(4, -250), R"(theme="4" tint="-0.25")"},
      {Color::from_theme(0, 333), R"(theme="0" tint="0.333")"},
  };
  for (const Case& c : cases) EXPECT_EQ(color_attrs(c.color), c.want);
  // What is written reads back as the same colour.
  for (const Case& c : cases)
    EXPECT_EQ(read_color(el("<c " + std::string(c.want) + "/>"), default_palette()), c.color)
        << c.want;
}

TEST(StyleFonts, ReadFlagsSizesAndFamilies) {
  struct Case {
    std::string_view xml;
    void (*check)(const model::Font&);
  } cases[] = {
      {"<font><b/><i val=\"0\"/><strike val=\"maybe\"/></font>",
       [](const model::Font& f) {
         EXPECT_TRUE(f.bold);
         EXPECT_FALSE(f.italic);
         EXPECT_TRUE(f.strike);  // not a boolean text: on
       }},
      {"<font><u/></font>",
       [](const model::Font& f) { EXPECT_EQ(f.underline, model::Underline::Single); }},
      {"<font><u val=\"single\"/></font>",
       [](const model::Font& f) { EXPECT_EQ(f.underline, model::Underline::Single); }},
      {"<font><u val=\"wavy\"/></font>",
       [](const model::Font& f) { EXPECT_EQ(f.underline, model::Underline::Single); }},
      {"<font><u val=\"doubleAccounting\"/></font>",
       [](const model::Font& f) { EXPECT_EQ(f.underline, model::Underline::DoubleAccounting); }},
      {"<font><u val=\"none\"/></font>",
       [](const model::Font& f) { EXPECT_EQ(f.underline, model::Underline::None); }},
      {"<font><sz val=\"0.5\"/></font>", [](const model::Font& f) { EXPECT_EQ(f.size, 1.0F); }},
      {"<font><sz val=\"1000\"/></font>", [](const model::Font& f) { EXPECT_EQ(f.size, 409.0F); }},
      {"<font><sz val=\"\"/></font>", [](const model::Font& f) { EXPECT_EQ(f.size, 11.0F); }},
      {"<font><sz val=\" 9.5 \"/></font>", [](const model::Font& f) { EXPECT_EQ(f.size, 9.5F); }},
      {"<font><family val=\"2\"/></font>",
       [](const model::Font& f) {
         EXPECT_EQ(f.family, std::nullopt);
         EXPECT_EQ(f.metadata->family, 2);
       }},
      {"<font><family val=\"15\"/><charset val=\"300\"/></font>",
       [](const model::Font& f) {
         EXPECT_EQ(f.family, std::nullopt);
         EXPECT_EQ(f.metadata->family, std::nullopt);
         EXPECT_EQ(f.charset, std::nullopt);
         EXPECT_EQ(f.metadata->charset, 300);
       }},
      {"<font><rFont val=\"Arial\"/><vertAlign val=\"subscript\"/></font>",
       [](const model::Font& f) {
         EXPECT_EQ(f.name, "Arial");
         EXPECT_EQ(f.vert, model::VertAlign::Subscript);
       }},
      {"<font><name/><rFont val=\"Arial\"/></font>",  // a name without val still decides
       [](const model::Font& f) { EXPECT_EQ(f.name, "Calibri"); }},
      {"<font/>",
       [](const model::Font& f) {
         EXPECT_FALSE(f.minor);
         ASSERT_TRUE(f.metadata);
         model::FontMetadata name_only;
         name_only.name = "Calibri";
         EXPECT_EQ(*f.metadata, name_only);
       }},
      {"<font><color theme=\"1\"/><scheme val=\"minor\"/><shadow/></font>",
       [](const model::Font& f) {
         EXPECT_EQ(f.color, Color::automatic());
         EXPECT_EQ(f.metadata->color, Color::from_theme(1, 0));
         EXPECT_TRUE(f.minor);
         EXPECT_EQ(f.metadata->scheme, model::RichFontScheme::Minor);
         EXPECT_EQ(f.metadata->shadow, true);
         EXPECT_EQ(f.metadata->outline, std::nullopt);
       }},
      {"<font><color theme=\"1\" tint=\"0.5\"/><scheme val=\"other\"/></font>",
       [](const model::Font& f) {
         EXPECT_EQ(f.color, Color::from_theme(1, 500));
         EXPECT_FALSE(f.minor);
         EXPECT_EQ(f.metadata->scheme, std::nullopt);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    c.check(read_font(el(c.xml), default_palette()));
  }
}

TEST(StyleFonts, WrittenForms) {
  const Palette& pal = default_palette();
  // Read from a file, the usual body font is written back as it was.
  const std::string body =
      R"(<font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/><scheme val="minor"/></font>)";
  EXPECT_EQ(font_xml(read_font(el(body), pal), nullptr, false), body);
  // A font built in the program says the same, with the minor scheme given by the caller.
  EXPECT_EQ(font_xml(model::Font{}, nullptr, true), body);
  EXPECT_EQ(
      font_xml(model::Font{}, nullptr, false),
      R"(<font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="2"/></font>)");

  // Renamed after reading: family, charset and scheme no longer belong to it.
  model::Font renamed = read_font(
      el(R"(<font><name val="Arial"/><family val="2"/><charset val="0"/><scheme val="major"/><shadow/></font>)"),
      pal);
  EXPECT_EQ(
      font_xml(renamed, nullptr, false),
      R"(<font><sz val="11"/><name val="Arial"/><family val="2"/><charset val="0"/><scheme val="major"/><shadow val="1"/></font>)");
  renamed.name = "Verdana";
  EXPECT_EQ(
      font_xml(renamed, nullptr, false),
      R"(<font><sz val="11"/><name val="Verdana"/><scheme val="none"/><shadow val="1"/></font>)");
  // A new colour replaces the kept one.
  renamed.color = Color::from_rgb(0x123456);
  EXPECT_NE(font_xml(renamed, nullptr, false).find(R"(<color rgb="FF123456"/>)"),
            std::string::npos);

  // Plain and differential forms of one font without metadata.
  model::Font f;
  f.family = 5;
  f.charset = 1;
  f.underline = model::Underline::None;
  model::DxfStated stated;
  stated.bold = true;
  stated.underline = true;
  stated.scheme = "minor";
  EXPECT_EQ(
      font_xml(f, nullptr, true),
      R"(<font><sz val="11"/><color theme="1"/><name val="Calibri"/><family val="5"/><charset val="1"/><scheme val="minor"/></font>)");
  EXPECT_EQ(font_xml(f, &stated, true),
            R"(<font><b val="0"/><u val="none"/><scheme val="minor"/></font>)");
  f.bold = f.italic = f.strike = true;
  f.underline = model::Underline::Double;
  f.vert = model::VertAlign::Superscript;
  f.size = 9.5F;
  f.name = "A&B";
  EXPECT_EQ(
      font_xml(f, &stated, false),
      R"(<font><b/><i/><strike/><u val="double"/><vertAlign val="superscript"/><sz val="9.5"/><name val="A&amp;B"/><scheme val="minor"/></font>)");
}

TEST(StyleFonts, RunFonts) {
  const xml::El root = el(
      R"(<styleSheet><fonts><font><b/><color theme="1"/><name val="Arial"/><family val="2"/><scheme val="minor"/></font><other/><font/></fonts></styleSheet>)");
  const auto runs = run_fonts(root, default_palette());
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_EQ(runs[0].name, "Arial");
  EXPECT_EQ(runs[0].bold, true);
  EXPECT_EQ(runs[0].color, Color::from_theme(1, 0));  // the colour as the file wrote it
  EXPECT_EQ(runs[0].family, 2);
  EXPECT_EQ(runs[0].scheme, model::RichFontScheme::Minor);
  EXPECT_EQ(runs[1].size, 11.0F);
  EXPECT_EQ(runs[1].scheme, std::nullopt);
  // A font built in the program has no metadata to take those from.
  model::Font plain;
  plain.color = Color::from_rgb(1);
  const model::RichFont r = run_font(plain);
  EXPECT_EQ(r.family, std::nullopt);
  EXPECT_EQ(r.charset, std::nullopt);
  EXPECT_EQ(r.scheme, std::nullopt);
  EXPECT_EQ(r.color, Color::from_rgb(1));
}

model::Fill fill(model::PatternType p, Color fg = {}, Color bg = {}) {
  return model::Fill{p, fg, bg};
}

TEST(StyleFills, ReadPatternFills) {
  using P = model::PatternType;
  const Color red = Color::from_rgb(0xFF0000), green = Color::from_rgb(0x00FF00);
  struct Case {
    std::string_view xml;
    model::Fill plain;
    model::Fill differential;
  } cases[] = {
      {R"(<fill><patternFill><fgColor rgb="FFFF0000"/></patternFill></fill>)", fill(P::None),
       fill(P::Solid, red)},
      {R"(<fill><patternFill/></fill>)", fill(P::None), fill(P::None)},
      {R"(<fill><patternFill patternType="solid"/></fill>)", fill(P::Solid), fill(P::Solid)},
      {R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/><bgColor rgb="FF00FF00"/></patternFill></fill>)",
       fill(P::Solid, red, green), fill(P::Solid, green)},
      {R"(<fill><patternFill patternType="darkGrid"><fgColor rgb="FFFF0000"/></patternFill></fill>)",
       fill(P::DarkGrid, red), fill(P::DarkGrid, red)},
      {R"(<fill><patternFill patternType="mediumGray"/></fill>)", fill(P::Gray50), fill(P::Gray50)},
      {R"(<fill><patternFill patternType="none"><fgColor rgb="FFFF0000"/></patternFill></fill>)",
       fill(P::None), fill(P::None)},
      {R"(<fill><patternFill patternType="bogus"><fgColor rgb="FFFF0000"/></patternFill></fill>)",
       fill(P::None), fill(P::None)},
      {R"(<fill><gradientFill><stop position="0"><color rgb="FFFF0000"/></stop></gradientFill></fill>)",
       fill(P::Solid, red), fill(P::Solid, red)},
      {R"(<fill><gradientFill><stop position="0"/></gradientFill></fill>)", fill(P::None),
       fill(P::None)},
      {R"(<fill/>)", fill(P::None), fill(P::None)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(read_fill(el(c.xml), default_palette(), false), c.plain) << c.xml;
    EXPECT_EQ(read_fill(el(c.xml), default_palette(), true), c.differential) << c.xml;
  }
}

TEST(StyleFills, GradientsReadAndWriteBack) {
  const std::string good =
      R"(<fill><gradientFill degree="90" type="linear"><stop position="0"><color rgb="FF0000FF"/></stop><stop position="1"><color theme="4" tint="0.5"/></stop></gradientFill></fill>)";
  const xml::El g = el(good);
  const model::Fill base = read_fill(g, default_palette(), false);
  const auto gradient = read_gradient(g, default_palette(), base);
  ASSERT_TRUE(gradient);
  EXPECT_EQ(gradient->stops.size(), 2u);
  EXPECT_EQ(gradient->fallback, base);
  EXPECT_EQ(style_fill_xml(base, gradient.get(), false), good);
  // Once the pattern fill changes the gradient no longer applies.
  model::Fill changed = base;
  changed.fg = Color::from_rgb(0x123456);
  EXPECT_EQ(
      style_fill_xml(changed, gradient.get(), false),
      R"(<fill><patternFill patternType="solid"><fgColor rgb="FF123456"/><bgColor indexed="64"/></patternFill></fill>)");

  const std::string_view invalid[] = {
      R"(<fill><gradientFill><stop><color rgb="FF0000FF"/></stop></gradientFill></fill>)",
      R"(<fill><gradientFill><stop position="0"><color rgb="FF0000FF"/></stop><x/></gradientFill></fill>)",
      R"(<fill><gradientFill><stop position="0"><color/><color/></stop></gradientFill></fill>)",
      R"(<fill><gradientFill><stop position="2"><color/></stop></gradientFill></fill>)",
      R"(<fill><gradientFill type="radial"><stop position="0"><color/></stop></gradientFill></fill>)",
      R"(<fill><gradientFill/></fill>)",
  };
  for (std::string_view x : invalid) {
    const xml::El e = el(x);
    EXPECT_FALSE(read_gradient(e, default_palette(), read_fill(e, default_palette(), false))) << x;
  }
  std::string many = "<fill><gradientFill>";
  for (int i = 0; i < 129; ++i) many += R"(<stop position="0"><color/></stop>)";
  many += "</gradientFill></fill>";
  EXPECT_FALSE(read_gradient(el(many), default_palette(), {}));
}

TEST(StyleFills, WrittenPatternFills) {
  using P = model::PatternType;
  const Color red = Color::from_rgb(0xFF0000);
  struct Case {
    model::Fill fill;
    bool differential;
    std::string_view want;
  } cases[] = {
      {fill(P::None, red), false, R"(<fill><patternFill patternType="none"/></fill>)"},
      {fill(P::Gray125), false,
       R"(<fill><patternFill patternType="gray125"><bgColor indexed="64"/></patternFill></fill>)"},
      {fill(P::Gray125, red), false,
       R"(<fill><patternFill patternType="gray125"><fgColor rgb="FFFF0000"/><bgColor indexed="64"/></patternFill></fill>)"},
      {fill(P::Solid, red), false,
       R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/><bgColor indexed="64"/></patternFill></fill>)"},
      {fill(P::Solid, red), true,
       R"(<fill><patternFill patternType="solid"><fgColor rgb="FFFF0000"/><bgColor rgb="FFFF0000"/></patternFill></fill>)"},
      {fill(P::LightTrellis, {}, Color::from_theme(3, 0)), true,
       R"(<fill><patternFill patternType="lightTrellis"><fgColor indexed="64"/><bgColor theme="3"/></patternFill></fill>)"},
  };
  for (const Case& c : cases) EXPECT_EQ(style_fill_xml(c.fill, nullptr, c.differential), c.want);
}

TEST(StyleBorders, ReadAndWrite) {
  const Palette& pal = default_palette();
  using B = model::BorderStyle;
  const model::Borders plain = read_border(
      el(R"(<border><left style="thin"><color rgb="FF000000"/></left><right style="bogus"><color rgb="FFFF0000"/></right><diagonal style="thick"/></border>)"),
      pal);
  EXPECT_EQ(plain.left, (model::BorderLine{B::Thin, Color::from_rgb(0)}));
  EXPECT_EQ(plain.right, model::BorderLine{});    // unknown style: no line, no colour
  EXPECT_EQ(plain.diag_up, model::BorderLine{});  // a diagonal needs its direction
  EXPECT_EQ(plain.diag_down, model::BorderLine{});

  const model::Borders both = read_border(
      el(R"(<border diagonalUp="1" diagonalDown="true"><start style="medium"/><end style="hair"/><diagonal style="dashed"/></border>)"),
      pal);
  EXPECT_EQ(both.left.style, B::Medium);
  EXPECT_EQ(both.right.style, B::Hair);
  EXPECT_EQ(both.diag_up.style, B::Dashed);
  EXPECT_EQ(both.diag_down.style, B::Dashed);
  EXPECT_EQ(read_border(el(R"(<border><left/><start style="thin"/></border>)"), pal).left.style,
            B::None);

  EXPECT_EQ(border_xml({}), "<border><left/><right/><top/><bottom/><diagonal/></border>");
  model::Borders b;
  b.top = {B::MediumDashDotDot, Color::from_theme(2, 0)};
  b.diag_up = {B::Thin, {}};
  EXPECT_EQ(
      border_xml(b),
      R"(<border diagonalUp="1"><left/><right/><top style="mediumDashDotDot"><color theme="2"/></top><bottom/><diagonal style="thin"><color indexed="64"/></diagonal></border>)");
  b.diag_down = {B::SlantDashDot, Color::from_rgb(0xFF)};
  EXPECT_EQ(read_border(el(border_xml(b)), pal).diag_down, b.diag_down);
  EXPECT_EQ(line_xml("left", {B::Double, {}}),
            R"(<left style="double"><color indexed="64"/></left>)");
}

TEST(StyleAlignment, ReadAndWrite) {
  struct Case {
    std::string_view xml;
    model::Alignment want;
    std::optional<std::string_view> written;  // none: the default, no element
  } cases[] = {
      {R"(<alignment textRotation="135"/>)",
       {.rotation = -45},
       R"(<alignment textRotation="135"/>)"},
      {R"(<alignment textRotation="200"/>)", {}, std::nullopt},
      {R"(<alignment textRotation="-5"/>)", {}, std::nullopt},
      {R"(<alignment textRotation="255"/>)",
       {.rotation = 255},
       R"(<alignment textRotation="255"/>)"},
      {R"(<alignment textRotation="90"/>)", {.rotation = 90}, R"(<alignment textRotation="90"/>)"},
      {R"(<alignment horizontal="general" vertical="bottom" wrapText="0" indent="0"/>)",
       {},
       std::nullopt},
      {R"(<alignment horizontal="bogus" vertical="middle"/>)", {}, std::nullopt},
      {R"(<alignment indent="300"/>)", {.indent = 250}, R"(<alignment indent="250"/>)"},
      {R"(<alignment shrinkToFit="1" indent="3" wrapText="true" vertical="top" horizontal="centerContinuous" textRotation="180"/>)",
       {model::HAlign::CenterAcross, model::VAlign::Top, true, true, 3, -90},
       R"(<alignment horizontal="centerContinuous" vertical="top" textRotation="180" wrapText="1" indent="3" shrinkToFit="1"/>)"},
  };
  for (const Case& c : cases) {
    const model::Alignment a = read_alignment(el(c.xml));
    EXPECT_EQ(a, c.want) << c.xml;
    EXPECT_EQ(alignment_xml(a), c.written) << c.xml;
  }
}

}  // namespace
}  // namespace tabrix::xlsx::styles
