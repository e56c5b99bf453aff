// The five Clear commands share one handler: the kind names what goes. Comments and links
// are not cells, so the transaction's protection check cannot see them; they are checked
// here before anything changes.
#include <algorithm>
#include <nlohmann/json.hpp>

#include "tabrix/engine/cmd/edit_cell.hpp"
#include "tabrix/engine/cmd/edit_hooks.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/handlers.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::extra::cells {

bool is_checkbox_cell(const model::StyleTable& styles, const model::Sheet& sheet, std::uint32_t row,
                      std::uint32_t col) {
  return styles.get(sheet.style_id(row, col)).num_fmt.text() == "checkbox";
}

}  // namespace tabrix::engine::cmd::extra::cells

namespace tabrix::engine::cmd::edit {
namespace {

enum class Kind : std::uint8_t { All, Formats, Contents, Comments, Hyperlinks };

bool inside(core::RangeRef r, core::CellRef c) {
  return c.row >= r.start.row && c.row <= r.end.row && c.col >= r.start.col && c.col <= r.end.col;
}

bool in_sorted(const std::vector<std::uint32_t>& rows, std::uint32_t row) {
  return std::binary_search(rows.begin(), rows.end(), row);
}

// Whether a stored, visible cell of the target is a ticked checkbox: then Delete unticks all.
bool any_ticked(const model::Workbook& wb, const model::Sheet& sheet,
                const std::vector<core::RangeRef>& ranges) {
  for (const core::RangeRef r : ranges) {
    const std::vector<std::uint32_t> hidden = filtered_rows(sheet, r);
    for (const model::CellEntryView v : sheet.cells.iter_range(r))
      if (!in_sorted(hidden, v.at.row) && v.cell.value.is_bool() && v.cell.value.as_bool() &&
          extra::cells::is_checkbox_cell(wb.styles, sheet, v.at.row, v.at.col))
        return true;
  }
  return false;
}

template <class T>
std::optional<std::string> first_locked(const model::Workbook& wb, const model::Sheet& sheet,
                                        const core::CellMap<T>& map, core::RangeRef r,
                                        const std::vector<std::uint32_t>& hidden,
                                        const UnlockedRanges& unlocked) {
  for (const auto& [at, item] : map) {
    if (!inside(r, at) || in_sorted(hidden, at.row)) continue;
    if (!wb.styles.get(sheet.style_id(at.row, at.col)).protection.locked) continue;
    if (auto refusal = locked_cell_error(sheet, at.row, at.col, unlocked)) return refusal;
  }
  return std::nullopt;
}

template <class T>
void drop_entries(core::CellMap<T>& map, core::RangeRef r,
                  const std::vector<std::uint32_t>& hidden) {
  std::erase_if(
      map, [&](const auto& kv) { return inside(r, kv.first) && !in_sorted(hidden, kv.first.row); });
}

template <class T>
void report_entries(Ctx& ctx, std::size_t index, const core::CellMap<T>& map, core::RangeRef r,
                    const std::vector<std::uint32_t>& hidden) {
  for (auto it = map.lower_bound(core::CellRef{r.start.row, 0}); it != map.end(); ++it) {
    if (it->first.row > r.end.row) break;
    if (inside(r, it->first) && !in_sorted(hidden, it->first.row))
      ctx.changed.push_back({index, it->first.row, it->first.col});
  }
}

bool merge_holds_hidden(core::RangeRef m, const std::vector<std::uint32_t>& hidden) {
  const auto it = std::lower_bound(hidden.begin(), hidden.end(), m.start.row);
  return it != hidden.end() && *it <= m.end.row;
}

Result clear_range(Ctx& ctx, std::size_t index, core::RangeRef r, Kind kind, bool ticked) {
  const model::Sheet* read = ctx.wb.sheet(index);
  if (!read) return std::unexpected(EngineError::message("no such sheet"));
  const std::vector<std::uint32_t> hidden = filtered_rows(*read, r);
  std::vector<std::pair<core::CellRef, model::Cell>> taken;
  for (const model::CellEntryView v : read->cells.iter_range(r))
    if (!in_sorted(hidden, v.at.row)) {
      taken.emplace_back(v.at, v.cell);
      ctx.changed.push_back({index, v.at.row, v.at.col});
    }
  if (kind == Kind::Contents)
    for (auto& [at, c] : taken) {
      c.set_formula({});
      const bool box = ctx.wb.styles.get(c.style).num_fmt.text() == "checkbox";
      if (box && ticked) {
        c.value = core::Value::boolean(false);
        continue;
      }
      c.value = core::Value();
      c.set_rich_text({});
      c.set_rich_error({});
      if (box)
        c.style = ctx.wb.styles.derive(c.style, [](model::Style& s) {
          model::set_num_fmt(s, model::NumFmt::make("General"), 0);
        });
    }
  if (kind == Kind::All || kind == Kind::Comments)
    report_entries(ctx, index, read->comments, r, hidden);
  if (kind == Kind::All || kind == Kind::Hyperlinks)
    report_entries(ctx, index, read->hyperlinks, r, hidden);

  auto writable = ctx.sheet_mut(index);
  if (!writable) return std::unexpected(writable.error());
  model::Sheet& sheet = **writable;
  for (auto& [at, c] : taken) switch (kind) {
      case Kind::All:
        sheet.set_cell(at.row, at.col, model::Cell());
        break;
      case Kind::Formats:
        c.style = 0;
        c.set_rich_text({});
        sheet.cells.set(at, std::move(c));
        break;
      case Kind::Contents:
        sheet.set_cell(at.row, at.col, std::move(c));
        break;
      default:
        break;
    }
  if (kind == Kind::All || kind == Kind::Comments) drop_entries(sheet.comments, r, hidden);
  if (kind == Kind::All || kind == Kind::Hyperlinks) drop_entries(sheet.hyperlinks, r, hidden);
  if (kind == Kind::All || kind == Kind::Formats) {
    const std::size_t before = sheet.merges.size();
    std::erase_if(sheet.merges, [&](core::RangeRef m) {
      return inside(r, m.start) && inside(r, m.end) && !merge_holds_hidden(m, hidden);
    });
    // A removed merge can free the room a blocked spill was waiting for.
    if (sheet.merges.size() != before)
      for (const model::CellEntryView v : sheet.cells.iter_range(
               core::RangeRef{core::CellRef{0, 0}, core::CellRef{r.end.row, core::kLastCol}}))
        if (v.cell.value.is_error() && v.cell.value.as_error() == core::CellError::Spill)
          ctx.changed.push_back({index, v.at.row, v.at.col});
  }
  return Json();
}

Result clear(Session& session, const Json& params, Kind kind) {
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  auto ranges = target_ranges(session, params);
  if (!ranges) return std::unexpected(ranges.error());
  const DocState& d = **doc;
  const model::Workbook& wb = *d.workbook;
  bool ticked = false;
  if (const model::Sheet* s = wb.sheet(*sheet)) {
    if (kind == Kind::Contents) ticked = any_ticked(wb, *s, *ranges);
    if (s->protection && kind != Kind::Formats && kind != Kind::Contents)
      for (const core::RangeRef r : *ranges) {
        const std::vector<std::uint32_t> hidden = filtered_rows(*s, r);
        std::optional<std::string> refusal;
        if (kind != Kind::Hyperlinks)
          refusal = first_locked(wb, *s, s->comments, r, hidden, d.unlocked_ranges);
        if (!refusal && kind != Kind::Comments)
          refusal = first_locked(wb, *s, s->hyperlinks, r, hidden, d.unlocked_ranges);
        if (refusal) return std::unexpected(EngineError::message(std::move(*refusal)));
      }
  }
  const std::size_t index = *sheet;
  return tx::edit(session, [&](Ctx& ctx) -> Result {
    for (const core::RangeRef r : *ranges)
      if (Result done = clear_range(ctx, index, r, kind, ticked); !done) return done;
    return Json();
  });
}

}  // namespace

Result clear_all(Session& session, const Json& params) {
  return clear(session, params, Kind::All);
}
Result clear_formats(Session& session, const Json& params) {
  return clear(session, params, Kind::Formats);
}
Result clear_contents(Session& session, const Json& params) {
  return clear(session, params, Kind::Contents);
}
Result clear_comments(Session& session, const Json& params) {
  return clear(session, params, Kind::Comments);
}
Result clear_hyperlinks(Session& session, const Json& params) {
  return clear(session, params, Kind::Hyperlinks);
}

}  // namespace tabrix::engine::cmd::edit
