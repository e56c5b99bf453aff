// The command pipeline and the edit transaction on large workbooks, each beside the floor it
// is measured against in the same run:
// - "cell.set" through the whole pipeline on a 50-sheet book of 200,000 cells per sheet,
//   against the same command on a book of one cell (target: at most 2x);
// - an edit on a protected sheet of 1,000,000 cells against the same edit unprotected
//   (target: at most 1.5x);
// - 100 one-cell edits kept in the undo history of a 1,000,000-cell sheet: the heap they
//   add, against 100 deep copies of the sheet (target: at least 50x smaller);
// - 20,000 journal appends: the cost per entry over the first and the last 1,000 (target:
//   the same).
// Nothing depends on the edited cells, so no recalculation work is included.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <chrono>
#include <nlohmann/json.hpp>

#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

using namespace tabrix;
using engine::Json;

namespace {

void fill(model::Sheet& sheet, std::uint32_t rows, std::uint32_t cols) {
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < cols; ++c)
      sheet.set_value(r, c, core::Value::number(r * cols + c));
}

// A session holding one document of `sheets` sheets of rows x cols numbers each.
engine::Session session_with(std::size_t sheets, std::uint32_t rows, std::uint32_t cols,
                             bool protect = false) {
  model::Workbook wb;
  fill(*wb.sheet_mut(0), rows, cols);
  for (std::size_t i = 1; i < sheets; ++i) {
    auto sheet = core::Shared<model::Sheet>::make(wb.next_sheet_name());
    fill(sheet.make_mut(), rows, cols);
    wb.sheets.push_back(std::move(sheet));
  }
  if (protect) {
    // The edited cell is unlocked; everything else is locked.
    model::Style open = model::default_style();
    open.protection.locked = false;
    const std::uint32_t style = wb.styles.intern(open);
    wb.sheet_mut(0)->set_style(rows + 5, 0, style);
    wb.sheet_mut(0)->protection = model::SheetProtection{};
  }
  engine::Session s;
  s.add_document(engine::DocState::from_saved(std::move(wb), std::nullopt, "Bench", false));
  return s;
}

void run_edits(benchmark::State& state, engine::Session& s, const std::string& cell) {
  std::uint64_t n = 0;
  for (auto _ : state) {
    auto r = s.execute_input("cell.set", Json{{"cell", cell}, {"input", std::to_string(++n)}});
    if (!r) state.SkipWithError(r.error().text().c_str());
    benchmark::DoNotOptimize(r);
  }
}

void BM_CellSetOneCellBook(benchmark::State& state) {
  engine::Session s = session_with(1, 1, 1);
  run_edits(state, s, "B2");
}
BENCHMARK(BM_CellSetOneCellBook);

// 200,000 cells per sheet as rows x columns: 20,000 x 10, or 2,000 x 100 (wider bands: an
// edit copies the 64-row band it writes, so its cost follows the band's cell count).
void BM_CellSetFiftySheets(benchmark::State& state) {
  const auto cols = static_cast<std::uint32_t>(state.range(0));
  engine::Session s = session_with(50, 200'000 / cols, cols);
  run_edits(state, s, "B2");
}
BENCHMARK(BM_CellSetFiftySheets)->Arg(10)->Arg(100);

void BM_EditUnprotectedMillion(benchmark::State& state) {
  static engine::Session s = session_with(1, 10'000, 100);
  run_edits(state, s, "A10006");
}
BENCHMARK(BM_EditUnprotectedMillion);

void BM_EditProtectedMillion(benchmark::State& state) {
  static engine::Session s = session_with(1, 10'000, 100, true);
  run_edits(state, s, "A10006");
}
BENCHMARK(BM_EditProtectedMillion);

std::size_t heap_in_use() {
  return mallinfo2().uordblks;
}

// Counters: heap added by 100 kept edits and by 100 deep copies, and their ratio.
void BM_UndoMemoryMillion(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    engine::Session s = session_with(1, 10'000, 100);
    const std::size_t before = heap_in_use();
    state.ResumeTiming();
    for (int i = 0; i < 100; ++i)
      (void)s.execute_input("cell.set",
                            Json{{"cell", "C" + std::to_string(i * 97 + 1)}, {"input", "1"}});
    state.PauseTiming();
    const std::size_t edits = heap_in_use() - before;
    const std::size_t copy_before = heap_in_use();
    {
      model::Sheet copy("Copy");
      fill(copy, 10'000, 100);  // one sheet of the same cells with nothing shared
      const std::size_t one_copy = heap_in_use() - copy_before;
      state.counters["edits_bytes"] = static_cast<double>(edits);
      state.counters["copies_bytes"] = static_cast<double>(one_copy) * 100;
      state.counters["ratio"] = static_cast<double>(one_copy) * 100 / static_cast<double>(edits);
      if (s.docs[0].undo.size() != 100) state.SkipWithError("the edits did not keep 100 steps");
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_UndoMemoryMillion)->Iterations(1)->Unit(benchmark::kMillisecond);

// 20,000 runs of a recorded command that changes nothing, each appending one journal entry
// (the count cap cuts the journal to 5,000 on the way). Counters: nanoseconds per entry over
// the first and the last 1,000 runs, and their ratio (target: about 1).
void BM_JournalAppend20k(benchmark::State& state) {
  static const bool registered = [] {
    engine::register_extra_command(engine::cmd::CommandSpec{
        "bench.noop",
        "No-op",
        {},
        std::nullopt,
        "{}",
        engine::cmd::always,
        [](engine::Session&, const Json&) -> engine::cmd::Result { return Json(); },
        true,
        false});
    return true;
  }();
  (void)registered;
  using Clock = std::chrono::steady_clock;
  const Json params{{"cell", "A1"}, {"input", "1"}};
  {
    // Warm the allocator and caches, so the first timed runs are not the process's first.
    engine::Session warm;
    for (int i = 0; i < 2'000; ++i) (void)warm.execute_input("bench.noop", params);
  }
  for (auto _ : state) {
    engine::Session s;
    s.new_workbook();
    double first = 0;
    double last = 0;
    Clock::time_point mark = Clock::now();
    for (int i = 1; i <= 20'000; ++i) {
      (void)s.execute_input("bench.noop", params);
      if (i == 1'000) first = std::chrono::duration<double, std::nano>(Clock::now() - mark).count();
      if (i == 19'000) mark = Clock::now();
    }
    last = std::chrono::duration<double, std::nano>(Clock::now() - mark).count();
    state.counters["first_ns"] = first / 1'000;
    state.counters["last_ns"] = last / 1'000;
    state.counters["ratio"] = last / first;
    state.counters["journal"] = static_cast<double>(s.journal.size());
  }
}
BENCHMARK(BM_JournalAppend20k)->Iterations(3)->Unit(benchmark::kMillisecond);

}  // namespace
