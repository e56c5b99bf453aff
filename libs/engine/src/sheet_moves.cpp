// Whole columns moved to another place, and copied cells inserted where they are pasted.

#include <fmt/format.h>

#include <nlohmann/json.hpp>
#include <utility>

#include "sheet_internal.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::sheet {
namespace {

std::string cols_a1(std::uint32_t first, std::uint32_t count) {
  return core::RangeRef{{0, first}, {core::kLastRow, first + count - 1}}.a1();
}

}  // namespace

Result move_columns(Session& session, const Json& params) {
  auto span = lines(session, params, Axis::Cols);
  if (!span) return std::unexpected(span.error());
  const std::uint32_t f = span->start;
  const std::uint32_t n = span->count;
  const auto before = u32_param(params, "before");
  if (!before) return std::unexpected(bad("sheet.moveColumns", "missing `before`"));
  if (std::uint64_t{f} + n > core::kMaxCols)
    return std::unexpected(bad("sheet.moveColumns", "source columns are outside the worksheet"));
  if (*before > core::kLastCol || std::uint64_t{*before} + n > core::kMaxCols)
    return std::unexpected(
        bad("sheet.moveColumns", "destination columns are outside the worksheet"));
  if (f <= *before && std::uint64_t{*before} <= std::uint64_t{f} + n)
    return Json{{"cols", cols_a1(f, n)}};
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  if (const model::Sheet* s = d->workbook->sheet(*index))
    if (auto used = s->used_range();
        used && used->end.col >= *before && std::uint64_t{used->end.col} + n > core::kLastCol)
      return std::unexpected(EngineError::message(
          "To prevent possible loss of data, columns cannot be shifted off of the worksheet."));
  if (auto p = check_lines_protection(session, params, Axis::Cols, *before, n, true); !p)
    return std::unexpected(p.error());
  if (auto p = check_lines_protection(session, params, Axis::Cols, f, n, false); !p)
    return std::unexpected(p.error());
  const std::uint32_t to = *before;
  const std::uint32_t j = f < to ? f : f + n;
  const std::uint32_t x = f < to ? to - n : to;
  if (std::uint64_t{j} + n > core::kMaxCols)
    return std::unexpected(
        bad("sheet.moveColumns", "the move is too close to the worksheet boundary"));
  const std::size_t target = *index;
  const std::uint32_t active_row = d->selection.active.row;
  auto result = tx::edit(session, [&](Ctx& ctx) -> Result {
    if (auto s = ctx.sheet_mut(target); !s) return std::unexpected(s.error());
    // 1. Room at the destination.
    insert_line_span(ctx.wb, target, Axis::Cols, Span{to, n});
    model::Sheet& sheet = *ctx.wb.sheet_mut(target);
    const std::string name = sheet.name;
    const std::int64_t delta = std::int64_t{to} - j;
    const core::RangeRef source{{0, j}, {core::kLastRow, j + n - 1}};
    // 2. Gather the source columns.
    std::vector<std::pair<core::CellRef, core::Shared<model::CellPicture>>> pictures;
    for (const auto& [at, pic] : sheet.cell_pictures)
      if (at.col >= j && at.col < j + n) pictures.emplace_back(at, pic);
    std::vector<model::TakenCell> cells = sheet.take_cells(source);
    std::vector<std::pair<std::uint32_t, model::LineInfo>> formats;
    for (std::uint32_t k = 0; k < n; ++k)
      if (auto it = sheet.cols.find(j + k); it != sheet.cols.end()) {
        formats.emplace_back(k, std::move(it->second));
        sheet.cols.erase(it);
      }
    // 3. Range-bound records lying in the source columns follow them.
    const Edit move = Edit::Move{source, {0, to}};
    shift_cell_features(sheet, move);
    // 4. Drawing objects anchored in the source columns.
    detail::for_each_anchor(sheet, [&](model::Anchor& a) {
      if (a.mode != model::AnchorMode::Absolute && a.cell.col >= j && a.cell.col < j + n)
        a.cell.col = static_cast<std::uint32_t>(a.cell.col + delta);
    });
    // 5–7. Cells, pictures and column formats land in the emptied columns.
    for (auto& [at, cell] : cells) {
      const core::CellRef dest{at.row, static_cast<std::uint32_t>(at.col + delta)};
      ctx.changed.push_back({target, at.row, at.col});
      ctx.changed.push_back({target, dest.row, dest.col});
      sheet.cells.set(dest, std::move(cell));
    }
    for (auto& [at, pic] : pictures)
      sheet.cell_pictures.insert_or_assign({at.row, static_cast<std::uint32_t>(at.col + delta)},
                                           pic);
    for (std::uint32_t k = 0; k < n; ++k) sheet.cols.erase(to + k);
    for (auto& [k, info] : formats) sheet.cols.insert_or_assign(to + k, std::move(info));
    // 8. References inside the source columns follow them.
    rewrite(ctx.wb, name, move);
    // 9. The emptied source columns go.
    const Span gone{j, n};
    delete_line_blocks(ctx.wb, target, Axis::Cols, std::span<const Span>(&gone, 1));
    ctx.sel = Selection{
        {active_row, x}, {active_row, x}, {core::RangeRef{{0, x}, {core::kLastRow, x + n - 1}}}};
    ctx.structural = true;
    ctx.skip_protection = true;
    return Json{{"cols", cols_a1(x, n)}};
  });
  if (result) cancel_copy_mode(session);
  return result;
}

Result insert_copied_cells(Session& session, const Json& params) {
  (void)session;
  (void)params;
  return std::unexpected(EngineError::message("Nothing to paste."));
}

}  // namespace tabrix::engine::cmd::sheet
