#include "tabrix/xlsx/rich_text.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "fmt/format.h"
#include "tabrix/core/ascii.hpp"

namespace tabrix::xlsx {

const Palette& default_palette() noexcept {
  static constexpr Palette kPalette = {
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

model::Color read_color(const xml::El& el, const Palette& palette) {
  if (el.attr_bool("auto") == true) return model::Color::automatic();
  if (const auto rgb = el.attr("rgb")) {
    std::uint32_t v = 0;
    const std::string_view h = *rgb;
    auto [p, ec] = std::from_chars(h.data(), h.data() + h.size(), v, 16);
    if (h.empty() || h.size() > 8 || ec != std::errc() || p != h.data() + h.size())
      return model::Color::automatic();
    return model::Color::from_rgb(v & 0xFFFFFF);
  }
  if (const auto theme = el.attr_u32("theme"); theme && *theme <= 11) {
    double tint = el.attr_f64("tint").value_or(0.0);
    tint = std::clamp(std::round(tint * 1000), -1000.0, 1000.0);
    return model::Color::from_theme(static_cast<std::uint8_t>(*theme),
                                    static_cast<std::int16_t>(tint));
  }
  if (const auto idx = el.attr_u32("indexed")) {
    if (*idx == 65) return model::Color::system_background();
    if (*idx < palette.size()) return model::Color::from_rgb(palette[*idx]);
  }
  return model::Color::automatic();
}

std::string color_attrs(const model::Color& color) {
  switch (color.kind) {
    case model::Color::Kind::SystemBackground:
      return "indexed=\"65\"";
    case model::Color::Kind::Rgb:
      return fmt::format("rgb=\"FF{:06X}\"", color.rgb & 0xFFFFFF);
    case model::Color::Kind::Theme:
      return color.tint == 0 ? fmt::format("theme=\"{}\"", color.theme)
                             : fmt::format("theme=\"{}\" tint=\"{}\"", color.theme,
                                           xml::num(color.tint / 1000.0));
    case model::Color::Kind::Auto:
      break;
  }
  return "auto=\"1\"";
}

namespace rich_text {

namespace {

// On/off properties: no val, or one that reads as neither, means on.
std::optional<bool> flag(const xml::El* el) {
  if (!el) return std::nullopt;
  const auto v = el->attr_bool("val");
  return v.value_or(true);
}

std::optional<std::int32_t> int_val(const xml::El* el) {
  if (!el) return std::nullopt;
  const auto v = el->attr_i64("val");
  if (!v || *v < INT32_MIN || *v > INT32_MAX) return std::nullopt;
  return static_cast<std::int32_t>(*v);
}

model::RichFont read_font(const xml::El* rpr, const Palette& palette) {
  model::RichFont f;
  if (!rpr) return f;
  if (const xml::El* e = rpr->child("rFont"))
    if (auto v = e->attr("val")) f.name = std::string(*v);
  f.family = int_val(rpr->child("family"));
  f.charset = int_val(rpr->child("charset"));
  if (const auto s = rpr->child_val("scheme")) {
    if (*s == "major")
      f.scheme = model::RichFontScheme::Major;
    else if (*s == "minor")
      f.scheme = model::RichFontScheme::Minor;
    else if (*s == "none")
      f.scheme = model::RichFontScheme::None;
  }
  if (const xml::El* sz = rpr->child("sz"))
    if (const auto v = sz->attr_f64("val")) f.size = static_cast<float>(std::clamp(*v, 1.0, 409.0));
  f.bold = flag(rpr->child("b"));
  f.italic = flag(rpr->child("i"));
  f.strike = flag(rpr->child("strike"));
  if (const xml::El* u = rpr->child("u")) {
    const auto v = u->attr("val");
    if (!v)
      f.underline = model::Underline::Single;
    else if (*v == "double")
      f.underline = model::Underline::Double;
    else if (*v == "singleAccounting")
      f.underline = model::Underline::SingleAccounting;
    else if (*v == "doubleAccounting")
      f.underline = model::Underline::DoubleAccounting;
    else if (*v == "none")
      f.underline = model::Underline::None;
    else
      f.underline = model::Underline::Single;
  }
  if (const xml::El* c = rpr->child("color")) f.color = read_color(*c, palette);
  if (const xml::El* va = rpr->child("vertAlign")) {
    const auto v = va->attr("val");
    f.vert = v == "superscript" ? model::VertAlign::Superscript
             : v == "subscript" ? model::VertAlign::Subscript
                                : model::VertAlign::Baseline;
  }
  return f;
}

}  // namespace

Result<Item> read_item(const xml::El& item, const Palette& palette) {
  if (!item.child("r")) return Item{core::Value::text(xml::rich_text(item)), {}};
  std::vector<model::RichTextRun> runs;
  for (const xml::El& c : item.children) {
    model::RichTextRun run;
    if (c.name == "r") {
      std::string raw;
      for (const xml::El& t : c.children)
        if (t.name == "t") raw += t.text;
      run.text = xml::decode_xstring(raw);
      run.font = read_font(c.child("rPr"), palette);
    } else if (c.name == "t") {
      run.text = xml::decode_xstring(c.text);
    } else {
      continue;
    }
    if (runs.size() > kMaxRuns - 1)
      return fail(IoError::too_large("too many rich text runs in one cell string"));
    runs.push_back(std::move(run));
  }
  model::RichText rich = model::RichText::from_runs(std::move(runs));
  core::Value text = core::Value::text(rich.plain());
  return Item{std::move(text), core::Shared<model::RichText>::make(std::move(rich))};
}

}  // namespace rich_text
}  // namespace tabrix::xlsx
