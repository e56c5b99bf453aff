// Evaluator-bound functions against the paths they stand beside, each pair in one run:
//   - SUBTOTAL(9,A:A) over 100,000 used rows, which must look at every row's hidden state
//     and every cell's formula, against SUM(A:A), which the host may stream;
//   - MAP with a lambda over 100,000 cells, one lambda call per cell, against the same
//     element-wise product by the broadcasting operator;
//   - INDEX and OFFSET picking one cell of a large range, against a plain reference to it
//     (neither may read the range).

#include <benchmark/benchmark.h>

#include "../libs/calc/tests/workbook_host.hpp"
#include "tabrix/calc/eval.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

using namespace tabrix;
using calc::Evaluator;
using core::Value;

namespace {

constexpr std::uint32_t kRows = 100'000;

const model::Workbook& column() {
  static const model::Workbook wb = [] {
    model::Workbook out;
    model::Sheet* s = out.sheet_mut(0);
    for (std::uint32_t r = 0; r < kRows; ++r)
      s->set_value(r, 0, Value::number(static_cast<double>(r % 13)));
    return out;
  }();
  return wb;
}

void run(benchmark::State& state, const char* text) {
  calc::testing::WorkbookHost host(column());
  const formula::Expr expr = *formula::parse_top(text);
  for (auto _ : state) {
    Evaluator ev(host, 0, 0, 3);
    Value v = ev.value_root(expr);
    benchmark::DoNotOptimize(v);
  }
}

void BM_SumColumn(benchmark::State& state) {
  run(state, "=SUM(A:A)");
}
BENCHMARK(BM_SumColumn)->Unit(benchmark::kMillisecond);

void BM_SubtotalColumn(benchmark::State& state) {
  run(state, "=SUBTOTAL(9,A:A)");
}
BENCHMARK(BM_SubtotalColumn)->Unit(benchmark::kMillisecond);

void BM_AggregateColumnSkippingAll(benchmark::State& state) {
  run(state, "=AGGREGATE(9,3,A:A)");
}
BENCHMARK(BM_AggregateColumnSkippingAll)->Unit(benchmark::kMillisecond);

void BM_ProductByOperator(benchmark::State& state) {
  run(state, "=A1:A100000*2");
}
BENCHMARK(BM_ProductByOperator)->Unit(benchmark::kMillisecond);

void BM_ProductByMap(benchmark::State& state) {
  run(state, "=MAP(A1:A100000,LAMBDA(x,x*2))");
}
BENCHMARK(BM_ProductByMap)->Unit(benchmark::kMillisecond);

void BM_CellByReference(benchmark::State& state) {
  run(state, "=A50000");
}
BENCHMARK(BM_CellByReference);

void BM_CellByIndex(benchmark::State& state) {
  run(state, "=INDEX(A:A,50000)");
}
BENCHMARK(BM_CellByIndex);

void BM_CellByOffset(benchmark::State& state) {
  run(state, "=OFFSET(A1,49999,0)");
}
BENCHMARK(BM_CellByOffset);

}  // namespace
