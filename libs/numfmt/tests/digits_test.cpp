#include "tabrix/numfmt/digits.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <random>
#include <string>

namespace tabrix::numfmt {
namespace {

std::string digit_text(const DecimalDigits& d) {
  std::string s;
  for (auto v : d.digits) s.push_back(static_cast<char>('0' + v));
  return s;
}

struct DigitsCase {
  double x;
  const char* digits;
  std::int32_t exponent;
};

TEST(DigitsDecimal, FifteenDigitsRoundedFromTheExactValue) {
  const DigitsCase cases[] = {
      {123.45, "123450000000000", 2},
      {0.004, "400000000000000", -3},
      {1.0, "100000000000000", 0},
      // An exact tie at the sixteenth digit keeps the lower digits; plain rounding of the
      // sixteen-digit text would give ...346.
      {1234567890123455.0, "123456789012345", 15},
      {1234567890123465.0, "123456789012346", 15},  // tie toward zero, not to even
      {1234567890123457.0, "123456789012346", 15},
      {123456789012345678.0, "123456789012346", 17},
      {0.1 + 0.2, "300000000000000", -1},
      {9999999999999999.0, "100000000000000", 16},  // carry into a new leading digit
      {999999999999999.4, "999999999999999", 14},
      {std::numeric_limits<double>::denorm_min(), "494065645841247", -324},
      {std::numeric_limits<double>::max(), "179769313486232", 308},
      {2.0 / 3.0, "666666666666667", -1},
  };
  for (const auto& c : cases) {
    DecimalDigits d = decimal_digits(c.x);
    EXPECT_EQ(digit_text(d), c.digits) << c.x;
    EXPECT_EQ(d.exponent, c.exponent) << c.x;
  }
}

TEST(DigitsDecimal, NumbersWithoutDigitsGiveZeros) {
  const double xs[] = {0.0, -0.0, -1.5, std::numeric_limits<double>::infinity(),
                       std::numeric_limits<double>::quiet_NaN()};
  for (double x : xs) EXPECT_EQ(decimal_digits(x), DecimalDigits{}) << x;
}

// The quick reading from the shortest text must agree with the exact reading everywhere;
// the exact reading is fifteen significant digits with the tie rule applied by hand.
TEST(DigitsDecimal, AgreesWithExactExpansionOnRandomDoubles) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 200000; ++i) {
    double x;
    switch (i % 4) {
      case 0:
        x = std::bit_cast<double>(rng() & 0x7fefffffffffffffULL);
        break;
      case 1:
        x = static_cast<double>(rng() % 100000000) / 100.0;
        break;
      case 2:
        x = std::ldexp(static_cast<double>(rng() >> 11), -static_cast<int>(rng() % 80));
        break;
      default:
        // sixteen-digit integers, many of them exact ties
        x = static_cast<double>(1000000000000000ULL + rng() % 8000000000000000ULL);
        break;
    }
    if (!(x > 0) || !std::isfinite(x)) continue;
    SignificantDigits exact = significant_digits(x, 800);
    DecimalDigits want;
    bool up = exact.digits[15] > 5;
    if (exact.digits[15] == 5) {
      for (std::size_t k = 16; k < exact.digits.size(); ++k)
        if (exact.digits[k] != 0) up = true;
    }
    std::int32_t exponent = exact.exponent;
    std::uint64_t prefix = 0;
    for (int k = 0; k < 15; ++k) prefix = prefix * 10 + exact.digits[static_cast<std::size_t>(k)];
    if (up && ++prefix == 1000000000000000ULL) {
      prefix /= 10;
      ++exponent;
    }
    for (int k = 14; k >= 0; --k, prefix /= 10)
      want.digits[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(prefix % 10);
    want.exponent = exponent;
    ASSERT_EQ(decimal_digits(x), want) << std::bit_cast<std::uint64_t>(x);
  }
}

TEST(DigitsSignificant, ExactDigitsAndExponent) {
  SignificantDigits s = significant_digits(0.1, 20);
  std::string text;
  for (auto v : s.digits) text.push_back(static_cast<char>('0' + v));
  EXPECT_EQ(text, "10000000000000000555");
  EXPECT_EQ(s.exponent, -1);
  // ties to even at the requested count
  s = significant_digits(0.125, 2);
  EXPECT_EQ(s.digits, (std::vector<std::uint8_t>{1, 2}));
  EXPECT_EQ(s.exponent, -1);
  s = significant_digits(9.96, 2);
  EXPECT_EQ(s.digits, (std::vector<std::uint8_t>{1, 0}));
  EXPECT_EQ(s.exponent, 1);
}

struct FixedCase {
  double x;
  std::uint32_t decimals;
  const char* int_part;
  const char* frac_part;
};

TEST(DigitsFixed, CutsAndRoundsHalfAwayFromZero) {
  const FixedCase cases[] = {
      {0.125, 2, "", "13"},
      {1234.5, 0, "1235", ""},
      {0.006, 2, "", "01"},
      {0.6, 0, "1", ""},
      {0.4, 0, "", ""},
      {0.04, 0, "", ""},
      {999.999, 2, "1000", "00"},
      {0.0, 3, "", "000"},
      {1e20, 0, "100000000000000000000", ""},
      {1.23456789012345678e18, 0, "1234567890123460000", ""},
      {1.5, 3, "1", "500"},
      // rounded to fifteen digits first, then to the places
      {0.1 + 0.2, 16, "", "3000000000000000"},
      {1.0000000000000004, 20, "1", "00000000000000000000"},
      {123456.789, 1, "123456", "8"},
  };
  for (const auto& c : cases) {
    FixedText f = fixed(c.x, c.decimals);
    EXPECT_EQ(f.int_part, c.int_part) << c.x << " at " << c.decimals;
    EXPECT_EQ(f.frac_part, c.frac_part) << c.x << " at " << c.decimals;
  }
}

TEST(DigitsFixed, PlacesBeyondTheCapsAreZeros) {
  FixedText f = fixed(0.5, 450);
  ASSERT_EQ(f.frac_part.size(), 450u);
  EXPECT_EQ(f.frac_part[0], '5');
  EXPECT_EQ(f.frac_part.find_first_not_of('0', 1), std::string::npos);

  // The smallest subnormal: its digits start at place 324, within the computed places.
  f = fixed(std::numeric_limits<double>::denorm_min(), 500);
  EXPECT_EQ(f.int_part, "");
  ASSERT_EQ(f.frac_part.size(), 500u);
  EXPECT_EQ(f.frac_part.substr(320, 20), "00049406564584124700");
  EXPECT_EQ(f.frac_part.find_first_not_of('0', 338), std::string::npos);

  EXPECT_EQ(fixed(0.0, 2000).frac_part.size(), 1600u);
  EXPECT_EQ(fixed(-3.0, 2).frac_part, "00");
}

TEST(DigitsFixed, FromDigitsWithLeadingZerosAndCarry) {
  std::array<std::uint8_t, 15> d{};
  EXPECT_EQ(fixed_from_digits(d, 0, 2), (FixedText{"", "00"}));
  EXPECT_EQ(fixed_from_digits(d, 20, 0), (FixedText{"", ""}));
  d = {0, 9, 9, 6};
  // 0.996 at two places: the carry reaches the leading zero
  EXPECT_EQ(fixed_from_digits(d, 0, 2), (FixedText{"1", "00"}));
  d = {9, 9, 9};
  EXPECT_EQ(fixed_from_digits(d, -1, 0), (FixedText{"1", ""}));
  EXPECT_EQ(fixed_from_digits(d, -2, 0), (FixedText{"", ""}));
}

struct FitCase {
  std::uint32_t width;
  double x;
  std::optional<std::string> text;
};

TEST(DigitsGeneralFit, LayoutWithinWidth) {
  const FitCase cases[] = {
      {11, 0.1 + 0.2, "0.3"},
      {11, 12345678901.0, "12345678901"},
      {11, 123456789012.0, "1.23457E+11"},
      {11, 0.0001, "0.0001"},
      {11, 0.00001, "1E-05"},
      {11, -1234567.891, "-1234567.89"},
      {11, 2.0 / 3.0, "0.666666667"},
      {11, -2.0 / 3.0, "-0.66666667"},
      {11, 1e100, "1E+100"},
      {11, 99999999999.6, "1E+11"},
      {11, 99999999999.4, "99999999999"},
      {11, std::numeric_limits<double>::denorm_min(), "4.9407E-324"},
      {11, -0.0, "0"},
      {11, 0.0, "0"},
      {11, 1e-300, "1E-300"},
      {11, -1.5e-10, "-1.5E-10"},
      {11, 1234.5, "1234.5"},
      {11, 100.0, "100"},
      {11, 9.9999999999999, "10"},
      {10, 123456789012.0, "1.2346E+11"},
      {10, 12345678901.0, "1.2346E+10"},
      {5, 0.0001, "1E-04"},
      {1, 0.5, "1"},
      {1, 2.0 / 3.0, "1"},
      {1, 12.0, std::nullopt},
      {2, -123.0, std::nullopt},
      {0, 0.0, std::nullopt},
      {0, 5.0, std::nullopt},
      {11, std::numeric_limits<double>::infinity(), std::nullopt},
      {11, -std::numeric_limits<double>::infinity(), std::nullopt},
      {11, std::numeric_limits<double>::quiet_NaN(), std::nullopt},
      {30, 1.0 / 3.0, "0.333333333333333"},
      {30, 1e20, "100000000000000000000"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_general_fit(c.width, c.x), c.text) << c.x << " in " << c.width;
  }
}

TEST(DigitsGeneralFit, HugeWidthsStayBounded) {
  const double xs[] = {std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                       std::numeric_limits<double>::denorm_min(), 0.00012345678901234567,
                       -1234.5678};
  for (double x : xs) {
    std::optional<std::string> text = format_general_fit(4000000000u, x);
    ASSERT_TRUE(text.has_value());
    EXPECT_LE(text->size(), kGeneralFitMaxLength);
  }
  EXPECT_EQ(format_general_fit(4000000000u, -0.00012345678901234567), "-0.000123456789012346");
  EXPECT_EQ(format_general_fit(400, std::numeric_limits<double>::max())->size(), 309u);
}

TEST(DigitsGeneralFit, AppendLeavesTextUntouchedWhenNothingFits) {
  std::string out = "x=";
  EXPECT_TRUE(append_general_fit(out, 11, 2.5));
  EXPECT_EQ(out, "x=2.5");
  EXPECT_FALSE(append_general_fit(out, 2, 12345.0));
  EXPECT_EQ(out, "x=2.5");
}

}  // namespace
}  // namespace tabrix::numfmt
