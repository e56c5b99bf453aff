#include "tabrix/engine/cmd/edit_tx.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "tabrix/core/ascii.hpp"
#include "tabrix/engine/cmd/format.hpp"
#include "tabrix/engine/display.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/engine/tables.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"

namespace tabrix::engine::cmd {
namespace {

using Clock = std::chrono::steady_clock;

const SheetRef* find_handle_named(const model::Workbook& wb, std::string_view name) {
  for (const auto& s : wb.sheets)
    if (core::ascii_iequals(s->name, name)) return &s;
  return nullptr;
}

// Exact: IEEE numbers, byte-identical texts, arrays by shape and content.
bool values_equal(const core::Value& a, const core::Value& b) {
  return a == b;
}

const model::CellRow* row_cells(const model::Sheet& sheet, std::uint32_t row) {
  const model::Band* band = sheet.cells.band(model::band_of(row));
  return band ? band->row(row % model::kBandRows) : nullptr;
}

const model::Style& style_at(const model::Workbook& wb, const model::Sheet& sheet,
                             std::uint32_t row, std::uint32_t col) {
  return wb.styles.get(sheet.style_id(row, col));
}

float approx_text_width(std::string_view text, float size, bool bold) {
  return format::sizes::approx_text_width(text, bold, size);
}

bool is_space(char32_t c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == 0x0B || c == 0x0C || c == 0x85 ||
         c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 ||
         c == 0x202F || c == 0x205F || c == 0x3000;
}

// Splits UTF-8 at white space; the three-byte spaces are matched by their encodings.
std::vector<std::string_view> words_of(std::string_view line) {
  std::vector<std::string_view> out;
  std::size_t start = std::string_view::npos;
  std::size_t i = 0;
  while (i < line.size()) {
    const auto c = static_cast<unsigned char>(line[i]);
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
    len = std::min(len, line.size() - i);
    char32_t cp = c;
    if (len == 2) cp = ((c & 0x1F) << 6) | (line[i + 1] & 0x3F);
    if (len == 3) cp = ((c & 0x0F) << 12) | ((line[i + 1] & 0x3F) << 6) | (line[i + 2] & 0x3F);
    if (len == 4) cp = 0x10000;
    if (is_space(cp)) {
      if (start != std::string_view::npos) out.push_back(line.substr(start, i - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = i;
    }
    i += len;
  }
  if (start != std::string_view::npos) out.push_back(line.substr(start));
  return out;
}

std::uint32_t count_lines(std::string_view text, float usable, float size, bool bold) {
  const float space = approx_text_width(" ", size, bold);
  std::uint32_t total = 0;
  std::size_t pos = 0;
  while (pos <= text.size()) {
    std::size_t nl = text.find('\n', pos);
    std::string_view line =
        text.substr(pos, nl == std::string_view::npos ? std::string_view::npos : nl - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::uint32_t count = 1;
    float current = 0;
    for (std::string_view word : words_of(line)) {
      const float w = approx_text_width(word, size, bold);
      if (w > usable) {
        if (current > 0) ++count;
        const auto n = static_cast<std::uint32_t>(std::ceil(w / usable));
        count += n - 1;
        current = w - static_cast<float>(n - 1) * usable;
      } else {
        const float candidate = current + (current > 0 ? space : 0.0F) + w;
        if (candidate > usable) {
          ++count;
          current = w;
        } else {
          current = candidate;
        }
      }
    }
    total += count;
    if (nl == std::string_view::npos || nl + 1 == text.size()) break;
    pos = nl + 1;
  }
  return std::max<std::uint32_t>(total, 1);
}

bool record_is_empty(const model::LineInfo& r) {
  return !r.size && !r.hidden && r.outline == 0 && !r.collapsed && !r.custom &&
         !r.source_col_width && !r.style;
}

Result run_commit(DocState& doc, const Change& change, bool sync_headers);

}  // namespace

std::expected<model::Sheet*, EngineError> Ctx::sheet_mut(std::size_t index) {
  model::Sheet* s = wb.sheet_mut(index);
  if (!s) return std::unexpected(EngineError::message("no such sheet"));
  return s;
}

bool same_content(const model::Cell* a, const model::Cell* b) {
  if (!a && !b) return true;
  if (!a || !b) {
    const model::Cell* only = a ? a : b;
    return !only->has_formula() && only->value.is_empty();
  }
  if (a->has_formula() && b->has_formula()) {
    const model::Formula& fa = *a->formula();
    const model::Formula& fb = *b->formula();
    return fa.text() == fb.text() && fa.array == fb.array;
  }
  if (a->has_formula() || b->has_formula()) return false;
  return values_equal(a->value, b->value);
}

std::optional<std::string> locked_cell_error(const model::Sheet& sheet, std::uint32_t row,
                                             std::uint32_t col, const UnlockedRanges& unlocked) {
  std::optional<std::string> titled;
  for (const model::EditRange& er : sheet.edit_ranges) {
    const bool covers =
        std::any_of(er.ranges.begin(), er.ranges.end(), [&](const core::RangeRef& r) {
          return row >= r.start.row && row <= r.end.row && col >= r.start.col && col <= r.end.col;
        });
    if (!covers) continue;
    if (!er.password && !er.security_descriptor) return std::nullopt;
    for (const auto& [sheet_name, title] : unlocked)
      if (sheet_name == sheet.name && title == er.title) return std::nullopt;
    if (er.password && !titled) titled = er.title;
  }
  if (titled)
    return fmt::format(
        "The range \"{}\" needs its password before it can be changed (Review \u203a Allow Edit "
        "Ranges).",
        *titled);
  return std::string(kProtectedSheet);
}

std::expected<void, EngineError> check_protection(const model::Workbook& old_wb,
                                                  const model::Workbook& new_wb,
                                                  const UnlockedRanges& unlocked) {
  for (const auto& old_handle : old_wb.sheets) {
    const model::Sheet& old_sheet = *old_handle;
    if (!old_sheet.protection) continue;
    const SheetRef* new_handle = find_handle_named(new_wb, old_sheet.name);
    if (!new_handle || new_handle->same(old_handle) || !(*new_handle)->protection) continue;
    const model::Sheet& new_sheet = **new_handle;
    for (const core::CellRef at : new_sheet.cells.diff(old_sheet.cells)) {
      const model::Style& now = style_at(new_wb, new_sheet, at.row, at.col);
      if (now.protection.locked &&
          same_content(old_sheet.cells.get(at.row, at.col), new_sheet.cells.get(at.row, at.col)))
        continue;
      const model::Style& before = style_at(old_wb, old_sheet, at.row, at.col);
      if (before.protection.locked)
        if (auto refusal = locked_cell_error(old_sheet, at.row, at.col, unlocked))
          return std::unexpected(EngineError::message(std::move(*refusal)));
    }
  }
  return {};
}

std::expected<void, EngineError> check_arrays(const model::Workbook& old_wb,
                                              const model::Workbook& new_wb) {
  for (const auto& old_handle : old_wb.sheets) {
    const model::Sheet& old_sheet = *old_handle;
    if (old_sheet.spill_values.empty()) continue;
    const SheetRef* new_handle = find_handle_named(new_wb, old_sheet.name);
    if (!new_handle || new_handle->same(old_handle)) continue;
    const model::Sheet& new_sheet = **new_handle;
    for (const core::CellRef at : new_sheet.cells.diff(old_sheet.cells)) {
      const model::Cell* now = new_sheet.cells.get(at.row, at.col);
      if (!now || (!now->has_formula() && now->value.is_empty())) continue;
      if (!old_sheet.spill_values.contains(at)) continue;
      if (same_content(old_sheet.cells.get(at.row, at.col), now)) continue;
      for (const auto& [anchor, covered] : old_sheet.spill_ranges) {
        (void)covered;
        if (anchor == at) continue;
        const model::Cell* a = new_sheet.cells.get(anchor.row, anchor.col);
        if (!a || !a->has_formula()) continue;
        const auto& array = a->formula()->array;
        if (array && array->start == anchor && at.row >= array->start.row &&
            at.row <= array->end.row && at.col >= array->start.col && at.col <= array->end.col)
          return std::unexpected(EngineError::message(std::string(kPartOfArray)));
      }
    }
  }
  return {};
}

void auto_row_height(model::Workbook& wb, std::size_t sheet_index, std::uint32_t row) {
  const model::Sheet* sheet = wb.sheet(sheet_index);
  if (!sheet) return;
  const auto rec = sheet->rows.find(row);
  if (rec != sheet->rows.end() && rec->second.custom) return;
  const model::CellRow* cells = row_cells(*sheet, row);
  // Every cell of the row asks for its style and its one-line height; a small direct-mapped
  // memo by style id answers the repeats (a row rarely holds more than a few styles).
  struct Memo {
    std::uint32_t id = UINT32_MAX;
    const model::Style* style = nullptr;
    float base = 0;  // the one-line height at the style's own size
  };
  std::array<Memo, 16> memo;
  const auto one_line = [](float f) {
    return std::max(static_cast<float>(std::round(1.8F * f)), 20.0F * f / 11.0F);
  };
  const auto style_of = [&](std::uint32_t id) -> const Memo& {
    Memo& m = memo[id % memo.size()];
    if (m.id != id) m = {id, &wb.styles.get(id), one_line(wb.styles.get(id).font.size)};
    return m;
  };
  bool needs = false;
  if (cells)
    for (std::uint32_t i = 0; i < cells->size() && !needs; ++i) {
      const model::Cell& c = cells->cells()[i];
      const model::Style& st = *style_of(c.style).style;
      needs = c.max_font_size(st) > 11.0F || st.align.wrap ||
              (c.value.is_text() && c.value.as_text().find('\n') != std::string_view::npos);
    }
  if (!needs) {
    if (rec != sheet->rows.end() && rec->second.size) {
      model::Sheet* w = wb.sheet_mut(sheet_index);
      auto it = w->rows.find(row);
      it->second.size.reset();
      if (record_is_empty(it->second)) w->rows.erase(it);
    }
    return;
  }
  std::vector<core::RangeRef> merges;
  for (const core::RangeRef& m : sheet->merges)
    if (!m.is_single_cell() && row >= m.start.row && row <= m.end.row) merges.push_back(m);
  float height = sheet->default_row_height;
  for (std::uint32_t i = 0; i < cells->size(); ++i) {
    const model::Cell& c = cells->cells()[i];
    const std::uint32_t col = model::CellRow::col_of(c);
    if (std::any_of(merges.begin(), merges.end(), [&](const core::RangeRef& m) {
          return col >= m.start.col && col <= m.end.col;
        }))
      continue;
    const Memo& m = style_of(c.style);
    const model::Style& st = *m.style;
    const float f = c.has_extras() ? c.max_font_size(st) : st.font.size;
    const float base = f == st.font.size ? m.base : one_line(f);
    float count = 0;
    const bool empty = c.value.is_empty() && !c.has_formula();
    if (empty) {
      if (st.font.size <= 11.0F) continue;
      count = base;
    } else if (!st.align.wrap) {
      count = base;
    } else {
      const std::string text = display::cell_text(wb, sheet_index, row, col);
      float width = 0;
      if (!model::line_hidden(sheet->cols, col)) {
        const auto colrec = sheet->cols.find(col);
        width = colrec != sheet->cols.end() && colrec->second.size ? *colrec->second.size
                                                                   : sheet->default_col_width;
      }
      const float usable = std::max(width - 6.0F, 1.0F);
      const std::uint32_t lines = count_lines(text, usable, f, st.font.bold);
      count = lines > 1 ? std::ceil(f * 96.0F / 72.0F * 1.22F * static_cast<float>(lines) + 5.0F)
                        : base;
    }
    height = std::max(height, std::min(count, 546.0F));
  }
  const bool differs = std::fabs(height - sheet->default_row_height) >= 0.5F;
  const bool has_size = rec != sheet->rows.end() && rec->second.size && *rec->second.size == height;
  if (differs && has_size) return;
  if (!differs && (rec == sheet->rows.end() || !rec->second.size)) return;
  model::Sheet* w = wb.sheet_mut(sheet_index);
  model::LineInfo& info = w->rows[row];
  if (differs)
    info.size = height;
  else
    info.size.reset();
  if (record_is_empty(info)) w->rows.erase(row);
}

namespace {

Result run_commit(DocState& doc, const Change& change, bool sync_headers) {
  const bool profile = std::getenv("TABRIX_PROFILE") != nullptr;
  const Clock::time_point started = profile ? Clock::now() : Clock::time_point{};
  auto elapsed = [&] {
    return fmt::format("{:.3f}ms",
                       std::chrono::duration<double, std::milli>(Clock::now() - started).count());
  };
  Selection sel = doc.selection;
  Ctx ctx{doc.workbook->clone(), {}, {}, sel};
  Result out = change(ctx);
  if (!out) return out;
  if (sync_headers) tables::sync_headers(ctx);
  for (const auto& s : ctx.wb.sheets)
    if (!s->valid_chart_sheet())
      return std::unexpected(EngineError::message(std::string(model::kInvalidChartSheetMessage)));
  if (!ctx.skip_protection)
    if (auto ok = check_protection(*doc.workbook, ctx.wb, doc.unlocked_ranges); !ok)
      return std::unexpected(ok.error());
  if (!ctx.structural)
    if (auto ok = check_arrays(*doc.workbook, ctx.wb); !ok) return std::unexpected(ok.error());
  if (ctx.changed.size() <= kMaxFittedChanges)
    for (const ChangedCell& c : ctx.changed) ctx.fit_rows.emplace_back(c.sheet, c.row);
  if (profile)
    std::fprintf(stderr, "commit: edit %s, %zu changed\n", elapsed().c_str(), ctx.changed.size());
  if (ctx.structural || ctx.full_recalc)
    doc.calc->recalc_all(ctx.wb);
  else if (!ctx.changed.empty())
    doc.calc->cells_changed(ctx.wb, ctx.changed);
  if (profile) std::fprintf(stderr, "commit: + recalc %s\n", elapsed().c_str());
  std::sort(ctx.fit_rows.begin(), ctx.fit_rows.end());
  ctx.fit_rows.erase(std::unique(ctx.fit_rows.begin(), ctx.fit_rows.end()), ctx.fit_rows.end());
  for (const auto& [s, r] : ctx.fit_rows) auto_row_height(ctx.wb, s, r);
  if (profile) std::fprintf(stderr, "commit: + rows %s\n", elapsed().c_str());
  doc.workbook = WorkbookRef::make(std::move(ctx.wb));
  doc.selection = std::move(sel);
  return out;
}

}  // namespace

namespace tx {

Result commit(DocState& doc, const Change& change) {
  return run_commit(doc, change, false);
}

Result edit(Session& session, const Change& change) {
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  return run_commit(**doc, change, true);
}

}  // namespace tx

}  // namespace tabrix::engine::cmd
