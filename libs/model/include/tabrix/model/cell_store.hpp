#pragma once
// The cells of one sheet.
//
// Every edit copies the workbook, changes the copy and installs it; the undo history keeps
// the old copies. So copies must be cheap and share what did not change: cells live in
// bands of 64 rows, each band held through a shared handle. Copying a store copies one
// small vector of handles; the first write to a band that another snapshot still holds
// copies that band alone, and a band nobody else holds is written in place.
//
// Inside a band, rows are found through a 64-bit mask of the rows present (a bit count
// gives the slot), and each row keeps its cells in one array sorted by column, the column
// riding in the cell's own padding: a lookup is a bit count and a binary search over a few
// kilobytes, iteration is one stream over contiguous memory, and a number cell costs its
// 32 bytes and no more.
//
// Positions are not checked against the grid by lookups and writes; shifts and `rebuild`
// keep cells inside it.

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/cellmap.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/model/cell.hpp"

namespace tabrix::model {

inline constexpr std::uint32_t kBandRows = 64;
inline constexpr std::uint32_t band_of(std::uint32_t row) noexcept {
  return row >> 6;
}

// The stored cells of one row in one array, columns ascending. Each cell carries its column
// in bytes it would otherwise waste, so the row is a single stream of 32-byte slots.
class CellRow {
 public:
  CellRow() noexcept = default;
  explicit CellRow(std::uint32_t row) noexcept : row_(row) {}
  CellRow(const CellRow& o);
  CellRow(CellRow&& o) noexcept;
  CellRow& operator=(const CellRow& o) = delete;
  CellRow& operator=(CellRow&& o) noexcept;
  ~CellRow();

  std::uint32_t row() const noexcept { return row_; }
  std::uint32_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const Cell* cells() const noexcept { return cells_; }
  Cell* cells() noexcept { return cells_; }
  std::uint32_t col(std::uint32_t i) const noexcept { return cells_[i].slot_col_; }
  // The column of a cell stored in a row.
  static std::uint32_t col_of(const Cell& stored) noexcept { return stored.slot_col_; }

  // First slot whose column is not below `col`.
  std::uint32_t lower_bound(std::uint32_t col) const noexcept;
  // The slot of `col`, or size() when absent. Rows of adjacent columns, the usual shape of
  // data, find the slot at its offset from the first column without a search.
  std::uint32_t find(std::uint32_t col) const noexcept {
    if (size_ == 0) return 0;
    const std::uint32_t first = cells_[0].slot_col_;
    if (col >= first && col - first < size_ && cells_[col - first].slot_col_ == col)
      return col - first;
    std::uint32_t i = lower_bound(col);
    return i < size_ && cells_[i].slot_col_ == col ? i : size_;
  }

  // Inserts before slot `at`; the column must keep the order.
  void insert(std::uint32_t at, std::uint32_t col, Cell&& cell);
  Cell take(std::uint32_t at);
  // Moves slots [b, e) out, appending them to `cols` and `cells`, and closes the gap.
  void cut(std::uint32_t b, std::uint32_t e, std::vector<std::uint32_t>& cols,
           std::vector<Cell>& cells);
  // Gives the spare room back (used after bulk loading).
  void shrink_to_fit();
  // Fills an empty row with the cells that are not blank, columns ascending, in one
  // allocation of exactly their number.
  void assign_sorted(std::span<const std::uint32_t> cols, std::span<Cell> cells,
                     std::uint32_t kept);

 private:
  void reallocate(std::uint32_t cap);
  // Moves a whole slot, column included (assignment alone keeps the destination's).
  static void move_slot(Cell& to, Cell& from) noexcept {
    to = std::move(from);
    to.slot_col_ = from.slot_col_;
  }

  std::uint32_t row_ = 0;
  std::uint32_t size_ = 0;
  std::uint32_t cap_ = 0;
  Cell* cells_ = nullptr;
};

// 64 consecutive rows: band n holds rows 64n to 64n + 63.
class Band {
 public:
  // Row present at offset 0..63 within the band.
  bool has_row(std::uint32_t offset) const noexcept { return (mask_ >> offset) & 1U; }
  // The slot of a present row's offset.
  std::uint32_t slot(std::uint32_t offset) const noexcept {
    return count_bits(mask_ & ((std::uint64_t{1} << offset) - 1));
  }
  const CellRow* row(std::uint32_t offset) const noexcept {
    return has_row(offset) ? &rows_[slot(offset)] : nullptr;
  }
  CellRow* row(std::uint32_t offset) noexcept {
    return has_row(offset) ? &rows_[slot(offset)] : nullptr;
  }
  // Rows ascending; none is empty.
  const std::vector<CellRow>& rows() const noexcept { return rows_; }
  std::vector<CellRow>& rows_mut() noexcept { return rows_; }
  bool empty() const noexcept { return mask_ == 0; }

  // The row at `offset` of band row `row`, created empty when absent.
  CellRow& row_or_insert(std::uint32_t offset, std::uint32_t row);
  void erase_row(std::uint32_t offset);

  std::uint64_t cell_count() const noexcept;

 private:
  // std::popcount becomes a call into libgcc when the build targets no popcount instruction,
  // and every cell lookup passes here: count in registers instead.
  static std::uint32_t count_bits(std::uint64_t x) noexcept {
    x = x - ((x >> 1) & 0x5555555555555555ULL);
    x = (x & 0x3333333333333333ULL) + ((x >> 2) & 0x3333333333333333ULL);
    x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
    return static_cast<std::uint32_t>((x * 0x0101010101010101ULL) >> 56);
  }

  std::uint64_t mask_ = 0;
  std::vector<CellRow> rows_;
};

// A stored cell as iteration yields it.
struct CellEntryView {
  core::CellRef at;
  const Cell& cell;
};
struct RowEntryView {
  std::uint32_t col;
  const Cell& cell;
};

class CellStore {
  struct Slot {
    std::uint32_t number;
    core::Shared<Band> band;
  };

 public:
  CellStore() noexcept = default;

  // Stored cells.
  std::uint64_t len() const noexcept { return len_; }
  bool empty() const noexcept { return len_ == 0; }

  const Cell* get(std::uint32_t row, std::uint32_t col) const noexcept;
  const Cell* get(core::CellRef at) const noexcept { return get(at.row, at.col); }
  // Write access; makes the band this store's own only when the cell exists. Changes made
  // through it are not normalised.
  Cell* get_mut(std::uint32_t row, std::uint32_t col);
  // Stores the cell normalised: a rich text or error detail that does not agree is dropped,
  // a number that is not finite becomes #NUM! (inside an array value too), and a blank cell
  // removes what is stored.
  void set(std::uint32_t row, std::uint32_t col, Cell cell);
  void set(core::CellRef at, Cell cell) { set(at.row, at.col, std::move(cell)); }
  // Stores the cells of one row as `set` would each (normalised, blank ones skipped), for
  // readers that meet a row's cells in column order. A row the store does not hold yet is
  // written in one step at its exact size, instead of growing cell by cell; a row it
  // holds, or columns that are not strictly ascending, go through `set` one cell at a time.
  // `cells` is left moved-from.
  void append_row(std::uint32_t row, std::span<const std::uint32_t> cols, std::span<Cell> cells);
  std::optional<Cell> remove(std::uint32_t row, std::uint32_t col);

  // --- Iteration ---

  // The cells of one row from `first_col` to `last_col` inclusive, columns ascending.
  class RowRange {
   public:
    class iterator {
     public:
      using value_type = RowEntryView;
      using difference_type = std::ptrdiff_t;
      iterator() noexcept = default;
      iterator(const CellRow* r, std::uint32_t i) noexcept : row_(r), i_(i) {}
      RowEntryView operator*() const noexcept { return {row_->col(i_), row_->cells()[i_]}; }
      iterator& operator++() noexcept {
        ++i_;
        return *this;
      }
      iterator operator++(int) noexcept {
        iterator t = *this;
        ++i_;
        return t;
      }
      friend bool operator==(const iterator& a, const iterator& b) noexcept { return a.i_ == b.i_; }

     private:
      const CellRow* row_ = nullptr;
      std::uint32_t i_ = 0;
    };
    RowRange() noexcept = default;
    RowRange(const CellRow* r, std::uint32_t b, std::uint32_t e) noexcept
        : row_(r), begin_(b), end_(e) {}
    iterator begin() const noexcept { return {row_, begin_}; }
    iterator end() const noexcept { return {row_, end_}; }
    bool empty() const noexcept { return begin_ == end_; }
    std::size_t size() const noexcept { return end_ - begin_; }

   private:
    const CellRow* row_ = nullptr;
    std::uint32_t begin_ = 0;
    std::uint32_t end_ = 0;
  };
  RowRange row(std::uint32_t row, std::uint32_t first_col, std::uint32_t last_col) const noexcept;

  // Every stored cell inside a rectangle, row-major.
  class RangeCursor {
   public:
    using value_type = CellEntryView;
    using difference_type = std::ptrdiff_t;
    RangeCursor() noexcept = default;
    RangeCursor(const CellStore* store, core::RangeRef range) noexcept;
    CellEntryView operator*() const noexcept {
      return {{row_, CellRow::col_of(cells_[i_])}, cells_[i_]};
    }
    RangeCursor& operator++() noexcept {
      if (++i_ < end_) return *this;
      next_row();
      return *this;
    }
    RangeCursor operator++(int) noexcept {
      RangeCursor t = *this;
      ++*this;
      return t;
    }
    // Compared only against the end sentinel.
    friend bool operator==(const RangeCursor& a, std::default_sentinel_t) noexcept {
      return a.cells_ == nullptr;
    }

   private:
    void settle() noexcept;    // from the current band/row slot, find the next cell in range
    void next_row() noexcept;  // past the current row

    const CellStore* store_ = nullptr;
    core::RangeRef range_{};
    std::size_t band_ = 0;      // slot in the store's bands
    std::size_t band_end_ = 0;  // one past the last band slot inside the range
    std::uint32_t row_slot_ = 0;
    // The row being walked, its cells held directly; `cells_` is null at the end.
    std::uint32_t row_ = 0;
    const Cell* cells_ = nullptr;
    std::uint32_t i_ = 0;
    std::uint32_t end_ = 0;
  };
  class Range {
   public:
    Range(const CellStore* s, core::RangeRef r) noexcept : store_(s), range_(r) {}
    RangeCursor begin() const noexcept { return RangeCursor(store_, range_); }
    std::default_sentinel_t end() const noexcept { return {}; }

   private:
    const CellStore* store_;
    core::RangeRef range_;
  };
  // The range's corners must be ordered.
  Range iter_range(core::RangeRef range) const noexcept { return Range(this, range); }
  // Every stored cell, row-major.
  Range iter() const noexcept { return Range(this, {{0, 0}, {UINT32_MAX, UINT32_MAX}}); }
  // The same walk as `iter`, as a callback `f(CellRef, const Cell&)`: the tightest loop.
  template <class F>
  void for_each(F&& f) const {
    for (const Slot& s : bands_)
      for (const CellRow& r : s.band->rows()) {
        const Cell* cells = r.cells();
        for (std::uint32_t i = 0, n = r.size(); i < n; ++i)
          f(core::CellRef{r.row(), CellRow::col_of(cells[i])}, cells[i]);
      }
  }

  // --- Whole-store questions ---

  // From the first row to the last row holding a cell, and from the smallest first column
  // to the largest last column over all rows; nothing for an empty store.
  std::optional<core::RangeRef> used_range() const noexcept;
  // The last row r ≤ end_row such that every row from start_row to r holds a non-empty
  // value in `col`; nothing when start_row is after end_row or holds no such value.
  std::optional<std::uint32_t> contiguous_value_run(std::uint32_t start_row, std::uint32_t col,
                                                    std::uint32_t end_row) const noexcept;

  // --- Moving cells ---
  // Each moves the chosen cells by `distance` (rows or columns); a cell that would land
  // outside the grid is discarded. Moved cells replace what is stored where they land.

  // Cells at or below `first_row`.
  void shift_rows(std::uint32_t first_row, std::int64_t distance);
  // Cells at or right of `first_col`.
  void shift_cols(std::uint32_t first_col, std::int64_t distance);
  // Cells between columns a and b (either order), at or below `first_row`.
  void shift_rows_in_cols(std::uint32_t col_a, std::uint32_t col_b, std::uint32_t first_row,
                          std::int64_t distance);
  // The cells on the rows of the blocks (first and last row each; ascending, neither
  // overlapping nor touching) removed, the rows after each block moving up over it: one pass
  // for any number of blocks.
  void remove_row_blocks(std::span<const std::pair<std::uint32_t, std::uint32_t>> blocks);
  // Cells between rows a and b (either order), at or right of `first_col`.
  void shift_cols_in_rows(std::uint32_t row_a, std::uint32_t row_b, std::uint32_t first_col,
                          std::int64_t distance);

  // --- Snapshots ---

  // Positions whose cells differ from `other`, band by band ascending; within a band the
  // differing cells of this store first, then the cells only `other` holds. Bands the two
  // share are skipped without looking inside.
  std::vector<core::CellRef> diff(const CellStore& other) const;
  // Estimated bytes this store keeps alive that `other` does not share (the undo
  // history's size measure). Saturates.
  std::uint64_t retained_bytes_against(const CellStore& other) const noexcept;

  // Rewrites the store from its own cells with every invariant restored; returns how many
  // cells lay outside the grid and were dropped.
  std::uint64_t rebuild();

  // Direct access for readers of the layout (tests, diagnostics, band-wise comparison).
  std::size_t band_count() const noexcept { return bands_.size(); }
  // The band in slot `i` (0 ≤ i < band_count()), slots in ascending band number.
  std::uint32_t band_number_at(std::size_t i) const noexcept { return bands_[i].number; }
  const Band& band_at(std::size_t i) const noexcept { return *bands_[i].band; }
  // The band with this number, or null.
  const Band* band(std::uint32_t number) const noexcept;
  // True when both stores hold the very same band under this number.
  bool shares_band(const CellStore& other, std::uint32_t number) const noexcept;

  friend void json_write(core::JsonWriter& w, const CellStore& store);

 private:
  // Slot index of the band, or bands_.size().
  std::size_t find_band(std::uint32_t number) const noexcept;
  std::size_t lower_band(std::uint32_t number) const noexcept;
  void remove_at(std::size_t slot, std::uint32_t offset, std::uint32_t i, Cell* out);
  // Inserts or replaces; `cell` is already normalised and not blank.
  void put(std::uint32_t row, std::uint32_t col, Cell&& cell);
  void shrink_all();

  // Cuts the cells `pick` chooses and puts each back on the line `move` gives (a target
  // outside the grid drops it).
  template <class Pick, class Move>
  void shift(Pick&& pick, bool rows, Move&& move);

  friend struct StoreLoader;

  std::vector<Slot> bands_;  // ascending band numbers
  std::uint64_t len_ = 0;
};

// The JSON form: {"bands": {"0": {"rows": {"5": {"2": cell}}}}, "len": 1}.
void json_write(core::JsonWriter& w, const CellStore& store);

// Reads the JSON form and rebuilds it in the same step, so the store handed out always
// answers lookups correctly: cells outside the grid are dropped (and added to `dropped`),
// cells are normalised, blank ones skipped, and the count is recomputed whatever "len" said.
core::JsonResult<CellStore> read_cell_store(core::JsonIn& in, std::uint64_t& dropped);

// The reader's warning for cells dropped while loading a file: "{path}: {count} cells
// outside the 1,048,576 × 16,384 grid were dropped".
std::string dropped_cells_warning(std::string_view path, std::uint64_t count);

// --- What the worksheet part writer asks of a store ---------------------------------------

// The spills that the anchor's own formula produced: of `spills` (anchor → covered range),
// each whose range covers more than one cell and whose anchor holds a formula without an
// array range (a dynamic-array formula, not a legacy array formula).
core::CellMap<core::RangeRef> dynamic_spill_anchors(const CellStore& store,
                                                    const core::CellMap<core::RangeRef>& spills);

struct CellAt {
  std::uint32_t row;
  std::uint32_t col;
  const Cell* cell;  // null where nothing is stored
};
// Each position of `at`, in its order, with the cell stored there.
std::vector<CellAt> lookup_cells(const CellStore& store, const std::set<core::CellRef>& at);

// --- Cell digests -------------------------------------------------------------------------
// The minimal-change save records two digests per cell of the package it read, and compares
// them with the same digests of the cells it is about to write. Both are SHA-256 over the
// cell's compact record text, which depends only on the written members (never on sharing
// or on a formula's parsed tree), so equal cells always give equal digests.
namespace source_package {

using CellDigest = std::array<std::uint8_t, 32>;

// The digest of the cell's record; a null cell stands for the empty default cell. None when
// the record could not be written (a non-finite number has no text) or the digest failed.
std::optional<CellDigest> hash(const Cell* cell);
// The same for a copy of the cell whose value is empty: formula, style id, rich text and
// error detail only, so a cell whose value alone changed keeps it.
std::optional<CellDigest> properties(const Cell* cell);

}  // namespace source_package

}  // namespace tabrix::model
