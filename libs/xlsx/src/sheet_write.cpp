#include "tabrix/xlsx/sheet_write.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include "fmt/format.h"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/array_formula.hpp"
#include "tabrix/xlsx/fmla.hpp"
#include "tabrix/xlsx/rich_text.hpp"
#include "tabrix/xlsx/sheet_settings.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::sheet_write {

namespace {

constexpr std::uint64_t kSpillVisit = 1'000'000;
constexpr std::size_t kPiece = 4U << 20;
constexpr std::size_t kRowRoom = 64U << 10;

void push_uint(std::string& out, std::uint64_t v) {
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, p);
}

bool line_set(const model::LineInfo& l) {
  return l.hidden || l.outline > 0 || l.collapsed || l.custom || l.size || l.style ||
         l.source_col_width;
}

struct Extra {
  const core::Value* spill = nullptr;
  const core::Shared<model::CellPicture>* picture = nullptr;
};

class SheetWriter {
 public:
  SheetWriter(const model::Workbook& wb, std::size_t index, write::Out& out)
      : wb_(wb),
        index_(index),
        sheet_(*wb.sheets[index]),
        out_(out),
        style_count_(wb.styles.size()) {}

  // The spill cells that no stored cell answers for; their positions join the sheet data.
  void collect_spills() {
    for (const auto& [anchor, range] : sheet_.spill_ranges) {
      if (range.start == range.end) continue;
      const std::uint64_t width = std::uint64_t{range.end.col} - range.start.col + 1;
      for (auto it = sheet_.spill_values.lower_bound(range.start);
           it != sheet_.spill_values.end() && it->first.row <= range.end.row; ++it) {
        const core::CellRef at = it->first;
        if (at.col < range.start.col || at.col > range.end.col || at == range.start) continue;
        const std::uint64_t visit =
            (std::uint64_t{at.row} - range.start.row) * width + (at.col - range.start.col);
        if (visit >= kSpillVisit) break;
        const model::Cell* stored = sheet_.cells.get(at);
        if (stored && (!stored->value.is_empty() || stored->has_formula())) continue;
        spills_[at] = &it->second;
      }
    }
    for (const auto& [at, value] : spills_) extras_[at].spill = value;
    for (const auto& [at, pic] : sheet_.cell_pictures) extras_[at].picture = &pic;
  }

  std::optional<core::RangeRef> dimension() const {
    std::optional<core::RangeRef> r = sheet_.cells.used_range();
    for (const auto& [at, v] : spills_) {
      (void)v;
      if (!r) {
        r = core::RangeRef{at, at};
        continue;
      }
      r->start.row = std::min(r->start.row, at.row);
      r->start.col = std::min(r->start.col, at.col);
      r->end.row = std::max(r->end.row, at.row);
      r->end.col = std::max(r->end.col, at.col);
    }
    return r;
  }

  void sheet_data(std::string& out, std::vector<std::string>& pieces) {
    out += "<sheetData>";
    auto extra = extras_.begin();
    auto line = sheet_.rows.begin();
    const model::CellStore& store = sheet_.cells;
    std::size_t band = 0, row_in_band = 0;
    auto store_row = [&]() -> const model::CellRow* {
      while (band < store.band_count()) {
        const auto& rows = store.band_at(band).rows();
        if (row_in_band < rows.size()) return &rows[row_in_band];
        ++band;
        row_in_band = 0;
      }
      return nullptr;
    };
    constexpr std::uint64_t kNone = UINT64_MAX;
    for (;;) {
      const model::CellRow* srow = store_row();
      const std::uint64_t r_store = srow ? srow->row() : kNone;
      const std::uint64_t r_extra = extra != extras_.end() ? extra->first.row : kNone;
      const std::uint64_t r_line = line != sheet_.rows.end() ? line->first : kNone;
      const std::uint64_t r = std::min({r_store, r_extra, r_line});
      if (r == kNone) break;
      const auto row = static_cast<std::uint32_t>(r);
      const model::LineInfo* info = r_line == r ? &line->second : nullptr;
      const bool positions = r_store == r || r_extra == r;
      if (positions || (info && line_set(*info))) {
        row_start(out, row, info);
        if (!positions) {
          out += "/>";
        } else {
          out += '>';
          const model::Cell* cells = r_store == r ? srow->cells() : nullptr;
          const std::uint32_t n = r_store == r ? srow->size() : 0;
          std::uint32_t i = 0;
          while (i < n || (extra != extras_.end() && extra->first.row == row)) {
            const bool have_extra = extra != extras_.end() && extra->first.row == row;
            const std::uint32_t c_store = i < n ? model::CellRow::col_of(cells[i]) : UINT32_MAX;
            const std::uint32_t c_extra = have_extra ? extra->first.col : UINT32_MAX;
            if (c_store < c_extra) {
              cell(out, row, c_store, &cells[i], nullptr);
              ++i;
            } else if (c_extra < c_store) {
              cell(out, row, c_extra, nullptr, &extra->second);
              ++extra;
            } else {
              cell(out, row, c_store, &cells[i], &extra->second);
              ++i;
              ++extra;
            }
          }
          out += "</row>";
        }
        // A piece is closed while one more row still fits, so it is never regrown.
        if (out.size() + kRowRoom >= out.capacity() && out.size() >= kPiece / 2) {
          pieces.push_back(std::move(out));
          out = std::string();
          out.reserve(kPiece);
        }
      }
      if (r_store == r) ++row_in_band;
      if (r_line == r) ++line;
    }
    out += "</sheetData>";
  }

 private:
  std::uint32_t style_of(std::uint32_t id) const { return id < style_count_ ? id : 0; }

  void row_start(std::string& out, std::uint32_t row, const model::LineInfo* info) {
    out += "<row r=\"";
    push_uint(out, std::uint64_t{row} + 1);
    out += '"';
    if (!info) return;
    if (info->style) {
      out += " s=\"";
      push_uint(out, style_of(*info->style));
      out += "\" customFormat=\"1\"";
    }
    if (info->size) {
      out += " ht=\"";
      xml::push_num(out, points_2dp(*info->size));
      out += '"';
      if (info->custom) out += " customHeight=\"1\"";
    }
    if (info->hidden) out += " hidden=\"1\"";
    if (info->outline > 0) {
      out += " outlineLevel=\"";
      push_uint(out, std::min<std::uint8_t>(info->outline, 7));
      out += '"';
    }
    if (info->collapsed) out += " collapsed=\"1\"";
  }

  std::optional<core::RangeRef> array_range(std::uint32_t row, std::uint32_t col,
                                            const model::Formula* f) const {
    if (!sheet_.spill_ranges.empty()) {
      const auto it = sheet_.spill_ranges.find(core::CellRef{row, col});
      if (it != sheet_.spill_ranges.end()) return it->second;
    }
    if (f && !f->array && !f->implicit_intersection &&
        array_formula::needs_array(wb_, index_, row, col, *f))
      return core::RangeRef::cell({row, col});
    return std::nullopt;
  }

  void formula_el(std::string& out, const model::Formula& f,
                  const std::optional<core::RangeRef>& cm_range) {
    if (f.array) {
      out += "<f t=\"array\" ref=\"";
      f.array->append_a1(out);
      out += "\">";
    } else if (cm_range) {
      out += "<f t=\"array\" ref=\"";
      cm_range->append_a1(out);
      out += "\">";
    } else {
      out += "<f>";
    }
    xml::push_esc(out, fmla::to_file(f));
    out += "</f>";
  }

  static std::uint8_t calc_origin(const model::Formula* f) {
    if (!f) return 5;
    auto kind = [](const formula::Expr& e) -> std::uint8_t {
      if (const auto* call = e.get_if<formula::Expr::Call>(); call && call->name == "IMAGE")
        return 1;
      if (e.get_if<formula::Expr::Ref>()) return 4;
      return 2;
    };
    return f->visit_expr(kind).value_or(5);
  }

  void cell(std::string& out, std::uint32_t row, std::uint32_t col, const model::Cell* stored,
            const Extra* extra) {
    const core::Value* spill = extra ? extra->spill : nullptr;
    const core::Shared<model::CellPicture>* picture = extra ? extra->picture : nullptr;
    const model::Formula* f = stored && stored->has_formula() ? stored->formula().get() : nullptr;
    static const core::Value kEmpty;
    const core::Value& raw = spill ? *spill : stored ? stored->value : kEmpty;
    const std::optional<core::RangeRef> arr = array_range(row, col, f);
    const std::uint32_t style = stored ? style_of(stored->style) : 0;

    out += "<c r=\"";
    xml::push_a1(out, row, col);
    out += '"';
    if (style != 0) {
      out += " s=\"";
      push_uint(out, style);
      out += '"';
    }

    if (picture) {
      if (arr && !(f && f->array)) {
        out += " cm=\"1\"";
        out_.dynamic_array = true;
      }
      out += " t=\"e\" vm=\"";
      push_uint(out, out_.values.picture_index(*picture, calc_origin(f)));
      out += "\">";
      if (f) formula_el(out, *f, arr && !f->array ? arr : std::nullopt);
      out += "<v>#VALUE!</v></c>";
      return;
    }

    // The value as the file can hold it: an array's corner, #CIRC! as 0.
    const core::Value* v = &raw;
    core::Value reduced;
    if (v->is_array()) {
      const core::Array& a = v->as_array();
      reduced = a.rows() > 0 && a.cols() > 0 ? a.at(0, 0) : core::Value();
      v = &reduced;
    }
    if (v->is_error() && v->as_error() == core::CellError::Circ) {
      reduced = core::Value::number(0);
      v = &reduced;
    }
    if (v->is_error()) {
      const core::CellError e = v->as_error();
      const bool rich_kind = e == core::CellError::Spill || e == core::CellError::Calc ||
                             e == core::CellError::Connect || e == core::CellError::Blocked;
      core::Shared<model::RichError> detail;
      if (stored && !spill) detail = stored->rich_error();
      if (rich_kind || (e == core::CellError::Value && detail)) {
        out += " vm=\"";
        push_uint(out, out_.values.error_index(e, detail.get()));
        out += '"';
        reduced = core::Value::error(core::CellError::Value);
        v = &reduced;
      }
    }

    if (f) {
      std::optional<core::RangeRef> cm;
      if (!f->array && (f->dynamic || arr)) {
        cm = arr ? *arr : core::RangeRef::cell({row, col});
        out += " cm=\"1\"";
        out_.dynamic_array = true;
      }
      switch (v->kind()) {
        case core::Value::Kind::Text:
          out += " t=\"str\"";
          break;
        case core::Value::Kind::Bool:
          out += " t=\"b\"";
          break;
        case core::Value::Kind::Error:
          out += " t=\"e\"";
          break;
        default:
          break;
      }
      out += '>';
      formula_el(out, *f, cm);
      cached(out, *v);
      out += "</c>";
      return;
    }

    switch (v->kind()) {
      case core::Value::Kind::Number:
        out += "><v>";
        xml::push_num(out, v->as_number());
        out += "</v></c>";
        return;
      case core::Value::Kind::Bool:
        out += v->as_bool() ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>";
        return;
      case core::Value::Kind::Error:
        out += " t=\"e\"><v>";
        out += core::error_text(v->as_error());
        out += "</v></c>";
        return;
      case core::Value::Kind::Text: {
        const std::string_view text = v->as_text();
        if (spill) {
          out += " t=\"str\">";
          write_cached_text(out, text);
          out += "</c>";
          return;
        }
        if (stored && stored->has_extras()) {
          const auto rich = stored->rich_text();
          if (rich && !rich->runs.empty() && joined(*rich) == text) {
            inline_rich(out, *rich);
            return;
          }
        }
        out += " t=\"s\"><v>";
        push_uint(out, out_.sst.index(text));
        out += "</v></c>";
        return;
      }
      default:
        out += "/>";
        return;
    }
  }

  void cached(std::string& out, const core::Value& v) {
    switch (v.kind()) {
      case core::Value::Kind::Number:
        out += "<v>";
        xml::push_num(out, v.as_number());
        out += "</v>";
        return;
      case core::Value::Kind::Text:
        write_cached_text(out, v.as_text());
        return;
      case core::Value::Kind::Bool:
        out += v.as_bool() ? "<v>1</v>" : "<v>0</v>";
        return;
      case core::Value::Kind::Error:
        out += "<v>";
        out += core::error_text(v.as_error());
        out += "</v>";
        return;
      default:
        out_.full_calc = true;
        return;
    }
  }

  static std::string joined(const model::RichText& rich) {
    std::string s;
    for (const auto& run : rich.runs) s += run.text;
    return s;
  }

  static void inline_rich(std::string& out, const model::RichText& rich) {
    out += " t=\"inlineStr\"><is>";
    for (const auto& run : rich.runs) {
      out += "<r>";
      const model::RichFont& f = run.font;
      if (!f.empty()) {
        out += "<rPr>";
        auto val = [&](std::string_view el, std::string_view value) {
          out += '<';
          out += el;
          out += " val=\"";
          out += value;
          out += "\"/>";
        };
        if (f.name) val("rFont", xml::esc_attr(*f.name));
        if (f.charset) val("charset", std::to_string(*f.charset));
        if (f.family) val("family", std::to_string(*f.family));
        if (f.bold) val("b", *f.bold ? "1" : "0");
        if (f.italic) val("i", *f.italic ? "1" : "0");
        if (f.strike) val("strike", *f.strike ? "1" : "0");
        if (f.size) val("sz", xml::num(*f.size));
        if (f.color) out += "<color " + color_attrs(*f.color) + "/>";
        if (f.underline) {
          static constexpr std::string_view kU[] = {"none", "single", "double", "singleAccounting",
                                                    "doubleAccounting"};
          val("u", kU[static_cast<std::size_t>(*f.underline)]);
        }
        if (f.vert) {
          static constexpr std::string_view kV[] = {"baseline", "superscript", "subscript"};
          val("vertAlign", kV[static_cast<std::size_t>(*f.vert)]);
        }
        if (f.scheme) {
          static constexpr std::string_view kS[] = {"none", "major", "minor"};
          val("scheme", kS[static_cast<std::size_t>(*f.scheme)]);
        }
        out += "</rPr>";
      }
      out += xml::t_el(run.text);
      out += "</r>";
    }
    out += "</is></c>";
  }

  const model::Workbook& wb_;
  std::size_t index_;
  const model::Sheet& sheet_;
  write::Out& out_;
  std::uint32_t style_count_;
  std::map<core::CellRef, const core::Value*> spills_;
  std::map<core::CellRef, Extra> extras_;
};

void sheet_protection(std::string& out, const model::Sheet& sheet) {
  if (!sheet.protection) return;
  const model::SheetProtection& p = *sheet.protection;
  out += "<sheetProtection sheet=\"1\" objects=\"1\" scenarios=\"1\"";
  const std::pair<bool, std::string_view> allowed[] = {
      {p.format_cells, "formatCells"}, {p.format_columns, "formatColumns"},
      {p.format_rows, "formatRows"},   {p.insert_columns, "insertColumns"},
      {p.insert_rows, "insertRows"},   {p.delete_columns, "deleteColumns"},
      {p.delete_rows, "deleteRows"},   {p.sort, "sort"},
      {p.autofilter, "autoFilter"},
  };
  for (const auto& [on, name] : allowed)
    if (on) out += fmt::format(" {}=\"0\"", name);
  if (!p.select_locked) out += " selectLockedCells=\"1\"";
  if (!p.select_unlocked) out += " selectUnlockedCells=\"1\"";
  if (p.password) out += parts::password_attrs(*p.password, "");
  out += "/>";
}

void merge_cells(std::string& out, const model::Sheet& sheet) {
  std::string items;
  std::size_t n = 0;
  for (const core::RangeRef& m : sheet.merges) {
    if (m.start == m.end) continue;
    items += "<mergeCell ref=\"";
    m.append_a1(items);
    items += "\"/>";
    ++n;
  }
  if (n) out += "<mergeCells count=\"" + std::to_string(n) + "\">" + items + "</mergeCells>";
}

constexpr std::string_view kRoot =
    "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";

}  // namespace

double points_2dp(float px) {
  const double pt = std::max<double>(px, 0.0) * 0.75;
  return std::round(pt * 100.0) / 100.0;
}

void write_cached_text(std::string& out, std::string_view text) {
  auto edge = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
  const bool preserve = !text.empty() && (edge(text.front()) || edge(text.back()) ||
                                          text.find('\n') != std::string_view::npos);
  out += preserve ? "<v xml:space=\"preserve\">" : "<v>";
  xml::push_esc(out, xml::encode_xstring(text));
  out += "</v>";
}

std::string sqref(std::span<const core::RangeRef> ranges) {
  std::string out;
  for (const core::RangeRef& r : ranges) {
    if (!out.empty()) out += ' ';
    r.append_a1(out);
  }
  return out;
}

Result<Written> write_sheet(const model::Workbook& wb, std::size_t index, bool selected,
                            write::Out& out) {
  Written w;
  if (index >= wb.sheets.size()) return w;
  const model::Sheet& sheet = *wb.sheets[index];
  if (sheet.has_unmodeled_x14_cf)
    return fail(IoError::invalid(fmt::format(
        "Cannot save the unsupported conditional-format settings on sheet \"{}\" without data "
        "loss.",
        sheet.name)));
  std::string text(write::kDeclaration);
  if (sheet.chart_sheet) {
    text +=
        "<chartsheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
        "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
    write_sheet_pr(text, sheet);
    text += "<sheetViews><sheetView";
    if (selected || sheet.view_selected) text += " tabSelected=\"1\"";
    text += " workbookViewId=\"0\"/></sheetViews>";
    write_print(text, sheet, true);
    text += "</chartsheet>";
    w.text.push_back(std::move(text));
    return w;
  }
  SheetWriter writer(wb, index, out);
  writer.collect_spills();
  text.reserve(std::min<std::size_t>(4096 + sheet.cells.len() * 40, kPiece));
  text += kRoot;
  write_sheet_pr(text, sheet);
  text += "<dimension ref=\"";
  if (const auto dim = writer.dimension())
    dim->append_a1(text);
  else
    text += "A1";
  text += "\"/>";
  write_sheet_views(text, sheet, selected);
  write_sheet_format(text, sheet);
  write_cols(text, sheet, wb.styles.size());
  writer.sheet_data(text, w.text);
  sheet_protection(text, sheet);
  text += parts::protected_ranges_xml(sheet);
  merge_cells(text, sheet);
  write_print(text, sheet, false);
  text += "</worksheet>";
  w.text.push_back(std::move(text));
  return w;
}

std::string Written::joined() const {
  std::string all;
  for (const std::string& piece : text) all += piece;
  return all;
}

namespace parts {

std::string password_attrs(const model::PasswordHash& hash, std::string_view prefix) {
  using sheet_read::password_attr;
  if (const auto* legacy = std::get_if<model::LegacyPasswordHash>(&hash.kind))
    return fmt::format(" {}=\"{:04X}\"", password_attr(prefix, "password"), legacy->value);
  const auto& it = std::get<model::IteratedPasswordHash>(hash.kind);
  return fmt::format(" {}=\"{}\" {}=\"{}\" {}=\"{}\" {}=\"{}\"",
                     password_attr(prefix, "algorithmName"), xml::esc_attr(it.algorithm),
                     password_attr(prefix, "hashValue"), xml::esc_attr(it.hash),
                     password_attr(prefix, "saltValue"), xml::esc_attr(it.salt),
                     password_attr(prefix, "spinCount"), it.spin_count);
}

std::string protected_ranges_xml(const model::Sheet& sheet) {
  std::string items;
  for (const model::EditRange& r : sheet.edit_ranges) {
    if (r.ranges.empty()) continue;
    items +=
        "<protectedRange name=\"" + xml::esc_attr(r.title) + "\" sqref=\"" + sqref(r.ranges) + "\"";
    if (r.password) items += password_attrs(*r.password, "");
    if (r.security_descriptor)
      items += " securityDescriptor=\"" + xml::esc_attr(*r.security_descriptor) + "\"";
    items += "/>";
  }
  return items.empty() ? items : "<protectedRanges>" + items + "</protectedRanges>";
}

}  // namespace parts

}  // namespace tabrix::xlsx::sheet_write
