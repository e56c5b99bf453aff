#include "tabrix/core/parse.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>

#include "tabrix/core/date.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::core {
namespace {

using namespace std::string_view_literals;

constexpr auto D1900 = DateSystem::D1900;
constexpr auto D1904 = DateSystem::D1904;

// 2024-06-15 00:00 UTC: readings of dates without a year use 2024.
constexpr double kJune2024 = 19'889.0 * 86'400'000.0;
// 2023-06-15 00:00 UTC, a year without 29 February.
constexpr double kJune2023 = (19'889.0 - 366.0) * 86'400'000.0;

double ymd(std::int64_t y, std::int64_t m, std::int64_t d, DateSystem sys = D1900) {
  const auto s = serial_from_ymd(sys, y, m, d);
  EXPECT_TRUE(s) << y << "-" << m << "-" << d;
  return s.value_or(-1);
}

// Bytes on the heap with nothing after them, so that the sanitizer sees any read past
// the end of the text.
class ExactBytes {
 public:
  explicit ExactBytes(std::string_view s) : size_(s.size()), data_(new char[s.size()]) {
    if (size_ != 0) std::memcpy(data_.get(), s.data(), size_);
  }
  std::string_view view() const { return {data_.get(), size_}; }

 private:
  std::size_t size_;
  std::unique_ptr<char[]> data_;
};

struct NumericCase {
  std::string_view text;
  std::optional<double> value;
  std::string_view format = {};
};

void expect_numeric(const NumericCase& c, DateSystem sys = D1900, double now = kJune2024) {
  SCOPED_TRACE(testing::Message() << "text: [" << c.text << "]");
  const ExactBytes bytes(c.text);
  const auto r = parse_numeric(bytes.view(), sys, now);
  ASSERT_EQ(r.has_value(), c.value.has_value()) << (r ? r->value : 0.0);
  if (!r) return;
  EXPECT_EQ(r->value, *c.value);
  EXPECT_EQ(r->format, c.format);
}

TEST(ParseInput, EntryRules) {
  EXPECT_EQ(parse_input("", D1900).value, Value());
  EXPECT_EQ(parse_input("'123", D1900).value, Value::text("123"));
  EXPECT_EQ(parse_input("'", D1900).value, Value::text(""));
  EXPECT_EQ(parse_input("' =1 ", D1900).value, Value::text(" =1 "));
  EXPECT_EQ(parse_input("'TRUE", D1900).value, Value::text("TRUE"));
  EXPECT_EQ(parse_input("  ", D1900).value, Value::text("  "));
  EXPECT_EQ(parse_input(" TRUE ", D1900).value, Value::boolean(true));
  EXPECT_EQ(parse_input("fAlSe", D1900).value, Value::boolean(false));
  EXPECT_EQ(parse_input("truex", D1900).value, Value::text("truex"));
  EXPECT_EQ(parse_input("#n/a", D1900).value, Value::error(CellError::NA));
  EXPECT_EQ(parse_input(" #DIV/0! ", D1900).value, Value::error(CellError::Div0));
  // Text that is nothing else stays exactly as typed, spaces included.
  EXPECT_EQ(parse_input(" 1,5 ", D1900).value, Value::text(" 1,5 "));
  EXPECT_EQ(parse_input("1 000", D1900).value, Value::text("1 000"));

  for (const auto text : {"-0"sv, "(0)"sv, "-0%"sv, "-$0.00"sv, "-0 0/5"sv}) {
    const auto r = parse_input(text, D1900);
    ASSERT_TRUE(r.value.is_number()) << text;
    EXPECT_EQ(r.value.as_number(), 0.0) << text;
    EXPECT_FALSE(std::signbit(r.value.as_number())) << text;
  }
  EXPECT_EQ(parse_input("-0", D1900).format, "");

  const auto pct = parse_input(" 12.5% ", D1900);
  EXPECT_EQ(pct.value, Value::number(0.125));
  EXPECT_EQ(pct.format, "0.00%");
  const auto date = parse_input("3/4/2024", D1904);
  EXPECT_EQ(date.value, Value::number(ymd(2024, 3, 4, D1904)));
  EXPECT_EQ(date.format, "m/d/yyyy");
}

TEST(ParseNumeric, PlainNumbers) {
  const NumericCase cases[] = {
      {"123", 123},
      {"00123", 123},
      {".5", 0.5},
      {"5.", 5},
      {"-4.5", -4.5},
      {"+5", 5},
      {"+ 5", 5},
      {"- 5", -5},
      {"-\u00A05", -5},
      {"1e3", 1000, "0.00E+00"},
      {"1.5E+3", 1500, "0.00E+00"},
      {"2e-2", 0.02, "0.00E+00"},
      {"5.e3", 5000, "0.00E+00"},
      {"1e-400", 0, "0.00E+00"},  // underflows to zero; still a number
      {"0.00000e-999999999999999999999", 0, "0.00E+00"},
      {"1e400", std::nullopt},
      {"1e999", std::nullopt},
      {"-1e999", std::nullopt},
      {"123456789012345678901234567890e300", std::nullopt},
      {"0.0000000000000000000000001e-300", 0, "0.00E+00"},
      {"1-2", ymd(2024, 1, 2), "d-mmm"},  // not a number, but a date
      {"1e", std::nullopt},
      {"1.2.3", ymd(2003, 1, 2), "m/d/yyyy"},
      {"1e5.5", std::nullopt},
      {".", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"--5", std::nullopt},
      {"+-5", std::nullopt},
      {"inf", std::nullopt},
      {"nan", std::nullopt},
      {"0x10", std::nullopt},
      {"e5", std::nullopt},
      {" 5", std::nullopt},  // untrimmed text is not a plain number
      {"5 ", std::nullopt},
      {"", std::nullopt},
      {"\u0665", std::nullopt},  // Arabic-Indic five: only ASCII digits count
  };
  for (const auto& c : cases) expect_numeric(c);
}

TEST(ParseNumeric, PercentCurrencyAndGrouping) {
  constexpr auto kCur = "\"$\"#,##0"sv;
  constexpr auto kCurPoint = "\"$\"#,##0.00"sv;
  const NumericCase cases[] = {
      {"12%", 0.12, "0%"},
      {"12.5%", 0.125, "0.00%"},
      {"5 %", 0.05, "0%"},
      {"-5%", -0.05, "0%"},
      {"1,234%", 12.34, "0%"},
      {"1e2%", 1, "0%"},  // percentage wins over the exponent
      {"1e308%", 1e306, "0%"},
      {"1e309%", std::nullopt},
      {"%", std::nullopt},
      {" %"sv.substr(1), std::nullopt},
      {"$5%", std::nullopt},
      {"5%%", std::nullopt},
      {"$1,234.50", 1234.5, kCurPoint},
      {"$ 5", 5, kCur},
      {"-$5", -5, kCur},
      {"- $ 5", -5, kCur},
      {"$-5", -5, kCur},
      {"+$-5", -5, kCur},
      {"+$5.", 5, kCurPoint},
      {"$- 5", std::nullopt},
      {"$1e3", 1000, kCur},
      {"$", std::nullopt},
      {"$ ", std::nullopt},
      {"$-", std::nullopt},
      {"-$", std::nullopt},
      {"-$-5", std::nullopt},
      {"1,234", 1234, "#,##0"},
      {"1,234.5", 1234.5, "#,##0.00"},
      {"1,234.", 1234, "#,##0.00"},
      {"1,234,567.891", 1234567.891, "#,##0.00"},
      {"-1,234", -1234, "#,##0"},
      {"1,234.5E3", 1234500, "0.00E+00"},
      {"12,34", std::nullopt},
      {"1234,567", std::nullopt},
      {",123", std::nullopt},
      {"1,,234", std::nullopt},
      {"1,234,", std::nullopt},
      {"1,234.5,6", std::nullopt},
      {"1,5", std::nullopt},
  };
  for (const auto& c : cases) expect_numeric(c);
}

TEST(ParseNumeric, ParenthesesAndFractions) {
  const NumericCase cases[] = {
      {"(12)", -12},
      {"( 12 )", -12},
      {"($1,234.50)", -1234.5, "\"$\"#,##0.00"},
      {"$(1,234.50)", -1234.5, "\"$\"#,##0.00"},
      {"$ (5)", -5, "\"$\"#,##0"},
      {"(12%)", -0.12, "0%"},
      {"(12)%", -0.12, "0%"},
      {"( 12 ) %", -0.12, "0%"},
      {"(-5)", std::nullopt},
      {"(+5)", std::nullopt},
      {"((5))", std::nullopt},
      {"($-5)", std::nullopt},
      {"$($ -5)", std::nullopt},
      {"()", std::nullopt},
      {"(", std::nullopt},
      {"(12", std::nullopt},
      {"(12%", std::nullopt},
      {"(1 1/2)", -1.5, "# ?/?"},
      {"(3/4)", std::nullopt},
      {"(10:30)", std::nullopt},
      {"1 1/2", 1.5, "# ?/?"},
      {"-1 1/2", -1.5, "# ?/?"},
      {"0 3/4", 0.75, "# ?/?"},
      {"1   1/2", 1.5, "# ?/?"},
      {"1 5/4", 2.25, "# ?/?"},
      {"1 1/0", std::nullopt},
      {"1.5 1/2", std::nullopt},
      {"1 1.5/2", std::nullopt},
      {"1 1/", std::nullopt},
      {"1 /2", ymd(2024, 1, 2), "d-mmm"},  // parts of a date are trimmed
      {"- 1/2", std::nullopt},
      {"1 -1/2", ymd(2002, 1, 1), "m/d/yyyy"},  // no fraction, but month 1, day 1, year 2
      {"1 1/2/3", std::nullopt},
  };
  for (const auto& c : cases) expect_numeric(c);
}

TEST(ParseNumeric, Dates) {
  const NumericCase cases[] = {
      {"3/4", ymd(2024, 3, 4), "d-mmm"},
      {"3/4,", ymd(2024, 3, 4), "d-mmm"},
      {"3/4,,", ymd(2024, 3, 4), "d-mmm"},
      {"2/29", ymd(2024, 2, 29), "d-mmm"},
      {"2/30", std::nullopt},
      {"12/2024", ymd(2024, 12, 1), "mmm-yy"},
      {"12/1899", std::nullopt},
      {"12/99", std::nullopt},
      {"4-Mar", ymd(2024, 3, 4), "d-mmm"},
      {"4/mar", ymd(2024, 3, 4), "d-mmm"},
      {"31-Apr", std::nullopt},
      {"Mar-4", ymd(2004, 3, 1), "mmm-yy"},
      {"Mar-2024", ymd(2024, 3, 1), "mmm-yy"},
      {"Mar-99", ymd(1999, 3, 1), "mmm-yy"},
      {"Mar-999", std::nullopt},
      {"Mar-0999", std::nullopt},
      {"2024-3-4", ymd(2024, 3, 4), "yyyy-mm-dd"},
      {"2024/03/04", ymd(2024, 3, 4), "yyyy-mm-dd"},
      {"2024.03.04", ymd(2024, 3, 4), "yyyy-mm-dd"},
      {"2024-02-30", std::nullopt},
      {"2024-13-01", std::nullopt},
      {"3/4/2024", ymd(2024, 3, 4), "m/d/yyyy"},
      {"3-4-2024", ymd(2024, 3, 4), "m/d/yyyy"},
      {"3/4-2024", ymd(2024, 3, 4), "m/d/yyyy"},
      {"3.4.24", ymd(2024, 3, 4), "m/d/yyyy"},
      {"1/2/3", ymd(2003, 1, 2), "m/d/yyyy"},
      {"1/1/29", ymd(2029, 1, 1), "m/d/yyyy"},
      {"1/1/30", ymd(1930, 1, 1), "m/d/yyyy"},
      {"1/1/0", ymd(2000, 1, 1), "m/d/yyyy"},
      {"1/1/000", std::nullopt},
      {"1/1/999", std::nullopt},
      {"1/1/10000", std::nullopt},
      {"4/31/2024", std::nullopt},
      {"2/29/1900", 60, "m/d/yyyy"},
      {"2/29/2023", std::nullopt},
      {"3//4", std::nullopt},
      {"4-Mar-24", ymd(2024, 3, 4), "d-mmm-yy"},
      {"4-March-2024", ymd(2024, 3, 4), "d-mmm-yy"},
      {"March 4, 2024", ymd(2024, 3, 4), "d-mmm-yy"},
      {"Mar 4 24", ymd(2024, 3, 4), "d-mmm-yy"},
      {"4 March 2024", ymd(2024, 3, 4), "d-mmm-yy"},
      {"4 March, 2024,", ymd(2024, 3, 4), "d-mmm-yy"},
      {"Sept 4, 2024", ymd(2024, 9, 4), "d-mmm-yy"},
      {"Sep. 4, 2024", std::nullopt},
      {"March 4", std::nullopt},
      {"Mar 2024", std::nullopt},
      {"Mar-4-2024", std::nullopt},
      {"March 4 2024 x", std::nullopt},
      {"13/5", std::nullopt},
      {"24-03-04", std::nullopt},
  };
  for (const auto& c : cases) expect_numeric(c);
}

TEST(ParseNumeric, DatesIn1904SystemAndLeapYears) {
  expect_numeric({"2/29/1900", std::nullopt}, D1904);
  expect_numeric({"1/1/1903", std::nullopt}, D1904);
  expect_numeric({"1/1903", std::nullopt}, D1904);
  expect_numeric({"1/1/1904", 0, "m/d/yyyy"}, D1904);
  expect_numeric({"3/4/2024", ymd(2024, 3, 4) - 1462, "m/d/yyyy"}, D1904);
  expect_numeric({"2/29", std::nullopt}, D1900, kJune2023);
  expect_numeric({"3/4", ymd(2023, 3, 4), "d-mmm"}, D1900, kJune2023);
}

TEST(ParseNumeric, Times) {
  const NumericCase cases[] = {
      {"10:30", 0.4375, "h:mm"},
      {"10:30 PM", 0.9375, "h:mm AM/PM"},
      {"10:30pm", 0.9375, "h:mm AM/PM"},
      {"10:30 p", 0.9375, "h:mm AM/PM"},
      {"10:30 A", 0.4375, "h:mm AM/PM"},
      {"9 am", 0.375, "h:mm AM/PM"},
      {"9 AM", 0.375, "h:mm AM/PM"},
      {"9", 9},  // a plain number, not a time
      {"12:00 AM", 0, "h:mm AM/PM"},
      {"12:00 PM", 0.5, "h:mm AM/PM"},
      {"12:30 am", 0.5 / 24, "h:mm AM/PM"},
      {"0:30 pm", 12.5 / 24, "h:mm AM/PM"},
      {"13:00 PM", std::nullopt},
      {"1:02:03.5", 3723.5 / 86400, "h:mm:ss"},
      {"1:02:03 pm", (13 * 3600 + 123) / 86400.0, "h:mm:ss AM/PM"},
      {"9:5", (9 * 60 + 5) / 1440.0, "h:mm"},
      {"9:60", std::nullopt},
      {"9:05:60", std::nullopt},
      {"9:05:59.999", (9 * 3600 + 5 * 60 + 59.999) / 86400, "h:mm:ss"},
      {"1:2:3:4", std::nullopt},
      {"12:", std::nullopt},
      {":30", std::nullopt},
      {"+1:30", std::nullopt},
      {"1:+30", std::nullopt},
      {"1:30:+5", std::nullopt},
      {"1:30:5.", std::nullopt},
      {"1: 30", std::nullopt},
      {"am", std::nullopt},
      {"25:00", 25.0 / 24, "[h]:mm:ss"},
      {"24:00", 1, "[h]:mm:ss"},
      {"9999:59", (9999 * 60 + 59) / 1440.0, "[h]:mm:ss"},
      {"10000:00", std::nullopt},
  };
  for (const auto& c : cases) expect_numeric(c);
}

TEST(ParseNumeric, DateAndTimeTogether) {
  const NumericCase cases[] = {
      {"3/4/2024 10:30", ymd(2024, 3, 4) + 0.4375, "m/d/yyyy h:mm"},
      {"March 4, 2024 10:30 PM", ymd(2024, 3, 4) + 0.9375, "m/d/yyyy h:mm"},
      {"2024-03-04 1:02:03", ymd(2024, 3, 4) + 3723.0 / 86400, "m/d/yyyy h:mm"},
      {"3/4 9:00", ymd(2024, 3, 4) + 0.375, "m/d/yyyy h:mm"},
      {"3/4/2024 25:00", ymd(2024, 3, 4) + 25.0 / 24, "m/d/yyyy h:mm"},
      {"3/4/2024 10", std::nullopt},       // no ":" in the time
      {"3/4/2024 am10:30", std::nullopt},  // the time must start with a digit
      {"3/31/2024 13:00 PM", std::nullopt},
      {"2/30/2024 10:30", std::nullopt},
      {"3/4/2024 10:30 10:30", std::nullopt},
  };
  for (const auto& c : cases) expect_numeric(c);
}

TEST(ParseNumeric, WithoutYearTakesTheClockYear) {
  // Taken around the reading so a year change in between cannot fail the test.
  const auto before = year_of_unix_ms(unix_now_ms().value());
  const auto r = parse_numeric("3/4", D1900);
  const auto after = year_of_unix_ms(unix_now_ms().value());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->format, "d-mmm");
  EXPECT_TRUE(r->value == ymd(before, 3, 4) || r->value == ymd(after, 3, 4)) << r->value;

  // A clock before 1970, or none at all, falls back to a fixed year.
  EXPECT_EQ(parse_date("3/4", D1900, -1.0)->serial, ymd(2026, 3, 4));
  EXPECT_EQ(parse_date("3/4", D1900, std::nullopt)->serial, ymd(2026, 3, 4));
  EXPECT_EQ(parse_date("3/4", D1900, std::nan(""))->serial, ymd(2026, 3, 4));
}

TEST(ParseDate, FormatAndSerial) {
  const auto r = parse_date(" 4 March 2024 ", D1900, kJune2024);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->serial, ymd(2024, 3, 4));
  EXPECT_EQ(r->format, "d-mmm-yy");
  EXPECT_FALSE(parse_date("", D1900, kJune2024));
  EXPECT_FALSE(parse_date(",,,", D1900, kJune2024));
  EXPECT_FALSE(parse_date("1/2/3/4", D1900, kJune2024));
}

TEST(ParseTime, Flags) {
  struct Case {
    std::string_view text;
    std::optional<double> value;
    bool seconds = false;
    bool am_pm = false;
  };
  const Case cases[] = {
      {"10:30", 0.4375},
      {" 10:30 ", 0.4375},
      {"10:30:00", 0.4375, true},
      {"10:30 PM", 0.9375, false, true},
      {"10:30:00pm", 0.9375, true, true},
      {"9 a", 0.375, false, true},
      {"9", std::nullopt},
      {"", std::nullopt},
      {"pm", std::nullopt},
      {"9 xm", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto r = parse_time(c.text);
    ASSERT_EQ(r.has_value(), c.value.has_value());
    if (!r) continue;
    EXPECT_EQ(r->value, *c.value);
    EXPECT_EQ(r->seconds, c.seconds);
    EXPECT_EQ(r->am_pm, c.am_pm);
  }
}

TEST(ParseMonthFromName, PrefixesOfThreeOrMore) {
  const std::pair<std::string_view, std::optional<std::uint32_t>> cases[] = {
      {"mar", 3},   {"MARCH", 3}, {"Sept", 9},          {"sep", 9},
      {"may", 5},   {"Jun", 6},   {"jul", 7},           {"december", 12},
      {"ma", {}},   {"ju", {}},   {"Marchx", {}},       {"Sep.", {}},
      {" mar", {}}, {"", {}},     {"janu\xC3\xA1", {}}, {"M\xC3\x84R", {}},
  };
  for (const auto& [text, month] : cases) EXPECT_EQ(month_from_name(text), month) << text;
}

TEST(ParsePlainNumber, DigitsWithOneOptionalPoint) {
  const std::pair<std::string_view, std::optional<double>> cases[] = {
      {"15", 15},
      {"15.25", 15.25},
      {"007", 7},
      {"", {}},
      {".5", {}},
      {"5.", {}},
      {"1.2.3", {}},
      {"+5", {}},
      {"-5", {}},
      {"1e3", {}},
      {" 5", {}},
      {std::string_view("9999999999999999999999999999999999999999999999999999999999999999999999"
                        "9999999999999999999999999999999999999999999999999999999999999999999999"
                        "9999999999999999999999999999999999999999999999999999999999999999999999"
                        "9999999999999999999999999999999999999999999999999999999999999999999999"
                        "99999999999999999999999999999999999999999999999"),
       {}},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(plain_number(text), value) << text;
}

TEST(ParseParenthesized, RebuildsTheInside) {
  const std::pair<std::string_view, std::optional<std::string>> cases[] = {
      {"(12)", "12"},
      {"$(1,234.50)", "$1,234.50"},
      {"$ (5)", "$5"},
      {"(12%)", "12%"},
      {"(12)%", "12%"},
      {"( 12 ) %", "12%"},
      {"()", ""},
      {"( )", ""},
      {"", std::nullopt},
      {"(", std::nullopt},
      {"$", std::nullopt},
      {"$ ", std::nullopt},
      {"12", std::nullopt},
      {"(12", std::nullopt},
      {"(12%", std::nullopt},
      {"(%", std::nullopt},
      {"12)", std::nullopt},
  };
  for (const auto& [text, inside] : cases) EXPECT_EQ(parenthesized(text), inside) << text;
}

TEST(ParseNumberStoredAsText, NumbersButNotFractionsDatesOrTimes) {
  const std::pair<std::string_view, std::optional<double>> cases[] = {
      {" 42 ", 42},  {"(5)", -5},     {"00123", 123}, {"1,234", 1234}, {"$5", 5},
      {"12%", 0.12}, {"1E3", 1000},   {"$(5)", -5},   {"($5)", -5},    {"(12)%", -0.12},
      {"1 1/2", {}}, {"(1 1/2)", {}}, {"3/4", {}},    {"10:30", {}},   {"(-5)", {}},
      {"($-5)", {}}, {"((5))", {}},   {"abc", {}},    {"", {}},        {"1e999", {}},
  };
  for (const auto& [text, value] : cases) EXPECT_EQ(number_stored_as_text(text), value) << text;
}

TEST(ParseNumberText, TrimsAndReadsInTheDateSystem) {
  EXPECT_EQ(parse_number_text(" 1,000 "), 1000);
  EXPECT_EQ(parse_number_text("\u3000"
                              "12%\t"),
            0.12);
  EXPECT_EQ(parse_number_text("3/5/2024"), ymd(2024, 3, 5));
  EXPECT_EQ(parse_number_text_in("3/5/2024", D1904), ymd(2024, 3, 5) - 1462);
  EXPECT_EQ(parse_number_text("abc"), std::nullopt);
  EXPECT_EQ(parse_number_text(""), std::nullopt);
}

TEST(ParseTrim, UnicodeWhiteSpaceOnly) {
  EXPECT_EQ(trim_white_space("\t\n\v\f\r 5 \u0085\u00A0\u1680\u2000\u200A\u2028\u2029\u202F"
                             "\u205F\u3000"),
            "5");
  // Zero-width space and BOM are not White_Space; neither are near-misses of the forms.
  EXPECT_EQ(trim_white_space("\u200B5\uFEFF"), "\u200B5\uFEFF");
  EXPECT_EQ(trim_white_space("\u200B"), "\u200B");
  EXPECT_EQ(trim_white_space("\u2030"), "\u2030");
  EXPECT_EQ(trim_white_space(""), "");
}

// Integers in text are range-checked before they become numbers or serials.
TEST(ParseRobustness, HugeFieldsFailCleanly) {
  const std::string nines(400, '9');
  const NumericCase cases[] = {
      {"99999999999999999999999:00", std::nullopt},
      {"18446744073709551616:00", std::nullopt},
      {"1:99999999999999999999999", std::nullopt},
      {"1:00:99999999999999999999999", std::nullopt},
      {"99999999999999999999 am", std::nullopt},
      {"1/1/99999999999999999999999", std::nullopt},
      {"1/99999999999999999999999/2024", std::nullopt},
      {"99999999999999999999999/1/2024", std::nullopt},
      {"9223372036854775807/1/2024", std::nullopt},
      {"1/9223372036854775807/2024", std::nullopt},
      {"1/1/9223372036854775807", std::nullopt},
      {"9223372036854775807-1-1", std::nullopt},
      {"1/9223372036854775807", std::nullopt},
      {"9223372036854775807/mar", std::nullopt},
      {"mar/9223372036854775807", std::nullopt},
      {"March 9223372036854775807, 2024", std::nullopt},
      {"March 4, 9223372036854775807", std::nullopt},
      {"3/4/2024 99999999999999999999:00", std::nullopt},
  };
  for (const auto& c : cases) expect_numeric(c);

  const std::string huge_fraction = nines + " 1/2";
  const std::string huge_ratio = "1 " + nines + "/" + nines;  // inf / inf
  const std::string huge_percent = nines + "%";
  for (const std::string& s : {huge_fraction, huge_ratio, huge_percent, "(" + nines + ")",
                               "$" + nines, "1," + std::string(3, '9') + "e999"}) {
    expect_numeric({s, std::nullopt});
    EXPECT_FALSE(number_stored_as_text(s));
  }
}

TEST(ParseRobustness, LongGroupedNumbersSpillSafely) {
  std::string text = "1";
  for (int i = 0; i < 100; ++i) text += ",000";
  expect_numeric({text, 1e300, "#,##0"});
  expect_numeric({"(" + text + ")", -1e300, "#,##0"});
  expect_numeric({text + ".5,0", std::nullopt});
}

TEST(ParseRobustness, InvalidUtf8NeverReadsOutside) {
  const std::string_view cases[] = {
      "\xC2",
      "\xE2\x80",
      "\xE2",
      "\xE3\x80",
      "\xE1\x9A",
      "1\xC2",
      "1\xE2\x80",
      "\xC2"
      "1",
      "\x85"
      "1",
      "\x80\x80",
      "($\xC2)",
      "$\xE2\x80",
      "(\xE2\x80)%",
      "1 \xE2\x80/2",
      "3/4\xE2\x80",
      "\xFF\xFE",
      "10:30 \xC2",
      "\xC2\xA0\xC2",
      "\xE2\x80\x80\xE2\x80",
      "Mar\xC2-2024",
      "\xE3\x80\x80",
  };
  for (const auto text : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(text)));
    const ExactBytes bytes(text);
    const auto v = bytes.view();
    const auto r = parse_numeric(v, D1900, kJune2024);
    EXPECT_TRUE(!r || std::isfinite(r->value));
    const auto in = parse_input(v, D1900);
    EXPECT_TRUE(in.value.is_number() || in.value.is_text() || in.value.is_empty());
    (void)number_stored_as_text(v);
    (void)parenthesized(v);
    (void)trim_white_space(v);
    (void)parse_time(v);
  }
  // Only whole White_Space characters are trimmed.
  EXPECT_EQ(parse_input("\xE2\x80", D1900).value, Value::text("\xE2\x80"));
  EXPECT_EQ(parse_input("\xC2\xA0"
                        "5\xC2",
                        D1900)
                .value,
            Value::text("\xC2\xA0"
                        "5\xC2"));
  EXPECT_EQ(parse_input("\xC2\xA0"
                        "5\xC2\xA0",
                        D1900)
                .value,
            Value::number(5));
}

// Random texts over the characters the readers care about: no reading may crash, read
// outside its text or produce a number that is not finite.
TEST(ParseRobustness, RandomTextsGiveFiniteReadingsOrNothing) {
  static constexpr std::string_view kAlphabet[] = {
      "0",     "1",    "2",        "9",        "5",    " ",    "/",
      "-",     ".",    ",",        ":",        "$",    "(",    ")",
      "%",     "+",    "e",        "E",        "a",    "p",    "m",
      "Mar",   "Sept", "\xC2\xA0", "\xE2\x80", "\xC2", "\xFF", "99999999999999999999",
      "1e308", "2024", "12",       "\t"};
  std::mt19937 rng(20240615);
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kAlphabet) - 1);
  std::uniform_int_distribution<int> len(0, 12);
  for (int round = 0; round < 20000; ++round) {
    std::string s;
    for (int n = len(rng); n > 0; --n) s += kAlphabet[pick(rng)];
    const ExactBytes bytes(s);
    const auto v = bytes.view();
    SCOPED_TRACE(testing::PrintToString(s));
    for (const DateSystem sys : {D1900, D1904}) {
      const auto r = parse_numeric(v, sys, kJune2024);
      ASSERT_TRUE(!r || std::isfinite(r->value));
    }
    const auto in = parse_input(v, D1900);
    ASSERT_TRUE(!in.value.is_number() || std::isfinite(in.value.as_number()));
    const auto x = number_stored_as_text(v);
    ASSERT_TRUE(!x || std::isfinite(*x));
    const auto d = parse_date(v, D1904, kJune2024);
    ASSERT_TRUE(!d || (d->serial >= 0 && d->serial <= 2'957'003));
    const auto t = parse_time(v);
    ASSERT_TRUE(!t || (t->value >= 0 && t->value < 10'000.0 / 24));
  }
}

}  // namespace
}  // namespace tabrix::core
