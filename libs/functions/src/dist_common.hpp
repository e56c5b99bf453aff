#pragma once
// Helpers shared by the distribution evaluators: the first read error in argument order,
// the result rule (not finite: #NUM!, −0: +0) and the truncation of counts.

#include <cmath>
#include <expected>
#include <optional>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/distributions.hpp"

namespace tabrix::functions::stat::distributions::detail {

using core::CellError;

inline std::unexpected<CellError> fail(CellError e) {
  return std::unexpected(e);
}
inline std::unexpected<CellError> num_error() {
  return std::unexpected(CellError::Num);
}

// The first of the arguments, in order, that holds a reader's error.
template <class... T>
std::optional<CellError> first_error(const std::expected<T, CellError>&... args) {
  std::optional<CellError> e;
  const auto visit = [&e](const auto& a) {
    if (!e && !a.has_value()) e = a.error();
  };
  (visit(args), ...);
  return e;
}

// The same for an optional argument: an absent one holds no error.
template <class T>
std::optional<CellError> first_error(const std::optional<std::expected<T, CellError>>& arg) {
  if (arg && !arg->has_value()) return arg->error();
  return std::nullopt;
}

// The evaluators' last step.
inline Result done(double v) {
  if (!std::isfinite(v)) return num_error();
  return v == 0.0 ? 0.0 : v;
}

// Counts and degrees of freedom are read truncated toward zero.
inline double count(double v) {
  return std::trunc(v);
}

}  // namespace tabrix::functions::stat::distributions::detail
