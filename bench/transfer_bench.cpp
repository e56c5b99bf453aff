// The native snapshot stream on two million cells (20,000 rows × 100 columns of the number
// mix of json_bench), plain (A) and with every fifth cell a formula (B), against floors
// measured in the same run:
//
//   F_ser    to_chars of each cell's row, column and value
//   F_parse  from_chars of that text back
//   F_store  CellStore::set of the same cells into an empty store
//   F_print  formula::print of the formula trees
//   F_tree   formula::parse_top of the formula texts
//
// Targets: send ≤ 2.5 × F_ser (B: ≤ 2.5 × (F_ser + F_print)); Receiver ≤ 2.5 × (F_parse +
// F_store) (B: ≤ 2 × (F_parse + F_store + F_tree)). The send and receive benchmarks also
// report the live heap they add at their peak against 2 × the largest record + 1 MiB, and
// the fingerprint of 64 sheets heavy with metadata is set against writing the same workbook
// as compact JSON and hashing that text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "tabrix/core/crypto.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/transfer.hpp"
#include "tabrix/model/workbook_json.hpp"

using namespace tabrix;
using core::Value;
using model::Cell;
using model::Workbook;

namespace {

constexpr std::uint32_t kRows = 20'000;
constexpr std::uint32_t kCols = 100;
constexpr std::size_t kCells = std::size_t{kRows} * kCols;

double mix(std::mt19937_64& rng, std::size_t i) {
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  switch (i % 4) {
    case 0:
      return static_cast<double>(rng() % 100000);
    case 1:
      return static_cast<double>(rng() % 10000000) / 100.0;
    case 2:
      return unit(rng);
    default:
      return (unit(rng) - 0.5) * 1e9;
  }
}

std::string formula_text(std::uint32_t row, std::uint32_t col, std::size_t i) {
  const std::string r = std::to_string(row + 1);
  const std::string prev = col == 0 ? "CV" : std::string(1, static_cast<char>('A' + col % 26));
  switch (i % 4) {
    case 0:
      return "=SUM(A" + r + ":" + prev + r + ")*2";
    case 1:
      return "=IF(B" + r + ">0,B" + r + "/C" + r + ",0)";
    case 2:
      return "=ROUND(A" + r + "*1.2+" + prev + r + ",2)";
    default:
      return "=VLOOKUP(A" + r + ",$A$1:$D$100,3,FALSE)";
  }
}

struct Corpus {
  std::vector<core::CellRef> at;
  std::vector<double> values;
  std::vector<core::Shared<model::Formula>> formulas;  // empty handles for plain cells
  std::vector<std::string> texts;                      // of the formula cells, in order
  Workbook workbook;
};

const Corpus& corpus(bool with_formulas) {
  static Corpus plain, mixed;
  Corpus& c = with_formulas ? mixed : plain;
  if (!c.at.empty()) return c;
  std::mt19937_64 rng(42);
  c.at.reserve(kCells);
  c.values.reserve(kCells);
  c.formulas.resize(kCells);
  model::Sheet* sheet = c.workbook.sheet_mut(0);
  std::size_t i = 0;
  for (std::uint32_t row = 0; row < kRows; ++row) {
    for (std::uint32_t col = 0; col < kCols; ++col, ++i) {
      c.at.push_back({row, col});
      c.values.push_back(mix(rng, i));
      if (with_formulas && i % 5 == 4) {
        c.texts.push_back(formula_text(row, col, i / 5));
        c.formulas[i] = core::Shared<model::Formula>::make(model::Formula::make(c.texts.back()));
        sheet->cells.set(row, col, Cell(Value::number(c.values[i]), c.formulas[i]));
      } else {
        sheet->cells.set(row, col, Cell(Value::number(c.values[i])));
      }
    }
  }
  return c;
}

// The stream of a workbook, one record per line without its line feed.
std::vector<std::string> stream_of(const Workbook& wb) {
  std::vector<std::string> lines;
  std::string pending;
  auto r =
      model::transfer::send(wb, [&](std::string_view bytes) -> std::expected<void, std::string> {
        pending.append(bytes);
        for (std::size_t lf; (lf = pending.find('\n')) != std::string::npos;) {
          lines.push_back(pending.substr(0, lf));
          pending.erase(0, lf + 1);
        }
        return {};
      });
  if (!r) throw std::runtime_error(r.error());
  return lines;
}

// --- Floors -------------------------------------------------------------------------------

std::string serialized_floor(const Corpus& c) {
  std::string out;
  char buf[96];
  // Room kept for the three separators, so no to_chars can end at the buffer's end.
  char* const last = buf + sizeof buf - 4;
  for (std::size_t i = 0; i < c.at.size(); ++i) {
    char* p = std::to_chars(buf, last, c.at[i].row).ptr;
    *p++ = ',';
    p = std::to_chars(p, last, c.at[i].col).ptr;
    *p++ = ',';
    p = std::to_chars(p, last, c.values[i]).ptr;
    *p++ = '\n';
    out.append(buf, p);
  }
  return out;
}

void BM_FloorSerialize(benchmark::State& state) {
  const Corpus& c = corpus(false);
  for (auto _ : state) benchmark::DoNotOptimize(serialized_floor(c));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_FloorSerialize)->Unit(benchmark::kMillisecond);

void BM_FloorParse(benchmark::State& state) {
  const std::string text = serialized_floor(corpus(false));
  for (auto _ : state) {
    double sum = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      std::uint32_t row = 0, col = 0;
      double v = 0;
      p = std::from_chars(p, end, row).ptr + 1;
      p = std::from_chars(p, end, col).ptr + 1;
      p = std::from_chars(p, end, v).ptr + 1;
      sum += v + row + col;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_FloorParse)->Unit(benchmark::kMillisecond);

void BM_FloorStore(benchmark::State& state) {
  const Corpus& c = corpus(false);
  for (auto _ : state) {
    model::CellStore store;
    for (std::size_t i = 0; i < c.at.size(); ++i)
      store.set(c.at[i].row, c.at[i].col, Cell(Value::number(c.values[i])));
    benchmark::DoNotOptimize(store.len());
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
}
BENCHMARK(BM_FloorStore)->Unit(benchmark::kMillisecond);

void BM_FloorPrintTrees(benchmark::State& state) {
  const Corpus& c = corpus(true);
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (const auto& f : c.formulas)
      if (f) bytes += formula::print(*f->held_expr()).size();
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c.texts.size()));
}
BENCHMARK(BM_FloorPrintTrees)->Unit(benchmark::kMillisecond);

void BM_FloorParseTrees(benchmark::State& state) {
  const Corpus& c = corpus(true);
  for (auto _ : state) {
    std::size_t ok = 0;
    for (const std::string& t : c.texts) ok += formula::parse_top(t).has_value();
    benchmark::DoNotOptimize(ok);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * c.texts.size()));
}
BENCHMARK(BM_FloorParseTrees)->Unit(benchmark::kMillisecond);

// --- The stream ---------------------------------------------------------------------------

void send_bench(benchmark::State& state, bool with_formulas) {
  const Corpus& c = corpus(with_formulas);
  std::size_t largest = 0, total = 0;
  std::int64_t added = 0;
  for (auto _ : state) {
    largest = total = 0;
    std::size_t line = 0;
    const std::int64_t before = bench::g_live_bytes.load();
    bench::reset_peak();
    auto r = model::transfer::send(c.workbook,
                                   [&](std::string_view bytes) -> std::expected<void, std::string> {
                                     total += bytes.size();
                                     for (char ch : bytes) {
                                       if (ch == '\n') {
                                         largest = std::max(largest, line);
                                         line = 0;
                                       } else {
                                         ++line;
                                       }
                                     }
                                     return {};
                                   });
    if (!r) state.SkipWithError(r.error().c_str());
    added = bench::g_peak_bytes.load() - before;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
  state.counters["stream_MB"] = static_cast<double>(total) / 1e6;
  state.counters["largest_record"] = static_cast<double>(largest);
  state.counters["peak_added"] = static_cast<double>(added);
  state.counters["peak_budget"] = 2.0 * static_cast<double>(largest) + 1048576.0;
}
void BM_SendA(benchmark::State& state) {
  send_bench(state, false);
}
void BM_SendB(benchmark::State& state) {
  send_bench(state, true);
}
BENCHMARK(BM_SendA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendB)->Unit(benchmark::kMillisecond);

void receive_bench(benchmark::State& state, bool with_formulas) {
  const std::vector<std::string> lines = stream_of(corpus(with_formulas).workbook);
  std::size_t largest = 0;
  for (const auto& l : lines) largest = std::max(largest, l.size());
  std::int64_t added = 0;
  for (auto _ : state) {
    std::optional<Workbook> wb;
    {
      bench::reset_peak();
      model::transfer::Receiver receiver;
      for (const std::string& line : lines) {
        auto r = receiver.receive(line);
        if (!r) {
          state.SkipWithError(r.error().c_str());
          break;
        }
        if (*r) wb = std::move(**r);
      }
      // What the receiver held at its peak beyond the workbook it hands back.
      added = bench::g_peak_bytes.load() - bench::g_live_bytes.load();
    }
    benchmark::DoNotOptimize(wb);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kCells));
  state.counters["largest_record"] = static_cast<double>(largest);
  state.counters["peak_added"] = static_cast<double>(added);
  state.counters["peak_budget"] = 2.0 * static_cast<double>(largest) + 1048576.0;
}
void BM_ReceiveA(benchmark::State& state) {
  receive_bench(state, false);
}
void BM_ReceiveB(benchmark::State& state) {
  receive_bench(state, true);
}
BENCHMARK(BM_ReceiveA)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReceiveB)->Unit(benchmark::kMillisecond);

// --- Metadata fingerprint -----------------------------------------------------------------

const Workbook& metadata_heavy() {
  static const Workbook wb = [] {
    Workbook w;
    w.sheets.clear();
    for (int s = 0; s < 64; ++s) {
      model::Sheet sheet("Sheet" + std::to_string(s + 1));
      for (std::uint32_t i = 0; i < 200; ++i) {
        sheet.merges.push_back({{i * 3, 0}, {i * 3 + 1, 2}});
        model::LineInfo line;
        line.size = 18.5F + static_cast<float>(i % 7);
        line.custom = true;
        sheet.rows.insert_or_assign(i * 2, line);
        if (i < 100) sheet.cols.insert_or_assign(i, line);
        sheet.hyperlinks.insert_or_assign(
            core::CellRef{i, 5}, model::Hyperlink{"https://example.com/p/" + std::to_string(i),
                                                  "page " + std::to_string(i), true});
        model::Comment note;
        note.author = "Reviewer";
        note.text = "Check the figure in row " + std::to_string(i + 1);
        sheet.comments.insert_or_assign(core::CellRef{i, 7}, note);
      }
      w.sheets.push_back(core::Shared<model::Sheet>::make(std::move(sheet)));
    }
    return w;
  }();
  return wb;
}

void BM_FingerprintMetadata(benchmark::State& state) {
  const Workbook& wb = metadata_heavy();
  auto digest = core::Digester::make(core::DigestKind::Sha256);
  for (auto _ : state) {
    digest->begin();
    auto r = model::transfer::fingerprint_metadata(wb, *digest);
    if (!r) state.SkipWithError(r.error().c_str());
    std::array<std::uint8_t, 32> out{};
    digest->finish(out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FingerprintMetadata)->Unit(benchmark::kMillisecond);

// Floor: the same workbook as compact JSON, then SHA-256 of that text.
void BM_FloorCompactAndHash(benchmark::State& state) {
  const Workbook& wb = metadata_heavy();
  auto digest = core::Digester::make(core::DigestKind::Sha256);
  for (auto _ : state) {
    const std::string text = core::to_json_text(wb);
    digest->begin();
    digest->update(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    std::array<std::uint8_t, 32> out{};
    digest->finish(out);
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_FloorCompactAndHash)->Unit(benchmark::kMillisecond);

}  // namespace
