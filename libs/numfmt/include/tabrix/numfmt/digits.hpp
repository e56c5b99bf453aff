#pragma once
// Decimal digits of doubles as the number-format engine shows them: fifteen significant
// digits, cuts to a count of decimal places, and the General layout within a width.
// Every digit a format shows comes from here, never from printing the double directly.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tabrix::numfmt {

// Fifteen significant digits (values 0-9, most significant first, trailing zeros kept) and
// the decimal exponent of the first one: d1.d2...d15 x 10^exponent. Fifteen zeros with
// exponent 0 stand for a number without digits (zero, negative, infinite, not a number).
struct DecimalDigits {
  std::array<std::uint8_t, 15> digits{};
  std::int32_t exponent = 0;

  friend bool operator==(const DecimalDigits&, const DecimalDigits&) = default;
};

// A number cut to a count of decimal places. `int_part` has no leading zeros and is empty
// below one; `frac_part` has exactly the places asked for (fewer only for `fixed` of zero
// beyond 1600 places).
struct FixedText {
  std::string int_part;
  std::string frac_part;

  friend bool operator==(const FixedText&, const FixedText&) = default;
};

// The exact decimal value of |x| rounded to n significant digits (ties to even).
struct SignificantDigits {
  std::vector<std::uint8_t> digits;
  std::int32_t exponent = 0;
};

// n is at least 1 (0 counts as 1). Not finite: n zeros with exponent 0.
SignificantDigits significant_digits(double x, std::uint32_t n);

// Fifteen digits rounded to nearest from the exact value of x; an exact tie keeps the lower
// digits. Callers pass a magnitude.
DecimalDigits decimal_digits(double x) noexcept;

// Rounds the digits half away from zero at `decimals` places.
FixedText fixed_from_digits(const std::array<std::uint8_t, 15>& digits, std::int32_t exponent,
                            std::uint32_t decimals);

FixedText fixed(double x, std::uint32_t decimals);

// The General layout of x in at most `width` characters, or nothing when it cannot fit.
std::optional<std::string> format_general_fit(std::uint32_t width, double x);

// Same layout appended to `out` without temporaries; false (and `out` untouched) when it
// cannot fit.
bool append_general_fit(std::string& out, std::uint32_t width, double x);

// The longest text the General layout can produce at any width.
inline constexpr std::size_t kGeneralFitMaxLength = 340;

// Writes the General layout into buf (at least kGeneralFitMaxLength bytes); returns its
// length, or nothing when it cannot fit.
std::optional<std::size_t> write_general_fit(char* buf, std::uint32_t width, double x) noexcept;

namespace detail {

// A cut of fifteen digits at some count of decimal places, held compactly: the rounded
// significant digits (no leading zeros), then `zeros` zeros, for `length` digits in all;
// the last `places` of them are decimals (with leading zeros implied when length < places).
struct DigitCut {
  std::array<char, 16> sig{};  // ASCII digits
  std::uint32_t nsig = 0;
  std::uint32_t zeros = 0;
  std::uint32_t places = 0;  // decimals asked for, before the 400-place cap

  std::uint64_t length() const noexcept { return std::uint64_t{nsig} + zeros; }
  // Number of integer digits.
  std::uint64_t int_length() const noexcept;
  // Digit i of the integer part.
  char int_digit(std::uint64_t i) const noexcept;
  // Digit i of the fraction (0 <= i < places).
  char frac_digit(std::uint64_t i) const noexcept;
  // Number of fraction digits up to and including the last one that is not zero.
  std::uint64_t frac_significant() const noexcept;
};

DigitCut cut_digits(const std::array<std::uint8_t, 15>& digits, std::int32_t exponent,
                    std::uint32_t decimals) noexcept;

}  // namespace detail

}  // namespace tabrix::numfmt
