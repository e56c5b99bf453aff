// Evaluator-bound functions where the formula cases cannot look: what they tell the host,
// what they ask of it, and the lambda call budget.

#include <gtest/gtest.h>

#include <string_view>

#include "tabrix/calc/eval.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"
#include "workbook_host.hpp"

namespace tabrix::calc {
namespace {

using testing::WorkbookHost;

Value eval_in(Evaluator& ev, std::string_view text) {
  auto parsed = formula::parse_top(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? ev.value_root(*parsed) : Value();
}

Value eval_in(Host& host, std::string_view text) {
  Evaluator ev(host, 0, 0, 0);
  return eval_in(ev, text);
}

TEST(BoundNotes, OnlyReachedVolatileCallsTellTheHost) {
  model::Workbook wb;
  WorkbookHost host(wb);
  const std::pair<std::string_view, int> cases[] = {
      {"=IF(FALSE,NOW(),1)", 0},            // the branch not taken is never evaluated
      {"=IF(TRUE,NOW(),1)", 1},             //
      {"=CHOOSE(2,OFFSET(A1,1,1),5)", 0},   // only the chosen argument
      {"=IFERROR(1,INDIRECT(\"A1\"))", 0},  // the fallback only on an error
      {"=SWITCH(2,1,RAND(),2,5)", 0},       // the result of a case that does not match
      {"=OFFSET(A1,1,1)", 1},               //
      {"=OFFSET(A1)", 1},                   // noted before the count is checked
      {"=INDIRECT()", 1},                   //
      {"=INDIRECT(\"A1\")+INDIRECT(\"B1\")", 2},
      {"=CELL(\"row\",A1)+ROW(A1)+INDEX(A1:A2,1)", 0},
  };
  for (const auto& [text, notes] : cases) {
    SCOPED_TRACE(text);
    host.volatile_notes = 0;
    eval_in(host, text);
    EXPECT_EQ(host.volatile_notes, notes);
  }
}

// A host that knows where its non-empty cells are and refuses to be read cell by cell.
class BoundsHost : public WorkbookHost {
 public:
  using WorkbookHost::WorkbookHost;
  NonemptyBounds range_nonempty_bounds(std::size_t, core::RangeRef range) override {
    ++bounds_asked;
    last_block = range;
    return answer;
  }
  std::vector<core::Value> range_values(std::size_t sheet, core::RangeRef range) override {
    ++values_read;
    return WorkbookHost::range_values(sheet, range);
  }
  NonemptyBounds answer;
  core::RangeRef last_block;
  int bounds_asked = 0;
  int values_read = 0;
};

TEST(TrimRange, TheHostsBoundsSpareTheCells) {
  model::Workbook wb;
  wb.sheet_mut(0)->set_value(999, 3, Value::number(1));  // used range A1:D1000
  BoundsHost host(wb);
  host.answer = {NonemptyBounds::Kind::Bounds, core::RangeRef{{4, 1}, {19, 2}}};  // B5:C20

  // The whole columns are clipped to the used range before the host is asked.
  EXPECT_EQ(eval_in(host, "=ROWS(TRIMRANGE(A:D))*100+COLUMNS(TRIMRANGE(A:D))"),
            Value::number(1602));
  EXPECT_EQ(host.last_block, (core::RangeRef{{0, 0}, {999, 3}}));
  EXPECT_EQ(eval_in(host, "=CELL(\"row\",TRIMRANGE(A:D,1,0))"), Value::number(5));
  EXPECT_EQ(host.values_read, 0);

  host.answer = {NonemptyBounds::Kind::NoneNonempty, {}};
  EXPECT_EQ(eval_in(host, "=TRIMRANGE(A:D)"), Value::error(CellError::Calc));
  EXPECT_EQ(host.values_read, 0);

  // A host that cannot tell is read instead, and so is one whose bounds leave the block.
  host.answer = {};
  EXPECT_EQ(eval_in(host, "=ROWS(TRIMRANGE(A:D))"), Value::number(1));
  EXPECT_EQ(host.values_read, 1);
  host.answer = {NonemptyBounds::Kind::Bounds, core::RangeRef{{0, 0}, {1048575, 0}}};
  EXPECT_EQ(eval_in(host, "=CELL(\"address\",TRIMRANGE(A:D))"), Value::text("$D$1000"));
  EXPECT_EQ(host.values_read, 2);
}

TEST(LambdaBudget, SpentCallsAreNotGivenBack) {
  model::Workbook wb;
  WorkbookHost host(wb);
  Evaluator ev(host, 0, 0, 0);
  ev.lambda_budget = 3;
  // Each element is one call; once the budget is gone every call is #CALC!.
  EXPECT_EQ(eval_in(ev, "=MAP({1,2,3,4,5},LAMBDA(x,x*10))"),
            eval_in(ev, "={10,20,30,#CALC!,#CALC!}"));
  EXPECT_EQ(ev.lambda_budget, 0u);
  EXPECT_EQ(eval_in(ev, "=LAMBDA(x,x)(1)"), Value::error(CellError::Calc));
  EXPECT_EQ(ev.lambda_depth, 0u);
  EXPECT_TRUE(ev.locals.empty());
}

TEST(LambdaBudget, RecursionThroughANameEndsWithoutCrashing) {
  model::Workbook wb;
  wb.names.push_back({"Forever", std::nullopt, "LAMBDA(n,Forever(n+1))", "", false});
  wb.names.push_back({"Down", std::nullopt, "LAMBDA(n,IF(n=0,0,1+Down(n-1)))", "", false});
  WorkbookHost host(wb);
  Evaluator ev(host, 0, 0, 0);
  EXPECT_EQ(eval_in(ev, "=Forever(1)"), Value::error(CellError::Num));
  EXPECT_EQ(ev.lambda_depth, 0u);
  EXPECT_EQ(ev.depth, 0u);
  // The evaluator is whole afterwards.
  EXPECT_EQ(eval_in(ev, "=Down(5)"), Value::number(5));
  EXPECT_EQ(eval_in(ev, "=REDUCE(0,MAKEARRAY(1000,1,LAMBDA(r,c,r)),LAMBDA(a,b,a+b))"),
            Value::number(500500));
}

TEST(LambdaBudget, ComputedCriteriaSpendTheSameBudget) {
  model::Workbook wb;
  model::Sheet* s = wb.sheet_mut(0);
  s->set_value(0, 0, Value::text("Name"));
  s->set_value(0, 1, Value::text("Amount"));
  for (std::uint32_t r = 1; r <= 3; ++r) {
    s->set_value(r, 0, Value::text(std::string(1, static_cast<char>('a' + r))));
    s->set_value(r, 1, Value::number(r));
  }
  s->set_value(0, 3, Value::text("Big"));
  auto f = core::Shared<model::Formula>::make(model::Formula::make("=LAMBDA(x,x>1)(Amount)"));
  // Its value as computed for the first record (1 > 1).
  s->set_cell(1, 3, model::Cell(Value::boolean(false), std::move(f)));
  WorkbookHost host(wb);
  Evaluator ev(host, 0, 9, 9);
  ev.lambda_budget = 100;
  // One lambda call per record: 2 + 3 pass.
  EXPECT_EQ(eval_in(ev, "=DSUM(A1:B4,2,D1:D2)"), Value::number(5));
  EXPECT_EQ(ev.lambda_budget, 97u);
  // With the budget gone the criterion is an error, which no record passes.
  ev.lambda_budget = 0;
  EXPECT_EQ(eval_in(ev, "=DSUM(A1:B4,2,D1:D2)"), Value::number(0));
}

TEST(Cancellation, LongBoundFunctionsStopWithValueError) {
  model::Workbook wb;
  wb.sheet_mut(0)->set_value(99, 0, Value::number(1));
  WorkbookHost host(wb);
  const core::Cancellation token;
  token.cancel();
  const char* cases[] = {
      "=MAP({1,2},LAMBDA(x,x))",
      "=REDUCE(0,{1,2},LAMBDA(a,b,a+b))",
      "=SCAN(0,{1,2},LAMBDA(a,b,a+b))",
      "=BYROW({1,2;3,4},LAMBDA(r,SUM(r)))",
      "=MAKEARRAY(2,2,LAMBDA(r,c,r))",
      "=INDEX(A1:A5,{1,2})",
      "=SUBTOTAL(9,A:A)",
      "=AGGREGATE(9,0,A1:A100)",
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(token.run([&] { return eval_in(host, text); }), Value::error(CellError::Value));
    EXPECT_NE(eval_in(host, text), Value::error(CellError::Value));  // not cancelled: computed
  }
}

}  // namespace
}  // namespace tabrix::calc
