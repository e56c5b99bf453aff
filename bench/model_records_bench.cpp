// Reading model records as the snapshot stream and document files do: base64 picture bytes
// of a large package, and a hundred thousand rich texts read through the record rules.
#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/model/base64.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/rich_text.hpp"

using namespace tabrix::model;

namespace {

constexpr std::size_t kPictureBytes = 16 * 1024 * 1024;
constexpr std::size_t kRichTexts = 100'000;

const Bytes& picture() {
  static const Bytes bytes = [] {
    std::mt19937 rng(1);
    Bytes b(kPictureBytes);
    for (auto& x : b) x = static_cast<std::uint8_t>(rng());
    return b;
  }();
  return bytes;
}

void BM_Base64Encode(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(b64::encode(picture()));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * kPictureBytes));
}
BENCHMARK(BM_Base64Encode)->Unit(benchmark::kMillisecond);

void BM_Base64Decode(benchmark::State& state) {
  const std::string text = b64::encode(picture());
  for (auto _ : state) benchmark::DoNotOptimize(b64::decode(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_Base64Decode)->Unit(benchmark::kMillisecond);

// A list of rich texts of two or three runs each, as cells of a formatted report hold them.
std::string rich_texts_json() {
  std::vector<RichText> all;
  all.reserve(kRichTexts);
  for (std::size_t i = 0; i < kRichTexts; ++i) {
    RichFont head;
    head.bold = true;
    head.size = 12.0f;
    RichFont body;
    body.color = Color::from_theme(4, -250);
    std::vector<RichTextRun> runs{{"Item " + std::to_string(i) + ": ", head},
                                  {"quarterly total", body}};
    if (i % 3 == 0) runs.push_back({" (revised)", RichFont{}});
    all.push_back(RichText::from_runs(std::move(runs)));
  }
  std::string out;
  tabrix::core::JsonWriter w(out);
  w.begin_array();
  for (const auto& rt : all) json_write(w, rt);
  w.end_array();
  return out;
}

void BM_ReadRichTexts(benchmark::State& state) {
  const std::string json = rich_texts_json();
  for (auto _ : state) {
    auto r = record_from_text<std::vector<RichText>>(json);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * json.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kRichTexts));
}
BENCHMARK(BM_ReadRichTexts)->Unit(benchmark::kMillisecond);

}  // namespace
