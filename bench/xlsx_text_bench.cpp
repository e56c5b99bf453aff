// The text helpers and structures a save leans on, each as a ratio to a floor measured in
// the same run ("x_floor"): push_num against a to_chars loop, push_esc against a byte loop
// with an escape table, Sst::index against an unordered_map of string views, needs_array
// against Expr::walk over the same trees, the kept-XML parse against a bare tokenizer pass
// and apply against one copy of the text. Best of several runs on both sides.

#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "benchmark/benchmark.h"
#include "best_of.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/xlsx/array_formula.hpp"
#include "tabrix/xlsx/write.hpp"
#include "tabrix/xlsx/xml.hpp"
#include "tabrix/xlsx/xml_patch.hpp"

namespace {

using namespace tabrix;

using bench::seconds_of;

void BM_PushNum(benchmark::State& state) {
  std::vector<double> xs;
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1e6, 1e6);
  for (int i = 0; i < 2'000'000; ++i) {
    const double x = u(rng);
    switch (i % 4) {
      case 0:
        xs.push_back(std::round(x));
        break;
      case 1:
        xs.push_back(std::round(x * 100) / 100);
        break;
      default:
        xs.push_back(x);
    }
  }
  std::string out;
  out.reserve(64 << 20);
  const double floor = seconds_of([&] {
    out.clear();
    char buf[32];
    for (const double x : xs) {
      auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x);
      out.append(buf, p);
    }
    benchmark::DoNotOptimize(out.data());
  });
  double best = 1e30;
  for (auto _ : state) {
    best = std::min(best, seconds_of(
                              [&] {
                                out.clear();
                                for (const double x : xs) xlsx::xml::push_num(out, x);
                                benchmark::DoNotOptimize(out.data());
                              },
                              1));
  }
  state.counters["x_floor"] = best / floor;
}
BENCHMARK(BM_PushNum)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_PushEsc(benchmark::State& state) {
  // Mostly plain words, with markup characters, line feeds and accented letters among them.
  std::string text;
  const char* words[] = {"value ", "a&b ",   "x<y ",   "caf\xC3\xA9 ",
                         "line\n", "total ", "\"q\" ", "plain "};
  std::mt19937 rng(3);
  while (text.size() < (64u << 20)) text += words[rng() % 8];
  static constexpr auto kTable = [] {
    std::array<const char*, 256> t{};
    t['&'] = "&amp;";
    t['<'] = "&lt;";
    t['>'] = "&gt;";
    t['\r'] = "&#13;";
    return t;
  }();
  std::string out;
  out.reserve(text.size() * 2);
  const double floor = seconds_of([&] {
    out.clear();
    for (const char c : text) {
      if (const char* e = kTable[static_cast<unsigned char>(c)])
        out += e;
      else
        out += c;
    }
    benchmark::DoNotOptimize(out.data());
  });
  double best = 1e30;
  for (auto _ : state) {
    best = std::min(best, seconds_of(
                              [&] {
                                out.clear();
                                xlsx::xml::push_esc(out, text);
                                benchmark::DoNotOptimize(out.data());
                              },
                              1));
  }
  state.counters["x_floor"] = best / floor;
}
BENCHMARK(BM_PushEsc)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_SstIndex(benchmark::State& state) {
  std::vector<std::string> texts;
  std::mt19937 rng(5);
  for (int i = 0; i < 2'000'000; ++i)
    texts.push_back("item " + std::to_string(rng() % 500'000) + " text");
  const double floor = seconds_of([&] {
    std::unordered_map<std::string_view, std::uint32_t> map;
    std::uint64_t sum = 0;
    for (const std::string& t : texts) {
      auto [it, fresh] = map.try_emplace(t, static_cast<std::uint32_t>(map.size()));
      sum += it->second;
    }
    benchmark::DoNotOptimize(sum);
  });
  double best = 1e30;
  for (auto _ : state) {
    best = std::min(best, seconds_of(
                              [&] {
                                xlsx::write::Sst sst;
                                std::uint64_t sum = 0;
                                for (const std::string& t : texts) sum += sst.index(t);
                                benchmark::DoNotOptimize(sum);
                              },
                              1));
  }
  state.counters["x_floor"] = best / floor;
}
BENCHMARK(BM_SstIndex)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NeedsArray(benchmark::State& state) {
  model::Workbook wb;
  std::vector<model::Formula> formulas;
  for (int i = 0; i < 1'000'000; ++i)
    formulas.push_back(model::Formula::make("A" + std::to_string(i % 1'000'000 + 1) + "*2"));
  const double floor = seconds_of([&] {
    std::uint64_t nodes = 0;
    for (const model::Formula& f : formulas)
      f.held_expr()->walk([&](const formula::Expr&) { ++nodes; });
    benchmark::DoNotOptimize(nodes);
  });
  double best = 1e30;
  for (auto _ : state) {
    best = std::min(best, seconds_of(
                              [&] {
                                std::uint64_t yes = 0;
                                for (const model::Formula& f : formulas)
                                  yes += xlsx::array_formula::needs_array(wb, 0, 0, 1, f);
                                benchmark::DoNotOptimize(yes);
                              },
                              1));
  }
  state.counters["x_floor"] = best / floor;
}
BENCHMARK(BM_NeedsArray)->Unit(benchmark::kMillisecond)->Iterations(3);

std::string kept_drawing(std::size_t bytes) {
  std::string t =
      "<xdr:wsDr xmlns:xdr=\"http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing\" "
      "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">";
  for (int i = 0; t.size() < bytes; ++i)
    t += "<xdr:twoCellAnchor editAs=\"oneCell\"><xdr:from><xdr:col>" + std::to_string(i % 50) +
         "</xdr:col><xdr:row>" + std::to_string(i) +
         "</xdr:row></xdr:from><xdr:sp><xdr:spPr><a:xfrm rot=\"0\"/><a:prstGeom "
         "prst=\"rect\"><a:avLst/></a:prstGeom><a:solidFill><a:srgbClr "
         "val=\"4472C4\"/></a:solidFill></xdr:spPr><xdr:txBody><a:p><a:r><a:rPr lang=\"en-US\" "
         "b=\"1\"/><a:t>Shape &amp; text " +
         std::to_string(i) + std::string(1000, 'x') +
         "</a:t></a:r></a:p></xdr:txBody></xdr:sp><xdr:clientData/></xdr:twoCellAnchor>";
  return t + "</xdr:wsDr>";
}

void BM_KeptParse(benchmark::State& state) {
  const std::string text = kept_drawing(10u << 20);
  if (!xlsx::xml_patch::Document::parse(text)) state.SkipWithError("the drawing does not parse");
  const double floor = seconds_of([&] {
    xlsx::xml_patch::Scanner scan(text);
    std::vector<xlsx::xml_patch::RawAttr> attrs;
    std::size_t tokens = 0;
    while (auto t = scan.next()) {
      if (t->kind == xlsx::xml_patch::Token::End) break;
      if (t->kind == xlsx::xml_patch::Token::Open)
        xlsx::xml_patch::Scanner::attributes(t->attrs, attrs);
      ++tokens;
    }
    benchmark::DoNotOptimize(tokens);
  });
  double best = 1e30;
  for (auto _ : state) {
    // The document is dropped after the clock stops: the parse is what is measured.
    std::optional<xlsx::xml_patch::Document> doc;
    const auto t0 = std::chrono::steady_clock::now();
    doc = xlsx::xml_patch::Document::parse(text);
    benchmark::DoNotOptimize(doc);
    best = std::min(best,
                    std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
  }
  state.counters["x_floor"] = best / floor;
}
BENCHMARK(BM_KeptParse)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_KeptApply(benchmark::State& state) {
  const std::string text = kept_drawing(10u << 20);
  std::vector<xlsx::xml_patch::Splice> splices;
  const std::size_t step = text.size() / 10'000;
  for (std::size_t i = 0; i < 10'000; ++i) splices.push_back({i * step, i * step + 4, "abcdef"});
  const double floor = seconds_of([&] {
    std::string copy(text);
    benchmark::DoNotOptimize(copy.data());
  });
  double best = 1e30;
  for (auto _ : state) {
    best = std::min(
        best,
        seconds_of([&] { benchmark::DoNotOptimize(xlsx::xml_patch::apply(text, splices)); }, 1));
  }
  state.counters["x_floor"] = best / floor;
}
BENCHMARK(BM_KeptApply)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
