#include "tabrix/calc/host.hpp"

#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc {

void Host::note_external(std::size_t, std::uint32_t, std::uint32_t, const model::ExternalRequest&) {
}

void Host::note_picture(std::size_t, std::uint32_t, std::uint32_t, std::optional<Picture>) {}

std::optional<Picture> Host::picture(std::size_t sheet, std::uint32_t row, std::uint32_t col) {
  const model::Sheet* s = workbook().sheet(sheet);
  if (!s) return std::nullopt;
  const auto it = s->cell_pictures.find(core::CellRef{row, col});
  if (it == s->cell_pictures.end()) return std::nullopt;
  return Picture{it->second, std::nullopt};
}

std::optional<core::RangeRef> Host::spill_range(std::size_t sheet, std::uint32_t row,
                                                std::uint32_t col) {
  const model::Sheet* s = workbook().sheet(sheet);
  if (!s) return std::nullopt;
  const auto it = s->spill_ranges.find(core::CellRef{row, col});
  if (it == s->spill_ranges.end()) return std::nullopt;
  return it->second;
}

std::vector<core::Value> Host::range_values(std::size_t sheet, core::RangeRef range) {
  const std::size_t cols = range.col_count();
  std::vector<core::Value> out(range.row_count() * cols);
  const model::Sheet* s = workbook().sheet(sheet);
  if (!s) return out;
  auto index = [&](core::CellRef at) {
    return std::size_t{at.row - range.start.row} * cols + (at.col - range.start.col);
  };
  for (const auto& entry : s->cells.iter_range(range)) out[index(entry.at)] = entry.cell.value;
  // Values under spills live beside the store; the sheet decides which one shows.
  for (auto it = s->spill_values.lower_bound(range.start);
       it != s->spill_values.end() && it->first.row <= range.end.row; ++it) {
    const core::CellRef at = it->first;
    if (at.col < range.start.col || at.col > range.end.col) continue;
    out[index(at)] = s->value(at.row, at.col);
  }
  return out;
}

std::optional<core::Value> Host::range_array(std::size_t, core::RangeRef) {
  return std::nullopt;
}

NonemptyBounds Host::range_nonempty_bounds(std::size_t, core::RangeRef) {
  return {};
}

std::optional<core::RangeRef> Host::used_range(std::size_t sheet) {
  const model::Sheet* s = workbook().sheet(sheet);
  if (!s) return std::nullopt;
  return s->used_range();
}

bool Host::visit_range(std::size_t, core::RangeRef, RangeVisitor) {
  return false;
}

std::optional<RangeSum> Host::range_sum(std::size_t, core::RangeRef) {
  return std::nullopt;
}

std::optional<RunningTotal> Host::range_sum_parts(std::size_t, core::RangeRef) {
  return std::nullopt;
}

std::uintptr_t Host::stack_top() {
  return 0;
}

}  // namespace tabrix::calc
