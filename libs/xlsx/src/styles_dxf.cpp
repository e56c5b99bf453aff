// Number-format ids and differential formats.

#include <unordered_map>

#include "tabrix/xlsx/styles.hpp"
#include "tabrix/xlsx/tables.hpp"

namespace tabrix::xlsx::styles {

namespace {

using model::Style;

// Built-in codes by text, for the ids a code alone may be written with.
const std::unordered_map<std::string_view, std::uint32_t>& builtin_codes() {
  static const auto kCodes = [] {
    std::unordered_map<std::string_view, std::uint32_t> m;
    for (std::uint32_t id = 0; id < 50; ++id) {
      const bool by_id_only = (id >= 5 && id <= 8) || id == 14 || id == 22 || id == 42 || id == 44;
      if (by_id_only) continue;
      if (const auto code = tables::builtin_format(id)) m.emplace(*code, id);
    }
    return m;
  }();
  return kCodes;
}

// The id a style's code is written with in a differential format or a cell format: the
// built-in date ids while the code is still theirs, else the table's.
std::uint32_t format_id(const Style& s, NumFmts& num_fmts) {
  if (s.num_fmt_builtin && model::builtin_id_fits(*s.num_fmt_builtin, s.num_fmt.text()))
    return *s.num_fmt_builtin;
  return num_fmts.id(s.num_fmt.text());
}

model::NumFmt custom_code(const OwnedFormats& formats, std::uint32_t id, bool& found) {
  const auto it = formats.find(id);
  found = it != formats.end();
  return found ? model::NumFmt::make(it->second) : model::NumFmt();
}

model::NumFmt custom_code(const SharedFormats& formats, std::uint32_t id, bool& found) {
  const auto it = formats.find(id);
  found = it != formats.end();
  return found ? it->second : model::NumFmt();
}

template <class Formats>
Style read_dxf_with(const xml::El& el, const Palette& palette, const Formats& formats) {
  Style s;
  const xml::El* font_el = nullptr;
  const xml::El* num_el = nullptr;
  const xml::El* fill_el = nullptr;
  const xml::El* border_el = nullptr;
  const xml::El* align_el = nullptr;
  const xml::El* prot_el = nullptr;
  for (const xml::El& c : el.children) {
    const xml::El** slot = c.name == "font"         ? &font_el
                           : c.name == "numFmt"     ? &num_el
                           : c.name == "fill"       ? &fill_el
                           : c.name == "border"     ? &border_el
                           : c.name == "alignment"  ? &align_el
                           : c.name == "protection" ? &prot_el
                                                    : nullptr;
    if (slot && !*slot) *slot = &c;
  }
  if (font_el) {
    model::Font f = read_font(*font_el, palette);
    const xml::El* sz = font_el->child("sz");
    const bool size_stated = sz && sz->attr_f64("val");
    const xml::El* name = font_el->child("name");
    const bool name_stated = name && name->attr("val");
    model::DxfStated& st = s.dxf_stated;
    st.bold = font_el->child("b") && !f.bold;
    st.italic = font_el->child("i") && !f.italic;
    st.strike = font_el->child("strike") && !f.strike;
    st.underline = font_el->child("u") && f.underline == model::Underline::None;
    if (!size_stated) f.size = 11.0F;
    if (!name_stated) f.name = "Calibri";
    st.size = size_stated && f.size == 11.0F;
    st.name = name_stated && f.name == "Calibri";
    if (const xml::El* scheme = font_el->child("scheme"))
      if (const auto v = scheme->attr("val")) st.scheme = std::string(*v);
    f.minor = true;  // the scheme goes to the stated flags instead
    s.font = std::move(f);
  }
  if (num_el) {
    if (const auto code = num_el->attr("formatCode")) {
      s.num_fmt = model::NumFmt::make(*code);
    } else if (const auto id = num_el->attr_u32("numFmtId")) {
      bool found = false;
      model::NumFmt custom = custom_code(formats, *id, found);
      if (found) {
        s.num_fmt = std::move(custom);
      } else if (const auto builtin = tables::builtin_format(*id)) {
        s.num_fmt = model::NumFmt::make(*builtin);
        if (*id == model::kBuiltinShortDate || *id == model::kBuiltinDateTime)
          s.num_fmt_builtin = *id;
      }
    }
  }
  if (fill_el) {
    s.fill = read_fill(*fill_el, palette, true);
    s.gradient = read_gradient(*fill_el, palette, s.fill);
  }
  if (border_el) s.borders = read_border(*border_el, palette);
  if (align_el) s.align = read_alignment(*align_el);
  if (prot_el) {
    s.protection.locked = prot_el->attr_bool("locked").value_or(true);
    s.protection.hidden = prot_el->attr_bool("hidden").value_or(false);
    s.dxf_stated.protection = s.protection.locked && !s.protection.hidden;
  }
  return s;
}

// True when a differential font says nothing: every member at its base value and nothing
// stated. The minor flag, charset and family do not count.
bool font_silent(const model::Font& f, const model::DxfStated& st) {
  if (f.bold || f.italic || f.strike || f.underline != model::Underline::None ||
      f.color != model::Color::automatic() || f.vert != model::VertAlign::Baseline ||
      f.size != 11.0F || f.name != "Calibri")
    return false;
  if (const model::FontMetadata* m = f.metadata.get())
    if (m->family || m->charset || m->color || m->outline || m->shadow || m->condense ||
        m->extend || m->scheme)
      return false;
  return !(st.bold || st.italic || st.strike || st.underline || st.size || st.name || st.scheme);
}

}  // namespace

std::optional<std::uint32_t> builtin_id_of_code(std::string_view code) noexcept {
  const auto& codes = builtin_codes();
  const auto it = codes.find(code);
  if (it == codes.end()) return std::nullopt;
  return it->second;
}

std::uint32_t NumFmts::id(std::string_view code) {
  if (const auto builtin = builtin_id_of_code(code)) return *builtin;
  if (const auto it = index_.find(code); it != index_.end()) return it->second;
  const auto id = static_cast<std::uint32_t>(kFirstCustomFormat + formats_.size());
  formats_.emplace_back(id, std::string(code));
  index_.emplace(std::string(code), id);
  return id;
}

model::Style read_dxf(const xml::El& el, const Palette& palette, const OwnedFormats& formats) {
  return read_dxf_with(el, palette, formats);
}

model::Style read_dxf(const xml::El& el, const Palette& palette, const SharedFormats& formats) {
  return read_dxf_with(el, palette, formats);
}

void push_dxf_xml(std::string& out, std::string_view name, const model::Style& style,
                  NumFmts& num_fmts) {
  out += '<';
  out += name;
  out += '>';
  if (!font_silent(style.font, style.dxf_stated))
    push_font_xml(out, style.font, &style.dxf_stated, false);
  if (style.num_fmt.text() != "General") {
    const bool builtin = style.num_fmt_builtin &&
                         model::builtin_id_fits(*style.num_fmt_builtin, style.num_fmt.text());
    out += "<numFmt numFmtId=\"";
    out += std::to_string(format_id(style, num_fmts));
    out += '"';
    if (!builtin) {
      out += " formatCode=\"";
      xml::push_esc_attr(out, style.num_fmt.text());
      out += '"';
    }
    out += "/>";
  }
  const model::GradientFill* gradient = style.effective_gradient();
  if (style.fill != model::Fill{} || gradient) push_fill_xml(out, style.fill, gradient, true);
  push_alignment_xml(out, style.align);
  if (style.borders != model::Borders{}) push_border_xml(out, style.borders);
  if (style.dxf_stated.protection || !style.protection.locked || style.protection.hidden) {
    out += "<protection locked=\"";
    out += style.protection.locked ? '1' : '0';
    out += "\" hidden=\"";
    out += style.protection.hidden ? '1' : '0';
    out += "\"/>";
  }
  out += "</";
  out += name;
  out += '>';
}

std::string dxf_xml(std::string_view name, const model::Style& style, NumFmts& num_fmts) {
  std::string out;
  push_dxf_xml(out, name, style, num_fmts);
  return out;
}

std::uint32_t dxf_id(DxfList& list, const model::Style& style) {
  const auto next = static_cast<std::uint32_t>(list.entries.size());
  const auto [it, added] = list.first.try_emplace(style, next);
  if (added) list.entries.push_back(style);
  return it->second;
}

std::map<std::uint32_t, std::uint32_t> renumber_kept_dxfs(
    DxfList& list, std::span<const std::pair<std::uint32_t, model::Style>> formats,
    std::span<const std::pair<std::uint32_t, core::Shared<model::report_style::OriginalDxf>>>
        kept) {
  std::map<std::uint32_t, const core::Shared<model::report_style::OriginalDxf>*> texts;
  for (const auto& [kept_id, text] : kept)
    if (text) texts.try_emplace(kept_id, &text);
  std::map<std::uint32_t, std::uint32_t> out;
  for (const auto& [old_id, style] : formats) {
    if (out.contains(old_id)) continue;
    const auto found = texts.find(old_id);
    const auto* original = found == texts.end() ? nullptr : found->second;
    if (!original) {
      out.emplace(old_id, dxf_id(list, style));
      continue;
    }
    // A kept text is written in its own place, even where an equal format already has one.
    const auto id = static_cast<std::uint32_t>(list.entries.size());
    list.entries.push_back(style);
    list.first.try_emplace(style, id);
    list.kept.emplace(id, *original);
    out.emplace(old_id, id);
  }
  return out;
}

}  // namespace tabrix::xlsx::styles
