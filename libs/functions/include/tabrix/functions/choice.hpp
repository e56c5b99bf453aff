#pragma once
// The conditional functions IF, IFS, IFERROR, IFNA, SWITCH and CHOOSE as registry rows, and
// the driver that repeats their bodies over array arguments.
//
// Every argument arrives evaluated: the formula evaluator short-circuits these names itself
// and calls the rows only for array controls and unusual argument counts.

#include <cstddef>
#include <expected>
#include <span>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::info {

// Whether an array at this argument position makes the driver repeat the body.
using Controls = bool (*)(std::size_t position) noexcept;
// A body picks one of its argument values (or fails).
using Body = std::expected<core::Value, core::CellError> (*)(std::span<const core::Value> values);

// Runs `body` once when no controlling argument is an array (an empty result then reads as
// 0); otherwise once per cell of the broadcast shape of all array arguments, each array
// giving its element there (a dimension of 1 repeats, beyond a shorter array's end #N/A),
// and returns the array of the results, errors kept in their cells. A shape beyond
// 10,000,000 cells is #NUM!.
std::expected<core::Value, core::CellError> drive(std::span<const Arg> args, Controls controls,
                                                  Body body);

// The six rows' implementations.
core::Value if_fn(std::span<const Arg> args, Ctx& ctx);
core::Value ifs_fn(std::span<const Arg> args, Ctx& ctx);
core::Value iferror_fn(std::span<const Arg> args, Ctx& ctx);
core::Value ifna_fn(std::span<const Arg> args, Ctx& ctx);
core::Value switch_fn(std::span<const Arg> args, Ctx& ctx);
core::Value choose_fn(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::info
