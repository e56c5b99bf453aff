#include "tabrix/functions/aggregate.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;
using stat::descriptive::aggregate_values;
using stat::descriptive::aggregate_values_k;

struct KindCase {
  std::uint32_t kind;
  std::vector<Value> values;
  Value want;
};

void check_kinds(const std::vector<KindCase>& cases) {
  for (const KindCase& c : cases) {
    const Value got = aggregate_values(c.kind, c.values);
    EXPECT_EQ(got, c.want) << "kind " << c.kind << " gave " << got.display();
  }
}

TEST(StatAggregate, KindsWithoutK) {
  const std::vector<Value> mixed = {N(1), T("2"), B(true)};
  const std::vector<Value> cancel = {N(0.1), N(0.2), N(-0.3)};
  const std::vector<Value> none = {T("x"), Value()};
  const std::vector<Value> data = {
      N(2), A(2, 2, {N(4), N(4), T("a"), N(4)}), Value(), N(5), N(5), N(7), N(9)};
  check_kinds({
      {9, mixed, N(1)},
      {3, mixed, N(3)},
      {2, mixed, N(1)},
      {1, cancel, N(0)},
      {9, cancel, N(5.551115123125783e-17)},
      {109, cancel, N(5.551115123125783e-17)},
      {101, cancel, N(0)},
      {6, none, N(0)},
      {4, none, N(0)},
      {5, none, N(0)},
      {9, none, N(0)},
      {1, none, kDiv},
      {7, {N(3)}, kDiv},
      {8, none, kDiv},
      {11, none, kDiv},
      {12, none, kNum},
      {13, none, kNA},
      // The values 2, 4, 4, 4, 5, 5, 7, 9 once the array is walked.
      {1, data, N(5)},
      {2, data, N(8)},
      {3, data, N(9)},
      {4, data, N(9)},
      {105, data, N(2)},
      {6, data, N(2.0 * 4 * 4 * 4 * 5 * 5 * 7 * 9)},
      {7, data, N(std::sqrt(32.0 / 7))},
      {8, data, N(2)},
      {10, data, N(32.0 / 7)},
      {111, data, N(4)},
      {12, data, N(4.5)},
      {13, data, N(4)},
      {13, {N(1), N(2), N(3)}, kNA},
      {13, {N(4), N(4), N(5), N(5)}, N(4)},
  });
}

TEST(StatAggregate, ErrorsComeFirstThenKThenKind) {
  const std::vector<Value> with_error = {N(1), A(1, 2, {N(2), E(CellError::Ref)}), N(3)};
  check_kinds({
      {3, with_error, E(CellError::Ref)},
      {0, with_error, E(CellError::Ref)},
      {14, with_error, E(CellError::Ref)},
      {0, {N(1)}, kVal},
      {20, {N(1)}, kVal},
      {112, {N(1)}, kVal},
      {119, {N(1)}, kVal},
      {14, {N(1)}, kVal},  // k missing
  });
  const std::vector<Value> xs = {N(3), N(1), N(2)};
  EXPECT_EQ(aggregate_values_k(14, with_error, T("x")), E(CellError::Ref));
  EXPECT_EQ(aggregate_values_k(14, xs, T("x")), kVal);
  EXPECT_EQ(aggregate_values_k(14, xs, E(CellError::NA)), kNA);
  EXPECT_EQ(aggregate_values_k(20, xs, N(1)), kVal);
  EXPECT_EQ(aggregate_values_k(0, xs, T("x")), kVal);
}

TEST(StatAggregate, KindsWithK) {
  const std::vector<Value> xs = {N(3), N(1), N(4), N(2)};
  struct KCase {
    std::uint32_t kind;
    Value k;
    Value want;
  };
  const std::vector<KCase> cases = {
      {14, T(" 2 "), N(3)}, {14, B(true), N(4)}, {14, A(1, 2, {N(3), N(4)}), N(2)},
      {14, Value(), kNum},  {15, N(1.5), N(2)},  {15, N(5), kNum},
      {16, N(0.5), N(2.5)}, {16, N(1.5), kNum},  {17, N(4.5), N(4)},
      {17, N(1), N(1.75)},  {17, N(-1), kNum},   {18, N(0.25), N(1.25)},
      {18, N(1), kNum},     {19, N(0.9), kNum},  {19, N(3), N(3.75)},
      {19, N(4), kNum},
  };
  for (const KCase& c : cases) {
    EXPECT_EQ(aggregate_values_k(c.kind, xs, c.k), c.want)
        << "kind " << c.kind << " k " << c.k.display();
  }
  EXPECT_EQ(aggregate_values_k(16, {}, N(0.5)), kNum);
  EXPECT_EQ(aggregate_values_k(19, {}, N(2)), kNum);
}

}  // namespace
}  // namespace tabrix::functions
