// The cell store against the obvious alternatives, on a sheet of a million numbers
// (10,000 rows × 100 columns):
//   - random lookups against std::map<CellRef, Cell>;
//   - a full row-major walk against a walk over a flat array of the same values;
//   - a snapshot copy with one write against a deep copy of every band;
//   - heap bytes per stored number cell, and the bytes one write adds to a snapshot copy.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <cstdint>
#include <map>
#include <random>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/cell_store.hpp"

namespace {

using tabrix::core::CellRef;
using tabrix::core::Value;
using tabrix::model::Cell;
using tabrix::model::CellStore;

constexpr std::uint32_t kRows = 10'000;
constexpr std::uint32_t kCols = 100;

double value_at(std::uint32_t r, std::uint32_t c) {
  return r * 1000.0 + c + 0.5;
}

const CellStore& fixture() {
  static const CellStore store = [] {
    CellStore s;
    for (std::uint32_t r = 0; r < kRows; ++r)
      for (std::uint32_t c = 0; c < kCols; ++c) s.set(r, c, Cell(Value::number(value_at(r, c))));
    return s;
  }();
  return store;
}

const std::map<CellRef, Cell>& map_fixture() {
  static const std::map<CellRef, Cell> map = [] {
    std::map<CellRef, Cell> m;
    for (std::uint32_t r = 0; r < kRows; ++r)
      for (std::uint32_t c = 0; c < kCols; ++c)
        m.emplace(CellRef{r, c}, Cell(Value::number(value_at(r, c))));
    return m;
  }();
  return map;
}

std::size_t heap_in_use() {
  return mallinfo2().uordblks;
}

const std::vector<CellRef>& probes() {
  static const std::vector<CellRef> p = [] {
    std::mt19937 rng(42);
    std::vector<CellRef> out(1 << 16);
    for (CellRef& c : out)
      c = CellRef{static_cast<std::uint32_t>(rng() % kRows),
                  static_cast<std::uint32_t>(rng() % kCols)};
    return out;
  }();
  return p;
}

void BM_LookupCellStore(benchmark::State& state) {
  const CellStore& s = fixture();
  const auto& p = probes();
  std::size_t i = 0;
  for (auto _ : state) {
    const CellRef at = p[i++ & (p.size() - 1)];
    const Cell* c = s.get(at.row, at.col);
    benchmark::DoNotOptimize(c->value.as_number());
  }
}
BENCHMARK(BM_LookupCellStore);

void BM_LookupStdMap(benchmark::State& state) {
  const auto& m = map_fixture();
  const auto& p = probes();
  std::size_t i = 0;
  for (auto _ : state) {
    const CellRef at = p[i++ & (p.size() - 1)];
    auto it = m.find(at);
    benchmark::DoNotOptimize(it->second.value.as_number());
  }
}
BENCHMARK(BM_LookupStdMap);

double sum_of(const Value& v) {
  return v.is_number() ? v.as_number() : 0.0;
}

void BM_IterateCellStore(benchmark::State& state) {
  const CellStore& s = fixture();
  for (auto _ : state) {
    double sum = 0;
    std::uint64_t cols = 0;
    for (auto e : s.iter()) {
      sum += sum_of(e.cell.value);
      cols += e.at.col;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(cols);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kRows} * kCols);
}
BENCHMARK(BM_IterateCellStore)->Unit(benchmark::kMillisecond);

void BM_IterateCellStoreForEach(benchmark::State& state) {
  const CellStore& s = fixture();
  for (auto _ : state) {
    double sum = 0;
    std::uint64_t cols = 0;
    s.for_each([&](CellRef at, const Cell& c) {
      sum += sum_of(c.value);
      cols += at.col;
    });
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(cols);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kRows} * kCols);
}
BENCHMARK(BM_IterateCellStoreForEach)->Unit(benchmark::kMillisecond);

// The baseline: the same values in one flat row-major array, positions computed.
void BM_IterateFlatArray(benchmark::State& state) {
  static const std::vector<Value> flat = [] {
    std::vector<Value> v;
    v.reserve(std::size_t{kRows} * kCols);
    for (std::uint32_t r = 0; r < kRows; ++r)
      for (std::uint32_t c = 0; c < kCols; ++c) v.push_back(Value::number(value_at(r, c)));
    return v;
  }();
  for (auto _ : state) {
    double sum = 0;
    std::uint64_t cols = 0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
      sum += sum_of(flat[i]);
      cols += i % kCols;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(cols);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kRows} * kCols);
}
BENCHMARK(BM_IterateFlatArray)->Unit(benchmark::kMillisecond);

// The same cells, 32 bytes each, in one flat array: the walk without the store's structure.
void BM_IterateFlatCells(benchmark::State& state) {
  static const std::vector<Cell> flat = [] {
    std::vector<Cell> v;
    v.reserve(std::size_t{kRows} * kCols);
    for (std::uint32_t r = 0; r < kRows; ++r)
      for (std::uint32_t c = 0; c < kCols; ++c) v.emplace_back(Value::number(value_at(r, c)));
    return v;
  }();
  for (auto _ : state) {
    double sum = 0;
    std::uint64_t cols = 0;
    for (std::size_t i = 0; i < flat.size(); ++i) {
      sum += sum_of(flat[i].value);
      cols += i % kCols;
    }
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(cols);
  }
  state.SetItemsProcessed(state.iterations() * std::int64_t{kRows} * kCols);
}
BENCHMARK(BM_IterateFlatCells)->Unit(benchmark::kMillisecond);

// A snapshot copy followed by one write: the edit path of every command.
void BM_CopyAndWriteOne(benchmark::State& state) {
  const CellStore& s = fixture();
  std::uint32_t row = 0;
  for (auto _ : state) {
    CellStore copy = s;
    copy.set(row, 7, Cell(Value::number(-1)));
    benchmark::DoNotOptimize(copy.len());
    row = (row + 997) % kRows;
  }
  // Heap bytes the copy and its write add, measured once outside the timed loop.
  const std::size_t before = heap_in_use();
  {
    CellStore copy = s;
    copy.set(5000, 7, Cell(Value::number(-1)));
    state.counters["extra_bytes"] = static_cast<double>(heap_in_use() - before);
  }
}
BENCHMARK(BM_CopyAndWriteOne)->Unit(benchmark::kMicrosecond);

// Every band made private: the cheapest full copy, what a store without shared bands would
// pay on every edit.
void BM_DeepCopyBands(benchmark::State& state) {
  const CellStore& s = fixture();
  for (auto _ : state) {
    CellStore copy = s;
    for (std::uint32_t r = 0; r < kRows; r += tabrix::model::kBandRows)
      benchmark::DoNotOptimize(copy.get_mut(r, 0));
    benchmark::DoNotOptimize(copy.len());
  }
}
BENCHMARK(BM_DeepCopyBands)->Unit(benchmark::kMicrosecond);

// The obvious store: an ordered map from position to cell, copied whole.
void BM_DeepCopyStdMap(benchmark::State& state) {
  const auto& m = map_fixture();
  for (auto _ : state) {
    std::map<CellRef, Cell> copy = m;
    benchmark::DoNotOptimize(copy.size());
  }
}
BENCHMARK(BM_DeepCopyStdMap)->Unit(benchmark::kMicrosecond);

// Heap bytes per number cell, measured while building the fixture's twin.
void BM_BytesPerNumberCell(benchmark::State& state) {
  double per_cell = 0;
  std::size_t one_band = 0;
  for (auto _ : state) {
    const std::size_t before = heap_in_use();
    auto* s = new CellStore;
    for (std::uint32_t r = 0; r < kRows; ++r)
      for (std::uint32_t c = 0; c < kCols; ++c) s->set(r, c, Cell(Value::number(value_at(r, c))));
    per_cell = static_cast<double>(heap_in_use() - before) / (double{kRows} * kCols);
    // What one private band costs, for comparison with the copy-and-write figure.
    const std::size_t mid = heap_in_use();
    {
      CellStore copy = *s;
      const std::size_t with_copy = heap_in_use();
      copy.set(0, 0, Cell(Value::number(1)));
      one_band = heap_in_use() - with_copy;
      benchmark::DoNotOptimize(mid);
    }
    delete s;
  }
  state.counters["bytes_per_cell"] = per_cell;
  state.counters["one_band_bytes"] = static_cast<double>(one_band);
}
BENCHMARK(BM_BytesPerNumberCell)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
