#include "tabrix/numfmt/format.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tabrix/core/value.hpp"

namespace tabrix::numfmt {
namespace {

using core::CellError;
using core::DateSystem;
using core::Value;

constexpr DateSystem k1900 = DateSystem::D1900;

// The result of TEXT as one readable string: the text, or "error" and the error's literal.
std::string text_result(const Value& value, std::string_view code, DateSystem system) {
  const auto r = text_function(value, code, system);
  return r ? *r : "error " + std::string(core::error_text(r.error()));
}

std::string show(std::string_view code, double x) {
  return NumberFormat::parse(code).format_number(x, k1900).first.text;
}

std::string repeat(std::string_view unit, int times) {
  std::string s;
  for (int i = 0; i < times; ++i) s += unit;
  return s;
}

TEST(FormatParse, GeneralForm) {
  struct Case {
    std::string code;
    bool general;
  };
  const Case cases[] = {
      {"", true},
      {"  general ", true},
      {"GENERAL", true},
      {"\u00A0General\u3000", true},
      {"checkbox", true},
      {" checkbox ", true},
      {"Checkbox", false},
      {"General;0", false},
      {"Generals", false},
      {std::string(255, '0'), false},
      {std::string(256, '0'), true},
      // Characters count, not bytes: 255 euro signs are 765 bytes.
      {repeat("\u20AC", 255), false},
  };
  for (const auto& c : cases) {
    const NumberFormat f = NumberFormat::parse(c.code);
    EXPECT_EQ(f.is_general(), c.general) << "code: " << c.code;
    EXPECT_EQ(f.code(), c.code) << "the code is kept exactly as given";
    if (c.general) {
      EXPECT_TRUE(f.inner().sections.empty());
      EXPECT_EQ(f.inner().numeric_sections, 0u);
      EXPECT_FALSE(f.inner().text_section);
    }
  }
  EXPECT_TRUE(NumberFormat().is_general());
  EXPECT_EQ(NumberFormat().code(), "");
}

TEST(FormatParse, NumericAndTextSections) {
  struct Case {
    std::string_view code;
    std::uint32_t numeric;
    std::optional<std::size_t> text;
  };
  const Case cases[] = {
      {"0", 1, std::nullopt}, {"@", 0, 0},       {"@;0", 2, std::nullopt}, {"0;@", 1, 1},
      {"0;-0;@", 2, 2},       {"0;0;0;0", 3, 3}, {"0;-0;;@", 3, 3},        {"0;", 2, std::nullopt},
      {"\"x\"@", 0, 0},
  };
  for (const auto& c : cases) {
    const NumberFormat f = NumberFormat::parse(c.code);
    const auto& in = f.inner();
    EXPECT_EQ(in.numeric_sections, c.numeric) << "code: " << c.code;
    EXPECT_EQ(in.text_section, c.text) << "code: " << c.code;
  }
}

struct NumberCase {
  std::string_view code;
  double x;
  std::string_view text;
};

class FormatNumber : public ::testing::TestWithParam<NumberCase> {};

TEST_P(FormatNumber, ShowsExpectedText) {
  const auto& c = GetParam();
  EXPECT_EQ(show(c.code, c.x), c.text) << "code: " << c.code << " x: " << c.x;
}

// Which section a number takes and whether a minus sign is added.
INSTANTIATE_TEST_SUITE_P(
    Sections, FormatNumber,
    ::testing::Values(
        NumberCase{"0.00", -1.5, "-1.50"}, NumberCase{"0.00;(0.00)", -1.5, "(1.50)"},
        NumberCase{"0.00", -0.004, "0.00"}, NumberCase{"0.00;(0.00)", 2, "2.00"},
        NumberCase{"0;-0;-", 0, "-"}, NumberCase{"0;-0;-", -0.0, "-"},
        NumberCase{"0;(0);\"zero\"", -3, "(3)"}, NumberCase{"0;(0)", 0, "0"},
        // One section with a condition: what it does not hold falls back to General.
        NumberCase{"[>100]0", 50, "50"}, NumberCase{"[>100]0", -150, "-150"},
        NumberCase{"[>100]0", 150, "150"}, NumberCase{"[>100]0;0", -5, "5"},
        NumberCase{"[>100]0;0", 500, "500"}, NumberCase{"0;[<0]0", -5, "5"},
        NumberCase{"0;[<-10]\"low\"", -20, "low"}, NumberCase{"0;[<-10]\"low\"", -5, "5"},
        NumberCase{"[>100]0;[>50]0.0", 10, "10"}, NumberCase{"[>100]0;[>50]0.0", 60, "60.0"},
        NumberCase{"[>100]0;[>50]0.0;0.00", 10, "10.00"},
        NumberCase{"[>100]0;[>50]0.0;0.00", -10, "10.00"},
        NumberCase{"[<0]\"neg\";[=0]\"zero\";0", 0, "zero"}, NumberCase{"[=1]\"one\";0", 2, "2"},
        NumberCase{"[=1]\"one\";0", 1, "one"},
        // A lone text section serves no numbers: they show in General. A text-kind section chosen
        // for a number shows the number's General text, which carries its own sign.
        NumberCase{"@", 1.5, "1.5"}, NumberCase{"@", -1.5, "-1.5"},
        NumberCase{"\"<\"@\">\"", -2, "-2"}, NumberCase{"\"<\"@\">\";0", 2, "<2>"},
        NumberCase{"@;0", 1.5, "1.5"}, NumberCase{"@;0", -1.5, "2"},
        // General, plain and inside a section.
        NumberCase{"General", 123456789012, "1.23457E+11"},
        NumberCase{"General", -1234567.891, "-1234567.89"}, NumberCase{"General kg", -5, "-5 kg"},
        NumberCase{"General;-General", -123456789012, "-1.23457E+11"},
        NumberCase{"General\" kg\"", -123456789012, "-1.2346E+11 kg"},
        NumberCase{"#,##0.00", -1234567.891, "-1,234,567.89"}, NumberCase{"0%", -0.5, "-50%"}));

// Dates: a negative number or a serial beyond the calendar cannot be shown.
INSTANTIATE_TEST_SUITE_P(
    Dates, FormatNumber,
    ::testing::Values(NumberCase{"m/d/yyyy", -1, "########"},
                      NumberCase{"m/d/yyyy", 3e6, "########"},
                      NumberCase{"yyyy-mm-dd hh:mm", 45000.75, "2023-03-15 18:00"},
                      NumberCase{"0;m/d/yyyy", -1, "1/1/1900"}, NumberCase{"h:mm", 0.5, "12:00"}));

TEST(FormatNumberResult, ColourFillAndOverflowFlag) {
  {
    const auto [f, overflow] = NumberFormat::parse("[Red]0.0").format_number(-2, k1900);
    EXPECT_EQ(f.text, "-2.0");
    ASSERT_TRUE(f.color);
    EXPECT_EQ(f.color->kind, FmtColor::Red);
    EXPECT_TRUE(f.is_number);
    EXPECT_FALSE(overflow);
  }
  {
    // The minus goes in front, so the fill moves one byte right.
    const auto [f, overflow] = NumberFormat::parse("0* ").format_number(-5, k1900);
    EXPECT_EQ(f.text, "-5");
    EXPECT_EQ(f.fill, U' ');
    EXPECT_EQ(f.fill_at, 2u);
    const auto zero = NumberFormat::parse("* 0").format_number(-5, k1900).first;
    EXPECT_EQ(zero.text, "-5");
    EXPECT_EQ(zero.fill_at, 1u);
  }
  {
    const auto [f, overflow] = NumberFormat::parse("[Blue]m/d/yyyy").format_number(-1, k1900);
    EXPECT_EQ(f.text, "########");
    EXPECT_TRUE(overflow);
    EXPECT_TRUE(f.is_number);
    ASSERT_TRUE(f.color);
    EXPECT_EQ(f.color->kind, FmtColor::Blue);
    EXPECT_FALSE(f.fill);
  }
  {
    // A General section keeps its colour.
    const auto [f, overflow] = NumberFormat::parse("[Color7]General").format_number(1, k1900);
    EXPECT_EQ(f.text, "1");
    EXPECT_FALSE(overflow);
    EXPECT_EQ(f.color, FmtColor::indexed(7));
  }
  {
    // The calendar ends at a different serial in each system.
    const auto f = NumberFormat::parse("yyyy");
    EXPECT_TRUE(f.format_number(2957004, DateSystem::D1904).second);
    EXPECT_FALSE(f.format_number(2957004, DateSystem::D1900).second);
    EXPECT_EQ(f.format_number(0, DateSystem::D1904).first.text, "1904");
  }
}

TEST(FormatNumberResult, ReusedBufferGivesTheSameText) {
  // Rendering into one Formatted after another must leave nothing of the previous result.
  const NumberFormat money = NumberFormat::parse("[Green]#,##0.00* ");
  const NumberFormat date = NumberFormat::parse("yyyy-mm-dd");
  Formatted out;
  EXPECT_FALSE(money.format_number(1234567.891, k1900, out));
  EXPECT_EQ(out.text, "1,234,567.89");
  EXPECT_TRUE(out.fill);
  EXPECT_TRUE(out.color);
  EXPECT_FALSE(NumberFormat().format_number(0.5, k1900, out));
  EXPECT_EQ(out.text, "0.5");
  EXPECT_FALSE(out.fill);
  EXPECT_EQ(out.fill_at, 0u);
  EXPECT_FALSE(out.color);
  EXPECT_TRUE(date.format_number(-3, k1900, out));
  EXPECT_EQ(out.text, "########");
  EXPECT_FALSE(date.format_number(1, k1900, out));
  EXPECT_EQ(out.text, "1900-01-01");
}

TEST(FormatValue, EachKindOfValue) {
  const NumberFormat f = NumberFormat::parse("0.00;-0.00;0;[Magenta]\"[\"@\"]\"");
  struct Case {
    Value value;
    std::string_view text;
    bool is_number;
    bool colored;
  };
  const std::vector<Case> cases = {
      {Value(), "", false, false},
      {Value::number(1.5), "1.50", true, false},
      {Value::number(std::numeric_limits<double>::quiet_NaN()), "#NUM!", false, false},
      {Value::number(-std::numeric_limits<double>::infinity()), "#NUM!", false, false},
      {Value::text("abc"), "[abc]", false, true},
      {Value::text(""), "[]", false, true},
      {Value::boolean(true), "TRUE", false, false},
      {Value::boolean(false), "FALSE", false, false},
      {Value::error(CellError::Div0), "#DIV/0!", false, false},
      {Value::error(CellError::GettingData), "#GETTING_DATA", false, false},
      {Value::array(core::Array::row({Value::number(2), Value::text("x")})), "2.00", true, false},
      {Value::array(core::Array::row(
           {Value::array(core::Array::row({Value::text("in")})), Value::number(1)})),
       "[in]", false, true},
  };
  for (const auto& c : cases) {
    const Formatted out = format_value(c.value, f, k1900);
    EXPECT_EQ(out.text, c.text);
    EXPECT_EQ(out.is_number, c.is_number) << c.text;
    EXPECT_EQ(out.color.has_value(), c.colored) << c.text;
    EXPECT_FALSE(out.fill) << c.text;
  }
}

TEST(FormatValue, TextWithoutTextSectionAndBooleans) {
  // "@;0" has no text section: text shows unchanged.
  EXPECT_EQ(format_value(Value::text("a b"), NumberFormat::parse("@;0"), k1900).text, "a b");
  // Booleans never go through the text section here.
  EXPECT_EQ(format_value(Value::boolean(true), NumberFormat::parse("0;0;0;@@"), k1900).text,
            "TRUE");
  // A text section's fill reaches the caller.
  const Formatted filled = format_value(Value::text("ab"), NumberFormat::parse("@*."), k1900);
  EXPECT_EQ(filled.text, "ab");
  EXPECT_EQ(filled.fill, U'.');
  EXPECT_EQ(filled.fill_at, 2u);
  // A negative date shows the overflow text.
  EXPECT_EQ(format_value(Value::number(-1), NumberFormat::parse("m/d/yyyy"), k1900).text,
            "########");
}

TEST(FormatTextFunction, Results) {
  struct Case {
    Value value;
    std::string code;
    std::string result;
  };
  const std::vector<Case> cases = {
      {Value::text("12"), "0.00", "12.00"},
      {Value::text(" 12 "), "0.00", "12.00"},
      {Value::text("abc"), "0.00", "abc"},
      {Value::text(" abc "), "0;\"<\"@\">\"", "< abc >"},
      {Value::text("abc"), "@;0", "abc"},
      {Value::error(CellError::NA), "", ""},
      {Value::error(CellError::NA), "0", "error #N/A"},
      {Value(), "0.00", "0.00"},
      {Value::number(-1), "m/d/yyyy", "error #VALUE!"},
      {Value::number(std::numeric_limits<double>::infinity()), "0", "error #NUM!"},
      {Value::boolean(true), "0;0;0;@@", "TRUETRUE"},
      {Value::boolean(false), "0.00", "FALSE"},
      {Value::number(1), std::string(255, '0'), std::string(254, '0') + "1"},
      {Value::number(1), std::string(256, '0'), "error #VALUE!"},
      {Value::number(1234.5), "[Red]#,##0.0* ", "1,234.5"},
      {Value::number(0.5), "General", "0.5"},
      {Value::array(core::Array::row({Value::number(3), Value::number(4)})), "0.0", "3.0"},
      {Value::array(core::Array::row({Value::array(core::Array::scalar(Value::number(3)))})), "0",
       "error #VALUE!"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(text_result(c.value, c.code, k1900), c.result) << "code: " << c.code;
  }
}

TEST(FormatTextFunction, ReadsDatesInTheSystemItShowsThem) {
  // A date typed as text must come back as the same date in either system; reading it in
  // 1900 and showing it in 1904 would move it four years and a day.
  for (const DateSystem system : {DateSystem::D1900, DateSystem::D1904}) {
    EXPECT_EQ(text_result(Value::text("2000-01-01"), "yyyy-mm-dd", system), "2000-01-01");
    EXPECT_EQ(text_result(Value::text("3/15/2023 18:00"), "d mmm yyyy h:mm", system),
              "15 Mar 2023 18:00");
  }
  // The serial itself differs between the systems.
  EXPECT_EQ(text_result(Value::text("1/2/1904"), "0", DateSystem::D1904), "1");
  EXPECT_EQ(text_result(Value::text("1/2/1904"), "0", DateSystem::D1900), "1463");
}

TEST(FormatKindOf, Classification) {
  struct Case {
    std::string_view code;
    FormatKind kind;
  };
  const Case cases[] = {
      {"General", FormatKind::General},
      {"", FormatKind::General},
      {"0.00", FormatKind::Number},
      {"#,##0", FormatKind::Number},
      {"$#,##0.00", FormatKind::Currency},
      {"[$€-407]#,##0", FormatKind::Currency},
      {"_(* #,##0.00_)", FormatKind::Accounting},
      {"_($* #,##0.00_)", FormatKind::Accounting},
      {"0%", FormatKind::Percentage},
      {"# ?/?", FormatKind::Fraction},
      {"0.00E+00", FormatKind::Scientific},
      {"m/d/yyyy", FormatKind::Date},
      {"h:mm", FormatKind::Time},
      {"[h]:mm", FormatKind::Time},
      {"mmm", FormatKind::Date},
      {"mm:ss", FormatKind::Time},
      {"@", FormatKind::Text},
      {"\"x\"@", FormatKind::Text},
      {"00000", FormatKind::Special},
      {"00000-0000", FormatKind::Special},
      {"000-00-0000", FormatKind::Special},
      {"[<=9999999]###-####;(###) ###-####", FormatKind::Special},
      {" 00000", FormatKind::Number},
      {"\"only text\"", FormatKind::Custom},
      {"General kg", FormatKind::General},
      {"@;0", FormatKind::Text},
      {"0;@", FormatKind::Number},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(format_kind_name(NumberFormat::parse(c.code).kind()), format_kind_name(c.kind))
        << "code: " << c.code;
  }
}

TEST(FormatDateShape, DateAndTimeParts) {
  struct Case {
    std::string_view code;
    double x;
    std::optional<DateShape> shape;
  };
  const Case cases[] = {
      {"m/d/yyyy h:mm", 1, DateShape{true, true}},
      {"h:mm AM/PM", 1, DateShape{false, true}},
      {"ss.00", 1, DateShape{false, true}},
      {"mmm-yy", 1, DateShape{true, false}},
      {"\"at\" d", 1, DateShape{true, false}},
      {"[h]:mm", 1, std::nullopt},
      {"0.00", 1, std::nullopt},
      {"General", 1, std::nullopt},
      // The section the number takes decides.
      {"0;m/d/yyyy", 1, std::nullopt},
      {"0;m/d/yyyy", -1, DateShape{true, false}},
      {"[>5]h:mm", 1, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(NumberFormat::parse(c.code).date_shape(c.x), c.shape) << "code: " << c.code;
  }
}

// The cache is per thread; each test runs in a thread of its own so it starts empty.
template <class F>
void on_fresh_thread(F&& f) {
  std::jthread(std::forward<F>(f)).join();
}

TEST(FormatCache, EmptiedWholeAtSixtyFourEntries) {
  on_fresh_thread([] {
    std::vector<std::string> codes;
    std::vector<NumberFormat> first;
    for (int i = 0; i < 65; ++i) codes.push_back("0\"" + std::to_string(i) + "\"");
    for (int i = 0; i < 64; ++i) first.push_back(parse_cache::get(codes[i]));
    // All 64 are still cached.
    for (int i = 0; i < 64; ++i) {
      EXPECT_EQ(&parse_cache::get(codes[i]).inner(), &first[i].inner()) << i;
    }
    // The 65th empties the cache, which then holds only that code.
    const NumberFormat last = parse_cache::get(codes[64]);
    EXPECT_EQ(&parse_cache::get(codes[64]).inner(), &last.inner());
    const NumberFormat again = parse_cache::get(codes[0]);
    EXPECT_NE(&again.inner(), &first[0].inner());
    // Handles taken before the flush stay valid.
    EXPECT_EQ(first[0].code(), codes[0]);
    EXPECT_EQ(first[0].format_number(1, k1900).first.text, "10");
  });
}

TEST(FormatCache, KeysAreExactBytesAndLongCodesBypass) {
  on_fresh_thread([] {
    const NumberFormat lower = parse_cache::get("general");
    EXPECT_NE(&parse_cache::get("General").inner(), &lower.inner());
    EXPECT_EQ(&parse_cache::get("general").inner(), &lower.inner());

    const std::string long_code = "0" + std::string(299, ' ');  // 300 bytes
    const NumberFormat a = parse_cache::get(long_code);
    EXPECT_NE(&parse_cache::get(long_code).inner(), &a.inner());
    // Over 255 characters the code is read as General.
    EXPECT_TRUE(a.is_general());

    const std::string limit = "0" + std::string(255, ' ');  // 256 bytes: still cached
    const NumberFormat b = parse_cache::get(limit);
    EXPECT_EQ(&parse_cache::get(limit).inner(), &b.inner());
  });
}

// Formats a number from a thread-local destructor that runs after the cache's own.
struct FormatsAtThreadExit {
  std::string* result = nullptr;
  ~FormatsAtThreadExit() {
    if (result) *result = parse_cache::get("0.0").format_number(2, k1900).first.text;
  }
};

TEST(FormatCache, UsableWhileTheThreadEnds) {
  std::string result;
  on_fresh_thread([&] {
    // Constructed before the cache, so destroyed after it.
    thread_local FormatsAtThreadExit at_exit;
    at_exit.result = &result;
    (void)parse_cache::get("0.0");
  });
  EXPECT_EQ(result, "2.0");
}

TEST(FormatCache, EachThreadHasItsOwn) {
  const NumberFormat here = parse_cache::get("0.000");
  const NumberFormat::Inner* there = nullptr;
  NumberFormat kept;
  on_fresh_thread([&] {
    kept = parse_cache::get("0.000");
    there = &kept.inner();
  });
  EXPECT_NE(there, &here.inner());
  // A handle outlives the thread whose cache made it.
  EXPECT_EQ(kept.format_number(1, k1900).first.text, "1.000");
}

}  // namespace
}  // namespace tabrix::numfmt
