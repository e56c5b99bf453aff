// Statistics rows: means, spreads, order statistics and ranks.

#include "rows_common.hpp"

namespace tabrix::functions::stat {

std::span<const rows_detail::Binding> aggregate_bindings() { return {}; }

}  // namespace tabrix::functions::stat
