#pragma once
// The logical and information functions, the web helpers ENCODEURL and FILTERXML, and the
// cube functions.

#include <expected>
#include <span>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::info {

// The 37 rows of the information list, in registry order; a fresh list on every call.
std::vector<FunctionSpec> specs();

// The truth values AND, OR and XOR judge: numbers and logicals (in arrays too), direct
// empties and texts by their truth value; texts and empties read from references or
// inside arrays are skipped. The first error ends the walk; nothing to judge is #VALUE!.
std::expected<std::vector<bool>, core::CellError> logicals(std::span<const Arg> args);

// 0 or 1: the parity of the whole part of the first argument (a logical is #VALUE!, a
// magnitude beyond 2^53 #NUM!).
std::expected<double, core::CellError> parity(std::span<const Arg> args);

// The code ERROR.TYPE gives an error kind (1 to 11, 14, 15).
int error_type_code(core::CellError e) noexcept;

}  // namespace tabrix::functions::info
