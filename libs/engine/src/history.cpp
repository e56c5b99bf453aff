#include "tabrix/engine/history.hpp"

#include <algorithm>

#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {
namespace {

constexpr std::uint64_t kEntryBase = 1'288;
constexpr std::uint64_t kSheetRecord = 1'248;

std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
}

std::uint64_t bytes_of(const model::SharedBytes& b) noexcept {
  return b ? b->size() : 0;
}

// The bytes of a shared block `mine` holds when `theirs` holds none of the same blocks.
template <class Obj, class Get>
std::uint64_t unshared_blocks(const std::vector<Obj>& mine, const std::vector<Obj>* theirs,
                              Get get) {
  std::uint64_t sum = 0;
  for (const Obj& o : mine) {
    const model::SharedBytes& block = get(o);
    if (!block) continue;
    bool shared = false;
    if (theirs)
      for (const Obj& t : *theirs)
        if (get(t).same(block)) {
          shared = true;
          break;
        }
    if (!shared) sum = sat_add(sum, bytes_of(block));
  }
  return sum;
}

// Picture and model bytes are shared between sheet copies; the cell store's measure does
// not see them, yet a step that restores a deleted picture keeps its whole file alive.
std::uint64_t object_bytes(const model::Sheet& mine, const model::Sheet* theirs) {
  std::uint64_t sum = 0;
  sum = sat_add(sum, unshared_blocks(mine.images, theirs ? &theirs->images : nullptr,
                                     [](const model::Image& i) -> const model::SharedBytes& {
                                       return i.data;
                                     }));
  sum = sat_add(sum, unshared_blocks(mine.models3d, theirs ? &theirs->models3d : nullptr,
                                     [](const model::Model3d& m) -> const model::SharedBytes& {
                                       return m.glb;
                                     }));
  sum = sat_add(sum, unshared_blocks(mine.models3d, theirs ? &theirs->models3d : nullptr,
                                     [](const model::Model3d& m) -> const model::SharedBytes& {
                                       return m.poster;
                                     }));
  return sum;
}

// What a value owns beyond its slot: text bytes, array elements.
std::uint64_t value_bytes(const core::Value& v) {
  if (v.is_text()) return v.as_text().size();
  if (!v.is_array()) return 0;
  std::uint64_t sum = 40;
  for (const core::Value& e : v.as_array().data()) sum = sat_add(sum, sat_add(24, value_bytes(e)));
  return sum;
}

// The external-data cache is copied with every workbook record, so each step holds its own
// copy of the cached responses and pictures. Measured directly rather than through the
// cache's validation, so that an entry breaking a rule still counts.
std::uint64_t cache_bytes(const model::Workbook& wb) {
  std::uint64_t sum = 0;
  for (const auto& entry : wb.external_data.entries) {
    sum = sat_add(sum, 64 + entry.request.function.size() + entry.provider.size());
    for (const core::Value& a : entry.request.arguments)
      sum = sat_add(sum, sat_add(24, value_bytes(a)));
    sum = sat_add(sum, value_bytes(entry.value));
    if (entry.image && entry.image->picture) {
      const model::CellPicture& p = *entry.image->picture;
      sum = sat_add(sum, p.data.size() + p.mime.size() + p.alt.size());
    }
  }
  return sum;
}

}  // namespace

std::uint64_t estimate_entry_bytes(const model::Workbook& entry,
                                   std::span<const SheetRef> current) {
  std::uint64_t total = kEntryBase;
  for (std::size_t i = 0; i < entry.sheets.size(); ++i) {
    const SheetRef& sheet = entry.sheets[i];
    // Same position first: sheets rarely move between two snapshots of one document.
    const bool shared = (i < current.size() && current[i].same(sheet)) ||
                        std::any_of(current.begin(), current.end(),
                                    [&](const SheetRef& c) { return c.same(sheet); });
    if (shared) continue;
    total = sat_add(total, kSheetRecord);
    const model::Sheet* other = i < current.size() ? current[i].get() : nullptr;
    static const model::CellStore empty;
    total = sat_add(total, sheet->cells.retained_bytes_against(other ? other->cells : empty));
    total = sat_add(total, object_bytes(*sheet, other));
  }
  return sat_add(total, cache_bytes(entry));
}

void push_entry(std::vector<HistoryEntry>& list, std::string label, WorkbookRef workbook,
                std::span<const SheetRef> current, Selection selection) {
  const std::uint64_t bytes = estimate_entry_bytes(*workbook, current);
  list.push_back(HistoryEntry{std::move(label), std::move(selection), std::move(workbook), bytes});
}

void push_history(std::vector<HistoryEntry>& list, std::string label, WorkbookRef workbook,
                  std::span<const SheetRef> current, Selection selection) {
  push_entry(list, std::move(label), std::move(workbook), current, std::move(selection));
  cap_history(list);
}

void cap_history_above(std::vector<HistoryEntry>& list, std::size_t keep) {
  keep = std::min(keep, list.size());
  std::uint64_t sum = 0;
  for (std::size_t i = keep; i < list.size(); ++i) sum = sat_add(sum, list[i].bytes);
  std::size_t drop = 0;
  std::size_t left = list.size() - keep;
  while (left > 1 && (left > kHistoryMaxEntries || sum > kHistoryMaxBytes)) {
    const std::uint64_t b = list[keep + drop].bytes;
    sum = b > sum ? 0 : sum - b;
    ++drop;
    --left;
  }
  // One erase, so trimming a long list is linear.
  if (drop > 0)
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(keep),
               list.begin() + static_cast<std::ptrdiff_t>(keep + drop));
}

void cap_history(std::vector<HistoryEntry>& list) {
  cap_history_above(list, 0);
}

std::string strip_ellipsis(std::string_view label) {
  constexpr std::string_view ellipsis = "\u2026";
  while (label.ends_with(ellipsis)) label.remove_suffix(ellipsis.size());
  return std::string(label);
}

}  // namespace tabrix::engine
