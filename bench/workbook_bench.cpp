// What a command pays to copy the workbook it changes: a copy of 64 sheets of 200,000 cells
// beside one of 64 sheets of one cell (the copy must not depend on the cells) and beside a
// deep copy that rebuilds every cell; the memory one write adds after a copy; and the
// equality of two workbooks sharing every sheet beside a plain walk over the same cells.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>
#include <string>

#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

// Live heap bytes of this program, for the memory a write adds.
namespace {
std::atomic<std::int64_t> g_live_bytes{0};
}

[[gnu::noinline]] void* operator new(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (!p) throw std::bad_alloc();
  g_live_bytes.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)),
                         std::memory_order_relaxed);
  return p;
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
  if (!p) return;
  g_live_bytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)),
                         std::memory_order_relaxed);
  std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
  operator delete(p);
}

using namespace tabrix;
using tabrix::core::Value;

namespace {

constexpr std::uint32_t kSheets = 64;
constexpr std::uint32_t kCols = 100;
constexpr std::uint32_t kRows = 2'000;  // 200,000 cells a sheet

// Sheets of numbers with a column of labels, `rows` rows of `cols` cells.
model::Workbook make_workbook(std::uint32_t rows, std::uint32_t cols) {
  model::Workbook wb;
  wb.sheets.clear();
  for (std::uint32_t s = 0; s < kSheets; ++s) {
    model::Sheet sheet("Sheet" + std::to_string(s + 1));
    for (std::uint32_t r = 0; r < rows; ++r) {
      sheet.cells.set(r, 0, model::Cell(Value::text("row " + std::to_string(r))));
      for (std::uint32_t c = 1; c < cols; ++c)
        sheet.cells.set(r, c, model::Cell(Value::number(r * 0.25 + c + s)));
    }
    wb.sheets.push_back(core::Shared<model::Sheet>::make(std::move(sheet)));
  }
  wb.names.push_back(model::DefinedName{"Rate", std::nullopt, "0.05", "", false});
  return wb;
}

const model::Workbook& big() {
  static const model::Workbook wb = make_workbook(kRows, kCols);
  return wb;
}
const model::Workbook& tiny() {
  static const model::Workbook wb = make_workbook(1, 1);
  return wb;
}

void BM_CloneWorkbook_64x200k(benchmark::State& state) {
  const model::Workbook& wb = big();
  for (auto _ : state) {
    model::Workbook copy = wb.clone();
    benchmark::DoNotOptimize(copy.sheets.data());
  }
}
BENCHMARK(BM_CloneWorkbook_64x200k);

void BM_CloneWorkbook_64x1(benchmark::State& state) {
  const model::Workbook& wb = tiny();
  for (auto _ : state) {
    model::Workbook copy = wb.clone();
    benchmark::DoNotOptimize(copy.sheets.data());
  }
}
BENCHMARK(BM_CloneWorkbook_64x1);

// A copy that owns every cell: each sheet copied and its store rebuilt into bands of its own.
void BM_DeepCopyWorkbook_64x200k(benchmark::State& state) {
  const model::Workbook& wb = big();
  for (auto _ : state) {
    model::Workbook copy = wb.clone();
    for (auto& sheet : copy.sheets) {
      model::Sheet& own = model::make_exclusive(sheet);
      own.cells.rebuild();
    }
    benchmark::DoNotOptimize(copy.sheets.data());
  }
  state.SetItemsProcessed(state.iterations() * kSheets * kRows * kCols);
}
BENCHMARK(BM_DeepCopyWorkbook_64x200k)->Unit(benchmark::kMillisecond)->Iterations(3);

// The bytes a clone and then one written cell keep alive, against the size of one band.
void BM_CloneThenWriteOneCell(benchmark::State& state) {
  const model::Workbook& wb = big();
  std::int64_t added = 0;
  std::int64_t clone_bytes = 0;
  std::uint32_t row = 0;
  for (auto _ : state) {
    const std::int64_t before = g_live_bytes.load();
    model::Workbook copy = wb.clone();
    const std::int64_t after_clone = g_live_bytes.load();
    copy.sheet_mut(7)->set_value(row, 3, Value::number(1));
    added = g_live_bytes.load() - after_clone;
    clone_bytes = after_clone - before;
    benchmark::DoNotOptimize(copy.sheets.data());
    row = (row + 577) % kRows;
  }
  const double band = static_cast<double>(model::kBandRows) * kCols * sizeof(model::Cell);
  state.counters["clone_bytes"] = static_cast<double>(clone_bytes);
  state.counters["write_bytes"] = static_cast<double>(added);
  state.counters["write_in_bands"] = static_cast<double>(added) / band;
}
BENCHMARK(BM_CloneThenWriteOneCell)->Unit(benchmark::kMicrosecond);

// Two workbooks that share every sheet: equality still compares every cell.
void BM_WorkbookEquality_64x200k(benchmark::State& state) {
  const model::Workbook& wb = big();
  const model::Workbook copy = wb.clone();
  for (auto _ : state) {
    const bool equal = wb == copy;
    benchmark::DoNotOptimize(equal);
  }
  state.SetItemsProcessed(state.iterations() * kSheets * kRows * kCols);
}
BENCHMARK(BM_WorkbookEquality_64x200k)->Unit(benchmark::kMillisecond);

// The floor: one plain walk over the cells of both workbooks, reading every value.
void BM_PlainLoopOverSameCells_64x200k(benchmark::State& state) {
  const model::Workbook& wb = big();
  const model::Workbook copy = wb.clone();
  for (auto _ : state) {
    double sum = 0;
    std::uint64_t seen = 0;
    for (const model::Workbook* w : {&wb, &copy})
      for (const auto& sheet : w->sheets)
        sheet->cells.for_each([&](core::CellRef, const model::Cell& cell) {
          ++seen;
          if (cell.value.is_number()) sum += cell.value.as_number();
        });
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(seen);
  }
  state.SetItemsProcessed(state.iterations() * kSheets * kRows * kCols);
}
BENCHMARK(BM_PlainLoopOverSameCells_64x200k)->Unit(benchmark::kMillisecond);

}  // namespace
