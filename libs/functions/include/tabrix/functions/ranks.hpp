#pragma once
// Placing a value within a data set and counting a data set into bins: RANK, RANK.EQ and
// RANK.AVG, the PERCENTRANK family and FREQUENCY. Values compare exactly (no rounding to
// fifteen digits).

#include <span>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::stat::descriptive {

// RANK, RANK.EQ (`average` false: ties share the top rank) and RANK.AVG (ties get the
// average rank); descending unless the order argument is non-zero. Finished.
core::Value rank_impl(std::span<const Arg> args, bool average);
// PERCENTRANK, PERCENTRANK.INC (`exclusive` false) and PERCENTRANK.EXC. Finished.
core::Value percentrank_impl(std::span<const Arg> args, bool exclusive);

// ---- worksheet functions -----------------------------------------------------------------

// RANK, RANK.EQ
core::Value rank_eq(std::span<const Arg> args, Ctx& ctx);
core::Value rank_avg(std::span<const Arg> args, Ctx& ctx);
// PERCENTRANK, PERCENTRANK.INC
core::Value percentrank_inc(std::span<const Arg> args, Ctx& ctx);
core::Value percentrank_exc(std::span<const Arg> args, Ctx& ctx);
// The counts of the data in each bin (bins are inclusive upper limits, in their argument
// order), then the count above every bin, as a column.
core::Value frequency(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::stat::descriptive
