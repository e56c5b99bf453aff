// Sort keys and key rows of the sorting and grouping functions.

#include "tabrix/functions/sort_order.hpp"

#include <cmath>

namespace tabrix::functions::sort_order {

namespace {

using core::Ordering;
using core::Value;

Ordering reversed(Ordering o) noexcept {
  return static_cast<Ordering>(-static_cast<int>(o));
}

// Exact comparison of two numbers. A NaN has no place among the others; letting it tie with
// everything would make 1 and 2 each tie with it while 1 < 2, which no sort may be given, so
// it sorts after every other number and ties only with another NaN.
Ordering compare_numbers_exactly(double a, double b) noexcept {
  const bool a_nan = std::isnan(a);
  const bool b_nan = std::isnan(b);
  if (a_nan || b_nan) {
    if (a_nan == b_nan) return Ordering::Equal;
    return a_nan ? Ordering::Greater : Ordering::Less;
  }
  if (a < b) return Ordering::Less;
  if (a > b) return Ordering::Greater;
  return Ordering::Equal;
}

const Value& at_or_empty(std::span<const Value> row, std::size_t i) noexcept {
  static const Value kEmpty;
  return i < row.size() ? row[i] : kEmpty;
}

// Key rows with the direction of position i given by `direction_of(i)`, over `count`
// positions.
template <class DirectionOf>
Ordering compare_keys(std::span<const Value> a, std::span<const Value> b, std::size_t count,
                      DirectionOf&& direction_of) noexcept {
  for (std::size_t i = 0; i < count; ++i) {
    if (i >= a.size() || i >= b.size()) continue;
    const Ordering o = compare_values(a[i], b[i], direction_of(i));
    if (o != Ordering::Equal) return o;
  }
  return Ordering::Equal;
}

}  // namespace

Ordering compare_values(const Value& a, const Value& b, Direction direction) noexcept {
  if (a.is_empty() || b.is_empty()) {
    if (a.is_empty() && b.is_empty()) return Ordering::Equal;
    return a.is_empty() ? Ordering::Greater : Ordering::Less;
  }
  Ordering o;
  if (a.is_number() && b.is_number()) {
    o = compare_numbers_exactly(a.as_number(), b.as_number());
  } else if (a.is_error() && b.is_error()) {
    o = Ordering::Equal;
  } else {
    o = core::compare(a, b);
  }
  return direction < 0 ? reversed(o) : o;
}

Ordering compare_rows(std::span<const Value> a, std::span<const Value> b,
                      std::span<const Direction> directions) noexcept {
  return compare_keys(a, b, directions.size(), [&](std::size_t i) { return directions[i]; });
}

Ordering compare_at(std::span<const Value> a, std::span<const Value> b, std::size_t position,
                    Direction direction) noexcept {
  return compare_values(at_or_empty(a, position), at_or_empty(b, position), direction);
}

Ordering compare_at_then_keys(std::span<const Value> a, std::span<const Value> b,
                              std::size_t position, Direction direction,
                              std::size_t key_width) noexcept {
  // Position 0 names no key: both rows read an empty value there and tie.
  if (position > 0) {
    const Ordering o = compare_at(a, b, position - 1, direction);
    if (o != Ordering::Equal) return o;
  }
  return compare_keys(a, b, key_width, [](std::size_t) { return Direction{0}; });
}

}  // namespace tabrix::functions::sort_order
