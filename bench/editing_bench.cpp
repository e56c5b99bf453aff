// Editing services and commands, each beside the floor it is measured against in the same
// run:
// - `range_text` of 1,000 x 1,000 numbers under "#,##0.00", against rendering them with one
//   pre-parsed format in a loop (target: at most 1.5x);
// - "range.fill" of a relative formula over 1,000,000 cells, against shifting the parsed
//   formula and storing it cell by cell (target: at most 2x); the command also recalculates
//   the filled formulas, which the floor does not;
// - `current_region` on a dense 1,000,000 x 10 block and on a full column A with a full row
//   1, against one walk over those cells (target: at most 3x);
// - a 10,000-cell "range.fill" on a sheet with 100 tables, against the same edit without
//   tables (target: at most 1.1x);
// - "edit.undo" of one step on a book of 100,000 formulas, against one `rebuild` of its
//   dependency graph (target: at most 1.2x).
#include <benchmark/benchmark.h>

#include <nlohmann/json.hpp>

#include "tabrix/engine/display.hpp"
#include "tabrix/engine/selection.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/numfmt/format.hpp"

using namespace tabrix;
using engine::Json;

namespace {

constexpr std::string_view kCode = "#,##0.00";

model::Workbook formatted_grid(std::uint32_t rows, std::uint32_t cols) {
  model::Workbook wb;
  const std::uint32_t style = wb.styles.derive(0, [](model::Style& st) {
    model::set_num_fmt(st, model::NumFmt::make(kCode), std::nullopt);
  });
  model::Sheet& s = *wb.sheet_mut(0);
  for (std::uint32_t r = 0; r < rows; ++r)
    for (std::uint32_t c = 0; c < cols; ++c)
      s.cells.set(r, c, model::Cell(core::Value::number(r * 1.5 + c * 1000.25), style));
  return wb;
}

void BM_RangeTextFloor(benchmark::State& state) {
  const model::Workbook wb = formatted_grid(1000, 1000);
  const numfmt::NumberFormat format = numfmt::NumberFormat::parse(kCode);
  const model::Sheet& s = *wb.sheets[0];
  for (auto _ : state) {
    std::string out;
    for (std::uint32_t r = 0; r < 1000; ++r) {
      for (std::uint32_t c = 0; c < 1000; ++c) {
        if (c > 0) out += '\t';
        out += numfmt::format_value(s.cells.get(r, c)->value, format, wb.date_system).text;
      }
      out += '\n';
    }
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RangeTextFloor)->Unit(benchmark::kMillisecond);

void BM_RangeText(benchmark::State& state) {
  const model::Workbook wb = formatted_grid(1000, 1000);
  for (auto _ : state) {
    std::string out = engine::display::range_text(wb, 0, {{0, 0}, {999, 999}});
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_RangeText)->Unit(benchmark::kMillisecond);

// --- Fill ---------------------------------------------------------------------------------

constexpr std::uint32_t kFillRows = 1'000'000;

model::Workbook numbers_in_a(std::uint32_t rows) {
  model::Workbook wb;
  model::Sheet& s = *wb.sheet_mut(0);
  for (std::uint32_t r = 0; r < rows; ++r) s.set_value(r, 0, core::Value::number(r));
  return wb;
}

void BM_FillFloor(benchmark::State& state) {
  const model::Workbook base = numbers_in_a(kFillRows);
  const formula::Expr tree = *formula::parse_top("A1*2");
  for (auto _ : state) {
    model::Workbook wb = base;
    model::CellStore& cells = wb.sheet_mut(0)->cells;
    for (std::uint32_t r = 0; r < kFillRows; ++r) {
      model::Formula f = model::Formula::from_expr(formula::shift_relative(tree, r, 0));
      cells.set(r, 1, model::Cell(core::Value(), core::Shared<model::Formula>::make(std::move(f))));
    }
    benchmark::DoNotOptimize(cells.len());
  }
}
BENCHMARK(BM_FillFloor)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_RangeFill(benchmark::State& state) {
  const model::Workbook base = numbers_in_a(kFillRows);
  for (auto _ : state) {
    state.PauseTiming();
    engine::Session s;
    s.add_document(engine::DocState::from_saved(base, std::nullopt, "Bench", false));
    s.docs[0].selection = engine::Selection::at(0, 1);
    state.ResumeTiming();
    auto r = s.execute_input("range.fill", Json{{"range", "B1:B1000000"}, {"input", "=A1*2"}});
    if (!r) state.SkipWithError(r.error().text().c_str());
    state.PauseTiming();
    s.docs.clear();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_RangeFill)->Unit(benchmark::kMillisecond)->Iterations(3);

// --- Current region -----------------------------------------------------------------------

model::Sheet dense_block() {
  model::Sheet s("Dense");
  for (std::uint32_t r = 0; r < 1'000'000; ++r)
    for (std::uint32_t c = 0; c < 10; ++c) s.cells.set(r, c, model::Cell(core::Value::number(c)));
  return s;
}

model::Sheet column_and_row() {
  model::Sheet s("Cross");
  for (std::uint32_t r = 0; r < core::kMaxRows; ++r)
    s.cells.set(r, 0, model::Cell(core::Value::number(1)));
  for (std::uint32_t c = 1; c < core::kMaxCols; ++c)
    s.cells.set(0, c, model::Cell(core::Value::number(1)));
  return s;
}

void walk_floor(benchmark::State& state, const model::Sheet& s) {
  for (auto _ : state) {
    std::uint64_t n = 0;
    s.cells.for_each([&](core::CellRef, const model::Cell& c) { n += !c.value.is_empty(); });
    benchmark::DoNotOptimize(n);
  }
}

void region(benchmark::State& state, const model::Sheet& s, core::CellRef from) {
  for (auto _ : state) benchmark::DoNotOptimize(engine::current_region(s, from.row, from.col));
}

void BM_RegionDenseFloor(benchmark::State& state) {
  static const model::Sheet s = dense_block();
  walk_floor(state, s);
}
BENCHMARK(BM_RegionDenseFloor)->Unit(benchmark::kMillisecond);

void BM_RegionDense(benchmark::State& state) {
  static const model::Sheet s = dense_block();
  region(state, s, {static_cast<std::uint32_t>(state.range(0)), 5});
}
BENCHMARK(BM_RegionDense)->Arg(0)->Arg(500'000)->Unit(benchmark::kMillisecond);

void BM_RegionCrossFloor(benchmark::State& state) {
  static const model::Sheet s = column_and_row();
  walk_floor(state, s);
}
BENCHMARK(BM_RegionCrossFloor)->Unit(benchmark::kMillisecond);

void BM_RegionCross(benchmark::State& state) {
  static const model::Sheet s = column_and_row();
  region(state, s, {static_cast<std::uint32_t>(state.range(0)), 0});
}
BENCHMARK(BM_RegionCross)->Arg(0)->Arg(500'000)->Unit(benchmark::kMillisecond);

// --- An edit beside tables -----------------------------------------------------------------

engine::Session book_with_tables(std::size_t tables) {
  model::Workbook wb;
  model::Sheet& s = *wb.sheet_mut(0);
  for (std::size_t i = 0; i < tables; ++i) {
    model::Table t;
    t.name = "T" + std::to_string(i + 1);
    const auto row = static_cast<std::uint32_t>(2000 + i * 10);
    t.range = {{row, 0}, {row + 5, 2}};
    for (const char* name : {"A", "B", "C"}) {
      t.columns.push_back({});
      t.columns.back().name = name;
      s.set_value(row, static_cast<std::uint32_t>(t.columns.size() - 1), core::Value::text(name));
    }
    s.tables.push_back(std::move(t));
  }
  engine::Session out;
  out.add_document(engine::DocState::from_saved(std::move(wb), std::nullopt, "Bench", false));
  return out;
}

void BM_EditBesideTables(benchmark::State& state) {
  engine::Session s = book_with_tables(static_cast<std::size_t>(state.range(0)));
  std::uint64_t n = 0;
  for (auto _ : state) {
    auto r =
        s.execute_input("range.fill", Json{{"range", "A1:J1000"}, {"input", std::to_string(++n)}});
    if (!r) state.SkipWithError(r.error().text().c_str());
    s.docs[0].undo.clear();
  }
}
BENCHMARK(BM_EditBesideTables)->Arg(0)->Arg(100)->Unit(benchmark::kMillisecond);

// --- Undo ---------------------------------------------------------------------------------

model::Workbook formula_book() {
  model::Workbook wb;
  model::Sheet& s = *wb.sheet_mut(0);
  for (std::uint32_t r = 0; r < 100'000; ++r) {
    s.set_value(r, 0, core::Value::number(r));
    s.cells.set(r, 1,
                model::Cell(core::Value::number(r * 2.0),
                            core::Shared<model::Formula>::make(
                                model::Formula::make("A" + std::to_string(r + 1) + "*2"))));
  }
  return wb;
}

void BM_RebuildFloor(benchmark::State& state) {
  const model::Workbook wb = formula_book();
  engine::CalcHandle calc;
  for (auto _ : state) calc->rebuild(wb);
}
BENCHMARK(BM_RebuildFloor)->Unit(benchmark::kMillisecond);

void BM_Undo(benchmark::State& state) {
  engine::Session s;
  s.add_document(engine::DocState::from_saved(formula_book(), std::nullopt, "Bench", false));
  if (auto r = s.execute_input("cell.set", Json{{"cell", "D1"}, {"input", "1"}}); !r)
    state.SkipWithError(r.error().text().c_str());
  for (auto _ : state) {
    auto r = s.execute_input("edit.undo", Json::object());
    if (!r) state.SkipWithError(r.error().text().c_str());
    state.PauseTiming();
    (void)s.execute_input("edit.redo", Json::object());
    state.ResumeTiming();
  }
}
BENCHMARK(BM_Undo)->Unit(benchmark::kMillisecond);

}  // namespace
