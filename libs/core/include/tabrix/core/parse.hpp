#pragma once
// Text typed into a cell: numbers, dates, times, percentages, currency, fractions, booleans
// and errors, each with the number format it implies.

#include <optional>
#include <string_view>

#include "tabrix/core/date.hpp"

namespace tabrix::core {

// One reading of a text as a number, with the format code it implies (empty: none).
// Format codes are constants with static storage.
struct NumericReading {
  double value = 0;
  std::string_view format;
};

// Reads trimmed text as a number the way typed input would; nothing when it is not one.
std::optional<NumericReading> parse_numeric(std::string_view text, DateSystem system);

}  // namespace tabrix::core
