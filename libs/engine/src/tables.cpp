#include "tabrix/engine/tables.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "tabrix/calc/recalc.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/display.hpp"
#include "tabrix/formula/names.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::tables {
namespace {

using core::CellRef;
using core::RangeRef;
using model::Color;

// The header row of one table: sheet, row and the columns it spans.
struct HeaderArea {
  std::size_t sheet;
  std::uint32_t row;
  std::uint32_t c0;
  std::uint32_t c1;

  friend auto operator<=>(const HeaderArea&, const HeaderArea&) = default;
};

// What one run knows of a table whose header it touched: the names taken (lower-cased, to
// the column holding them) and the next number to append per lower-cased base name.
struct NameState {
  std::unordered_map<std::string, std::size_t> taken;
  std::unordered_map<std::string, std::uint64_t> counters;
};

struct Rename {
  std::size_t sheet;
  std::string table;
  RangeRef range;
  std::string old_name;
  std::string new_name;
};

bool inside(const RangeRef& r, std::uint32_t row, std::uint32_t col) {
  return row >= r.start.row && row <= r.end.row && col >= r.start.col && col <= r.end.col;
}

std::vector<HeaderArea> header_areas(const model::Workbook& wb) {
  std::vector<HeaderArea> out;
  for (std::size_t s = 0; s < wb.sheets.size(); ++s)
    for (const model::Table& t : wb.sheets[s]->tables)
      if (t.header_row) out.push_back({s, t.range.start.row, t.range.start.col, t.range.end.col});
  std::sort(out.begin(), out.end());
  return out;
}

std::vector<ChangedCell> cells_to_examine(const cmd::Ctx& ctx,
                                          const std::vector<HeaderArea>& areas) {
  std::vector<ChangedCell> out;
  if (ctx.structural) {
    for (const HeaderArea& a : areas)
      for (std::uint32_t c = a.c0; c <= a.c1; ++c) out.push_back({a.sheet, a.row, c});
  } else {
    // Most changed cells lie outside the band of rows that hold headers at all; they cost
    // two comparisons. The rest find their row among the areas, sorted by (sheet, row).
    std::uint32_t top = UINT32_MAX, bottom = 0;
    for (const HeaderArea& a : areas) {
      top = std::min(top, a.row);
      bottom = std::max(bottom, a.row);
    }
    for (const ChangedCell& c : ctx.changed) {
      if (c.row < top || c.row > bottom) continue;
      auto it = std::lower_bound(areas.begin(), areas.end(), HeaderArea{c.sheet, c.row, 0, 0});
      for (; it != areas.end() && it->sheet == c.sheet && it->row == c.row; ++it)
        if (c.col >= it->c0 && c.col <= it->c1) {
          out.push_back(c);
          break;
        }
    }
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

// What the header cell shows as a name: its text, else its formula on a sheet showing
// formulas (unless hidden), else its display text. Headers are named before the edit is
// recalculated, so a formula typed into a header is evaluated here for the text it shows.
std::string header_text(const model::Workbook& wb, std::size_t s, std::uint32_t r,
                        std::uint32_t c) {
  const model::Sheet& sheet = *wb.sheets[s];
  const model::Cell* cell = sheet.cells.get(r, c);
  const bool has_formula = cell && cell->has_formula();
  core::Value v = sheet.value(r, c);
  if (v.is_empty() && has_formula) v = calc::evaluate(wb, s, r, c, cell->formula()->text());
  if (v.is_text()) return std::string(v.as_text());
  if (sheet.show_formulas && has_formula && !display::formula_hidden(wb, s, r, c))
    return "=" + cell->formula()->text();
  const std::string_view locale =
      wb.display_locale.empty() ? std::string_view("en-US") : std::string_view(wb.display_locale);
  return display::value_text_as(wb, v,
                                wb.styles.get(sheet.style_id(r, c)).effective_num_fmt_code(locale));
}

// Whether a rename applies to this structured reference of a formula at (sheet, cell), and
// if so the reference with its column names following it.
bool apply(const Rename& rn, std::size_t sheet, std::uint32_t row, std::uint32_t col,
           formula::StructRef& ref) {
  const bool applies = ref.table.empty() ? sheet == rn.sheet && inside(rn.range, row, col)
                                         : core::ascii_iequals(ref.table, rn.table);
  if (!applies) return false;
  bool changed = false;
  for (std::optional<std::string>* name : {&ref.col_start, &ref.col_end})
    if (*name && core::ascii_iequals(**name, rn.old_name)) {
      **name = rn.new_name;
      changed = true;
    }
  return changed;
}

bool mentions(const std::vector<Rename>& renames, std::size_t sheet, std::uint32_t row,
              std::uint32_t col, const formula::Expr& expr) {
  bool found = false;
  expr.walk([&](const formula::Expr& e) {
    if (found) return;
    if (const auto* s = std::get_if<formula::Expr::Struct>(&e.node())) {
      formula::StructRef copy = *s->ref;
      for (const Rename& rn : renames)
        if (apply(rn, sheet, row, col, copy)) found = true;
    }
  });
  return found;
}

void rewrite_formulas(model::Workbook& wb, const std::vector<Rename>& renames) {
  for (std::size_t s = 0; s < wb.sheets.size(); ++s) {
    std::vector<std::pair<CellRef, model::Formula>> rewritten;
    wb.sheets[s]->cells.for_each([&](CellRef at, const model::Cell& cell) {
      if (!cell.has_formula()) return;
      const model::Formula& f = *cell.formula();
      const bool hit = f.visit_expr([&](const formula::Expr& e) {
                          return mentions(renames, s, at.row, at.col, e);
                        }).value_or(false);
      if (!hit) return;
      auto expr = f.expr();
      if (!expr) return;
      formula::Expr mapped = std::move(*expr).map([&](formula::Expr e) {
        if (auto* node = e.get_if<formula::Expr::Struct>())
          for (const Rename& rn : renames) apply(rn, s, at.row, at.col, *node->ref);
        return e;
      });
      model::Formula next = model::Formula::from_expr(std::move(mapped));
      next.array = f.array;
      next.implicit_intersection = f.implicit_intersection;
      next.dynamic = f.dynamic;
      rewritten.emplace_back(at, std::move(next));
    });
    if (rewritten.empty()) continue;
    model::Sheet* sheet = wb.sheet_mut(s);
    for (auto& [at, f] : rewritten)
      if (model::Cell* cell = sheet->cells.get_mut(at.row, at.col))
        cell->set_formula(core::Shared<model::Formula>::make(std::move(f)));
  }
}

Color theme(std::uint8_t index, std::int16_t tint) {
  return Color::from_theme(index, tint);
}

void set_fill(model::Style& st, const Color& c) {
  st.fill.pattern = model::PatternType::Solid;
  st.fill.fg = c;
  st.fill.bg = Color::automatic();
}

}  // namespace

void sync_headers(cmd::Ctx& ctx) {
  model::Workbook& wb = ctx.wb;
  if (std::none_of(wb.sheets.begin(), wb.sheets.end(),
                   [](const auto& s) { return !s->tables.empty(); }))
    return;
  const std::vector<HeaderArea> areas = header_areas(wb);
  const std::vector<ChangedCell> cells = cells_to_examine(ctx, areas);
  if (cells.empty()) return;

  std::map<std::pair<std::size_t, std::size_t>, NameState> states;
  std::vector<Rename> renames;
  for (const ChangedCell& at : cells) {
    const model::Sheet& sheet = *wb.sheets[at.sheet];
    std::size_t ti = 0;
    for (; ti < sheet.tables.size(); ++ti) {
      const model::Table& t = sheet.tables[ti];
      if (t.header_row && t.range.start.row == at.row && at.col >= t.range.start.col &&
          at.col <= t.range.end.col)
        break;
    }
    if (ti == sheet.tables.size()) continue;
    const model::Table& table = sheet.tables[ti];
    const std::size_t k = at.col - table.range.start.col;
    if (k >= table.columns.size()) continue;
    const std::string old = table.columns[k].name;

    const std::string text = header_text(wb, at.sheet, at.row, at.col);
    const model::Cell* stored = sheet.cells.get(at.row, at.col);
    const bool plain = sheet.value(at.row, at.col).is_text() && !(stored && stored->has_formula());
    if (plain && text == old) continue;

    auto [it, fresh] = states.try_emplace({at.sheet, ti});
    NameState& state = it->second;
    if (fresh)
      for (std::size_t i = 0; i < table.columns.size(); ++i)
        state.taken[formula::fold_name(table.columns[i].name)] = i;
    if (auto held = state.taken.find(formula::fold_name(old));
        held != state.taken.end() && held->second == k)
      state.taken.erase(held);

    std::string base(core::trim_white_space(text));
    if (base.empty()) base = fmt::format("Column{}", k + 1);
    const std::string folded_base = formula::fold_name(base);
    std::uint64_t& counter = state.counters.try_emplace(folded_base, 2).first->second;
    std::string candidate = base;
    while (state.taken.contains(formula::fold_name(candidate)))
      candidate = fmt::format("{}{}", base, counter++);
    state.taken[formula::fold_name(candidate)] = k;

    model::Sheet* writable = wb.sheet_mut(at.sheet);
    const std::string table_name = writable->tables[ti].name;
    const RangeRef table_range = writable->tables[ti].range;
    writable->tables[ti].columns[k].name = candidate;
    if (!plain || candidate != text)
      writable->set_cell(
          at.row, at.col,
          model::Cell(core::Value::text(candidate), writable->style_id(at.row, at.col)));
    if (!core::ascii_iequals(old, candidate))
      renames.push_back({at.sheet, table_name, table_range, old, candidate});
  }
  if (renames.empty()) return;
  rewrite_formulas(wb, renames);
  ctx.structural = true;
}

std::pair<std::string_view, std::uint32_t> parse_style_name(std::string_view name) {
  constexpr std::string_view kPrefix = "TableStyle";
  if (name.size() > 9 && name.starts_with(kPrefix)) name.remove_prefix(kPrefix.size());
  std::string_view family;
  for (std::string_view f : {"Light", "Medium", "Dark"})
    if (name.starts_with(f)) family = f;
  if (family.empty()) return {"Medium", 2};
  std::string_view digits = name.substr(family.size());
  if (digits.starts_with('+')) digits.remove_prefix(1);
  std::uint64_t n = 0;
  bool readable = !digits.empty();
  for (char c : digits) {
    if (!core::is_ascii_digit(c)) {
      readable = false;
      break;
    }
    n = n * 10 + static_cast<std::uint64_t>(c - '0');
    if (n > UINT32_MAX) {
      readable = false;
      break;
    }
  }
  if (!readable) return {family, 2};
  return {family, n == 0 ? 1 : static_cast<std::uint32_t>(n)};
}

TableStyleLook look(std::string_view name) {
  const auto [family, n] = parse_style_name(name);
  const auto e = static_cast<std::uint8_t>((n - 1) % 7);
  auto accent = [e](std::int16_t tint) {
    return e == 0 ? theme(1, tint) : theme(static_cast<std::uint8_t>(3 + e), tint);
  };
  const Color band = e == 0 ? theme(0, -33) : accent(800);
  TableStyleLook out;
  if (family == "Light") {
    out.header_font = n <= 7 ? accent(-250) : Color::automatic();
    out.band_fill = band;
    out.header_line = accent(0);
    out.totals_line = accent(0);
  } else if (family == "Medium") {
    out.header_font = theme(0, 0);
    out.header_fill = accent(0);
    out.band_fill = band;
    if (n >= 8) out.header_line = accent(400);
    out.totals_line = accent(0);
  } else {
    out.header_font = theme(0, 0);
    out.header_fill = theme(1, 0);
    out.band_fill = accent(-250);
    out.body_fill = accent(0);
    out.totals_line = theme(0, 0);
  }
  return out;
}

model::Style table_cell_style(const model::Workbook& wb, std::size_t sheet_index,
                              const model::Table& t, std::uint32_t row, std::uint32_t col) {
  const model::Sheet* sheet = wb.sheet(sheet_index);
  model::Style st = sheet ? wb.styles.get(sheet->style_id(row, col)).clone() : model::Style{};
  const TableStyleLook l = look(t.style);
  const bool header = t.header_row && row == t.range.start.row;
  const bool own_fill = st.fill.pattern != model::PatternType::None;
  const bool own_font_color = st.font.color.kind != Color::Kind::Auto;
  if (header) {
    if (!own_fill && l.header_fill) set_fill(st, *l.header_fill);
    if (!own_font_color) st.font.color = l.header_font;
    st.font.bold = st.font.bold || l.header_bold;
    if (l.header_line) st.borders.bottom = {model::BorderStyle::Thin, *l.header_line};
  } else if (t.totals_row && row == t.range.end.row) {
    st.font.bold = true;
    if (l.totals_line) st.borders.top = {model::BorderStyle::Double, *l.totals_line};
  } else {
    const std::uint32_t row_offset = row - (t.range.start.row + (t.header_row ? 1 : 0));
    const std::uint32_t col_offset = col - t.range.start.col;
    if (!own_fill) {
      std::optional<Color> fill;
      if (t.banded_rows && row_offset % 2 == 0)
        fill = l.band_fill;
      else if (t.banded_cols)
        fill = col_offset % 2 == 0 ? l.band_fill : l.body_fill;
      else
        fill = l.body_fill;
      if (fill) set_fill(st, *fill);
    }
    if (l.header_line && t.style.find("Light") != std::string::npos && row == t.range.end.row)
      st.borders.bottom = {model::BorderStyle::Thin, *l.header_line};
  }
  if ((t.first_col && col == t.range.start.col) || (t.last_col && col == t.range.end.col))
    st.font.bold = true;
  if (!header && !own_font_color && t.style.starts_with("TableStyleDark"))
    st.font.color = theme(0, 0);
  return st;
}

}  // namespace tabrix::engine::tables
