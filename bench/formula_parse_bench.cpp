// Formula parsing throughput on a workbook-like mix of formulas of about 40 characters:
// formulas per second are reported as items per second. Lexing alone is measured beside it.

#include <benchmark/benchmark.h>

#include <cstddef>
#include <string>
#include <vector>

#include "tabrix/formula/lexer.hpp"
#include "tabrix/formula/parser.hpp"

using namespace tabrix::formula;

namespace {

constexpr std::size_t kFormulas = 100'000;

// Deterministic variations of common shapes: aggregates over ranges, lookups across
// sheets, conditionals with text, arithmetic with absolute references and percentages.
std::vector<std::string> workbook_formulas() {
  std::vector<std::string> out;
  out.reserve(kFormulas);
  for (std::size_t i = 0; i < kFormulas; ++i) {
    const std::string r = std::to_string(2 + i % 5000);
    const std::string s = std::to_string(10 + i % 977);
    switch (i % 8) {
      case 0:
        out.push_back("SUM(B" + r + ":F" + r + ")*1.07+IF(G" + r + ">0,H" + r + ",0)");
        break;
      case 1:
        out.push_back("VLOOKUP($A" + r + ",Prices!$A$2:$D$" + s + ",3,FALSE)");
        break;
      case 2:
        out.push_back("IF(AND(B" + r + ">=10,C" + r + "<5),\"yes\",\"no\")&D" + r);
        break;
      case 3:
        out.push_back("ROUND(AVERAGE(B2:B" + s + ")*(1+$K$1),2)-F" + r + "%");
        break;
      case 4:
        out.push_back("(A" + r + "+B" + r + "+C" + r + ")/3-MAX(0,D" + r + "-E" + r + ")^2");
        break;
      case 5:
        out.push_back("IFERROR(INDEX(Data!C:C,MATCH(A" + r + ",Data!A:A,0)),\"\")");
        break;
      case 6:
        out.push_back("SUMIFS(Sales[Amount],Sales[Region],$B" + r + ",Sales[Qty],\">5\")");
        break;
      default:
        out.push_back("-B" + r + "*{1,2,3}+COUNTIF('Q1 Data'!A1:A" + s + ",\"<>x\")");
        break;
    }
  }
  return out;
}

void BM_ParseFormulas(benchmark::State& state) {
  const auto formulas = workbook_formulas();
  std::size_t bytes = 0;
  for (const auto& f : formulas) bytes += f.size();
  for (auto _ : state) {
    for (const auto& f : formulas) {
      auto r = parse_top(f);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * formulas.size()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["avg_chars"] = static_cast<double>(bytes) / static_cast<double>(formulas.size());
}
BENCHMARK(BM_ParseFormulas)->Unit(benchmark::kMillisecond);

void BM_TokenizeFormulas(benchmark::State& state) {
  const auto formulas = workbook_formulas();
  for (auto _ : state) {
    for (const auto& f : formulas) {
      auto r = tokenize_locale(f, false);
      benchmark::DoNotOptimize(r);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * formulas.size()));
}
BENCHMARK(BM_TokenizeFormulas)->Unit(benchmark::kMillisecond);

}  // namespace
