#pragma once
// The row lists of the statistics, external-data, lookup and database families. Each row carries
// its full description; a family's implementations plug into its list as they are written.

#include <vector>

#include "tabrix/functions/registry.hpp"

namespace tabrix::functions {

namespace stat {
// The 137 rows of the statistics list, in registry order; a fresh list on every call.
std::vector<FunctionSpec> specs();
}  // namespace stat

namespace external {
// The 5 rows of the external-data list, in registry order.
std::vector<FunctionSpec> specs();
}  // namespace external

// The lookup family's namespace is plural: `lookup` is the registry's name lookup.
namespace lookups {
// The 11 rows of the lookup list, in registry order.
std::vector<FunctionSpec> specs();
}  // namespace lookups

namespace database {
// The 12 rows of the database list, in registry order.
std::vector<FunctionSpec> specs();
}  // namespace database

}  // namespace tabrix::functions
