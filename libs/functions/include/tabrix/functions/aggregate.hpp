#pragma once
// The aggregate kinds of SUBTOTAL and AGGREGATE. The formula evaluator decides which cells
// take part (hidden rows, nested subtotals, ignored errors) and hands the values here with
// the kind number: 1 to 19, or 101 to 111 for 1 to 11.
//
//   1 AVERAGE   2 COUNT    3 COUNTA   4 MAX      5 MIN            6 PRODUCT   7 STDEV.S
//   8 STDEV.P   9 SUM     10 VAR.S   11 VAR.P   12 MEDIAN       13 MODE.SNGL
//  14 LARGE    15 SMALL   16 PERCENTILE.INC     17 QUARTILE.INC  18 PERCENTILE.EXC
//  19 QUARTILE.EXC (14 to 19 take k)
//
// Only numbers take part; texts and logicals count only for COUNTA and are never read as
// numbers; an error value among the values is the result.

#include <cstdint>
#include <expected>
#include <span>

#include "tabrix/core/value.hpp"

namespace tabrix::functions::stat::descriptive {

// The aggregate of a kind over the values (arrays walked row-major); `k` is the second
// operand of kinds 14 to 19, nullptr when there is none. Not finished.
std::expected<double, core::CellError> aggregate_impl(std::uint32_t kind,
                                                      std::span<const core::Value> values,
                                                      const core::Value* k);

// The kinds without a second operand, finished.
core::Value aggregate_values(std::uint32_t kind, std::span<const core::Value> values);
// The kinds that take k, finished.
core::Value aggregate_values_k(std::uint32_t kind, std::span<const core::Value> values,
                               const core::Value& k);

}  // namespace tabrix::functions::stat::descriptive
