// Named cell styles: the workbook's own first, then the built-in ones. The number-format
// styles change only the code; the others replace the whole style but leave a cell's code
// alone when their own code is General.
#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "format_internal.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/theme.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::format::cell_styles {
namespace {

using model::BorderLine;
using model::BorderStyle;
using model::Color;
using model::Style;

Color rgb(std::uint32_t v) {
  return Color::from_rgb(v);
}
Color theme(std::uint8_t index, std::int16_t tint = 0) {
  return Color::from_theme(index, tint);
}

void solid(Style& s, Color fg) {
  s.fill = {model::PatternType::Solid, fg, Color::automatic()};
}

void box(Style& s, BorderStyle style, Color color) {
  const BorderLine line{style, color};
  s.borders.left = s.borders.right = s.borders.top = s.borders.bottom = line;
}

// "Accent" and a number 1 to 6, an optional "+" and leading zeros allowed.
std::optional<int> accent_number(std::string_view text) {
  if (!text.starts_with("Accent")) return std::nullopt;
  text.remove_prefix(6);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  int n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    n = std::min(n * 10 + (c - '0'), 1000);
  }
  if (n < 1 || n > 6) return std::nullopt;
  return n;
}

// A decimal integer in the signed 16-bit range with an optional sign.
std::optional<int> percentage(std::string_view text) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) return std::nullopt;
  long v = 0;
  for (; i < text.size(); ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    v = v * 10 + (text[i] - '0');
    if (v > 32768) return std::nullopt;
  }
  v = negative ? -v : v;
  if (v > 32767) return std::nullopt;
  return static_cast<int>(v);
}

std::optional<Style> accent_style(std::string_view name) {
  std::optional<int> p;
  std::string_view examined = name;
  if (const std::size_t at = name.find("% - "); at != std::string_view::npos) {
    p = percentage(name.substr(0, at));
    examined = name.substr(at + 4);
  }
  const auto n = accent_number(examined);
  if (!n) return std::nullopt;
  Style s;
  const auto index = static_cast<std::uint8_t>(3 + *n);
  if (p) {
    solid(s, theme(index, static_cast<std::int16_t>(std::clamp(1000 - 10 * *p, 0, 1000))));
    s.font.color = theme(*p < 60 ? 1 : 0);
  } else {
    solid(s, theme(index));
    s.font.color = theme(0);
  }
  return s;
}

}  // namespace

std::optional<model::Style> builtin_cell_style(std::string_view name, const model::Theme& th) {
  Style s;
  const auto code = [&](std::string_view c) { s.num_fmt = model::NumFmt::make(c); };
  const auto heading = [&](float size, std::optional<BorderLine> bottom) {
    s.font.bold = true;
    s.font.size = size;
    s.font.color = theme(3);
    if (bottom) s.borders.bottom = *bottom;
  };
  if (name == "Normal") {
  } else if (name == "Good") {
    s.font.color = rgb(0x006100);
    solid(s, rgb(0xC6EFCE));
  } else if (name == "Bad") {
    s.font.color = rgb(0x9C0006);
    solid(s, rgb(0xFFC7CE));
  } else if (name == "Neutral") {
    s.font.color = rgb(0x9C5700);
    solid(s, rgb(0xFFEB9C));
  } else if (name == "Calculation") {
    s.font.bold = true;
    s.font.color = rgb(0xFA7D00);
    solid(s, rgb(0xF2F2F2));
    box(s, BorderStyle::Thin, rgb(0x7F7F7F));
  } else if (name == "Check Cell") {
    s.font.bold = true;
    s.font.color = rgb(0xFFFFFF);
    solid(s, rgb(0xA5A5A5));
    box(s, BorderStyle::Double, rgb(0x3F3F3F));
  } else if (name == "Explanatory Text") {
    s.font.italic = true;
    s.font.color = rgb(0x7F7F7F);
  } else if (name == "Input") {
    s.font.color = rgb(0x3F3F76);
    solid(s, rgb(0xFFCC99));
    box(s, BorderStyle::Thin, rgb(0x7F7F7F));
  } else if (name == "Linked Cell") {
    s.font.color = rgb(0xFA7D00);
    s.borders.bottom = {BorderStyle::Double, rgb(0xFF8001)};
  } else if (name == "Note") {
    solid(s, rgb(0xFFFFCC));
    box(s, BorderStyle::Thin, rgb(0xB2B2B2));
  } else if (name == "Output") {
    s.font.bold = true;
    s.font.color = rgb(0x3F3F3F);
    solid(s, rgb(0xF2F2F2));
    box(s, BorderStyle::Thin, rgb(0x3F3F3F));
  } else if (name == "Warning Text") {
    s.font.color = rgb(0xFF0000);
  } else if (name == "Title") {
    s.font.name = th.major_font;
    s.font.size = 18;
    s.font.color = theme(3);
  } else if (name == "Heading 1") {
    heading(15, BorderLine{BorderStyle::Thick, theme(4)});
  } else if (name == "Heading 2") {
    heading(13, BorderLine{BorderStyle::Thick, theme(4, 500)});
  } else if (name == "Heading 3") {
    heading(11, BorderLine{BorderStyle::Medium, theme(4, 400)});
  } else if (name == "Heading 4") {
    heading(11, std::nullopt);
  } else if (name == "Total") {
    s.font.bold = true;
    s.borders.top = {BorderStyle::Thin, theme(4)};
    s.borders.bottom = {BorderStyle::Double, theme(4)};
  } else if (name == "Comma") {
    code(R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))");
  } else if (name == "Comma [0]") {
    code(R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))");
  } else if (name == "Currency") {
    code(R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))");
  } else if (name == "Currency [0]") {
    code(R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))");
  } else if (name == "Percent") {
    code("0%");
  } else {
    return accent_style(name);
  }
  return s;
}

Result cell_style(Session& session, const Json& params) {
  const std::string name(str_param(params, "name").value_or("Normal"));
  const DocState* doc = session.active_doc();
  if (!doc) return std::unexpected(EngineError::no_workbook());
  const model::Workbook& wb = *doc->workbook;
  std::optional<model::Style> chosen;
  for (const auto& [own, style] : wb.cell_styles)
    if (core::ascii_iequals(own, name)) {
      chosen = style;
      break;
    }
  if (!chosen) chosen = builtin_cell_style(name, wb.theme);
  if (!chosen)
    return std::unexpected(bad("home.cellStyle", fmt::format("unknown cell style `{}`", name)));
  // Whether only the number format applies follows the name as asked for, exactly,
  // wherever the style came from.
  const model::Style style = std::move(*chosen);
  return apply_style(session, params,
                     [&](model::Style& s) { model::apply_named_style(s, style, name); });
}

}  // namespace tabrix::engine::cmd::format::cell_styles
