#pragma once
// The readers and calendar routines under the worksheet date functions: date-serial
// arguments, date and time text, weekend and holiday arguments, and moving and counting by
// working days. Everything is a pure function of the arguments and the workbook's date
// system, which callers ask the context for once per call.
//
// A date serial is valid when 0 <= x < 2,958,466 (the first day of the year 10000 in the
// 1900 system) in both date systems; outside it a date argument is #NUM!.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string_view>
#include <vector>

#include "tabrix/core/date.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::date {

inline constexpr double kSerialLimit = 2'958'466;

// 0 for the 1900 system, 1 for the 1904 system.
constexpr int system_code(core::DateSystem system) noexcept {
  return system == core::DateSystem::D1904 ? 1 : 0;
}

// 0 = Sunday ... 6 = Saturday for a whole-day serial d.
constexpr int weekday_index(std::int64_t d, core::DateSystem system) noexcept {
  const std::int64_t r = (d + 6 - system_code(system)) % 7;
  return static_cast<int>(r < 0 ? r + 7 : r);
}

// Indexed by weekday index; true marks a day off.
using WeekendMask = std::array<bool, 7>;
inline constexpr WeekendMask kDefaultWeekend = {true, false, false, false, false, false, true};

// The date serial at position i, unrounded: numbers, booleans, numeric or date text in the
// workbook's system; the first element of an array. Missing: #VALUE!; out of range: #NUM!.
std::expected<double, core::CellError> serial_arg(std::span<const Arg> args, std::size_t i,
                                                  core::DateSystem system);

// A text typed as a date or time: its number and implied format code, which must hold a
// d, h or y (plain numbers and fractions are refused with #VALUE!).
struct ParsedText {
  double value;
  std::string_view format;
};
std::expected<ParsedText, core::CellError> parsed_text(const Arg* arg, core::DateSystem system);

// A weekend code (1-7, 11-17) or a seven-character text of "0"/"1" starting on Monday.
// No argument (or an omitted one) is Saturday and Sunday.
std::expected<WeekendMask, core::CellError> weekend_mask(const Arg* arg);

// Whole-day serials, ascending and without duplicates; blanks skipped.
std::expected<std::vector<std::int64_t>, core::CellError> holidays(const Arg* arg,
                                                                   core::DateSystem system);

// The day reached from argument 0 by moving argument 1 working days.
std::expected<double, core::CellError> workday_core(std::span<const Arg> args, Ctx& ctx,
                                                    const WeekendMask& mask,
                                                    const Arg* holidays_arg);

// Working days from argument 0 to argument 1, both ends counted; negative backwards.
std::expected<double, core::CellError> networkdays_core(std::span<const Arg> args, Ctx& ctx,
                                                        const WeekendMask& mask,
                                                        const Arg* holidays_arg);

// Whether a February 29 of a year from `first_year` to `last_year` lies in [low, high].
bool feb29_between(core::DateSystem system, double low, double high, std::int32_t first_year,
                   std::int32_t last_year) noexcept;

}  // namespace tabrix::functions::date
