#pragma once
// Shared pieces of the row lists: parameter-kind lists with static storage and the
// stand-in for rows whose family is not written yet.

#include <cstdint>
#include <span>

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

}  // namespace tabrix::functions::rows_detail
