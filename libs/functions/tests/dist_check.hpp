#pragma once
// Tables of distribution results for the distribution tests: results near a reference,
// exact results (never −0) and errors.

#include <gtest/gtest.h>

#include <cmath>
#include <expected>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/distributions.hpp"

namespace tabrix::functions::dist_check {

namespace dist = stat::distributions;
using core::CellError;
using dist::Result;

inline const auto kValue = std::unexpected(CellError::Value);
inline const auto kNA = std::unexpected(CellError::NA);

struct Near {
  const char* what;
  Result got;
  double want;
  double tol;  // relative
};

struct Fails {
  const char* what;
  Result got;
  CellError want;
};

struct Exact {
  const char* what;
  Result got;
  double want;
};

inline void check(const std::vector<Near>& cases) {
  for (const auto& c : cases) {
    ASSERT_TRUE(c.got.has_value()) << c.what;
    const double err = c.want == 0.0 ? std::fabs(*c.got) : std::fabs((*c.got - c.want) / c.want);
    EXPECT_LE(err, c.tol) << c.what << ": got " << *c.got << ", want " << c.want;
  }
}

inline void check(const std::vector<Fails>& cases) {
  for (const auto& c : cases) {
    ASSERT_FALSE(c.got.has_value()) << c.what << " gave " << *c.got;
    EXPECT_EQ(c.got.error(), c.want) << c.what;
  }
}

inline void check(const std::vector<Exact>& cases) {
  for (const auto& c : cases) {
    ASSERT_TRUE(c.got.has_value()) << c.what;
    EXPECT_EQ(*c.got, c.want) << c.what;
    EXPECT_FALSE(std::signbit(*c.got)) << c.what << " is -0";
  }
}

}  // namespace tabrix::functions::dist_check
