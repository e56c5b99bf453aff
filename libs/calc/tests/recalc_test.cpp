// Full and incremental recalculation over small workbooks: values, spills, circular lists
// and the counters a run leaves.

#include "tabrix/calc/recalc.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>

#include "book.hpp"
#include "tabrix/core/task.hpp"

namespace tabrix::calc {
namespace {

using core::CellError;
using testing::at;
using testing::cell;
using testing::err;
using testing::num;
using testing::put;
using testing::shown;

struct Doc {
  model::Workbook wb;
  Calc calc;

  Doc& set(std::string_view a1, std::string_view input, std::size_t sheet = 0) {
    put(wb, a1, input, sheet);
    return *this;
  }
  RunEnd all() { return calc.recalc_all(wb); }
  // Types into cells and recalculates as an edit does.
  RunEnd edit(std::initializer_list<std::pair<std::string_view, std::string_view>> cells) {
    std::vector<SheetCell> changed;
    for (const auto& [a1, input] : cells) {
      if (input.empty())
        testing::clear(wb, a1);
      else
        put(wb, a1, input);
      changed.push_back(cell(a1));
    }
    return calc.cells_changed(wb, changed);
  }
  core::Value operator[](std::string_view a1) const { return shown(wb, a1); }
  std::optional<core::RangeRef> spill_of(std::string_view a1) const {
    const auto& m = wb.sheet(0)->spill_ranges;
    const auto it = m.find(at(a1));
    if (it == m.end()) return std::nullopt;
    return it->second;
  }
};

TEST(RecalcAll, ComputesInDependencyOrderWhateverTheStorageOrder) {
  Doc d;
  d.set("A1", "=B1*2").set("B1", "=C1+1").set("C1", "4").set("D1", "=SUM(A1:C1)");
  EXPECT_EQ(d.all(), RunEnd::Complete);
  EXPECT_EQ(d["A1"], num(10));
  EXPECT_EQ(d["B1"], num(5));
  EXPECT_EQ(d["D1"], num(19));
  EXPECT_EQ(d.calc.evaluated, 3U);
  EXPECT_EQ(d.calc.last_workers, 1U);
}

TEST(RecalcAll, ALongChainNeitherOverflowsNorShowsCalc) {
  // Each formula reads the one below; the run starts at the top, so the chain is as deep
  // as it is long and must continue from the work stack.
  Doc d;
  constexpr std::uint32_t kRows = 20000;
  for (std::uint32_t r = 0; r < kRows; ++r) {
    const std::string below = core::CellRef{r + 1, 0}.a1();
    d.set(core::CellRef{r, 0}.a1(), "=" + below + "+1");
  }
  d.set(core::CellRef{kRows, 0}.a1(), "0");
  d.all();
  EXPECT_EQ(d["A1"], num(kRows));
  EXPECT_EQ(d[(core::CellRef{kRows / 2, 0}.a1())], num(kRows / 2));
  EXPECT_EQ(d.calc.evaluated, kRows);
}

TEST(RecalcAll, EmptyResultsReadAsZeroAndUnparsedFormulasKeepTheirValue) {
  Doc d;
  d.set("A1", "=B1");
  d.wb.sheet_mut(0)->set_cell(
      0, 2, model::Cell(num(7), core::Shared<model::Formula>::make(model::Formula::make("=1+"))));
  d.all();
  EXPECT_EQ(d["A1"], num(0));
  EXPECT_EQ(d["C1"], num(7));
  EXPECT_FALSE(d.calc.graph.nodes.contains(cell("C1")));
}

TEST(Circular, WithoutIterationEachCycleIsListedOnce) {
  Doc d;
  d.set("A1", "=B1+1").set("B1", "=A1+1").set("C1", "=C1").set("D1", "=A1");
  d.all();
  EXPECT_EQ(d["C1"], err(CellError::Circ));
  EXPECT_EQ(d["A1"].is_error() || d["B1"].is_error(), true);
  ASSERT_EQ(d.calc.circular.size(), 2U);
  // A rebuild finds the same cycles from the stored #CIRC! values.
  Calc fresh;
  fresh.rebuild(d.wb);
  EXPECT_EQ(fresh.circular.size(), 2U);
  // Breaking a cycle drops it.
  d.edit({{"C1", "5"}});
  EXPECT_EQ(d.calc.circular.size(), 1U);
}

TEST(Circular, RebuildKeepsTheEntryAlreadyShown) {
  Doc d;
  d.set("A1", "=B1").set("B1", "=A1");
  d.wb.sheet_mut(0)->cells.get_mut(0, 0)->value = err(CellError::Circ);
  d.wb.sheet_mut(0)->cells.get_mut(0, 1)->value = err(CellError::Circ);
  d.calc.circular = {cell("B1")};
  d.calc.rebuild(d.wb);
  EXPECT_EQ(d.calc.circular, std::vector{cell("B1")});
  Calc fresh;
  fresh.rebuild(d.wb);
  EXPECT_EQ(fresh.circular, std::vector{cell("A1")}) << "else the first stored";
  d.wb.calc.iterative = true;
  d.calc.rebuild(d.wb);
  EXPECT_TRUE(d.calc.circular.empty());
}

TEST(Spills, PlaceAndBlock) {
  struct Case {
    const char* name;
    void (*prepare)(model::Workbook&);
    bool blocked;
  };
  const Case cases[] = {
      {"free", [](model::Workbook&) {}, false},
      {"a value in the way", [](model::Workbook& wb) { put(wb, "A3", "9"); }, true},
      {"a formula giving nothing", [](model::Workbook& wb) { put(wb, "A3", "=Z99"); }, true},
      {"formatting only", [](model::Workbook& wb) { wb.sheet_mut(0)->set_style(2, 0, 1); }, false},
      {"a merged range",
       [](model::Workbook& wb) {
         wb.sheet_mut(0)->merges.push_back({{2, 0}, {3, 1}});
       },
       true},
      {"a table around the anchor",
       [](model::Workbook& wb) {
         model::Table t;
         t.name = "T";
         t.range = {{0, 0}, {5, 3}};
         wb.sheet_mut(0)->tables.push_back(t);
       },
       true},
  };
  for (const Case& c : cases) {
    Doc d;
    d.set("A1", "={1;2;3}");
    c.prepare(d.wb);
    d.all();
    if (c.blocked) {
      EXPECT_EQ(d["A1"], err(CellError::Spill)) << c.name;
      EXPECT_FALSE(d.spill_of("A1")) << c.name;
      EXPECT_TRUE(d.calc.spill_errors.contains({0, 0})) << c.name;
    } else {
      EXPECT_EQ(d["A1"], num(1)) << c.name;
      EXPECT_EQ(d["A3"], num(3)) << c.name;
      EXPECT_EQ(d.spill_of("A1"), (core::RangeRef{{0, 0}, {2, 0}})) << c.name;
    }
  }
}

TEST(Spills, TheGridEdgeAndOneValueInATable) {
  Doc d;
  put(d.wb, "A1048575", "={1;2;3}");
  put(d.wb, "B1", "={1}");
  model::Table t;
  t.range = {{0, 1}, {5, 2}};
  d.wb.sheet_mut(0)->tables.push_back(t);
  d.all();
  EXPECT_EQ(d["A1048575"], err(CellError::Spill));
  EXPECT_EQ(d["B1"], num(1));
}

TEST(Spills, ReadersSeeTheSpillAndFollowItsChanges) {
  Doc d;
  d.set("A1", "=MUNIT(Z1)").set("Z1", "3").set("H1", "=SUM(A1#)").set("I1", "=C3");
  d.all();
  EXPECT_EQ(d["H1"], num(3));
  EXPECT_EQ(d["I1"], num(1));
  d.edit({{"Z1", "5"}});
  EXPECT_EQ(d["H1"], num(5));
  EXPECT_EQ(d["E5"], num(1));
  d.edit({{"Z1", "2"}});  // shrinks: the freed cells lose their values
  EXPECT_EQ(d["C3"], core::Value());
  EXPECT_EQ(d["I1"], num(0));
  EXPECT_EQ(d["H1"], num(2));
}

TEST(Spills, ATypedValueBlocksAndClearingItSpillsAgain) {
  Doc d;
  d.set("A1", "={1;2;3}").set("C1", "=SUM(A1:A3)");
  d.all();
  EXPECT_EQ(d["C1"], num(6));
  d.edit({{"A2", "7"}});
  EXPECT_EQ(d["A1"], err(CellError::Spill));
  EXPECT_EQ(d["A3"], core::Value());
  EXPECT_EQ(d["C1"], err(CellError::Spill));
  d.edit({{"A2", ""}});
  EXPECT_EQ(d["A1"], num(1));
  EXPECT_EQ(d["C1"], num(6));
  EXPECT_TRUE(d.calc.spill_errors.empty());
}

TEST(Spills, ReplacingTheAnchorByAConstantFreesTheArea) {
  Doc d;
  d.set("A1", "={1;2;3}").set("C1", "=SUM(A1:A3)").set("B1", "={1;2;3}").set("B3", "x");
  d.all();
  EXPECT_EQ(d["B1"], err(CellError::Spill));
  d.edit({{"A1", "10"}});
  EXPECT_FALSE(d.spill_of("A1"));
  EXPECT_EQ(d["A2"], core::Value());
  EXPECT_EQ(d["C1"], num(10));
}

TEST(Spills, TheEarlierOfTwoOverlappingNewSpillsWins) {
  Doc d;
  d.set("A2", "={1,2,3}").set("B1", "={1;2;3}");
  d.all();
  EXPECT_EQ(d["B1"], num(1));
  EXPECT_EQ(d["A2"], err(CellError::Spill));
}

TEST(Spills, AConflictWithAStoredSpillIsSettledByAnotherRound) {
  Doc d;
  d.set("B2", "={1,2;3,4}").set("C1", "=Z1");
  d.all();
  EXPECT_EQ(d["C3"], num(4));
  // C1 now spills over B2's stored area without covering B2: both are evaluated again,
  // and C1, first in reading order, is placed.
  d.edit({{"C1", "={1;2;3}"}});
  EXPECT_EQ(d["C1"], num(1));
  EXPECT_EQ(d["C3"], num(3));
  EXPECT_EQ(d["B2"], err(CellError::Spill));
}

TEST(Spills, LegacyArrayFormulasAreFittedToTheirRange) {
  Doc d;
  model::Formula f = model::Formula::make("={1,2,3}");
  f.array = core::RangeRef{{0, 0}, {1, 3}};
  d.wb.sheet_mut(0)->set_cell(0, 0,
                              model::Cell(core::Value(), core::Shared<model::Formula>::make(f)));
  d.all();
  EXPECT_EQ(d["C2"], num(3));
  EXPECT_EQ(d["D1"], err(CellError::NA));
}

TEST(CellsChanged, RecalculatesTheDirtyClosureOnly) {
  Doc d;
  d.set("A1", "1").set("B1", "=A1+1").set("C1", "=B1*2").set("D1", "=5").set("E1", "=SUM(A:A)");
  d.all();
  d.edit({{"A1", "10"}});
  EXPECT_EQ(d["C1"], num(22));
  EXPECT_EQ(d["E1"], num(10));
  EXPECT_EQ(d.calc.evaluated, 3U) << "B1, C1 and E1";
  d.edit({{"Z9", "1"}});
  EXPECT_EQ(d.calc.evaluated, 0U) << "nothing reads Z9";
  d.set("F1", "=NOW()");
  d.edit({{"F1", "=NOW()"}});
  d.edit({{"Z9", "2"}});
  EXPECT_EQ(d.calc.evaluated, 1U) << "volatile formulas are always dirty";
}

TEST(CellsChanged, UnparsableFormulaShowsName) {
  Doc d;
  d.set("A1", "=B1");
  d.all();
  d.edit({{"A1", "=1+"}});
  EXPECT_EQ(d["A1"], err(CellError::Name));
  EXPECT_FALSE(d.calc.graph.nodes.contains(cell("A1")));
}

TEST(CellsChanged, ManualModeRecalculatesOnlyTheEditedFormula) {
  Doc d;
  d.set("A1", "1").set("B1", "=A1+1").set("C1", "=B1+1");
  d.all();
  d.wb.calc.mode = model::CalcMode::Manual;
  d.edit({{"B1", "=A1+10"}});
  EXPECT_EQ(d["B1"], num(11));
  EXPECT_EQ(d["C1"], num(3)) << "dependents wait for Calculate Now";
  d.all();
  EXPECT_EQ(d["C1"], num(12));
}

TEST(CellsChanged, ASpillErrorNearAnEditIsRetried) {
  Doc d;
  d.set("A1", "={1;2;3}").set("A3", "x");
  d.all();
  EXPECT_EQ(d["A1"], err(CellError::Spill));
  d.wb.sheet_mut(0)->cells.remove(2, 0);  // removed without telling the state
  d.edit({{"B2", "1"}});                  // within 64 rows and columns of A1
  EXPECT_EQ(d["A1"], num(1));
}

TEST(Run, ReportsTheRoundLimit) {
  // Each formula spills only once the spill to its right is placed, and the pass meets them
  // left to right: one more round per column.
  auto chain = [](std::uint32_t columns) {
    Doc d;
    for (std::uint32_t c = 0; c < columns; ++c) {
      const std::string here = core::CellRef{0, c}.a1();
      const std::string right = core::CellRef{1, c + 1}.a1();
      d.set(here, c + 1 == columns ? "={1;2}" : "=IF(COUNT(" + right + ")>0,{1;2},1)");
    }
    return d;
  };
  Doc fits = chain(8);
  EXPECT_EQ(fits.all(), RunEnd::Complete);
  EXPECT_EQ(fits["A2"], num(2));
  Doc too_long = chain(12);
  EXPECT_EQ(too_long.all(), RunEnd::RoundLimit);
  EXPECT_EQ(too_long["A1"], num(1)) << "left with its earlier value";
  EXPECT_EQ(too_long.calc.evaluated, 12U + 7U) << "every formula, then one per later round";
}

TEST(Run, ProfileLinesGoToStandardErrorWhenAsked) {
  Doc d;
  d.set("A1", "1").set("B1", "=A1+1");
  d.all();
  ::setenv("TABRIX_PROFILE", "", 1);  // present, even empty, counts
  ::testing::internal::CaptureStderr();
  d.edit({{"A1", "2"}});
  const std::string lines = ::testing::internal::GetCapturedStderr();
  ::unsetenv("TABRIX_PROFILE");
  EXPECT_NE(lines.find("recalc: 1 seeds, closure 1 cells "), std::string::npos) << lines;
  EXPECT_NE(lines.find("  eval 1 formulas "), std::string::npos) << lines;
  EXPECT_NE(lines.find("  write-back "), std::string::npos) << lines;
  ::testing::internal::CaptureStderr();
  d.edit({{"A1", "3"}});
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST(Run, CancelledRunSaysSo) {
  Doc d;
  d.set("A1", "=1+1");
  const core::Cancellation token;
  token.cancel();
  EXPECT_EQ(token.run([&] { return d.all(); }), RunEnd::Cancelled);
}

TEST(Run, UnchangedValuesAreNotRewritten) {
  // B100 lives in another band of the cell store than A1: when its value does not change,
  // the band stays shared with the snapshot taken before the recalculation.
  Doc d;
  d.set("A1", "1").set("B100", "=A1*0").set("C100", "=A1");
  d.all();
  put(d.wb, "A1", "2");
  const model::Workbook before = d.wb;
  const SheetCell changed[] = {cell("A1")};
  d.calc.cells_changed(d.wb, changed);
  EXPECT_EQ(d["C100"], num(2));
  EXPECT_FALSE(d.wb.sheets[0]->cells.shares_band(before.sheets[0]->cells, 1));
  put(d.wb, "C100", "=A1*0+2");
  d.calc.cells_changed(d.wb, std::vector{cell("C100")});
  put(d.wb, "A1", "3");
  const model::Workbook again = d.wb;
  d.calc.cells_changed(d.wb, changed);
  EXPECT_TRUE(d.wb.sheets[0]->cells.shares_band(again.sheets[0]->cells, 1))
      << "B100 and C100 recalculated to the values they hold";
}

TEST(Calc, ACopyRecalculatesIndependently) {
  Doc d;
  d.set("A1", "1").set("B1", "=A1+1");
  d.all();
  model::Workbook wb2 = d.wb;
  Calc c2 = d.calc.clone();
  put(wb2, "A1", "5");
  const SheetCell changed[] = {cell("A1")};
  c2.cells_changed(wb2, changed);
  EXPECT_EQ(shown(wb2, "B1"), num(6));
  EXPECT_EQ(d["B1"], num(2));
  EXPECT_EQ(d.calc.graph.nodes.size(), 1U);
}

TEST(Random, ContinuesOneSequenceAcrossRuns) {
  Doc a, b;
  a.set("A1", "=RAND()");
  b.set("A1", "=RAND()");
  a.all();
  b.all();
  EXPECT_EQ(a["A1"], b["A1"]);
  const core::Value first = a["A1"];
  a.all();
  EXPECT_NE(a["A1"], first);
}

// --- Iteration ---------------------------------------------------------------------------------

TEST(Iteration, ConvergesBelowTheMaximumChange) {
  Doc d;
  d.wb.calc.iterative = true;
  d.set("A1", "=B1+1").set("B1", "=A1*0.5").set("C1", "=A1");
  d.all();
  EXPECT_NEAR(d["A1"].as_number(), 2, 0.002);
  EXPECT_NEAR(d["B1"].as_number(), 1, 0.002);
  EXPECT_EQ(d["C1"], d["A1"]) << "a reader of the loop is repeated with it";
  EXPECT_TRUE(d.calc.circular.empty());
}

TEST(Iteration, SelfReferenceCountsToTheLimit) {
  Doc d;
  d.wb.calc.iterative = true;
  d.wb.calc.max_iterations = 10;
  d.set("A1", "=A1+1");
  d.all();
  EXPECT_EQ(d["A1"], num(10));
  d.wb.calc.max_iterations = 1;
  d.all();
  EXPECT_EQ(d["A1"], num(11)) << "one iteration: the ordinary pass from the stored 10";
}

TEST(Iteration, AStoredCircErrorStartsFromZero) {
  Doc d;
  d.set("A1", "=A1+1");
  d.all();
  EXPECT_EQ(d["A1"], err(CellError::Circ));
  d.wb.calc.iterative = true;
  d.wb.calc.max_iterations = 3;
  d.all();
  EXPECT_EQ(d["A1"], num(3));
}

// --- Parallel ----------------------------------------------------------------------------------

Doc independent(std::size_t n) {
  Doc d;
  for (std::uint32_t r = 0; r < n; ++r) {
    d.wb.sheet_mut(0)->set_value(r, 0, num(r + 0.25));
    d.set(core::CellRef{r, 1}.a1(), "=ROUND(A" + std::to_string(r + 1) + ",0)*2");
  }
  return d;
}

TEST(Parallel, RunsLargeIndependentBatchesOnWorkersWithTheSerialResults) {
  Doc serial = independent(2048);
  serial.calc.threads = 1;
  serial.all();
  EXPECT_EQ(serial.calc.last_workers, 1U);
  struct Case {
    std::uint64_t threads;
    std::uint64_t workers;
  };
  const unsigned cpus = std::thread::hardware_concurrency();
  const Case cases[] = {{0, cpus >= 2 ? std::min(cpus, 4U) : 1U}, {8, 8}, {3, 3}};
  for (const Case& c : cases) {
    Doc d = independent(2048);
    d.calc.threads = c.threads;
    d.all();
    EXPECT_EQ(d.calc.last_workers, c.workers) << c.threads;
    EXPECT_TRUE(d.wb == serial.wb) << "bit for bit the serial values";
  }
  Doc small = independent(2047);
  small.calc.threads = 8;
  small.all();
  EXPECT_EQ(small.calc.last_workers, 1U);
}

TEST(Parallel, DeclinesWhatAWorkerCannotDo) {
  const char* formulas[] = {"=VLOOKUP(1,A1:A2,1,0)", "={1,2}", "=NOW()", "=B1#", "=Foo"};
  for (const char* f : formulas) {
    Doc d = independent(2100);
    d.calc.threads = 4;
    d.set("C1", f);
    d.all();
    EXPECT_EQ(d.calc.last_workers, 1U) << f;
  }
  Doc chained = independent(3000);
  for (std::uint32_t r = 1; r < 2900; ++r)
    chained.set(core::CellRef{r, 1}.a1(), "=B" + std::to_string(r) + "+1");
  chained.calc.threads = 4;
  chained.all();
  EXPECT_EQ(chained.calc.last_workers, 1U) << "one group holds more than 15/16";
}

TEST(Parallel, AChainOnAWorkerIsCompletedFromItsWorkStack) {
  Doc d = independent(3000);
  for (std::uint32_t r = 0; r < 100; ++r)
    d.set(core::CellRef{r, 2}.a1(), "=C" + std::to_string(r + 2) + "+1");
  d.calc.threads = 2;
  d.all();
  EXPECT_EQ(d.calc.last_workers, 2U);
  EXPECT_EQ(d["C1"], num(100));
  EXPECT_EQ(d.calc.evaluated, 3100U);
}

TEST(Parallel, ACircularReadOnAWorkerSendsTheRoundToTheSerialPass) {
  Doc d = independent(3000);
  d.set("C1", "=C1+1");
  d.calc.threads = 4;
  d.all();
  EXPECT_EQ(d.calc.last_workers, 1U);
  EXPECT_EQ(d["C1"], err(CellError::Circ));
  EXPECT_EQ(d.calc.circular, std::vector{cell("C1")});
}

TEST(Parallel, ASpillOnAWorkerSendsTheRoundToTheSerialPass) {
  Doc d = independent(3000);
  d.set("C1", "=IF(A1:A3>0,1,0)");
  d.calc.threads = 4;
  d.all();
  EXPECT_EQ(d.calc.last_workers, 1U);
  EXPECT_EQ(d["C3"], num(1));
}

}  // namespace
}  // namespace tabrix::calc
