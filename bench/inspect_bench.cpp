// Reading a document, each beside the floor it is measured against in the same run:
// - "sheet.read" of 1,000 x 1,000 numbers (the largest block it answers), against building
//   the same JSON rows straight from the stored values (target: at most 1.5x);
// - `inspect::stats` over whole columns holding 1,000,000 numbers, with a second range
//   overlapping the first, against one pass summing the stored cells (target: at most 2x).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "tabrix/engine/cmd/inspect.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

using namespace tabrix;
using engine::Json;

namespace {

model::Workbook grid(std::uint32_t rows, std::uint32_t cols) {
  model::Workbook wb;
  model::Sheet& s = *wb.sheet_mut(0);
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < cols; ++c)
      s.cells.set(r, c, model::Cell(core::Value::number(r * 1.5 + c * 1000.25)));
  return wb;
}

void BM_ReadFloor(benchmark::State& state) {
  const model::Workbook wb = grid(1000, 1000);
  const model::Sheet& s = *wb.sheets[0];
  for (auto _ : state) {
    Json rows = Json::array();
    for (std::uint32_t r = 0; r < 1000; ++r) {
      Json line = Json::array();
      for (std::uint32_t c = 0; c < 1000; ++c) line.push_back(s.cells.get(r, c)->value.as_number());
      rows.push_back(std::move(line));
    }
    benchmark::DoNotOptimize(rows);
  }
}
BENCHMARK(BM_ReadFloor)->Unit(benchmark::kMillisecond);

void BM_SheetRead(benchmark::State& state) {
  engine::Session session;
  session.add_document(
      engine::DocState::from_saved(grid(1000, 1000), std::nullopt, "Bench", false));
  for (auto _ : state) {
    auto r = session.execute_input("sheet.read", Json{{"range", "A1:ALL1000"}});
    if (!r) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_SheetRead)->Unit(benchmark::kMillisecond);

void BM_StatsFloor(benchmark::State& state) {
  const model::Workbook wb = grid(100'000, 10);
  const model::Sheet& s = *wb.sheets[0];
  for (auto _ : state) {
    double sum = 0;
    std::uint64_t n = 0;
    s.cells.for_each([&](core::CellRef, const model::Cell& c) {
      if (c.value.is_number()) {
        sum += c.value.as_number();
        ++n;
      }
    });
    benchmark::DoNotOptimize(sum);
    benchmark::DoNotOptimize(n);
  }
}
BENCHMARK(BM_StatsFloor)->Unit(benchmark::kMillisecond);

void BM_SelectionStats(benchmark::State& state) {
  const model::Workbook wb = grid(100'000, 10);
  const core::RangeRef ranges[] = {*core::RangeRef::parse("A:J"), *core::RangeRef::parse("B2:C50")};
  for (auto _ : state) {
    auto stats = engine::cmd::inspect::stats(*wb.sheets[0], ranges);
    benchmark::DoNotOptimize(stats);
  }
}
BENCHMARK(BM_SelectionStats)->Unit(benchmark::kMillisecond);

}  // namespace
