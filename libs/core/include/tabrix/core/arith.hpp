#pragma once
// Summation for the aggregate functions.

#include <span>

namespace tabrix::core {

// The sum of the values added one by one from the first, except that a last addend which
// cancels the running sum down to rounding noise (below eight units in the last place of the
// running sum) gives exactly 0: 0.1 + 0.2 - 0.3 is 0, not 5.55e-17. Only the last addend is
// tested. No values give 0.
double sum_snapped(std::span<const double> values) noexcept;

}  // namespace tabrix::core
