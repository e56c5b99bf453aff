#pragma once
// Date serials in the 1900 and 1904 date systems. A date or time is a number: whole days
// from the system's epoch, with the time of day as the fraction.

#include <cstdint>
#include <optional>

namespace tabrix::core {

// The workbook's date system. The order is part of stored forms.
//   D1900: serial 1 is 1900-01-01 and serial 60 is a 29 February 1900 that the calendar
//          does not have; serial 0 is "day 0" of January 1900.
//   D1904: serial 0 is 1904-01-01.
enum class DateSystem : std::uint8_t { D1900, D1904 };

// Last whole-day serial of each system: 9999-12-31.
inline constexpr std::int64_t kLastSerial1900 = 2'958'465;
inline constexpr std::int64_t kLastSerial1904 = 2'957'003;

constexpr std::int64_t last_serial(DateSystem system) noexcept {
  return system == DateSystem::D1900 ? kLastSerial1900 : kLastSerial1904;
}

// Calendar date, clock time and weekday of a serial.
struct DateTimeParts {
  std::int32_t year = 0;          // 1900 to 9999
  std::uint32_t month = 0;        // 1 to 12
  std::uint32_t day = 0;          // 1 to 31; 0 only for serial 0 of D1900
  std::uint32_t hour = 0;         // 0 to 23
  std::uint32_t minute = 0;       // 0 to 59
  std::uint32_t second = 0;       // 0 to 59
  std::uint32_t millisecond = 0;  // 0 to 999
  std::uint32_t weekday = 0;      // 0 = Sunday … 6 = Saturday

  friend bool operator==(const DateTimeParts&, const DateTimeParts&) = default;
};

// Serial of a calendar date, with the roll-over rules of a DATE function: years 0 to 1899
// have 1900 added, months and days outside their ranges carry into the neighbouring
// months and years. Nothing when the year or the serial leaves the system's range, or the
// arithmetic would overflow.
std::optional<double> serial_from_ymd(DateSystem system, std::int64_t year, std::int64_t month,
                                      std::int64_t day) noexcept;

// Calendar parts of a serial, to the millisecond (a time that rounds to midnight moves to
// the next day). Nothing for a serial that is not finite, negative or past 9999-12-31.
std::optional<DateTimeParts> datetime_from_serial(DateSystem system, double serial) noexcept;

// Days of a month in the proleptic Gregorian calendar (February 1900 has 28); 0 for a month
// outside 1 to 12 or one that cannot be formed.
std::uint32_t days_in_month(std::int32_t year, std::uint32_t month) noexcept;

// Milliseconds since 1970-01-01 00:00 UTC by the system clock, with the fraction; nothing
// when the clock reads earlier than 1970.
std::optional<double> unix_now_ms() noexcept;

// Calendar year (UTC) of a clock reading in milliseconds since 1970.
std::int32_t year_of_unix_ms(double ms) noexcept;

// Base unit of a date axis.
enum class DateAxisUnit : std::uint8_t { Days, Months, Years };

// Where a date axis places the serial x, in the axis's base unit: the serial itself for days,
// months since year 0 running evenly through each month for months, that over 12 for years.
// Nothing for a serial that is no valid date.
std::optional<double> date_axis_position(DateSystem system, double serial,
                                         DateAxisUnit unit) noexcept;

}  // namespace tabrix::core
