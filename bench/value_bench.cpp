#include <benchmark/benchmark.h>

#include "tabrix/core/value.hpp"

using tabrix::core::Value;

static void BM_CopyTextValue(benchmark::State& state) {
  Value v = Value::text("some cell text");
  for (auto _ : state) {
    Value c = v;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_CopyTextValue);
