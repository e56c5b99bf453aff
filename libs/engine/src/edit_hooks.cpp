#include "tabrix/engine/cmd/edit_hooks.hpp"

#include <algorithm>

#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::insert::table_edit {

bool occupied(const model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  const core::CellRef at{row, col};
  if (const model::Cell* c = sheet.cells.get(at))
    if (!c->value.is_empty() || c->has_extras()) return true;
  return sheet.cell_pictures.contains(at) || sheet.comments.contains(at) ||
         sheet.hyperlinks.contains(at);
}

namespace adjacent {
namespace {
// Tables do not grow from entry until the table commands supply the rule.
std::expected<void, EngineError> no_growth(model::Workbook&, std::size_t, std::uint32_t,
                                           std::uint32_t) {
  return {};
}
GrowFn grow_fn = no_growth;
}  // namespace

std::expected<void, EngineError> grow(model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                                      std::uint32_t col) {
  return grow_fn(wb, sheet, row, col);
}

GrowFn set_grow(GrowFn fn) noexcept {
  return std::exchange(grow_fn, fn ? fn : no_growth);
}
}  // namespace adjacent

}  // namespace tabrix::engine::cmd::insert::table_edit

namespace tabrix::engine::cmd::data::filter {

void grow_autofilter(model::Sheet& sheet, std::uint32_t row, std::uint32_t col) {
  if (!sheet.autofilter) return;
  core::RangeRef& range = sheet.autofilter->range;
  if (row != std::uint64_t{range.end.row} + 1 || col < range.start.col || col > range.end.col)
    return;
  const model::Cell* c = sheet.cells.get(row, col);
  if (!c || (c->value.is_empty() && !c->has_formula())) return;
  if (std::any_of(sheet.tables.begin(), sheet.tables.end(),
                  [&](const model::Table& t) { return t.range == range; }))
    return;
  range.end.row = row;
}

}  // namespace tabrix::engine::cmd::data::filter

namespace tabrix::engine::cmd::extra::window {

void keep_watch_list(const model::Workbook& previous, core::Shared<model::Workbook>& current) {
  constexpr std::string_view kWatch = "_pv_watch";
  auto find = [&](const model::Workbook& wb) -> const model::DefinedName* {
    for (const model::DefinedName& n : wb.names)
      if (n.name == kWatch && !n.scope) return &n;
    return nullptr;
  };
  const model::DefinedName* kept = find(previous);
  const model::DefinedName* now = find(*current);
  if ((!kept && !now) || (kept && now && *kept == *now)) return;
  std::optional<model::DefinedName> carried;
  if (kept) carried = *kept;
  std::vector<model::DefinedName>& names = current.make_mut().names;
  auto it = std::find_if(names.begin(), names.end(),
                         [&](const model::DefinedName& n) { return n.name == kWatch && !n.scope; });
  if (it != names.end()) {
    if (carried)
      *it = std::move(*carried);
    else
      names.erase(it);
  } else if (carried) {
    names.push_back(std::move(*carried));
  }
}

}  // namespace tabrix::engine::cmd::extra::window
