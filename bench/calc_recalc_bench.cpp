// Recalculation against hand-written loops over flat arrays (F), and against itself, each
// pair measured in the same run:
//   - a typical model of 100,000 rows (products, a running total, a SUMIF every 1,000th
//     row, an exact VLOOKUP every 100th): recalc_all at most 5 x F;
//   - 1,000,000 independent =A{n}*2+1: recalc_all at most 4 x F; with 8 workers at least
//     4 x faster than with one;
//   - a chain of 1,000,000: at most 3 x the independent case; 2N at most 2.3 x N;
//   - a one-cell edit with 100 dependents in books of 1,000,000 and 100,000 formulas:
//     at most 1 ms each; an edit at the head of a 100,000 chain: at most 20 ms;
//   - 100,000 and 200,000 running totals =SUM($A$1:A{n}): 2N at most 2.5 x N;
//   - graph memory for formulas with two precedents: at most 256 bytes per formula.

#include <benchmark/benchmark.h>

#include <optional>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "tabrix/calc/recalc.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

using namespace tabrix;
using core::Value;

namespace {

void put_formula(model::Sheet& s, std::uint32_t row, std::uint32_t col, const std::string& text) {
  s.set_cell(row, col,
             model::Cell(Value(), core::Shared<model::Formula>::make(model::Formula::make(text))));
}

double a_value(std::uint32_t r) {
  return static_cast<double>((r * 7919U) % 1000U) / 1000.0;
}

// --- The typical model -------------------------------------------------------------------------

constexpr std::uint32_t kModelRows = 100'000;

model::Workbook typical_model() {
  model::Workbook wb;
  model::Sheet& s = *wb.sheet_mut(0);
  const std::string last = std::to_string(kModelRows);
  for (std::uint32_t r = 0; r < kModelRows; ++r) {
    const std::string n = std::to_string(r + 1);
    s.set_value(r, 0, Value::number(a_value(r)));
    s.set_value(r, 1, Value::number(r % 13));
    put_formula(s, r, 2, "=A" + n + "*B" + n + "+IF(A" + n + ">0.5,1,0)");
    put_formula(s, r, 3, r == 0 ? "=C1" : "=D" + std::to_string(r) + "+C" + n);
    if (r % 1000 == 999)
      put_formula(s, r, 4, "=SUMIF(A$1:A$" + last + ",\">0.5\",B$1:B$" + last + ")");
    if (r % 100 == 99) put_formula(s, r, 5, "=VLOOKUP(A" + n + ",A$1:B$" + last + ",2,FALSE)");
  }
  return wb;
}

void BM_TypicalModelFlatLoop(benchmark::State& state) {
  std::vector<double> a(kModelRows), b(kModelRows), c(kModelRows), d(kModelRows);
  std::vector<double> e(kModelRows / 1000), f(kModelRows / 100);
  for (std::uint32_t r = 0; r < kModelRows; ++r) {
    a[r] = a_value(r);
    b[r] = r % 13;
  }
  for (auto _ : state) {
    for (std::uint32_t r = 0; r < kModelRows; ++r) {
      c[r] = a[r] * b[r] + (a[r] > 0.5 ? 1 : 0);
      d[r] = (r == 0 ? 0 : d[r - 1]) + c[r];
    }
    for (std::uint32_t k = 0; k < e.size(); ++k) {
      double sum = 0;
      for (std::uint32_t r = 0; r < kModelRows; ++r)
        if (a[r] > 0.5) sum += b[r];
      e[k] = sum;
    }
    for (std::uint32_t k = 0; k < f.size(); ++k) {
      const double key = a[k * 100 + 99];
      std::uint32_t r = 0;
      while (a[r] != key) ++r;
      f[k] = b[r];
    }
    benchmark::DoNotOptimize(d.data());
    benchmark::DoNotOptimize(e.data());
    benchmark::DoNotOptimize(f.data());
  }
}
BENCHMARK(BM_TypicalModelFlatLoop)->Unit(benchmark::kMillisecond);

void BM_TypicalModelRecalcAll(benchmark::State& state) {
  const model::Workbook base = typical_model();
  std::optional<model::Workbook> wb;
  std::optional<calc::Calc> calc;
  for (auto _ : state) {
    state.PauseTiming();
    calc.reset();
    wb = base;
    calc.emplace();
    state.ResumeTiming();
    calc->recalc_all(*wb);
    benchmark::DoNotOptimize(*wb);
  }
}
BENCHMARK(BM_TypicalModelRecalcAll)->Unit(benchmark::kMillisecond);

// --- A million formulas ------------------------------------------------------------------------

constexpr std::uint32_t kMillion = 1'000'000;

model::Workbook independent(std::uint32_t n) {
  model::Workbook wb;
  model::Sheet& s = *wb.sheet_mut(0);
  for (std::uint32_t r = 0; r < n; ++r) {
    s.set_value(r, 0, Value::number(r));
    put_formula(s, r, 1, "=A" + std::to_string(r + 1) + "*2+1");
  }
  return wb;
}

model::Workbook chain(std::uint32_t n) {
  model::Workbook wb;
  model::Sheet& s = *wb.sheet_mut(0);
  s.set_value(0, 0, Value::number(1));
  for (std::uint32_t r = 0; r < n; ++r)
    put_formula(s, r, 1, r == 0 ? "=A1+1" : "=B" + std::to_string(r) + "+1");
  return wb;
}

void BM_IndependentFlatLoop(benchmark::State& state) {
  std::vector<double> a(kMillion), b(kMillion);
  for (std::uint32_t r = 0; r < kMillion; ++r) a[r] = r;
  for (auto _ : state) {
    for (std::uint32_t r = 0; r < kMillion; ++r) b[r] = a[r] * 2 + 1;
    benchmark::DoNotOptimize(b.data());
  }
}
BENCHMARK(BM_IndependentFlatLoop)->Unit(benchmark::kMillisecond);

// Recalculates a copy of the book each time; checks afterwards that the last formula of
// column B holds a number (no #CALC! left by a deferral, no #CIRC!).
void recalc_book(benchmark::State& state, const model::Workbook& base, std::uint64_t threads) {
  std::uint64_t workers = 0;
  bool right = true;
  std::optional<model::Workbook> wb;
  std::optional<calc::Calc> calc;
  for (auto _ : state) {
    state.PauseTiming();
    calc.reset();  // the last round's state and copy are freed outside the timing
    wb = base;
    calc.emplace();
    calc->threads = threads;
    state.ResumeTiming();
    calc->recalc_all(*wb);
    state.PauseTiming();
    workers = calc->last_workers;
    const auto used = wb->sheet(0)->cells.used_range();
    right = right && used && wb->sheet(0)->value(used->end.row, 1).is_number();
    state.ResumeTiming();
  }
  state.counters["workers"] = static_cast<double>(workers);
  if (!right) state.SkipWithError("a formula shows an error");
}

void BM_IndependentRecalcAll(benchmark::State& state) {
  static const model::Workbook base = independent(kMillion);
  recalc_book(state, base, static_cast<std::uint64_t>(state.range(0)));
}
BENCHMARK(BM_IndependentRecalcAll)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_ChainRecalcAll(benchmark::State& state) {
  const model::Workbook base = chain(static_cast<std::uint32_t>(state.range(0)));
  recalc_book(state, base, 0);
}
BENCHMARK(BM_ChainRecalcAll)->Arg(500'000)->Arg(kMillion)->Unit(benchmark::kMillisecond);

// Each formula reads the one below it, so the pass meets the chain at its far end: a
// million nested reads, carried by the pass's work stack.
void BM_DeepChainRecalcAll(benchmark::State& state) {
  model::Workbook base;
  model::Sheet& s = *base.sheet_mut(0);
  for (std::uint32_t r = 0; r < kMillion; ++r)
    put_formula(s, r, 1, "=B" + std::to_string(r + 2) + "+1");
  s.set_value(kMillion, 1, Value::number(0));
  bool right = true;
  for (auto _ : state) {
    state.PauseTiming();
    model::Workbook wb = base;
    calc::Calc calc;
    state.ResumeTiming();
    calc.recalc_all(wb);
    state.PauseTiming();
    right = right && wb.sheet(0)->value(0, 1) == Value::number(kMillion);
    state.ResumeTiming();
  }
  if (!right) state.SkipWithError("the head of the chain is wrong");
}
BENCHMARK(BM_DeepChainRecalcAll)->Unit(benchmark::kMillisecond);

// --- Edits -------------------------------------------------------------------------------------

// n independent formulas, and 100 more that read Z1.
model::Workbook with_hundred_readers(std::uint32_t n) {
  model::Workbook wb = independent(n);
  model::Sheet& s = *wb.sheet_mut(0);
  s.set_value(0, 25, Value::number(1));
  for (std::uint32_t r = 0; r < 100; ++r) put_formula(s, r, 26, "=$Z$1+" + std::to_string(r));
  return wb;
}

void BM_EditWithHundredDependents(benchmark::State& state) {
  model::Workbook wb = with_hundred_readers(static_cast<std::uint32_t>(state.range(0)));
  calc::Calc calc;
  calc.recalc_all(wb);
  const calc::SheetCell changed[] = {{0, {0, 25}}};
  double x = 1;
  for (auto _ : state) {
    state.PauseTiming();
    wb.sheet_mut(0)->set_value(0, 25, Value::number(++x));
    state.ResumeTiming();
    calc.cells_changed(wb, changed);
  }
  state.counters["evaluated"] = static_cast<double>(calc.evaluated);
}
BENCHMARK(BM_EditWithHundredDependents)->Arg(100'000)->Arg(kMillion)->Unit(benchmark::kMillisecond);

void BM_EditChainHead(benchmark::State& state) {
  model::Workbook wb = chain(100'000);
  calc::Calc calc;
  calc.recalc_all(wb);
  const calc::SheetCell changed[] = {{0, {0, 0}}};
  double x = 1;
  for (auto _ : state) {
    state.PauseTiming();
    x = x == 1 ? 2 : 1;
    wb.sheet_mut(0)->set_value(0, 0, Value::number(x));
    state.ResumeTiming();
    calc.cells_changed(wb, changed);
  }
  state.counters["evaluated"] = static_cast<double>(calc.evaluated);
}
BENCHMARK(BM_EditChainHead)->Unit(benchmark::kMillisecond);

// --- Running totals ----------------------------------------------------------------------------

void BM_RunningTotals(benchmark::State& state) {
  const auto n = static_cast<std::uint32_t>(state.range(0));
  model::Workbook base;
  model::Sheet& s = *base.sheet_mut(0);
  for (std::uint32_t r = 0; r < n; ++r) {
    s.set_value(r, 0, Value::number(r % 10));
    put_formula(s, r, 1, "=SUM($A$1:A" + std::to_string(r + 1) + ")");
  }
  recalc_book(state, base, 1);
}
BENCHMARK(BM_RunningTotals)->Arg(100'000)->Arg(200'000)->Unit(benchmark::kMillisecond);

// --- Graph memory ------------------------------------------------------------------------------

void BM_GraphMemory(benchmark::State& state) {
  model::Workbook wb;
  model::Sheet& s = *wb.sheet_mut(0);
  for (std::uint32_t r = 0; r < kMillion; ++r) {
    const std::string n = std::to_string(r + 1);
    put_formula(s, r, 2, "=A" + n + "+B" + n);
  }
  double per_formula = 0;
  for (auto _ : state) {
    const std::int64_t before = bench::g_live_bytes.load();
    auto calc = std::make_unique<calc::Calc>();
    calc->rebuild(wb);
    per_formula = static_cast<double>(bench::g_live_bytes.load() - before -
                                      static_cast<std::int64_t>(sizeof(calc::Calc))) /
                  kMillion;
  }
  state.counters["bytes_per_formula"] = per_formula;
}
BENCHMARK(BM_GraphMemory)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
