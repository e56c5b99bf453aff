#include "tabrix/functions/day_count.hpp"

#include <algorithm>
#include <cmath>

#include "tabrix/functions/util.hpp"

namespace tabrix::functions::financial::day_count {

namespace {

using core::DateTimeParts;

struct Ymd {
  std::int64_t y;
  std::int64_t m;
  std::int64_t d;   // as decoded; 0 only for serial 0 of the 1900 system
  std::int64_t d1;  // the day with 0 counted as 1
};

std::expected<Ymd, CellError> decode(DateSystem system, double serial) {
  auto p = core::datetime_from_serial(system, std::trunc(serial));
  if (!p) return std::unexpected(CellError::Num);
  const std::int64_t d = p->day;
  return Ymd{p->year, p->month, d, d == 0 ? 1 : d};
}

std::int64_t month_days(std::int64_t y, std::int64_t m) noexcept {
  return core::days_in_month(static_cast<std::int32_t>(y), static_cast<std::uint32_t>(m));
}

bool leap(std::int64_t y) noexcept {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

double european(const Ymd& a, const Ymd& b) noexcept {
  return static_cast<double>(std::min<std::int64_t>(b.d1, 30) - std::min<std::int64_t>(a.d1, 30) +
                             (b.m - a.m) * 30 + (b.y - a.y) * 360);
}

// Serial of (y, m, d) only where the calendar has it; years outside 1900-9999 are refused.
std::expected<double, CellError> serial_of(DateSystem system, std::int64_t y, std::int64_t m,
                                           std::int64_t d) {
  if (y < 1900 || y > 9999) return std::unexpected(CellError::Num);
  auto s = core::serial_from_ymd(system, y, m, d);
  if (!s) return std::unexpected(CellError::Num);
  return *s;
}

// Coupon date k steps of `step` months before maturity.
std::expected<double, CellError> coupon_date(DateSystem system, const Ymd& mat, bool eom,
                                             std::int64_t k, int step) {
  const std::int64_t total = 12 * mat.y + (mat.m - 1) - k * step;
  const std::int64_t y = floor_div(total, 12);
  const std::int64_t m = total - 12 * y + 1;
  if (y < 1900 || y > 9999) return std::unexpected(CellError::Num);
  const std::int64_t dim = month_days(y, m);
  return serial_of(system, y, m, eom ? dim : std::min(mat.d1, dim));
}

std::expected<double, CellError> whole_day_arg(std::span<const Arg> args, std::size_t i) {
  auto x = util::num(args, i);
  if (!x) return x;
  const double t = std::trunc(*x);
  if (!(t >= 0 && t <= 2'958'465)) return std::unexpected(CellError::Num);
  return t;
}

}  // namespace

std::expected<int, CellError> freq_arg(std::span<const Arg> args, std::size_t i) {
  auto x = util::num(args, i);
  if (!x) return std::unexpected(x.error());
  const double t = std::trunc(*x);
  if (t != 1 && t != 2 && t != 4) return std::unexpected(CellError::Num);
  return static_cast<int>(t);
}

std::expected<int, CellError> basis_arg(std::span<const Arg> args, std::size_t i) {
  auto x = util::opt_num(args, i, 0);
  if (!x) return std::unexpected(x.error());
  if (!(*x >= 0)) return std::unexpected(CellError::Num);
  const double t = std::trunc(*x);
  if (t > 4) return std::unexpected(CellError::Num);
  return static_cast<int>(t);
}

std::expected<double, CellError> days360(DateSystem system, double d1, double d2) {
  auto a = decode(system, d1);
  if (!a) return std::unexpected(a.error());
  auto b = decode(system, d2);
  if (!b) return std::unexpected(b.error());
  std::int64_t e1 = a->d1, e2 = b->d1;
  const bool start_feb_end = a->m == 2 && e1 >= month_days(a->y, 2);
  const bool end_feb_end = b->m == 2 && e2 >= month_days(b->y, 2);
  if (start_feb_end && end_feb_end) {
    e1 = 30;
    e2 = 30;
  } else if (start_feb_end) {
    e1 = 30;
    if (b->d == 31) e2 = 30;
  } else {
    if (a->d == 31) e1 = 30;
    if (b->d == 31) e2 = a->d < 30 ? 31 : 30;
  }
  return static_cast<double>((e2 - e1) + (b->m - a->m) * 30 + (b->y - a->y) * 360);
}

std::expected<double, CellError> day_count(DateSystem system, int basis, double d1, double d2) {
  if (basis == 0) return days360(system, d1, d2);
  if (basis == 4) {
    auto a = decode(system, d1);
    if (!a) return std::unexpected(a.error());
    auto b = decode(system, d2);
    if (!b) return std::unexpected(b.error());
    return european(*a, *b);
  }
  return d2 - d1;
}

std::expected<double, CellError> year_frac(DateSystem system, int basis, double a, double b) {
  const double lo = std::min(a, b), hi = std::max(a, b);
  switch (basis) {
    case 0: {
      auto d = days360(system, lo, hi);
      if (!d) return d;
      return *d / 360;
    }
    case 2:
      return (hi - lo) / 360;
    case 3:
      return (hi - lo) / 365;
    case 4: {
      auto d = day_count(system, 4, lo, hi);
      if (!d) return d;
      return *d / 360;
    }
    default:
      break;
  }
  auto p = decode(system, lo);
  if (!p) return std::unexpected(p.error());
  auto q = decode(system, hi);
  if (!q) return std::unexpected(q.error());
  const double days = hi - lo;
  if (p->y == q->y) return days / (leap(p->y) ? 366 : 365);
  if (q->y == p->y + 1 && (q->m < p->m || (q->m == p->m && q->d <= p->d1))) {
    const bool early_leap = leap(p->y) && p->m <= 2;
    const bool late_leap = leap(q->y) && (q->m > 2 || (q->m == 2 && q->d == 29));
    return days / (early_leap || late_leap ? 366 : 365);
  }
  auto s1 = core::serial_from_ymd(system, p->y, 1, 1);
  if (!s1) return std::unexpected(CellError::Num);
  auto s2 = core::serial_from_ymd(system, q->y + 1, 1, 1);
  const double end = s2 ? *s2 : (system == DateSystem::D1900 ? 2'958'466.0 : 2'957'004.0);
  return days / ((end - *s1) / static_cast<double>(q->y - p->y + 1));
}

std::expected<Coupons, CellError> coupons(DateSystem system, double settlement, double maturity,
                                          int frequency) {
  if (settlement >= maturity) return std::unexpected(CellError::Num);
  auto mat = decode(system, maturity);
  if (!mat) return std::unexpected(mat.error());
  const bool eom = mat->d1 == month_days(mat->y, mat->m);
  const int step = 12 / frequency;
  auto date = [&](std::int64_t k) { return coupon_date(system, *mat, eom, k, step); };
  // Start near the answer: the estimate may only be too high by a period or two, which the
  // first loop takes back; the walk then moves to the first date on or before settlement.
  auto e = std::max<std::int64_t>(
      1, static_cast<std::int64_t>(std::floor((maturity - settlement) / 365.25 * frequency)));
  while (e > 1) {
    auto d = date(e - 1);
    if (!d) return std::unexpected(d.error());
    if (*d > settlement) break;
    --e;
  }
  for (int steps = 0;; ++steps) {
    if (steps > 100'000) return std::unexpected(CellError::Num);
    auto d = date(e);
    if (!d) return std::unexpected(d.error());
    if (*d <= settlement) break;
    ++e;
  }
  auto pcd = date(e);
  auto ncd = date(e - 1);
  if (!pcd || !ncd) return std::unexpected(CellError::Num);
  return Coupons{*pcd, *ncd, e};
}

std::expected<CoupArgs, CellError> coup_args(std::span<const Arg> args, DateSystem system) {
  CoupArgs out;
  auto s = whole_day_arg(args, 0);
  if (!s) return std::unexpected(s.error());
  auto m = whole_day_arg(args, 1);
  if (!m) return std::unexpected(m.error());
  auto f = freq_arg(args, 2);
  if (!f) return std::unexpected(f.error());
  auto b = basis_arg(args, 3);
  if (!b) return std::unexpected(b.error());
  auto c = coupons(system, *s, *m, *f);
  if (!c) return std::unexpected(c.error());
  return CoupArgs{*s, *m, *f, *b, *c};
}

std::expected<double, CellError> shift_months(DateSystem system, std::int32_t year,
                                              std::uint32_t month, std::uint32_t day,
                                              std::int64_t months, bool end_of_month) {
  const std::int64_t total = 12 * std::int64_t{year} + (month - 1) + months;
  const std::int64_t y = floor_div(total, 12);
  const std::int64_t m = total - 12 * y + 1;
  if (y < 1900 || y > 9999) return std::unexpected(CellError::Num);
  const std::int64_t dim = month_days(y, m);
  const std::int64_t d = (end_of_month || day > dim) ? dim : day;
  return serial_of(system, y, m, d);
}

}  // namespace tabrix::functions::financial::day_count
