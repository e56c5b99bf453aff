// Writing the styles part.

#include <algorithm>
#include <unordered_map>

#include "styles_text.hpp"
#include "tabrix/xlsx/styles.hpp"

namespace tabrix::xlsx::styles {

namespace {

using model::Style;

constexpr std::string_view kDeclaration =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr std::string_view kMainNamespace =
    "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr std::string_view kCheckboxExt =
    "<extLst><ext uri=\"{C7286773-470A-42A8-94C5-96B5CB345126}\" "
    "xmlns:xfpb=\"http://schemas.microsoft.com/office/spreadsheetml/2022/featurepropertybag\">"
    "<xfpb:xfComplement i=\"0\"/></ext></extLst>";

struct FillHash {
  std::size_t operator()(const FillEntry& e) const noexcept {
    model::RecordHasher h;
    hash_append(h, e.fill);
    h.add(e.gradient ? 1 : 0);
    if (e.gradient) hash_append(h, *e.gradient);
    return static_cast<std::size_t>(h.finish());
  }
};

// A list in which equal values share one position, in first-interned order.
template <class T, class Hash>
class InternList {
 public:
  std::uint32_t intern(const T& value) {
    const auto next = static_cast<std::uint32_t>(order_.size());
    const auto [it, added] = index_.try_emplace(value, next);
    if (added) order_.push_back(&it->first);
    return it->second;
  }
  // The position of `value`, looked up first by the shared record `key` it carries: fonts
  // read from one element share their metadata, so a pointer probe and one comparison
  // usually stand in for hashing the whole value.
  std::uint32_t intern(const T& value, const void* key) {
    if (!key) return intern(value);
    const auto [it, added] = by_key_.try_emplace(key, 0);
    if (!added && *order_[it->second] == value) return it->second;
    it->second = intern(value);
    return it->second;
  }
  std::size_t size() const noexcept { return order_.size(); }
  const T& operator[](std::size_t i) const noexcept { return *order_[i]; }

 private:
  std::unordered_map<T, std::uint32_t, Hash> index_;  // nodes stay put: `order_` points in
  std::vector<const T*> order_;
  std::unordered_map<const void*, std::uint32_t> by_key_;
};

bool protection_differs(const Style& s) {
  return s.protection != model::Protection{};
}

void push_protection(std::string& out, const model::Protection& p) {
  out += "<protection locked=\"";
  out += p.locked ? '1' : '0';
  out += "\" hidden=\"";
  out += p.hidden ? '1' : '0';
  out += "\"/>";
}

class Writer {
 public:
  Writer(const model::Workbook& wb, NumFmts& num_fmts) : wb_(wb), num_fmts_(num_fmts) {
    fonts_.intern(wb.styles.get(0).font);  // an empty table reads the default style
    fills_.intern(FillEntry{});
    FillEntry gray;
    gray.fill.pattern = model::PatternType::Gray125;
    fills_.intern(gray);
    borders_.intern(model::Borders{});
  }

  // An empty table reads as the default style, and is written so: cells name xf 0 even then.
  std::uint32_t cell_formats() {
    const std::uint32_t count = std::max<std::uint32_t>(1, wb_.styles.size());
    cell_xfs_.reserve(std::size_t{count} * 96);
    for (std::uint32_t id = 0; id < count; ++id) {
      const Style& s = wb_.styles.get(id);
      const Parts p = parts(s, true);
      const bool align = s.align != model::Alignment{};
      const bool protect = protection_differs(s);
      std::string& out = cell_xfs_;
      open_xf(out, p);
      out += " xfId=\"0\"";
      if (p.num_fmt != 0) out += " applyNumberFormat=\"1\"";
      if (p.font != 0) out += " applyFont=\"1\"";
      if (p.fill != 0) out += " applyFill=\"1\"";
      if (p.border != 0) out += " applyBorder=\"1\"";
      if (align) out += " applyAlignment=\"1\"";
      if (protect) out += " applyProtection=\"1\"";
      if (!align && !protect && !p.checkbox) {
        out += "/>";
        continue;
      }
      out += '>';
      push_alignment_xml(out, s.align);
      if (protect) push_protection(out, s.protection);
      if (p.checkbox) out += kCheckboxExt;
      out += "</xf>";
    }
    return count;
  }

  // Returns the number of cell styles written, "Normal" included.
  std::size_t named_styles() {
    style_xfs_ += "<xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/>";
    cell_styles_ += "<cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/>";
    std::size_t count = 1;
    for (const auto& [name, s] : wb_.cell_styles) {
      // Judged as written: a name that loses characters XML cannot carry must not become a
      // second "Normal" or an empty name.
      const std::string written = xml::esc_attr(name);
      if (written.empty() || written == "Normal") continue;
      const Parts p = parts(s, false);
      std::string& out = style_xfs_;
      open_xf(out, p);
      const bool protect = protection_differs(s);
      if (s.align == model::Alignment{} && !protect) {
        out += "/>";
      } else {
        out += '>';
        push_alignment_xml(out, s.align);
        if (protect) push_protection(out, s.protection);
        out += "</xf>";
      }
      cell_styles_ += "<cellStyle name=\"";
      cell_styles_ += written;
      cell_styles_ += '"';
      push_attr(cell_styles_, "xfId", count);
      cell_styles_ += " customBuiltin=\"1\"/>";
      ++count;
    }
    return count;
  }

  void fonts(std::string& out) const {
    out += "<fonts";
    push_attr(out, "count", fonts_.size());
    out += '>';
    const std::string& minor = wb_.theme.minor_font;
    for (std::size_t i = 0; i < fonts_.size(); ++i) {
      const model::Font& f = fonts_[i];
      const bool scheme_minor = i == 0 ? f.name == minor : f.minor && f.name == minor;
      push_font_xml(out, f, nullptr, scheme_minor);
    }
    out += "</fonts>";
  }

  void fills(std::string& out) const {
    out += "<fills";
    push_attr(out, "count", fills_.size());
    out += '>';
    for (std::size_t i = 0; i < fills_.size(); ++i)
      push_fill_xml(out, fills_[i].fill, fills_[i].gradient.get(), false);
    out += "</fills>";
  }

  void borders(std::string& out) const {
    out += "<borders";
    push_attr(out, "count", borders_.size());
    out += '>';
    for (std::size_t i = 0; i < borders_.size(); ++i) push_border_xml(out, borders_[i]);
    out += "</borders>";
  }

  // Bytes the font, fill and border lists take, a little over.
  std::size_t list_estimate() const noexcept {
    return (fonts_.size() + fills_.size() + borders_.size()) * 192;
  }

  std::string cell_xfs_;
  std::string style_xfs_;
  std::string cell_styles_;

 private:
  struct Parts {
    std::uint32_t font = 0;
    std::uint32_t fill = 0;
    std::uint32_t border = 0;
    std::uint32_t num_fmt = 0;
    bool checkbox = false;
  };

  static void open_xf(std::string& out, const Parts& p) {
    out += "<xf";
    push_attr(out, "numFmtId", p.num_fmt);
    push_attr(out, "fontId", p.font);
    push_attr(out, "fillId", p.fill);
    push_attr(out, "borderId", p.border);
  }

  Parts parts(const Style& s, bool cell_format) {
    Parts p;
    p.font = fonts_.intern(s.font, s.font.metadata.get());
    FillEntry fill{s.fill, {}};
    if (s.effective_gradient()) fill.gradient = s.gradient;
    p.fill = fills_.intern(fill);
    p.border = borders_.intern(s.borders);
    const std::string_view code = s.num_fmt.text();
    if (cell_format && code == kCheckboxCode) {
      p.checkbox = true;
    } else if (s.num_fmt_builtin && model::builtin_id_fits(*s.num_fmt_builtin, code)) {
      p.num_fmt = *s.num_fmt_builtin;
    } else if (const std::string* text = s.num_fmt.shared().get()) {
      // Styles share their code's text; its id is asked for once per text.
      const auto [it, added] = num_fmt_ids_.try_emplace(text, 0);
      if (added) it->second = num_fmts_.id(code);
      p.num_fmt = it->second;
    } else {
      p.num_fmt = num_fmts_.id(code);
    }
    return p;
  }

  const model::Workbook& wb_;
  NumFmts& num_fmts_;
  InternList<model::Font, model::StyleRecordHash> fonts_;
  InternList<FillEntry, FillHash> fills_;
  InternList<model::Borders, model::StyleRecordHash> borders_;
  std::unordered_map<const std::string*, std::uint32_t> num_fmt_ids_;
};

}  // namespace

StylesWrite write_styles(const model::Workbook& wb, const DxfList& dxfs,
                         std::span<const std::vector<model::report_style::ReportDxf>> pivot_formats,
                         std::span<const std::string> pivot_codes, NumFmts num_fmts) {
  Writer w(wb, num_fmts);
  const std::uint32_t cell_count = w.cell_formats();
  const std::size_t named = w.named_styles();

  std::string dxf_text;
  dxf_text.reserve(dxfs.entries.size() * 160);
  std::uint64_t dxf_count = 0;
  for (std::size_t i = 0; i < dxfs.entries.size(); ++i, ++dxf_count) {
    const auto kept = dxfs.kept.find(static_cast<std::uint32_t>(i));
    if (kept != dxfs.kept.end() && kept->second) {
      model::report_style::ReportDxf dxf;
      dxf.style = dxfs.entries[i];
      dxf.fields = kept->second->fields;
      dxf.original = kept->second;
      report::push_dxf_xml(dxf_text, dxf, num_fmts);
    } else {
      push_dxf_xml(dxf_text, "dxf", dxfs.entries[i], num_fmts);
    }
  }
  for (const auto& formats : pivot_formats) {
    const std::size_t n = std::min(formats.size(), kMaxPivotAreaDxfs);
    for (std::size_t i = 0; i < n; ++i, ++dxf_count)
      report::push_dxf_xml(dxf_text, formats[i], num_fmts);
  }
  const report::Written reports =
      report::write(wb.report_styles, static_cast<std::uint32_t>(dxf_count), num_fmts);
  dxf_text += reports.dxfs;
  dxf_count += reports.count;
  for (const std::string& code : pivot_codes) num_fmts.id(code);

  std::string out;
  out.reserve(w.cell_xfs_.size() + w.style_xfs_.size() + w.cell_styles_.size() + dxf_text.size() +
              reports.section.size() + w.list_estimate() + 4096);
  out += kDeclaration;
  out += "<styleSheet xmlns=\"";
  out += kMainNamespace;
  out += "\">";
  if (!num_fmts.formats().empty()) {
    out += "<numFmts";
    push_attr(out, "count", num_fmts.formats().size());
    out += '>';
    for (const auto& [id, code] : num_fmts.formats()) {
      out += "<numFmt";
      push_attr(out, "numFmtId", id);
      out += " formatCode=\"";
      xml::push_esc_attr(out, code);
      out += "\"/>";
    }
    out += "</numFmts>";
  }
  w.fonts(out);
  w.fills(out);
  w.borders(out);
  out += "<cellStyleXfs";
  push_attr(out, "count", named);
  out += '>';
  out += w.style_xfs_;
  out += "</cellStyleXfs><cellXfs";
  push_attr(out, "count", cell_count);
  out += '>';
  out += w.cell_xfs_;
  out += "</cellXfs>";
  out += "<cellStyles";
  push_attr(out, "count", named);
  out += '>';
  out += w.cell_styles_;
  out += "</cellStyles><dxfs";
  push_attr(out, "count", dxf_count);
  if (dxf_text.empty()) {
    out += "/>";
  } else {
    out += '>';
    out += dxf_text;
    out += "</dxfs>";
  }
  out += reports.section;
  out += "</styleSheet>";

  StylesWrite result;
  result.xml = std::move(out);
  result.codes = std::move(num_fmts).take_index();
  return result;
}

}  // namespace tabrix::xlsx::styles
