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

namespace {

std::string_view g_paste_command = "edit.pasteSpecial";

const DocState* clipboard_source(const Session& s) {
  for (const DocState& d : s.docs)
    if (d.window_id == s.clipboard->window) return &d;
  return nullptr;
}

std::string rows_a1(std::uint32_t first, std::uint32_t last) {
  return fmt::format("{}:{}", first + 1, last + 1);
}

struct Steps {
  core::RangeRef inserted;
  Json value;
};

}  // namespace

std::string_view set_paste_command(std::string_view id) {
  return std::exchange(g_paste_command, id);
}

Result insert_copied_cells(Session& session, const Json& params) {
  if (!session.clipboard) return std::unexpected(EngineError::message("Nothing to paste."));
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  if (!session.active_doc()) return std::unexpected(EngineError::no_workbook());
  const std::size_t target = *index;
  auto at_param = cell_param_on(session, params, "at", target);
  if (!at_param) return std::unexpected(at_param.error());
  const DocState& d0 = *session.active_doc();
  const core::CellRef at = at_param->value_or(
      d0.selection.ranges.empty() ? d0.selection.active : d0.selection.ranges.back().start);
  std::string shift = "down";
  if (auto given = str_param(params, "shift")) {
    if (*given != "down" && *given != "right")
      return std::unexpected(bad("home.insertCopiedCells",
                                 fmt::format("unknown `shift`: {} (down or right)", *given)));
    shift = std::string(*given);
  }
  const Clipboard kept_clip = *session.clipboard;
  const core::RangeRef area{{kept_clip.mark[0], kept_clip.mark[1]},
                            {kept_clip.mark[2], kept_clip.mark[3]}};
  const core::RangeRef block = kept_clip.range;
  const bool whole_cols = area.start.row == 0 && area.end.row == core::kLastRow;
  const bool whole_rows = area.start.col == 0 && area.end.col == core::kLastCol;
  if (whole_cols && whole_rows)
    return std::unexpected(
        EngineError::message("The copy area is the whole sheet; there is no room to insert it."));
  const DocState* source = clipboard_source(session);
  const bool move = kept_clip.cut && source && source->doc_id == d0.doc_id;
  if (move && !whole_cols && !whole_rows)
    return std::unexpected(
        EngineError::message("Insert Cut Cells works on whole rows or columns; cut whole rows or "
                             "columns, or use Paste."));
  const std::size_t source_sheet = kept_clip.sheet;
  if (move && source_sheet == target &&
      ((whole_rows && area.start.row < at.row && at.row <= area.end.row) ||
       (whole_cols && area.start.col < at.col && at.col <= area.end.col)))
    return std::unexpected(
        EngineError::message("The cut rows or columns can't be inserted inside themselves."));

  const std::uint64_t window = d0.window_id;
  const WorkbookRef kept_workbook = d0.workbook;
  const Selection kept_selection = d0.selection;
  const std::size_t kept_undo = d0.undo.size();
  const bool grouped = session.in_group(window);

  auto steps = [&]() -> std::expected<Steps, EngineError> {
    Steps out;
    core::CellRef paste = at;
    std::uint32_t inserted_lines = 0;
    Result made;
    if (whole_cols) {
      inserted_lines = static_cast<std::uint32_t>(area.col_count());
      const std::uint32_t last = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(std::uint64_t{at.col} + inserted_lines - 1, core::kLastCol));
      made = session.execute_input(
          "home.insertColumns",
          Json{{"cols", cols_a1(at.col, last - at.col + 1)}, {"sheet", target}});
      out.inserted = {{0, at.col}, {core::kLastRow, last}};
      paste = {block.start.row,
               at.col + (block.start.col > area.start.col ? block.start.col - area.start.col : 0)};
    } else if (whole_rows) {
      inserted_lines = static_cast<std::uint32_t>(area.row_count());
      const std::uint32_t last = static_cast<std::uint32_t>(
          std::min<std::uint64_t>(std::uint64_t{at.row} + inserted_lines - 1, core::kLastRow));
      made = session.execute_input("home.insertRows",
                                   Json{{"rows", rows_a1(at.row, last)}, {"sheet", target}});
      out.inserted = {{at.row, 0}, {last, core::kLastCol}};
      paste = {at.row + (block.start.row > area.start.row ? block.start.row - area.start.row : 0),
               block.start.col};
    } else {
      const std::uint64_t last_row = std::uint64_t{at.row} + block.row_count() - 1;
      const std::uint64_t last_col = std::uint64_t{at.col} + block.col_count() - 1;
      if (last_row > core::kLastRow || last_col > core::kLastCol)
        return std::unexpected(
            EngineError::message("The copied cells don't fit on the sheet at this position."));
      out.inserted = {at,
                      {static_cast<std::uint32_t>(last_row), static_cast<std::uint32_t>(last_col)}};
      made = session.execute_input(
          "home.insertCells",
          Json{{"range", out.inserted.a1()}, {"shift", shift}, {"sheet", target}});
    }
    if (!made) return std::unexpected(made.error());
    // The paste reads the clipboard as the insertion left the source.
    Clipboard clip = kept_clip;
    if (move) {
      if (source_sheet == target) {
        auto push = [&](core::RangeRef& r) {
          const std::uint64_t limit_row = core::kLastRow;
          const std::uint64_t limit_col = core::kLastCol;
          if (whole_rows && area.start.row >= at.row) {
            r.start.row = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(r.start.row + std::uint64_t{inserted_lines}, limit_row));
            r.end.row = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(r.end.row + std::uint64_t{inserted_lines}, limit_row));
          }
          if (whole_cols && area.start.col >= at.col) {
            r.start.col = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(r.start.col + std::uint64_t{inserted_lines}, limit_col));
            r.end.col = static_cast<std::uint32_t>(
                std::min<std::uint64_t>(r.end.col + std::uint64_t{inserted_lines}, limit_col));
          }
        };
        core::RangeRef moved_area = area;
        push(moved_area);
        push(clip.range);
        clip.mark[0] = moved_area.start.row;
        clip.mark[1] = moved_area.start.col;
        clip.mark[2] = moved_area.end.row;
        clip.mark[3] = moved_area.end.col;
      }
      clip.workbook = session.active_doc()->workbook;
    }
    session.clipboard = clip;
    auto pasted = session.execute_input(
        g_paste_command, Json{{"what", "all"}, {"at", paste.a1()}, {"sheet", target}});
    if (!pasted) return std::unexpected(pasted.error());
    out.value = std::move(*pasted);
    if (move) {
      const core::RangeRef gone{{clip.mark[0], clip.mark[1]}, {clip.mark[2], clip.mark[3]}};
      Result deleted =
          whole_rows
              ? session.execute_input(
                    "home.deleteRows",
                    Json{{"rows", rows_a1(gone.start.row, gone.end.row)}, {"sheet", source_sheet}})
              : session.execute_input(
                    "home.deleteColumns",
                    Json{{"cols",
                          cols_a1(gone.start.col, static_cast<std::uint32_t>(gone.col_count()))},
                         {"sheet", source_sheet}});
      if (!deleted) return std::unexpected(deleted.error());
      if (source_sheet == target) {
        auto back = [](std::uint32_t& v, std::uint64_t n) {
          v = static_cast<std::uint32_t>(v >= n ? v - n : 0);
        };
        if (whole_rows && gone.end.row < out.inserted.start.row) {
          back(out.inserted.start.row, gone.row_count());
          back(out.inserted.end.row, gone.row_count());
        }
        if (whole_cols && gone.end.col < out.inserted.start.col) {
          back(out.inserted.start.col, gone.col_count());
          back(out.inserted.end.col, gone.col_count());
        }
      }
    }
    return out;
  };

  auto done = steps();
  auto i = session.doc_index(window);
  if (!i) return done ? Result(std::move(done->value)) : std::unexpected(done.error());
  DocState& doc = session.docs[*i];
  // The steps' own undo entries fold into the one this command leaves.
  if (!grouped && doc.undo.size() > kept_undo)
    doc.undo.erase(doc.undo.begin() + static_cast<std::ptrdiff_t>(kept_undo), doc.undo.end());
  if (!done) {
    doc.workbook = kept_workbook;
    doc.selection = kept_selection;
    doc.calc->rebuild(*doc.workbook);
    session.clipboard = kept_clip;
    return std::unexpected(done.error());
  }
  doc.selection = Selection{done->inserted.start, done->inserted.start, {done->inserted}};
  cancel_copy_mode(session);
  return std::move(done->value);
}

}  // namespace tabrix::engine::cmd::sheet
