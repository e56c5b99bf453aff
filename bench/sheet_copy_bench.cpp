// What an edit costs a sheet that other snapshots still hold: making it exclusive (a copy
// sharing every band) and writing one cell, beside a deep copy that rebuilds every cell,
// and the cell-by-cell comparison of two sheets that share all their bands.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/sheet.hpp"

using namespace tabrix;
using tabrix::core::Value;

namespace {

constexpr std::uint32_t kRows = 10'000;
constexpr std::uint32_t kCols = 100;  // a million cells

// Mostly numbers, a column of texts, a few formulas, some layout and one picture.
const model::Sheet& big_sheet() {
  static const model::Sheet sheet = [] {
    model::Sheet s("Data");
    for (std::uint32_t r = 0; r < kRows; ++r) {
      s.cells.set(r, 0, model::Cell(Value::text("row " + std::to_string(r))));
      for (std::uint32_t c = 1; c < kCols; ++c)
        s.cells.set(r, c, model::Cell(Value::number(r * 0.5 + c)));
      if (r % 100 == 0)
        s.cells.set(r, kCols,
                    model::Cell(Value::number(1), core::Shared<model::Formula>::make(
                                                      model::Formula::make("SUM(B1:B10)"))));
    }
    for (std::uint32_t r = 0; r < kRows; r += 50) s.rows[r].size = 30;
    model::Image image;
    image.data = core::Shared<model::Bytes>::make(model::Bytes(1 << 20, 0x42));
    s.images.push_back(image);
    s.charts.push_back(model::Chart{R"({"id":1,"series":[{"values":"Data!B1:B100"}]})"});
    return s;
  }();
  return sheet;
}

void BM_ExclusiveCopyAndWriteOneCell(benchmark::State& state) {
  const auto shared = core::Shared<model::Sheet>::make(big_sheet());
  std::uint32_t row = 0;
  for (auto _ : state) {
    core::Shared<model::Sheet> working = shared;  // the working workbook's reference
    model::Sheet& sheet = model::make_exclusive(working);
    sheet.set_value(row, 1, Value::number(7));
    benchmark::DoNotOptimize(sheet.cells.len());
    row = (row + 997) % kRows;
  }
}
BENCHMARK(BM_ExclusiveCopyAndWriteOneCell)->Unit(benchmark::kMicrosecond);

// What a copy would cost if it copied every cell into a store of its own.
void BM_DeepCopyAndWriteOneCell(benchmark::State& state) {
  const model::Sheet& source = big_sheet();
  std::uint32_t row = 0;
  for (auto _ : state) {
    model::Sheet sheet = source.clone();
    sheet.cells = model::CellStore();
    source.cells.for_each(
        [&sheet](core::CellRef at, const model::Cell& cell) { sheet.cells.set(at, cell); });
    sheet.set_value(row, 1, Value::number(7));
    benchmark::DoNotOptimize(sheet.cells.len());
    row = (row + 997) % kRows;
  }
}
BENCHMARK(BM_DeepCopyAndWriteOneCell)->Unit(benchmark::kMillisecond);

// Equality walks every cell even when the two sheets share every band.
void BM_CompareSharedCopies(benchmark::State& state) {
  const model::Sheet& source = big_sheet();
  const model::Sheet copy = source.clone();
  for (auto _ : state) benchmark::DoNotOptimize(copy == source);
}
BENCHMARK(BM_CompareSharedCopies)->Unit(benchmark::kMillisecond);

}  // namespace
