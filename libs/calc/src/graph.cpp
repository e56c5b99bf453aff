#include "tabrix/calc/graph.hpp"

#include <algorithm>
#include <bit>

namespace tabrix::calc {

namespace {

constexpr std::size_t kPendingLimit = 32;
constexpr std::uint32_t kWideColumns = 64;  // a difference of 64 columns or more is wide
constexpr std::uint64_t kCellScanThreshold = 4096;

}  // namespace

// --- Intervals -------------------------------------------------------------------------------

template <class P>
void Intervals<P>::build() {
  std::size_t p = 1;
  while (p < sorted.size()) p *= 2;
  max_end.assign(2 * p, 0);
  for (std::size_t i = 0; i < sorted.size(); ++i) max_end[p + i] = sorted[i].end;
  for (std::size_t k = p - 1; k >= 1; --k)
    max_end[k] = std::max(max_end[2 * k], max_end[2 * k + 1]);
  removed.assign(sorted.size(), 0);
  removed_count = 0;
}

template <class P>
void Intervals<P>::add(const Entry& e) {
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), e);
  if (it != sorted.end() && *it == e) {
    auto& flag = removed[static_cast<std::size_t>(it - sorted.begin())];
    if (flag) {
      flag = 0;
      --removed_count;
    }
    return;
  }
  pending.insert(e);
}

template <class P>
void Intervals<P>::erase(const Entry& e) {
  const auto it = std::lower_bound(sorted.begin(), sorted.end(), e);
  if (it != sorted.end() && *it == e) {
    auto& flag = removed[static_cast<std::size_t>(it - sorted.begin())];
    if (!flag) {
      flag = 1;
      ++removed_count;
    }
    return;
  }
  pending.erase(e);
}

template <class P>
bool Intervals<P>::settle() {
  if (pending.size() > kPendingLimit ||
      removed_count > std::max<std::size_t>(32, sorted.size() / 2)) {
    std::vector<Entry> next;
    next.reserve(sorted.size() - removed_count + pending.size());
    for (std::size_t i = 0; i < sorted.size(); ++i)
      if (!removed[i]) next.push_back(sorted[i]);
    next.insert(next.end(), pending.begin(), pending.end());
    std::stable_sort(next.begin(), next.end());
    next.erase(std::unique(next.begin(), next.end()), next.end());
    sorted = std::move(next);
    pending.clear();
    build();
  }
  return sorted.size() == removed_count && pending.empty();
}

template <class P>
std::size_t Intervals<P>::count_starting_by(std::uint32_t high) const noexcept {
  // Entries are ordered by start first, so the ones starting at or before `high` are a prefix.
  std::size_t lo = 0;
  std::size_t hi = sorted.size();
  while (lo < hi) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (sorted[mid].start <= high)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

template <class P>
template <class F>
void Intervals<P>::query(std::uint32_t low, std::uint32_t high, F&& visit) const {
  for (const Entry& e : pending)
    if (e.start <= high && e.end >= low) visit(e);
  const std::size_t f = count_starting_by(high);
  if (f == 0) return;
  walk(1, 0, leaves(), f, low, visit);
}

template <class P>
template <class F>
void Intervals<P>::walk(std::size_t k, std::size_t a, std::size_t b, std::size_t f,
                        std::uint32_t low, F& visit) const {
  if (a >= f || k >= max_end.size() || max_end[k] < low) return;
  if (b - a >= 2) {
    const std::size_t m = a + (b - a) / 2;
    walk(2 * k, a, m, f, low, visit);
    if (m < f) walk(2 * k + 1, m, b, f, low, visit);
    return;
  }
  if (a < sorted.size() && a < removed.size() && !removed[a] && sorted[a].end >= low)
    visit(sorted[a]);
}

template <class P>
template <class Accept, class F>
void Intervals<P>::query_untaken(std::uint32_t row, std::vector<std::uint8_t>& flags,
                                 Accept&& accept, F&& visit) const {
  for (const Entry& e : pending)
    if (e.start <= row && e.end >= row && accept(e)) visit(e);
  const std::size_t f = count_starting_by(row);
  if (f == 0) return;
  if (flags.size() != max_end.size()) flags.assign(max_end.size(), 0);
  walk_untaken(1, 0, leaves(), f, row, flags, accept, visit);
}

template <class P>
template <class Accept, class F>
bool Intervals<P>::walk_untaken(std::size_t k, std::size_t a, std::size_t b, std::size_t f,
                                std::uint32_t row, std::vector<std::uint8_t>& flags, Accept& accept,
                                F& visit) const {
  if (k >= flags.size() || flags[k]) return true;
  if (a >= f || k >= max_end.size() || max_end[k] < row) return false;
  if (b - a >= 2) {
    const std::size_t m = a + (b - a) / 2;
    const bool left = walk_untaken(2 * k, a, m, f, row, flags, accept, visit);
    const bool right = walk_untaken(2 * k + 1, m, b, f, row, flags, accept, visit);
    if (left && right) {
      flags[k] = 1;
      return true;
    }
    return false;
  }
  if (a >= sorted.size() || a >= removed.size()) return false;
  if (removed[a]) {
    flags[k] = 1;
    return true;
  }
  if (sorted[a].end < row || !accept(sorted[a])) return false;
  visit(sorted[a]);
  flags[k] = 1;
  return true;
}

template class Intervals<SheetCell>;
template class Intervals<WideDep>;

// --- Graph -----------------------------------------------------------------------------------

Graph::Entries Graph::entries(std::span<const Precedent> precedents) {
  Entries out;
  entries_into(precedents, out);
  return out;
}

void Graph::entries_into(std::span<const Precedent> precedents, Entries& out) {
  out.cells.clear();
  out.columns.clear();
  out.wide.clear();
  for (const Precedent& p : precedents) {
    const core::RangeRef& r = p.range;
    if (r.is_single_cell()) {
      out.cells.push_back({p.sheet, r.start});
    } else if (r.end.col - r.start.col >= kWideColumns) {
      out.wide.push_back(p);
    } else {
      for (std::uint32_t c = r.start.col;; ++c) {
        out.columns.push_back({p.sheet, c, r.start.row, r.end.row});
        if (c == r.end.col) break;
      }
    }
  }
  auto dedup = [](auto& v) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  };
  dedup(out.cells);
  dedup(out.columns);
  dedup(out.wide);
}

void Graph::insert(SheetCell cell, Node node) {
  remove(cell);
  insert_new(cell, std::move(node));
}

void Graph::insert_new(SheetCell cell, Node node) {
  entries_into(node.precedents, scratch_);
  add_entries(cell, node.is_volatile);
  nodes.insert_or_assign(cell, StoredNode(node));
}

void Graph::add_entries(SheetCell cell, bool is_volatile) {
  const Entries& e = scratch_;
  for (const SheetCell& c : e.cells) cell_dependents[c].add(cell);
  for (const ColumnSpan& s : e.columns) {
    const ColumnKey key{s.sheet, s.col};
    column_ranges[key].add({s.first_row, s.last_row, cell});
    unsettled_columns.insert(key);
  }
  for (const Precedent& w : e.wide) {
    wide_ranges[w.sheet].add(
        {w.range.start.row, w.range.end.row, WideDep{w.range.start.col, w.range.end.col, cell}});
    unsettled_sheets.insert(w.sheet);
  }
  if (is_volatile) volatile_cells.insert(cell);
}

void Graph::remove(SheetCell cell) {
  StoredNode node;
  if (!nodes.erase(cell, &node)) return;
  entries_into(node.precedents(), scratch_);
  const Entries& e = scratch_;
  for (const SheetCell& c : e.cells) {
    auto* set = cell_dependents.find(c);
    if (!set) continue;
    set->remove(cell);
    if (set->empty()) cell_dependents.erase(c);
  }
  for (const ColumnSpan& s : e.columns) {
    const ColumnKey key{s.sheet, s.col};
    auto* index = column_ranges.find(key);
    if (!index) continue;
    index->erase({s.first_row, s.last_row, cell});
    unsettled_columns.insert(key);
  }
  for (const Precedent& w : e.wide) {
    auto* index = wide_ranges.find(w.sheet);
    if (!index) continue;
    index->erase(
        {w.range.start.row, w.range.end.row, WideDep{w.range.start.col, w.range.end.col, cell}});
    unsettled_sheets.insert(w.sheet);
  }
  volatile_cells.erase(cell);
}

void Graph::settle() {
  FxSet<ColumnKey> columns;
  std::swap(columns, unsettled_columns);
  columns.for_each([&](const ColumnKey& key) {
    auto* index = column_ranges.find(key);
    if (index && index->settle()) column_ranges.erase(key);
  });
  FxSet<std::uint64_t> sheets;
  std::swap(sheets, unsettled_sheets);
  sheets.for_each([&](std::uint64_t sheet) {
    auto* index = wide_ranges.find(sheet);
    if (index && index->settle()) wide_ranges.erase(sheet);
  });
}

void Graph::dependents(SheetCell cell, std::vector<SheetCell>& out) const {
  if (const auto* set = cell_dependents.find(cell)) out.insert(out.end(), set->begin(), set->end());
  if (const auto* index = column_ranges.find({cell.sheet, cell.at.col}))
    index->query(cell.at.row, cell.at.row, [&](const auto& e) { out.push_back(e.payload); });
  if (const auto* wide = wide_ranges.find(cell.sheet))
    wide->query(cell.at.row, cell.at.row, [&](const auto& e) {
      if (e.payload.first_col <= cell.at.col && cell.at.col <= e.payload.last_col)
        out.push_back(e.payload.dep);
    });
}

void Graph::dependents_of_range(std::size_t sheet_index, core::RangeRef range,
                                std::vector<SheetCell>& out) const {
  const std::uint32_t sheet = SheetCell::sheet_key(sheet_index);
  const std::uint64_t cells = range.cell_count().value_or(UINT64_MAX);
  if (cells > kCellScanThreshold) {
    cell_dependents.for_each([&](const SheetCell& at, const DepSet& set) {
      if (at.sheet == sheet && at.at.row >= range.start.row && at.at.row <= range.end.row &&
          at.at.col >= range.start.col && at.at.col <= range.end.col)
        out.insert(out.end(), set.begin(), set.end());
    });
  } else {
    for (std::uint32_t r = range.start.row; r <= range.end.row; ++r) {
      for (std::uint32_t c = range.start.col; c <= range.end.col; ++c) {
        if (const auto* set = cell_dependents.find({sheet, {r, c}}))
          out.insert(out.end(), set->begin(), set->end());
        if (c == range.end.col) break;
      }
      if (r == range.end.row) break;
    }
  }
  auto take = [&](const auto& e) { out.push_back(e.payload); };
  if (column_ranges.size() < range.col_count()) {
    column_ranges.for_each([&](const ColumnKey& key, const Intervals<SheetCell>& index) {
      if (key.first == sheet && key.second >= range.start.col && key.second <= range.end.col)
        index.query(range.start.row, range.end.row, take);
    });
  } else {
    for (std::uint32_t c = range.start.col;; ++c) {
      if (const auto* index = column_ranges.find({sheet, c}))
        index->query(range.start.row, range.end.row, take);
      if (c == range.end.col) break;
    }
  }
  if (const auto* wide = wide_ranges.find(sheet))
    wide->query(range.start.row, range.end.row, [&](const auto& e) {
      if (e.payload.first_col <= range.end.col && e.payload.last_col >= range.start.col)
        out.push_back(e.payload.dep);
    });
}

void Graph::dependents_untaken(SheetCell cell, TakenMarks& marks,
                               std::vector<SheetCell>& out) const {
  if (const auto* set = cell_dependents.find(cell)) out.insert(out.end(), set->begin(), set->end());
  if (const auto* index = column_ranges.find({cell.sheet, cell.at.col})) {
    auto& flags = marks.columns[{cell.sheet, cell.at.col}];
    index->query_untaken(
        cell.at.row, flags, [](const auto&) { return true; },
        [&](const auto& e) { out.push_back(e.payload); });
  }
  if (const auto* wide = wide_ranges.find(cell.sheet)) {
    auto& flags = marks.sheets[cell.sheet];
    wide->query_untaken(
        cell.at.row, flags,
        [&](const auto& e) {
          return e.payload.first_col <= cell.at.col && cell.at.col <= e.payload.last_col;
        },
        [&](const auto& e) { out.push_back(e.payload.dep); });
  }
}

std::vector<Precedent> Graph::precedents_of(SheetCell cell) const {
  const StoredNode* node = nodes.find(cell);
  return node ? node->to_vector() : std::vector<Precedent>{};
}

// --- Stored forms ----------------------------------------------------------------------------

StoredNode::StoredNode(const Node& node) {
  assign(node.precedents, node.is_volatile);
}

StoredNode::StoredNode(const StoredNode& o) {
  assign(o.precedents(), o.is_volatile());
}

StoredNode::StoredNode(StoredNode&& o) noexcept : count_(o.count_) {
  std::memcpy(static_cast<void*>(this->inline_), o.inline_, sizeof inline_);
  o.count_ = 0;
}

StoredNode& StoredNode::operator=(const StoredNode& o) {
  if (this != &o) {
    StoredNode copy(o);
    *this = std::move(copy);
  }
  return *this;
}

StoredNode& StoredNode::operator=(StoredNode&& o) noexcept {
  if (this != &o) {
    release();
    count_ = o.count_;
    std::memcpy(static_cast<void*>(this->inline_), o.inline_, sizeof inline_);
    o.count_ = 0;
  }
  return *this;
}

void StoredNode::assign(std::span<const Precedent> p, bool is_volatile) {
  const auto n = static_cast<std::uint32_t>(p.size());
  if (n <= kInline) {
    std::copy(p.begin(), p.end(), inline_);
  } else {
    heap_ = new Precedent[n];
    std::copy(p.begin(), p.end(), heap_);
  }
  count_ = n | (is_volatile ? kVolatile : 0);
}

void StoredNode::release() noexcept {
  if ((count_ & ~kVolatile) > kInline) delete[] heap_;
  count_ = 0;
}

DepSet::DepSet(const DepSet& o) : n_(o.n_) {
  if (o.n_ <= 1) {
    one_ = o.one_;
    return;
  }
  auto* p = new SheetCell[std::bit_ceil(o.n_)];
  std::copy(o.begin(), o.end(), p);
  set_many(p);
}

DepSet::DepSet(DepSet&& o) noexcept : n_(o.n_) {
  one_ = o.one_;
  o.n_ = 0;
}

DepSet& DepSet::operator=(const DepSet& o) {
  if (this != &o) {
    DepSet copy(o);
    *this = std::move(copy);
  }
  return *this;
}

DepSet& DepSet::operator=(DepSet&& o) noexcept {
  if (this != &o) {
    release();
    n_ = o.n_;
    one_ = o.one_;
    o.n_ = 0;
  }
  return *this;
}

void DepSet::release() noexcept {
  if (n_ > 1) delete[] many();
  n_ = 0;
}

void DepSet::add(SheetCell c) {
  if (n_ == 0) {
    one_ = c;
  } else if (n_ == 1) {
    auto* p = new SheetCell[2];
    p[0] = one_;
    p[1] = c;
    set_many(p);
  } else {
    SheetCell* p = many();
    if (std::has_single_bit(n_)) {  // full: double the room
      auto* grown = new SheetCell[2 * std::size_t{n_}];
      std::copy(p, p + n_, grown);
      delete[] p;
      p = grown;
      set_many(p);
    }
    p[n_] = c;
  }
  ++n_;
}

void DepSet::remove(SheetCell c) {
  if (n_ == 0) return;
  if (n_ == 1) {
    if (one_ == c) n_ = 0;
    return;
  }
  SheetCell* p = many();
  SheetCell* hit = std::find(p, p + n_, c);
  if (hit == p + n_) return;
  *hit = p[n_ - 1];
  --n_;
  if (n_ == 1) {
    const SheetCell last = p[0];
    delete[] p;
    one_ = last;
  }
}

}  // namespace tabrix::calc
