#include "tabrix/model/cell_store.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/rich_text.hpp"

namespace tabrix::model {
namespace {

using core::CellRef;
using core::RangeRef;
using core::Shared;
using core::Value;

Cell num(double x, std::uint32_t style = 0) {
  return Cell(Value::number(x), style);
}
Cell text(std::string_view s) {
  return Cell(Value::text(s));
}
Cell formula_cell(std::string_view f, Value v = Value()) {
  return Cell(std::move(v), Shared<Formula>::make(Formula::make(f)));
}

// Uniform below n, as a position component.
std::uint32_t below(std::mt19937& rng, std::uint32_t n) {
  return static_cast<std::uint32_t>(rng() % n);
}

CellRef at(std::string_view a1) {
  return *CellRef::parse(a1);
}

// Every stored cell in iteration order with its position.
std::vector<std::pair<CellRef, Cell>> contents(const CellStore& s) {
  std::vector<std::pair<CellRef, Cell>> out;
  for (auto e : s.iter()) out.emplace_back(e.at, e.cell);
  return out;
}

// The invariants every operation keeps: counts agree, no empty row or band, every row in
// its band, columns strictly ascending.
void expect_invariants(const CellStore& s) {
  std::uint64_t n = 0;
  std::vector<std::uint32_t> numbers;
  for (auto e : s.iter()) {
    ++n;
    if (numbers.empty() || numbers.back() != band_of(e.at.row))
      numbers.push_back(band_of(e.at.row));
  }
  EXPECT_EQ(n, s.len());
  EXPECT_EQ(numbers.size(), s.band_count());
  std::uint64_t by_band = 0;
  for (std::uint32_t b : numbers) {
    const Band* band = s.band(b);
    ASSERT_NE(band, nullptr);
    EXPECT_FALSE(band->empty());
    for (const CellRow& r : band->rows()) {
      EXPECT_EQ(band_of(r.row()), b);
      EXPECT_FALSE(r.empty());
      for (std::uint32_t i = 1; i < r.size(); ++i) EXPECT_LT(r.col(i - 1), r.col(i));
      by_band += r.size();
    }
  }
  EXPECT_EQ(by_band, s.len());
}

std::string to_json(const CellStore& s) {
  std::string out;
  core::JsonWriter w(out);
  json_write(w, s);
  EXPECT_TRUE(w.finish());
  return out;
}

core::JsonResult<CellStore> from_json(std::string_view text, std::uint64_t& dropped) {
  CellStore out;
  auto r = read_record_text(text, [&](core::JsonIn& in) -> core::JsonResult<void> {
    auto s = read_cell_store(in, dropped);
    if (!s) return std::unexpected(s.error());
    out = std::move(*s);
    return {};
  });
  if (!r) return std::unexpected(r.error());
  return out;
}

// --- Writes -------------------------------------------------------------------------------

TEST(CellStoreWrite, SetGetReplaceRemove) {
  CellStore s;
  EXPECT_EQ(s.get(0, 0), nullptr);
  s.set(5, 2, num(1));
  s.set(5, 2, num(2));  // replaces
  s.set(70, 0, text("x"));
  ASSERT_NE(s.get(5, 2), nullptr);
  EXPECT_EQ(s.get(5, 2)->value, Value::number(2));
  EXPECT_EQ(s.len(), 2u);
  EXPECT_EQ(s.band_count(), 2u);

  auto removed = s.remove(5, 2);
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->value, Value::number(2));
  EXPECT_FALSE(s.remove(5, 2));
  EXPECT_EQ(s.len(), 1u);
  // The band lost its last cell and is gone with it.
  EXPECT_EQ(s.band(0), nullptr);
  EXPECT_EQ(s.used_range(), RangeRef::cell({70, 0}));
  expect_invariants(s);
}

TEST(CellStoreWrite, BlankCellsAreNeverStored) {
  CellStore s;
  s.set(3, 3, num(1));
  CellStore copy = s;
  // A blank where nothing is stored: nothing changes, not even the sharing.
  copy.set(4, 4, Cell());
  copy.set(1000, 4, Cell());
  EXPECT_TRUE(copy.shares_band(s, 0));
  EXPECT_EQ(copy.band_count(), 1u);
  // A blank over a stored cell removes it.
  copy.set(3, 3, Cell());
  EXPECT_EQ(copy.len(), 0u);
  EXPECT_EQ(copy.band_count(), 0u);
  EXPECT_EQ(s.len(), 1u);

  // Not blank: a formula with an empty value, a style alone.
  s.set(0, 0, formula_cell("1+1"));
  s.set(0, 1, Cell(Value(), 7));
  EXPECT_EQ(s.len(), 3u);
}

// A row appended whole must leave the store exactly as storing its cells one by one would,
// whatever the row already holds and in whatever order the columns come.
TEST(CellStoreWrite, AppendRowAgreesWithSettingEachCell) {
  struct Case {
    const char* why;
    std::vector<std::uint32_t> cols;
    bool row_held;  // the row holds cells before the append
  };
  const Case cases[] = {
      {"a new row in column order", {0, 1, 2, 5, 9}, false},
      {"a new row far from the others", {16383}, false},
      {"a row that already holds cells is merged", {1, 3, 4}, true},
      {"columns out of order fall back to single writes", {4, 2, 2}, false},
      {"nothing but blanks", {0, 1}, false},
  };
  for (const Case& c : cases) {
    CellStore appended, single;
    for (CellStore* s : {&appended, &single}) {
      s->set(5, 0, num(-1));
      if (c.row_held) {
        s->set(70, 3, num(30));
        s->set(70, 8, num(80));
      }
    }
    std::vector<Cell> cells;
    for (std::size_t i = 0; i < c.cols.size(); ++i) {
      if (std::string_view(c.why) == "nothing but blanks")
        cells.push_back(Cell());
      else if (i % 3 == 1)
        cells.push_back(Cell());  // blank: skipped, or removes what was there
      else if (i % 3 == 2)
        cells.push_back(num(std::numeric_limits<double>::infinity()));
      else
        cells.push_back(text("t" + std::to_string(i)));
    }
    for (std::size_t i = 0; i < cells.size(); ++i) single.set(70, c.cols[i], cells[i]);
    appended.append_row(70, c.cols, cells);
    EXPECT_EQ(contents(appended), contents(single)) << c.why;
    EXPECT_EQ(appended.len(), single.len()) << c.why;
    expect_invariants(appended);
  }
}

// A new row keeps its non-blank cells in column order and counts only them.
TEST(CellStoreWrite, AppendedNewRowHoldsOnlyItsCells) {
  CellStore s;
  std::vector<std::uint32_t> cols{2, 3, 7};
  std::vector<Cell> cells{num(1), Cell(), num(3)};
  s.append_row(200, cols, cells);
  const Band* band = s.band(band_of(200));
  ASSERT_NE(band, nullptr);
  const CellRow* row = band->row(200 & 63);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->size(), 2u);
  EXPECT_EQ(row->col(0), 2u);
  EXPECT_EQ(row->col(1), 7u);
  EXPECT_EQ(*s.get(200, 7), num(3));
  EXPECT_EQ(s.len(), 2u);
}

TEST(CellStoreWrite, NonFiniteNumbersAreStoredAsNumError) {
  CellStore s;
  s.set(0, 0, num(std::numeric_limits<double>::infinity()));
  s.set(0, 1, num(std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(s.get(0, 0)->value, Value::error(core::CellError::Num));
  EXPECT_EQ(s.get(0, 1)->value, Value::error(core::CellError::Num));

  // Inside an array value as well, at any depth, so that the store always has a saved form.
  const Value inner =
      Value::array(*core::Array::make(1, 2, {Value::number(-0.5), Value::number(NAN)}));
  const Value outer = Value::array(*core::Array::make(2, 1, {Value::number(INFINITY), inner}));
  s.set(1, 0, Cell(outer));
  const Value want_inner = Value::array(
      *core::Array::make(1, 2, {Value::number(-0.5), Value::error(core::CellError::Num)}));
  EXPECT_EQ(s.get(1, 0)->value, Value::array(*core::Array::make(
                                    2, 1, {Value::error(core::CellError::Num), want_inner})));
  std::string json;
  core::JsonWriter w(json);
  json_write(w, s);
  EXPECT_TRUE(w.finish());

  // A finite array is kept as the same shared block.
  const Value fine = Value::array(*core::Array::make(1, 1, {Value::number(2)}));
  s.set(2, 0, Cell(fine));
  EXPECT_EQ(&s.get(2, 0)->value.as_array(), &fine.as_array());
}

TEST(CellStoreWrite, DetailsThatDoNotAgreeAreDropped) {
  CellStore s;
  Cell c = text("abc");
  std::vector<RichTextRun> runs;
  runs.push_back(RichTextRun{"ab", RichFont{}});
  c.set_rich_text(Shared<RichText>::make(RichText::from_runs(std::move(runs))));
  c.set_rich_error(Shared<RichError>::make(RichError{core::CellError::Value, {}, {}, {}}));
  s.set(0, 0, c);
  EXPECT_FALSE(s.get(0, 0)->held_rich_text());
  EXPECT_FALSE(s.get(0, 0)->held_rich_error());
  EXPECT_EQ(s.get(0, 0)->value, Value::text("abc"));

  Cell err(Value::error(core::CellError::Spill));
  err.set_rich_error(Shared<RichError>::make(RichError{core::CellError::Spill, {}, {}, {}}));
  s.set(0, 1, err);
  EXPECT_TRUE(s.get(0, 1)->held_rich_error());
}

// --- Sharing ------------------------------------------------------------------------------

TEST(CellStoreSharing, WriteCopiesOnlyTheTouchedBand) {
  CellStore a;
  for (std::uint32_t r = 0; r < 64 * 5; r += 7) a.set(r, r % 5, num(r));
  CellStore b = a;
  for (std::uint32_t n = 0; n < 5; ++n) EXPECT_TRUE(b.shares_band(a, n));

  const Band* before = a.band(3);
  b.set(3 * 64 + 1, 9, num(-1));
  EXPECT_EQ(a.band(3), before);
  EXPECT_EQ(a.get(3 * 64 + 1, 9), nullptr);
  for (std::uint32_t n = 0; n < 5; ++n) EXPECT_EQ(b.shares_band(a, n), n != 3) << n;
  EXPECT_EQ(b.diff(a), (std::vector<CellRef>{{3 * 64 + 1, 9}}));

  // A second write to the now private band copies nothing more.
  const Band* mine = b.band(3);
  b.set(3 * 64 + 2, 9, num(-2));
  EXPECT_EQ(b.band(3), mine);
}

TEST(CellStoreSharing, MissesNeverCopy) {
  CellStore a;
  a.set(1, 1, num(1));
  CellStore b = a;
  EXPECT_EQ(b.get_mut(1, 2), nullptr);
  EXPECT_EQ(b.get_mut(2, 1), nullptr);
  EXPECT_FALSE(b.remove(1, 2));
  EXPECT_TRUE(b.shares_band(a, 0));

  Cell* c = b.get_mut(1, 1);
  ASSERT_NE(c, nullptr);
  c->value = Value::number(5);
  EXPECT_FALSE(b.shares_band(a, 0));
  EXPECT_EQ(a.get(1, 1)->value, Value::number(1));
  EXPECT_EQ(b.get(1, 1)->value, Value::number(5));
}

TEST(CellStoreSharing, CopiesShareCellParts) {
  CellStore a;
  a.set(0, 0, formula_cell("A2*2", Value::text("some text")));
  CellStore b = a;
  b.set(0, 1, num(1));  // makes band 0 private: the cell is copied, its parts shared
  EXPECT_TRUE(a.get(0, 0)->formula().same(b.get(0, 0)->formula()));
  EXPECT_EQ(a.get(0, 0)->value.as_text().data(), b.get(0, 0)->value.as_text().data());
}

// --- Diff and size estimate ---------------------------------------------------------------

TEST(CellStoreDiff, OrderBandByBandThisSideFirst) {
  CellStore a;
  a.set(at("A1"), num(1));
  a.set(at("A2"), num(2));
  CellStore b;
  b.set(at("A1"), num(1));
  b.set(at("A2"), num(3));
  b.set(at("F1"), num(4));
  EXPECT_EQ(a.diff(b), (std::vector<CellRef>{at("A2"), at("F1")}));
  EXPECT_EQ(b.diff(a), (std::vector<CellRef>{at("F1"), at("A2")}));

  // Bands in ascending order; cells only the other store holds come after this side's.
  CellStore c;
  c.set(200, 0, num(1));
  c.set(5, 5, num(1));
  CellStore d;
  d.set(5, 0, num(1));
  EXPECT_EQ(c.diff(d), (std::vector<CellRef>{{5, 5}, {5, 0}, {200, 0}}));
  EXPECT_TRUE(c.diff(CellStore(c)).empty());
}

TEST(CellStoreDiff, ComparesEveryField) {
  CellStore a;
  a.set(0, 0, num(1));
  CellStore b = a;
  b.set(0, 0, num(1, 3));  // style only
  EXPECT_EQ(a.diff(b).size(), 1u);
  b.set(0, 0, num(1));  // equal again, though no longer shared
  EXPECT_FALSE(b.shares_band(a, 0));
  EXPECT_TRUE(a.diff(b).empty());
  b.set(0, 0, formula_cell("1", Value::number(1)));
  EXPECT_EQ(a.diff(b).size(), 1u);
}

TEST(CellStoreRetained, FiguresOfTheEstimate) {
  CellStore empty;
  CellStore one;
  one.set(0, 0, num(1));
  EXPECT_EQ(one.retained_bytes_against(empty), 136u);
  EXPECT_EQ(one.retained_bytes_against(one), 0u);
  EXPECT_EQ(empty.retained_bytes_against(one), 0u);

  CellStore f;
  f.set(0, 0, formula_cell("A1+1", Value::number(2)));
  EXPECT_EQ(f.retained_bytes_against(empty), 484u);

  // Three cells in two rows of band 0, two of them texts; one number overwritten in a copy.
  CellStore a;
  a.set(0, 0, num(1));
  a.set(0, 1, text("hello"));
  a.set(1, 0, text("world!"));
  a.set(100, 0, text("elsewhere"));
  CellStore b = a;
  b.set(0, 0, num(2));
  EXPECT_EQ(a.retained_bytes_against(b), 332u);
  EXPECT_EQ(b.retained_bytes_against(a), 332u);

  // Unshared text and arrays are counted.
  CellStore c;
  c.set(0, 0, text("hello"));
  c.set(0, 1,
        Cell(Value::array(*core::Array::make(
            2, 2, {Value::number(1), Value::number(2), Value::number(3), Value::number(4)}))));
  EXPECT_EQ(c.retained_bytes_against(empty), 24u + 28 + 2 * 84 + 5 + 40 + 4 * 24);
}

// --- Whole-store questions ----------------------------------------------------------------

TEST(CellStoreQuery, UsedRange) {
  CellStore s;
  EXPECT_FALSE(s.used_range());
  s.set(at("B2"), num(1));
  s.set(at("D1"), num(1));
  EXPECT_EQ(s.used_range(), *RangeRef::parse("B1:D2"));
  s.set(at("A300"), num(1));
  EXPECT_EQ(s.used_range(), *RangeRef::parse("A1:D300"));
  s.remove(299, 0);
  EXPECT_EQ(s.used_range(), *RangeRef::parse("B1:D2"));
}

TEST(CellStoreQuery, ContiguousValueRun) {
  CellStore s;
  for (std::uint32_t r = 0; r < 70; ++r) s.set(r, 0, num(r));
  s.set(71, 0, num(1));
  s.set(30, 1, num(1));
  s.set(31, 1, formula_cell("1"));  // a formula whose value is empty ends a run

  struct Case {
    std::uint32_t start, col, end;
    std::optional<std::uint32_t> want;
  };
  const Case cases[] = {
      {0, 0, 200, 69},             // crosses the band boundary at row 64
      {0, 0, 10, 10},              // stops at the end row
      {5, 0, 5, 5},                // a single row
      {11, 0, 10, std::nullopt},   // start after end
      {70, 0, 200, std::nullopt},  // start has no cell
      {71, 0, 200, 71},            // the next band does not exist
      {30, 1, 40, 30},             // empty formula value
      {0, 2, 40, std::nullopt},    // nothing in the column
      {63, 0, 63, 63},             // last row of a band, end there
  };
  for (const Case& c : cases)
    EXPECT_EQ(s.contiguous_value_run(c.start, c.col, c.end), c.want)
        << c.start << " " << c.col << " " << c.end;

  CellStore hole;
  hole.set(1, 0, num(1));
  EXPECT_FALSE(hole.contiguous_value_run(0, 0, 5));
}

// --- Iteration ----------------------------------------------------------------------------

TEST(CellStoreIter, RowsAndRangesAgreeWithAPlainMap) {
  std::mt19937 rng(7);
  CellStore s;
  std::map<CellRef, double> model;
  for (int i = 0; i < 3000; ++i) {
    CellRef p{below(rng, 400), below(rng, 60)};
    if (i % 5 == 0) p.col = UINT32_MAX - below(rng, 3);
    s.set(p, num(i));
    model[p] = i;
  }
  s.set(UINT32_MAX, 0, num(-1));
  model[{UINT32_MAX, 0}] = -1;

  const RangeRef ranges[] = {
      {{0, 0}, {UINT32_MAX, UINT32_MAX}},
      {{10, 3}, {10, 3}},
      {{63, 0}, {64, 10}},
      {{5, 20}, {300, 40}},
      {{390, 59}, {UINT32_MAX, UINT32_MAX}},
  };
  for (const RangeRef& r : ranges) {
    std::vector<std::pair<CellRef, double>> want;
    for (auto [p, v] : model)
      if (p.row >= r.start.row && p.row <= r.end.row && p.col >= r.start.col && p.col <= r.end.col)
        want.emplace_back(p, v);
    std::vector<std::pair<CellRef, double>> got;
    for (auto e : s.iter_range(r)) got.emplace_back(e.at, e.cell.value.as_number());
    EXPECT_EQ(got, want) << debug_text(r);
  }

  for (std::uint32_t row : {0u, 17u, 64u, 399u, 1000u}) {
    std::vector<std::pair<std::uint32_t, double>> want;
    for (auto [p, v] : model)
      if (p.row == row && p.col >= 10 && p.col <= 50) want.emplace_back(p.col, v);
    std::vector<std::pair<std::uint32_t, double>> got;
    for (auto e : s.row(row, 10, 50)) got.emplace_back(e.col, e.cell.value.as_number());
    EXPECT_EQ(got, want) << row;
  }

  std::size_t n = 0;
  s.for_each([&](CellRef, const Cell&) { ++n; });
  EXPECT_EQ(n, model.size());
  expect_invariants(s);
}

// --- Shifts -------------------------------------------------------------------------------

TEST(CellStoreShift, Examples) {
  CellStore s;
  s.set(core::kLastRow - 1, 0, num(1));
  s.set(4, 0, num(2));
  s.set(5, 0, num(3));
  s.shift_rows(5, 3);
  EXPECT_EQ(s.len(), 2u);
  EXPECT_EQ(s.get(4, 0)->value, Value::number(2));
  EXPECT_EQ(s.get(8, 0)->value, Value::number(3));
  EXPECT_EQ(s.get(5, 0), nullptr);

  CellStore c;
  c.set(at("A1"), num(1));
  c.set(at("C1"), num(3));
  c.shift_cols(2, -1);
  EXPECT_EQ(c.get(at("A1"))->value, Value::number(1));
  EXPECT_EQ(c.get(at("B1"))->value, Value::number(3));
  EXPECT_EQ(c.get(at("C1")), nullptr);

  // A moved cell replaces one still stored where it lands.
  CellStore d;
  d.set(0, 0, num(1));
  d.set(2, 0, num(2));
  d.shift_rows(2, -2);
  EXPECT_EQ(d.len(), 1u);
  EXPECT_EQ(d.get(0, 0)->value, Value::number(2));
}

TEST(CellStoreShift, DistancesAtTheEndsOfTheirRangeDiscardWithoutWrapping) {
  // Positions beyond the grid are stored as given; every shift below moves them off it.
  const std::int64_t cases[] = {INT64_MAX, INT64_MIN};
  for (std::int64_t distance : cases) {
    CellStore s;
    s.set(UINT32_MAX, 7, num(1));
    s.set(7, UINT32_MAX, num(2));
    s.set(3, 3, num(3));
    s.shift_rows(0, distance);
    EXPECT_EQ(s.get(7, UINT32_MAX), nullptr) << distance;
    EXPECT_EQ(s.len(), 0u) << distance;
    s.set(UINT32_MAX, 7, num(1));
    s.set(7, UINT32_MAX, num(2));
    s.shift_cols(0, distance);
    s.shift_rows_in_cols(0, 16'383, 0, distance);
    s.shift_cols_in_rows(0, UINT32_MAX, 0, distance);
    EXPECT_EQ(s.len(), 0u) << distance;
    expect_invariants(s);
  }
}

TEST(CellStoreShift, LeavesTheSnapshotItWasCopiedFromAlone) {
  CellStore a;
  for (std::uint32_t r = 0; r < 300; ++r) a.set(r, r % 3, num(r));
  const auto before = contents(a);
  CellStore b = a;
  b.shift_rows(100, 64);
  b.shift_cols(1, 2);
  EXPECT_EQ(contents(a), before);
  expect_invariants(b);
}

// The shifts as described: collect the chosen positions row-major, take every chosen cell
// out, then write each at its new place, dropping those that leave the grid.
struct ModelStore {
  std::map<CellRef, double> cells;

  template <class Pick>
  void shift(Pick pick, bool rows, std::int64_t d) {
    std::vector<std::pair<CellRef, double>> taken;
    for (auto it = cells.begin(); it != cells.end();) {
      if (pick(it->first)) {
        taken.push_back(*it);
        it = cells.erase(it);
      } else {
        ++it;
      }
    }
    for (auto [p, v] : taken) {
      std::int64_t n = std::int64_t{rows ? p.row : p.col} + d;
      if (n < 0 || n > (rows ? core::kLastRow : core::kLastCol)) continue;
      (rows ? p.row : p.col) = static_cast<std::uint32_t>(n);
      cells[p] = v;
    }
  }
};

TEST(CellStoreShift, AgreesWithCellByCellMoves) {
  std::mt19937 rng(11);
  auto pick_row = [&] {
    switch (below(rng, 4)) {
      case 0:
        return core::kLastRow - below(rng, 70);
      case 1:
        return core::kLastRow + 1 + below(rng, 3);  // outside the grid: set accepts it
      default:
        return below(rng, 300);
    }
  };
  auto pick_col = [&] {
    return below(rng, 5) == 0 ? core::kLastCol - below(rng, 4) : below(rng, 30);
  };
  for (int round = 0; round < 40; ++round) {
    CellStore s;
    ModelStore m;
    for (int i = 0; i < 400; ++i) {
      CellRef p{pick_row(), pick_col()};
      s.set(p, num(i));
      m.cells[p] = i;
    }
    CellStore snapshot = s;
    const auto before = contents(snapshot);
    for (int op = 0; op < 6; ++op) {
      const std::int64_t d = std::int64_t{below(rng, 140)} - 70;
      const std::uint32_t a = pick_row(), b = pick_row(), ca = pick_col(), cb = pick_col();
      switch (below(rng, 4)) {
        case 0:
          s.shift_rows(a, d);
          m.shift([&](CellRef p) { return p.row >= a; }, true, d);
          break;
        case 1:
          s.shift_cols(ca, d);
          m.shift([&](CellRef p) { return p.col >= ca; }, false, d);
          break;
        case 2: {
          s.shift_rows_in_cols(ca, cb, a, d);
          const auto r0 = std::min(a, core::kLastRow), r1 = std::max(a, core::kLastRow);
          m.shift(
              [&](CellRef p) {
                return p.row >= r0 && p.row <= r1 && p.col >= std::min(ca, cb) &&
                       p.col <= std::max(ca, cb);
              },
              true, d);
          break;
        }
        default: {
          s.shift_cols_in_rows(a, b, ca, d);
          const auto c0 = std::min(ca, core::kLastCol), c1 = std::max(ca, core::kLastCol);
          m.shift(
              [&](CellRef p) {
                return p.row >= std::min(a, b) && p.row <= std::max(a, b) && p.col >= c0 &&
                       p.col <= c1;
              },
              false, d);
          break;
        }
      }
      std::vector<std::pair<CellRef, double>> got;
      for (auto e : s.iter()) got.emplace_back(e.at, e.cell.value.as_number());
      std::vector<std::pair<CellRef, double>> want(m.cells.begin(), m.cells.end());
      ASSERT_EQ(got, want) << "round " << round << " op " << op;
      expect_invariants(s);
    }
    EXPECT_EQ(contents(snapshot), before);
  }
}

// --- Rebuild and JSON ---------------------------------------------------------------------

TEST(CellStoreJson, WrittenForm) {
  CellStore s;
  s.set(at("C6"), num(1.5));
  EXPECT_EQ(to_json(s),
            R"({"bands":{"0":{"rows":{"5":{"2":{"value":{"t":"Number","v":1.5},"formula":null,)"
            R"("style":0}}}}},"len":1})");
  s.remove(5, 2);
  EXPECT_EQ(to_json(s), R"({"bands":{},"len":0})");
}

TEST(CellStoreJson, RoundTrip) {
  CellStore s;
  s.set(0, 0, num(1));
  s.set(0, 16383, text("wide"));
  s.set(64 * 100 + 3, 7, formula_cell("SUM(A1:A3)", Value::number(6)));
  s.set(core::kLastRow, 0, Cell(Value(), 4));
  std::uint64_t dropped = 0;
  auto back = from_json(to_json(s), dropped);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(dropped, 0u);
  EXPECT_EQ(back->len(), s.len());
  EXPECT_TRUE(back->diff(s).empty());
  // Formulas come back with their trees.
  EXPECT_TRUE(back->get(64 * 100 + 3, 7)->formula()->held_expr());
  expect_invariants(*back);
}

TEST(CellStoreJson, ReadingRebuildsAndDropsCellsOutsideTheGrid) {
  const std::string cell = R"({"value":{"t":"Number","v":1},"formula":null,"style":0})";
  const std::string blank = R"({"value":{"t":"Empty"},"formula":null,"style":0})";
  // Row 1,048,576 lies outside the grid; row 70 sits in the wrong band; a blank cell; a
  // column past the grid; "len" says something else.
  const std::string text = R"({"bands":{"0":{"rows":{"70":{"1":)" + cell + R"(},"3":{"0":)" +
                           blank + R"(,"16384":)" + cell +
                           R"(}}},"16384":{"rows":{"1048576":{"0":)" + cell + R"(}}}},"len":99})";
  std::uint64_t dropped = 5;
  auto s = from_json(text, dropped);
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(dropped, 7u);
  EXPECT_EQ(s->len(), 1u);
  ASSERT_NE(s->get(70, 1), nullptr);
  EXPECT_EQ(s->band_count(), 1u);
  EXPECT_NE(s->band(1), nullptr);
  expect_invariants(*s);
}

TEST(CellStoreJson, RepeatedKeysKeepTheLastAsAnOrderedMapWould) {
  auto cell = [](int v) {
    return R"({"value":{"t":"Number","v":)" + std::to_string(v) + R"(},"formula":null,"style":0})";
  };
  // Keys out of order, a row given twice (the second replaces the whole first), a column
  // given twice.
  const std::string text = R"({"bands":{"1":{"rows":{"65":{"0":)" + cell(1) +
                           R"(}}},"0":{"rows":{)" + R"("3":{"1":)" + cell(2) + R"(,"0":)" +
                           cell(3) + R"(,"1":)" + cell(4) + R"(},"2":{"5":)" + cell(5) +
                           R"(},"3":{"9":)" + cell(6) + R"(}}}},"len":0})";
  std::uint64_t dropped = 0;
  auto s = from_json(text, dropped);
  ASSERT_TRUE(s) << s.error();
  std::vector<std::pair<CellRef, double>> got;
  for (auto e : s->iter()) got.emplace_back(e.at, e.cell.value.as_number());
  EXPECT_EQ(got, (std::vector<std::pair<CellRef, double>>{{{2, 5}, 5}, {{3, 9}, 6}, {{65, 0}, 1}}));
}

TEST(CellStoreJson, Failures) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {R"({"bands":{}})", "missing field `len`"},
      {R"({"len":0})", "missing field `bands`"},
      {R"({"bands":{"0":{}},"len":0})", "missing field `rows`"},
      {R"({"bands":{"x":{"rows":{}}},"len":0})",
       "invalid value: expected key to be a number in quotes"},
      {R"({"bands":{"0":{"rows":{"-1":{}}}},"len":0})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"bands":{"0":{"rows":{"4294967296":{}}}},"len":0})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"bands":{"0":{"rows":{"0":{"0":{"value":{"t":"Empty"},"formula":null}}}}},"len":0})",
       "missing field `style`"},
      {R"({"bands":[],"len":0})", "invalid type: sequence, expected a map"},
  };
  for (const Case& c : cases) {
    std::uint64_t dropped = 0;
    auto s = from_json(c.text, dropped);
    ASSERT_FALSE(s) << c.text;
    EXPECT_TRUE(s.error().starts_with(c.message)) << s.error();
  }
}

TEST(CellStoreRebuild, RestoresEveryInvariant) {
  CellStore s;
  s.set(core::kLastRow + 1, 0, num(1));
  s.set(0, core::kLastCol + 1, num(2));
  s.set(1, 1, num(3));
  // Changes through write access are not normalised; rebuild does it.
  s.set(2, 2, num(4));
  s.get_mut(2, 2)->value = Value();
  CellStore copy = s;
  EXPECT_EQ(s.rebuild(), 2u);
  EXPECT_EQ(s.len(), 1u);
  EXPECT_EQ(s.get(1, 1)->value, Value::number(3));
  expect_invariants(s);
  EXPECT_EQ(copy.len(), 4u);  // the copy kept its bands

  EXPECT_EQ(dropped_cells_warning("/tmp/a.json", 3),
            "/tmp/a.json: 3 cells outside the 1,048,576 × 16,384 grid were dropped");
}

}  // namespace
}  // namespace tabrix::model
