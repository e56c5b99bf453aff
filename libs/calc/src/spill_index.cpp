#include "tabrix/calc/spill_index.hpp"

#include <algorithm>

namespace tabrix::calc {

namespace {

constexpr std::uint64_t kLargeTiles = 1024;

std::uint32_t saturating_end(std::uint32_t start, std::uint64_t count) noexcept {
  const std::uint64_t n = count == 0 ? 1 : count;
  const std::uint64_t end = std::uint64_t{start} + n - 1;
  return end > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(end);
}

template <class F>
void each_tile(const core::RangeRef& r, F&& f) {
  for (std::uint32_t tr = r.start.row >> 4;; ++tr) {
    for (std::uint32_t tc = r.start.col >> 4;; ++tc) {
      f(std::pair{tr, tc});
      if (tc == r.end.col >> 4) break;
    }
    if (tr == r.end.row >> 4) break;
  }
}

}  // namespace

std::uint64_t tile_count(const core::RangeRef& r) noexcept {
  const std::uint32_t rows = (r.end.row >> 4) - (r.start.row >> 4) + 1;
  const std::uint32_t cols = (r.end.col >> 4) - (r.start.col >> 4) + 1;
  return std::uint64_t{rows} * cols;
}

core::RangeRef spill_rect(core::CellRef anchor, std::uint64_t rows, std::uint64_t cols) noexcept {
  return {anchor, {saturating_end(anchor.row, rows), saturating_end(anchor.col, cols)}};
}

const SpillArea& SpillIndex::insert_rect(std::size_t sheet, core::CellRef anchor,
                                         core::RangeRef rect, bool empty) {
  remove(sheet, anchor);
  SheetAreas& s = sheets_[SheetCell::sheet_key(sheet)];
  if (tile_count(rect) > kLargeTiles) {
    s.large.push_back(anchor);
  } else {
    each_tile(rect, [&](auto tile) { s.tiles[tile].push_back(anchor); });
  }
  auto [area, made] = s.areas.try_emplace(anchor, SpillArea{rect, empty});
  if (!made) *area = SpillArea{rect, empty};
  return *area;
}

const SpillArea& SpillIndex::insert(std::size_t sheet, core::CellRef anchor, std::uint64_t rows,
                                    std::uint64_t cols) {
  return insert_rect(sheet, anchor, spill_rect(anchor, rows, cols), rows == 0 || cols == 0);
}

void SpillIndex::remove(std::size_t sheet, core::CellRef anchor) {
  SheetAreas* s = sheets_.find(SheetCell::sheet_key(sheet));
  if (!s) return;
  SpillArea area;
  if (!s->areas.erase(anchor, &area)) return;
  if (tile_count(area.rect) > kLargeTiles) {
    std::erase(s->large, anchor);
    return;
  }
  each_tile(area.rect, [&](auto tile) {
    auto* list = s->tiles.find(tile);
    if (!list) return;
    std::erase(*list, anchor);
    if (list->empty()) s->tiles.erase(tile);
  });
}

std::optional<SpillArea> SpillIndex::area(std::size_t sheet, core::CellRef anchor) const {
  const SheetAreas* s = this->sheet(sheet);
  if (!s) return std::nullopt;
  const SpillArea* a = s->areas.find(anchor);
  if (!a) return std::nullopt;
  return *a;
}

void SpillIndex::meeting(std::size_t sheet, core::RangeRef range,
                         std::vector<core::CellRef>& out) const {
  out.clear();
  const SheetAreas* s = this->sheet(sheet);
  if (!s) return;
  const std::uint64_t t = tile_count(range);
  if (t > 4 * static_cast<std::uint64_t>(s->areas.size()) + 16) {
    s->areas.for_each([&](const core::CellRef& anchor, const SpillArea& a) {
      if (meets(a.rect, range)) out.push_back(anchor);
    });
  } else {
    auto test = [&](const core::CellRef& anchor) {
      const SpillArea* a = s->areas.find(anchor);
      if (a && meets(a->rect, range)) out.push_back(anchor);
    };
    each_tile(range, [&](auto tile) {
      if (const auto* list = s->tiles.find(tile))
        for (const core::CellRef& anchor : *list) test(anchor);
    });
    for (const core::CellRef& anchor : s->large) test(anchor);
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

bool indexing_pays(std::span<const core::RangeRef> areas, std::uint64_t lookups) noexcept {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(lookups, static_cast<std::uint64_t>(areas.size()), &product))
    product = UINT64_MAX;
  const std::uint64_t budget = product / 16;
  std::uint64_t total = 0;
  for (const core::RangeRef& r : areas) {
    const std::uint64_t t = tile_count(r);
    if (t > kLargeTiles) continue;
    if (__builtin_add_overflow(total, t, &total)) total = UINT64_MAX;
    if (total > budget) return false;
  }
  return true;
}

}  // namespace tabrix::calc
