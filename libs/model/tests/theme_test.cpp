#include "tabrix/model/theme.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tabrix/model/record_read.hpp"

using namespace tabrix::model;
using tabrix::core::JsonStyle;
using tabrix::core::to_json_text;

namespace {

constexpr std::string_view kDefaultJson =
    R"({"name":"QARN DORU","colors":[16777215,0,15263976,927809,1400962,15298866,1665828,)"
    R"(1023701,10496915,5154606,4618374,9855101],"major_font":"Calibri","minor_font":"Calibri",)"
    R"("major_font_ea":"","minor_font_ea":"","major_font_cs":"","minor_font_cs":"",)"
    R"("major_font_scripts":[],"minor_font_scripts":[]})";

constexpr std::string_view kTwelveZeros = "[0,0,0,0,0,0,0,0,0,0,0,0]";

std::string read_error(std::string_view json) {
  auto r = record_from_text<Theme>(json);
  return r ? "ok" : r.error();
}

}  // namespace

TEST(ThemeJson, DefaultWritesAllTenKeysAndReadsBack) {
  EXPECT_EQ(to_json_text(Theme{}), kDefaultJson);
  auto back = record_from_text<Theme>(kDefaultJson);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, Theme{});

  Theme t;
  t.name = "Office";
  t.colors[11] = 0xFF123456;  // the upper byte is taken unchanged
  t.major_font_ea = "Yu Gothic";
  t.minor_font_scripts = {{"Jpan", "Yu Mincho"}, {"Hang", "Malgun Gothic"}};
  for (JsonStyle style : {JsonStyle::Compact, JsonStyle::Pretty}) {
    auto text = record_from_text<Theme>(to_json_text(t, style));
    ASSERT_TRUE(text) << text.error();
    EXPECT_EQ(*text, t);
  }
  nlohmann::json value = t;
  auto tree = record_from_tree<Theme>(value);
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(*tree, t);
  EXPECT_EQ(value.begin().key(), "colors");  // an in-memory value orders its keys
}

TEST(ThemeJson, OptionalMembersReadEmpty) {
  const std::string minimal = std::string(R"({"name":"T","colors":)") + std::string(kTwelveZeros) +
                              R"(,"major_font":"A","minor_font":"B","extra":{"x":[1,2]}})";
  auto t = record_from_text<Theme>(minimal);
  ASSERT_TRUE(t) << t.error();
  EXPECT_EQ(t->major_font, "A");
  EXPECT_EQ(t->major_font_ea, "");  // no fallback to the Latin face or the default
  EXPECT_EQ(t->minor_font_cs, "");
  EXPECT_TRUE(t->major_font_scripts.empty());

  auto positional =
      record_from_text<Theme>(std::string(R"(["T",)") + std::string(kTwelveZeros) + R"(,"A","B"])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(positional->colors, (std::array<std::uint32_t, 12>{}));
  EXPECT_EQ(positional->minor_font_ea, "");
}

TEST(ThemeJson, Refusals) {
  const std::string twelve(kTwelveZeros);
  const std::pair<std::string, std::string_view> cases[] = {
      {R"({"name":"T","colors":)" + twelve + R"(,"major_font":"A"})", "missing field `minor_font`"},
      {R"({"name":"T","colors":[0,0,0,0,0,0,0,0,0,0,0],"major_font":"A","minor_font":"B"})",
       "invalid length 11, expected an array of length 12"},
      {R"({"name":"T","colors":[0,0,0,0,0,0,0,0,0,0,0,0,0],"major_font":"A","minor_font":"B"})",
       "trailing characters"},
      {R"({"name":"T","colors":[-1,0,0,0,0,0,0,0,0,0,0,0],"major_font":"A","minor_font":"B"})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"name":null,"colors":)" + twelve + R"(,"major_font":"A","minor_font":"B"})",
       "invalid type: null"},
      {R"({"name":"T","name":"U"})", "duplicate field `name`"},
      {R"({"name":"T","colors":)" + twelve +
           R"(,"major_font":"A","minor_font":"B","major_font_scripts":[["Jpan"]]})",
       "invalid length 1"},
      {R"(["T",)" + twelve + R"(,"A"])",
       "invalid length 3, expected struct Theme with 10 elements"},
      {R"(["T",)" + twelve + R"(,"A","B","","","","",[],[],0])", "trailing characters"},
  };
  for (const auto& [json, error] : cases)
    EXPECT_EQ(read_error(json).substr(0, error.size()), error) << json;
}

TEST(ThemeRecord, EqualityTakesEveryMember) {
  Theme a;
  a.major_font_scripts = {{"Jpan", "Yu Gothic"}};
  Theme b = a;
  EXPECT_EQ(a, b);
  b.major_font_scripts[0].second = "MS Gothic";
  EXPECT_NE(a, b);
  b = a;
  b.colors[4] = 0x156083;
  EXPECT_NE(a, b);
}
