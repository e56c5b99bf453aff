#pragma once
// Argument rules every securities function shares, and the month steps of their schedules.

#include <cmath>
#include <cstdint>
#include <expected>
#include <span>

#include "tabrix/core/date.hpp"
#include "tabrix/functions/day_count.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::financial::securities {

using core::CellError;
using core::DateSystem;
using Num = std::expected<double, CellError>;

inline std::unexpected<CellError> num_error() {
  return std::unexpected(CellError::Num);
}

// A date argument: truncated, within 0 .. 31 December 9999 of the 1900 system.
inline Num date_arg(std::span<const Arg> args, std::size_t i) {
  auto x = util::num(args, i);
  if (!x) return x;
  const double t = std::trunc(*x);
  if (!(t >= 0 && t <= 2'958'465)) return num_error();
  return t;
}

// A non-finite result is #NUM!; -0 becomes 0.
inline Num result(double x) {
  if (!std::isfinite(x)) return num_error();
  return x == 0 ? 0.0 : x;
}

// Dates k steps of `step` months from an anchor, on the anchor's day (clamped to the month)
// or on month ends when the anchor is a month's last day.
class MonthSteps {
 public:
  static std::expected<MonthSteps, CellError> from(DateSystem system, double anchor, int step) {
    const auto p = core::datetime_from_serial(system, anchor);
    if (!p) return num_error();
    MonthSteps s;
    s.system_ = system;
    s.year_ = p->year;
    s.month_ = p->month;
    s.day_ = p->day == 0 ? 1 : p->day;
    s.eom_ = p->day == core::days_in_month(p->year, p->month);
    s.step_ = step;
    return s;
  }
  Num at(std::int64_t k) const {
    return day_count::shift_months(system_, year_, month_, day_, k * step_, eom_);
  }

 private:
  DateSystem system_ = DateSystem::D1900;
  std::int32_t year_ = 0;
  std::uint32_t month_ = 0;
  std::uint32_t day_ = 0;
  bool eom_ = false;
  int step_ = 12;
};

// Bracketing and bisection for a yield: `price(y)` falls as y rises.
template <class Price>
Num solve_yield(Price price, double target, double frequency) {
  double hi = 1.0;
  for (int i = 0; i < 60 && price(hi) > target; ++i) hi *= 2;
  double lo = -0.999999 * frequency;
  if (price(lo) - target < 0 || price(hi) - target > 0) return num_error();
  for (int i = 0; i < 200; ++i) {
    const double mid = (lo + hi) * 0.5;
    if (price(mid) > target) {
      lo = mid;
    } else {
      hi = mid;
    }
  }
  return result((lo + hi) * 0.5);
}

}  // namespace tabrix::functions::financial::securities
