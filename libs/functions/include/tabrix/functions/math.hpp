#pragma once
// The math and trigonometry functions: the row list and the sums and products.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::math {

// The 87 rows of the math list, in registry order; a fresh list on every call.
std::vector<FunctionSpec> specs();

namespace detail {
constexpr std::array<std::uint8_t, 256> ifs_kinds(bool sum_first) {
  std::array<std::uint8_t, 256> k{};
  for (std::size_t i = 0; i < k.size(); ++i) {
    // SUMIFS and its kin: the target range, then (range, criterion) pairs. COUNTIFS: the
    // pairs alone. Ranges are taken whole, criteria lift.
    std::size_t j = sum_first ? i + 1 : i;
    k[i] = (sum_first && i == 0) ? 0 : static_cast<std::uint8_t>(j % 2);
  }
  return k;
}
}  // namespace detail

// Parameter kinds of SUMIFS, AVERAGEIFS, MAXIFS and MINIFS: 0, 0, then 1, 0 alternating.
inline constexpr std::array<std::uint8_t, 256> SUMIFS_SCAL = detail::ifs_kinds(true);
// Parameter kinds of COUNTIFS: 0, 1 alternating.
inline constexpr std::array<std::uint8_t, 256> COUNTIFS_SCAL = detail::ifs_kinds(false);

// The sum over paired elements of two arrays of equal size (shapes may differ), term(x, y)
// for each position where both are numbers: fewer than two arguments #VALUE!, different
// sizes #N/A, an error in either (first array first) that error, no numeric pair #DIV/0!.
std::expected<double, core::CellError> pair_sum(std::span<const Arg> args,
                                                double (*term)(double x, double y));

// The implementations of the sums and products.
core::Value sum(std::span<const Arg> args, Ctx& ctx);
core::Value percentof(std::span<const Arg> args, Ctx& ctx);
core::Value sumsq(std::span<const Arg> args, Ctx& ctx);
core::Value sumproduct(std::span<const Arg> args, Ctx& ctx);
core::Value sumx2my2(std::span<const Arg> args, Ctx& ctx);
core::Value sumx2py2(std::span<const Arg> args, Ctx& ctx);
core::Value sumxmy2(std::span<const Arg> args, Ctx& ctx);
core::Value product(std::span<const Arg> args, Ctx& ctx);
core::Value seriessum(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::math
