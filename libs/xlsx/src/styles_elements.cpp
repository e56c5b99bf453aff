// Colour, font, fill, border and alignment elements of the styles part.

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "styles_text.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/xlsx/styles.hpp"

namespace tabrix::xlsx::styles {

namespace {

using model::Color;

constexpr std::array<std::string_view, 19> kPatternNames = {
    "none",      "solid",    "mediumGray",     "darkGray",        "lightGray",
    "gray125",   "gray0625", "darkHorizontal", "darkVertical",    "darkDown",
    "darkUp",    "darkGrid", "darkTrellis",    "lightHorizontal", "lightVertical",
    "lightDown", "lightUp",  "lightGrid",      "lightTrellis"};

constexpr std::array<std::string_view, 14> kBorderNames = {"",
                                                           "thin",
                                                           "medium",
                                                           "thick",
                                                           "dashed",
                                                           "dotted",
                                                           "double",
                                                           "hair",
                                                           "mediumDashed",
                                                           "dashDot",
                                                           "mediumDashDot",
                                                           "dashDotDot",
                                                           "mediumDashDotDot",
                                                           "slantDashDot"};

constexpr std::array<std::string_view, 8> kHAlignNames = {
    "general", "left", "center", "right", "fill", "justify", "centerContinuous", "distributed"};
constexpr std::array<std::string_view, 5> kVAlignNames = {"top", "center", "bottom", "justify",
                                                          "distributed"};

// `<name val="text"/>` with the text escaped.
void push_val(std::string& out, std::string_view name, std::string_view text) {
  out += '<';
  out += name;
  out += " val=\"";
  xml::push_esc_attr(out, text);
  out += "\"/>";
}

void push_val_int(std::string& out, std::string_view name, std::int64_t v) {
  out += '<';
  out += name;
  out += " val=\"";
  push_int(out, v);
  out += "\"/>";
}

}  // namespace

// --- Colours ------------------------------------------------------------------------------

const Palette& default_palette() {
  static const Palette kPalette = {
      0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
      0x000000, 0xFFFFFF, 0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00, 0xFF00FF, 0x00FFFF,
      0x800000, 0x008000, 0x000080, 0x808000, 0x800080, 0x008080, 0xC0C0C0, 0x808080,
      0x9999FF, 0x993366, 0xFFFFCC, 0xCCFFFF, 0x660066, 0xFF8080, 0x0066CC, 0xCCCCFF,
      0x000080, 0xFF00FF, 0xFFFF00, 0x00FFFF, 0x800080, 0x800000, 0x008080, 0x0000FF,
      0x00CCFF, 0xCCFFFF, 0xCCFFCC, 0xFFFF99, 0x99CCFF, 0xFF99CC, 0xCC99FF, 0xFFCC99,
      0x3366FF, 0x33CCCC, 0x99CC00, 0xFFCC00, 0xFF9900, 0xFF6600, 0x666699, 0x969696,
      0x003366, 0x339966, 0x003300, 0x333300, 0x993300, 0x993366, 0x333399, 0x333333,
  };
  return kPalette;
}

Color read_color(const xml::El& el, const Palette& palette) {
  if (el.attr_bool("auto") == true) return Color::automatic();
  if (const auto rgb = el.attr("rgb")) return Color::from_hex(*rgb).value_or(Color::automatic());
  if (const auto theme = el.attr_u32("theme")) {
    if (*theme > 11) return Color::automatic();
    double tint = 0;
    if (const auto t = el.attr_f64("tint"))
      tint = std::clamp(std::round(*t * 1000), -1000.0, 1000.0);
    return Color::from_theme(static_cast<std::uint8_t>(*theme), static_cast<std::int16_t>(tint));
  }
  if (const auto idx = el.attr_u32("indexed")) {
    if (*idx == 65) return Color::system_background();
    if (*idx < palette.size()) return Color::from_rgb(palette[*idx]);
  }
  return Color::automatic();
}

void push_color_attrs(std::string& out, const Color& c) {
  switch (c.kind) {
    case Color::Kind::Auto:
      out += "auto=\"1\"";
      return;
    case Color::Kind::SystemBackground:
      out += "indexed=\"65\"";
      return;
    case Color::Kind::Rgb: {
      static constexpr char kHex[] = "0123456789ABCDEF";
      out += "rgb=\"FF";
      for (int shift = 20; shift >= 0; shift -= 4) out += kHex[(c.rgb >> shift) & 0xF];
      out += '"';
      return;
    }
    case Color::Kind::Theme:
      out += "theme=\"";
      push_int(out, c.theme);
      out += '"';
      if (c.tint != 0) {
        out += " tint=\"";
        xml::push_num(out, c.tint / 1000.0);
        out += '"';
      }
      return;
  }
}

std::string color_attrs(const Color& c) {
  std::string out;
  push_color_attrs(out, c);
  return out;
}

// --- Fonts --------------------------------------------------------------------------------

std::optional<bool> read_flag(const xml::El* el) {
  if (!el) return std::nullopt;
  return el->attr_bool("val").value_or(true);
}

std::optional<std::int32_t> read_int32(const xml::El* el) {
  if (!el) return std::nullopt;
  const auto v = el->attr_i64("val");
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

model::Underline read_underline(const xml::El& u) {
  const auto v = u.attr("val");
  return v == "none"               ? model::Underline::None
         : v == "double"           ? model::Underline::Double
         : v == "singleAccounting" ? model::Underline::SingleAccounting
         : v == "doubleAccounting" ? model::Underline::DoubleAccounting
                                   : model::Underline::Single;
}

model::VertAlign read_vert_align(const xml::El& va) {
  const auto v = va.attr("val");
  return v == "superscript" ? model::VertAlign::Superscript
         : v == "subscript" ? model::VertAlign::Subscript
                            : model::VertAlign::Baseline;
}

std::optional<model::RichFontScheme> read_scheme(std::optional<std::string_view> val) {
  if (val == "none") return model::RichFontScheme::None;
  if (val == "major") return model::RichFontScheme::Major;
  if (val == "minor") return model::RichFontScheme::Minor;
  return std::nullopt;
}

model::Font read_font(const xml::El& el, const Palette& palette) {
  model::Font f;
  f.minor = false;
  const xml::El* name_el = el.child("name");
  if (!name_el) name_el = el.child("rFont");
  if (name_el)
    if (const auto v = name_el->attr("val")) f.name = std::string(*v);
  if (const xml::El* sz = el.child("sz"))
    if (const auto v = sz->attr_f64("val")) f.size = static_cast<float>(std::clamp(*v, 1.0, 409.0));
  f.bold = read_flag(el.child("b")).value_or(false);
  f.italic = read_flag(el.child("i")).value_or(false);
  f.strike = read_flag(el.child("strike")).value_or(false);
  if (const xml::El* u = el.child("u")) f.underline = read_underline(*u);
  if (const xml::El* va = el.child("vertAlign")) f.vert = read_vert_align(*va);
  const xml::El* charset = el.child("charset");
  if (charset)
    if (const auto v = charset->attr_u32("val"); v && *v < 256)
      f.charset = static_cast<std::uint8_t>(*v);
  const xml::El* family = el.child("family");
  if (family)
    if (const auto v = family->attr_u32("val"); v && *v < 15 && *v != 2)
      f.family = static_cast<std::uint8_t>(*v);
  const xml::El* scheme = el.child("scheme");
  const auto scheme_val = scheme ? scheme->attr("val") : std::nullopt;
  f.minor = scheme_val == "minor";
  const xml::El* color = el.child("color");
  std::optional<Color> read;
  if (color) {
    read = read_color(*color, palette);
    f.color = *read == Color::from_theme(1, 0) ? Color::automatic() : *read;
  }

  model::FontMetadata m;
  m.name = f.name;
  if (const auto v = read_int32(family); v && *v >= 0 && *v <= 14) m.family = v;
  m.charset = read_int32(charset);
  m.scheme = read_scheme(scheme_val);
  m.outline = read_flag(el.child("outline"));
  m.shadow = read_flag(el.child("shadow"));
  m.condense = read_flag(el.child("condense"));
  m.extend = read_flag(el.child("extend"));
  m.color = read;
  f.metadata = core::Shared<model::FontMetadata>::make(std::move(m));
  return f;
}

namespace {

void push_flag(std::string& out, std::string_view name, bool on, bool stated) {
  if (on) {
    out += '<';
    out += name;
    out += "/>";
  } else if (stated) {
    out += '<';
    out += name;
    out += " val=\"0\"/>";
  }
}

}  // namespace

void push_font_xml(std::string& out, const model::Font& font, const model::DxfStated* stated,
                   bool scheme_minor) {
  static const model::DxfStated kNothing;
  const model::DxfStated& st = stated ? *stated : kNothing;
  const bool plain = stated == nullptr;
  const model::FontMetadata* meta = font.metadata.get();
  out += "<font>";
  push_flag(out, "b", font.bold, st.bold);
  push_flag(out, "i", font.italic, st.italic);
  push_flag(out, "strike", font.strike, st.strike);
  switch (font.underline) {
    case model::Underline::Single:
      out += "<u/>";
      break;
    case model::Underline::Double:
      out += "<u val=\"double\"/>";
      break;
    case model::Underline::SingleAccounting:
      out += "<u val=\"singleAccounting\"/>";
      break;
    case model::Underline::DoubleAccounting:
      out += "<u val=\"doubleAccounting\"/>";
      break;
    case model::Underline::None:
      if (st.underline) out += "<u val=\"none\"/>";
      break;
  }
  if (font.vert == model::VertAlign::Superscript) out += "<vertAlign val=\"superscript\"/>";
  if (font.vert == model::VertAlign::Subscript) out += "<vertAlign val=\"subscript\"/>";
  if (plain || st.size || font.size != 11.0F) {
    out += "<sz val=\"";
    xml::push_num(out, static_cast<double>(font.size));
    out += "\"/>";
  }
  // A theme-1 colour read from the file is written back as such; the model holds it as Auto.
  const Color auto_color = Color::automatic();
  bool color_done = false;
  if (meta && meta->color) {
    const Color& kept = *meta->color;
    const Color compared = kept == Color::from_theme(1, 0) ? auto_color : kept;
    if (compared == font.color) {
      out += "<color ";
      push_color_attrs(out, kept);
      out += "/>";
      color_done = true;
    }
  } else if (meta && font.color == auto_color) {
    color_done = true;
  }
  if (!color_done) {
    if (font.color != auto_color) {
      out += "<color ";
      push_color_attrs(out, font.color);
      out += "/>";
    } else if (plain) {
      out += "<color theme=\"1\"/>";
    }
  }
  if (plain || st.name || font.name != "Calibri") push_val(out, "name", font.name);
  if (!meta) {
    if (plain) {
      push_val_int(out, "family", font.family ? *font.family : 2);
      if (font.charset) push_val_int(out, "charset", *font.charset);
      if (scheme_minor) out += "<scheme val=\"minor\"/>";
    } else if (st.scheme) {
      push_val(out, "scheme", *st.scheme);
    }
  } else {
    if (core::ascii_iequals(meta->name, font.name)) {
      if (font.family)
        push_val_int(out, "family", *font.family);
      else if (meta->family)
        push_val_int(out, "family", *meta->family);
      if (font.charset)
        push_val_int(out, "charset", *font.charset);
      else if (meta->charset)
        push_val_int(out, "charset", *meta->charset);
      if (meta->scheme) push_val(out, "scheme", model::scheme_name(*meta->scheme));
    } else if (meta->scheme) {
      // The font was renamed after reading: its scheme no longer applies.
      out += "<scheme val=\"none\"/>";
    }
    const std::pair<std::string_view, const std::optional<bool>*> extras[] = {
        {"outline", &meta->outline},
        {"shadow", &meta->shadow},
        {"condense", &meta->condense},
        {"extend", &meta->extend}};
    for (const auto& [name, value] : extras)
      if (*value) push_val_int(out, name, **value ? 1 : 0);
  }
  out += "</font>";
}

std::string font_xml(const model::Font& font, const model::DxfStated* stated, bool scheme_minor) {
  std::string out;
  push_font_xml(out, font, stated, scheme_minor);
  return out;
}

model::RichFont run_font(const model::Font& font) {
  model::RichFont r;
  r.name = font.name;
  r.size = font.size;
  r.bold = font.bold;
  r.italic = font.italic;
  r.underline = font.underline;
  r.strike = font.strike;
  r.vert = font.vert;
  r.color = font.color;
  if (const model::FontMetadata* m = font.metadata.get()) {
    r.family = m->family;
    r.charset = m->charset;
    r.scheme = m->scheme;
    if (m->color) r.color = *m->color;
  }
  return r;
}

std::vector<model::RichFont> run_fonts(const xml::El& root, const Palette& palette) {
  std::vector<model::RichFont> out;
  const xml::El* fonts = root.child("fonts");
  if (!fonts) return out;
  for (const xml::El& f : fonts->children)
    if (f.name == "font") out.push_back(run_font(read_font(f, palette)));
  return out;
}

// --- Fills --------------------------------------------------------------------------------

bool operator==(const FillEntry& a, const FillEntry& b) noexcept {
  if (a.fill != b.fill) return false;
  if (a.gradient.same(b.gradient)) return true;
  return a.gradient && b.gradient && *a.gradient == *b.gradient;
}

model::Fill read_fill(const xml::El& el, const Palette& palette, bool differential) {
  model::Fill f;
  if (const xml::El* p = el.child("patternFill")) {
    Color fg, bg;
    if (const xml::El* c = p->child("fgColor")) fg = read_color(*c, palette);
    if (const xml::El* c = p->child("bgColor")) bg = read_color(*c, palette);
    const auto type = p->attr("patternType");
    if (differential && (!type || *type == "solid")) {
      // A differential solid fill states its colour in either slot.
      const Color c = bg != Color::automatic() ? bg : fg;
      if (c == Color::automatic() && !type) return f;
      f.pattern = model::PatternType::Solid;
      f.fg = c;
      return f;
    }
    if (!type || *type == "none") return f;
    const auto it = std::find(kPatternNames.begin(), kPatternNames.end(), *type);
    if (it == kPatternNames.end()) return f;
    f.pattern = static_cast<model::PatternType>(it - kPatternNames.begin());
    f.fg = fg;
    f.bg = bg;
    return f;
  }
  if (const xml::El* g = el.child("gradientFill")) {
    if (const xml::El* stop = g->child("stop"))
      if (const xml::El* c = stop->child("color")) {
        f.pattern = model::PatternType::Solid;
        f.fg = read_color(*c, palette);
      }
  }
  return f;
}

core::Shared<model::GradientFill> read_gradient(const xml::El& el, const Palette& palette,
                                                const model::Fill& fallback) {
  const xml::El* g = el.child("gradientFill");
  if (!g || g->children.size() > 128) return {};
  model::GradientFill out;
  bool stops_ok = true;
  for (const xml::El& stop : g->children) {
    const auto position = stop.attr("position");
    if (stop.name != "stop" || !position || stop.children.size() != 1 ||
        stop.children[0].name != "color") {
      stops_ok = false;
      break;
    }
    out.stops.push_back({std::string(*position), read_color(stop.children[0], palette)});
  }
  if (!stops_ok) out.stops.clear();
  for (const auto& [name, value] : g->attrs) out.attributes.emplace(name, value);
  out.fallback = fallback;
  if (!out.is_valid()) return {};
  return core::Shared<model::GradientFill>::make(std::move(out));
}

void push_fill_xml(std::string& out, const model::Fill& fill, const model::GradientFill* gradient,
                   bool differential) {
  if (gradient && gradient->fallback == fill && gradient->is_valid()) {
    out += "<fill><gradientFill";
    for (const auto& [name, value] : gradient->attributes) {
      out += ' ';
      out += name;
      out += "=\"";
      xml::push_esc_attr(out, value);
      out += '"';
    }
    out += '>';
    for (const model::GradientStop& stop : gradient->stops) {
      out += "<stop position=\"";
      xml::push_esc_attr(out, stop.position);
      out += "\"><color ";
      push_color_attrs(out, stop.color);
      out += "/></stop>";
    }
    out += "</gradientFill></fill>";
    return;
  }
  if (fill.pattern == model::PatternType::None) {
    out += "<fill><patternFill patternType=\"none\"/></fill>";
    return;
  }
  if (differential && fill.pattern == model::PatternType::Solid) {
    out += "<fill><patternFill patternType=\"solid\"><fgColor ";
    push_color_attrs(out, fill.fg);
    out += "/><bgColor ";
    push_color_attrs(out, fill.fg);
    out += "/></patternFill></fill>";
    return;
  }
  out += "<fill><patternFill patternType=\"";
  out += kPatternNames[static_cast<std::size_t>(fill.pattern)];
  out += "\">";
  const bool auto_fg = fill.fg == Color::automatic();
  if (!auto_fg) {
    out += "<fgColor ";
    push_color_attrs(out, fill.fg);
    out += "/>";
  } else if (fill.pattern != model::PatternType::Gray125) {
    out += "<fgColor indexed=\"64\"/>";
  }
  if (fill.bg != Color::automatic()) {
    out += "<bgColor ";
    push_color_attrs(out, fill.bg);
    out += "/>";
  } else {
    out += "<bgColor indexed=\"64\"/>";
  }
  out += "</patternFill></fill>";
}

std::string style_fill_xml(const model::Fill& fill, const model::GradientFill* gradient,
                           bool differential) {
  std::string out;
  push_fill_xml(out, fill, gradient, differential);
  return out;
}

// --- Borders ------------------------------------------------------------------------------

model::BorderLine read_line(const xml::El* el, const Palette& palette) {
  model::BorderLine line;
  if (!el) return line;
  const auto style = el->attr("style");
  if (!style || style->empty()) return line;
  const auto it = std::find(kBorderNames.begin() + 1, kBorderNames.end(), *style);
  if (it == kBorderNames.end()) return line;
  line.style = static_cast<model::BorderStyle>(it - kBorderNames.begin());
  if (const xml::El* c = el->child("color")) line.color = read_color(*c, palette);
  return line;
}

model::Borders read_border(const xml::El& el, const Palette& palette) {
  model::Borders b;
  const xml::El* left = el.child("left");
  const xml::El* right = el.child("right");
  b.left = read_line(left ? left : el.child("start"), palette);
  b.right = read_line(right ? right : el.child("end"), palette);
  b.top = read_line(el.child("top"), palette);
  b.bottom = read_line(el.child("bottom"), palette);
  const model::BorderLine diagonal = read_line(el.child("diagonal"), palette);
  if (el.attr_bool("diagonalDown") == true) b.diag_down = diagonal;
  if (el.attr_bool("diagonalUp") == true) b.diag_up = diagonal;
  return b;
}

namespace {

void push_line(std::string& out, std::string_view name, const model::BorderLine& line) {
  out += '<';
  out += name;
  if (line.style == model::BorderStyle::None) {
    out += "/>";
    return;
  }
  out += " style=\"";
  out += kBorderNames[static_cast<std::size_t>(line.style)];
  out += "\"><color ";
  if (line.color == Color::automatic())
    out += "indexed=\"64\"";
  else
    push_color_attrs(out, line.color);
  out += "/></";
  out += name;
  out += '>';
}

}  // namespace

std::string line_xml(std::string_view name, const model::BorderLine& line) {
  std::string out;
  push_line(out, name, line);
  return out;
}

void push_border_xml(std::string& out, const model::Borders& b) {
  const bool up = b.diag_up.style != model::BorderStyle::None;
  const bool down = b.diag_down.style != model::BorderStyle::None;
  out += "<border";
  if (up) out += " diagonalUp=\"1\"";
  if (down) out += " diagonalDown=\"1\"";
  out += '>';
  push_line(out, "left", b.left);
  push_line(out, "right", b.right);
  push_line(out, "top", b.top);
  push_line(out, "bottom", b.bottom);
  push_line(out, "diagonal", down ? b.diag_down : b.diag_up);
  out += "</border>";
}

std::string border_xml(const model::Borders& b) {
  std::string out;
  push_border_xml(out, b);
  return out;
}

// --- Alignment ----------------------------------------------------------------------------

model::Alignment read_alignment(const xml::El& el) {
  model::Alignment a;
  if (const auto h = el.attr("horizontal")) {
    const auto it = std::find(kHAlignNames.begin() + 1, kHAlignNames.end(), *h);
    if (it != kHAlignNames.end()) a.h = static_cast<model::HAlign>(it - kHAlignNames.begin());
  }
  if (const auto v = el.attr("vertical")) {
    if (*v == "top")
      a.v = model::VAlign::Top;
    else if (*v == "center")
      a.v = model::VAlign::Center;
    else if (*v == "justify")
      a.v = model::VAlign::Justify;
    else if (*v == "distributed")
      a.v = model::VAlign::Distributed;
  }
  a.wrap = el.attr_bool("wrapText") == true;
  a.shrink = el.attr_bool("shrinkToFit") == true;
  if (const auto i = el.attr_u32("indent"))
    a.indent = static_cast<std::uint8_t>(std::min(*i, 250U));
  if (const auto r = el.attr_i64("textRotation")) {
    if ((*r >= 0 && *r <= 90) || *r == 255)
      a.rotation = static_cast<std::int16_t>(*r);
    else if (*r >= 91 && *r <= 180)
      a.rotation = static_cast<std::int16_t>(90 - *r);  // falling text: -1 to -90
  }
  return a;
}

bool push_alignment_xml(std::string& out, const model::Alignment& a) {
  if (a == model::Alignment{}) return false;
  out += "<alignment";
  if (a.h != model::HAlign::General) {
    out += " horizontal=\"";
    out += kHAlignNames[static_cast<std::size_t>(a.h)];
    out += '"';
  }
  if (a.v != model::VAlign::Bottom) {
    out += " vertical=\"";
    out += kVAlignNames[static_cast<std::size_t>(a.v)];
    out += '"';
  }
  std::optional<int> rotation;
  if (a.rotation == 255 || (a.rotation >= 1 && a.rotation <= 90))
    rotation = a.rotation;
  else if (a.rotation >= -90 && a.rotation <= -1)
    rotation = 90 - a.rotation;
  if (rotation) {
    out += " textRotation=\"";
    push_int(out, *rotation);
    out += '"';
  }
  if (a.wrap) out += " wrapText=\"1\"";
  if (a.indent > 0) {
    out += " indent=\"";
    push_int(out, a.indent);
    out += '"';
  }
  if (a.shrink) out += " shrinkToFit=\"1\"";
  out += "/>";
  return true;
}

std::optional<std::string> alignment_xml(const model::Alignment& a) {
  std::string out;
  if (!push_alignment_xml(out, a)) return std::nullopt;
  return out;
}

}  // namespace tabrix::xlsx::styles
