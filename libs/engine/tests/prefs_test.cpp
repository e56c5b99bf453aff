#include "tabrix/engine/prefs.hpp"

#include <gtest/gtest.h>

namespace tabrix::engine {
namespace {

TEST(Prefs, DefaultsWriteInFieldOrder) {
  EXPECT_EQ(write_prefs(Prefs{}),
            "{\n"
            "  \"enterDirection\": \"down\",\n"
            "  \"autocomplete\": true,\n"
            "  \"userName\": \"QARN DORU User\",\n"
            "  \"defaultFont\": \"Calibri\",\n"
            "  \"defaultFontSize\": 11.0,\n"
            "  \"sheetsInNewWorkbook\": 1,\n"
            "  \"r1c1\": false,\n"
            "  \"userDictionary\": [],\n"
            "  \"formulaBar\": true,\n"
            "  \"formatLocale\": \"en-US\",\n"
            "  \"formatNumberDigits\": null,\n"
            "  \"statusBar\": {\n"
            "    \"average\": true,\n"
            "    \"count\": true,\n"
            "    \"numericalCount\": false,\n"
            "    \"minimum\": false,\n"
            "    \"maximum\": false,\n"
            "    \"sum\": true\n"
            "  }\n"
            "}");
}

TEST(Prefs, RoundTripsChangedValues) {
  Prefs p;
  p.user_name = "Ada \"L\"";
  p.default_font_size = 10.5F;
  p.sheets_in_new_workbook = 3;
  p.user_dictionary = {"qarn", "doru"};
  p.format_number_digits = 2;
  p.status_bar.minimum = true;
  auto back = read_prefs(write_prefs(p));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, p);
}

TEST(Prefs, PartialObjectsKeepDefaults) {
  auto empty = read_prefs("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, Prefs{});

  auto r1c1 = read_prefs(R"({"r1c1": true, "futureKey": {"x": [1, 2]}})");
  ASSERT_TRUE(r1c1);
  Prefs expected;
  expected.r1c1 = true;
  EXPECT_EQ(*r1c1, expected);

  auto status = read_prefs(R"({"statusBar": {"minimum": true}})");
  ASSERT_TRUE(status);
  EXPECT_EQ(status->status_bar, (StatusBarStats{true, true, false, true, false, true}));
}

TEST(Prefs, StrictReadsFailWhole) {
  struct Case {
    const char* text;
    const char* why;
  };
  const Case cases[] = {
      {R"({"formatNumberDigits": 300})", "digits above 255"},
      {R"({"formatNumberDigits": 2.5})", "fractional digits"},
      {R"({"userName": null})", "null for a text"},
      {R"({"autocomplete": "true"})", "text for a boolean"},
      {R"({"sheetsInNewWorkbook": -1})", "negative count"},
      {R"({"userDictionary": ["a", 1]})", "number in the word list"},
      {R"({"statusBar": {"sum": 1}})", "number for a status flag"},
      {R"([1])", "not an object"},
      {R"({"r1c1": true)", "broken JSON"},
  };
  for (const Case& c : cases) EXPECT_FALSE(read_prefs(c.text)) << c.why;
}

TEST(Prefs, DuplicateKeysAreRefusedAtAnyDepth) {
  auto top = read_prefs(R"({"r1c1": true, "r1c1": false})");
  ASSERT_FALSE(top);
  EXPECT_EQ(top.error(), "duplicate field `r1c1`");
  auto nested = read_prefs(R"({"statusBar": {"sum": true, "sum": false}})");
  ASSERT_FALSE(nested);
  EXPECT_EQ(nested.error(), "duplicate field `sum`");
  // The same key in two different objects is no repeat.
  EXPECT_TRUE(read_prefs(R"({"statusBar": {"sum": true}, "sum": 1})"));
}

}  // namespace
}  // namespace tabrix::engine
