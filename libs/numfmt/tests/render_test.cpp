#include "tabrix/numfmt/render.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include "tabrix/core/date.hpp"
#include "tabrix/numfmt/code.hpp"

namespace tabrix::numfmt {
namespace {

using core::DateSystem;

Section sec(std::string_view code) {
  return parse_sections(code).at(0);
}

struct NumberCase {
  const char* code;
  double x;
  const char* text;
};

void expect_numbers(std::initializer_list<NumberCase> cases) {
  for (const auto& c : cases) {
    EXPECT_EQ(render_number(sec(c.code), c.x).text, c.text) << c.code << " with " << c.x;
  }
}

TEST(RenderNumber, DecimalLayouts) {
  expect_numbers({
      {"#,##0.00", 1234567.891, "1,234,567.89"},
      {"#,##0.00", 0.0, "0.00"},
      {"0.00", 0.004, "0.00"},
      {"#.##", 0.0, "."},
      {"#.##", 0.5, ".5"},
      {"0.0,", 1234567.891, "1234.6"},
      {"0,,", 1e9, "1000"},
      {"0.00%", 0.1234, "12.34%"},
      {"0%%", 0.5, "5000%%"},
      {"0.#", 1.0, "1."},
      {"0.0#", 1.5, "1.5"},
      {"0.00", 1.5, "1.50"},
      {"0.??", 1.5, "1.5 "},
      {"0.00", 2.675, "2.68"},  // fifteen digits first (2.67500000000000), then half up
      {"0", 0.5, "1"},
      {"0", 1e20, "100000000000000000000"},
      {"0", 1.23456789012345678e18, "1234567890123460000"},
      {"0.000", 999.9996, "1000.000"},
  });
}

TEST(RenderNumber, IntegerPlaceholdersAndGrouping) {
  expect_numbers({
      {"#,##0", 1234567.0, "1,234,567"},
      {"#,##0", 1234.0, "1,234"},
      {"#,##0", 0.0, "0"},
      {"0000", 42.0, "0042"},
      {"#", 0.0, ""},
      {"???0", 5.0, "   5"},
      {"?,??0", 5.0, "    5"},  // padding keeps the width of "1,234", separator included
      {"?,??0", 1234.0, "1,234"},
      // surplus digits go to the leftmost placeholder, with their separators
      {"0", 123456.0, "123456"},
      {"0,0", 123456.0, "123,456"},
      {"000-0000", 5551234.0, "555-1234"},
      {"(###) ###-####", 5551234567.0, "(555) 123-4567"},
      {"0 0", 7.0, "0 7"},
      // without integer placeholders the integer digits stand before the point
      {".00", 12.5, "12.50"},
      {"#,###.00", 0.5, ".50"},
      {",.00", 1234567.5, ",1234567.50"},  // a leading comma is a literal, no grouping
      {"\"abc\"", 5.0, "abc"},
      {"\"x\"0\"y\"", 5.0, "x5y"},
  });
  // With grouping and no integer placeholder, separators go in front of every third digit.
  Section s = sec(".00");
  s.thousands = true;
  EXPECT_EQ(render_number(s, 1234567.5).text, "1,234,567.50");
}

TEST(RenderNumber, ScientificLayouts) {
  expect_numbers({
      {"0.00E+00", 123456.0, "1.23E+05"},
      {".00E+00", 123456.0, "1.23E+05"},
      {"##0.0E+0", 123456.0, "123.5E+3"},
      {"##0.0E+0", 0.000123, "123.0E-6"},
      {"##0.0E+0", 0.0, "000.0E+0"},
      {"##0.0E+0", 999999.0, "1.0E+6"},  // the carry moves up by a whole group
      {"0.0E+0", 9.99, "1.0E+1"},
      {"0.0e-0", 1234.0, "1.2e3"},
      {"0.0E-0", 0.00012, "1.2E-4"},
      {"0.00E+00", 1e-300, "1.00E-300"},
      {"#E+#", 5.0, "5E+0"},
      {"0.0E+0", 1e100, "1.0E+100"},  // the leftmost exponent placeholder takes the surplus
      {"00.0E+00", 0.5, "50.0E-02"},
      {"0.0E+0%", 0.5, "5.0E-1%"},  // percent does not scale a scientific section
  });
}

TEST(RenderNumber, Fractions) {
  const double pi = std::numbers::pi;
  expect_numbers({
      {"# ?/?", 0.5, " 1/2"},
      {"# ?/?", 3.14159265, "3 1/7"},
      {"# ?\?/?\?", 3.14159265, "3 14/99"},
      {"# ?\?\?/?\?\?", 3.14159265, "3  16/113"},  // "?" keeps room for a third digit,
      {"?/?", pi, "22/7"},
      {"?/?", 0.1, "1/9"},
      {"?/?", 2.5, "5/2"},
      {"# ?/8", 0.75, " 6/8"},
      {"# ?/16", 1.5, "1 8/16"},
      {"# ?/?", 2.999, "3    "},  // rounds up to a whole: the fraction is blanked
      {"# ?/?", 3.0, "3    "},
      {"# #/#", 3.0, "3"},
      {"# ?/?", 0.001, "0    "},
      {"# ?/?", 0.0, "0    "},
      {"# ?\?/?\?", 1.999, "2      "},
      {"0 0/0", 3.0, "3 0/1"},  // a "0" numerator keeps the fraction
      {"?/?", 0.0, "0/1"},
      {"# #/#", 0.0, "0"},  // a hidden fraction still shows a whole of zero
      {"0 ?/?", 0.5, "0 1/2"},
      {"? ?/?", 0.5, "  1/2"},
      {"?/##", 1.0 / 7.0, "1/7"},
      {"0/000", 0.5, "1/002"},
      {"?/???", 0.5, "1/2  "},
      {"#,##0 ?/?", 1234.5, "1,234 1/2"},
      {"# ?/?", 1e20, "100000000000000000000    "},
      {"?/?", 1e20, "100000000000000000000/1"},
      {"# ?/99999999999", 0.5, " 500000000/1000000000"},  // fixed denominator capped
      {"# \"and\" ?/?", 0.5, "     1/2"},  // a hidden whole blanks its separator literals
      {"#\" \"#/#", 0.5, "1/2"},
  });
}

TEST(RenderNumber, ZeroFlagAndSign) {
  struct Case {
    const char* code;
    double x;
    bool is_zero;
  };
  const Case cases[] = {
      {"#,##0.00", 0.0, true}, {"0.00", -0.004, true},  {"0.00", 0.005, false},
      {"0", 0.4, true},        {"##0.0E+0", 0.0, true}, {"0.0E+0", 1e-300, false},
      {"# ?/?", 0.0, false},   {"\"-\"", 0.0, true},    {"\"x\"", 3.0, false},
      {"#", 0.0, true},        {".00", 12.5, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_number(sec(c.code), c.x).is_zero, c.is_zero) << c.code << " " << c.x;
  }
  // The renderer works on the magnitude and never writes a sign.
  EXPECT_EQ(render_number(sec("0.0"), -1.5).text, "1.5");
  EXPECT_EQ(render_number(sec("# ?/?"), -0.5).text, " 1/2");
}

TEST(RenderNumber, ValuesBeyondTheRangeBecomeTheLargestDouble) {
  const double inf = std::numeric_limits<double>::infinity();
  SectionText t = render_number(sec("0"), inf);
  ASSERT_EQ(t.text.size(), 309u);
  EXPECT_EQ(t.text.substr(0, 16), "1797693134862320");
  EXPECT_EQ(render_number(sec("0"), std::numeric_limits<double>::quiet_NaN()).text, t.text);
  // 1e300 as a percent overflows before the digits are taken
  EXPECT_EQ(render_number(sec("0%"), 1e307).text, t.text + "%");
  // comma scaling past the double range divides everything away
  EXPECT_EQ(render_number(sec("0" + std::string(120, ',')), 1e300).text, "0");
}

TEST(RenderNumber, FillPosition) {
  struct Case {
    const char* code;
    double x;
    const char* text;
    std::size_t fill_at;
  };
  const Case cases[] = {
      {"* 0", 5.0, "5", 0},
      {"0* ", 5.0, "5", 1},
      {"_(* #,##0.00_)", 1234.5, " 1,234.50 ", 1},
      {"#,##0*x\"kg\"*y", 1234.0, "1,234kg", 5},  // only the first fill counts
  };
  for (const auto& c : cases) {
    SectionText t = render_number(sec(c.code), c.x);
    EXPECT_EQ(t.text, c.text) << c.code;
    EXPECT_EQ(t.fill_at, c.fill_at) << c.code;
    ASSERT_TRUE(t.fill.has_value()) << c.code;
  }
  EXPECT_EQ(render_number(sec("#,##0*x\"kg\"*y"), 1.0).fill, U'x');
  EXPECT_FALSE(render_number(sec("0"), 1.0).fill.has_value());
}

TEST(RenderNumber, ReusedOutputIsOverwritten) {
  SectionText out;
  render_number(sec("* 0.00"), 12345678901234.5, out);
  EXPECT_EQ(out.text, "12345678901234.50");
  render_number(sec("0"), 0.0, out);
  EXPECT_EQ(out, (SectionText{"0", std::nullopt, 0, true}));
}

struct DateCase {
  const char* code;
  double x;
  std::optional<std::string> text;
};

void expect_dates(DateSystem system, std::initializer_list<DateCase> cases) {
  for (const auto& c : cases) {
    std::optional<SectionText> t = render_date(sec(c.code), system, c.x);
    std::optional<std::string> got;
    if (t) got = t->text;
    EXPECT_EQ(got, c.text) << c.code << " with " << c.x;
  }
}

TEST(RenderDate, CalendarFields) {
  expect_dates(DateSystem::D1900, {
                                      {"yyyy-mm-dd hh:mm", 45000.75, "2023-03-15 18:00"},
                                      {"dddd, mmmm d, yyyy", 45000.75, "Wednesday, March 15, 2023"},
                                      {"m/d/yy", 45000.0, "3/15/23"},
                                      {"yyy", 45000.0, "2023"},
                                      {"y", 45000.0, "23"},
                                      {"eeee", 45000.0, "2023"},
                                      {"mmm", 45000.0, "Mar"},
                                      {"mmmm", 45000.0, "March"},
                                      {"mmmmm", 45000.0, "M"},
                                      {"mmmmmm", 45000.0, "March"},
                                      {"ddd", 45000.0, "Wed"},
                                      {"ddddd", 45000.0, "Wednesday"},
                                      {"dd/mm", 45001.0, "16/03"},
                                      // the 1900 system's own calendar days
                                      {"yyyy-mm-dd", 60.0, "1900-02-29"},
                                      {"yyyy-mm-dd ddd", 61.0, "1900-03-01 Thu"},
                                      {"mmm d, yyyy", 0.0, "Jan 0, 1900"},
                                      {"yy", 0.0, "00"},
                                      {"yyyy-mm-dd", 2958465.5, "9999-12-31"},
                                  });
  expect_dates(DateSystem::D1904, {
                                      {"yyyy-mm-dd dddd", 0.0, "1904-01-01 Friday"},
                                      {"yyyy-mm-dd", 43538.0, "2023-03-15"},
                                      {"yyyy-mm-dd", 2957003.5, "9999-12-31"},
                                  });
}

TEST(RenderDate, ClockFields) {
  const double sec1 = 1.0 / 86400.0;
  expect_dates(DateSystem::D1900, {
                                      {"h:mm AM/PM", 45000.75, "6:00 PM"},
                                      {"h:mm a/p", 45000.75, "6:00 p"},
                                      {"h:mm A/p", 0.25, "6:00 A"},
                                      {"h AM/PM", 0.0, "12 AM"},
                                      {"h AM/PM", 0.5, "12 PM"},
                                      {"hh:mm:ss", 0.5, "12:00:00"},
                                      {"hhh", 13.0 / 24.0, "013"},
                                      {"[h]:mm", 1.5, "36:00"},
                                      {"[hhh]", 1.5, "036"},
                                      {"[mm]:ss", 1.5, "2160:00"},
                                      {"[ss]", 1.5, "129600"},
                                      {"[h]:mm", 45000.75, "1080018:00"},
                                      {"mm:ss", 0.5 + 61 * sec1, "01:01"},
                                      {"h:mm:ss", 0.99999999, "0:00:00"},  // into the next day
                                      {"s", 0.6 * sec1, "1"},
                                      {"hh:mm:ss.00", 0.5000057870, "12:00:00.50"},
                                      {"ss.000", 0.5 * sec1, "00.500"},
                                      {"ss.0000", 1.234 * sec1, "01.2340"},
                                      {"s.0", 0.26 * sec1, "0.3"},
                                      {"s.0", 59.96 * sec1, "0.0"},  // carries into the minute
                                      {"h:mm", 2958465.9999999, "0:00"},
                                  });
}

TEST(RenderDate, SerialsThatCannotBeShown) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  expect_dates(DateSystem::D1900, {
                                      {"yyyy", -0.5, std::nullopt},
                                      {"h:mm", -1.0, std::nullopt},
                                      {"h:mm", nan, std::nullopt},
                                      {"h:mm", inf, std::nullopt},
                                      {"h:mm", 2958466.0, std::nullopt},
                                      // the rounded day leaves the calendar
                                      {"yyyy h:mm", 2958465.9999999, std::nullopt},
                                  });
  expect_dates(DateSystem::D1904, {
                                      {"yyyy", 2957004.0, std::nullopt},
                                      {"h:mm", 2957003.9999999, "0:00"},
                                  });
}

TEST(RenderDate, LiteralsAndFill) {
  std::optional<SectionText> t = render_date(sec("\"Day \"d* \"!\""), DateSystem::D1900, 45000.0);
  ASSERT_TRUE(t.has_value());
  EXPECT_EQ(t->text, "Day 15!");
  EXPECT_EQ(t->fill, U' ');
  EXPECT_EQ(t->fill_at, 6u);
  EXPECT_FALSE(t->is_zero);
}

TEST(RenderText, RepeatsTheTextAndKeepsLiterals) {
  SectionText t = render_text(sec("\"Total: \"@"), "Net");
  EXPECT_EQ(t.text, "Total: Net");
  EXPECT_EQ(render_text(sec("@@"), "ab").text, "abab");
  t = render_text(sec("@*-\"|\""), "x");
  EXPECT_EQ(t.text, "x|");
  EXPECT_EQ(t.fill, U'-');
  EXPECT_EQ(t.fill_at, 1u);
  EXPECT_FALSE(t.is_zero);
}

TEST(RenderGeneral, FitsTheNumberAmongLiterals) {
  struct Case {
    const char* code;
    std::uint32_t width;
    double x;
    const char* text;
  };
  const Case cases[] = {
      {"General\" kg\"", 11, 1234.5, "1234.5 kg"},
      {"General", 11, 123456789012.0, "1.23457E+11"},
      {"General", 10, 123456789012.0, "1.2346E+11"},
      {"\"(\"General\")\"", 11, 0.0, "(0)"},
      {"General", 2, 12345.0, "##"},
      {"General", 0, 1.0, "#"},
      {"General", 40, 1e200, "1E+200"},
      {"General", 3, 1e100, "###"},
      {"General", 11, std::numeric_limits<double>::infinity(), "###########"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(render_general(sec(c.code), c.width, c.x).text, c.text) << c.code << " " << c.x;
  }
  SectionText t = render_general(sec("General* "), 11, 5.0);
  EXPECT_EQ(t.fill, U' ');
  EXPECT_EQ(t.fill_at, 1u);
  EXPECT_FALSE(t.is_zero);
}

}  // namespace
}  // namespace tabrix::numfmt
