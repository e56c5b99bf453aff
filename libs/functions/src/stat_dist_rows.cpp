// Statistics rows: distribution functions and tests.

#include "rows_common.hpp"

namespace tabrix::functions::stat {

std::span<const rows_detail::Binding> distribution_bindings() { return {}; }

}  // namespace tabrix::functions::stat
