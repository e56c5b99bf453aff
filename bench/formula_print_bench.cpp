// Printing 100,000 formulas, and following one inserted row with `changes` + `adjust`
// over the same formulas. The second should cost at most twice the first.

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tabrix/formula/adjust.hpp"
#include "tabrix/formula/print.hpp"

namespace {

using namespace tabrix::formula;

constexpr std::uint32_t kFormulas = 100'000;

Expr cell(std::uint32_t row, std::uint32_t col, bool abs = false) {
  return Expr::ref(Reference::cell(Anchor{row, col, abs, abs}));
}

Expr range(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1,
           SheetSel sheet = {}, bool abs = false) {
  return Expr::ref(Reference{
      std::move(sheet), RefKind::Range{Anchor{r0, c0, abs, abs}, Anchor{r1, c1, false, false}}});
}

std::vector<Expr> args(std::initializer_list<Expr> xs) {
  return std::vector<Expr>(xs);
}

// A mix of everyday formulas, each pointing at rows near its own row `r`.
Expr formula(std::uint32_t i) {
  const std::uint32_t r = 10 + i;
  switch (i % 5) {
    case 0:  // SUM(A{r}:C{r})*1.5
      return Expr::binary(BinOp::Mul, Expr::call("SUM", args({range(r, 0, r, 2)})),
                          Expr::number(1.5));
    case 1:  // IF(B{r}>0,B{r}/C{r},"n/a")
      return Expr::call(
          "IF", args({Expr::binary(BinOp::Gt, cell(r, 1), Expr::number(0)),
                      Expr::binary(BinOp::Div, cell(r, 1), cell(r, 2)), Expr::text("n/a")}));
    case 2:  // VLOOKUP(A{r},Prices!$A$1:D500,3,FALSE)
      return Expr::call("VLOOKUP",
                        args({cell(r, 0), range(0, 0, 499, 3, SheetSel::named("Prices"), true),
                              Expr::number(3), Expr::boolean(false)}));
    case 3:  // A{r}+B{r}-C{r}*2
      return Expr::binary(BinOp::Sub, Expr::binary(BinOp::Add, cell(r, 0), cell(r, 1)),
                          Expr::binary(BinOp::Mul, cell(r, 2), Expr::number(2)));
    default:  // ROUND(AVERAGE($B$2:B{r}),2)&" units"
      return Expr::binary(
          BinOp::Concat,
          Expr::call("ROUND", args({Expr::call("AVERAGE", args({range(1, 1, r, 1, {}, true)})),
                                    Expr::number(2)})),
          Expr::text(" units"));
  }
}

const std::vector<Expr>& formulas() {
  static const std::vector<Expr> all = [] {
    std::vector<Expr> v;
    v.reserve(kFormulas);
    for (std::uint32_t i = 0; i < kFormulas; ++i) v.push_back(formula(i));
    return v;
  }();
  return all;
}

void BM_PrintA1(benchmark::State& state) {
  const auto& all = formulas();
  for (auto _ : state) {
    for (const Expr& e : all) {
      std::string text = print(e);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * all.size());
}
BENCHMARK(BM_PrintA1)->Unit(benchmark::kMillisecond);

void BM_PrintR1C1(benchmark::State& state) {
  const auto& all = formulas();
  for (auto _ : state) {
    std::uint32_t row = 10;
    for (const Expr& e : all) {
      std::string text;
      write_expr(text, e, R1C1(row++, 4));
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * all.size());
}
BENCHMARK(BM_PrintR1C1)->Unit(benchmark::kMillisecond);

// Range operators between computed ends, INDEX(A:A,r):INDEX(C:C,r+9), and between a cell
// and a cell on another sheet: the printer checks where each operator meets its
// neighbours. Compare per formula with BM_PrintA1.
void BM_PrintRangeOperators(benchmark::State& state) {
  static const std::vector<Expr> all = [] {
    std::vector<Expr> v;
    v.reserve(kFormulas);
    for (std::uint32_t i = 0; i < kFormulas; ++i) {
      const std::uint32_t r = 10 + i;
      auto whole = [](std::uint32_t col) {
        return Expr::ref(Reference{SheetSel{}, RefKind::Cols{col, false, col, false}});
      };
      if (i % 2 == 0) {
        v.push_back(Expr::binary(BinOp::Range,
                                 Expr::call("INDEX", args({whole(0), Expr::number(r)})),
                                 Expr::call("INDEX", args({whole(2), Expr::number(r + 9)}))));
      } else {
        v.push_back(Expr::call(
            "SUM", args({Expr::binary(
                       BinOp::Range, cell(r, 0),
                       Expr::ref(Reference{SheetSel::named("Data"),
                                           RefKind::Cell{Anchor{r + 9, 3, false, false}}}))})));
      }
    }
    return v;
  }();
  for (auto _ : state) {
    for (const Expr& e : all) {
      std::string text = print(e);
      benchmark::DoNotOptimize(text);
    }
  }
  state.SetItemsProcessed(state.iterations() * all.size());
}
BENCHMARK(BM_PrintRangeOperators)->Unit(benchmark::kMillisecond);

// One row inserted above every formula: each one changes and is rewritten.
void BM_InsertRowChangesAndAdjust(benchmark::State& state) {
  const auto& all = formulas();
  const Edit edit = Edit::InsertLines{1, 1, Axis::Rows};
  std::size_t rewritten = 0;
  for (auto _ : state) {
    rewritten = 0;
    for (const Expr& e : all) {
      if (!changes(e, "Sheet1", "Sheet1", edit)) continue;
      Expr out = adjust(e, "Sheet1", "Sheet1", edit);
      benchmark::DoNotOptimize(out);
      ++rewritten;
    }
  }
  state.counters["rewritten"] = static_cast<double>(rewritten);
  state.SetItemsProcessed(state.iterations() * all.size());
}
BENCHMARK(BM_InsertRowChangesAndAdjust)->Unit(benchmark::kMillisecond);

// One row inserted below every formula: `changes` alone answers for all of them.
void BM_InsertRowBelowChangesOnly(benchmark::State& state) {
  const auto& all = formulas();
  const Edit edit = Edit::InsertLines{500'000, 1, Axis::Rows};
  for (auto _ : state) {
    std::size_t n = 0;
    for (const Expr& e : all) n += changes(e, "Sheet1", "Sheet1", edit);
    benchmark::DoNotOptimize(n);
  }
  state.SetItemsProcessed(state.iterations() * all.size());
}
BENCHMARK(BM_InsertRowBelowChangesOnly)->Unit(benchmark::kMillisecond);

}  // namespace
