#pragma once
// Tables of worksheet calls: each row names a function, its
// arguments and the value it must give (exactly, or within a relative tolerance).

#include <gtest/gtest.h>

#include <cmath>
#include <string_view>
#include <vector>

#include "fn_ctx.hpp"

namespace tabrix::functions::testing {

inline const Value kNum = E(CellError::Num);
inline const Value kVal = E(CellError::Value);
inline const Value kDiv = E(CellError::Div0);
inline const Value kNA = E(CellError::NA);

struct Case {
  std::string_view name;
  std::vector<Arg> args;
  Value want;
};

inline void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    Value got = run(c.name, c.args);
    EXPECT_EQ(got, c.want) << c.name << " gave " << got.display() << ", want " << c.want.display();
  }
}

struct Near {
  std::string_view name;
  std::vector<Arg> args;
  double want;
};

inline void check_near(const std::vector<Near>& cases, double tol = 1e-14) {
  for (const Near& c : cases) {
    Value got = run(c.name, c.args);
    ASSERT_TRUE(got.is_number()) << c.name << " gave " << got.display();
    EXPECT_NEAR(got.as_number(), c.want, tol * std::fabs(c.want)) << c.name;
  }
}

// A row of numbers, and the same read from a range reference.
inline Value row(std::vector<double> xs) {
  std::vector<Value> v;
  for (double x : xs) v.push_back(N(x));
  const std::size_t n = v.size();
  return A(1, n, std::move(v));
}
inline Arg range(std::vector<double> xs) {
  return ref(row(std::move(xs)));
}

}  // namespace tabrix::functions::testing
