// The road every style-changing command takes; see format.hpp for its cost model.
#include <algorithm>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "format_internal.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/format.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::format {

// --- Shared helpers -----------------------------------------------------------------------

void RowMarks::mark(std::uint32_t row) {
  if (bits_.empty()) bits_.assign(model::kSheetRows / 64, 0);
  if (row < model::kSheetRows) bits_[row / 64] |= std::uint64_t{1} << (row % 64);
}

void RowMarks::mark_span(std::uint32_t first, std::uint32_t last) {
  for (std::uint32_t r = first; r <= last && r < model::kSheetRows; ++r) mark(r);
}

void RowMarks::flush(std::size_t sheet, std::vector<std::pair<std::size_t, std::uint32_t>>& out) {
  for (std::size_t w = 0; w < bits_.size(); ++w)
    for (std::uint64_t word = bits_[w]; word != 0; word &= word - 1)
      out.emplace_back(sheet, static_cast<std::uint32_t>(w * 64 + __builtin_ctzll(word)));
  bits_.clear();
}

std::expected<std::uint32_t, EngineError> Deriver::derive(std::uint32_t old_id) {
  if (old_id >= by_id_.size()) {
    if (auto it = far_.find(old_id); it != far_.end()) return it->second;
  }
  const std::uint32_t new_id = styles_.derive(old_id, transform_);
  if (protected_) {
    const model::Protection before = styles_.get(old_id).protection;
    const model::Protection after = styles_.get(new_id).protection;
    if (before.locked != after.locked || before.hidden != after.hidden)
      return std::unexpected(EngineError::message(std::string(kProtectionChange)));
  }
  // Ids of the table (and the few appended while deriving) index a vector; anything
  // beyond reads as style 0 and goes to the side map.
  if (old_id <= styles_.size() + 1024) {
    if (old_id >= by_id_.size())
      by_id_.resize(std::max<std::size_t>(old_id + 1, by_id_.size() * 2), kNone);
    by_id_[old_id] = new_id;
  } else {
    far_.emplace(old_id, new_id);
  }
  return new_id;
}

std::expected<std::size_t, EngineError> writable_target(Session& session, const Json& params,
                                                        std::vector<core::RangeRef>* ranges,
                                                        bool* protected_sheet) {
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  if (ranges) {
    auto r = target_ranges(session, params);
    if (!r) return std::unexpected(r.error());
    *ranges = std::move(*r);
  }
  const DocState* doc = session.active_doc();
  if (!doc) return std::unexpected(EngineError::no_workbook());
  const model::Sheet* s = doc->workbook->sheet(*sheet);
  if (s && s->protection && !s->protection->format_cells)
    return std::unexpected(EngineError::message(std::string(kProtectedSheet)));
  if (protected_sheet) *protected_sheet = s && s->protection.has_value();
  return *sheet;
}

// --- Rich-text runs -----------------------------------------------------------------------

namespace {

// The runs of `rich` with `transform` applied to each run's resolved font; a run whose font
// the transform leaves as it was stays exactly as it was.
model::RichText rewrite_runs(const model::RichText& rich, const model::Style& old_style,
                             const Transform& transform) {
  model::RichText out = rich;
  for (model::RichTextRun& run : out.runs) {
    const model::Font resolved = run.font.resolve(old_style.font);
    model::Style trial = old_style;
    trial.font = resolved;
    transform(trial);
    const model::Font& now = trial.font;
    if (now == resolved) continue;
    model::RichFont& f = run.font;
    const bool same_face = core::ascii_iequals(now.name, resolved.name);
    f.name = now.name;
    f.size = now.size;
    f.color = now.color;
    f.bold = now.bold;
    f.italic = now.italic;
    f.strike = now.strike;
    f.vert = now.vert;
    f.underline = now.underline;
    if (!same_face) {
      f.family.reset();
      f.charset.reset();
      if (f.scheme) f.scheme = model::RichFontScheme::None;
    }
  }
  return out;
}

// The road's write of one position whose new id is known. Plain stored cells are restyled
// in place; rich text and new or vanishing cells take the full road.
std::expected<void, EngineError> write_style(model::Workbook& wb, model::Sheet& sheet,
                                             std::size_t sheet_index, std::uint32_t row,
                                             std::uint32_t col, std::uint32_t old_id,
                                             std::uint32_t new_id, const Transform& transform) {
  if (model::Cell* c = sheet.cells.get_mut(row, col)) {
    const bool becomes_blank = new_id == 0 && c->value.is_empty() && !c->has_formula();
    if ((!c->has_extras() || !c->held_rich_text()) && !becomes_blank) {
      c->style = new_id;
      return {};
    }
    return set_cell_style(wb, sheet_index, row, col, old_id, new_id, transform);
  }
  sheet.set_style(row, col, new_id);
  return {};
}

}  // namespace

std::expected<void, EngineError> set_cell_style(model::Workbook& wb, std::size_t sheet,
                                                std::uint32_t row, std::uint32_t col,
                                                std::uint32_t old_id, std::uint32_t new_id,
                                                const Transform& transform) {
  model::Sheet* s = wb.sheet_mut(sheet);
  if (!s) return std::unexpected(EngineError::message("no such sheet"));
  const model::Cell* stored = s->cells.get(row, col);
  model::Cell cell = stored ? *stored : model::Cell();
  if (const core::Shared<model::RichText> rich = cell.rich_text()) {
    // Only a rich text that agrees with its cell is rewritten (the store keeps no other).
    const model::RichText rebuilt = rewrite_runs(*rich, wb.styles.get(old_id), transform);
    if (!(rebuilt == *rich)) cell.set_rich_text(core::Shared<model::RichText>::make(rebuilt));
  }
  cell.style = new_id;
  s->cells.set(row, col, std::move(cell));
  return {};
}

// --- The range style change ---------------------------------------------------------------

namespace {

std::expected<void, EngineError> restyle_lines(Ctx& ctx, model::Sheet& sheet,
                                               std::size_t sheet_index, core::RangeRef range,
                                               bool columns, Deriver& derive,
                                               const Transform& transform, RowMarks& fit) {
  model::LineMap& lines = columns ? sheet.cols : sheet.rows;
  const std::uint32_t first = columns ? range.start.col : range.start.row;
  const std::uint32_t last = columns ? range.end.col : range.end.row;
  auto hint = lines.lower_bound(first);
  for (std::uint32_t line = first; line <= last; ++line) {
    hint = lines.try_emplace(hint, line);
    const std::uint32_t old_id = hint->second.style.value_or(0);
    auto new_id = derive(old_id);
    if (!new_id) return std::unexpected(new_id.error());
    hint->second.style = *new_id;
    ++hint;
  }
  // Stored cells inside: gathered first, since writing moves them.
  struct Stored {
    std::uint32_t row, col, style;
  };
  std::vector<Stored> cells;
  for (const auto entry : sheet.cells.iter_range(range))
    cells.push_back({entry.at.row, entry.at.col, entry.cell.style});
  for (const Stored& c : cells) {
    auto new_id = derive(c.style);
    if (!new_id) return std::unexpected(new_id.error());
    if (auto ok =
            write_style(ctx.wb, sheet, sheet_index, c.row, c.col, c.style, *new_id, transform);
        !ok)
      return std::unexpected(ok.error());
    fit.mark(c.row);
  }
  return {};
}

std::expected<void, EngineError> restyle_cells(Ctx& ctx, model::Sheet& sheet,
                                               std::size_t sheet_index, core::RangeRef range,
                                               Deriver& derive, const Transform& transform,
                                               RowMarks& fit) {
  const std::uint32_t c0 = range.start.col;
  const std::uint32_t c1 = range.end.col;
  if (range.row_count() <= kMaxFittedRows) fit.mark_span(range.start.row, range.end.row);
  // The column styles of the range, looked up once.
  std::vector<std::uint32_t> col_style(c1 - c0 + 1, 0);
  for (auto it = sheet.cols.lower_bound(c0); it != sheet.cols.end() && it->first <= c1; ++it)
    if (it->second.style) col_style[it->first - c0] = *it->second.style;
  struct Write {
    std::uint32_t col, old_id, new_id;
  };
  std::vector<Write> writes;
  for (std::uint32_t row = range.start.row; row <= range.end.row; ++row) {
    std::optional<std::uint32_t> row_style;
    if (auto rec = sheet.rows.find(row); rec != sheet.rows.end()) row_style = rec->second.style;
    writes.clear();
    const model::Band* band = sheet.cells.band(model::band_of(row));
    const model::CellRow* cells = band ? band->row(row % model::kBandRows) : nullptr;
    std::uint32_t i = cells ? cells->lower_bound(c0) : 0;
    const std::uint32_t n = cells ? cells->size() : 0;
    for (std::uint32_t col = c0; col <= c1; ++col) {
      std::uint32_t old_id;
      bool rich = false;
      if (i < n && cells->col(i) == col) {
        const model::Cell& c = cells->cells()[i++];
        old_id = c.style;
        rich = c.has_extras() && c.held_rich_text();
      } else {
        old_id = row_style ? *row_style : col_style[col - c0];
      }
      auto new_id = derive(old_id);
      if (!new_id) return std::unexpected(new_id.error());
      if (*new_id == old_id && !rich) continue;
      writes.push_back({col, old_id, *new_id});
    }
    for (const Write& w : writes)
      if (auto ok =
              write_style(ctx.wb, sheet, sheet_index, row, w.col, w.old_id, w.new_id, transform);
          !ok)
        return std::unexpected(ok.error());
  }
  return {};
}

}  // namespace

Result change_styles(Ctx& ctx, std::span<const core::RangeRef> ranges, std::size_t sheet_index,
                     const Transform& transform, bool protected_sheet) {
  auto sheet = ctx.sheet_mut(sheet_index);
  if (!sheet) return std::unexpected(sheet.error());
  Deriver derive(ctx.wb.styles, transform, protected_sheet);
  RowMarks fit;
  // Every limit is checked before the first position is visited.
  std::uint64_t visited = 0;
  for (const core::RangeRef& range : ranges) {
    if (range.is_whole_columns() || range.is_whole_rows()) continue;
    const std::uint64_t count = range.row_count() * range.col_count();
    visited += count;
    if (count > kMaxCellsPerRange || visited > kMaxCellsPerCommand)
      return std::unexpected(bad("format", std::string(kTooLargeToFormat)));
  }
  for (const core::RangeRef& range : ranges) {
    const auto ok = range.is_whole_columns() || range.is_whole_rows()
                        ? restyle_lines(ctx, **sheet, sheet_index, range, range.is_whole_columns(),
                                        derive, transform, fit)
                        : restyle_cells(ctx, **sheet, sheet_index, range, derive, transform, fit);
    if (!ok) return std::unexpected(ok.error());
  }
  fit.flush(sheet_index, ctx.fit_rows);
  return Json(nullptr);
}

Result restyle(Session& session, const Json& params, const Transform& transform) {
  std::vector<core::RangeRef> ranges;
  bool protected_sheet = false;
  auto sheet = writable_target(session, params, &ranges, &protected_sheet);
  if (!sheet) return std::unexpected(sheet.error());
  auto out = tx::edit(session, [&](Ctx& ctx) {
    return change_styles(ctx, ranges, *sheet, transform, protected_sheet);
  });
  if (!out) return out;
  return Json(nullptr);
}

Result apply_style(Session& session, const Json& params, const Transform& transform) {
  return restyle(session, params, transform);
}

std::expected<ActiveCell, EngineError> active_cell(const Session& session) {
  const DocState* doc = session.active_doc();
  if (!doc) return std::unexpected(EngineError::no_workbook());
  const model::Workbook& wb = *doc->workbook;
  const model::Sheet* sheet = wb.sheet(wb.active_sheet);
  if (!sheet) return std::unexpected(EngineError::no_workbook());
  const core::CellRef at = doc->selection.active;
  return ActiveCell{wb, *sheet, at, sheet->style_id(at.row, at.col)};
}

std::expected<model::Style, EngineError> active_style(const Session& session) {
  auto active = active_cell(session);
  if (!active) return std::unexpected(active.error());
  return active->wb.styles.get(active->style_id);
}

}  // namespace tabrix::engine::cmd::format
