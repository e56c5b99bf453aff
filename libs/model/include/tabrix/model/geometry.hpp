#pragma once
// Pixel geometry of a sheet's rows and columns.
//
// Only lines that differ from the defaults have an entry in a line map; every other line has
// the sheet's default size. Sizes are 32-bit floats, widened to 64 bits before any
// arithmetic; offsets are 64-bit. Line starts, the line at an offset and `LineIndex` all add
// in the same order (previous end, plus the default-sized stretch, plus the line's size), so
// they agree to the last bit whatever the sizes.
//
// The sheet's own lookups (`Sheet::row_height`, `Sheet::row_top`, `Sheet::is_row_filtered`
// and their column twins) are declared with the sheet.

#include <cstdint>
#include <initializer_list>
#include <map>
#include <span>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/model/print_min.hpp"

namespace tabrix::model {

// Rows or columns with a layout of their own, by zero-based index: an ordered map with the
// interface of `std::map`, held as one shared record. Sheet copies (every snapshot, every undo
// step) share it, so a sheet whose every row has a height does not copy a million records on
// each edit; the first change through a copy takes the map for itself. Every non-const
// access, mutable iterators included, counts as a change.
class LineMap {
 public:
  using Map = std::map<std::uint32_t, LineInfo>;
  using key_type = Map::key_type;
  using mapped_type = Map::mapped_type;
  using value_type = Map::value_type;
  using size_type = Map::size_type;
  using iterator = Map::iterator;
  using const_iterator = Map::const_iterator;
  using reverse_iterator = Map::reverse_iterator;
  using const_reverse_iterator = Map::const_reverse_iterator;

  LineMap() = default;
  LineMap(std::initializer_list<value_type> lines) : map_(core::Shared<Map>::make(lines)) {}

  // --- Reading ---
  const_iterator begin() const noexcept { return read().begin(); }
  const_iterator end() const noexcept { return read().end(); }
  const_iterator cbegin() const noexcept { return read().begin(); }
  const_iterator cend() const noexcept { return read().end(); }
  const_reverse_iterator rbegin() const noexcept { return read().rbegin(); }
  const_reverse_iterator rend() const noexcept { return read().rend(); }
  const_iterator find(key_type k) const { return read().find(k); }
  const_iterator lower_bound(key_type k) const { return read().lower_bound(k); }
  const_iterator upper_bound(key_type k) const { return read().upper_bound(k); }
  const LineInfo& at(key_type k) const { return read().at(k); }
  bool contains(key_type k) const { return read().contains(k); }
  size_type count(key_type k) const { return read().count(k); }
  size_type size() const noexcept { return map_ ? map_->size() : 0; }
  bool empty() const noexcept { return size() == 0; }
  // The map as a plain standard map, for code that wants one.
  const Map& map() const noexcept { return read(); }

  // --- Changing (the map is made this holder's own first) ---
  iterator begin() { return write().begin(); }
  iterator end() { return write().end(); }
  reverse_iterator rbegin() { return write().rbegin(); }
  reverse_iterator rend() { return write().rend(); }
  iterator find(key_type k) { return write().find(k); }
  iterator lower_bound(key_type k) { return write().lower_bound(k); }
  iterator upper_bound(key_type k) { return write().upper_bound(k); }
  LineInfo& at(key_type k) { return write().at(k); }
  LineInfo& operator[](key_type k) { return write()[k]; }
  template <class... Args>
  std::pair<iterator, bool> emplace(Args&&... args) {
    return write().emplace(std::forward<Args>(args)...);
  }
  template <class... Args>
  std::pair<iterator, bool> try_emplace(key_type k, Args&&... args) {
    return write().try_emplace(k, std::forward<Args>(args)...);
  }
  template <class... Args>
  iterator try_emplace(const_iterator hint, key_type k, Args&&... args) {
    return write().try_emplace(hint, k, std::forward<Args>(args)...);
  }
  template <class V>
  std::pair<iterator, bool> insert_or_assign(key_type k, V&& v) {
    return write().insert_or_assign(k, std::forward<V>(v));
  }
  std::pair<iterator, bool> insert(const value_type& v) { return write().insert(v); }
  iterator erase(const_iterator it) { return write().erase(it); }
  iterator erase(iterator it) { return write().erase(it); }
  iterator erase(const_iterator first, const_iterator last) { return write().erase(first, last); }
  size_type erase(key_type k) { return write().erase(k); }
  void clear() { map_ = {}; }

  friend bool operator==(const LineMap& a, const LineMap& b) {
    return a.map_.same(b.map_) || a.read() == b.read();
  }

 private:
  const Map& read() const noexcept {
    static const Map kEmpty;
    return map_ ? *map_ : kEmpty;
  }
  Map& write() {
    if (!map_) map_ = core::Shared<Map>::make();
    return map_.make_mut();
  }

  core::Shared<Map> map_;
};

// The size a line takes: 0 when its entry is hidden, else the entry's size when it has one,
// else the default.
float line_size(const LineMap& map, std::uint32_t line, float default_size) noexcept;
// True when the line has an entry and the entry is hidden.
bool line_hidden(const LineMap& map, std::uint32_t line) noexcept;
// Offset of the line's start from the start of line 0: linear in the entries before it. A
// line past the grid is not refused; the default size extends beyond the last entry.
double line_start(const LineMap& map, std::uint32_t line, float default_size) noexcept;

// The line lying at `offset`, the inverse of `line_start`: an offset at or before 0 gives
// line 0, an offset past the grid the last line (`line_count` - 1). A boundary belongs to
// the line starting there, and of several lines starting at one offset (hidden lines take no
// room) the last, the first visible one, is taken.
std::uint32_t line_at(const LineMap& map, std::uint32_t line_count, double offset,
                      double default_size) noexcept;

// Line starts of one line map, precomputed for views that ask for many of them per frame.
// Immutable once built; share it rather than copy it.
class LineIndex {
 public:
  struct Entry {
    double start;  // offset of the line's top or left edge
    std::uint32_t line;
    double size;  // the line's size (0 when hidden)
  };

  LineIndex(const LineMap& map, std::uint32_t line_count, float default_size);

  // Equal to `line_start` over the same map, in logarithmic time.
  double start(std::uint32_t line) const noexcept;

  // One per map entry, ascending by line and by start; lines between entries and after the
  // last one have the default size.
  std::span<const Entry> entries() const noexcept { return entries_; }
  double default_size() const noexcept { return default_size_; }
  std::uint32_t line_count() const noexcept { return line_count_; }

 private:
  std::vector<Entry> entries_;
  double default_size_;
  std::uint32_t line_count_;
};

}  // namespace tabrix::model
