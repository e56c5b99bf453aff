#include "tabrix/core/value.hpp"

#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <stdexcept>
#include <thread>

#include "tabrix/core/date.hpp"

using namespace tabrix::core;

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

Value num(double x) {
  return Value::number(x);
}
Value txt(std::string_view s) {
  return Value::text(s);
}
Value err(CellError e) {
  return Value::error(e);
}

std::vector<Value> numbers(std::initializer_list<double> xs) {
  std::vector<Value> out;
  for (double x : xs) out.push_back(num(x));
  return out;
}

Value array(std::size_t rows, std::size_t cols, std::vector<Value> data) {
  return Value::array(*Array::make(rows, cols, std::move(data)));
}

std::string utf8(char32_t cp) {
  std::string out;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
  return out;
}

const char* name(Ordering o) {
  return o == Ordering::Less ? "Less" : o == Ordering::Equal ? "Equal" : "Greater";
}

}  // namespace

// ---- values, arrays, errors ------------------------------------------------------------

TEST(ValueBasics, TextIsSharedOnCopy) {
  Value a = Value::text("hello");
  Value b = a;
  EXPECT_EQ(a.as_text().data(), b.as_text().data());
  EXPECT_EQ(b.as_text(), "hello");
}

TEST(ValueBasics, CopiesOutliveTheOriginalAndEmptyTextIsNotEmpty) {
  std::vector<Value> copies;
  {
    std::string owned(100, 'x');
    Value t = Value::text(std::move(owned));
    Value a = array(1, 2, {t, num(1)});
    copies = {t, a, a.as_array().at(0, 0)};
  }
  EXPECT_EQ(copies[0].as_text(), std::string(100, 'x'));
  EXPECT_EQ(copies[1].as_array().at(0, 0).as_text().data(), copies[0].as_text().data());
  EXPECT_EQ(copies[2], copies[0]);

  Value empty_text = Value::text("");
  EXPECT_TRUE(empty_text.is_text());
  EXPECT_EQ(empty_text.as_text(), "");

  Value moved = std::move(copies[0]);
  EXPECT_TRUE(copies[0].is_empty());
  copies[1] = copies[1];  // self-assignment keeps the payload alive
  EXPECT_EQ(copies[1].as_array().cols(), 2u);
}

TEST(ValueBasics, SharedPayloadsSurviveConcurrentCopies) {
  const Value text = Value::text("shared between threads, long enough to live on the heap");
  const Value arr = array(1, 2, {text, num(2)});
  std::vector<std::jthread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int round = 0; round < 200; ++round) {
        std::vector<Value> local(50, text);
        for (int i = 0; i < 50; ++i) local.push_back(arr);
        Value reassigned = text;
        reassigned = arr;
      }
    });
  threads.clear();
  EXPECT_EQ(arr.as_array().at(0, 0).as_text(), text.as_text());
}

TEST(ValueArray, MakeChecksShape) {
  constexpr std::size_t kMax = std::numeric_limits<std::size_t>::max();
  struct Case {
    std::size_t rows, cols, values;
    bool ok;
  };
  for (Case c : {Case{0, 3, 0, false}, Case{2, 0, 0, false}, Case{0, 0, 0, false},
                 Case{2, 3, 5, false}, Case{2, 3, 7, false}, Case{2, 3, 6, true},
                 Case{kMax / 2 + 1, 2, 0, false}, Case{1, 1, 1, true}}) {
    std::vector<Value> data;
    for (std::size_t i = 0; i < c.values; ++i) data.push_back(num(double(i + 1)));
    auto a = Array::make(c.rows, c.cols, std::move(data));
    EXPECT_EQ(a.has_value(), c.ok) << c.rows << "x" << c.cols << " with " << c.values;
  }
  auto a = Array::make(2, 3, numbers({1, 2, 3, 4, 5, 6}));
  ASSERT_TRUE(a);
  EXPECT_EQ(a->at(1, 0), num(4));
  EXPECT_EQ(a->at(1, 2), num(6));
}

TEST(ValueArray, RowColumnScalar) {
  for (Array empty : {Array::row({}), Array::column({})}) {
    EXPECT_EQ(empty.rows(), 1u);
    EXPECT_EQ(empty.cols(), 1u);
    EXPECT_EQ(empty.at(0, 0), err(CellError::Calc));
  }
  Array r = Array::row(numbers({1, 2, 3}));
  Array c = Array::column(numbers({1, 2, 3}));
  EXPECT_EQ(r.rows(), 1u);
  EXPECT_EQ(r.cols(), 3u);
  EXPECT_EQ(c.rows(), 3u);
  EXPECT_EQ(c.cols(), 1u);
  EXPECT_EQ(c.at(2, 0), num(3));
  Array s = Array::scalar(txt("x"));
  EXPECT_EQ(s.rows() * s.cols(), 1u);
  EXPECT_EQ(s.at(0, 0), txt("x"));
}

TEST(ValueArray, TransposeSwapsAndSharesPayloads) {
  Array a = *Array::make(2, 3, {num(1), num(2), txt("three"), num(4), num(5), num(6)});
  Array t = Array::transpose(a);
  Array expected = *Array::make(3, 2, {num(1), num(4), num(2), num(5), txt("three"), num(6)});
  EXPECT_EQ(t, expected);
  EXPECT_EQ(t.at(2, 0).as_text().data(), a.at(0, 2).as_text().data());
  EXPECT_EQ(Array::transpose(t), a);
  EXPECT_EQ(Array::transpose(Array::row(numbers({1, 2}))), Array::column(numbers({1, 2})));
}

TEST(ValueArray, FromFieldsValidates) {
  auto bad = Array::from_fields({2, 2, numbers({1, 2, 3})});
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "Invalid array: dimensions must match the stored values");
  EXPECT_FALSE(Array::from_fields({0, 0, {}}));
  EXPECT_FALSE(Array::from_fields({0, 1, numbers({1})}));
  auto one = Array::from_fields({1, 1, numbers({7})});
  ASSERT_TRUE(one);
  EXPECT_EQ(one->at(0, 0), num(7));
}

TEST(ValueError, TextsNamesAndOrder) {
  struct Case {
    CellError e;
    std::string_view text, name;
    int order;
  };
  const Case cases[] = {
      {CellError::Null, "#NULL!", "Null", 1},
      {CellError::Div0, "#DIV/0!", "Div0", 2},
      {CellError::Value, "#VALUE!", "Value", 3},
      {CellError::Ref, "#REF!", "Ref", 4},
      {CellError::Name, "#NAME?", "Name", 5},
      {CellError::Num, "#NUM!", "Num", 6},
      {CellError::NA, "#N/A", "NA", 7},
      {CellError::GettingData, "#GETTING_DATA", "GettingData", 8},
      {CellError::Spill, "#SPILL!", "Spill", 9},
      {CellError::Calc, "#CALC!", "Calc", 14},
      {CellError::Connect, "#CONNECT!", "Connect", 10},
      {CellError::Blocked, "#BLOCKED!", "Blocked", 11},
      {CellError::Circ, "#CIRC!", "Circ", 15},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error_text(c.e), c.text);
    EXPECT_EQ(error_name(c.e), c.name);
    EXPECT_EQ(error_order(c.e), c.order) << c.text;
    EXPECT_EQ(parse_error(c.text), c.e);
    EXPECT_EQ(error_from_name(c.name), c.e);
  }
  EXPECT_EQ(error_from_name("div0"), std::nullopt);
}

TEST(ValueError, ParseFoldsAsciiCaseOnly) {
  struct Case {
    std::string_view text;
    std::optional<CellError> kind;
  };
  const Case cases[] = {
      {"#N/A", CellError::NA},
      {"#n/a", CellError::NA},
      {"#getting_data", CellError::GettingData},
      {"#dIv/0!", CellError::Div0},
      {"#name?", CellError::Name},
      {"", std::nullopt},
      {"#N/A ", std::nullopt},
      {" #N/A", std::nullopt},
      {"#NA", std::nullopt},
      {"#DIV/0", std::nullopt},
      {"#REF", std::nullopt},
      {"NULL!", std::nullopt},
      {"#N/A!", std::nullopt},
      {"#", std::nullopt},
      {"#NULL\xC4\xB1", std::nullopt},  // dotless i is not an ASCII letter
  };
  for (const Case& c : cases) EXPECT_EQ(parse_error(c.text), c.kind) << "'" << c.text << "'";
  EXPECT_EQ(parse_error(std::string_view("#VALUE!\0", 8)), std::nullopt);
}

TEST(ValueEquality, IsExact) {
  Value nan_array = array(1, 2, {num(1), num(kNaN)});
  Value same_payload = nan_array;
  struct Case {
    Value a, b;
    bool equal;
  };
  const Case cases[] = {
      {num(kNaN), num(kNaN), false},
      {num(0.0), num(-0.0), true},
      {num(0.1 + 0.2), num(0.3), false},
      {txt("abc"), txt("ABC"), false},
      {txt("abc"), txt("abc"), true},
      {Value(), Value(), true},
      {Value(), txt(""), false},
      {Value(), num(0), false},
      {Value(), Value::boolean(false), false},
      {num(5), txt("5"), false},
      {Value::boolean(true), Value::boolean(true), true},
      {Value::boolean(true), num(1), false},
      {err(CellError::NA), err(CellError::NA), true},
      {err(CellError::NA), err(CellError::Num), false},
      {array(1, 4, numbers({1, 2, 3, 4})), array(2, 2, numbers({1, 2, 3, 4})), false},
      {array(2, 2, numbers({1, 2, 3, 4})), array(2, 2, numbers({1, 2, 3, 4})), true},
      {array(1, 1, {txt("a")}), array(1, 1, {txt("A")}), false},
      // A NaN inside an array makes it unequal even to the very same payload.
      {nan_array, same_payload, false},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].a == cases[i].b, cases[i].equal) << "case " << i;
    EXPECT_EQ(cases[i].b == cases[i].a, cases[i].equal) << "case " << i;
  }
}

TEST(ValueEquality, FiniteRefusesNonFiniteNumbers) {
  EXPECT_EQ(Value::finite(2.5), num(2.5));
  for (double x : {kInf, -kInf, kNaN}) EXPECT_EQ(Value::finite(x), err(CellError::Num));
}

// ---- text of numbers -------------------------------------------------------------------

TEST(ValueNumberText, CanonicalText) {
  struct Case {
    double x;
    std::string_view text;
  };
  const Case cases[] = {
      {0.1 + 0.2, "0.3"},
      {1.0 / 3, "0.333333333333333"},
      {-2.0 / 3, "-0.666666666666667"},
      {123456789012345, "123456789012345"},
      {1234567890123456, "1.23456789012346E+15"},
      {999999999999999.9, "1E+15"},
      {999999999999999.4, "999999999999999"},
      {999999999999999.5, "1E+15"},
      {-999999999999999.9, "-1E+15"},
      {1e15, "1E+15"},
      {-1e15, "-1E+15"},
      {1e-9, "0.000000001"},
      {-1e-9, "-0.000000001"},
      {9.9e-10, "9.9E-10"},
      {1.5e-9, "0.0000000015"},
      {1.23456789012345678e-9, "0.00000000123456789012346"},
      {1e21, "1E+21"},
      {5e-324, "4.94065645841247E-324"},
      {std::numeric_limits<double>::max(), "1.79769313486232E+308"},
      {12345.678901234567, "12345.6789012346"},
      {100, "100"},
      {-100.25, "-100.25"},
      {1000, "1000"},
      {999.99999999999999, "1000"},
      {0.1, "0.1"},
      {-0.5, "-0.5"},
      {2.5e-5, "0.000025"},
      {0.0, "0"},
      {-0.0, "0"},
      {kInf, "0"},
      {-kInf, "0"},
      {kNaN, "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(number_to_text(c.x), c.text) << c.x;
}

// Every plain text reads back as the number's fifteen-digit rounding and carries at most
// fifteen significant digits, across magnitudes (powers of ten are where digit counts slip).
TEST(ValueNumberText, PlainTextIsTheFifteenDigitRounding) {
  std::mt19937_64 rng(12345);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-9, 14);
  std::vector<double> samples;
  for (int e = -9; e <= 14; ++e) {
    double p = std::pow(10.0, e);
    samples.insert(samples.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, kInf)});
  }
  for (int i = 0; i < 20000; ++i) samples.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
  for (double x : samples) {
    for (double v : {x, -x}) {
      if (std::fabs(v) < 1e-9 || round15(std::fabs(v)) >= 1e15) continue;
      std::string text = number_to_text(v);
      ASSERT_EQ(text.find('E'), std::string::npos) << v;
      double back = 0;
      auto res = std::from_chars(text.data(), text.data() + text.size(), back);
      ASSERT_EQ(res.ptr, text.data() + text.size()) << text;
      EXPECT_EQ(back, round15(v)) << text;
      int digits = 0;
      bool leading = true;
      for (char c : text) {
        if (c < '0' || c > '9') continue;
        if (c != '0') leading = false;
        if (!leading) ++digits;
      }
      EXPECT_LE(digits, 15) << text;
    }
  }
}

TEST(ValueNumberText, SciText) {
  struct Case {
    std::size_t digits;
    double x;
    std::string_view text;
  };
  const Case cases[] = {
      {1, 1234.5, "1E+03"},
      {0, 1234.5, "1E+03"},
      {3, -0.000123456, "-1.23E-04"},
      {15, 1.2345e15, "1.2345E+15"},
      {15, 1e-10, "1E-10"},
      {15, 1e100, "1E+100"},
      {15, 1e-100, "1E-100"},
      {15, 5e-324, "4.94065645841247E-324"},
      {2, 2.5, "2.5E+00"},
      {1, 2.5, "2E+00"},  // a tie goes to the even digit
      {1, 3.5, "4E+00"},
      {1, 9.5, "1E+01"},
      {15, kInf, "inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(sci_text(c.digits, c.x), c.text) << c.x;
}

TEST(ValueNumberText, SciTextRefusesHugeDigitCounts) {
  EXPECT_THROW(sci_text(65537, 1.5), std::out_of_range);
  try {
    sci_text(100000, 1.5);
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "Formatting argument out of range");
  }
  // The largest allowed count writes the exact binary value and trims its zeros.
  EXPECT_EQ(sci_text(65536, 0.1), "1.000000000000000055511151231257827021181583404541015625E-01");
}

TEST(ValueNumberText, TrimDecimal) {
  struct Case {
    std::string_view in, out;
  };
  const Case cases[] = {
      {"1.500", "1.5"},
      {"0.000", "0"},
      {"-0.000", "0"},
      {"2.", "2"},
      {"100", "100"},
      {"1.0e5", "1.0e5"},
      {"-0", "-0"},
      {"-0.0", "0"},
      {"10.0", "10"},
      {"", ""},
      {".", ""},
      {"-1.10", "-1.1"},
      {"1.0000000001", "1.0000000001"},
  };
  for (const Case& c : cases) EXPECT_EQ(trim_decimal(c.in), c.out) << c.in;
}

// Trimming follows ICU's own White_Space data for every code point; look-alikes that are not
// White_Space (zero-width space, byte-order mark, Mongolian vowel separator) are kept.
TEST(ValueConvert, ToNumberTrimsUnicodeWhiteSpace) {
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if (!u_hasBinaryProperty(UChar32(cp), UCHAR_WHITE_SPACE)) continue;
    std::string s = utf8(cp);
    EXPECT_EQ(txt(s + s + "42" + s).to_number(), 42.0) << std::hex << uint32_t(cp);
  }
  for (char32_t cp : {0x200B, 0xFEFF, 0x180E})
    EXPECT_EQ(txt(utf8(cp) + "42").to_number(), std::unexpected(CellError::Value))
        << std::hex << uint32_t(cp);
}

// ---- conversions ----------------------------------------------------------------------

TEST(ValueConvert, ToNumberOfNonTexts) {
  Value nested = array(1, 1, {array(2, 2, {num(7), num(8), num(9), num(10)})});
  struct Case {
    Value v;
    std::expected<double, CellError> result;
  };
  const Case cases[] = {
      {Value(), 0.0},
      {num(2.5), 2.5},
      {num(kInf), kInf},  // a number passes through; Value::finite guards stored results
      {Value::boolean(true), 1.0},
      {Value::boolean(false), 0.0},
      {err(CellError::Ref), std::unexpected(CellError::Ref)},
      {nested, 7.0},
      {array(1, 2, {err(CellError::Div0), num(1)}), std::unexpected(CellError::Div0)},
      {array(1, 1, {Value()}), 0.0},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].v.to_number(), cases[i].result) << "case " << i;
    EXPECT_EQ(cases[i].v.to_number_in(DateSystem::D1904), cases[i].result) << "case " << i;
  }
  EXPECT_TRUE(std::isnan(*num(kNaN).to_number()));
}

TEST(ValueConvert, ToNumberOfTextsRefusesWhatIsNotANumber) {
  for (std::string_view t :
       {"abc", "", "   ", "1e999", "-1e999", "1e400", "inf", "nan", "infinity", "TRUE", "1 2"})
    EXPECT_EQ(txt(t).to_number(), std::unexpected(CellError::Value)) << "'" << t << "'";
}

// These read through the typed-input number reader.
TEST(ValueConvert, ToNumberOfTextsReadsAsTyped) {
  struct Case {
    std::string_view text;
    double number;
  };
  const Case cases[] = {
      {"42", 42},
      {" 42 ", 42},
      {"\t42\n", 42},
      {"\xC2\xA0"
       "42\xE3\x80\x80",
       42},  // no-break space, ideographic space
      {"-1.5", -1.5},
      {"1e300", 1e300},
  };
  for (const Case& c : cases) EXPECT_EQ(txt(c.text).to_number(), c.number) << "'" << c.text << "'";
  EXPECT_EQ(array(1, 1, {txt(" 3 ")}).to_number(), 3.0);
}

TEST(ValueConvert, ToNumberInReadsDatesInTheGivenSystem) {
  EXPECT_EQ(txt("1/2/1904").to_number(), 1463.0);
  EXPECT_EQ(txt("1/2/1904").to_number_in(DateSystem::D1900), 1463.0);
  EXPECT_EQ(txt("1/2/1904").to_number_in(DateSystem::D1904), 1.0);
}

TEST(ValueConvert, ToBool) {
  struct Case {
    Value v;
    std::expected<bool, CellError> result;
  };
  const Case cases[] = {
      {Value(), false},
      {num(0), false},
      {num(-0.0), false},
      {num(0.5), true},
      {num(kNaN), true},
      {txt("True"), true},
      {txt("tRUE"), true},
      {txt("false"), false},
      {txt(" TRUE"), std::unexpected(CellError::Value)},
      {txt("TRUE "), std::unexpected(CellError::Value)},
      {txt("1"), std::unexpected(CellError::Value)},
      {txt(""), std::unexpected(CellError::Value)},
      {txt("YES"), std::unexpected(CellError::Value)},
      {Value::boolean(true), true},
      {err(CellError::NA), std::unexpected(CellError::NA)},
      {array(1, 2, {txt("false"), num(1)}), false},
      {array(1, 1, {array(1, 1, {num(3)})}), true},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(cases[i].v.to_bool(), cases[i].result) << "case " << i;
}

TEST(ValueConvert, ToTextAndDisplay) {
  Value div0_first = array(2, 2, {err(CellError::Div0), num(1), num(2), num(3)});
  struct Case {
    Value v;
    std::expected<std::string, CellError> text;
    std::string display;
  };
  const Case cases[] = {
      {Value(), "", ""},
      {num(0.1 + 0.2), "0.3", "0.3"},
      {num(1e21), "1E+21", "1E+21"},
      {txt("Mixed Case "), "Mixed Case ", "Mixed Case "},
      {Value::boolean(true), "TRUE", "TRUE"},
      {Value::boolean(false), "FALSE", "FALSE"},
      {err(CellError::NA), std::unexpected(CellError::NA), "#N/A"},
      {div0_first, std::unexpected(CellError::Div0), "#DIV/0!"},
      {array(1, 1, {array(1, 2, {txt("in"), num(1)})}), "in", "in"},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(cases[i].v.to_text(), cases[i].text) << "case " << i;
    EXPECT_EQ(cases[i].v.display(), cases[i].display) << "case " << i;
  }
}

TEST(ValueConvert, ScalarTakesTheFirstValueWithoutDescending) {
  Value inner = array(2, 2, {txt("first"), num(2), num(3), num(4)});
  Value outer = array(1, 1, {inner});
  Value s = outer.scalar();
  ASSERT_TRUE(s.is_array());
  EXPECT_EQ(&s.as_array(), &inner.as_array());
  EXPECT_EQ(outer.display(), "first");
  for (Value v : {Value(), num(3), txt("t"), Value::boolean(false), err(CellError::Spill)})
    EXPECT_EQ(v.scalar(), v);
}

// ---- worksheet ordering ----------------------------------------------------------------

TEST(ValueCompare, Round15) {
  EXPECT_EQ(round15(0.1 + 0.2), 0.3);
  EXPECT_EQ(round15(1 + 1e-15), 1.0);
  EXPECT_EQ(round15(123456789012345.0), 123456789012345.0);
  EXPECT_EQ(round15(1234567890123456.0), 1234567890123460.0);
  EXPECT_EQ(round15(2.5e-16 + 1), 1.0);
  EXPECT_EQ(round15(std::numeric_limits<double>::max()), std::numeric_limits<double>::max());
  EXPECT_EQ(round15(kInf), kInf);
  EXPECT_TRUE(std::isnan(round15(kNaN)));
  EXPECT_TRUE(std::signbit(round15(-0.0)));
}

// The fifteen-digit rounding must equal the correctly rounded text written with fourteen
// places and read back, for every double, including those next to a rounding tie.
TEST(ValueCompare, Round15MatchesTheTextRoundTrip) {
  auto by_text = [](double x) {
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
    double r = x;
    std::from_chars(buf, res.ptr, r);
    return r;
  };
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> exponent(-40, 40);
  std::uniform_int_distribution<std::uint64_t> digits(100000000000000ull, 999999999999999ull);
  std::vector<double> samples = {0.1 + 0.2, 1.0 / 3,    2.0 / 3,           1e14 + 0.5,
                                 1e-8,      1e22 + 1e7, 99999999999999.95, 0.30000000000000004};
  for (int i = 0; i < 30000; ++i) {
    int e = exponent(rng);
    samples.push_back(mantissa(rng) * std::pow(10.0, e));
    // Near a tie: fifteen digits and a half, and the doubles around it.
    double tie = (double(digits(rng)) + 0.5) * std::pow(10.0, e - 14);
    samples.insert(samples.end(), {tie, std::nextafter(tie, 0.0), std::nextafter(tie, kInf)});
    // Random bit patterns cover every magnitude.
    std::uint64_t bits = rng();
    double any;
    std::memcpy(&any, &bits, sizeof any);
    if (std::isfinite(any)) samples.push_back(any);
  }
  for (double x : samples)
    for (double v : {x, -x}) ASSERT_EQ(round15(v), by_text(v)) << v;
}

TEST(ValueCompare, Numbers) {
  struct Case {
    double a, b;
    Ordering o;
  };
  const Case cases[] = {
      {0.1 + 0.2, 0.3, Ordering::Equal},
      {1, 1 + 1e-12, Ordering::Less},
      {1, 1 + 1e-14, Ordering::Less},
      {1, 1 + 1e-15, Ordering::Equal},
      {1 + 1e-15, 1, Ordering::Equal},
      {2, 1, Ordering::Greater},
      {kNaN, 1, Ordering::Equal},
      {-5, kNaN, Ordering::Equal},
      {kNaN, kNaN, Ordering::Equal},
      {-0.0, 0.0, Ordering::Equal},
      {kInf, kInf, Ordering::Equal},
      {kInf, 1e308, Ordering::Greater},
      {-kInf, -1e308, Ordering::Less},
      {-kInf, kInf, Ordering::Less},
      // Either side of a fifteen-digit rounding boundary: unequal though within 1e-13.
      {1.0000000000000449, 1.0000000000000451, Ordering::Less},
      {-1e-300, 1e-300, Ordering::Less},
  };
  for (const Case& c : cases)
    EXPECT_EQ(compare_numbers(c.a, c.b), c.o)
        << c.a << " vs " << c.b << " gave " << name(compare_numbers(c.a, c.b));
}

TEST(ValueCompare, Text) {
  struct Case {
    std::string_view a, b;
    Ordering o;
  };
  const Case cases[] = {
      {"apple", "APPLE", Ordering::Equal},
      {"apple", "Banana", Ordering::Less},
      {"a", "ab", Ordering::Less},
      {"Zeta", "alpha", Ordering::Greater},
      {"", "a", Ordering::Less},
      {"", "", Ordering::Equal},
      {"9", "a", Ordering::Less},
      {"_", "a", Ordering::Less},
      {"_", "A", Ordering::Less},  // folding happens before comparing: A is a (0x61 > 0x5F)
      {"\xC3\xA9", "z", Ordering::Greater},                         // é after z
      {"\xC3\x89t\xC3\xA9", "\xC3\xA9T\xC3\x89", Ordering::Equal},  // Été / éTÉ
      {"\xCE\xA3", "\xCF\x83", Ordering::Equal},  // Σ / σ, no final-sigma context
      {"\xCE\xA9mega", "\xCF\x89MEGA", Ordering::Equal},
      {"Stra\xC3\x9F"
       "e",
       "STRASSE", Ordering::Greater},              // ß stays ß when lowered
      {"\xC4\xB0", "i\xCC\x87", Ordering::Equal},  // İ lowers to i + combining dot
      {"\xC4\xB0", "i", Ordering::Greater},
      {"\xC4\xB0x", "iy", Ordering::Greater},  // U+0307 after y
      {"\xC4\xB0", "I", Ordering::Greater},
      {"\xF0\x9F\x98\x80", "\xEF\xBF\xBF", Ordering::Greater},  // by code point, not UTF-16
      {"\x80", "\x81", Ordering::Less},                         // stray bytes stay distinct
      {"a\xFF", "A\xFF", Ordering::Equal},
      // Long ASCII runs take the eight-byte path; punctuation next to the letters must not
      // be folded ('[' is not '{', '@' is not '`').
      {"HELLO, WORLD! HOW ARE YOU?", "hello, world! how are you?", Ordering::Equal},
      {"[[[[[[[[[[[[", "{{{{{{{{{{{{", Ordering::Less},
      {"@@@@@@@@@@@@", "````````````", Ordering::Less},
      {"abcdefghABCDEFGHxyz", "ABCDEFGHabcdefghXYZ", Ordering::Equal},
      {"abcdefghABCDEFGHxyz", "ABCDEFGHabcdefghXYz!", Ordering::Less},
      {"abcdefgh\xC3\x89", "ABCDEFGH\xC3\xA9", Ordering::Equal},
      {"0123456789abcdeF", "0123456789ABCDEG", Ordering::Less},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(compare_text(c.a, c.b), c.o) << "'" << c.a << "' vs '" << c.b << "'";
    EXPECT_EQ(compare_text(c.b, c.a), Ordering(-int(c.o))) << "'" << c.b << "' vs '" << c.a << "'";
  }
}

// Random texts mixing ASCII, accented and special-cased letters, compared against ICU's own
// lower-casing (whole text, root locale) read as code points; Σ is left out because ICU
// applies the final-sigma context, which the per-character mapping deliberately does not.
TEST(ValueCompare, TextMatchesIcuLowerCasing) {
  const std::vector<std::string> pieces = {
      "a", "A", "z", "Z", "[",   "{", "@", "`",        "_", " ",
      "0", "9", "é", "É", "İ",   "i", "I", "\xCC\x87", "ß", "Ω",
      "ω", "Ǆ", "ǅ", "ǆ", "ꭰ", "Ꭰ", "😀", "𐐀",        "𐐨", "\xEF\xBF\xBF"};
  auto lowered = [](const std::string& s) {
    std::vector<UChar> u16(s.size() * 2 + 4), low(s.size() * 4 + 8);
    UErrorCode ec = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8(u16.data(), int32_t(u16.size()), &n, s.data(), int32_t(s.size()), &ec);
    int32_t m = u_strToLower(low.data(), int32_t(low.size()), u16.data(), n, "", &ec);
    std::vector<UChar32> out(std::size_t(m) + 1);
    int32_t k = 0;
    u_strToUTF32(out.data(), int32_t(out.size()), &k, low.data(), m, &ec);
    EXPECT_TRUE(U_SUCCESS(ec));
    out.resize(std::size_t(k));
    return out;
  };
  std::mt19937 rng(7);
  std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1), len(0, 24);
  auto random_pieces = [&] {
    std::vector<std::size_t> out(len(rng));
    for (std::size_t& k : out) k = pick(rng);
    return out;
  };
  auto join = [&](const std::vector<std::size_t>& ks) {
    std::string s;
    for (std::size_t k : ks) s += pieces[k];
    return s;
  };
  for (int i = 0; i < 4000; ++i) {
    std::vector<std::size_t> pa = random_pieces();
    // Mostly near-equal pairs: the same text, maybe a piece shorter, some ASCII case changed.
    std::vector<std::size_t> pb = i % 4 == 0 ? random_pieces() : pa;
    if (i % 5 == 0 && !pb.empty()) pb.pop_back();
    std::string a = join(pa), b = join(pb);
    for (char& c : b)
      if (c >= 'a' && c <= 'z' && rng() % 3 == 0) c = char(c - 32);
    auto la = lowered(a), lb = lowered(b);
    Ordering expected = la < lb ? Ordering::Less : (lb < la ? Ordering::Greater : Ordering::Equal);
    ASSERT_EQ(compare_text(a, b), expected) << "'" << a << "' vs '" << b << "'";
  }
}

TEST(ValueCompare, Values) {
  Value arr1 = array(1, 1, {num(1)});
  Value arr2 = array(1, 2, {txt("x"), num(2)});
  struct Case {
    Value a, b;
    Ordering o;
  };
  const Case cases[] = {
      {num(5), txt("5"), Ordering::Less},
      {txt("TRUE"), Value::boolean(false), Ordering::Less},
      {Value::boolean(true), err(CellError::NA), Ordering::Less},
      {Value::boolean(false), Value::boolean(true), Ordering::Less},
      {Value(), num(0), Ordering::Equal},
      {Value(), num(-0.0), Ordering::Equal},
      {Value(), num(kNaN), Ordering::Equal},
      {Value(), num(-1), Ordering::Greater},
      {Value(), num(1e-300), Ordering::Less},
      {Value(), txt(""), Ordering::Equal},
      {Value(), txt("a"), Ordering::Less},
      {Value(), Value::boolean(false), Ordering::Equal},
      {Value(), Value::boolean(true), Ordering::Less},
      {Value(), err(CellError::Div0), Ordering::Greater},
      {Value(), arr1, Ordering::Less},
      {Value(), Value(), Ordering::Equal},
      {arr1, arr2, Ordering::Equal},
      {arr1, num(1), Ordering::Greater},
      {err(CellError::Circ), arr1, Ordering::Less},
      {err(CellError::Div0), err(CellError::Calc), Ordering::Less},
      {err(CellError::Calc), err(CellError::Connect), Ordering::Greater},
      {err(CellError::Calc), err(CellError::Blocked), Ordering::Greater},
      {err(CellError::Circ), err(CellError::Calc), Ordering::Greater},
      {err(CellError::Null), err(CellError::Null), Ordering::Equal},
      {num(0.1 + 0.2), num(0.3), Ordering::Equal},
      {txt("abc"), txt("ABC"), Ordering::Equal},
      {num(1e308), txt(""), Ordering::Less},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(compare(c.a, c.b), c.o) << "case " << i << " gave " << name(compare(c.a, c.b));
    EXPECT_EQ(compare(c.b, c.a), Ordering(-int(c.o))) << "case " << i << " reversed";
  }
  // The relation is not transitive when Empty meets an error.
  EXPECT_EQ(compare(Value(), err(CellError::NA)), Ordering::Greater);
  EXPECT_EQ(compare(err(CellError::NA), num(5)), Ordering::Greater);
  EXPECT_EQ(compare(num(5), Value()), Ordering::Greater);
}

// ---- sorting ---------------------------------------------------------------------------

namespace {

// Values on which the worksheet comparison breaks the assumptions of a sorting algorithm:
// NaNs, Empty next to errors and zero-likes, numbers on either side of rounding boundaries.
std::vector<Value> awkward_values() {
  std::vector<Value> v = {Value(),
                          num(0),
                          num(-0.0),
                          num(kNaN),
                          num(-kNaN),
                          num(kInf),
                          num(-kInf),
                          num(1),
                          num(1 + 1e-15),
                          num(1 + 2e-15),
                          num(1 + 1e-14),
                          num(1.0000000000000449),
                          num(1.0000000000000451),
                          num(0.1 + 0.2),
                          num(0.3),
                          num(-1),
                          num(std::numeric_limits<double>::max()),
                          num(5e-324),
                          txt(""),
                          txt("a"),
                          txt("A"),
                          txt("ab"),
                          txt("\xC4\xB0"),
                          txt("i\xCC\x87"),
                          txt("5"),
                          Value::boolean(false),
                          Value::boolean(true),
                          array(1, 1, {num(1)}),
                          array(1, 1, {num(2)})};
  for (std::size_t k = 0; k < kCellErrorCount; ++k) v.push_back(err(CellError(k)));
  // Texts around the eight-byte prefix a sort key keeps: differences before, at and after
  // it, characters outside ASCII that lower-case into it (KELVIN SIGN is k), a NUL byte.
  for (std::string_view t :
       {"abcdefgh", "ABCDEFGH", "abcdefghij", "ABCDEFGHIJ", "abcdefghIK", "abcdefgi", "abcdefg",
        "abcdefgk", "abcdefgl", "abcdefg\xE2\x84\xAA", "abcdefg\xE2\x84\xAA!", "\xE2\x84\xAA", "k",
        "j", "abcdefg\xC4\xB0", "abcdefgi\xCC\x87", "abcdefg\xC3\xA9"})
    v.push_back(txt(t));
  v.push_back(txt(std::string_view("ab\0c", 4)));
  v.push_back(txt(std::string_view("ab\0", 3)));
  return v;
}

}  // namespace

TEST(ValueSort, KeysAreAStrictWeakOrder) {
  std::vector<Value> values = awkward_values();
  std::vector<WorksheetSortKey> keys;
  for (const Value& v : values) keys.push_back(worksheet_sort_key(v));
  const std::size_t n = keys.size();
  auto equiv = [&](std::size_t i, std::size_t j) {
    return !(keys[i] < keys[j]) && !(keys[j] < keys[i]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_FALSE(keys[i] < keys[i]) << i;
    for (std::size_t j = 0; j < n; ++j) {
      EXPECT_EQ(compare_sort_keys(keys[i], keys[j]),
                Ordering(-int(compare_sort_keys(keys[j], keys[i]))));
      for (std::size_t k = 0; k < n; ++k) {
        if (keys[i] < keys[j] && keys[j] < keys[k]) {
          EXPECT_TRUE(keys[i] < keys[k]) << i << " " << j << " " << k;
        }
        if (equiv(i, j) && equiv(j, k)) {
          EXPECT_TRUE(equiv(i, k)) << i << " " << j << " " << k;
        }
      }
    }
  }
}

// The sort order is the worksheet comparison wherever that is consistent: same kinds (NaN
// aside) and different kinds without Empty.
TEST(ValueSort, KeysAgreeWithCompare) {
  std::vector<Value> values = awkward_values();
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> unit(0.5, 2.0);
  for (int i = 0; i < 300; ++i) {
    double x = unit(rng);
    values.push_back(num(x));
    values.push_back(num(x * (1 + double(rng() % 200) * 1e-16)));
    values.push_back(num(-x));
  }
  for (const Value& a : values)
    for (const Value& b : values) {
      bool nan = (a.is_number() && std::isnan(a.as_number())) ||
                 (b.is_number() && std::isnan(b.as_number()));
      if (nan || a.is_empty() || b.is_empty()) continue;
      ASSERT_EQ(compare_sort_keys(worksheet_sort_key(a), worksheet_sort_key(b)), compare(a, b))
          << a.display() << " vs " << b.display();
    }
}

TEST(ValueSort, SortsAwkwardDataStablyInTheDocumentedOrder) {
  std::vector<Value> base = awkward_values();
  std::vector<Value> values;
  std::mt19937 rng(3);
  for (int i = 0; i < 20000; ++i) {
    switch (rng() % 6) {
      case 0:
        values.push_back(num(kNaN));
        break;
      case 1:
        values.push_back(Value());
        break;
      case 2:
        values.push_back(num(1 + double(rng() % 40) * 1e-16));
        break;
      default:
        values.push_back(base[rng() % base.size()]);
        break;
    }
  }
  std::vector<Value> original = values;
  std::vector<std::size_t> order = worksheet_order(values);
  sort_by_worksheet_order(values);

  ASSERT_EQ(order.size(), original.size());
  std::vector<bool> seen(order.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    ASSERT_FALSE(seen[order[i]]);
    seen[order[i]] = true;
    // Exact equality fails for NaN; compare the texts the values show instead.
    EXPECT_EQ(values[i].kind(), original[order[i]].kind());
    EXPECT_EQ(values[i].display(), original[order[i]].display());
    if (i > 0) {
      auto prev = worksheet_sort_key(original[order[i - 1]]);
      auto cur = worksheet_sort_key(original[order[i]]);
      ASSERT_FALSE(cur < prev) << i;
      if (!(prev < cur)) {
        ASSERT_LT(order[i - 1], order[i]) << "not stable at " << i;
      }
    }
  }

  // Groups come in order: numbers, NaNs, texts, booleans, errors, Empty, arrays.
  auto group = [](const Value& v) {
    switch (v.kind()) {
      case Value::Kind::Number:
        return std::isnan(v.as_number()) ? 1 : 0;
      case Value::Kind::Text:
        return 2;
      case Value::Kind::Bool:
        return 3;
      case Value::Kind::Error:
        return 4;
      case Value::Kind::Empty:
        return 5;
      case Value::Kind::Array:
        return 6;
    }
    return -1;
  };
  for (std::size_t i = 1; i < values.size(); ++i)
    ASSERT_LE(group(values[i - 1]), group(values[i])) << i;
  auto it = std::find_if(values.begin(), values.end(), [](const Value& v) { return v.is_error(); });
  ASSERT_NE(it, values.end());
  EXPECT_EQ(it->as_error(), CellError::Null);
  auto last_error =
      std::find_if(values.rbegin(), values.rend(), [](const Value& v) { return v.is_error(); });
  EXPECT_EQ(last_error->as_error(), CellError::Circ);
}
