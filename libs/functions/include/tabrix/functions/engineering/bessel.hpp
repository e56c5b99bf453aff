#pragma once
// The Bessel functions I_n, J_n, K_n and Y_n of a real x and a whole order n (truncated; 0
// to 100,000, else #NUM!). Each method and its constants are fixed so results agree to the
// last digits wherever they are computed; the work of one call is bounded by those
// constants (at most a few million elementary evaluations).

#include <expected>
#include <span>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::engineering {

// Arguments (x, n); x is read first, so its error wins.
std::expected<double, core::CellError> besseli(std::span<const Arg> args);
std::expected<double, core::CellError> besselj(std::span<const Arg> args);
std::expected<double, core::CellError> besselk(std::span<const Arg> args);
std::expected<double, core::CellError> bessely(std::span<const Arg> args);

}  // namespace tabrix::functions::engineering
