#pragma once
// Text typed into a cell: numbers, dates, times, percentages, currency, fractions, booleans
// and errors, each with the number format it implies.
//
// Readers never fail loudly: each gives a reading or nothing, and the caller tries its next
// reading or keeps the text. White space means the Unicode White_Space characters; a digit
// is an ASCII digit and nothing else. Nothing here depends on the C locale.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "tabrix/core/date.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::core {

// One reading of a text as a number, with the format code it implies (empty: none).
// Format codes are constants with static storage.
struct NumericReading {
  double value = 0;
  std::string_view format;
};

// What typing a text into a cell gives: the value and the format code it implies (empty:
// none; a constant with static storage).
struct TypedInput {
  Value value;
  std::string_view format;
};

// A date read from text: a whole-day serial and its implied format code.
struct DateReading {
  double serial = 0;
  std::string_view format;
};

// A time read from text: the fraction of a day (1 or more past 24 hours), whether seconds
// were typed and whether AM or PM was typed.
struct TimeReading {
  double value = 0;
  bool seconds = false;
  bool am_pm = false;
};

// The value and implied format of text typed into a cell. Never fails: what reads as
// nothing else stays the text as given.
TypedInput parse_input(std::string_view text, DateSystem system);

// Reads trimmed text as a number the way typed input would; nothing when it is not one.
// Dates without a year take the current year from the clock.
std::optional<NumericReading> parse_numeric(std::string_view text, DateSystem system);
// The same with the clock reading (ms since 1970, as `unix_now_ms`) given, for readings
// that must be repeatable.
std::optional<NumericReading> parse_numeric(std::string_view text, DateSystem system,
                                            std::optional<double> now_ms);

// A plain number with optional sign, "$", thousands separators, exponent and trailing "%".
std::optional<NumericReading> parse_plain(std::string_view text);

// The text inside a pair of parentheses, rebuilt with a leading "$" and a trailing "%"
// that stood outside them: "$(1,234.50)" gives "$1,234.50", "(12)%" gives "12%".
std::optional<std::string> parenthesized(std::string_view text);

// A mixed fraction "W N/D" (whole part, a space, numerator / denominator).
std::optional<double> parse_fraction(std::string_view text);

// The number a text holds that the user likely did not mean as text: plain, currency,
// percentage or parenthesised negatives; never fractions, dates or times.
std::optional<double> number_stored_as_text(std::string_view text);

// `parse_numeric` of the trimmed text, value only, in the 1900 or the given date system.
std::optional<double> parse_number_text(std::string_view text);
std::optional<double> parse_number_text_in(std::string_view text, DateSystem system);

// Typed dates: month/day orders, ISO dates, English month names, dates without a year.
std::optional<DateReading> parse_date(std::string_view text, DateSystem system);
std::optional<DateReading> parse_date(std::string_view text, DateSystem system,
                                      std::optional<double> now_ms);

// Typed times: h:mm[:ss[.fff]] with an optional AM/PM suffix, or elapsed hours.
std::optional<TimeReading> parse_time(std::string_view text);

// English month names and their abbreviations of 3 letters or more, ASCII case ignored.
std::optional<std::uint32_t> month_from_name(std::string_view text);

// Digits, or digits "." digits; the seconds of a time.
std::optional<double> plain_number(std::string_view text);

}  // namespace tabrix::core
