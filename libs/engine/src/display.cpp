#include "tabrix/engine/display.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <mutex>
#include <string>
#include <unordered_map>

#include "tabrix/core/date.hpp"
#include "tabrix/core/parse.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/numfmt/code.hpp"
#include "tabrix/numfmt/format.hpp"

namespace tabrix::engine::display {
namespace {

constexpr std::size_t kCacheBound = 4096;

struct StringHash {
  using is_transparent = void;
  std::size_t operator()(std::string_view s) const noexcept {
    return std::hash<std::string_view>{}(s);
  }
};

struct Cache {
  std::mutex lock;
  std::unordered_map<std::string, numfmt::NumberFormat, StringHash, std::equal_to<>> map;
};

Cache& cache() {
  static Cache c;
  return c;
}

std::string_view locale_of(const model::Workbook& wb) {
  return wb.display_locale.empty() ? std::string_view("en-US")
                                   : std::string_view(wb.display_locale);
}

bool continuation(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The fill repeats to take up free width where the text is laid out; a plain text keeps
// its place with one space.
std::string with_fill_space(numfmt::Formatted f) {
  if (!f.fill || f.fill_at > f.text.size()) return std::move(f.text);
  if (f.fill_at < f.text.size() && continuation(f.text[f.fill_at])) return std::move(f.text);
  f.text.insert(f.fill_at, 1, ' ');
  return std::move(f.text);
}

std::string render(const model::Workbook& wb, const core::Value& v,
                   const numfmt::NumberFormat& format) {
  return with_fill_space(numfmt::format_value(v, format, wb.date_system));
}

const model::Cell* stored(const model::Sheet& s, std::uint32_t row, std::uint32_t col) {
  return s.cells.get(row, col);
}

bool shows_date_or_time(const numfmt::NumberFormat& f) {
  for (const numfmt::Section& s : f.inner().sections)
    if (s.kind == numfmt::SectionKind::DateTime) return true;
  return false;
}

bool reads_back(std::string_view text, double x, core::DateSystem system) {
  const core::TypedInput back = core::parse_input(text, system);
  return back.value.is_number() && std::fabs(back.value.as_number() - x) < 1e-9;
}

// A date typed back the way the parser surely reads it: yyyy-mm-dd, hh:mm:ss or both.
std::string number_edit_text(const model::Workbook& wb, const model::Style& style, double x,
                             std::string start) {
  const numfmt::NumberFormat f = parsed(style.effective_num_fmt_code(locale_of(wb)));
  if (!shows_date_or_time(f)) return start;
  std::string rendered = render(wb, core::Value::number(x), f);
  if (reads_back(rendered, x, wb.date_system)) return rendered;
  const auto dt = core::datetime_from_serial(wb.date_system, x);
  if (!dt) return start;
  const std::string time = fmt::format("{:02}:{:02}:{:02}", dt->hour, dt->minute, dt->second);
  const std::string date = fmt::format("{:04}-{:02}-{:02}", dt->year, dt->month, dt->day);
  std::string built = x < 1 ? time : x == std::floor(x) ? date : date + " " + time;
  return reads_back(built, x, wb.date_system) ? built : start;
}

bool needs_apostrophe(std::string_view text, core::DateSystem system) {
  if (text.front() == '\'' || text.front() == '=') return true;
  if ((text.front() == '+' || text.front() == '-') && text.size() > 1) {
    const char c = text[1];
    if (c == '(' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
  }
  const core::TypedInput back = core::parse_input(text, system);
  return !(back.value.is_text() && back.value.as_text() == text);
}

void quote_field(std::string& out, std::string_view text) {
  if (text.find_first_of("\t\n\"") == std::string_view::npos) {
    out += text;
    return;
  }
  out += '"';
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
}

}  // namespace

numfmt::NumberFormat parsed(std::string_view code) {
  Cache& c = cache();
  {
    std::lock_guard guard(c.lock);
    if (auto it = c.map.find(code); it != c.map.end()) return it->second;
  }
  numfmt::NumberFormat f = numfmt::NumberFormat::parse(code);
  std::lock_guard guard(c.lock);
  if (c.map.size() > kCacheBound) c.map.clear();
  c.map.insert_or_assign(std::string(code), f);
  return f;
}

std::size_t cached_formats() {
  Cache& c = cache();
  std::lock_guard guard(c.lock);
  return c.map.size();
}

std::string value_text_as(const model::Workbook& wb, const core::Value& value,
                          std::string_view code) {
  return render(wb, value, parsed(code));
}

numfmt::Formatted format_style(const core::Value& value, const model::Style& style,
                               const model::Workbook& wb) {
  return numfmt::format_value(value, parsed(style.effective_num_fmt_code(locale_of(wb))),
                              wb.date_system);
}

std::string value_text(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                       std::uint32_t col) {
  const model::Sheet* s = wb.sheet(sheet);
  if (!s) return {};
  const model::Style& style = wb.styles.get(s->style_id(row, col));
  return value_text_as(wb, s->value(row, col), style.effective_num_fmt_code(locale_of(wb)));
}

bool formula_hidden(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                    std::uint32_t col) {
  const model::Sheet* s = wb.sheet(sheet);
  if (!s || !s->protection) return false;
  core::CellRef at{row, col};
  const model::Cell* c = stored(*s, row, col);
  if (!c || !c->has_formula()) {
    const auto anchor = s->spill_anchor(row, col);
    if (!anchor) return false;
    at = *anchor;
  }
  return wb.styles.get(s->style_id(at.row, at.col)).protection.hidden;
}

std::string cell_text(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                      std::uint32_t col) {
  const model::Sheet* s = wb.sheet(sheet);
  if (!s) return {};
  if (s->show_formulas) {
    const model::Cell* c = stored(*s, row, col);
    if (c && c->has_formula() && !formula_hidden(wb, sheet, row, col))
      return "=" + c->formula()->text();
  }
  return value_text(wb, sheet, row, col);
}

std::string edit_text(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                      std::uint32_t col) {
  const model::Sheet* s = wb.sheet(sheet);
  if (!s || s->cell_pictures.contains(core::CellRef{row, col})) return {};
  const model::Cell* c = stored(*s, row, col);
  if (!c) return {};
  if (c->has_formula()) return formula_hidden(wb, sheet, row, col) ? "" : c->input_text();
  std::string start = c->input_text();
  const model::Style& style = wb.styles.get(c->style);
  if (c->value.is_number()) return number_edit_text(wb, style, c->value.as_number(), start);
  if (c->value.is_text() && !start.empty() && style.num_fmt.text() != "@" &&
      needs_apostrophe(start, wb.date_system))
    return "'" + start;
  return start;
}

std::string range_text(const model::Workbook& wb, std::size_t sheet, core::RangeRef range) {
  const model::Sheet* s = wb.sheet(sheet);
  if (!s) return {};
  std::uint32_t last_row = range.end.row;
  std::uint32_t last_col = range.end.col;
  const std::uint64_t cells =
      std::uint64_t{range.end.row - range.start.row + 1} * (range.end.col - range.start.col + 1);
  if (cells > kRangeTextCells) {
    last_row = std::min(last_row, range.start.row + 1999);
    last_col = std::min(last_col, range.start.col + 999);
  }
  // A copy renders many cells of few styles: each style's format is looked up once here
  // rather than once per cell in the shared cache.
  const std::string_view locale = locale_of(wb);
  std::unordered_map<std::uint32_t, numfmt::NumberFormat> formats;
  std::uint32_t last_style = 0;
  const numfmt::NumberFormat* last_format = nullptr;
  auto format_of = [&](std::uint32_t style) -> const numfmt::NumberFormat& {
    if (last_format && style == last_style) return *last_format;
    auto it = formats.find(style);
    if (it == formats.end())
      it =
          formats.emplace(style, parsed(wb.styles.get(style).effective_num_fmt_code(locale))).first;
    last_style = style;
    last_format = &it->second;
    return it->second;
  };
  std::string out;
  for (std::uint32_t r = range.start.row; r <= last_row; ++r) {
    if (s->is_row_hidden(r)) continue;
    for (std::uint32_t c = range.start.col; c <= last_col; ++c) {
      if (c != range.start.col) out += '\t';
      const model::Cell* cell = stored(*s, r, c);
      if (s->show_formulas || !cell || cell->value.is_empty()) {
        quote_field(out, cell_text(wb, sheet, r, c));
        continue;
      }
      quote_field(out, render(wb, cell->value, format_of(cell->style)));
    }
    out += '\n';
  }
  return out;
}

std::string cut_text(std::string_view text, std::size_t chars) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (continuation(text[i])) continue;
    if (count == chars) return std::string(text.substr(0, i)) + "\u2026";
    ++count;
  }
  return std::string(text);
}

}  // namespace tabrix::engine::display
