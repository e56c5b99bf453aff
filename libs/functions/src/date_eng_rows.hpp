#pragma once
// The date and engineering rows, which the registry builder writes itself rather than
// taking from a family's list.

#include <vector>

#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::registry {

// The 25 date and time rows, DATE to YEARFRAC, in registry order.
std::vector<FunctionSpec> date_rows();
// The 54 engineering rows, BIN2DEC to BESSELK, in registry order.
std::vector<FunctionSpec> engineering_rows();

}  // namespace tabrix::functions::registry
