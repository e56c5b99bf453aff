// Document files. Every benchmark reports its time as a ratio ("x_floor") to a floor
// measured in the same run on the same data:
//   open      file.open of the 200k × 10 package         floor: read_xlsx of its bytes
//   fit       fit_imported_rows over those rows           floor: a for_each over the cells
//   admit     a prepared 200k-formula book admitted       floor: Calc::rebuild of the book
//   saveAs    file.saveAs .xlsx                           floor: write_xlsx_named + a plain write
//   write     write_file of 64 MiB                        floor: open, write, fsync, close
//   native    read and write of 400k values, 20k formulas and 8 × 1 MiB PNG
//             read floor: inflate + SHA-256 of every part + skip_value over the stream
//             write floor: deflate-6 + SHA-256 of every part

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "alloc_counter.hpp"
#include "benchmark/benchmark.h"
#include "package_fixture.hpp"
#include "tabrix/calc/recalc.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/engine/io.hpp"
#include "tabrix/engine/io_prepared.hpp"
#include "tabrix/engine/io_qarnc.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/transfer.hpp"
#include "tabrix/xlsx/read.hpp"
#include "tabrix/xlsx/write.hpp"

namespace {

using engine::Json;
using Clock = std::chrono::steady_clock;

double secs(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

template <class F>
double best_of(F&& f, int reps = 3) {
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = Clock::now();
    f();
    best = std::min(best, secs(t0));
  }
  return best;
}

std::string temp_path(std::string_view name) {
  static const std::string dir = [] {
    std::string p = (std::filesystem::temp_directory_path() / "tabrix-bench-XXXXXX").string();
    ::mkdtemp(p.data());
    return p;
  }();
  return dir + "/" + std::string(name);
}

void put(const std::string& path, std::span<const std::uint8_t> bytes) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  ::fsync(fd);
  ::close(fd);
}

void report(benchmark::State& state, double total, double floor) {
  state.counters["x_floor"] = (total / static_cast<double>(state.iterations())) / floor;
  state.counters["floor_ms"] = floor * 1e3;
}

const Bytes& package() {
  static const Bytes zip = make_package(1, false, 2000, 1000);
  return zip;
}

void BM_OpenXlsx(benchmark::State& state) {
  const std::string path = temp_path("open.xlsx");
  put(path, package());
  const double floor =
      best_of([&] { benchmark::DoNotOptimize(xlsx::read_xlsx(package(), {}, false)); });
  double total = 0;
  for (auto _ : state) {
    engine::Session s;
    const auto t0 = Clock::now();
    auto r = s.execute_input("file.open", Json{{"path", path}});
    total += secs(t0);
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  report(state, total, floor);
}
BENCHMARK(BM_OpenXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FitImportedRows(benchmark::State& state) {
  auto read = xlsx::read_xlsx(package(), {}, false);
  const model::Workbook& wb = read->workbook;
  const double floor = best_of([&] {
    std::uint64_t n = 0;
    wb.sheets[0]->cells.for_each([&](core::CellRef, const model::Cell&) { ++n; });
    benchmark::DoNotOptimize(n);
  });
  double total = 0;
  for (auto _ : state) {
    model::Workbook copy = wb;
    const auto t0 = Clock::now();
    engine::io::fit_imported_rows(copy);
    total += secs(t0);
  }
  report(state, total, floor);
}
BENCHMARK(BM_FitImportedRows)->Unit(benchmark::kMillisecond)->Iterations(3);

model::Workbook formula_book() {
  model::Workbook wb;
  engine::Session s;
  s.new_workbook();
  (void)s.execute_input("range.fill", Json{{"range", "A1:A200000"}, {"input", "1"}});
  (void)s.execute_input("range.fill", Json{{"range", "B1:B200000"}, {"input", "=A1*2"}});
  return s.docs[0].workbook->clone();
}

void BM_AdmitPrepared(benchmark::State& state) {
  const model::Workbook wb = formula_book();
  const double floor = best_of([&] {
    calc::Calc c;
    c.rebuild(wb);
    benchmark::DoNotOptimize(c);
  });
  double total = 0;
  for (auto _ : state) {
    engine::io::prepared::PreparedOpen p;
    p.workbook = engine::WorkbookRef::make(wb);
    engine::Session s;
    const auto t0 = Clock::now();
    auto r = s.execute_prepared_open(Json{{"name", "f.xlsx"}}, std::move(p));
    total += secs(t0);
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  report(state, total, floor);
}
BENCHMARK(BM_AdmitPrepared)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SaveAsXlsx(benchmark::State& state) {
  engine::Session s;
  const std::string src = temp_path("src.xlsx");
  put(src, package());
  (void)s.execute_input("file.open", Json{{"path", src}});
  const model::Workbook& wb = *s.docs[s.active].workbook;
  const std::string plain = temp_path("plain.xlsx");
  const double floor = best_of([&] {
    auto bytes = xlsx::write::write_xlsx_named(wb, xlsx::XlsxKind::Xlsx, "plain.xlsx");
    put(plain, *bytes);
  });
  const std::string target = temp_path("saved.xlsx");
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto r = s.execute_input("file.saveAs", Json{{"path", target}});
    total += secs(t0);
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  report(state, total, floor);
}
BENCHMARK(BM_SaveAsXlsx)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteFile64MiB(benchmark::State& state) {
  const Bytes data(64U << 20, 0x5A);
  const std::string plain = temp_path("plain.bin.json");
  const double floor = best_of([&] { put(plain, data); });
  const std::string target = temp_path("atomic.json");
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto r = engine::io::write_file(target, data);
    total += secs(t0);
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  report(state, total, floor);
}
BENCHMARK(BM_WriteFile64MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

// 400,000 values, 20,000 formulas and eight distinct 1 MiB pictures.
const model::Workbook& native_book() {
  static const model::Workbook wb = [] {
    engine::Session s;
    s.new_workbook();
    (void)s.execute_input("range.fill", Json{{"range", "A1:D100000"}, {"input", "12.5"}});
    (void)s.execute_input("range.fill", Json{{"range", "E1:E20000"}, {"input", "=A1+B1"}});
    model::Workbook out = s.docs[0].workbook->clone();
    model::Sheet& sheet = *out.sheet_mut(0);
    for (std::uint32_t i = 0; i < 8; ++i) {
      std::string png = "\x89PNG\r\n\x1a\n";
      png += std::string(8, '\0');
      png += std::string("\0\0\1\0\0\0\1\0", 8);
      png.resize(1U << 20, static_cast<char>('a' + i));
      model::Image img;
      img.id = i + 1;
      img.mime = "image/png";
      img.data = model::SharedBytes::make(Bytes(png.begin(), png.end()));
      sheet.images.push_back(img);
    }
    return out;
  }();
  return wb;
}

void BM_NativeWrite(benchmark::State& state) {
  const model::Workbook& wb = native_book();
  auto bytes = engine::io::qarnc::write(wb, {});
  if (!bytes) {
    state.SkipWithError(bytes.error().text().c_str());
    return;
  }
  // The floor: deflate-6 and SHA-256 of the same parts.
  std::string stream;
  (void)model::transfer::send(wb, [&](std::string_view b) -> std::expected<void, std::string> {
    stream.append(b);
    return {};
  });
  const double floor = best_of([&] {
    const std::span<const std::uint8_t> s(reinterpret_cast<const std::uint8_t*>(stream.data()),
                                          stream.size());
    benchmark::DoNotOptimize(xlsx::deflate_part(s));
    benchmark::DoNotOptimize(engine::io::qarnc::hash(s));
    for (const model::Image& img : wb.sheets[0]->images)
      benchmark::DoNotOptimize(engine::io::qarnc::hash(*img.data));
  });
  double total = 0;
  for (auto _ : state) {
    const auto t0 = Clock::now();
    benchmark::DoNotOptimize(engine::io::qarnc::write(wb, {}));
    total += secs(t0);
  }
  report(state, total, floor);
  state.counters["file_mib"] = static_cast<double>(bytes->size()) / (1 << 20);
}
BENCHMARK(BM_NativeWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NativeRead(benchmark::State& state) {
  const model::Workbook& wb = native_book();
  auto bytes = engine::io::qarnc::write(wb, {});
  if (!bytes) {
    state.SkipWithError(bytes.error().text().c_str());
    return;
  }
  std::string stream;
  (void)model::transfer::send(wb, [&](std::string_view b) -> std::expected<void, std::string> {
    stream.append(b);
    return {};
  });
  const auto deflated = xlsx::deflate_part(std::span<const std::uint8_t>(
      reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size()));
  // The floor: inflate the stream, hash it and every picture, and pass over every record.
  const double floor = best_of([&] {
    auto pkg = xlsx::Package::open(*bytes);
    auto doc = pkg->read_limited("document.ndjson", 1ULL << 30);
    const Bytes& s = **doc;
    benchmark::DoNotOptimize(engine::io::qarnc::hash(s));
    for (const model::Image& img : wb.sheets[0]->images)
      benchmark::DoNotOptimize(engine::io::qarnc::hash(*img.data));
    const std::string_view text(reinterpret_cast<const char*>(s.data()), s.size());
    for (std::size_t at = 0; at < text.size();) {
      std::size_t lf = text.find('\n', at);
      if (lf == std::string_view::npos) lf = text.size();
      (void)core::read_json_text(text.substr(at, lf - at),
                                 [](core::JsonIn& in) { return in.skip_value(); });
      at = lf + 1;
    }
  });
  benchmark::DoNotOptimize(deflated);
  double total = 0;
  tabrix::bench::reset_peak();
  for (auto _ : state) {
    const auto t0 = Clock::now();
    auto r = engine::io::qarnc::read_inner(*bytes);
    total += secs(t0);
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  report(state, total, floor);
  state.counters["peak_mib"] = static_cast<double>(tabrix::bench::g_peak_bytes.load()) / (1 << 20);
  state.counters["expanded_mib"] = static_cast<double>(stream.size() + (8U << 20)) / (1 << 20);
}
BENCHMARK(BM_NativeRead)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
