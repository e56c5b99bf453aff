#pragma once
// Pieces shared by the typed-input readers of numbers and of dates and times.

#include <cstdint>
#include <optional>
#include <string_view>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/date.hpp"
#include "tabrix/core/parse.hpp"

namespace tabrix::core::parse_detail {

constexpr bool all_digits(std::string_view s) noexcept {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_ascii_digit(c)) return false;
  return true;
}

// Byte length of the White_Space character that starts s, 0 when none does (or s is empty).
std::size_t white_space_length(std::string_view s) noexcept;

// Where a date without a year gets its year. The clock is read only when such a date is
// actually met, so readings of everything else never touch it.
struct YearSource {
  bool use_clock = true;
  std::optional<double> now_ms;  // used when use_clock is false

  std::int32_t current_year() const noexcept;
};

std::optional<DateReading> read_date(std::string_view text, DateSystem system,
                                     const YearSource& years);

}  // namespace tabrix::core::parse_detail
