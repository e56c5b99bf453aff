#pragma once
// The total order of doubles that the statistics functions sort and select by: −NaN, −∞,
// the negatives, −0, +0, the positives, +∞, NaN. Unlike `<` it is a strict weak order
// whatever a computed array holds, so sorting and selection stay well defined.

#include <bit>
#include <cstdint>

namespace tabrix::functions::stat {

// A signed integer that orders like the double's position in the total order.
inline std::int64_t order_key(double x) noexcept {
  const auto b = std::bit_cast<std::int64_t>(x);
  return b ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(b >> 63) >> 1);
}

inline bool total_less(double a, double b) noexcept {
  return order_key(a) < order_key(b);
}

// The same order with −0 and +0 as one value, for searches that compare numbers exactly:
// adding +0 turns −0 into +0 and leaves every other value as it is.
inline std::int64_t value_key(double x) noexcept {
  return order_key(x + 0.0);
}

}  // namespace tabrix::functions::stat
