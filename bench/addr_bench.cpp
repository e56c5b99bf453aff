// A1 text of a million addresses in both directions.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "tabrix/core/addr.hpp"

using tabrix::core::CellRef;
using tabrix::core::RangeRef;

namespace {

constexpr std::size_t kCount = 1'000'000;

// Spread over the grid so that column texts of one to three letters and rows of one to
// seven digits all occur.
std::vector<CellRef> sample_cells() {
  std::vector<CellRef> cells;
  cells.reserve(kCount);
  std::uint64_t x = 0x9e3779b97f4a7c15ULL;
  for (std::size_t i = 0; i < kCount; ++i) {
    x ^= x << 13, x ^= x >> 7, x ^= x << 17;
    const auto row = static_cast<std::uint32_t>(x % tabrix::core::kMaxRows) >> (x >> 60);
    const auto col =
        static_cast<std::uint32_t>((x >> 20) % tabrix::core::kMaxCols) >> (x >> 58 & 7);
    cells.push_back({row, col});
  }
  return cells;
}

std::vector<std::string> texts_of(const std::vector<CellRef>& cells) {
  std::vector<std::string> out;
  out.reserve(cells.size());
  for (const CellRef& c : cells) out.push_back(c.a1());
  return out;
}

void BM_CellParse(benchmark::State& state) {
  const auto texts = texts_of(sample_cells());
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const std::string& t : texts) sum += CellRef::parse(t)->row;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_CellParse)->Unit(benchmark::kMillisecond);

void BM_CellWrite(benchmark::State& state) {
  const auto cells = sample_cells();
  std::string out;
  out.reserve(kCount * 11);
  for (auto _ : state) {
    out.clear();
    for (const CellRef& c : cells) c.append_a1(out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_CellWrite)->Unit(benchmark::kMillisecond);

void BM_CellA1String(benchmark::State& state) {
  const auto cells = sample_cells();
  for (auto _ : state) {
    std::size_t n = 0;
    for (const CellRef& c : cells) n += c.a1().size();
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCount));
}
BENCHMARK(BM_CellA1String)->Unit(benchmark::kMillisecond);

void BM_RangeParse(benchmark::State& state) {
  const auto cells = sample_cells();
  std::vector<std::string> texts;
  texts.reserve(kCount);
  for (std::size_t i = 0; i + 1 < cells.size(); i += 2) {
    texts.push_back(cells[i].a1() + ":" + cells[i + 1].a1());
    texts.push_back(tabrix::core::col_to_letters(cells[i].col) + ":" +
                    tabrix::core::col_to_letters(cells[i + 1].col));
  }
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const std::string& t : texts) sum += RangeRef::parse(t)->end.col;
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * texts.size()));
}
BENCHMARK(BM_RangeParse)->Unit(benchmark::kMillisecond);

}  // namespace
