// Merging and unmerging. The sheet keeps nothing of a merge but its rectangle; merging
// empties the stored cells an area covers (never visiting empty positions), and the cells
// whose results may depend on the merge (spill anchors, "#SPILL!" formulas) are reported to
// the recalculation.
#include <nlohmann/json.hpp>
#include <set>

#include "format_internal.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::format {
namespace {

bool intersects(const core::RangeRef& a, const core::RangeRef& b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col &&
         b.start.col <= a.end.col;
}

// Empties the stored cells of `area` except those `keep` accepts: the value and formula go,
// the style stays (a cell left blank disappears), and so does any picture in the cell.
template <class Keep>
void empty_cells(model::Sheet& sheet, std::size_t sheet_index, core::RangeRef area, Keep&& keep,
                 std::vector<ChangedCell>& changed) {
  std::vector<core::CellRef> cells;
  for (const auto entry : sheet.cells.iter_range(area))
    if (!keep(entry.at)) cells.push_back(entry.at);
  for (const core::CellRef at : cells) {
    model::Cell emptied(core::Value(), sheet.cells.get(at)->style);
    sheet.cells.set(at, std::move(emptied));
    sheet.cell_pictures.erase(at);
    changed.push_back({sheet_index, at.row, at.col});
  }
}

// Spill anchors over each rectangle, and "#SPILL!" formulas from A1 to its far corner.
void report_spills(const model::Sheet& sheet, std::size_t sheet_index,
                   const std::vector<core::RangeRef>& rects, std::vector<ChangedCell>& changed) {
  if (rects.empty()) return;
  for (const core::RangeRef& r : rects)
    for (const auto& [anchor, covered] : sheet.spill_ranges)
      if (intersects(covered, r)) changed.push_back({sheet_index, anchor.row, anchor.col});
  core::CellRef far{0, 0};
  for (const core::RangeRef& r : rects) {
    far.row = std::max(far.row, r.end.row);
    far.col = std::max(far.col, r.end.col);
  }
  for (const auto entry : sheet.cells.iter_range({{0, 0}, far})) {
    const model::Cell& c = entry.cell;
    if (!c.has_formula() || !c.value.is_error() || c.value.as_error() != core::CellError::Spill)
      continue;
    for (const core::RangeRef& r : rects)
      if (entry.at.row <= r.end.row && entry.at.col <= r.end.col)
        changed.push_back({sheet_index, entry.at.row, entry.at.col});
  }
}

}  // namespace

Result merge(Session& session, const Json& params, std::string_view mode_text) {
  std::vector<core::RangeRef> ranges;
  // Merging and unmerging change how cells are formatted: refused like any formatting.
  auto sheet = writable_target(session, params, &ranges, nullptr);
  if (!sheet) return std::unexpected(sheet.error());
  const model::Sheet& current = *session.active_doc()->workbook->sheet(*sheet);
  std::string mode(mode_text);
  if (mode == "center" && !current.merges.empty()) {
    const std::set<core::RangeRef> existing(current.merges.begin(), current.merges.end());
    if (std::all_of(ranges.begin(), ranges.end(),
                    [&](const core::RangeRef& r) { return existing.contains(r); }))
      mode = "unmerge";
  }
  if (mode != "unmerge")
    for (const model::Table& table : current.tables)
      for (const core::RangeRef& r : ranges)
        if (intersects(table.range, r))
          return std::unexpected(EngineError::message("You can't merge cells in a table."));
  if (mode == "across") {
    std::uint64_t made = 0;
    for (const core::RangeRef& r : ranges)
      if (r.col_count() > 1) made += r.row_count();
    if (made > kMaxNewMerges)
      return std::unexpected(EngineError::message(
          "Merge Across makes at most 65,536 merged areas at once; select fewer rows."));
  }

  auto out = tx::edit(session, [&](Ctx& ctx) -> Result {
    auto target = ctx.sheet_mut(*sheet);
    if (!target) return std::unexpected(target.error());
    model::Sheet& sh = **target;
    std::vector<core::RangeRef> removed;
    for (const core::RangeRef& r : ranges) {
      // Every mode first takes away the merges the range touches, whole.
      auto kept = std::stable_partition(sh.merges.begin(), sh.merges.end(),
                                        [&](const core::RangeRef& m) { return !intersects(m, r); });
      removed.insert(removed.end(), kept, sh.merges.end());
      sh.merges.erase(kept, sh.merges.end());
      if (mode == "unmerge") continue;
      if (mode == "across") {
        if (r.col_count() < 2) continue;
        for (std::uint32_t row = r.start.row; row <= r.end.row; ++row)
          sh.merges.push_back({{row, r.start.col}, {row, r.end.col}});
        empty_cells(
            sh, *sheet, r, [&](core::CellRef at) { return at.col == r.start.col; }, ctx.changed);
        continue;
      }
      if (r.is_single_cell()) continue;
      sh.merges.push_back(r);
      if (r.row_count() * r.col_count() <= kMaxEmptiedArea)
        empty_cells(
            sh, *sheet, r, [&](core::CellRef at) { return at == r.start; }, ctx.changed);
    }
    std::vector<core::RangeRef> rects = ranges;
    rects.insert(rects.end(), removed.begin(), removed.end());
    report_spills(sh, *sheet, rects, ctx.changed);
    return Json(nullptr);
  });
  if (!out) return out;
  if (mode == "center") {
    auto centred =
        apply_style(session, params, [](model::Style& s) { s.align.h = model::HAlign::Center; });
    if (!centred) return centred;
  }
  return Json(nullptr);
}

}  // namespace tabrix::engine::cmd::format
