// The evaluator against hand-written loops over flat arrays of doubles, each pair measured
// in the same run:
//   - =A{n}>5 for a million cells through a host over a real sheet, at most four times the
//     loop that compares the doubles;
//   - =SUM(A:A) over 1,000 used rows, at most 1.5 times =SUM(A1:A1000);
//   - a formula of 4,000 chained additions, at most twice 4,000 calls of the addition on
//     doubles through binary_values.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "../libs/calc/tests/workbook_host.hpp"
#include "tabrix/calc/array.hpp"
#include "tabrix/calc/eval.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

using namespace tabrix;
using calc::Evaluator;
using core::Value;

namespace {

constexpr std::uint32_t kCells = 1'000'000;

double cell_number(std::uint32_t n) {
  return static_cast<double>(n % 11);
}

model::Workbook column_of(std::uint32_t rows) {
  model::Workbook wb;
  model::Sheet* s = wb.sheet_mut(0);
  for (std::uint32_t r = 0; r < rows; ++r) s->set_value(r, 0, Value::number(cell_number(r)));
  return wb;
}

void BM_CompareFlatLoop(benchmark::State& state) {
  std::vector<double> xs(kCells);
  for (std::uint32_t r = 0; r < kCells; ++r) xs[r] = cell_number(r);
  for (auto _ : state)
    for (std::uint32_t r = 0; r < kCells; ++r) {
      Value v = Value::boolean(xs[r] > 5);
      benchmark::DoNotOptimize(v);
    }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_CompareFlatLoop)->Unit(benchmark::kMillisecond);

void BM_CompareThroughHost(benchmark::State& state) {
  const model::Workbook wb = column_of(kCells);
  calc::testing::WorkbookHost host(wb);
  // One tree whose reference is moved to each row: =A{n}>5 for every n.
  formula::Expr expr = *formula::parse_top("=A1>5");
  auto& anchor = std::get<formula::RefKind::Cell>(
                     expr.as<formula::Expr::Binary>().left->as<formula::Expr::Ref>().ref.kind)
                     .anchor;
  for (auto _ : state)
    for (std::uint32_t r = 0; r < kCells; ++r) {
      anchor.row = r;
      Evaluator ev(host, 0, r, 1);
      Value v = ev.value_root(expr);
      benchmark::DoNotOptimize(v);
    }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_CompareThroughHost)->Unit(benchmark::kMillisecond);

// The same evaluations through a host that answers from the flat array: what the evaluator
// itself costs, without the sheet's cell lookup.
class FlatHost : public calc::Host {
 public:
  FlatHost(const model::Workbook& wb, const std::vector<double>& xs) : wb_(wb), xs_(xs) {}
  const model::Workbook& workbook() const override { return wb_; }
  Value cell_value(std::size_t, std::uint32_t row, std::uint32_t) override {
    return Value::number(xs_[row]);
  }
  double now_serial() override { return 0; }
  double random() override { return 0; }

 private:
  const model::Workbook& wb_;
  const std::vector<double>& xs_;
};

void BM_CompareThroughFlatHost(benchmark::State& state) {
  const model::Workbook wb;
  std::vector<double> xs(kCells);
  for (std::uint32_t r = 0; r < kCells; ++r) xs[r] = cell_number(r);
  FlatHost host(wb, xs);
  formula::Expr expr = *formula::parse_top("=A1>5");
  auto& anchor = std::get<formula::RefKind::Cell>(
                     expr.as<formula::Expr::Binary>().left->as<formula::Expr::Ref>().ref.kind)
                     .anchor;
  for (auto _ : state)
    for (std::uint32_t r = 0; r < kCells; ++r) {
      anchor.row = r;
      Evaluator ev(host, 0, r, 1);
      Value v = ev.value_root(expr);
      benchmark::DoNotOptimize(v);
    }
  state.SetItemsProcessed(state.iterations() * kCells);
}
BENCHMARK(BM_CompareThroughFlatHost)->Unit(benchmark::kMillisecond);

void sum_formula(benchmark::State& state, const char* text) {
  const model::Workbook wb = column_of(1000);
  calc::testing::WorkbookHost host(wb);
  const formula::Expr expr = *formula::parse_top(text);
  for (auto _ : state)
    for (int i = 0; i < 10'000; ++i) {
      Evaluator ev(host, 0, 0, 2);
      Value v = ev.value_root(expr);
      benchmark::DoNotOptimize(v);
    }
  state.SetItemsProcessed(state.iterations() * 10'000);
}
void BM_SumRange(benchmark::State& state) {
  sum_formula(state, "=SUM(A1:A1000)");
}
void BM_SumWholeColumn(benchmark::State& state) {
  sum_formula(state, "=SUM(A:A)");
}
BENCHMARK(BM_SumRange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SumWholeColumn)->Unit(benchmark::kMillisecond);

constexpr int kTerms = 4000;

void BM_AdditionsThroughBinaryValues(benchmark::State& state) {
  for (auto _ : state) {
    Value acc = Value::number(1);
    const Value one = Value::number(1);
    for (int i = 1; i < kTerms; ++i)
      acc = calc::array::binary_values(formula::BinOp::Add, acc, one, core::DateSystem::D1900);
    benchmark::DoNotOptimize(acc);
  }
}
BENCHMARK(BM_AdditionsThroughBinaryValues)->Unit(benchmark::kMicrosecond);

void BM_ChainOf4000Additions(benchmark::State& state) {
  std::string text = "=1";
  for (int i = 1; i < kTerms; ++i) text += "+1";
  const formula::Expr expr = *formula::parse_top(text);
  const model::Workbook wb;
  calc::testing::WorkbookHost host(wb);
  for (auto _ : state) {
    Evaluator ev(host, 0, 0, 0);
    Value v = ev.value_root(expr);
    benchmark::DoNotOptimize(v);
  }
}
BENCHMARK(BM_ChainOf4000Additions)->Unit(benchmark::kMicrosecond);

}  // namespace
