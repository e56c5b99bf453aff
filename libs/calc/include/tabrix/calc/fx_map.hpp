#pragma once
// The hash tables of recalculation: a multiply-rotate hash and one open-addressing table.
//
// A recalculation keys millions of entries by cell: the dependency graph, the results of a
// pass, the sets of cells under way. Node-based tables would pay one allocation and two
// pointers per entry, which is both the time and the memory budget of a formula. So keys and
// values sit in one array probed linearly, each slot holding its occupancy flag in the
// padding after its key (one cache line per probe); a removal shifts the following entries
// back instead of leaving tombstones, so lookups never slow down as entries come and go. The hash
// is cheap (one multiply per field) and its high bits pick the slot, which is where a
// multiplicative hash keeps its entropy.
//
// Iteration follows the slots, so its order is arbitrary and changes as the table grows.
// References and pointers to entries are invalidated by every insertion and removal.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"

namespace tabrix::calc {

// Mixes key fields in field order: state = (rotl(state, 5) ^ field) * 0x517CC1B727220A95.
struct FxHasher {
  std::uint64_t state = 0;
  void add(std::uint64_t field) noexcept {
    state = (std::rotl(state, 5) ^ field) * 0x517CC1B727220A95ULL;
  }
};

// A cell of a workbook: the sheet's index in the sheet list and its position. The index is
// kept in 32 bits, which every real sheet list fits; indexes beyond it fold onto one value
// that no sheet has (see `SheetCell::of`).
struct SheetCell {
  std::uint32_t sheet = 0;
  core::CellRef at;

  static constexpr std::uint32_t kNoSheet = UINT32_MAX;
  static constexpr std::uint32_t sheet_key(std::size_t sheet) noexcept {
    return sheet >= kNoSheet ? kNoSheet : static_cast<std::uint32_t>(sheet);
  }
  static constexpr SheetCell of(std::size_t sheet, core::CellRef at) noexcept {
    return {sheet_key(sheet), at};
  }
  static constexpr SheetCell of(std::size_t sheet, std::uint32_t row, std::uint32_t col) noexcept {
    return {sheet_key(sheet), {row, col}};
  }

  friend constexpr bool operator==(const SheetCell&, const SheetCell&) = default;
  // Sheet, then row, then column: the order of every list of cells.
  friend constexpr auto operator<=>(const SheetCell&, const SheetCell&) = default;
};

struct FxHash {
  std::uint64_t operator()(std::uint64_t v) const noexcept {
    FxHasher h;
    h.add(v);
    return h.state;
  }
  std::uint64_t operator()(const SheetCell& c) const noexcept {
    FxHasher h;
    h.add(c.sheet);
    h.add(c.at.row);
    h.add(c.at.col);
    return h.state;
  }
  std::uint64_t operator()(const core::CellRef& c) const noexcept {
    FxHasher h;
    h.add(c.row);
    h.add(c.col);
    return h.state;
  }
  template <class A, class B>
  std::uint64_t operator()(const std::pair<A, B>& p) const noexcept {
    FxHasher h;
    h.add(static_cast<std::uint64_t>(p.first));
    h.add(static_cast<std::uint64_t>(p.second));
    return h.state;
  }
};

template <class K, class V>
class FxMap {
  // The occupancy flag sits in the padding after the key, so a probe reads one slot.
  struct Slot {
    K first{};
    bool full = false;
    union {
      V second;
    };
    Slot() noexcept {}  // NOLINT: the value is made only when the slot is filled
    ~Slot() {}
  };

 public:
  FxMap() noexcept = default;
  FxMap(const FxMap& o) { copy_from(o); }
  FxMap(FxMap&& o) noexcept { steal(o); }
  FxMap& operator=(const FxMap& o) {
    if (this != &o) {
      FxMap tmp(o);
      swap(tmp);
    }
    return *this;
  }
  FxMap& operator=(FxMap&& o) noexcept {
    if (this != &o) {
      destroy();
      steal(o);
    }
    return *this;
  }
  ~FxMap() { destroy(); }

  void swap(FxMap& o) noexcept {
    std::swap(slots_, o.slots_);
    std::swap(size_, o.size_);
    std::swap(cap_, o.cap_);
    std::swap(shift_, o.shift_);
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  // Heap bytes held by the table itself (not by the values' own allocations).
  std::size_t table_bytes() const noexcept { return cap_ * sizeof(Slot); }

  void clear() noexcept { destroy(); }
  // Room for `n` entries without growing.
  void reserve(std::size_t n) {
    std::size_t want = 8;
    while (want - want / 8 < n) want *= 2;
    if (want > cap_) rehash(want);
  }

  V* find(const K& k) noexcept {
    if (size_ == 0) return nullptr;
    for (std::size_t i = home(k);; i = (i + 1) & (cap_ - 1)) {
      if (!slots_[i].full) return nullptr;
      if (slots_[i].first == k) return &slots_[i].second;
    }
  }
  const V* find(const K& k) const noexcept { return const_cast<FxMap*>(this)->find(k); }
  bool contains(const K& k) const noexcept { return find(k) != nullptr; }

  // The value under `k`, made from `args` when absent; the flag tells whether it was made.
  template <class... Args>
  std::pair<V*, bool> try_emplace(const K& k, Args&&... args) {
    if (size_ + 1 > cap_ - cap_ / 8) rehash(cap_ == 0 ? 8 : cap_ * 2);
    std::size_t i = home(k);
    for (; slots_[i].full; i = (i + 1) & (cap_ - 1))
      if (slots_[i].first == k) return {&slots_[i].second, false};
    ::new (static_cast<void*>(&slots_[i].second)) V(std::forward<Args>(args)...);
    slots_[i].first = k;
    slots_[i].full = true;
    ++size_;
    return {&slots_[i].second, true};
  }
  V& operator[](const K& k) { return *try_emplace(k).first; }
  void insert_or_assign(const K& k, V v) {
    auto [p, made] = try_emplace(k, std::move(v));
    if (!made) *p = std::move(v);
  }

  // Takes the entry out; its value is handed back through `out` when given.
  bool erase(const K& k, V* out = nullptr) {
    if (size_ == 0) return false;
    std::size_t i = home(k);
    for (;; i = (i + 1) & (cap_ - 1)) {
      if (!slots_[i].full) return false;
      if (slots_[i].first == k) break;
    }
    if (out) *out = std::move(slots_[i].second);
    slots_[i].second.~V();
    slots_[i].full = false;
    --size_;
    // Shift the following run back so that no probe meets a hole before its entry.
    for (std::size_t j = (i + 1) & (cap_ - 1); slots_[j].full; j = (j + 1) & (cap_ - 1)) {
      const std::size_t h = home(slots_[j].first);
      if (((j - h) & (cap_ - 1)) < ((j - i) & (cap_ - 1))) continue;
      ::new (static_cast<void*>(&slots_[i].second)) V(std::move(slots_[j].second));
      slots_[j].second.~V();
      slots_[i].first = slots_[j].first;
      slots_[i].full = true;
      slots_[j].full = false;
      i = j;
    }
    return true;
  }

  // Calls `f(const K&, V&)` for every entry, in slot order.
  template <class F>
  void for_each(F&& f) {
    for (std::size_t i = 0; i < cap_; ++i)
      if (slots_[i].full) f(std::as_const(slots_[i].first), slots_[i].second);
  }
  template <class F>
  void for_each(F&& f) const {
    for (std::size_t i = 0; i < cap_; ++i)
      if (slots_[i].full) f(slots_[i].first, std::as_const(slots_[i].second));
  }

 private:
  std::size_t home(const K& k) const noexcept {
    return static_cast<std::size_t>(FxHash{}(k) >> shift_);
  }

  void rehash(std::size_t cap) {
    std::unique_ptr<Slot[]> old(slots_);
    const std::size_t old_cap = cap_;
    slots_ = new Slot[cap];
    cap_ = cap;
    shift_ = 64 - std::countr_zero(cap);
    for (std::size_t i = 0; i < old_cap; ++i) {
      if (!old[i].full) continue;
      std::size_t j = home(old[i].first);
      while (slots_[j].full) j = (j + 1) & (cap_ - 1);
      ::new (static_cast<void*>(&slots_[j].second)) V(std::move(old[i].second));
      slots_[j].first = old[i].first;
      slots_[j].full = true;
      old[i].second.~V();
    }
  }

  void copy_from(const FxMap& o) {
    if (o.cap_ == 0) return;
    slots_ = new Slot[o.cap_];
    cap_ = o.cap_;
    shift_ = o.shift_;
    for (std::size_t i = 0; i < cap_; ++i) {
      if (!o.slots_[i].full) continue;
      ::new (static_cast<void*>(&slots_[i].second)) V(o.slots_[i].second);
      slots_[i].first = o.slots_[i].first;
      slots_[i].full = true;
      ++size_;
    }
  }

  void steal(FxMap& o) noexcept {
    slots_ = std::exchange(o.slots_, nullptr);
    size_ = std::exchange(o.size_, 0);
    cap_ = std::exchange(o.cap_, 0);
    shift_ = std::exchange(o.shift_, 64);
  }

  void destroy() noexcept {
    for (std::size_t i = 0; i < cap_; ++i)
      if (slots_[i].full) slots_[i].second.~V();
    delete[] slots_;
    slots_ = nullptr;
    size_ = 0;
    cap_ = 0;
    shift_ = 64;
  }

  Slot* slots_ = nullptr;
  std::size_t size_ = 0;
  std::size_t cap_ = 0;
  int shift_ = 64;
};

// A set is a map to nothing; an empty value costs no room in the slot's pair beyond padding.
struct FxNone {};

template <class K>
class FxSet {
 public:
  std::size_t size() const noexcept { return map_.size(); }
  bool empty() const noexcept { return map_.empty(); }
  void clear() noexcept { map_.clear(); }
  void reserve(std::size_t n) { map_.reserve(n); }
  bool contains(const K& k) const noexcept { return map_.contains(k); }
  // True when newly added.
  bool insert(const K& k) { return map_.try_emplace(k).second; }
  bool erase(const K& k) { return map_.erase(k); }
  template <class F>
  void for_each(F&& f) const {
    map_.for_each([&](const K& k, const FxNone&) { f(k); });
  }

 private:
  FxMap<K, FxNone> map_;
};

}  // namespace tabrix::calc
