#include "tabrix/core/date.hpp"

#include <chrono>
#include <cmath>
#include <limits>

namespace tabrix::core {

namespace {

constexpr std::int64_t kMsPerDay = 86'400'000;

// Unix day number of 1900-03-01 minus the D1900 serial of that day, and the same for the
// 1904 epoch. January and February 1900 sit one lower in D1900 to make room for the
// phantom 29 February.
constexpr std::int64_t kOffset1900 = 25'569;
constexpr std::int64_t kOffset1904 = 24'107;

// Days since 1970-01-01 of a proleptic Gregorian date (month 1 to 12). Exact for any year
// whose day count fits; callers keep years within a few thousand of today.
constexpr std::int64_t days_from_civil(std::int64_t y, std::int64_t m, std::int64_t d) noexcept {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = m > 2 ? m - 3 : m + 9;
  const std::int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + doe - 719'468;
}

struct Civil {
  std::int64_t year;
  std::uint32_t month;
  std::uint32_t day;
};

constexpr Civil civil_from_days(std::int64_t z) noexcept {
  z += 719'468;
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const std::int64_t doe = z - era * 146'097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const auto d = static_cast<std::uint32_t>(doy - (153 * mp + 2) / 5 + 1);
  const auto m = static_cast<std::uint32_t>(mp < 10 ? mp + 3 : mp - 9);
  return {yoe + era * 400 + (m <= 2 ? 1 : 0), m, d};
}

static_assert(days_from_civil(1970, 1, 1) == 0);
static_assert(days_from_civil(1900, 3, 1) + kOffset1900 == 61);
static_assert(days_from_civil(1904, 1, 1) + kOffset1904 == 0);

constexpr bool is_leap(std::int64_t y) noexcept {
  return y % 4 == 0 && (y % 100 != 0 || y % 400 == 0);
}

}  // namespace

std::optional<double> serial_from_ymd(DateSystem system, std::int64_t year, std::int64_t month,
                                      std::int64_t day) noexcept {
  if (year >= 0 && year <= 1899) year += 1900;

  // Month roll-over with floor division, so month 0 is December of the year before.
  std::int64_t m0 = 0;
  if (__builtin_sub_overflow(month, std::int64_t{1}, &m0)) return std::nullopt;
  std::int64_t q = m0 / 12;
  if (m0 % 12 < 0) --q;
  const std::int64_t r = m0 - 12 * q;
  if (__builtin_add_overflow(year, q, &year)) return std::nullopt;

  const std::int64_t first_year = system == DateSystem::D1900 ? 1900 : 1904;
  if (year < first_year || year > 9999) return std::nullopt;

  const std::int64_t u = days_from_civil(year, r + 1, 1);
  std::int64_t offset = kOffset1904;
  if (system == DateSystem::D1900) offset = (year == 1900 && r < 2) ? kOffset1900 - 1 : kOffset1900;

  std::int64_t serial = 0;
  if (__builtin_add_overflow(u + offset - 1, day, &serial)) return std::nullopt;
  if (serial < 0 || serial > last_serial(system)) return std::nullopt;
  return static_cast<double>(serial);
}

std::optional<DateTimeParts> datetime_from_serial(DateSystem system, double x) noexcept {
  const std::int64_t last = last_serial(system);
  if (!std::isfinite(x) || x < 0 || x >= static_cast<double>(last + 1)) return std::nullopt;

  const double whole = std::floor(x);
  auto d = static_cast<std::int64_t>(whole);
  // The fraction of a day is below 1, so the product never needs saturating.
  auto ms = static_cast<std::int64_t>(std::round((x - whole) * static_cast<double>(kMsPerDay)));
  if (ms >= kMsPerDay) {
    ms -= kMsPerDay;
    ++d;
    if (d > last) return std::nullopt;
  }

  DateTimeParts p;
  if (system == DateSystem::D1900) {
    if (d == 0) {
      p.year = 1900;
      p.month = 1;
      p.day = 0;
    } else if (d == 60) {
      p.year = 1900;
      p.month = 2;
      p.day = 29;
    } else {
      const Civil c = civil_from_days(d - kOffset1900 + (d < 60 ? 1 : 0));
      p.year = static_cast<std::int32_t>(c.year);
      p.month = c.month;
      p.day = c.day;
    }
    p.weekday = static_cast<std::uint32_t>((d + 6) % 7);
  } else {
    const Civil c = civil_from_days(d - kOffset1904);
    p.year = static_cast<std::int32_t>(c.year);
    p.month = c.month;
    p.day = c.day;
    p.weekday = static_cast<std::uint32_t>(((d - 24'103) % 7 + 7) % 7);
  }
  p.hour = static_cast<std::uint32_t>(ms / 3'600'000);
  p.minute = static_cast<std::uint32_t>((ms / 60'000) % 60);
  p.second = static_cast<std::uint32_t>((ms / 1000) % 60);
  p.millisecond = static_cast<std::uint32_t>(ms % 1000);
  return p;
}

std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) noexcept {
  if (month < 1 || month > 12) return 0;
  // December reaches into the next year, which must exist too.
  if (month == 12 && year == std::numeric_limits<std::int32_t>::max()) return 0;
  static constexpr std::uint8_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && is_leap(year)) return 29;
  return kDays[month - 1];
}

std::optional<double> unix_now_ms() noexcept {
  using namespace std::chrono;
  const auto since = duration_cast<nanoseconds>(system_clock::now().time_since_epoch()).count();
  if (since < 0) return std::nullopt;
  const std::int64_t secs = since / 1'000'000'000;
  const std::int64_t nanos = since % 1'000'000'000;
  return (static_cast<double>(secs) + static_cast<double>(nanos) / 1e9) * 1000.0;
}

std::int32_t year_of_unix_ms(double ms) noexcept {
  // Clamped well inside the calendar's reach; a clock that far off names no sensible year.
  constexpr double kLimit = 1e15 * 86'400'000.0;
  if (!(ms > -kLimit)) ms = -kLimit;
  if (ms > kLimit) ms = kLimit;
  const auto day = static_cast<std::int64_t>(std::floor(ms / static_cast<double>(kMsPerDay)));
  const std::int64_t y = civil_from_days(day).year;
  if (y > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
  if (y < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(y);
}

std::optional<double> date_axis_position(DateSystem system, double x, DateAxisUnit unit) noexcept {
  const auto p = datetime_from_serial(system, x);
  if (!p) return std::nullopt;
  if (unit == DateAxisUnit::Days) return x;
  double n = days_in_month(p->year, p->month);
  if (system == DateSystem::D1900 && p->year == 1900 && p->month == 2) n = 29;
  const double months = static_cast<double>(p->year) * 12.0 + static_cast<double>(p->month) - 1.0 +
                        (x - std::trunc(x) + static_cast<double>(p->day) - 1.0) / n;
  return unit == DateAxisUnit::Months ? months : months / 12.0;
}

}  // namespace tabrix::core
