#include "tabrix/core/arith.hpp"

#include <cmath>

namespace tabrix::core {

double sum_snapped(std::span<const double> values) noexcept {
  if (values.empty()) return 0;
  double s = 0;
  for (std::size_t i = 0; i + 1 < values.size(); ++i) s += values[i];
  double v = values.back();
  double r = s + v;
  bool opposite = (s > 0 && v < 0) || (s < 0 && v > 0);
  // The snapping bound is 2^(e - 49) for the largest power of two 2^e not above |s|; a
  // subnormal running sum has no bound, so nothing snaps.
  if (opposite && std::isnormal(s) && std::fabs(r) < std::ldexp(1.0, std::ilogb(s) - 49)) return 0;
  return r;
}

}  // namespace tabrix::core
