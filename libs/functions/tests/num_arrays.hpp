#pragma once
// Number arrays for function tests: a row or a column of numbers.

#include <vector>

#include "fn_ctx.hpp"

namespace tabrix::functions::testing {

inline Value row(const std::vector<double>& xs) {
  std::vector<Value> v;
  for (double x : xs) v.push_back(N(x));
  const std::size_t n = v.size();
  return A(1, n, std::move(v));
}

inline Value col(const std::vector<double>& xs) {
  std::vector<Value> v;
  for (double x : xs) v.push_back(N(x));
  const std::size_t n = v.size();
  return A(n, 1, std::move(v));
}

}  // namespace tabrix::functions::testing
