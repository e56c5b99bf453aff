#pragma once
// Shared pieces of the row lists: parameter-kind lists with static storage and the
// stand-in for rows whose family is not written yet.

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::rows_detail {

inline constexpr std::uint8_t K0[] = {0};
inline constexpr std::uint8_t K1[] = {1};
inline constexpr std::uint8_t K01[] = {0, 1};
inline constexpr std::uint8_t K010[] = {0, 1, 0};
inline constexpr std::uint8_t K001[] = {0, 0, 1};
inline constexpr std::uint8_t K100[] = {1, 0, 0};
inline constexpr std::uint8_t K101[] = {1, 0, 1};
inline constexpr std::uint8_t K1110[] = {1, 1, 1, 0};
inline constexpr std::uint8_t K10[] = {1, 0};
inline constexpr std::uint8_t K0111[] = {0, 1, 1, 1};

// A function whose family is not part of this build yet answers as an unknown function.
core::Value unavailable(std::span<const Arg> args, Ctx& ctx);

// A complete row of such a function: listed, counted and parsed like any other.
inline FunctionSpec pending_row(std::string_view name, std::span<const std::uint8_t> kinds,
                                std::string_view syntax, std::string_view description,
                                std::size_t min, std::size_t max, Category cat,
                                bool is_volatile = false) {
  return FunctionSpec{name, kinds, {},          syntax, description,
                      min,  max,   unavailable, cat,    is_volatile};
}

// An implementation written apart from its list, plugged into the row of that name.
struct Binding {
  std::string_view name;
  Impl impl;
};

// Sets the implementation of each named row. A name that names no row of the list is a
// programming error and throws std::logic_error, so a misspelt binding fails every test.
void bind(std::vector<FunctionSpec>& rows, std::span<const Binding> impls);

}  // namespace tabrix::functions::rows_detail

namespace tabrix::functions::stat {
// The statistics list's implementations, by family; each list is bound into the rows in
// order, so a later list may replace an earlier binding.
std::span<const rows_detail::Binding> aggregate_bindings();     // means, spreads, order, ranks
std::span<const rows_detail::Binding> distribution_bindings();  // distributions and tests
std::span<const rows_detail::Binding> regression_bindings();    // pairs, fits, forecasts
}  // namespace tabrix::functions::stat
