#include "tabrix/xlsx/sheet_settings.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/rich_text.hpp"
#include "tabrix/xlsx/tables.hpp"

namespace tabrix::xlsx::sheet_read {

namespace {

using xml::trim_ascii;

constexpr std::string_view kPanes[] = {"topLeft", "topRight", "bottomLeft", "bottomRight"};
constexpr std::size_t kMaxSqref = 65'536;

bool is_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
}

bool pane_name(std::string_view s) {
  return std::find(std::begin(kPanes), std::end(kPanes), s) != std::end(kPanes);
}

std::optional<core::CellRef> whole_a1(std::optional<std::string_view> text) {
  if (!text) return std::nullopt;
  const auto p = core::parse_a1_prefix(*text);
  if (!p || !p->rest.empty()) return std::nullopt;
  return core::CellRef{p->row, p->col};
}

std::optional<double> finite(const xml::El& e, std::string_view name) {
  const auto v = e.attr(name);
  if (!v) return std::nullopt;
  const auto d = xml::read_f64(trim_ascii(*v));
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

std::string first_chars(std::string_view s, std::size_t limit) {
  std::size_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    if (n == limit) return std::string(s.substr(0, i));
    const core::Utf8Char u = core::utf8_decode_lenient(s, i);
    i += u.length ? u.length : 1;
    ++n;
  }
  return std::string(s);
}

void sheet_pr(const Ctx& ctx, const xml::El& e, model::Sheet& sheet, bool& fit) {
  if (const auto code = e.attr("codeName")) sheet.vba_code_name = std::string(*code);
  if (const xml::El* tab = e.child("tabColor")) sheet.tab_color = read_color(*tab, ctx.palette);
  if (const xml::El* o = e.child("outlinePr")) {
    sheet.summary_below = o->attr_bool("summaryBelow").value_or(true);
    sheet.summary_right = o->attr_bool("summaryRight").value_or(true);
  }
  const xml::El* ps = e.child("pageSetUpPr");
  fit = ps && ps->attr_bool("fitToPage") == true;
}

void sheet_view(const xml::El& v, model::Sheet& sheet) {
  sheet.view_selected = v.attr_bool("tabSelected").value_or(false);
  sheet.show_gridlines = v.attr_bool("showGridLines").value_or(true);
  sheet.show_headings = v.attr_bool("showRowColHeaders").value_or(true);
  sheet.show_formulas = v.attr_bool("showFormulas").value_or(false);
  sheet.show_zeros = v.attr_bool("showZeros").value_or(true);
  sheet.show_outline_symbols = v.attr_bool("showOutlineSymbols").value_or(true);
  sheet.right_to_left = v.attr_bool("rightToLeft").value_or(false);
  const auto mode = v.attr("view");
  sheet.view = mode == "pageBreakPreview" ? model::SheetViewMode::PageBreakPreview
               : mode == "pageLayout"     ? model::SheetViewMode::PageLayout
                                          : model::SheetViewMode::Normal;
  if (const auto z = v.attr_u32("zoomScale"))
    sheet.zoom = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(*z, 10, 400));
  if (const auto tl = whole_a1(v.attr("topLeftCell"))) sheet.view_top_left = *tl;

  const xml::El* pane = v.child("pane");
  if (pane && !pane->attrs.empty()) {
    const auto state = pane->attr("state");
    const double xs = finite(*pane, "xSplit").value_or(0);
    const double ys = finite(*pane, "ySplit").value_or(0);
    if (state == "frozen" || state == "frozenSplit") {
      sheet.freeze_split = state == "frozenSplit";
      const auto cols = static_cast<std::uint32_t>(std::clamp(xs, 0.0, 16'383.0));
      const auto rows = static_cast<std::uint32_t>(std::clamp(ys, 0.0, 1'048'575.0));
      if (rows > 0 || cols > 0) {
        sheet.freeze = core::CellRef{rows, cols};
        if (const auto a = pane->attr("topLeftCell"))
          if (const auto tl = core::CellRef::parse(*a)) sheet.view_top_left = *tl;
      }
    } else {
      auto counts = [](double d) { return d > 0 && d <= 1'000'000 ? d : 0.0; };
      const double x = counts(xs), y = counts(ys);
      if (x > 0 || y > 0) {
        model::SplitPane split;
        split.x_twips = x;
        split.y_twips = y;
        if (const auto a = pane->attr("topLeftCell"))
          if (const auto tl = core::CellRef::parse(*a)) split.top_left = *tl;
        const auto active = pane->attr("activePane");
        split.active_pane = active && pane_name(*active) ? std::string(*active) : "topLeft";
        std::size_t seen = 0;
        for (const xml::El& s : v.children) {
          if (s.name != "selection") continue;
          if (seen++ == 4) break;
          const auto cell = whole_a1(s.attr("activeCell"));
          if (!cell) continue;
          const auto p = s.attr("pane");
          if (p && !pane_name(*p)) continue;
          const auto sq = s.attr("sqref");
          model::PaneSelection sel;
          sel.pane = p ? std::string(*p) : "topLeft";
          sel.active = *cell;
          if (sq && sq->size() <= kMaxSqref) sel.ranges = std::string(*sq);
          split.selections.push_back(std::move(sel));
        }
        sheet.split = std::move(split);
      }
    }
  }

  // The active cell comes from the selection of the active pane, whatever the pane state.
  const xml::El* chosen = nullptr;
  const xml::El* last = nullptr;
  const auto active_pane = pane ? pane->attr("activePane") : std::nullopt;
  for (const xml::El& s : v.children) {
    if (s.name != "selection") continue;
    last = &s;
    if (chosen) continue;
    const auto p = s.attr("pane");
    if (active_pane ? p == active_pane : !p) chosen = &s;
  }
  if (!chosen) chosen = last;
  if (chosen)
    if (const auto a = chosen->attr("activeCell"))
      if (const auto cell = core::CellRef::parse(*a)) sheet.view_active = *cell;
}

void page_margins(const xml::El& e, model::PrintSettings& p) {
  const std::pair<std::string_view, float*> fields[] = {
      {"left", &p.margins.left},     {"right", &p.margins.right},   {"top", &p.margins.top},
      {"bottom", &p.margins.bottom}, {"header", &p.margins.header}, {"footer", &p.margins.footer},
  };
  for (const auto& [name, slot] : fields)
    if (const auto v = finite(e, name)) *slot = static_cast<float>(std::clamp(*v, 0.0, 50.0));
}

void page_setup(const xml::El& e, model::PrintSettings& p, bool fit) {
  p.over_then_down = e.attr("pageOrder") == "overThenDown";
  p.first_page_number = std::nullopt;
  if (e.attr_bool("useFirstPageNumber") == true)
    p.first_page_number = e.attr_u32("firstPageNumber").value_or(1);
  if (e.attr("orientation") == "landscape") p.orientation = model::Orientation::Landscape;
  std::optional<std::string_view> numbered;
  if (const auto code = e.attr_u32("paperSize")) numbered = tables::paper_name(*code);
  const auto w = e.attr("paperWidth"), h = e.attr("paperHeight");
  if (w && h && tables::paper_dimension_pt(*w) && tables::paper_dimension_pt(*h)) {
    // Standard sizes by dimensions are not known to this library yet; the code decides.
    if (numbered) {
      p.paper = std::string(*numbered);
      p.imported_paper = p.paper;
    } else {
      p.imported_paper = p.paper;
    }
  } else if (numbered) {
    p.paper = std::string(*numbered);
  }
  if (const auto s = e.attr_u32("scale"))
    p.scale = static_cast<std::uint16_t>(std::clamp<std::uint32_t>(*s, 10, 400));
  if (fit) {
    auto pages = [&](std::string_view name) {
      return static_cast<std::uint16_t>(
          std::min<std::uint32_t>(e.attr_u32(name).value_or(1), 32'767));
    };
    p.fit_to = model::FitTo{pages("fitToWidth"), pages("fitToHeight")};
  }
}

void header_footer(const xml::El& e, model::PrintSettings& p) {
  auto text = [&](std::string_view name) {
    const xml::El* c = e.child(name);
    return c ? first_chars(c->text, 255) : std::string();
  };
  p.header = text("oddHeader");
  p.footer = text("oddFooter");
  p.even_header = text("evenHeader");
  p.even_footer = text("evenFooter");
  p.first_header = text("firstHeader");
  p.first_footer = text("firstFooter");
  p.different_first = e.attr_bool("differentFirst").value_or(false);
  p.different_odd_even = e.attr_bool("differentOddEven").value_or(false);
  p.hf_scale_with_doc = e.attr_bool("scaleWithDoc").value_or(true);
  p.hf_align_with_margins = e.attr_bool("alignWithMargins").value_or(true);
}

std::vector<std::uint32_t> breaks(const xml::El& e, std::uint32_t last) {
  std::vector<std::uint32_t> out;
  for (const xml::El& b : e.children) {
    if (b.name != "brk") continue;
    const auto id = b.attr_u32("id");
    if (id && *id >= 1 && *id <= last) out.push_back(*id);
  }
  return out;
}

void protection(const xml::El& e, model::Sheet& sheet, bool chart) {
  const bool on = e.attr_bool("sheet") == true ||
                  (chart && (e.attr_bool("content") == true || e.attr_bool("objects") == true));
  if (!on) return;
  model::SheetProtection p;
  p.password = read_password(e, "");
  p.select_locked = e.attr_bool("selectLockedCells") != true;
  p.select_unlocked = e.attr_bool("selectUnlockedCells") != true;
  auto allowed = [&](std::string_view name) { return e.attr_bool(name) == false; };
  p.format_cells = allowed("formatCells");
  p.format_columns = allowed("formatColumns");
  p.format_rows = allowed("formatRows");
  p.insert_columns = allowed("insertColumns");
  p.insert_rows = allowed("insertRows");
  p.delete_columns = allowed("deleteColumns");
  p.delete_rows = allowed("deleteRows");
  p.sort = allowed("sort");
  p.autofilter = allowed("autoFilter");
  sheet.protection = std::move(p);
}

void protected_ranges(const xml::El& e, model::Sheet& sheet) {
  for (const xml::El& r : e.children) {
    if (r.name != "protectedRange") continue;
    model::EditRange range;
    const std::string_view sq = r.attr("sqref").value_or("");
    std::size_t i = 0;
    while (i < sq.size()) {
      while (i < sq.size() && is_space(sq[i])) ++i;
      std::size_t j = i;
      while (j < sq.size() && !is_space(sq[j])) ++j;
      if (j > i)
        if (const auto rr = core::RangeRef::parse(sq.substr(i, j - i))) range.ranges.push_back(*rr);
      i = j;
    }
    if (range.ranges.empty()) continue;
    range.title = std::string(r.attr("name").value_or(""));
    range.password = read_password(r, "");
    if (const auto sd = r.attr("securityDescriptor")) range.security_descriptor = std::string(*sd);
    sheet.edit_ranges.push_back(std::move(range));
  }
}

}  // namespace

std::string password_attr(std::string_view prefix, std::string_view name) {
  if (prefix.empty()) return std::string(name);
  std::string out(prefix);
  out += core::ascii_upper(name[0]);
  out.append(name.substr(1));
  return out;
}

std::optional<model::PasswordHash> read_password(const xml::El& e, std::string_view prefix) {
  const auto algorithm = e.attr(password_attr(prefix, "algorithmName"));
  const auto hash = e.attr(password_attr(prefix, "hashValue"));
  if (!algorithm && !hash) {
    const auto legacy = e.attr(password_attr(prefix, "password"));
    if (!legacy) return std::nullopt;
    std::string_view t = trim_ascii(*legacy);
    if (!t.empty() && t[0] == '+') t.remove_prefix(1);
    std::uint32_t v = 0;
    auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v, 16);
    model::PasswordHash out;
    if (t.empty() || ec != std::errc() || p != t.data() + t.size() || v > 0xFFFF)
      out.kind = model::IteratedPasswordHash{};
    else
      out.kind = model::LegacyPasswordHash{static_cast<std::uint16_t>(v)};
    return out;
  }
  model::IteratedPasswordHash it;
  it.algorithm = std::string(algorithm.value_or(""));
  it.hash = std::string(hash.value_or(""));
  it.salt = std::string(e.attr(password_attr(prefix, "saltValue")).value_or(""));
  it.spin_count = e.attr_u32(password_attr(prefix, "spinCount")).value_or(0);
  model::PasswordHash out;
  out.kind = std::move(it);
  return out;
}

void read_settings(const Ctx& ctx, const xml::El& root, model::Sheet& sheet) {
  const bool chart = root.name == "chartsheet";
  bool fit = false;
  // A page setup written before the sheet properties still follows their fit switch.
  if (const xml::El* pr = root.child("sheetPr")) {
    const xml::El* ps = pr->child("pageSetUpPr");
    fit = ps && ps->attr_bool("fitToPage") == true;
  }
  for (const xml::El& child : root.children) {
    const std::string_view n = child.name;
    if (n == "sheetPr") {
      sheet_pr(ctx, child, sheet, fit);
    } else if (n == "sheetViews") {
      for (const xml::El& v : child.children)
        if (v.name == "sheetView") {
          sheet_view(v, sheet);
          break;
        }
    } else if (n == "printOptions") {
      sheet.print.gridlines = child.attr_bool("gridLines") == true;
      sheet.print.headings = child.attr_bool("headings") == true;
      sheet.print.center_h = child.attr_bool("horizontalCentered") == true;
      sheet.print.center_v = child.attr_bool("verticalCentered") == true;
    } else if (n == "pageMargins") {
      page_margins(child, sheet.print);
    } else if (n == "pageSetup") {
      page_setup(child, sheet.print, fit);
    } else if (n == "headerFooter") {
      header_footer(child, sheet.print);
    } else if (n == "rowBreaks") {
      sheet.print.row_breaks = breaks(child, 1'048'575);
    } else if (n == "colBreaks") {
      sheet.print.col_breaks = breaks(child, 16'383);
    } else if (n == "sheetProtection") {
      protection(child, sheet, chart);
    } else if (n == "protectedRanges") {
      protected_ranges(child, sheet);
    }
  }
}

}  // namespace tabrix::xlsx::sheet_read
