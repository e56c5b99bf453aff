#pragma once
// Calling a registry row: the argument-count check, the refusal of multi-cell references
// where single values are wanted, and the element-wise lifting of scalar parameters over
// arrays.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions {

// The entry for callers that leave the argument count to the row: more than 255
// arguments, or a count outside the row's bounds, give #VALUE!; otherwise `call_lifted`.
core::Value call(const FunctionSpec& entry, std::span<const Arg> args, Ctx& ctx);

// Calls the row by name (found as `lookup` finds it); an unknown name gives #NAME?.
core::Value call(std::string_view name, std::span<const Arg> args, Ctx& ctx);

namespace lift {

// No lifted or built array holds more cells than this.
inline constexpr std::size_t kMaxCells = 10'000'000;
// A lifted lookup function compares at most this many cells in all.
inline constexpr std::size_t kMaxLookupCells = 500'000'000;
// The element calls of one lifted call build at most this many cells in all (a value that
// is not an array counts as one): the shape limit alone lets every element build an array
// of its own, so a small lifted shape could still build billions of cells.
inline constexpr std::size_t kMaxBuiltCells = 16'000'000;

// For callers that check the count themselves. Arguments from multi-cell references given
// to parameters of value kind 1 become #VALUE!; then, when some scalar-kind argument is an
// array, the implementation runs once per element of the broadcast shape (a dimension of 1
// repeats; beyond a shorter array's end the argument is #N/A) and the results form an
// array, each call contributing its top-left value. A 1x1 shape gives the plain value.
// Shapes beyond `kMaxCells` (or the lookup budget) give #NUM! without calling. Once the
// element calls have built more than `kMaxBuiltCells` cells the call gives #NUM! without
// calling the next element; a cancelled token on the calling thread (checked between
// elements) gives #VALUE!, as an evaluation cut short does.
core::Value call_lifted(const FunctionSpec& entry, std::span<const Arg> args, Ctx& ctx);

// The value kinds the registry gives the row of that name (exact, case-sensitive); empty
// for names without an entry.
std::span<const std::uint8_t> value_args(std::string_view name) noexcept;

}  // namespace lift
}  // namespace tabrix::functions
