// The worksheet elements around the sheet data: properties, the view with its panes,
// default sizes, columns, and the print settings.

#include <algorithm>
#include <charconv>
#include <cmath>

#include "fmt/format.h"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/rich_text.hpp"
#include "tabrix/xlsx/sheet_write.hpp"
#include "tabrix/xlsx/tables.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::sheet_write {

namespace {

constexpr std::string_view kPanes[] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};

bool pane_name(std::string_view s) {
  return std::find(std::begin(kPanes), std::end(kPanes), s) != std::end(kPanes);
}

// Shortest round-trip digits, never an exponent or a trailing ".0".
template <class F>
std::string plain_decimal(F x) {
  char buf[400];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, p);
}

std::string a1(core::CellRef c) {
  std::string s;
  xml::push_a1(s, c.row, c.col);
  return s;
}

void selection(std::string& out, std::string_view pane, std::string_view active,
               std::string_view sqref) {
  out += "<selection pane=\"";
  out += pane;
  out += "\" activeCell=\"";
  out += active;
  out += "\" sqref=\"";
  out += sqref;
  out += "\"/>";
}

std::uint16_t digit_width(const model::Sheet& sheet) {
  return sheet.source_col_digit_width.value_or(7);
}

bool in_width_range(double w) {
  return std::isfinite(w) && w >= 0 && w <= 255;
}

}  // namespace

void write_sheet_pr(std::string& out, const model::Sheet& sheet) {
  const bool fit = sheet.print.fit_to.has_value();
  if (sheet.summary_below && sheet.summary_right && !fit && !sheet.tab_color &&
      !sheet.vba_code_name)
    return;
  out += "<sheetPr";
  if (sheet.vba_code_name) out += " codeName=\"" + xml::esc_attr(*sheet.vba_code_name) + "\"";
  out += ">";
  if (sheet.tab_color) out += "<tabColor " + color_attrs(*sheet.tab_color) + "/>";
  if (!sheet.summary_below || !sheet.summary_right) {
    out += "<outlinePr";
    if (!sheet.summary_below) out += " summaryBelow=\"0\"";
    if (!sheet.summary_right) out += " summaryRight=\"0\"";
    out += "/>";
  }
  if (fit) out += "<pageSetUpPr fitToPage=\"1\"/>";
  out += "</sheetPr>";
}

void write_sheet_views(std::string& out, const model::Sheet& sheet, bool selected) {
  out += "<sheetViews><sheetView";
  if (selected || sheet.view_selected) out += " tabSelected=\"1\"";
  if (!sheet.show_gridlines) out += " showGridLines=\"0\"";
  if (!sheet.show_headings) out += " showRowColHeaders=\"0\"";
  if (sheet.show_formulas) out += " showFormulas=\"1\"";
  if (!sheet.show_zeros) out += " showZeros=\"0\"";
  if (!sheet.show_outline_symbols) out += " showOutlineSymbols=\"0\"";
  if (sheet.right_to_left) out += " rightToLeft=\"1\"";
  if (sheet.view == model::SheetViewMode::PageLayout) out += " view=\"pageLayout\"";
  if (sheet.view == model::SheetViewMode::PageBreakPreview) out += " view=\"pageBreakPreview\"";
  if (sheet.zoom >= 10 && sheet.zoom <= 400 && sheet.zoom != 100)
    out += fmt::format(" zoomScale=\"{0}\" zoomScaleNormal=\"{0}\"", sheet.zoom);
  const core::CellRef tl = sheet.view_top_left;
  if ((tl.row > 0 || tl.col > 0) && !sheet.freeze) out += " topLeftCell=\"" + a1(tl) + "\"";
  out += " workbookViewId=\"0\">";
  const std::string active = a1(sheet.view_active);

  const std::uint32_t rows = sheet.freeze ? sheet.freeze->row : 0;
  const std::uint32_t cols = sheet.freeze ? sheet.freeze->col : 0;
  if (rows > 0 || cols > 0) {
    const std::string_view pane = rows > 0 && cols > 0 ? "bottomRight"
                                  : rows > 0           ? "bottomLeft"
                                                       : "topRight";
    out += "<pane";
    if (cols > 0) out += fmt::format(" xSplit=\"{}\"", cols);
    if (rows > 0) out += fmt::format(" ySplit=\"{}\"", rows);
    const core::CellRef first{std::min<std::uint32_t>(std::max(rows, tl.row), core::kLastRow),
                              std::min<std::uint32_t>(std::max(cols, tl.col), core::kLastCol)};
    out += " topLeftCell=\"" + a1(first) + "\" activePane=\"" + std::string(pane) + "\" state=\"" +
           (sheet.freeze_split ? "frozenSplit" : "frozen") + "\"/>";
    selection(out, pane, active, active);
  } else if (sheet.split) {
    const model::SplitPane& sp = *sheet.split;
    const std::string_view pane =
        pane_name(sp.active_pane) ? std::string_view(sp.active_pane) : std::string_view("topLeft");
    auto offset = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1'000'000.0) : 0.0; };
    out += "<pane xSplit=\"" + plain_decimal(offset(sp.x_twips)) + "\" ySplit=\"" +
           plain_decimal(offset(sp.y_twips)) + "\" topLeftCell=\"" + a1(sp.top_left) +
           "\" activePane=\"" + std::string(pane) + "\" state=\"split\"/>";
    for (const model::PaneSelection& s : sp.selections) {
      if (!pane_name(s.pane) || s.pane == pane) continue;
      const std::string cell = a1(s.active);
      selection(out, s.pane, cell, s.ranges.empty() ? cell : xml::esc_attr(s.ranges));
    }
    std::string ranges = active;
    for (const model::PaneSelection& s : sp.selections)
      if (s.pane == pane && s.active == sheet.view_active) {
        if (!s.ranges.empty()) ranges = xml::esc_attr(s.ranges);
        break;
      }
    selection(out, pane, active, ranges);
  } else {
    out += "<selection activeCell=\"" + active + "\" sqref=\"" + active + "\"/>";
  }
  out += "</sheetView></sheetViews>";
}

void write_sheet_format(std::string& out, const model::Sheet& sheet) {
  out += "<sheetFormatPr";
  const auto& src = sheet.source_default_col_width;
  const bool kept = src && std::isfinite(src->pixels) && src->pixels == sheet.default_col_width &&
                    (!src->base_width || in_width_range(*src->base_width)) &&
                    (!src->default_width || in_width_range(*src->default_width));
  if (kept) {
    if (src->base_width) out += " baseColWidth=\"" + xml::num(*src->base_width) + "\"";
    if (src->default_width) out += " defaultColWidth=\"" + xml::num(*src->default_width) + "\"";
  } else if (std::abs(sheet.default_col_width - 64.0F) > 0.01F) {
    out +=
        " defaultColWidth=\"" +
        xml::num(tables::px_to_col_width_with_digit(digit_width(sheet), sheet.default_col_width)) +
        "\"";
  }
  out += " defaultRowHeight=\"" + xml::num(points_2dp(sheet.default_row_height)) + "\"";
  if (std::abs(sheet.default_row_height - 20.0F) > 0.01F) out += " customHeight=\"1\"";
  std::uint32_t row_level = 0, col_level = 0;
  for (const auto& [i, l] : sheet.rows) row_level = std::max<std::uint32_t>(row_level, l.outline);
  for (const auto& [i, l] : sheet.cols) col_level = std::max<std::uint32_t>(col_level, l.outline);
  if (row_level > 0) out += fmt::format(" outlineLevelRow=\"{}\"", row_level);
  if (col_level > 0) out += fmt::format(" outlineLevelCol=\"{}\"", col_level);
  out += "/>";
}

void write_cols(std::string& out, const model::Sheet& sheet, std::uint32_t style_count) {
  auto it = sheet.cols.begin();
  const auto end = sheet.cols.lower_bound(core::kMaxCols);
  if (it == end) return;
  out += "<cols>";
  const std::uint16_t mdw = digit_width(sheet);
  while (it != end) {
    const std::uint32_t first = it->first;
    const model::LineInfo& info = it->second;
    std::uint32_t last = first;
    auto next = std::next(it);
    while (next != end && next->first == last + 1 && next->second == info) {
      last = next->first;
      ++next;
    }
    const float w = info.size.value_or(sheet.default_col_width);
    double width;
    const auto& src = info.source_col_width;
    if (src && in_width_range(src->second) && std::isfinite(src->first) && src->first == w)
      width = src->second;
    else
      width = tables::px_to_col_width_with_digit(mdw, w);
    out += fmt::format("<col min=\"{}\" max=\"{}\" width=\"{}\"", first + 1, last + 1,
                       xml::num(width));
    if (info.style)
      out += fmt::format(" style=\"{}\"", *info.style < style_count ? *info.style : 0);
    if (info.hidden) out += " hidden=\"1\"";
    if (info.size) out += " customWidth=\"1\"";
    if (info.outline > 0)
      out += fmt::format(" outlineLevel=\"{}\"", std::min<int>(info.outline, 7));
    if (info.collapsed) out += " collapsed=\"1\"";
    out += "/>";
    it = next;
  }
  out += "</cols>";
}

void write_paper(std::string& out, const model::PrintSettings& print, std::string_view kept,
                 bool force) {
  bool explicit_size = false;
  if (!kept.empty()) {
    auto el = xml::parse("<pageSetup" + std::string(kept) + "/>");
    if (el) {
      for (const auto& [name, value] : el->attrs) {
        const bool size_attr =
            name == "paperWidth" || name == "paperHeight" || name == "paperUnits";
        if (size_attr && print.imported_paper && *print.imported_paper != print.paper) continue;
        out += " " + name + "=\"" + xml::esc_attr(value) + "\"";
        if (name == "paperWidth" || name == "paperHeight") explicit_size = true;
      }
    }
  }
  if (const auto id = tables::paper_id(print.paper)) {
    if (*id != 1 || force) out += fmt::format(" paperSize=\"{}\"", *id);
    return;
  }
  // Paper sizes by name are not known to this library yet: a paper without a code keeps
  // only what the source file stated.
  (void)explicit_size;
}

void write_print(std::string& out, const model::Sheet& sheet, bool chart_sheet) {
  const model::PrintSettings& p = sheet.print;
  if (!chart_sheet && (p.center_h || p.center_v || p.headings || p.gridlines)) {
    out += "<printOptions";
    if (p.center_h) out += " horizontalCentered=\"1\"";
    if (p.center_v) out += " verticalCentered=\"1\"";
    if (p.headings) out += " headings=\"1\"";
    if (p.gridlines) out += " gridLines=\"1\"";
    out += "/>";
  }
  const model::Margins& m = p.margins;
  out += "<pageMargins left=\"" + xml::num(m.left) + "\" right=\"" + xml::num(m.right) +
         "\" top=\"" + xml::num(m.top) + "\" bottom=\"" + xml::num(m.bottom) + "\" header=\"" +
         xml::num(m.header) + "\" footer=\"" + xml::num(m.footer) + "\"/>";
  out += "<pageSetup";
  if (!chart_sheet && p.over_then_down) out += " pageOrder=\"overThenDown\"";
  if (p.first_page_number)
    out += fmt::format(" firstPageNumber=\"{}\" useFirstPageNumber=\"1\"", *p.first_page_number);
  write_paper(out, p, {}, chart_sheet);
  if (!chart_sheet && p.scale >= 10 && p.scale <= 400 && p.scale != 100)
    out += fmt::format(" scale=\"{}\"", p.scale);
  if (!chart_sheet && p.fit_to)
    out += fmt::format(" fitToWidth=\"{}\" fitToHeight=\"{}\"", p.fit_to->first, p.fit_to->second);
  out += p.orientation == model::Orientation::Landscape ? " orientation=\"landscape\""
                                                        : " orientation=\"portrait\"";
  out += "/>";

  const bool texts = !p.header.empty() || !p.footer.empty() || !p.even_header.empty() ||
                     !p.even_footer.empty() || !p.first_header.empty() || !p.first_footer.empty();
  if (texts || p.different_first || p.different_odd_even || !p.hf_scale_with_doc ||
      !p.hf_align_with_margins) {
    out += "<headerFooter";
    if (p.different_odd_even) out += " differentOddEven=\"1\"";
    if (p.different_first) out += " differentFirst=\"1\"";
    if (!p.hf_scale_with_doc) out += " scaleWithDoc=\"0\"";
    if (!p.hf_align_with_margins) out += " alignWithMargins=\"0\"";
    out += ">";
    const std::pair<std::string_view, const std::string*> parts[] = {
        {"oddHeader", &p.header},         {"oddFooter", &p.footer},
        {"evenHeader", &p.even_header},   {"evenFooter", &p.even_footer},
        {"firstHeader", &p.first_header}, {"firstFooter", &p.first_footer},
    };
    for (const auto& [name, text] : parts) {
      if (text->empty()) continue;
      out += fmt::format("<{0}>{1}</{0}>", name, xml::esc(*text));
    }
    out += "</headerFooter>";
  }
  if (chart_sheet) return;
  auto breaks = [&](std::string_view el, const std::vector<std::uint32_t>& list,
                    std::string_view max) {
    std::size_t n = 0;
    std::string items;
    for (const std::uint32_t b : list) {
      if (b == 0) continue;
      items += fmt::format("<brk id=\"{}\" max=\"{}\" man=\"1\"/>", b, max);
      ++n;
    }
    if (n)
      out += fmt::format("<{0} count=\"{1}\" manualBreakCount=\"{1}\">{2}</{0}>", el, n, items);
  };
  breaks("rowBreaks", p.row_breaks, "16383");
  breaks("colBreaks", p.col_breaks, "1048575");
}

}  // namespace tabrix::xlsx::sheet_write
