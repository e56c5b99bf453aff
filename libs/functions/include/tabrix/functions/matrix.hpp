#pragma once
// The matrix functions MMULT, MDETERM, MINVERSE and MUNIT over dense doubles. Work and
// memory of every call are bounded before anything is allocated.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::math {

namespace matrix {

// MMULT's result cells and multiply-adds; MDETERM's and MINVERSE's rows.
inline constexpr std::size_t kMaxProductCells = 10'000'000;
inline constexpr std::size_t kMaxProductWork = 2'000'000'000;
inline constexpr std::size_t kMaxSquareRows = 2'000;
// MUNIT's dimension (its square is held to kMaxProductCells as well).
inline constexpr std::size_t kMaxUnitDimension = 16'384;

// A numeric matrix, row-major.
struct Matrix {
  std::size_t rows = 0;
  std::size_t cols = 0;
  std::vector<double> data;

  double& at(std::size_t r, std::size_t c) noexcept { return data[r * cols + c]; }
  double at(std::size_t r, std::size_t c) const noexcept { return data[r * cols + c]; }
};

// An argument as a matrix (a single value as 1x1). The first element that is no number
// decides: an error value is that error, anything else #VALUE! (texts are not read as
// numbers here).
std::expected<Matrix, core::CellError> matrix(const Arg& arg);

// The result array: finite numbers as they are (-0 as 0), infinities and NaN as #NUM!.
util::Outcome to_value_array(std::size_t rows, std::size_t cols, const std::vector<double>& xs);

// C = A·B in the order of a row-by-row product: for each row of A and each of its
// non-zero elements x in column order, row i of B times x is added to the row of C (one
// multiplication, then one addition). `c` must hold m·n zeros on entry.
void multiply_into(const double* a, const double* b, double* c, std::size_t m, std::size_t k,
                   std::size_t n) noexcept;

util::Outcome mmult(std::span<const Arg> args);
std::expected<double, core::CellError> mdeterm(std::span<const Arg> args);
util::Outcome minverse(std::span<const Arg> args);
util::Outcome munit(std::span<const Arg> args);

}  // namespace matrix

core::Value mmult_fn(std::span<const Arg> args, Ctx& ctx);
core::Value mdeterm_fn(std::span<const Arg> args, Ctx& ctx);
core::Value minverse_fn(std::span<const Arg> args, Ctx& ctx);
core::Value munit_fn(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::math
