#pragma once
// The date and engineering rows, which the registry builder writes itself rather than
// taking from a family's list.

#include <vector>

#include "rows_common.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::registry {

// The 25 date and time rows, DATE to YEARFRAC, in registry order.
std::vector<FunctionSpec> date_rows();
// The 54 engineering rows, BIN2DEC to BESSELK, in registry order.
std::vector<FunctionSpec> engineering_rows();

// Implementations bound into those rows by name.
std::span<const rows_detail::Binding> date_bindings();
std::span<const rows_detail::Binding> engineering_bindings();
// Base conversions from text, bitwise, error and one-operand complex functions.
std::span<const rows_detail::Binding> engineering_wrapper_bindings();

}  // namespace tabrix::functions::registry
