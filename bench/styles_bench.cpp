// The styles and theme parts. Each benchmark reports its best time as a ratio to the best
// time of a floor measured in the same run ("x_floor"), best times being the steadiest on a
// shared machine:
// - reading a styles part of 60,000 cell formats, 5,000 fonts, 2,000 fills, 2,000 borders
//   and 10,000 differential formats, and interning the formats, against parsing the same
//   bytes into their element tree;
// - writing 60,000 distinct styles and 10,000 differential formats against formatting
//   70,000 elements of four attributes with fmt;
// - 20,000 distinct differential formats asked for, then asked again, against the same on
//   a hash map keyed by style;
// - reading a 50 MB theme part against one pass of the tokenizer over it, with the most
//   heap held beyond the input ("extra_peak_kib").

#include <chrono>
#include <string>
#include <unordered_map>
#include <vector>

#include "alloc_counter.hpp"
#include "benchmark/benchmark.h"
#include "fmt/format.h"
#include "tabrix/model/style_table.hpp"
#include "tabrix/xlsx/styles.hpp"
#include "tabrix/xlsx/theme.hpp"
#include "tabrix/xlsx/xml_pull.hpp"

namespace {

using namespace tabrix;
using namespace tabrix::xlsx;

double seconds_of(auto&& f, int reps = 5) {
  double best = 1e30;
  for (int i = 0; i < reps; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    f();
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  return best;
}

constexpr int kXfs = 60'000;
constexpr int kFonts = 5'000;
constexpr int kFills = 2'000;
constexpr int kBorders = 2'000;
constexpr int kDxfs = 10'000;

std::string hex6(int v) {
  return fmt::format("{:06X}", v & 0xFFFFFF);
}

std::string styles_text() {
  std::string s =
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  s += "<numFmts count=\"12\">";
  for (int i = 0; i < 12; ++i)
    s += fmt::format("<numFmt numFmtId=\"{}\" formatCode=\"0.{}&quot;u&quot;\"/>", 164 + i,
                     std::string(static_cast<std::size_t>(i + 1), '0'));
  s += "</numFmts><fonts count=\"5000\">";
  for (int i = 0; i < kFonts; ++i)
    s += fmt::format(
        "<font>{}<sz val=\"{}\"/><color {}/><name val=\"Face {}\"/><family val=\"2\"/>"
        "<scheme val=\"minor\"/></font>",
        i % 3 == 0 ? "<b/>" : "", 8 + i % 20,
        i % 2 ? fmt::format("rgb=\"FF{}\"", hex6(i * 97)) : fmt::format("theme=\"{}\"", i % 10),
        i / 20);
  s += "</fonts><fills count=\"2000\">";
  for (int i = 0; i < kFills; ++i)
    s += fmt::format(
        "<fill><patternFill patternType=\"solid\"><fgColor rgb=\"FF{}\"/><bgColor "
        "indexed=\"64\"/></patternFill></fill>",
        hex6(i * 331));
  s += "</fills><borders count=\"2000\">";
  for (int i = 0; i < kBorders; ++i)
    s += fmt::format(
        "<border><left style=\"thin\"><color rgb=\"FF{}\"/></left><right/><top "
        "style=\"medium\"><color theme=\"{}\"/></top><bottom/><diagonal/></border>",
        hex6(i * 53), i % 10);
  s += "</borders><cellXfs count=\"60000\">";
  for (int i = 0; i < kXfs; ++i) {
    const std::string attrs =
        fmt::format("numFmtId=\"{}\" fontId=\"{}\" fillId=\"{}\" borderId=\"{}\" xfId=\"0\"",
                    164 + i / kFonts, i % kFonts, i % kFills, (i * 7) % kBorders);
    if (i % 4 == 0)
      s += fmt::format("<xf {}><alignment horizontal=\"center\" wrapText=\"1\"/></xf>", attrs);
    else
      s += fmt::format("<xf {}/>", attrs);
  }
  s += "</cellXfs><dxfs count=\"10000\">";
  for (int i = 0; i < kDxfs; ++i)
    s += fmt::format(
        "<dxf><font><b/><color rgb=\"FF{}\"/></font><fill><patternFill><bgColor "
        "rgb=\"FF{}\"/></patternFill></fill></dxf>",
        hex6(i), hex6(i * 7));
  s += "</dxfs></styleSheet>";
  return s;
}

const std::string& styles_bytes() {
  static const std::string text = styles_text();
  return text;
}

model::StyleTable intern_all(const std::vector<model::Style>& formats) {
  model::StyleTable table = model::StyleTable::with_default(formats.at(0));
  for (std::size_t i = 1; i < formats.size(); ++i) table.intern(formats[i]);
  return table;
}

void BM_ReadStyles(benchmark::State& state) {
  const std::string& bytes = styles_bytes();
  const double floor_s = seconds_of([&] { benchmark::DoNotOptimize(xml::parse(bytes)); });
  auto root = xml::parse(bytes);
  if (!root) state.SkipWithError("fixture does not parse");
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    styles::StylesRead read = styles::read_styles(*root, {}, "Calibri");
    model::StyleTable table = intern_all(read.cell_formats);
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    if (table.size() != kXfs) state.SkipWithError("formats were lost");
    benchmark::DoNotOptimize(table);
  }
  state.counters["x_floor"] = best / floor_s;
  state.counters["floor_ms"] = floor_s * 1e3;
}
BENCHMARK(BM_ReadStyles)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_WriteStyles(benchmark::State& state) {
  const double floor_s = seconds_of([&] {
    fmt::memory_buffer out;
    for (int i = 0; i < kXfs + kDxfs; ++i)
      fmt::format_to(std::back_inserter(out),
                     "<xf numFmtId=\"{}\" fontId=\"{}\" fillId=\"{}\" borderId=\"{}\"/>", i % 200,
                     i % kFonts, i % kFills, i % kBorders);
    benchmark::DoNotOptimize(out.data());
  });
  auto root = xml::parse(styles_bytes());
  const styles::StylesRead read = styles::read_styles(*root, {}, "Calibri");
  model::Workbook wb;
  wb.styles = intern_all(read.cell_formats);
  styles::DxfList dxfs;
  for (const model::Style& d : read.dxfs) styles::dxf_id(dxfs, d);
  if (dxfs.entries.size() != kDxfs) state.SkipWithError("differential formats were lost");
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    styles::StylesWrite w = styles::write_styles(wb, dxfs, {}, {}, {});
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(w.xml.data());
  }
  state.counters["x_floor"] = best / floor_s;
  state.counters["floor_ms"] = floor_s * 1e3;
}
BENCHMARK(BM_WriteStyles)->Unit(benchmark::kMillisecond)->Iterations(5);

std::vector<model::Style> distinct_dxfs(int n) {
  std::vector<model::Style> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    model::Style& s = out[static_cast<std::size_t>(i)];
    s.font.bold = i % 2;
    s.font.color = model::Color::from_rgb(static_cast<std::uint32_t>(i));
    s.fill = {
        model::PatternType::Solid, model::Color::from_rgb(static_cast<std::uint32_t>(i * 7)), {}};
    if (i % 5 == 0) s.num_fmt = model::NumFmt::make("0.00%");
  }
  return out;
}

void BM_DxfIds(benchmark::State& state) {
  const std::vector<model::Style> formats = distinct_dxfs(20'000);
  const double floor_s = seconds_of([&] {
    std::unordered_map<model::Style, std::uint32_t, model::StyleRecordHash> map;
    std::uint64_t sum = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (const model::Style& s : formats)
        sum += map.try_emplace(s, static_cast<std::uint32_t>(map.size())).first->second;
    benchmark::DoNotOptimize(sum);
  });
  double best = 1e30;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    styles::DxfList list;
    std::uint64_t sum = 0;
    for (int pass = 0; pass < 2; ++pass)
      for (const model::Style& s : formats) sum += styles::dxf_id(list, s);
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    benchmark::DoNotOptimize(sum);
  }
  state.counters["x_floor"] = best / floor_s;
  state.counters["floor_ms"] = floor_s * 1e3;
}
BENCHMARK(BM_DxfIds)->Unit(benchmark::kMillisecond)->Iterations(5);

// A theme part of about 50 MB: the usual schemes, and a large extension list of kept
// content (elements with attributes and long text) that the reader passes over.
std::string big_theme() {
  model::Theme t;
  t.name = "Big";
  std::string s = theme::write_theme(t);
  std::string ext = "<a:extLst>";
  const std::string text(2'400, 'x');
  int i = 0;
  while (ext.size() < 50'000'000) {
    ext += fmt::format("<a:ext uri=\"{{{}}}\"><b:blob xmlns:b=\"urn:b\" n=\"{}\" k='v'>", i, i);
    ext += text;
    ext += "<!-- c --></b:blob></a:ext>";
    ++i;
  }
  ext += "</a:extLst>";
  s.insert(s.rfind("</a:theme>"), ext);
  return s;
}

void BM_ReadTheme(benchmark::State& state) {
  const std::string bytes = big_theme();
  const double floor_s = seconds_of([&] {
    xml::Tokenizer tokens(bytes);
    std::uint64_t count = 0;
    for (xml::Token t = tokens.next(); t.kind != xml::TokenKind::Eof; t = tokens.next()) {
      if (t.kind == xml::TokenKind::Error) break;
      ++count;
    }
    benchmark::DoNotOptimize(count);
  });
  double best = 1e30;
  std::int64_t extra = 0;
  for (auto _ : state) {
    const std::int64_t before = tabrix::bench::g_live_bytes.load();
    tabrix::bench::reset_peak();
    const auto t0 = std::chrono::steady_clock::now();
    auto theme = theme::read_theme_xml(bytes);
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    extra = std::max(extra, tabrix::bench::g_peak_bytes.load() - before);
    if (!theme || theme->name != "Big") state.SkipWithError("the theme did not read");
    benchmark::DoNotOptimize(theme);
  }
  state.counters["x_floor"] = best / floor_s;
  state.counters["floor_ms"] = floor_s * 1e3;
  state.counters["extra_peak_kib"] = static_cast<double>(extra) / 1024;
  state.counters["mb"] = static_cast<double>(bytes.size()) / 1e6;
}
BENCHMARK(BM_ReadTheme)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
