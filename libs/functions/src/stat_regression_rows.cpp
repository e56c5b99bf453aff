// Statistics rows: paired statistics, fits and forecasts.

#include "rows_common.hpp"

namespace tabrix::functions::stat {

std::span<const rows_detail::Binding> regression_bindings() { return {}; }

}  // namespace tabrix::functions::stat
