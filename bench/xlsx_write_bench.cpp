// Saving packages. The figure is a ratio to D, zlib's raw deflate at level 6 of the very
// part bytes the save wrote, measured in the same run ("x_floor"); the heap a save holds
// beyond the finished package and its largest part text is "extra_mib".
//
// The workbook is 200,000 rows of 10 cells (2M cells): integers, numbers of 2, 3 and 4
// decimals and full doubles, two columns of shared strings over 1,000 texts, date serials
// and booleans; the eight-sheet workbook holds eight copies of that sheet, sharing bands.

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "alloc_counter.hpp"
#include "benchmark/benchmark.h"
#include "best_of.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/package.hpp"
#include "tabrix/xlsx/write.hpp"

namespace {

using namespace tabrix;
using xlsx::Bytes;

constexpr std::uint32_t kRows = 200'000;

using bench::seconds_of;

model::Sheet big_sheet(std::string_view name, bool formulas) {
  model::Sheet s(name);
  std::vector<core::Value> texts;
  for (int i = 0; i < 1000; ++i)
    texts.push_back(core::Value::text("text " + std::to_string(i) + " value"));
  for (std::uint32_t r = 0; r < kRows; ++r) {
    const double x = r * 1.000123 + 0.5;
    s.set_cell(r, 0, model::Cell(core::Value::number(r * 7.0)));
    s.set_cell(r, 1, model::Cell(core::Value::number(std::round(x * 100) / 100)));
    s.set_cell(r, 2, model::Cell(core::Value::number(std::round(x / 3 * 1000) / 1000)));
    s.set_cell(r, 3, model::Cell(core::Value::number(std::round(x / 7 * 10000) / 10000)));
    s.set_cell(r, 4, model::Cell(core::Value::number(x / 13.0 + 1e-9)));
    if (formulas) {
      auto f = core::Shared<model::Formula>::make(
          model::Formula::make("A" + std::to_string(r + 1) + "*2+B" + std::to_string(r + 1)));
      s.set_cell(r, 5, model::Cell(core::Value::number(1), std::move(f)));
    } else {
      s.set_cell(r, 5, model::Cell(core::Value::number(x * 1e6 / 17.0)));
    }
    s.set_cell(r, 6, model::Cell(texts[r % 1000]));
    s.set_cell(r, 7, model::Cell(texts[(r * 7) % 1000]));
    s.set_cell(r, 8, model::Cell(core::Value::number(45000 + r % 4)));
    s.set_cell(r, 9, model::Cell(core::Value::boolean(r % 2)));
  }
  return s;
}

model::Workbook big_book(int sheets, bool formulas) {
  model::Workbook wb;
  wb.sheets.clear();
  const model::Sheet first = big_sheet("Sheet1", formulas);
  for (int i = 0; i < sheets; ++i) {
    model::Sheet copy = first.clone();
    copy.name = "Sheet" + std::to_string(i + 1);
    wb.sheets.push_back(core::Shared<model::Sheet>::make(std::move(copy)));
  }
  return wb;
}

// The part bytes of a package, expanded, largest first noted.
struct Parts {
  std::vector<Bytes> parts;
  std::size_t largest = 0;
};
Parts expand(const Bytes& zip) {
  Parts out;
  auto pkg = xlsx::Package::open(zip);
  std::vector<std::string> names;
  // The package index is private: walk the central directory by name through the content
  // types and relationships is overkill here, so ask for the names a save writes.
  for (std::size_t i = 1; i <= 8; ++i)
    names.push_back("xl/worksheets/sheet" + std::to_string(i) + ".xml");
  for (const char* n : {"[Content_Types].xml", "_rels/.rels", "xl/_rels/workbook.xml.rels",
                        "xl/workbook.xml", "xl/styles.xml", "xl/theme/theme1.xml",
                        "xl/sharedStrings.xml", "docProps/core.xml", "docProps/app.xml"})
    names.emplace_back(n);
  for (const auto& n : names) {
    auto raw = pkg->read_limited(n, 1ULL << 30);
    if (raw && *raw) {
      out.largest = std::max(out.largest, (*raw)->size());
      out.parts.push_back(std::move(**raw));
    }
  }
  return out;
}

double deflate_floor(const Parts& parts) {
  return seconds_of([&] {
    for (const Bytes& p : parts.parts) benchmark::DoNotOptimize(xlsx::deflate_part(p));
  });
}

void save_bench(benchmark::State& state, int sheets, unsigned threads) {
  const model::Workbook wb = big_book(sheets, false);
  const Bytes serial = *xlsx::write::write_xlsx_named(wb, xlsx::XlsxKind::Xlsx, "Book.xlsx");
  const Parts parts = expand(serial);
  const double d = deflate_floor(parts);
  // Best of the iterations, as the floor is the best of its runs: the machine is shared.
  double best = 1e30;
  const std::int64_t before = bench::g_live_bytes.load();
  bench::reset_peak();
  bool same = true;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    auto bytes = xlsx::write::write_xlsx_named(wb, xlsx::XlsxKind::Xlsx, "Book.xlsx",
                                               xlsx::write::WriteOptions{threads});
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (!bytes) state.SkipWithError(bytes.error().display().c_str());
    same = same && *bytes == serial;
  }
  const double peak = static_cast<double>(bench::g_peak_bytes.load() - before);
  state.counters["x_floor"] = best / d;
  state.counters["floor_ms"] = d * 1e3;
  state.counters["same_bytes"] = same ? 1 : 0;
  state.counters["largest_mib"] = static_cast<double>(parts.largest) / (1 << 20);
  state.counters["package_mib"] = static_cast<double>(serial.size()) / (1 << 20);
  // Heap beyond the finished package and the largest part text (the workbook was held
  // before the save started).
  state.counters["extra_mib"] =
      (peak - static_cast<double>(serial.size()) - static_cast<double>(parts.largest)) / (1 << 20);
}

void BM_SaveFixed(benchmark::State& state) {
  save_bench(state, 1, 1);
}
BENCHMARK(BM_SaveFixed)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveEightSheetsThreaded(benchmark::State& state) {
  save_bench(state, 8, 8);
}
BENCHMARK(BM_SaveEightSheetsThreaded)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
