#pragma once
// What a registry row promises a caller before any implementation runs: its syntax text,
// argument counts and parameter kinds, checked from a table.

#include <gtest/gtest.h>

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::testing {

struct RowShape {
  std::string_view name;
  std::string_view syntax;
  std::size_t min, max;
  std::vector<int> kinds;
  std::vector<int> value_kinds;
};

inline void expect_row_shapes(std::span<const RowShape> cases) {
  for (const RowShape& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    const FunctionSpec* row = lookup(c.name);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->syntax, c.syntax);
    EXPECT_EQ(row->min_args, c.min);
    EXPECT_EQ(row->max_args, c.max);
    EXPECT_EQ(std::vector<int>(row->kinds.begin(), row->kinds.end()), c.kinds);
    EXPECT_EQ(std::vector<int>(row->value_kinds.begin(), row->value_kinds.end()), c.value_kinds);
  }
}

}  // namespace tabrix::functions::testing
