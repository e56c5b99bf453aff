// Lookups over a million rows through the registry.
//
// Goals: VLOOKUP exact match of the last row's key at most 3x a plain loop scanning the same
// column for the same number; approximate VLOOKUP and bisecting XMATCH over a million sorted
// rows at most 2 us per call (the searched column is borrowed, never copied).

#include <benchmark/benchmark.h>

#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/registry.hpp"

using namespace tabrix;

namespace {

constexpr std::size_t kRows = 1'000'000;

class BenchCtx : public functions::Ctx {
 public:
  core::DateSystem date_system() override { return core::DateSystem::D1900; }
  double now_serial() override { return 0; }
  double random() override { return 0.5; }
};

// Two columns: keys 0, 2, 4, ... (sorted) and a payload.
const core::Value& table() {
  static const core::Value t = [] {
    std::vector<core::Value> cells;
    cells.reserve(2 * kRows);
    for (std::size_t r = 0; r < kRows; ++r) {
      cells.push_back(core::Value::number(2.0 * static_cast<double>(r)));
      cells.push_back(core::Value::number(static_cast<double>(r)));
    }
    return core::Value::array(*core::Array::make(kRows, 2, std::move(cells)));
  }();
  return t;
}

const core::Value& key_column() {
  static const core::Value c = [] {
    const core::Array& t = table().as_array();
    std::vector<core::Value> cells;
    cells.reserve(kRows);
    for (std::size_t r = 0; r < kRows; ++r) cells.push_back(t.at(r, 0));
    return core::Value::array(*core::Array::make(kRows, 1, std::move(cells)));
  }();
  return c;
}

const double kLastKey = 2.0 * static_cast<double>(kRows - 1);

void BM_ScanLoop(benchmark::State& state) {
  const core::Array& t = table().as_array();
  for (auto _ : state) {
    std::size_t found = kRows;
    const core::Value* cell = t.data().data();
    for (std::size_t r = 0; r < kRows; ++r, cell += 2) {
      if (cell->is_number() && cell->as_number() == kLastKey) {
        found = r;
        break;
      }
    }
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_ScanLoop)->Unit(benchmark::kMicrosecond);

void BM_VlookupExactLastRow(benchmark::State& state) {
  const functions::FunctionSpec& entry = *functions::lookup("VLOOKUP");
  const std::vector<functions::Arg> args = {{core::Value::number(kLastKey), false},
                                            {table(), true},
                                            {core::Value::number(2), false},
                                            {core::Value::boolean(false), false}};
  BenchCtx ctx;
  for (auto _ : state) benchmark::DoNotOptimize(functions::call(entry, args, ctx));
}
BENCHMARK(BM_VlookupExactLastRow)->Unit(benchmark::kMicrosecond);

// Keys between the stored ones, spread over the column.
void BM_VlookupApproximate(benchmark::State& state) {
  const functions::FunctionSpec& entry = *functions::lookup("VLOOKUP");
  std::vector<functions::Arg> args = {
      {core::Value::number(0), false}, {table(), true}, {core::Value::number(2), false}};
  BenchCtx ctx;
  double key = 1;
  for (auto _ : state) {
    args[0].value = core::Value::number(key);
    benchmark::DoNotOptimize(functions::call(entry, args, ctx));
    key += 7919;
    if (key > kLastKey) key -= kLastKey;
  }
}
BENCHMARK(BM_VlookupApproximate);

void BM_XmatchBisection(benchmark::State& state) {
  const functions::FunctionSpec& entry = *functions::lookup("XMATCH");
  std::vector<functions::Arg> args = {{core::Value::number(0), false},
                                      {key_column(), true},
                                      {core::Value::number(-1), false},
                                      {core::Value::number(2), false}};
  BenchCtx ctx;
  double key = 1;
  for (auto _ : state) {
    args[0].value = core::Value::number(key);
    benchmark::DoNotOptimize(functions::call(entry, args, ctx));
    key += 7919;
    if (key > kLastKey) key -= kLastKey;
  }
}
BENCHMARK(BM_XmatchBisection);

}  // namespace
