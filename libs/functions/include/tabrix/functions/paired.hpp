#pragma once
// Statistics over two arguments walked side by side: the pairing shared with the
// regression functions and the paired t test, and the sums of deviations they rest on.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::stat::descriptive {

// Two lists of equal length: position k of `a` and of `b` came from the same position of
// their arguments.
struct Pairs {
  std::vector<double> a;
  std::vector<double> b;
};

// Arguments i and j as arrays of the same element count (the shapes may differ; a single
// value is one element), walked row-major. An error element is the result (argument i's
// before argument j's at the same position); positions where both are numbers are kept,
// any other position (a text, a logical or an empty on either side) is dropped.
// A position beyond the arguments is #VALUE!, different element counts #N/A.
std::expected<Pairs, core::CellError> arg_pairs(std::span<const Arg> args, std::size_t i,
                                                std::size_t j);

// The two-pass sums of a pairing: the means first, then the centred sums in one pass.
// Every sum runs in list order from -0.
struct Deviations {
  double n = 0;
  double mean_a = 0;
  double mean_b = 0;
  double saa = 0;  // sum of (a - mean_a)^2
  double sbb = 0;  // sum of (b - mean_b)^2
  double sab = 0;  // sum of (a - mean_a)(b - mean_b)
};
// The pairing must not be empty.
Deviations deviations(const Pairs& p) noexcept;

// PROB: the probability mass of prob_range (argument 1) whose x_range values (argument 0)
// lie between lower_limit and upper_limit (lower_limit alone when the fourth argument is not
// given). A probability outside (0, 1], no pairs, or a total further than 1e-7 from 1 is
// #NUM!.
std::expected<double, core::CellError> prob(std::span<const Arg> args);

// The rows' implementations (CORREL and PEARSON share one).
core::Value correl(std::span<const Arg> args, Ctx& ctx);
core::Value rsq(std::span<const Arg> args, Ctx& ctx);
core::Value slope(std::span<const Arg> args, Ctx& ctx);
core::Value intercept(std::span<const Arg> args, Ctx& ctx);
core::Value prob_fn(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::stat::descriptive
