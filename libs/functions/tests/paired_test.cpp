#include "tabrix/functions/paired.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fn_ctx.hpp"
#include "num_arrays.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;
using stat::descriptive::arg_pairs;

void expect_close(const Value& got, double want) {
  ASSERT_TRUE(got.is_number()) << got.display();
  EXPECT_NEAR(got.as_number(), want, std::fabs(want) * 4e-15) << got.display();
}

TEST(Paired, PairingDropsPositionsAndKeepsTheFirstError) {
  // Texts, logicals and empties on either side drop their position from both lists.
  std::vector<Arg> a = {
      ref(A(1, 5, {N(1), T("a"), N(3), N(4), B(true)})),
      ref(A(5, 1, {N(2), N(5), Value(), N(8), N(9)})),
  };
  auto p = arg_pairs(a, 0, 1);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->a, (std::vector<double>{1, 4}));
  EXPECT_EQ(p->b, (std::vector<double>{2, 8}));
  // Swapped arguments give swapped lists.
  auto q = arg_pairs(a, 1, 0);
  ASSERT_TRUE(q);
  EXPECT_EQ(q->a, p->b);

  // The first error in row-major order; argument i's before argument j's at one position.
  std::vector<Arg> errs = {direct(A(1, 3, {N(1), E(CellError::Ref), E(CellError::Num)})),
                           direct(A(1, 3, {E(CellError::Div0), E(CellError::NA), N(3)}))};
  EXPECT_EQ(arg_pairs(errs, 0, 1).error(), CellError::Div0);
  std::vector<Arg> errs2 = {direct(A(1, 2, {N(1), E(CellError::Ref)})),
                            direct(A(1, 2, {N(1), E(CellError::NA)}))};
  EXPECT_EQ(arg_pairs(errs2, 0, 1).error(), CellError::Ref);
  EXPECT_EQ(arg_pairs(errs2, 1, 0).error(), CellError::NA);

  // Sizes, not shapes, must agree; a position beyond the arguments is #VALUE!.
  EXPECT_EQ(arg_pairs(args({row({1, 2, 3}), row({1, 2, 3, 4})}), 0, 1).error(), CellError::NA);
  EXPECT_TRUE(arg_pairs(
      args({A(2, 3, std::vector<Value>(6, N(1))), A(3, 2, std::vector<Value>(6, N(2)))}), 0, 1));
  EXPECT_EQ(arg_pairs(args({N(1), N(2)}), 0, 2).error(), CellError::Value);
  // A single value is one element.
  auto single = arg_pairs(args({N(1), row({5})}), 0, 1);
  ASSERT_TRUE(single);
  EXPECT_EQ(single->a.size(), 1u);
}

// Reference values from exact rational sums (the square root in 40-digit decimal).
TEST(Paired, CorrelationAndLineAgainstExactSums) {
  const Value ys = col({2, 3.5, 7, 9, 11.25});
  const Value xs = row({1, 2, 4, 5, 7.5});
  expect_close(run("CORREL", args({ys, xs})), 0.9889277762947335);
  expect_close(run("PEARSON", args({xs, ys})), 0.9889277762947335);
  expect_close(run("RSQ", args({ys, xs})), 0.9779781467272466);
  expect_close(run("SLOPE", args({ys, xs})), 1.4751908396946565);
  expect_close(run("INTERCEPT", args({ys, xs})), 0.7967557251908397);
}

TEST(Paired, SmallCasesAndTheirErrors) {
  struct Case {
    std::string label;
    std::string_view fn;
    std::vector<Arg> args;
    Value expected;
  };
  const Value e123 = row({1, 2, 3});
  const std::vector<Case> cases = {
      {"CORREL of a line up", "CORREL", args({e123, row({2, 4, 6})}), N(1)},
      {"CORREL of a line down", "CORREL", args({e123, row({3, 2, 1})}), N(-1)},
      {"CORREL without spread", "CORREL", args({row({1, 1, 1}), e123}), E(CellError::Div0)},
      {"CORREL of one pair", "CORREL", args({row({1}), row({2})}), E(CellError::Div0)},
      {"RSQ without spread", "RSQ", args({e123, row({5, 5, 5})}), E(CellError::Div0)},
      {"CORREL drops the text position", "CORREL",
       args({A(1, 4, {N(1), T("a"), N(3), N(4)}), row({2, 5, 6, 8})}), N(1)},
      {"CORREL of 3 and 4 cells", "CORREL", args({e123, row({1, 2, 3, 4})}), E(CellError::NA)},
      {"CORREL of a row and a column", "CORREL", args({row({1, 2, 3, 4}), col({2, 4, 6, 8})}),
       N(1)},
      {"CORREL passes an error on", "CORREL",
       args({A(1, 2, {N(1), E(CellError::Ref)}), row({1, 2})}), E(CellError::Ref)},
      {"SLOPE of 2x", "SLOPE", args({row({2, 4, 6}), e123}), N(2)},
      {"INTERCEPT of 2x", "INTERCEPT", args({row({2, 4, 6}), e123}), N(0)},
      {"SLOPE of one pair", "SLOPE", args({row({2}), row({1})}), E(CellError::Div0)},
      {"SLOPE of no pairs", "SLOPE", args({A(1, 2, {T("a"), T("b")}), row({1, 2})}),
       E(CellError::Div0)},
      {"INTERCEPT without x spread", "INTERCEPT", args({e123, row({4, 4, 4})}), E(CellError::Div0)},
      {"INTERCEPT of 3x + 1", "INTERCEPT", args({row({4, 7, 10}), row({1, 2, 3})}), N(1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(run(c.fn, c.args), c.expected);
  }
}

TEST(Paired, Prob) {
  const Value xs = row({1, 2, 3});
  const Value ps = row({0.2, 0.3, 0.5});
  struct Case {
    std::string label;
    std::vector<Arg> args;
    Value expected;
  };
  const std::vector<Case> cases = {
      {"between 2 and 3", args({xs, ps, N(2), N(3)}), N(0.8)},
      {"lower alone", args({xs, ps, N(2)}), N(0.3)},
      {"an omitted upper is lower", {direct(xs), direct(ps), direct(N(2)), omitted()}, N(0.3)},
      {"an empty cell as upper is 0", {direct(xs), direct(ps), direct(N(-1)), ref(Value())}, N(0)},
      {"lower above upper", args({xs, ps, N(3), N(1)}), N(0)},
      {"not summing to 1", args({xs, row({0.2, 0.3, 0.6}), N(1)}), E(CellError::Num)},
      {"a probability 0", args({xs, row({0, 0.5, 0.5}), N(1)}), E(CellError::Num)},
      {"a probability above 1", args({xs, row({1.5, -0.25, -0.25}), N(1)}), E(CellError::Num)},
      {"no pairs", args({A(1, 2, {T("a"), T("b")}), row({0.5, 0.5}), N(1)}), E(CellError::Num)},
      {"within 1e-7 of 1", args({row({1, 2}), row({0.5, 0.50000005}), N(1), N(2)}),
       N(0.5 + 0.50000005)},
      {"a limit error", args({xs, ps, E(CellError::Ref)}), E(CellError::Ref)},
      {"different sizes", args({xs, row({0.5, 0.5}), N(1)}), E(CellError::NA)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Value got = run("PROB", c.args);
    if (c.expected.is_number()) {
      ASSERT_TRUE(got.is_number()) << got.display();
      EXPECT_NEAR(got.as_number(), c.expected.as_number(), 1e-15);
    } else {
      EXPECT_EQ(got, c.expected);
    }
  }
  // The limits lift over arrays.
  Value lifted = run("PROB", args({xs, ps, row({1, 2, 3})}));
  ASSERT_TRUE(lifted.is_array());
  EXPECT_EQ(lifted.as_array().cols(), 3u);
  EXPECT_EQ(lifted.as_array().at(0, 2), N(0.5));
}

}  // namespace
}  // namespace tabrix::functions
