// Writing and reading a million numbers: in JSON (bare and as cell values) against a plain
// to_chars / from_chars loop over the same numbers, which is the floor for any text form.
#include <benchmark/benchmark.h>

#include <charconv>
#include <random>
#include <string>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/core/value_json.hpp"

using namespace tabrix::core;

namespace {

constexpr std::size_t kCount = 1'000'000;

// A spreadsheet-like mix: whole numbers, money amounts, ratios and measurements.
const std::vector<double>& numbers() {
  static const std::vector<double> xs = [] {
    std::mt19937_64 rng(42);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    std::vector<double> v;
    v.reserve(kCount);
    for (std::size_t i = 0; i < kCount; ++i) {
      switch (i % 4) {
        case 0:
          v.push_back(static_cast<double>(rng() % 100000));
          break;
        case 1:
          v.push_back(static_cast<double>(rng() % 10000000) / 100.0);
          break;
        case 2:
          v.push_back(unit(rng));
          break;
        default:
          v.push_back((unit(rng) - 0.5) * 1e9);
          break;
      }
    }
    return v;
  }();
  return xs;
}

std::string plain_text() {
  std::string out;
  char buf[32];
  for (double x : numbers()) {
    out.append(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
    out.push_back(',');
  }
  return out;
}

std::string json_numbers_text() {
  std::string out;
  JsonWriter w(out);
  w.begin_array();
  for (double x : numbers()) w.number(x);
  w.end_array();
  return out;
}

std::string json_values_text() {
  std::string out;
  JsonWriter w(out);
  w.begin_array();
  for (double x : numbers()) json_write(w, Value::number(x));
  w.end_array();
  return out;
}

void BM_WritePlainToChars(benchmark::State& state) {
  const auto& xs = numbers();
  std::string out;
  for (auto _ : state) {
    out.clear();
    char buf[32];
    for (double x : xs) {
      out.append(buf, std::to_chars(buf, buf + sizeof buf, x).ptr);
      out.push_back(',');
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_WritePlainToChars)->Unit(benchmark::kMillisecond);

void BM_WriteJsonNumbers(benchmark::State& state) {
  const auto& xs = numbers();
  std::string out;
  for (auto _ : state) {
    out.clear();
    JsonWriter w(out);
    w.begin_array();
    for (double x : xs) w.number(x);
    w.end_array();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_WriteJsonNumbers)->Unit(benchmark::kMillisecond);

void BM_WriteJsonValues(benchmark::State& state) {
  std::vector<Value> values;
  values.reserve(kCount);
  for (double x : numbers()) values.push_back(Value::number(x));
  std::string out;
  for (auto _ : state) {
    out.clear();
    JsonWriter w(out);
    w.begin_array();
    for (const Value& v : values) json_write(w, v);
    w.end_array();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_WriteJsonValues)->Unit(benchmark::kMillisecond);

void BM_ReadPlainFromChars(benchmark::State& state) {
  const std::string text = plain_text();
  for (auto _ : state) {
    double sum = 0;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end) {
      double x;
      p = std::from_chars(p, end, x).ptr + 1;  // over the comma
      sum += x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReadPlainFromChars)->Unit(benchmark::kMillisecond);

void BM_ReadJsonNumbers(benchmark::State& state) {
  const std::string text = json_numbers_text();
  for (auto _ : state) {
    double sum = 0;
    auto r = read_json_text(text, [&](JsonIn& in) {
      return read_json_list(in, [&](JsonIn& in) -> JsonResult<void> {
        auto x = read_json_f64(in);
        if (!x) return std::unexpected(std::move(x.error()));
        sum += *x;
        return {};
      });
    });
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReadJsonNumbers)->Unit(benchmark::kMillisecond);

void BM_ReadJsonValues(benchmark::State& state) {
  const std::string text = json_values_text();
  for (auto _ : state) {
    auto r = json_from_text(text, read_values);
    if (!r) state.SkipWithError(r.error().c_str());
    benchmark::DoNotOptimize(r->data());
  }
  state.SetItemsProcessed(state.iterations() * kCount);
}
BENCHMARK(BM_ReadJsonValues)->Unit(benchmark::kMillisecond);

}  // namespace
