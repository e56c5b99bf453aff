// Reading the styles part.

#include <array>

#include "tabrix/xlsx/feature_bags.hpp"
#include "tabrix/xlsx/styles.hpp"
#include "tabrix/xlsx/tables.hpp"

namespace tabrix::xlsx::styles {

namespace {

const xml::El* first(const xml::El& root, std::string_view name) {
  return root.child(name);
}

template <class F>
void each(const xml::El* section, std::string_view name, F&& f) {
  if (!section) return;
  for (const xml::El& c : section->children)
    if (c.name == name) f(c);
}

// Built-in codes as shared texts, made once per read: every cell format of an id shares one.
class BuiltinTexts {
 public:
  model::NumFmt get(std::uint32_t id) {
    if (id >= texts_.size()) return model::NumFmt();
    auto& slot = texts_[id];
    if (!slot) {
      const auto code = tables::builtin_format(id);
      slot = code ? model::NumFmt::make(*code) : model::NumFmt();
    }
    return *slot;
  }

 private:
  std::array<std::optional<model::NumFmt>, 50> texts_;
};

model::Style read_xf_with(const xml::El& xf, std::span<const model::Font> fonts,
                          std::span<const FillEntry> fills, std::span<const model::Borders> borders,
                          const SharedFormats& formats, const std::vector<bool>* checkbox,
                          BuiltinTexts& builtins, const model::NumFmt& checkbox_code) {
  model::Style s;
  const auto font_id = xf.attr_u32("fontId");
  if (font_id && *font_id < fonts.size())
    s.font = fonts[*font_id];
  else if (!fonts.empty())
    s.font = fonts[0];
  if (const auto fill_id = xf.attr_u32("fillId"); fill_id && *fill_id < fills.size()) {
    s.fill = fills[*fill_id].fill;
    s.gradient = fills[*fill_id].gradient;
  }
  if (const auto border_id = xf.attr_u32("borderId"); border_id && *border_id < borders.size())
    s.borders = borders[*border_id];
  const std::uint32_t id = xf.attr_u32("numFmtId").value_or(0);
  if (const auto it = formats.find(id); it != formats.end()) {
    s.num_fmt = it->second;
  } else {
    s.num_fmt = builtins.get(id);
    if (id == model::kBuiltinShortDate || id == model::kBuiltinDateTime) s.num_fmt_builtin = id;
  }
  if (checkbox && feature_bags::xf_is_checkbox(xf, *checkbox)) s.num_fmt = checkbox_code;
  if (const xml::El* a = xf.child("alignment")) s.align = read_alignment(*a);
  if (const xml::El* p = xf.child("protection")) {
    s.protection.locked = p->attr_bool("locked") != false;
    s.protection.hidden = p->attr_bool("hidden") == true;
  }
  return s;
}

}  // namespace

model::Style read_xf(const xml::El& xf, std::span<const model::Font> fonts,
                     std::span<const FillEntry> fills, std::span<const model::Borders> borders,
                     const SharedFormats& formats, const std::vector<bool>* checkbox) {
  BuiltinTexts builtins;
  return read_xf_with(xf, fonts, fills, borders, formats, checkbox, builtins,
                      model::NumFmt::make(kCheckboxCode));
}

StylesRead read_styles(const xml::El& root, const std::vector<bool>& checkbox,
                       std::string_view minor_font) {
  StylesRead out;
  const Palette& defaults = default_palette();

  out.palette = defaults;
  if (const xml::El* colors = first(root, "colors"))
    if (const xml::El* indexed = colors->child("indexedColors")) {
      Palette own;
      each(indexed, "rgbColor", [&](const xml::El& c) {
        const model::Color color = read_color(c, defaults);
        own.push_back(color.kind == model::Color::Kind::Rgb ? color.rgb : 0);
      });
      if (!own.empty()) out.palette = std::move(own);
    }

  const xml::El* num_fmts = first(root, "numFmts");
  each(num_fmts, "numFmt", [&](const xml::El& n) {
    const auto id = n.attr_u32("numFmtId");
    const auto code = n.attr("formatCode");
    if (id && code) out.num_fmts[*id] = std::string(*code);
  });

  // Shared texts for the custom ids formats use, and only for those.
  const xml::El* cell_xfs = first(root, "cellXfs");
  const xml::El* style_xfs = first(root, "cellStyleXfs");
  const xml::El* dxfs = first(root, "dxfs");
  SharedFormats shared;
  if (!out.num_fmts.empty()) {
    auto use = [&](std::uint32_t id) {
      if (shared.contains(id)) return;
      if (const auto it = out.num_fmts.find(id); it != out.num_fmts.end())
        shared.emplace(id, model::NumFmt::make(it->second));
    };
    auto use_xf = [&](const xml::El& xf) { use(xf.attr_u32("numFmtId").value_or(0)); };
    each(cell_xfs, "xf", use_xf);
    each(style_xfs, "xf", use_xf);
    each(dxfs, "dxf", [&](const xml::El& dxf) {
      const xml::El* n = dxf.child("numFmt");
      if (n && !n->attr("formatCode")) use(n->attr_u32("numFmtId").value_or(0));
    });
  }

  std::vector<model::Font> fonts;
  each(first(root, "fonts"), "font", [&](const xml::El& f) {
    model::Font font = read_font(f, out.palette);
    if (font.name != minor_font) font.minor = true;
    fonts.push_back(std::move(font));
  });
  std::vector<FillEntry> fills;
  each(first(root, "fills"), "fill", [&](const xml::El& f) {
    FillEntry e;
    e.fill = read_fill(f, out.palette, false);
    e.gradient = read_gradient(f, out.palette, e.fill);
    fills.push_back(std::move(e));
  });
  std::vector<model::Borders> borders;
  each(first(root, "borders"), "border",
       [&](const xml::El& b) { borders.push_back(read_border(b, out.palette)); });

  BuiltinTexts builtins;
  const model::NumFmt checkbox_code = model::NumFmt::make(kCheckboxCode);
  if (cell_xfs) out.cell_formats.reserve(cell_xfs->children.size());
  each(cell_xfs, "xf", [&](const xml::El& xf) {
    out.cell_formats.push_back(
        read_xf_with(xf, fonts, fills, borders, shared, &checkbox, builtins, checkbox_code));
  });
  std::vector<model::Style> style_formats;
  each(style_xfs, "xf", [&](const xml::El& xf) {
    style_formats.push_back(
        read_xf_with(xf, fonts, fills, borders, shared, nullptr, builtins, checkbox_code));
  });

  each(first(root, "cellStyles"), "cellStyle", [&](const xml::El& cs) {
    const auto name = cs.attr("name");
    const auto xf_id = cs.attr_u32("xfId");
    if (!name || !xf_id || *xf_id >= style_formats.size() || *name == "Normal") return;
    out.named_styles.emplace_back(std::string(*name), style_formats[*xf_id]);
  });

  each(dxfs, "dxf",
       [&](const xml::El& d) { out.dxfs.push_back(read_dxf(d, out.palette, shared)); });

  out.report_styles = report::read(root, out.palette, out.num_fmts);
  return out;
}

}  // namespace tabrix::xlsx::styles
