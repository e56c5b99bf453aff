// One recalculation pass seen from its host: on-demand evaluation, deferral of deep chains,
// circular reads, range reads, spill shaping and placement checks, iteration.

#include "tabrix/calc/pass_host.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "book.hpp"
#include "tabrix/calc/recalc.hpp"
#include "tabrix/calc/spill.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/formula/parser.hpp"

namespace tabrix::calc {
namespace {

using core::CellError;
using core::Value;
using testing::at;
using testing::cell;
using testing::err;
using testing::num;
using testing::put;

// The formula cells of a workbook as the formulas of one pass.
struct Pass {
  model::Workbook wb;
  FormulaMap formulas;
  std::uint64_t rng = 1;
  std::optional<PassHost> host;

  Pass& set(std::string_view a1, std::string_view input) {
    put(wb, a1, input);
    return *this;
  }
  PassHost& start(bool iterative = false) {
    formulas.clear();
    wb.sheet(0)->cells.for_each([&](core::CellRef c, const model::Cell& stored) {
      if (stored.has_formula()) formulas.insert_or_assign({0, c}, stored.formula()->expr_arc());
    });
    host.emplace(wb, formulas, rng, 45000.0);
    host->iterative = iterative;
    return *host;
  }
  Value result(std::string_view a1) const {
    const Value* v = host->results.find(cell(a1));
    return v ? *v : Value::error(CellError::Null);
  }
};

Value array(std::size_t rows, std::size_t cols, std::vector<Value> data) {
  return Value::array(*core::Array::make(rows, cols, std::move(data)));
}

TEST(PassHost, DeepChainsContinueFromTheWorkStack) {
  Pass p;
  for (std::uint32_t r = 0; r < 200; ++r)
    p.set(core::CellRef{r, 0}.a1(), "=" + core::CellRef{r + 1, 0}.a1() + "+1");
  p.set("A201", "5");
  PassHost& h = p.start();
  h.calculate(cell("A1"));
  EXPECT_EQ(h.results.size(), 200U);
  for (std::uint32_t r = 0; r < 200; ++r)
    ASSERT_EQ(p.result(core::CellRef{r, 0}.a1()), num(205 - r)) << r;
  EXPECT_TRUE(h.circular_cells.empty());
}

TEST(PassHost, CircularReadsAreListedOnce) {
  Pass p;
  p.set("A1", "=A1+A1*2");
  PassHost& h = p.start();
  h.calculate(cell("A1"));
  EXPECT_EQ(p.result("A1"), err(CellError::Circ));
  EXPECT_EQ(h.circular_cells, std::vector{cell("A1")});
}

TEST(PassHost, ShapesResults) {
  Pass p;
  p.set("A1", "=B1").set("A2", "=IF({1,0},B1,1)").set("C1", "={1;2;3}").set("D1", "=C3*10");
  PassHost& h = p.start();
  for (const char* a1 : {"A1", "A2", "C1", "D1"}) h.calculate(cell(a1));
  EXPECT_EQ(p.result("A1"), num(0)) << "an empty result is 0";
  EXPECT_EQ(*h.spills.find(cell("A2")), array(1, 2, {num(0), num(1)})) << "empty elements too";
  EXPECT_EQ(p.result("D1"), num(30)) << "a read inside a spill of the pass sees the element";
  EXPECT_EQ(h.range_values(0, {at("C2"), at("C3")}), (std::vector{num(2), num(3)}));
}

TEST(PassHost, RangeReadsSeeFormulasOfThePass) {
  Pass p;
  p.set("A1", "1").set("A2", "=1+1").set("B2", "x").set("D5", "4");
  p.wb.sheet_mut(0)->set_style(9, 9, 3);  // formatting only
  PassHost& h = p.start();
  EXPECT_EQ(h.range_values(0, {at("A1"), at("A3")}), (std::vector{num(1), num(2), Value()}));

  const auto bounds = h.range_nonempty_bounds(0, {at("B1"), at("E9")});
  EXPECT_EQ(bounds.kind, NonemptyBounds::Kind::Bounds);
  EXPECT_EQ(bounds.bounds, (core::RangeRef{at("B2"), at("D5")}));
  EXPECT_EQ(h.range_nonempty_bounds(0, {at("J10"), at("J12")}).kind,
            NonemptyBounds::Kind::NoneNonempty);
  Pass q;
  q.set("A1", "=1");
  EXPECT_EQ(q.start().range_nonempty_bounds(0, {at("A1"), at("A9")}).kind,
            NonemptyBounds::Kind::Unknown)
      << "a formula of the pass not evaluated yet";
}

TEST(PassHost, LargeRangesAreSharedOnlyOnceSettled) {
  Pass p;
  p.set("A1", "1").set("A3", "=1+1").set("C1", "=SUMPRODUCT(A1:A5000)").set("C2", "=MAX(A1:A5000)");
  PassHost& h = p.start();
  h.calculate(cell("C1"));
  h.calculate(cell("C2"));
  EXPECT_EQ(p.result("C1"), num(3));
  EXPECT_EQ(p.result("C2"), num(2));
  // A spill of the pass inside the range makes every read build its own array.
  Pass q;
  q.set("A1", "1").set("A4990", "={1;2;3}").set("C1", "=SUMPRODUCT(A1:A5000)");
  q.set("C2", "=SUMPRODUCT(A1:A5000)");
  PassHost& k = q.start();
  k.calculate(cell("C1"));
  k.calculate(cell("C2"));
  EXPECT_EQ(q.result("C1"), num(7));
  EXPECT_EQ(q.result("C2"), num(7));
  // A range that holds its own reader is read with the circular cell, for that reader only.
  Pass r;
  r.set("A1", "1").set("A2", "=SUMPRODUCT(A1:A5000)").set("C1", "=SUMPRODUCT(A1:A5000)");
  PassHost& m = r.start();
  m.calculate(cell("A2"));
  m.calculate(cell("C1"));
  EXPECT_EQ(r.result("A2"), err(CellError::Circ));
  EXPECT_EQ(r.result("C1"), err(CellError::Circ));
}

TEST(PassHost, VisitRangeStopsWhenAskedAndDeclinesOverStoredSpills) {
  Pass p;
  p.set("A1", "1").set("A2", "2").set("A3", "3");
  PassHost& h = p.start();
  std::vector<Value> seen;
  auto take_two = [&](const Value& v) {
    seen.push_back(v);
    return seen.size() < 2;
  };
  EXPECT_TRUE(h.visit_range(0, {at("A1"), at("A9")}, take_two));
  EXPECT_EQ(seen, (std::vector{num(1), num(2)}));
  p.wb.sheet_mut(0)->spill_values[at("A5")] = num(1);
  PassHost& again = p.start();
  EXPECT_FALSE(again.visit_range(0, {at("A1"), at("A9")}, take_two));
}

TEST(PassHost, SumPartsKeepTheLastNumberApart) {
  Pass p;
  p.set("A1", "1").set("A2", "x").set("A3", "2").set("B1", "=1/0");
  p.wb.sheet_mut(0)->set_value(0, 1, err(CellError::Div0));
  PassHost& h = p.start();
  const auto parts = h.range_sum_parts(0, {at("A1"), at("A3")});
  ASSERT_TRUE(parts);
  EXPECT_TRUE(parts->kept);
  EXPECT_EQ(parts->kept_number, 2);
  EXPECT_EQ(parts->sum, 1);
  EXPECT_EQ(parts->count, 2U);
  const auto longer = h.range_sum_parts(0, {at("A1"), at("A20")});
  EXPECT_EQ(longer->count, 2U) << "continued from the cached prefix";
  EXPECT_FALSE(h.range_sum_parts(0, {at("B1"), at("B3")})) << "an error";
  EXPECT_FALSE(p.start(true).range_sum_parts(0, {at("A1"), at("A3")})) << "while iterating";
}

TEST(PassHost, RandomIsXorshiftStar) {
  Pass p;
  PassHost& h = p.start();
  const double a = h.random();
  EXPECT_GE(a, 0.0);
  EXPECT_LT(a, 1.0);
  EXPECT_NE(p.rng, 1U);
  std::uint64_t again = 1;
  PassHost other(p.wb, p.formulas, again, 0);
  EXPECT_EQ(other.random(), a);
}

TEST(PassHost, ACancelledTokenStopsEvaluation) {
  Pass p;
  p.set("A1", "=1+1");
  PassHost& h = p.start();
  const core::Cancellation token;
  token.cancel();
  token.run([&] { EXPECT_EQ(h.compute(cell("A1")), err(CellError::Value)); });
  EXPECT_TRUE(h.results.empty());
}

TEST(PassHost, PicturesOfAnEvaluatedFormulaAreItsOwn) {
  Pass p;
  p.set("A1", "=1");
  p.wb.sheet_mut(0)->cell_pictures[at("A1")] = core::Shared<model::CellPicture>::make();
  PassHost& h = p.start();
  EXPECT_TRUE(h.picture(0, 0, 0)) << "before evaluation the stored picture shows";
  h.calculate(cell("A1"));
  EXPECT_FALSE(h.picture(0, 0, 0));
}

// --- Spill rules -------------------------------------------------------------------------------

TEST(FitToRange, StretchesAndPads) {
  const Value row = array(1, 3, {num(1), num(2), num(3)});
  const Value na = err(CellError::NA);
  EXPECT_EQ(fit_to_range(num(5), {{0, 0}, {1, 2}}), array(2, 3, std::vector<Value>(6, num(5))));
  EXPECT_EQ(fit_to_range(row, {{0, 0}, {1, 3}}),
            array(2, 4, {num(1), num(2), num(3), na, num(1), num(2), num(3), na}));
  EXPECT_EQ(fit_to_range(array(2, 1, {num(7), num(8)}), {{0, 0}, {0, 0}}), num(7));
  EXPECT_EQ(fit_to_range(num(5), {{0, 0}, {0, 0}}), num(5));
  EXPECT_EQ(fit_to_range(num(5), {{0, 0}, {4000, 4000}}), err(CellError::Num));
}

TEST(SpillBlocked, AStoredSpillBlocksAndContestedPairsAreRecorded) {
  Pass p;
  p.set("A1", "={1;2;3;4;5;6}").set("A9", "={1;2}");
  model::Sheet* s = p.wb.sheet_mut(0);
  s->spill_ranges[at("A5")] = {at("A5"), at("A7")};
  s->spill_ranges[at("A9")] = {at("A9"), at("A12")};
  PassHost& h = p.start();
  h.calculate(cell("A1"));
  EXPECT_EQ(p.result("A1"), err(CellError::Spill));
  EXPECT_TRUE(h.spill_conflicts.contains(cell("A1")));
  EXPECT_TRUE(h.spill_conflicts.contains(cell("A5")));
  EXPECT_FALSE(h.spill_conflicts.contains(cell("A9"))) << "a formula of the pass never blocks";
  EXPECT_FALSE(h.spill_index.area(0, at("A1")));
}

TEST(SpillsAsBefore, ComparesAreaAndValuesExactly) {
  model::Workbook wb;
  model::Sheet& s = *wb.sheet_mut(0);
  const core::RangeRef area{at("A1"), at("A2")};
  s.spill_values[at("A2")] = num(1);
  const Value same = array(2, 1, {num(5), num(1)});
  EXPECT_TRUE(spills_as_before(s, at("A1"), area, same.as_array(), nullptr));
  EXPECT_FALSE(spills_as_before(s, at("A1"), area, array(2, 1, {num(5), num(1.0000001)}).as_array(),
                                nullptr));
  EXPECT_FALSE(spills_as_before(s, at("A1"), area, array(3, 1, {num(5), num(1), num(1)}).as_array(),
                                nullptr));
  core::CellMap<Value> lifted{{at("A2"), num(1)}};
  EXPECT_FALSE(spills_as_before(s, at("A1"), area, same.as_array(), &lifted))
      << "the value is still in the sheet";
  s.spill_values.clear();
  EXPECT_TRUE(spills_as_before(s, at("A1"), area, same.as_array(), &lifted));
  s.merges.push_back({at("A2"), at("B2")});
  EXPECT_FALSE(spills_as_before(s, at("A1"), area, same.as_array(), &lifted));
}

TEST(StoredSpillIn, VisitsInReadingOrderEitherWay) {
  core::CellMap<Value> spilled;
  for (std::uint32_t r = 0; r < 5; ++r) {
    spilled[{r, 1}] = num(r);
    spilled[{r, 3}] = num(10 + r);
  }
  for (const core::RangeRef range :
       {core::RangeRef{{1, 0}, {3, 1}}, core::RangeRef{{1, 0}, {30, 1}}}) {
    std::vector<double> seen;
    stored_spill_in(spilled, range, [&](std::uint32_t, std::uint32_t, const Value& v) {
      seen.push_back(v.as_number());
      return true;
    });
    const std::vector<double> want =
        range.end.row == 3 ? std::vector<double>{1, 2, 3} : std::vector<double>{1, 2, 3, 4};
    EXPECT_EQ(seen, want);
  }
}

// --- Iteration ---------------------------------------------------------------------------------

std::uint32_t iterate(Pass& p, std::uint32_t max, double change, std::vector<SheetCell> order) {
  PassHost& h = p.start(true);
  for (const SheetCell& c : order) h.calculate(c);
  return h.iterate_loops(order, max, change);
}

TEST(IterateLoops, StopsWhenSettledOrAtTheLimit) {
  Pass p;
  p.set("A1", "=B1+1").set("B1", "=A1*0.5");
  const auto order = std::vector{cell("A1"), cell("B1")};
  const std::uint32_t passes = iterate(p, 100, 0.001, order);
  EXPECT_LT(passes, 100U);
  EXPECT_NEAR(p.result("A1").as_number(), 2, 0.002);

  EXPECT_EQ(iterate(p, 1, 0.001, order), 1U);
  EXPECT_EQ(p.result("A1"), num(1));
  EXPECT_EQ(p.result("B1"), num(0));

  Pass flip;
  flip.set("A1", "=1-A1");
  EXPECT_EQ(iterate(flip, 50, 0.001, {cell("A1")}), 50U) << "alternating never settles";

  Pass step;
  step.set("A1", "=A1+0.5");
  EXPECT_EQ(iterate(step, 7, 0.5, {cell("A1")}), 7U) << "a change equal to the maximum";
  EXPECT_EQ(iterate(step, 7, 0.6, {cell("A1")}), 1U);
}

TEST(IterateLoops, ReadersOfTheLoopAreNotLoopCells) {
  Pass p;
  p.set("A1", "=A1+1").set("C1", "=A1*10");
  PassHost& h = p.start(true);
  h.calculate(cell("A1"));
  h.calculate(cell("C1"));
  EXPECT_EQ(h.iterate_loops({cell("A1"), cell("C1")}, 10, 0.001), 10U);
  EXPECT_EQ(p.result("C1"), num(100));
  EXPECT_TRUE(h.loop_readers.contains(cell("C1")));
  EXPECT_FALSE(h.loop_cells.contains(cell("C1")));
}

// --- Outside a recalculation -------------------------------------------------------------------

TEST(Evaluate, ReadsTheStoredWorkbookAndWritesNothing) {
  model::Workbook wb;
  put(wb, "A1", "1");
  put(wb, "B1", "2");
  put(wb, "A2", "3");
  put(wb, "C1", "=A1+100");  // never calculated: stored value empty
  const model::Workbook before = wb;
  EXPECT_EQ(evaluate(wb, 0, 5, 5, "=1+1"), num(2));
  EXPECT_EQ(evaluate(wb, 0, 5, 5, "1+1"), num(2));
  EXPECT_EQ(evaluate(wb, 0, 5, 5, "=1+"), err(CellError::Name));
  EXPECT_EQ(evaluate(wb, 0, 5, 5, "=RAND()"), evaluate(wb, 0, 5, 5, "=RAND()"));
  EXPECT_EQ(evaluate(wb, 0, 5, 5, "=C1"), Value()) << "the stored value, not a recalculation";
  EXPECT_EQ(evaluate(wb, 0, 0, 0, "=A1"), num(1)) << "no circular read at its own cell";
  const Value block = evaluate(wb, 0, 5, 5, "=A1:B2");
  ASSERT_TRUE(block.is_array());
  EXPECT_EQ(block.as_array().rows(), 2U);
  EXPECT_EQ(evaluate(wb, 0, 0, 2, "=B1*2"), num(4)) << "relative to the given cell";
  EXPECT_EQ(evaluate(wb, 7, 0, 0, "=A1"), Value()) << "a sheet past the end reads empty";
  EXPECT_TRUE(wb == before);
}

TEST(NameList, VisibleNamesInStoredOrderWithTheirValues) {
  model::Workbook wb;
  testing::add_sheet(wb, "Other");
  put(wb, "B2", "5");
  put(wb, "B2", "7", 1);
  put(wb, "A1", "1");
  wb.names.push_back({"Rel", std::nullopt, "B2", "", false});
  wb.names.push_back({"Hidden", std::nullopt, "1", "", true});
  wb.names.push_back({"Local", 1, "B2", "note", false});
  wb.names.push_back({"Block", std::nullopt, "Sheet1!$A$1:$B$2", "", false});
  wb.names.push_back({"Two", std::nullopt, "Sheet1!$A$1,Sheet1!$C$3", "", false});
  wb.names.push_back({"Bad", std::nullopt, "1+", "", false});
  const auto rows = name_list_rows(wb);
  ASSERT_EQ(rows.size(), 5U);
  EXPECT_EQ(rows[0].dump(),
            R"({"comment":"","name":"Rel","refersTo":"=B2","scope":"Workbook","value":5.0})");
  EXPECT_EQ(rows[1].dump(),
            R"({"comment":"note","name":"Local","refersTo":"=B2","scope":"Other","value":7.0})");
  EXPECT_EQ(rows[2]["value"].dump(), "[[1.0,null],[null,5.0]]");
  EXPECT_EQ(rows[3]["value"].dump(), R"({"error":"#VALUE!"})");
  EXPECT_EQ(rows[4]["value"].dump(), R"({"error":"#NAME?"})");
}

}  // namespace
}  // namespace tabrix::calc
