#pragma once
// Order statistics: positional selection over lists of numbers (k-th values, interpolated
// positions, medians), modes, and the worksheet functions MEDIAN, the MODE family, LARGE,
// SMALL, the PERCENTILE and QUARTILE families and TRIMMEAN.
//
// The list helpers own their list and may reorder it in place. Order is the total order
// of doubles (−0 before +0, NaN after +∞), which keeps selection well defined whatever a
// computed array holds. No helper sorts fully: a list that is already ascending or
// descending is answered by a scan, any other by a partial reorder around the position.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::stat::descriptive {

using Number = std::expected<double, core::CellError>;

// The k-th largest (`largest`) or k-th smallest value, k rounded up: k not a number, below
// 1 or beyond the count: #NUM!.
Number kth(std::span<double> values, bool largest, double k);
// The value at the fractional zero-based position x of the ascending order, interpolated
// linearly between its neighbours; a position past the end (or not a number): #NUM!.
Number interp(std::span<double> values, double x);
// The median; no values: #NUM!.
Number median(std::span<double> values);
// The most frequent values, in order of first occurrence; empty when no value repeats.
// Values are the same when their bits are (−0 counting as +0).
std::vector<double> modes(std::span<const double> values);
// The numbers of the MODE family's arguments: numbers taken, texts and logicals skipped
// (in arrays and as arguments), an empty argument #VALUE!, the first error met returned.
std::expected<std::vector<double>, core::CellError> mode_numbers(std::span<const Arg> args);

// PERCENTILE.INC (`exclusive` false) and PERCENTILE.EXC of a list at k.
Number percentile(std::span<double> values, double k, bool exclusive);
// QUARTILE.INC (`exclusive` false) and QUARTILE.EXC of a list, quart truncated.
Number quartile(std::span<double> values, double quart, bool exclusive);

// ---- worksheet functions -----------------------------------------------------------------

core::Value median_fn(std::span<const Arg> args, Ctx& ctx);
// MODE, MODE.SNGL
core::Value mode_sngl(std::span<const Arg> args, Ctx& ctx);
core::Value mode_mult(std::span<const Arg> args, Ctx& ctx);
core::Value large(std::span<const Arg> args, Ctx& ctx);
core::Value small(std::span<const Arg> args, Ctx& ctx);
// PERCENTILE, PERCENTILE.INC
core::Value percentile_inc(std::span<const Arg> args, Ctx& ctx);
core::Value percentile_exc(std::span<const Arg> args, Ctx& ctx);
// QUARTILE, QUARTILE.INC
core::Value quartile_inc(std::span<const Arg> args, Ctx& ctx);
core::Value quartile_exc(std::span<const Arg> args, Ctx& ctx);
core::Value trimmean(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::stat::descriptive
