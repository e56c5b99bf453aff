// Structural edits of a large sheet, each beside the floor it is measured against in the
// same run (recalculation excluded throughout):
// - one row inserted at row 2 of a sheet of 1,000,000 cells, 100,000 of them formulas,
//   against `CellStore::shift_rows` plus `formula::adjust` over the same trees (target: at
//   most 2x);
// - 1,000 separate single rows deleted in one list, against one block of 1,000 rows
//   (target: at most 3x);
// - the row insertion with 49 more sheets of 20,000 values each, against the same edit on
//   the one sheet (target: at most 1.2x; the other sheets must stay the very same records);
// - a sheet rename over 1,000,000 formulas of which 1% name the sheet, against
//   `formula::rename_sheet` over the same trees (target: at most 1.5x).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tabrix/engine/cmd/sheet.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

using namespace tabrix;
namespace sheet_cmd = engine::cmd::sheet;

namespace {

constexpr std::uint32_t kRows = 100'000;
constexpr std::uint32_t kCols = 10;

core::Shared<model::Formula> formula(const std::string& text) {
  return core::Shared<model::Formula>::make(model::Formula::make(text));
}

// 100,000 rows of nine numbers and one formula over its own row.
const model::Workbook& big_book() {
  static const model::Workbook wb = [] {
    model::Workbook w;
    model::Sheet& s = *w.sheet_mut(0);
    for (std::uint32_t r = 0; r < kRows; ++r) {
      for (std::uint32_t c = 0; c + 1 < kCols; ++c)
        s.cells.set(r, c, model::Cell(core::Value::number(r + c)));
      const std::string row = std::to_string(r + 1);
      s.cells.set(r, kCols - 1,
                  model::Cell(core::Value::number(0),
                              formula("A" + row + "+SUM(B" + row + ":H" + row + ")")));
    }
    return w;
  }();
  return wb;
}

const model::Workbook& book_with_more_sheets() {
  static const model::Workbook wb = [] {
    model::Workbook w = big_book();
    for (int i = 0; i < 49; ++i) {
      auto sheet = core::Shared<model::Sheet>::make(w.next_sheet_name());
      for (std::uint32_t r = 0; r < 2'000; ++r)
        for (std::uint32_t c = 0; c < 10; ++c)
          sheet.make_mut().cells.set(r, c, model::Cell(core::Value::number(r)));
      w.sheets.push_back(std::move(sheet));
    }
    return w;
  }();
  return wb;
}

std::vector<const formula::Expr*> trees(const model::Sheet& s) {
  std::vector<const formula::Expr*> out;
  s.cells.for_each([&](core::CellRef, const model::Cell& c) {
    if (c.has_formula()) out.push_back(c.formula()->held_expr().get());
  });
  return out;
}

void BM_InsertRowFloor(benchmark::State& state) {
  const model::Workbook& base = big_book();
  const auto exprs = trees(*base.sheets[0]);
  const formula::Edit edit = formula::Edit::InsertLines{1, 1, formula::Axis::Rows};
  for (auto _ : state) {
    model::Workbook wb = base;
    wb.sheet_mut(0)->cells.shift_rows(1, 1);
    for (const formula::Expr* e : exprs)
      benchmark::DoNotOptimize(formula::adjust(*e, "Sheet1", "Sheet1", edit));
  }
}
BENCHMARK(BM_InsertRowFloor)->Unit(benchmark::kMillisecond);

void BM_InsertRow(benchmark::State& state) {
  const model::Workbook& base = big_book();
  for (auto _ : state) {
    model::Workbook wb = base;
    sheet_cmd::insert_line_span(wb, 0, formula::Axis::Rows, {1, 1});
    benchmark::DoNotOptimize(wb);
  }
}
BENCHMARK(BM_InsertRow)->Unit(benchmark::kMillisecond);

void BM_InsertRowWith49ValueSheets(benchmark::State& state) {
  const model::Workbook& base = book_with_more_sheets();
  for (auto _ : state) {
    model::Workbook wb = base;
    sheet_cmd::insert_line_span(wb, 0, formula::Axis::Rows, {1, 1});
    for (std::size_t i = 1; i < wb.sheets.size(); ++i)
      if (!wb.sheets[i].same(base.sheets[i])) state.SkipWithError("a value-only sheet was copied");
  }
}
BENCHMARK(BM_InsertRowWith49ValueSheets)->Unit(benchmark::kMillisecond);

void BM_DeleteOneBlockOf1000Rows(benchmark::State& state) {
  const model::Workbook& base = big_book();
  const sheet_cmd::Span block{1'000, 1'000};
  for (auto _ : state) {
    model::Workbook wb = base;
    sheet_cmd::delete_line_blocks(wb, 0, formula::Axis::Rows, std::span(&block, 1));
    benchmark::DoNotOptimize(wb);
  }
}
BENCHMARK(BM_DeleteOneBlockOf1000Rows)->Unit(benchmark::kMillisecond);

void BM_Delete1000SeparateRows(benchmark::State& state) {
  const model::Workbook& base = big_book();
  std::vector<std::pair<std::uint32_t, std::uint32_t>> rows;
  for (std::uint32_t k = 0; k < 1'000; ++k) rows.emplace_back(1'000 + 2 * k, 1'000 + 2 * k);
  const auto blocks = sheet_cmd::merge_blocks(rows);
  for (auto _ : state) {
    model::Workbook wb = base;
    sheet_cmd::delete_line_blocks(wb, 0, formula::Axis::Rows, blocks);
    benchmark::DoNotOptimize(wb);
  }
}
BENCHMARK(BM_Delete1000SeparateRows)->Unit(benchmark::kMillisecond);

// 1,000,000 formulas on a second sheet; every hundredth names the renamed one.
const model::Workbook& rename_book() {
  static const model::Workbook wb = [] {
    model::Workbook w;
    auto other = core::Shared<model::Sheet>::make("Other");
    model::Sheet& s = other.make_mut();
    for (std::uint32_t r = 0; r < 100'000; ++r)
      for (std::uint32_t c = 0; c < 10; ++c) {
        const std::string row = std::to_string(r + 1);
        const std::string text =
            (r * 10 + c) % 100 == 0 ? "Sheet1!A" + row + "+1" : "A" + row + "+1";
        s.cells.set(r, c, model::Cell(core::Value::number(0), formula(text)));
      }
    w.sheets.push_back(std::move(other));
    return w;
  }();
  return wb;
}

void BM_RenameFloor(benchmark::State& state) {
  const auto exprs = trees(*rename_book().sheets[1]);
  for (auto _ : state)
    for (const formula::Expr* e : exprs)
      benchmark::DoNotOptimize(formula::rename_sheet(*e, "Sheet1", "Data"));
}
BENCHMARK(BM_RenameFloor)->Unit(benchmark::kMillisecond);

void BM_Rename(benchmark::State& state) {
  const model::Workbook& base = rename_book();
  for (auto _ : state) {
    model::Workbook wb = base;
    if (!sheet_cmd::tabs::rename_in(wb, 0, "Data")) state.SkipWithError("rename refused");
    benchmark::DoNotOptimize(wb);
  }
}
BENCHMARK(BM_Rename)->Unit(benchmark::kMillisecond);

}  // namespace
