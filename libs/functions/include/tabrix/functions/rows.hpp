#pragma once
// The row lists of the statistics, forecast, external-data, text, lookup, dynamic-array,
// financial and database families. Each row carries its full description; a family's
// implementations plug into its list as they are written.

#include <vector>

#include "tabrix/functions/registry.hpp"

namespace tabrix::functions {

namespace stat {
// The 137 rows of the statistics list, in registry order; a fresh list on every call.
std::vector<FunctionSpec> specs();
}  // namespace stat

namespace ets {
// The 4 forecast rows, FORECAST.ETS to FORECAST.ETS.STAT, in registry order.
std::vector<FunctionSpec> specs();
}  // namespace ets

namespace external {
// The 5 rows of the external-data list, in registry order.
std::vector<FunctionSpec> specs();
}  // namespace external

namespace text {
// The 48 rows of the text list, CONCATENATE to PHONETIC, in registry order.
std::vector<FunctionSpec> specs();
}  // namespace text

// The lookup family's namespace is plural: `lookup` is the registry's name lookup.
namespace lookups {
// The 11 rows of the lookup list, in registry order.
std::vector<FunctionSpec> specs();
}  // namespace lookups

namespace dynamic {
// The 19 dynamic-array rows, FILTER to PIVOTBY, in registry order.
std::vector<FunctionSpec> specs();
}  // namespace dynamic

namespace financial {
// The 56 financial rows, PMT to EUROCONVERT, in registry order.
std::vector<FunctionSpec> specs();
}  // namespace financial

namespace database {
// The 12 rows of the database list, in registry order.
std::vector<FunctionSpec> specs();
}  // namespace database

}  // namespace tabrix::functions
