// Evaluator behaviour that formula-level cases cannot show: nesting and stack limits on
// small stacks, notes left with the host, failures inside the host, threads.

#include "tabrix/calc/eval.hpp"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <new>
#include <string>

#include "small_stack.hpp"
#include "tabrix/calc/thread.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"
#include "workbook_host.hpp"

namespace tabrix::calc {
namespace {

using testing::WorkbookHost;

Value eval_in(Host& host, std::string_view text, std::uint32_t row = 0, std::uint32_t col = 0) {
  auto parsed = formula::parse_top(text);
  EXPECT_TRUE(parsed) << text;
  if (!parsed) return Value();
  Evaluator ev(host, 0, row, col);
  return ev.value_root(*parsed);
}

std::string chain_of_ones(int terms) {
  std::string text = "=1";
  for (int i = 1; i < terms; ++i) text += "+1";
  return text;
}

model::Workbook with_self_name() {
  model::Workbook wb;
  wb.names.push_back({"Self", std::nullopt, "Self+1", "", false});
  return wb;
}

TEST(Nesting, LongChainIsOneLevel) {
  model::Workbook wb;
  WorkbookHost host(wb);
  EXPECT_EQ(eval_in(host, chain_of_ones(4000)), Value::number(4000));
  EXPECT_EQ(host.stack_exhaustions, 0);
}

TEST(Nesting, LongChainOnASmallStack) {
  model::Workbook wb;
  WorkbookHost host(wb);
  Value got;
  test_support::on_small_stack([&] { got = eval_in(host, chain_of_ones(4000)); });
  EXPECT_EQ(got, Value::number(4000));
}

TEST(Nesting, SelfReferenceStopsAtTheDepthLimitOnALargeStack) {
  const model::Workbook wb = with_self_name();
  WorkbookHost host(wb);
  Value got;
  EvalThread([&] { got = eval_in(host, "=Self"); }).join();
  EXPECT_EQ(got, Value::error(CellError::Num));
  EXPECT_EQ(host.stack_exhaustions, 0) << "the depth limit comes first with room to spare";
}

TEST(Nesting, SelfReferenceStopsAtTheStackBudgetOnASmallStack) {
  const model::Workbook wb = with_self_name();
  WorkbookHost host(wb);
  Value got;
  test_support::on_small_stack([&] { got = eval_in(host, "=Self"); });
  EXPECT_EQ(got, Value::error(CellError::Num));
  EXPECT_GE(host.stack_exhaustions, 1) << "the stack test comes before the depth test";
}

TEST(Nesting, DepthReturnsToZeroAndTheEvaluatorCanBeReused) {
  const model::Workbook wb = with_self_name();
  WorkbookHost host(wb);
  Evaluator ev(host, 0, 0, 0);
  const auto self = formula::parse_top("=Self");
  const auto plain = formula::parse_top("=1+2");
  EXPECT_EQ(ev.value_root(*self), Value::error(CellError::Num));
  EXPECT_EQ(ev.depth, 0u);
  EXPECT_EQ(ev.value_root(*plain), Value::number(3));
}

// A host whose stack position says an outer evaluation already used most of the budget.
class NestedHost : public WorkbookHost {
 public:
  using WorkbookHost::WorkbookHost;
  std::uintptr_t stack_top() override {
    return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0)) + kStackBudget + 65536;
  }
};

TEST(Nesting, HostStackTopSharesTheBudget) {
  model::Workbook wb;
  NestedHost host(wb);
  EXPECT_EQ(eval_in(host, "=1+1"), Value::error(CellError::Num));
  EXPECT_GE(host.stack_exhaustions, 1);
}

TEST(EvalThread, HasTheStackItAsksFor) {
  std::size_t size = 0;
  EvalThread([&] {
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    pthread_attr_getstacksize(&attr, &size);
    pthread_attr_destroy(&attr);
  }).join();
  EXPECT_GE(size, kEvalThreadStack);
}

TEST(EvalThread, JoinRethrowsWhatTheWorkThrew) {
  EvalThread t([] { throw std::runtime_error("boom"); });
  EXPECT_THROW(t.join(), std::runtime_error);
}

// An allocation that fails inside the host (as a huge range would) is an error value.
class StarvedHost : public WorkbookHost {
 public:
  using WorkbookHost::WorkbookHost;
  Value cell_value(std::size_t, std::uint32_t, std::uint32_t) override { throw std::bad_alloc(); }
  std::vector<Value> range_values(std::size_t, core::RangeRef) override { throw std::bad_alloc(); }
};

TEST(AllocationFailure, BecomesAnErrorValue) {
  model::Workbook wb;
  StarvedHost host(wb);
  for (const char* text : {"=A1", "=A1:B2", "=1+A1", "=ABS(A1)", "=SUM(A1)+1", "=-A1"})
    EXPECT_EQ(eval_in(host, text), Value::error(CellError::Num)) << text;
  Evaluator ev(host, 0, 0, 0);
  EXPECT_EQ(ev.value_root(*formula::parse_top("=A1")), Value::error(CellError::Num));
  EXPECT_EQ(ev.depth, 0u);
  EXPECT_EQ(ev.value_root(*formula::parse_top("=2*3")), Value::number(6));
}

TEST(Notes, VolatileFunctionsTellTheHost) {
  model::Workbook wb;
  WorkbookHost host(wb);
  eval_in(host, "=1+ABS(-1)");
  EXPECT_EQ(host.volatile_notes, 0);
  eval_in(host, "=NOW()+RAND()");
  EXPECT_EQ(host.volatile_notes, 2);
}

class Pictures : public ::testing::Test {
 protected:
  Pictures() : host(wb) {
    model::Sheet* s = wb.sheet_mut(0);
    auto pic = core::Shared<model::CellPicture>::make();
    s->set_picture(0, 0, pic);  // A1: made by an image formula
    s->set_picture(1, 0, pic);  // A2: placed by the user
    host.formula_pictures.insert({0, core::CellRef{0, 0}});
  }
  model::Workbook wb;
  WorkbookHost host;
};

TEST_F(Pictures, AFormulaPictureReachesTheFormulaCell) {
  EXPECT_EQ(eval_in(host, "=A1", 4, 2), Value::error(CellError::Value));
  ASSERT_EQ(host.noted_pictures.size(), 1u);
  EXPECT_EQ(host.noted_pictures[0].at, (core::CellRef{4, 2}));
  EXPECT_TRUE(host.noted_pictures[0].present);
}

TEST_F(Pictures, OnlyTheRootAndOnlyFormulaPictures) {
  EXPECT_EQ(eval_in(host, "=A2"), Value::error(CellError::Value));
  EXPECT_EQ(eval_in(host, "=A1&\"\""), Value::error(CellError::Value));
  EXPECT_EQ(eval_in(host, "=@A1"), Value::error(CellError::Value));
  EXPECT_TRUE(host.noted_pictures.empty());
}

TEST_F(Pictures, InformationFunctionsSeeThePicture) {
  EXPECT_EQ(eval_in(host, "=TYPE(A1)"), Value::number(128));
  EXPECT_EQ(eval_in(host, "=ISERROR(A1)"), Value::boolean(false));
  EXPECT_EQ(eval_in(host, "=ERROR.TYPE(A1)"), Value::error(CellError::NA));
  EXPECT_EQ(eval_in(host, "=ISERROR(A2)"), Value::boolean(true));
  EXPECT_EQ(eval_in(host, "=TYPE(A2)"), Value::number(16));
}

TEST(HostDefaults, RangesReadRowMajorAndMissingSheetsReadEmpty) {
  model::Workbook wb;
  model::Sheet* s = wb.sheet_mut(0);
  for (std::uint32_t r = 0; r < 3; ++r)
    for (std::uint32_t c = 0; c < 2; ++c) s->set_value(r, c, Value::number(r * 10 + c));
  s->spill_values[{5, 0}] = Value::text("spilled");
  WorkbookHost host(wb);
  const auto values = host.range_values(0, {{0, 0}, {2, 1}});
  ASSERT_EQ(values.size(), 6u);
  EXPECT_EQ(values[1], Value::number(1));
  EXPECT_EQ(values[2], Value::number(10));
  EXPECT_EQ(host.range_values(0, {{5, 0}, {5, 1}})[0], Value::text("spilled"));
  const auto missing = host.range_values(7, {{0, 0}, {1, 1}});
  EXPECT_EQ(missing.size(), 4u);
  EXPECT_TRUE(missing[3].is_empty());
  EXPECT_FALSE(host.used_range(7));
  EXPECT_FALSE(host.spill_range(7, 0, 0));
  EXPECT_FALSE(host.picture(7, 0, 0));
}

}  // namespace
}  // namespace tabrix::calc

namespace tabrix::calc {
namespace {

// A host with cached sums: whole areas are answered without visiting a cell.
class CachedSumsHost : public testing::WorkbookHost {
 public:
  using WorkbookHost::WorkbookHost;
  std::optional<RunningTotal> range_sum_parts(std::size_t, core::RangeRef) override {
    ++parts_asked;
    return RunningTotal{true, -0.3, 0.1 + 0.2, 3};
  }
  std::optional<RangeSum> range_sum(std::size_t, core::RangeRef) override {
    ++sums_asked;
    return RangeSum{99, 7};
  }
  bool visit_range(std::size_t, core::RangeRef, RangeVisitor) override {
    ++visits;
    return false;
  }
  int parts_asked = 0;
  int sums_asked = 0;
  int visits = 0;
};

TEST(DirectAggregates, FoldThroughTheHostsCachedSums) {
  model::Workbook wb;
  CachedSumsHost host(wb);
  // The cached parts cancel exactly as the running total would.
  EXPECT_EQ(eval_in(host, "=SUM(A1:A3)"), Value::number(0));
  EXPECT_EQ(eval_in(host, "=COUNT(A1:A3,B:B)"), Value::number(14));
  EXPECT_EQ(eval_in(host, "=AVERAGE(A:A)"), Value::number(0));
  EXPECT_EQ(host.visits, 0);
  // Parts replace only an empty running total; after a number the cells are visited.
  EXPECT_EQ(eval_in(host, "=SUM(5,A1:A3)"), Value::number(5));
  EXPECT_EQ(host.visits, 1);
  EXPECT_EQ(host.parts_asked, 2);
  EXPECT_EQ(host.sums_asked, 2);
}

}  // namespace
}  // namespace tabrix::calc

namespace tabrix::calc {
namespace {

class RecordingHost : public testing::WorkbookHost {
 public:
  using WorkbookHost::WorkbookHost;
  Value cell_value(std::size_t sheet, std::uint32_t row, std::uint32_t col) override {
    reads.push_back(core::CellRef{row, col}.a1());
    return WorkbookHost::cell_value(sheet, row, col);
  }
  std::vector<std::string> reads;
};

TEST(Literals, NumbersThatAreNotFiniteAreNum) {
  model::Workbook wb;
  testing::WorkbookHost host(wb);
  Evaluator ev(host, 0, 0, 0);
  EXPECT_EQ(ev.value(Expr::number(INFINITY)), Value::error(CellError::Num));
  EXPECT_EQ(ev.value(Expr::number(NAN)), Value::error(CellError::Num));
  const Value zero = ev.value(Expr::number(-0.0));
  ASSERT_TRUE(zero.is_number());
  EXPECT_FALSE(std::signbit(zero.as_number()));
  std::vector<std::vector<Expr>> rows(1);
  rows[0].push_back(Expr::number(INFINITY));
  EXPECT_EQ(ev.value(Expr(Expr::Array{std::move(rows)})),
            Value::array(core::Array::scalar(Value::error(CellError::Num))));
}

TEST(Order, OperandsAreEvaluatedLeftToRight) {
  model::Workbook wb;
  RecordingHost host(wb);
  eval_in(host, "=A1+A2*A3-A4&A5>A6");
  EXPECT_EQ(host.reads, (std::vector<std::string>{"A1", "A2", "A3", "A4", "A5", "A6"}));
  host.reads.clear();
  eval_in(host, "=ABS(B1)+SUM(B2,B3)-(B4+B5)");
  EXPECT_EQ(host.reads, (std::vector<std::string>{"B1", "B2", "B3", "B4", "B5"}));
}

}  // namespace
}  // namespace tabrix::calc
