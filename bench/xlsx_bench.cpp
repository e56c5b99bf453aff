// Opening a package: the fixture is 200,000 rows of 10 cells (six numeric columns of
// integers, 2, 3 and 4 decimals and full doubles; two shared-string columns over 1,000
// distinct strings; an ISO date column; a boolean column), about 14.7 MB of sheet XML.
//
// The floor F is what no reader can avoid: inflating every part and one pass over the bytes
// counting "<". Each reader benchmark reports its time as a ratio to F measured in the same
// run ("x_floor"), and the open reports the most heap held at once ("peak_mib").

#include <sys/resource.h>
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "alloc_counter.hpp"
#include "package_fixture.hpp"
#include "benchmark/benchmark.h"
#include "tabrix/formula/parser.hpp"
#include "tabrix/xlsx/package.hpp"
#include "tabrix/xlsx/read.hpp"

namespace {

using namespace tabrix;
using xlsx::Bytes;

// Inflates every entry from its raw deflate data and counts "<" once over the result.
std::uint64_t floor_pass(const Bytes& zip) {
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(zip.data(), zip.size(), 0, &err);
  zip_t* z = zip_open_from_source(src, ZIP_RDONLY, &err);
  std::uint64_t lt = 0;
  std::vector<unsigned char> in, out(1 << 18);
  for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); i < n; ++i) {
    zip_stat_t st;
    zip_stat_index(z, i, 0, &st);
    zip_file_t* f = zip_fopen_index(z, i, ZIP_FL_COMPRESSED);
    in.resize(st.comp_size);
    zip_fread(f, in.data(), in.size());
    zip_fclose(f);
    z_stream zs{};
    inflateInit2(&zs, -15);
    zs.next_in = in.data();
    zs.avail_in = static_cast<uInt>(in.size());
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
      zs.next_out = out.data();
      zs.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&zs, Z_NO_FLUSH);
      if (rc != Z_OK && rc != Z_STREAM_END) break;
      const std::size_t got = out.size() - zs.avail_out;
      lt += static_cast<std::uint64_t>(std::count(out.data(), out.data() + got, '<'));
    }
    inflateEnd(&zs);
  }
  zip_discard(z);
  zip_error_fini(&err);
  return lt;
}

double seconds_of(auto&& f, int reps = 3) {
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

struct Fixture {
  Bytes zip;
  double floor_s = 0;
};

const Fixture& fixture(int sheets, bool formulas, int strings, int distinct) {
  static std::map<std::tuple<int, bool, int, int>, Fixture> cache;
  auto& f = cache[{sheets, formulas, strings, distinct}];
  if (f.zip.empty()) {
    f.zip = make_package(sheets, formulas, strings, distinct);
    f.floor_s = seconds_of([&] { benchmark::DoNotOptimize(floor_pass(f.zip)); });
  }
  return f;
}

double open_seconds(const Fixture& f, const xlsx::ReadOptions& options, benchmark::State& state) {
  const auto t0 = std::chrono::steady_clock::now();
  auto r = xlsx::read_xlsx(f.zip, options);
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (!r) state.SkipWithError(r.error().display().c_str());
  benchmark::DoNotOptimize(r);
  return s;
}

void open_bench(benchmark::State& state, const Fixture& f, double extra_floor_s = 0,
                xlsx::ReadOptions options = {}) {
  double total = 0;
  std::int64_t n = 0;
  tabrix::bench::reset_peak();
  for (auto _ : state) {
    total += open_seconds(f, options, state);
    ++n;
  }
  state.counters["x_floor"] = (total / static_cast<double>(n)) / (f.floor_s + extra_floor_s);
  state.counters["floor_ms"] = (f.floor_s + extra_floor_s) * 1e3;
  state.counters["peak_mib"] = static_cast<double>(tabrix::bench::g_peak_bytes.load()) / (1 << 20);
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  state.counters["maxrss_mib"] = static_cast<double>(ru.ru_maxrss) / 1024;
}

void BM_OpenFixed(benchmark::State& state) {
  const Fixture& f = fixture(1, false, 2000, 1000);
  open_bench(state, f);
}
BENCHMARK(BM_OpenFixed)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same open with inflating and parsing in one thread.
void BM_OpenFixedSerial(benchmark::State& state) {
  xlsx::ReadOptions serial;
  serial.inflate_ahead = false;
  open_bench(state, fixture(1, false, 2000, 1000), 0, serial);
}
BENCHMARK(BM_OpenFixedSerial)->Unit(benchmark::kMillisecond)->Iterations(3);

// The byte scanners against the element path on the same package, both in one thread:
// "x_scanner" is how many times faster the scanners read, inflating included.
void BM_ScannerAgainstElements(benchmark::State& state) {
  const Fixture& f = fixture(1, false, 2000, 1000);
  xlsx::ReadOptions scanned, elements;
  scanned.inflate_ahead = elements.inflate_ahead = false;
  elements.scan_plain = false;
  double scan_s = 0, element_s = 0;
  for (auto _ : state) {
    scan_s += open_seconds(f, scanned, state);
    element_s += open_seconds(f, elements, state);
  }
  state.counters["x_scanner"] = element_s / scan_s;
  state.counters["x_scanner_no_inflate"] =
      (element_s - f.floor_s * static_cast<double>(state.iterations())) /
      (scan_s - f.floor_s * static_cast<double>(state.iterations()));
}
BENCHMARK(BM_ScannerAgainstElements)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_OpenEightSheets(benchmark::State& state) {
  open_bench(state, fixture(8, false, 2000, 1000));
}
BENCHMARK(BM_OpenEightSheets)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenManyStrings(benchmark::State& state) {
  open_bench(state, fixture(1, false, 2'000'000, 500'000));
}
BENCHMARK(BM_OpenManyStrings)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_OpenFormulas(benchmark::State& state) {
  const Fixture& f = fixture(1, true, 2000, 1000);
  // The floor adds one parse of each formula text.
  const double parse_s = seconds_of(
      [&] {
        for (int r = 0; r < kRows; ++r) {
          const std::string t = "A" + std::to_string(r + 1) + "*2+B" + std::to_string(r + 1);
          benchmark::DoNotOptimize(formula::parse_top(t));
        }
      },
      1);
  open_bench(state, f, parse_s);
}
BENCHMARK(BM_OpenFormulas)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
