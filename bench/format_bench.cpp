// Formatting commands at realistic sizes, each beside the floor it is judged against:
// - bold on 1,000 x 1,000 stored cells of 10 styles vs a `set_style` loop with the new ids
//   worked out beforehand; the same command again vs a `style_id` loop (nothing is written);
// - bold on whole columns A:J holding all the sheet's cells vs one `set_style` per stored
//   cell, at two sheet heights to show the cost follows the cells, not the grid;
// - the "all" border preset on A:A vs 1,048,576 `set_style` calls;
// - the text width estimate of 1M texts of 20 characters vs decoding the same UTF-8.
// - Format Cells with {"font":{"bold":true},"fill":"#1F4E78"} on 1M cells of 100 styles vs
//   "home.bold" on them;
// - AutoFit of 100k rows x 10 columns with a counting measurer vs formatting every display
//   text, and the same with 10,000 merges in the columns;
// - "cell.set" on a sheet whose every row has a height vs on a plain sheet, with the bytes
//   each undo step keeps alive.
// Each command runs through the session, so the transaction, the row fitting and the undo
// step are part of its cost; the document is put back between iterations, untimed.

#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "tabrix/engine/cmd/format.hpp"
#include "tabrix/engine/display.hpp"
#include "tabrix/engine/history.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/font.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style_table.hpp"
#include "tabrix/model/workbook.hpp"

using namespace tabrix;
using Json = nlohmann::json;

namespace {

// A workbook whose first sheet stores numbers in rows × cols, cycling through `styles` ids.
engine::Session session_with(std::uint32_t rows, std::uint32_t cols, std::uint32_t styles) {
  engine::Session s;
  s.new_workbook();
  model::Workbook& wb = s.docs[0].workbook_mut();
  std::vector<std::uint32_t> ids;
  for (std::uint32_t i = 0; i < styles; ++i)
    ids.push_back(wb.styles.derive(0, [&](model::Style& st) { st.font.size = 8.0F + i; }));
  model::Sheet& sh = *wb.sheet_mut(0);
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < cols; ++c)
      sh.set_cell(r, c, model::Cell(core::Value::number(r + c), ids[(r + c) % styles]));
  return s;
}

void restore(engine::Session& s, const engine::WorkbookRef& base) {
  s.docs[0].workbook = base;
  s.docs[0].undo.clear();
  s.docs[0].redo.clear();
  s.journal.clear();
  s.journal_sizes.clear();
  s.journal_bytes = 0;
}

void run_command(benchmark::State& state, engine::Session& s, const char* id, const Json& params) {
  const engine::WorkbookRef base = s.docs[0].workbook;
  for (auto _ : state) {
    auto r = s.execute_input(id, params);
    if (!r) state.SkipWithError(r.error().text().c_str());
    state.PauseTiming();
    restore(s, base);
    state.ResumeTiming();
  }
}

// --- Bold on stored cells ---------------------------------------------------------------

void BM_BoldStoredCells(benchmark::State& state) {
  engine::Session s = session_with(1000, 1000, 10);
  run_command(state, s, "home.bold", {{"range", "A1:ALL1000"}, {"on", true}});
}
BENCHMARK(BM_BoldStoredCells)->Unit(benchmark::kMillisecond);

void BM_SetStyleFloor(benchmark::State& state) {
  engine::Session s = session_with(1000, 1000, 10);
  model::Workbook base = *s.docs[0].workbook;
  std::vector<std::uint32_t> to(base.styles.size());
  for (std::uint32_t id = 0; id < to.size(); ++id)
    to[id] = base.styles.derive(id, [](model::Style& st) { st.font.bold = true; });
  for (auto _ : state) {
    model::Workbook wb = base.clone();
    model::Sheet& sh = *wb.sheet_mut(0);
    for (std::uint32_t r = 0; r < 1000; ++r)
      for (std::uint32_t c = 0; c < 1000; ++c) sh.set_style(r, c, to[sh.cells.get(r, c)->style]);
    benchmark::DoNotOptimize(wb);
  }
}
BENCHMARK(BM_SetStyleFloor)->Unit(benchmark::kMillisecond);

void BM_BoldAgain(benchmark::State& state) {
  engine::Session s = session_with(1000, 1000, 10);
  (void)s.execute_input("home.bold", {{"range", "A1:ALL1000"}, {"on", true}});
  run_command(state, s, "home.bold", {{"range", "A1:ALL1000"}, {"on", true}});
}
BENCHMARK(BM_BoldAgain)->Unit(benchmark::kMillisecond);

void BM_StyleIdFloor(benchmark::State& state) {
  engine::Session s = session_with(1000, 1000, 10);
  const model::Sheet& sh = *s.docs[0].workbook->sheet(0);
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (std::uint32_t r = 0; r < 1000; ++r)
      for (std::uint32_t c = 0; c < 1000; ++c) sum += sh.style_id(r, c);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_StyleIdFloor)->Unit(benchmark::kMillisecond);

// --- Whole columns ------------------------------------------------------------------------

void BM_BoldColumns(benchmark::State& state) {
  engine::Session s = session_with(static_cast<std::uint32_t>(state.range(0)), 10, 10);
  run_command(state, s, "home.bold", {{"range", "A:J"}, {"on", true}});
}
BENCHMARK(BM_BoldColumns)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

void BM_ColumnsFloor(benchmark::State& state) {
  const auto rows = static_cast<std::uint32_t>(state.range(0));
  engine::Session s = session_with(rows, 10, 10);
  model::Workbook base = *s.docs[0].workbook;
  for (auto _ : state) {
    model::Workbook wb = base.clone();
    model::Sheet& sh = *wb.sheet_mut(0);
    std::vector<std::pair<core::CellRef, std::uint32_t>> cells;
    for (const auto e : sh.cells.iter_range(*core::RangeRef::parse("A:J")))
      cells.emplace_back(e.at, e.cell.style);
    for (const auto& [at, id] : cells) sh.set_style(at.row, at.col, id + 1);
    benchmark::DoNotOptimize(wb);
  }
}
BENCHMARK(BM_ColumnsFloor)->Arg(10'000)->Arg(100'000)->Unit(benchmark::kMillisecond);

// --- Border preset on a whole column ----------------------------------------------------

void BM_BorderAllColumn(benchmark::State& state) {
  engine::Session s;
  s.new_workbook();
  run_command(state, s, "home.borders", {{"range", "A:A"}, {"preset", "all"}});
}
BENCHMARK(BM_BorderAllColumn)->Unit(benchmark::kMillisecond);

void BM_BorderFloor(benchmark::State& state) {
  model::Workbook base;
  const std::uint32_t id = base.styles.derive(
      0, [](model::Style& st) { st.borders.top.style = model::BorderStyle::Thin; });
  for (auto _ : state) {
    model::Workbook wb = base.clone();
    model::Sheet& sh = *wb.sheet_mut(0);
    for (std::uint32_t r = 0; r < model::kSheetRows; ++r) sh.set_style(r, 0, id);
    benchmark::DoNotOptimize(wb);
  }
}
BENCHMARK(BM_BorderFloor)->Unit(benchmark::kMillisecond);

// --- Text width ---------------------------------------------------------------------------

const std::vector<std::string>& texts() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> v;
    v.reserve(1'000'000);
    for (int i = 0; i < 1'000'000; ++i) {
      std::string t = "Quarterly total " + std::to_string(1000 + i % 9000);
      if (i % 10 == 0) t.replace(0, 3, "\xc3\xa9t\xc3\xa9");  // some two-byte characters
      v.push_back(t.substr(0, 20));
    }
    return v;
  }();
  return list;
}

void BM_ApproxTextWidth(benchmark::State& state) {
  const auto& list = texts();
  for (auto _ : state) {
    float sum = 0;
    for (const std::string& t : list)
      sum += engine::cmd::format::sizes::approx_text_width(t, false, 11);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_ApproxTextWidth)->Unit(benchmark::kMillisecond);

// Decoding alone: every scalar value of every text summed.
void BM_DecodeFloor(benchmark::State& state) {
  const auto& list = texts();
  for (auto _ : state) {
    std::uint64_t sum = 0;
    for (const std::string& t : list) {
      const auto* p = reinterpret_cast<const unsigned char*>(t.data());
      const auto* end = p + t.size();
      while (p < end) {
        char32_t c = *p;
        std::size_t len = 1;
        if (c >= 0xF0) {
          c &= 0x07;
          len = 4;
        } else if (c >= 0xE0) {
          c &= 0x0F;
          len = 3;
        } else if (c >= 0xC0) {
          c &= 0x1F;
          len = 2;
        }
        for (std::size_t i = 1; i < len && p + i < end; ++i) c = (c << 6) | (p[i] & 0x3F);
        p += len;
        sum += c;
      }
    }
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_DecodeFloor)->Unit(benchmark::kMillisecond);

// --- Format Cells beside a one-field change -------------------------------------------------

void BM_FormatCellsPatch(benchmark::State& state) {
  engine::Session s = session_with(1000, 1000, 100);
  run_command(
      state, s, "home.formatCells",
      {{"range", "A1:ALL1000"}, {"style", {{"font", {{"bold", true}}}, {"fill", "#1F4E78"}}}});
}
BENCHMARK(BM_FormatCellsPatch)->Unit(benchmark::kMillisecond);

void BM_BoldHundredStyles(benchmark::State& state) {
  engine::Session s = session_with(1000, 1000, 100);
  run_command(state, s, "home.bold", {{"range", "A1:ALL1000"}, {"on", true}});
}
BENCHMARK(BM_BoldHundredStyles)->Unit(benchmark::kMillisecond);

// --- AutoFit --------------------------------------------------------------------------------

void BM_AutoFitColumns(benchmark::State& state) {
  engine::Session s = session_with(100'000, 10, 10);
  if (state.range(0) > 0) {
    model::Sheet& sh = *s.docs[0].workbook_mut().sheet_mut(0);
    for (std::uint32_t r = 0; r < 100'000; r += 10) sh.merges.push_back({{r, 0}, {r, 1}});
  }
  auto calls = std::make_shared<std::uint64_t>(0);
  s.text_measurer = std::make_shared<const engine::TextMeasurer>(
      [calls](std::string_view text, const model::Font& font, bool) {
        ++*calls;
        return static_cast<float>(text.size()) * font.size * 0.6F;
      });
  run_command(state, s, "home.autofitColumnWidth", {{"cols", "A:J"}});
  state.counters["measured"] =
      static_cast<double>(*calls) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_AutoFitColumns)->Arg(0)->Arg(10'000)->Unit(benchmark::kMillisecond);

void BM_DisplayTextFloor(benchmark::State& state) {
  engine::Session s = session_with(100'000, 10, 10);
  const model::Workbook& wb = *s.docs[0].workbook;
  for (auto _ : state) {
    std::size_t total = 0;
    for (std::uint32_t r = 0; r < 100'000; ++r)
      for (std::uint32_t c = 0; c < 10; ++c)
        total += engine::display::value_text(wb, 0, r, c).size();
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_DisplayTextFloor)->Unit(benchmark::kMillisecond);

// --- An edit after every row got a height ----------------------------------------------------

void BM_SetAfterRowHeights(benchmark::State& state) {
  engine::Session s;
  s.new_workbook();
  if (state.range(0) > 0)
    (void)s.execute_input("home.rowHeight", {{"rows", "1:1048576"}, {"height", 30}});
  s.docs[0].undo.clear();
  std::uint64_t bytes = 0;
  for (auto _ : state) {
    auto r = s.execute_input("cell.set", {{"cell", "A1"}, {"input", "1"}});
    if (!r) state.SkipWithError(r.error().text().c_str());
    state.PauseTiming();
    const auto& undo = s.docs[0].undo;
    if (!undo.empty())
      bytes += engine::estimate_entry_bytes(*undo.back().workbook, s.docs[0].workbook->sheets);
    s.docs[0].undo.clear();
    s.journal.clear();
    s.journal_sizes.clear();
    s.journal_bytes = 0;
    state.ResumeTiming();
  }
  state.counters["undo_bytes"] =
      static_cast<double>(bytes) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SetAfterRowHeights)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
