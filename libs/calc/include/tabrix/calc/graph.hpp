#pragma once
// One document's formula dependency graph.
//
// Each formula cell keeps the list of areas its formula reads (its precedents), and the
// reverse direction is indexed so that "which formulas read this cell, or anything in this
// range" is answered without looking at every formula:
//   - single cells in a hash table from cell to the formulas naming it;
//   - a range of at most 64 columns once per column, as a row span in that column's
//     interval index, so a column query sees only the spans of its own column;
//   - a range of 65 columns or more once, with its column bounds, in its sheet's wide index.
//
// An interval index (`Intervals`) is a sorted array with a static max-end tree: a query
// visits O(log n + k) tree nodes. Additions wait in a small ordered set and removals are
// flags, so an edit costs a few lookups; `settle` rebuilds an index in one sort once
// enough has changed (more than 32 additions, or more removals than max(32, half the
// entries)). Queries read both the settled and the pending parts.
//
// Query results come in no guaranteed order and may name a formula more than once (once
// per precedent piece that matches); callers that need a set deduplicate. No locks: insert,
// remove and settle need exclusive access; the queries only read (the untaken query also
// writes the caller's marks) and may run on several threads at once.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <set>
#include <span>
#include <vector>

#include "tabrix/calc/fx_map.hpp"
#include "tabrix/core/addr.hpp"

namespace tabrix::calc {

// An area a formula reads: a sheet index and a rectangle with ordered corners.
struct Precedent {
  std::uint32_t sheet = 0;
  core::RangeRef range;

  friend constexpr bool operator==(const Precedent&, const Precedent&) = default;
  friend constexpr auto operator<=>(const Precedent&, const Precedent&) = default;
};

struct Node {
  std::vector<Precedent> precedents;  // in the order the scan found them, duplicates kept
  bool is_volatile = false;
};

// A node as the graph keeps it: up to two precedents (the usual formula) inside the entry,
// more in one array of their own. Keeps a formula of two precedents within a few dozen
// bytes beside its key.
class StoredNode {
 public:
  StoredNode() noexcept {}
  explicit StoredNode(const Node& node);
  StoredNode(const StoredNode& o);
  StoredNode(StoredNode&& o) noexcept;
  StoredNode& operator=(const StoredNode& o);
  StoredNode& operator=(StoredNode&& o) noexcept;
  ~StoredNode() { release(); }

  bool is_volatile() const noexcept { return (count_ & kVolatile) != 0; }
  std::span<const Precedent> precedents() const noexcept {
    const std::uint32_t n = count_ & ~kVolatile;
    return {n <= kInline ? inline_ : heap_, n};
  }
  std::vector<Precedent> to_vector() const {
    const auto p = precedents();
    return {p.begin(), p.end()};
  }

 private:
  static constexpr std::uint32_t kInline = 2;
  static constexpr std::uint32_t kVolatile = 0x80000000U;
  void assign(std::span<const Precedent> p, bool is_volatile);
  void release() noexcept;

  std::uint32_t count_ = 0;  // precedents; the top bit marks a volatile formula
  union {
    Precedent inline_[kInline];
    Precedent* heap_;
  };
};

// The formulas naming one cell: one held inside the entry (the usual case), more in an
// array of their own. Order is not kept.
class DepSet {
 public:
  DepSet() noexcept = default;
  DepSet(const DepSet& o);
  DepSet(DepSet&& o) noexcept;
  DepSet& operator=(const DepSet& o);
  DepSet& operator=(DepSet&& o) noexcept;
  ~DepSet() { release(); }

  bool empty() const noexcept { return n_ == 0; }
  std::uint32_t size() const noexcept { return n_; }
  const SheetCell* begin() const noexcept { return n_ <= 1 ? &one_ : many(); }
  const SheetCell* end() const noexcept { return begin() + n_; }
  void add(SheetCell c);
  void remove(SheetCell c);

 private:
  SheetCell* many() const noexcept {
    SheetCell* p;
    std::memcpy(&p, &one_, sizeof p);
    return p;
  }
  void set_many(SheetCell* p) noexcept { std::memcpy(static_cast<void*>(&one_), &p, sizeof p); }
  void release() noexcept;

  std::uint32_t n_ = 0;
  // The one dependent, or (from two on) the bytes of a pointer to an array of room
  // bit_ceil(n_).
  SheetCell one_{};
};

// The payload of a wide-index entry: the column bounds of the range and the formula.
struct WideDep {
  std::uint32_t first_col = 0;
  std::uint32_t last_col = 0;
  SheetCell dep;

  friend constexpr bool operator==(const WideDep&, const WideDep&) = default;
  friend constexpr auto operator<=>(const WideDep&, const WideDep&) = default;
};

template <class P>
struct IntervalEntry {
  std::uint32_t start = 0;
  std::uint32_t end = 0;
  P payload{};

  friend constexpr bool operator==(const IntervalEntry&, const IntervalEntry&) = default;
  friend constexpr auto operator<=>(const IntervalEntry&, const IntervalEntry&) = default;
};

// One interval index over rows.
template <class P>
class Intervals {
 public:
  using Entry = IntervalEntry<P>;

  std::vector<Entry> sorted;
  std::vector<std::uint8_t> removed;
  std::vector<std::uint32_t> max_end;  // 2P elements; node 1 is the root
  std::size_t removed_count = 0;
  std::set<Entry> pending;

  Intervals() { build(); }

  // Adds an entry (reviving a removed sorted one when it is there).
  void add(const Entry& e);
  // Removes an entry (a flag when it is sorted).
  void erase(const Entry& e);
  // Rebuilds when past the thresholds; true when the index holds no live entry afterwards.
  bool settle();
  bool has_live() const noexcept { return removed_count < sorted.size() || !pending.empty(); }

  // Calls `visit(const Entry&)` for every live entry with start <= high and end >= low:
  // pending ones first, then sorted ones in ascending position.
  template <class F>
  void query(std::uint32_t low, std::uint32_t high, F&& visit) const;

  // The untaken walk (see `Graph::dependents_untaken`): `accept(const Entry&)` tells whether
  // a sorted entry matches beyond its rows and is visited.
  template <class Accept, class F>
  void query_untaken(std::uint32_t row, std::vector<std::uint8_t>& flags, Accept&& accept,
                     F&& visit) const;

  std::size_t leaves() const noexcept { return max_end.size() / 2; }

 private:
  void build();
  std::size_t count_starting_by(std::uint32_t high) const noexcept;
  template <class F>
  void walk(std::size_t k, std::size_t a, std::size_t b, std::size_t f, std::uint32_t low,
            F& visit) const;
  template <class Accept, class F>
  bool walk_untaken(std::size_t k, std::size_t a, std::size_t b, std::size_t f, std::uint32_t row,
                    std::vector<std::uint8_t>& flags, Accept& accept, F& visit) const;
};

// Scratch of one dirty-closure computation: which index entries were already reported.
struct TakenMarks {
  FxMap<std::pair<std::uint32_t, std::uint32_t>, std::vector<std::uint8_t>> columns;
  FxMap<std::uint64_t, std::vector<std::uint8_t>> sheets;
};

class Graph {
 public:
  // The three kinds of index entry one precedent list gives.
  struct ColumnSpan {
    std::uint32_t sheet;
    std::uint32_t col;
    std::uint32_t first_row;
    std::uint32_t last_row;
    friend constexpr bool operator==(const ColumnSpan&, const ColumnSpan&) = default;
    friend constexpr auto operator<=>(const ColumnSpan&, const ColumnSpan&) = default;
  };
  struct Entries {
    std::vector<SheetCell> cells;
    std::vector<ColumnSpan> columns;
    std::vector<Precedent> wide;
  };
  using ColumnKey = std::pair<std::uint32_t, std::uint32_t>;  // (sheet, column)

  FxMap<SheetCell, StoredNode> nodes;
  FxMap<SheetCell, DepSet> cell_dependents;
  FxMap<ColumnKey, Intervals<SheetCell>> column_ranges;
  FxMap<std::uint64_t, Intervals<WideDep>> wide_ranges;
  FxSet<SheetCell> volatile_cells;
  FxSet<ColumnKey> unsettled_columns;
  FxSet<std::uint64_t> unsettled_sheets;

  void insert(SheetCell cell, Node node);
  // `insert` of a cell known to have no node (a graph being built from scratch).
  void insert_new(SheetCell cell, Node node);
  void remove(SheetCell cell);
  void settle();

  void dependents(SheetCell cell, std::vector<SheetCell>& out) const;
  void dependents_of_range(std::size_t sheet, core::RangeRef range,
                           std::vector<SheetCell>& out) const;
  void dependents_untaken(SheetCell cell, TakenMarks& marks, std::vector<SheetCell>& out) const;
  std::vector<Precedent> precedents_of(SheetCell cell) const;

  static Entries entries(std::span<const Precedent> precedents);

 private:
  void add_entries(SheetCell cell, bool is_volatile);
  static void entries_into(std::span<const Precedent> precedents, Entries& out);
  // Reused by every insert and removal, so a formula's entries cost no allocation.
  Entries scratch_;
};

}  // namespace tabrix::calc
