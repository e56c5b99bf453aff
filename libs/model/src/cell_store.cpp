#include "tabrix/model/cell_store.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "json_helpers_min.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

using core::CellRef;
using core::RangeRef;
using core::Shared;
using core::Value;

// ---------------------------------------------------------------------------------------
// CellRow

namespace {

// Rows grow by an eighth. The room a row leaves unused lies between it and the next row in
// memory, and a walk over rows keeps the processor's stream prefetch only while those gaps
// stay a few cache lines wide; the extra copies cost a small constant per cell.
std::uint32_t grown(std::uint32_t cap) noexcept {
  return cap < 8 ? cap + 1 : cap + cap / 8;
}

Cell* allocate_cells(std::uint32_t cap) {
  return cap == 0 ? nullptr : static_cast<Cell*>(::operator new (std::size_t{cap} * sizeof(Cell)));
}

}  // namespace

void CellRow::reallocate(std::uint32_t cap) {
  Cell* cells = allocate_cells(cap);
  for (std::uint32_t i = 0; i < size_; ++i) {
    new (cells + i) Cell(std::move(cells_[i]));  // carries the column
    cells_[i].~Cell();
  }
  ::operator delete(cells_);
  cells_ = cells;
  cap_ = cap;
}

CellRow::CellRow(const CellRow& o) : row_(o.row_) {
  if (o.size_ == 0) return;
  cells_ = allocate_cells(o.size_);
  // Copies share every part of the cells; nothing below can throw.
  for (std::uint32_t i = 0; i < o.size_; ++i) new (cells_ + i) Cell(o.cells_[i]);
  size_ = cap_ = o.size_;
}

CellRow::CellRow(CellRow&& o) noexcept
    : row_(o.row_),
      size_(std::exchange(o.size_, 0)),
      cap_(std::exchange(o.cap_, 0)),
      cells_(std::exchange(o.cells_, nullptr)) {}

CellRow& CellRow::operator=(CellRow&& o) noexcept {
  if (this != &o) {
    this->~CellRow();
    new (this) CellRow(std::move(o));
  }
  return *this;
}

CellRow::~CellRow() {
  for (std::uint32_t i = 0; i < size_; ++i) cells_[i].~Cell();
  ::operator delete(cells_);
  cells_ = nullptr;
  size_ = cap_ = 0;
}

std::uint32_t CellRow::lower_bound(std::uint32_t col) const noexcept {
  std::uint32_t lo = 0;
  std::uint32_t n = size_;
  while (n > 0) {
    const std::uint32_t half = n / 2;
    if (cells_[lo + half].slot_col_ < col) {
      lo += half + 1;
      n -= half + 1;
    } else {
      n = half;
    }
  }
  return lo;
}

void CellRow::insert(std::uint32_t at, std::uint32_t col, Cell&& cell) {
  if (size_ == cap_) reallocate(grown(cap_));
  if (at == size_) {
    new (cells_ + size_) Cell(std::move(cell));
  } else {
    new (cells_ + size_) Cell(std::move(cells_[size_ - 1]));
    for (std::uint32_t i = size_ - 1; i > at; --i) move_slot(cells_[i], cells_[i - 1]);
    cells_[at] = std::move(cell);
  }
  cells_[at].slot_col_ = col;
  ++size_;
}

Cell CellRow::take(std::uint32_t at) {
  Cell out = std::move(cells_[at]);
  for (std::uint32_t i = at; i + 1 < size_; ++i) move_slot(cells_[i], cells_[i + 1]);
  cells_[size_ - 1].~Cell();
  --size_;
  return out;
}

void CellRow::cut(std::uint32_t b, std::uint32_t e, std::vector<std::uint32_t>& cols,
                  std::vector<Cell>& cells) {
  if (b >= e) return;
  cols.reserve(cols.size() + (e - b));
  cells.reserve(cells.size() + (e - b));
  for (std::uint32_t i = b; i < e; ++i) {
    cols.push_back(cells_[i].slot_col_);
    cells.push_back(std::move(cells_[i]));
  }
  for (std::uint32_t i = e; i < size_; ++i) move_slot(cells_[i - (e - b)], cells_[i]);
  for (std::uint32_t i = size_ - (e - b); i < size_; ++i) cells_[i].~Cell();
  size_ -= e - b;
}

void CellRow::shrink_to_fit() {
  if (cap_ != size_) reallocate(size_);
}

void CellRow::assign_sorted(std::span<const std::uint32_t> cols, std::span<Cell> cells,
                            std::uint32_t kept) {
  reallocate(size_ + kept);
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (cells[i].is_blank()) continue;
    Cell* slot = new (cells_ + size_) Cell(std::move(cells[i]));
    slot->slot_col_ = cols[i];
    ++size_;
  }
}

// ---------------------------------------------------------------------------------------
// Band

CellRow& Band::row_or_insert(std::uint32_t offset, std::uint32_t row) {
  const std::uint32_t s = slot(offset);
  if (has_row(offset)) return rows_[s];
  mask_ |= std::uint64_t{1} << offset;
  return *rows_.insert(rows_.begin() + s, CellRow(row));
}

void Band::erase_row(std::uint32_t offset) {
  rows_.erase(rows_.begin() + slot(offset));
  mask_ &= ~(std::uint64_t{1} << offset);
}

std::uint64_t Band::cell_count() const noexcept {
  std::uint64_t n = 0;
  for (const CellRow& r : rows_) n += r.size();
  return n;
}

// ---------------------------------------------------------------------------------------
// Lookups and writes

namespace {

// The value with each number that is not finite made #NUM!, inside arrays too; none when
// nothing needs to change. No saved form has such a number, so none may be stored.
std::optional<Value> finite_copy(const Value& v) {
  if (v.is_number())
    return std::isfinite(v.as_number()) ? std::nullopt
                                        : std::optional(Value::finite(v.as_number()));
  if (!v.is_array()) return std::nullopt;
  const core::Array& a = v.as_array();
  std::vector<Value> data;
  for (std::size_t i = 0; i < a.data().size(); ++i) {
    auto fixed = finite_copy(a.data()[i]);
    if (!fixed) continue;
    if (data.empty()) data = a.data();
    data[i] = std::move(*fixed);
  }
  if (data.empty()) return std::nullopt;
  auto made = core::Array::make(a.rows(), a.cols(), std::move(data));
  return made ? std::optional(Value::array(std::move(*made))) : std::nullopt;
}

// What `set` does to every cell before storing it.
void normalize(Cell& cell) {
  if (auto fixed = finite_copy(cell.value)) cell.value = std::move(*fixed);
  cell.normalize_rich_text();
  cell.normalize_rich_error();
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t out = 0;
  return __builtin_add_overflow(a, b, &out) ? UINT64_MAX : out;
}
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) noexcept {
  std::uint64_t out = 0;
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

// A line moved by a distance; -1 where the sum leaves 64 bits, which lies off the grid too.
std::int64_t moved_line(std::uint32_t line, std::int64_t distance) noexcept {
  std::int64_t out = 0;
  return __builtin_add_overflow(std::int64_t{line}, distance, &out) ? -1 : out;
}

// A shift's target rule for a fixed distance.
auto by(std::int64_t distance) noexcept {
  return [distance](std::uint32_t line) { return moved_line(line, distance); };
}

}  // namespace

std::size_t CellStore::lower_band(std::uint32_t number) const noexcept {
  auto it = std::lower_bound(bands_.begin(), bands_.end(), number,
                             [](const Slot& s, std::uint32_t n) { return s.number < n; });
  return static_cast<std::size_t>(it - bands_.begin());
}

std::size_t CellStore::find_band(std::uint32_t number) const noexcept {
  // Most sheets fill their bands from the top without gaps: then the slot is the number.
  if (number < bands_.size() && bands_[number].number == number) return number;
  std::size_t s = lower_band(number);
  return s < bands_.size() && bands_[s].number == number ? s : bands_.size();
}

const Band* CellStore::band(std::uint32_t number) const noexcept {
  std::size_t s = find_band(number);
  return s < bands_.size() ? bands_[s].band.get() : nullptr;
}

bool CellStore::shares_band(const CellStore& other, std::uint32_t number) const noexcept {
  std::size_t a = find_band(number);
  std::size_t b = other.find_band(number);
  return a < bands_.size() && b < other.bands_.size() && bands_[a].band.same(other.bands_[b].band);
}

const Cell* CellStore::get(std::uint32_t row, std::uint32_t col) const noexcept {
  std::size_t s = find_band(band_of(row));
  if (s == bands_.size()) return nullptr;
  const CellRow* r = bands_[s].band->row(row & 63);
  if (!r) return nullptr;
  std::uint32_t i = r->find(col);
  return i < r->size() ? r->cells() + i : nullptr;
}

Cell* CellStore::get_mut(std::uint32_t row, std::uint32_t col) {
  std::size_t s = find_band(band_of(row));
  if (s == bands_.size()) return nullptr;
  const CellRow* r = bands_[s].band->row(row & 63);
  if (!r) return nullptr;
  std::uint32_t i = r->find(col);
  if (i == r->size()) return nullptr;
  // A private copy has the same layout, so the slots found above still hold.
  Band& own = bands_[s].band.make_mut();
  return own.row(row & 63)->cells() + i;
}

void CellStore::put(std::uint32_t row, std::uint32_t col, Cell&& cell) {
  const std::uint32_t number = band_of(row);
  std::size_t s = find_band(number);
  if (s == bands_.size()) {
    s = lower_band(number);
    bands_.insert(bands_.begin() + static_cast<std::ptrdiff_t>(s),
                  Slot{number, Shared<Band>::make()});
  }
  CellRow& r = bands_[s].band.make_mut().row_or_insert(row & 63, row);
  // Rows are mostly filled left to right: try the end before searching.
  std::uint32_t i = r.size() == 0 || r.col(r.size() - 1) < col ? r.size() : r.lower_bound(col);
  if (i < r.size() && r.col(i) == col) {
    r.cells()[i] = std::move(cell);
  } else {
    r.insert(i, col, std::move(cell));
    ++len_;
  }
}

void CellStore::set(std::uint32_t row, std::uint32_t col, Cell cell) {
  normalize(cell);
  if (cell.is_blank()) {
    remove(row, col);
    return;
  }
  put(row, col, std::move(cell));
}

void CellStore::append_row(std::uint32_t row, std::span<const std::uint32_t> cols,
                           std::span<Cell> cells) {
  std::uint32_t kept = 0;
  bool ascending = cols.size() == cells.size();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    normalize(cells[i]);
    if (!cells[i].is_blank()) ++kept;
    if (ascending && i > 0 && cols[i] <= cols[i - 1]) ascending = false;
  }
  const std::uint32_t number = band_of(row);
  std::size_t s = find_band(number);
  const bool fresh = s == bands_.size() || !bands_[s].band->has_row(row & 63);
  if (!ascending || !fresh) {
    // Already normalised: `put` and `remove` are what `set` would do next.
    for (std::size_t i = 0; i < cells.size() && i < cols.size(); ++i) {
      if (cells[i].is_blank())
        remove(row, cols[i]);
      else
        put(row, cols[i], std::move(cells[i]));
    }
    return;
  }
  if (kept == 0) return;
  if (s == bands_.size()) {
    s = lower_band(number);
    bands_.insert(bands_.begin() + static_cast<std::ptrdiff_t>(s),
                  Slot{number, Shared<Band>::make()});
  }
  bands_[s].band.make_mut().row_or_insert(row & 63, row).assign_sorted(cols, cells, kept);
  len_ += kept;
}

void CellStore::remove_at(std::size_t slot, std::uint32_t offset, std::uint32_t i, Cell* out) {
  Band& band = bands_[slot].band.make_mut();
  CellRow& r = *band.row(offset);
  Cell taken = r.take(i);
  if (out) *out = std::move(taken);
  if (r.empty()) band.erase_row(offset);
  if (band.empty()) bands_.erase(bands_.begin() + static_cast<std::ptrdiff_t>(slot));
  --len_;
}

std::optional<Cell> CellStore::remove(std::uint32_t row, std::uint32_t col) {
  std::size_t s = find_band(band_of(row));
  if (s == bands_.size()) return std::nullopt;
  const CellRow* r = bands_[s].band->row(row & 63);
  if (!r) return std::nullopt;
  std::uint32_t i = r->find(col);
  if (i == r->size()) return std::nullopt;
  Cell out;
  remove_at(s, row & 63, i, &out);
  return out;
}

// ---------------------------------------------------------------------------------------
// Iteration

CellStore::RowRange CellStore::row(std::uint32_t row, std::uint32_t first_col,
                                   std::uint32_t last_col) const noexcept {
  std::size_t s = find_band(band_of(row));
  if (s == bands_.size()) return {};
  const CellRow* r = bands_[s].band->row(row & 63);
  if (!r || first_col > last_col) return {};
  std::uint32_t b = r->lower_bound(first_col);
  std::uint32_t e = last_col == UINT32_MAX ? r->size() : r->lower_bound(last_col + 1);
  return {r, b, std::max(b, e)};
}

CellStore::RangeCursor::RangeCursor(const CellStore* store, RangeRef range) noexcept
    : store_(store), range_(range) {
  if (range.start.row > range.end.row || range.start.col > range.end.col) return;
  band_ = store->lower_band(band_of(range.start.row));
  band_end_ = store->lower_band(band_of(range.end.row) + 1);
  settle();
}

void CellStore::RangeCursor::settle() noexcept {
  const bool all_cols = range_.start.col == 0 && range_.end.col == UINT32_MAX;
  while (band_ < band_end_) {
    const auto& rows = store_->bands_[band_].band->rows();
    while (row_slot_ < rows.size()) {
      const CellRow& r = rows[row_slot_];
      if (r.row() > range_.end.row) {
        cells_ = nullptr;
        return;
      }
      if (r.row() >= range_.start.row) {
        std::uint32_t b = 0;
        std::uint32_t e = r.size();
        if (!all_cols) {
          b = r.lower_bound(range_.start.col);
          if (range_.end.col != UINT32_MAX) e = r.lower_bound(range_.end.col + 1);
        }
        if (b < e) {
          row_ = r.row();
          cells_ = r.cells();
          i_ = b;
          end_ = e;
          return;
        }
      }
      ++row_slot_;
    }
    ++band_;
    row_slot_ = 0;
  }
  cells_ = nullptr;
}

void CellStore::RangeCursor::next_row() noexcept {
  ++row_slot_;
  settle();
}

// ---------------------------------------------------------------------------------------
// Whole-store questions

std::optional<RangeRef> CellStore::used_range() const noexcept {
  if (bands_.empty()) return std::nullopt;
  std::uint32_t min_col = UINT32_MAX;
  std::uint32_t max_col = 0;
  for (const Slot& s : bands_)
    for (const CellRow& r : s.band->rows()) {
      min_col = std::min(min_col, r.col(0));
      max_col = std::max(max_col, r.col(r.size() - 1));
    }
  const auto& first = bands_.front().band->rows();
  const auto& last = bands_.back().band->rows();
  if (first.empty() || last.empty()) return std::nullopt;
  return RangeRef{{first.front().row(), min_col}, {last.back().row(), max_col}};
}

std::optional<std::uint32_t> CellStore::contiguous_value_run(std::uint32_t start_row,
                                                             std::uint32_t col,
                                                             std::uint32_t end_row) const noexcept {
  if (start_row > end_row) return std::nullopt;
  std::optional<std::uint32_t> last;
  std::uint64_t r = start_row;
  for (;;) {
    const Band* b = band(band_of(static_cast<std::uint32_t>(r)));
    if (!b) return last;
    const std::uint64_t band_last = (r | 63);
    const std::uint64_t stop = std::min<std::uint64_t>(end_row, band_last);
    for (; r <= stop; ++r) {
      const CellRow* row = b->row(static_cast<std::uint32_t>(r & 63));
      if (!row) return last;
      std::uint32_t i = row->find(col);
      if (i == row->size() || row->cells()[i].value.is_empty()) return last;
      last = static_cast<std::uint32_t>(r);
    }
    if (stop == end_row) return last;
  }
}

// ---------------------------------------------------------------------------------------
// Moving cells
//
// The effect is that of taking every chosen cell out, then writing each at its new place
// with `set`. Done cell by cell that costs a shuffle of the row for every cell; here whole
// slices of rows are cut out and merged back, so a shift is linear in the cells it touches.

namespace {

struct Piece {
  std::uint32_t row;
  std::vector<std::uint32_t> cols;
  std::vector<Cell> cells;
};

// Merges sorted (cols, cells) into the row, the incoming cells replacing stored ones.
// Returns how many cells the row gained.
std::uint64_t merge_into(CellRow& row, std::vector<std::uint32_t>& cols, std::vector<Cell>& cells) {
  std::uint64_t gained = 0;
  for (std::size_t k = 0; k < cols.size(); ++k) {
    const std::uint32_t c = cols[k];
    std::uint32_t i =
        row.size() == 0 || row.col(row.size() - 1) < c ? row.size() : row.lower_bound(c);
    if (i < row.size() && row.col(i) == c) {
      row.cells()[i] = std::move(cells[k]);
    } else {
      row.insert(i, c, std::move(cells[k]));
      ++gained;
    }
  }
  return gained;
}

// Normalises as `set` would, dropping cells that come out blank.
void normalize_piece(Piece& p) {
  std::size_t w = 0;
  for (std::size_t k = 0; k < p.cells.size(); ++k) {
    normalize(p.cells[k]);
    if (p.cells[k].is_blank()) continue;
    if (w != k) {
      p.cells[w] = std::move(p.cells[k]);
      p.cols[w] = p.cols[k];
    }
    ++w;
  }
  p.cells.resize(w);
  p.cols.resize(w);
}

}  // namespace

template <class Pick, class Move>
void CellStore::shift(Pick&& pick, bool rows, Move&& move) {
  // 1. Cut the chosen cells out, row-major.
  std::vector<Piece> pieces;
  for (std::size_t s = 0; s < bands_.size(); ++s) {
    const Band& shared = *bands_[s].band;
    bool touched = false;
    for (const CellRow& r : shared.rows()) {
      auto [b, e] = pick(r);
      if (b < e) {
        touched = true;
        break;
      }
    }
    if (!touched) continue;
    Band& band = bands_[s].band.make_mut();
    auto& band_rows = band.rows_mut();
    for (std::size_t k = 0; k < band_rows.size();) {
      CellRow& r = band_rows[k];
      auto [b, e] = pick(r);
      if (b >= e) {
        ++k;
        continue;
      }
      Piece p{r.row(), {}, {}};
      r.cut(b, e, p.cols, p.cells);
      len_ -= p.cells.size();
      pieces.push_back(std::move(p));
      if (r.empty()) {
        band.erase_row(r.row() & 63);
      } else {
        ++k;
      }
    }
  }
  std::erase_if(bands_, [](const Slot& s) { return s.band->empty(); });

  // 2. Put each piece back at its new place; pieces that leave the grid are dropped.
  const std::int64_t last = rows ? core::kLastRow : core::kLastCol;
  if (!rows) {
    for (Piece& p : pieces) {
      std::size_t w = 0;
      for (std::size_t k = 0; k < p.cols.size(); ++k) {
        const std::int64_t c = move(p.cols[k]);
        if (c < 0 || c > last) continue;
        p.cols[w] = static_cast<std::uint32_t>(c);
        if (w != k) p.cells[w] = std::move(p.cells[k]);
        ++w;
      }
      p.cols.resize(w);
      p.cells.resize(w);
      normalize_piece(p);
      if (p.cols.empty()) continue;
      const std::uint32_t number = band_of(p.row);
      std::size_t s = find_band(number);
      if (s == bands_.size()) {
        s = lower_band(number);
        bands_.insert(bands_.begin() + static_cast<std::ptrdiff_t>(s),
                      Slot{number, Shared<Band>::make()});
      }
      CellRow& r = bands_[s].band.make_mut().row_or_insert(p.row & 63, p.row);
      len_ += merge_into(r, p.cols, p.cells);
    }
    return;
  }

  // Row moves land in ascending rows, so bands that do not exist yet are gathered in order
  // and merged with the existing ones once, instead of being inserted one at a time.
  std::vector<Slot> fresh;
  for (Piece& p : pieces) {
    const std::int64_t target = move(p.row);
    if (target < 0 || target > last) continue;
    normalize_piece(p);
    if (p.cols.empty()) continue;
    const auto row = static_cast<std::uint32_t>(target);
    const std::uint32_t number = band_of(row);
    Band* band = nullptr;
    if (std::size_t s = find_band(number); s < bands_.size()) {
      band = &bands_[s].band.make_mut();
    } else {
      if (fresh.empty() || fresh.back().number != number)
        fresh.push_back(Slot{number, Shared<Band>::make()});
      band = &fresh.back().band.make_mut();
    }
    CellRow& r = band->row_or_insert(row & 63, row);
    len_ += merge_into(r, p.cols, p.cells);
  }
  if (!fresh.empty()) {
    std::vector<Slot> merged;
    merged.reserve(bands_.size() + fresh.size());
    std::merge(std::make_move_iterator(bands_.begin()), std::make_move_iterator(bands_.end()),
               std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()),
               std::back_inserter(merged),
               [](const Slot& a, const Slot& b) { return a.number < b.number; });
    bands_ = std::move(merged);
  }
}

namespace {

// The slots [b, e) of a row's cells whose columns lie in [c0, c1].
std::pair<std::uint32_t, std::uint32_t> col_window(const CellRow& r, std::uint32_t c0,
                                                   std::uint32_t c1) noexcept {
  std::uint32_t b = c0 == 0 ? 0 : r.lower_bound(c0);
  std::uint32_t e = c1 == UINT32_MAX ? r.size() : r.lower_bound(c1 + 1);
  return {b, std::max(b, e)};
}

}  // namespace

void CellStore::shift_rows(std::uint32_t first_row, std::int64_t distance) {
  shift(
      [first_row](const CellRow& r) {
        return r.row() >= first_row ? std::pair<std::uint32_t, std::uint32_t>{0, r.size()}
                                    : std::pair<std::uint32_t, std::uint32_t>{0, 0};
      },
      true, by(distance));
}

void CellStore::shift_cols(std::uint32_t first_col, std::int64_t distance) {
  shift([first_col](const CellRow& r) { return col_window(r, first_col, UINT32_MAX); }, false,
        by(distance));
}

void CellStore::remove_row_blocks(std::span<const std::pair<std::uint32_t, std::uint32_t>> blocks) {
  if (blocks.empty()) return;
  const std::uint32_t first_row = blocks.front().first;
  shift(
      [first_row](const CellRow& r) {
        return r.row() >= first_row ? std::pair<std::uint32_t, std::uint32_t>{0, r.size()}
                                    : std::pair<std::uint32_t, std::uint32_t>{0, 0};
      },
      true,
      // Pieces arrive in ascending rows, so the block they fall in or after only moves on.
      [blocks, i = std::size_t{0}, removed = std::int64_t{0}](std::uint32_t row) mutable
          -> std::int64_t {
        while (i < blocks.size() && blocks[i].second < row) {
          removed += std::int64_t{blocks[i].second} - blocks[i].first + 1;
          ++i;
        }
        if (i < blocks.size() && blocks[i].first <= row) return -1;
        return std::int64_t{row} - removed;
      });
}

void CellStore::shift_rows_in_cols(std::uint32_t col_a, std::uint32_t col_b,
                                   std::uint32_t first_row, std::int64_t distance) {
  const std::uint32_t r0 = std::min(first_row, core::kLastRow);
  const std::uint32_t r1 = std::max(first_row, core::kLastRow);
  const std::uint32_t c0 = std::min(col_a, col_b);
  const std::uint32_t c1 = std::max(col_a, col_b);
  shift(
      [=](const CellRow& r) {
        if (r.row() < r0 || r.row() > r1) return std::pair<std::uint32_t, std::uint32_t>{0, 0};
        return col_window(r, c0, c1);
      },
      true, by(distance));
}

void CellStore::shift_cols_in_rows(std::uint32_t row_a, std::uint32_t row_b,
                                   std::uint32_t first_col, std::int64_t distance) {
  const std::uint32_t r0 = std::min(row_a, row_b);
  const std::uint32_t r1 = std::max(row_a, row_b);
  const std::uint32_t c0 = std::min(first_col, core::kLastCol);
  const std::uint32_t c1 = std::max(first_col, core::kLastCol);
  shift(
      [=](const CellRow& r) {
        if (r.row() < r0 || r.row() > r1) return std::pair<std::uint32_t, std::uint32_t>{0, 0};
        return col_window(r, c0, c1);
      },
      false, by(distance));
}

// ---------------------------------------------------------------------------------------
// Snapshots

namespace {

const CellRow* row_in(const Band* band, std::uint32_t row) noexcept {
  return band ? band->row(row & 63) : nullptr;
}

const Cell* cell_in(const CellRow* row, std::uint32_t col) noexcept {
  if (!row) return nullptr;
  std::uint32_t i = row->find(col);
  return i < row->size() ? row->cells() + i : nullptr;
}

void diff_band(const Band* a, const Band* b, std::vector<CellRef>& out) {
  if (a)
    for (const CellRow& r : a->rows()) {
      const CellRow* other = row_in(b, r.row());
      for (std::uint32_t i = 0; i < r.size(); ++i) {
        const Cell* o = cell_in(other, r.col(i));
        if (!o || !(*o == r.cells()[i])) out.push_back({r.row(), r.col(i)});
      }
    }
  if (b)
    for (const CellRow& r : b->rows()) {
      const CellRow* mine = row_in(a, r.row());
      for (std::uint32_t i = 0; i < r.size(); ++i)
        if (!cell_in(mine, r.col(i))) out.push_back({r.row(), r.col(i)});
    }
}

std::uint64_t node_count(const formula::Expr& e) {
  std::uint64_t n = 0;
  e.walk([&n](const formula::Expr&) { ++n; });
  return n;
}

// Bytes a cell keeps alive beyond the record itself, unless `other` shares them.
std::uint64_t cell_extra_bytes(const Cell& cell, const Cell* other) {
  std::uint64_t bytes = 0;
  if (const auto& f = cell.formula()) {
    if (!other || !other->formula().same(f)) {
      bytes = saturating_add(bytes, 56);
      bytes = saturating_add(bytes, f->text().size());
      if (const auto& tree = f->held_expr())
        bytes = saturating_add(bytes, saturating_mul(96, node_count(*tree)));
    }
  }
  const Value& v = cell.value;
  if (v.is_text()) {
    const std::string_view t = v.as_text();
    const bool shared = other && other->value.is_text() &&
                        other->value.as_text().data() == t.data() &&
                        other->value.as_text().size() == t.size();
    if (!shared) bytes = saturating_add(bytes, t.size());
  } else if (v.is_array()) {
    const bool shared =
        other && other->value.is_array() && &other->value.as_array() == &v.as_array();
    if (!shared) {
      const core::Array& a = v.as_array();
      bytes = saturating_add(bytes, saturating_add(40, saturating_mul(24, a.data().size())));
    }
  }
  return bytes;
}

}  // namespace

std::vector<CellRef> CellStore::diff(const CellStore& other) const {
  std::vector<CellRef> out;
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < bands_.size() || j < other.bands_.size()) {
    const Slot* a = i < bands_.size() ? &bands_[i] : nullptr;
    const Slot* b = j < other.bands_.size() ? &other.bands_[j] : nullptr;
    if (a && b && a->number == b->number) {
      if (!a->band.same(b->band)) diff_band(a->band.get(), b->band.get(), out);
      ++i;
      ++j;
    } else if (a && (!b || a->number < b->number)) {
      diff_band(a->band.get(), nullptr, out);
      ++i;
    } else {
      diff_band(nullptr, b->band.get(), out);
      ++j;
    }
  }
  return out;
}

std::uint64_t CellStore::retained_bytes_against(const CellStore& other) const noexcept {
  std::uint64_t total = 0;
  // Both slot lists are sorted by band number: one walk pairs them.
  std::size_t o = 0;
  for (const Slot& s : bands_) {
    while (o < other.bands_.size() && other.bands_[o].number < s.number) ++o;
    const bool paired = o < other.bands_.size() && other.bands_[o].number == s.number;
    const Band* theirs = paired ? other.bands_[o].band.get() : nullptr;
    if (theirs && other.bands_[o].band.same(s.band)) continue;
    const Band& mine = *s.band;
    total = saturating_add(total, 24);
    total = saturating_add(total, saturating_mul(28, mine.rows().size()));
    for (const CellRow& r : mine.rows()) {
      total = saturating_add(total, saturating_mul(84, r.size()));
      const CellRow* their_row = row_in(theirs, r.row());
      for (std::uint32_t i = 0; i < r.size(); ++i) {
        const Cell& cell = r.cells()[i];
        // A number, logical or error without formula owns nothing beyond its slot.
        if (!cell.has_formula() && !cell.value.is_text() && !cell.value.is_array()) continue;
        total = saturating_add(total, cell_extra_bytes(cell, cell_in(their_row, r.col(i))));
      }
    }
  }
  return total;
}

void CellStore::shrink_all() {
  for (Slot& s : bands_)
    if (s.band.unique())
      for (CellRow& r : s.band.make_mut().rows_mut()) r.shrink_to_fit();
}

std::uint64_t CellStore::rebuild() {
  std::vector<Slot> old = std::exchange(bands_, {});
  len_ = 0;
  std::uint64_t dropped = 0;
  for (Slot& s : old) {
    // A band only this store held gives its cells up; a shared one is copied from.
    const bool own = s.band.unique();
    Band* mine = own ? &s.band.make_mut() : nullptr;
    const auto& rows = s.band->rows();
    for (std::size_t k = 0; k < rows.size(); ++k) {
      const CellRow& r = rows[k];
      for (std::uint32_t i = 0; i < r.size(); ++i) {
        const std::uint32_t col = r.col(i);
        if (r.row() > core::kLastRow || col > core::kLastCol) {
          ++dropped;
          continue;
        }
        Cell cell = mine ? std::move(mine->rows_mut()[k].cells()[i]) : r.cells()[i];
        set(r.row(), col, std::move(cell));
      }
    }
    s.band = Shared<Band>();
  }
  shrink_all();
  return dropped;
}

// ---------------------------------------------------------------------------------------
// JSON form

void json_write(core::JsonWriter& w, const CellStore& store) {
  char digits[16];
  auto key_of = [&digits](std::uint32_t n) {
    auto res = std::to_chars(digits, digits + sizeof digits, n);
    return std::string_view(digits, static_cast<std::size_t>(res.ptr - digits));
  };
  w.begin_object();
  w.key("bands");
  w.begin_object();
  for (const CellStore::Slot& s : store.bands_) {
    if (w.failed()) break;
    w.key(key_of(s.number));
    w.begin_object();
    w.key("rows");
    w.begin_object();
    for (const CellRow& r : s.band->rows()) {
      w.key(key_of(r.row()));
      w.begin_object();
      for (std::uint32_t i = 0; i < r.size(); ++i) {
        w.key(key_of(r.col(i)));
        json_write(w, r.cells()[i]);
      }
      w.end_object();
    }
    w.end_object();
    w.end_object();
  }
  w.end_object();
  w.key("len");
  w.integer(store.len_);
  w.end_object();
}

namespace {

template <class F>
core::JsonResult<void> read_numeric_map(JsonIn& in, F&& read_one) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Object) return std::unexpected(core::json_invalid_type(in, "a map"));
  if (auto r = in.begin_object(); !r) return r;
  for (;;) {
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) return {};
    auto n = json_min::u32_map_key(**key);
    if (!n) return std::unexpected(in.syntax_error(n.error()));
    if (auto r = read_one(*n, in); !r) return r;
  }
}

// Keeps the last of equal keys and puts the keys in order, as an ordered map would have
// held them; nothing to do when the text already had them in order.
template <class T, class Key>
void settle_keys(std::vector<T>& items, bool in_order, Key key) {
  if (in_order) return;
  std::stable_sort(items.begin(), items.end(),
                   [&](const T& a, const T& b) { return key(a) < key(b); });
  std::vector<T> kept;
  kept.reserve(items.size());
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i + 1 < items.size() && key(items[i + 1]) == key(items[i])) continue;
    kept.push_back(std::move(items[i]));
  }
  items = std::move(kept);
}

struct StagedRow {
  std::uint32_t row;
  std::vector<std::pair<std::uint32_t, Cell>> cells;
};
struct StagedBand {
  std::uint32_t number;
  std::vector<StagedRow> rows;
};

core::JsonResult<void> read_row_cells(JsonIn& in, StagedRow& row) {
  bool in_order = true;
  auto r = read_numeric_map(in, [&](std::uint32_t col, JsonIn& in) -> core::JsonResult<void> {
    Cell cell;
    if (auto c = json_read(in, cell); !c) return c;
    if (!row.cells.empty() && row.cells.back().first >= col) in_order = false;
    row.cells.emplace_back(col, std::move(cell));
    return {};
  });
  if (!r) return r;
  settle_keys(row.cells, in_order, [](const auto& p) { return p.first; });
  return {};
}

core::JsonResult<void> read_band(JsonIn& in, StagedBand& band) {
  auto rows = [&band](JsonIn& in) -> core::JsonResult<void> {
    band.rows.clear();
    bool in_order = true;
    auto r = read_numeric_map(in, [&](std::uint32_t row, JsonIn& in) -> core::JsonResult<void> {
      StagedRow staged{row, {}};
      if (auto c = read_row_cells(in, staged); !c) return c;
      if (!band.rows.empty() && band.rows.back().row >= row) in_order = false;
      band.rows.push_back(std::move(staged));
      return {};
    });
    if (!r) return r;
    settle_keys(band.rows, in_order, [](const StagedRow& s) { return s.row; });
    return {};
  };
  return read_record(in, "Band", field_with("rows", Presence::Required, rows));
}

}  // namespace

// Fills a store from staged cells the way `rebuild` would from a store taken as read.
struct StoreLoader {
  static std::uint64_t load(CellStore& store, std::vector<StagedBand>& bands) {
    std::uint64_t dropped = 0;
    for (StagedBand& b : bands)
      for (StagedRow& r : b.rows)
        for (auto& [col, cell] : r.cells) {
          if (r.row > core::kLastRow || col > core::kLastCol) {
            ++dropped;
            continue;
          }
          store.set(r.row, col, std::move(cell));
        }
    store.shrink_all();
    return dropped;
  }
};

core::JsonResult<CellStore> read_cell_store(JsonIn& in, std::uint64_t& dropped) {
  std::vector<StagedBand> bands;
  std::uint64_t len = 0;
  auto read_bands = [&bands](JsonIn& in) -> core::JsonResult<void> {
    bands.clear();
    bool in_order = true;
    auto r = read_numeric_map(in, [&](std::uint32_t number, JsonIn& in) -> core::JsonResult<void> {
      StagedBand band{number, {}};
      if (auto c = read_band(in, band); !c) return c;
      if (!bands.empty() && bands.back().number >= number) in_order = false;
      bands.push_back(std::move(band));
      return {};
    });
    if (!r) return r;
    settle_keys(bands, in_order, [](const StagedBand& b) { return b.number; });
    return {};
  };
  auto r = read_record(in, "CellStore", field_with("bands", Presence::Required, read_bands),
                       usize_field("len", len));
  if (!r) return std::unexpected(std::move(r.error()));
  CellStore store;
  dropped += StoreLoader::load(store, bands);
  return store;
}

std::string dropped_cells_warning(std::string_view path, std::uint64_t count) {
  return fmt::format("{}: {} cells outside the 1,048,576 × 16,384 grid were dropped", path, count);
}

}  // namespace tabrix::model
