// The pure readers of the formatting commands: colour parameters, the decimal step and the
// text width estimate.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tabrix/core/value.hpp"
#include "tabrix/engine/cmd/format.hpp"

namespace tabrix::engine::cmd::format {
namespace {

using model::Color;

std::string shown(const std::optional<Color>& c) {
  return c ? model::debug_text(*c) : "none";
}

TEST(ColorParam, LenientForms) {
  const Json parsed_theme = Json::parse(R"({"theme": 4.0})");
  const Json big_theme = Json::parse(R"({"theme": 300})");
  const Json exp_theme = Json::parse(R"({"theme": 1e1})");
  struct Case {
    Json value;
    const char* result;
  };
  const Case cases[] = {
      {"#C00000", "Rgb(12582912)"},
      {"c00000", "Rgb(12582912)"},
      {" #C00000 ", "Rgb(12582912)"},
      {"##C00000", "Rgb(12582912)"},
      {"#FFC00000", "Rgb(12582912)"},
      {"zzC00000", "Rgb(12582912)"},
      {"#C000", "none"},
      {"", "none"},
      {"auto", "Auto"},
      {"AUTO", "Auto"},
      {"None", "Auto"},
      {"Automatic", "Auto"},
      {" auto", "none"},
      {"auto ", "none"},
      {"SystemBackground", "none"},
      {{{"theme", 4}, {"tint", -0.25}}, "Theme(4, -250)"},
      {{{"theme", 4}}, "Theme(4, 0)"},
      {{{"theme", 2}, {"tint", "x"}}, "Theme(2, 0)"},
      {{{"theme", 15}, {"tint", 0.5}}, "Theme(11, 500)"},
      {big_theme, "Theme(11, 0)"},
      {{{"theme", 2}, {"tint", 5}}, "Theme(2, 1000)"},
      {{{"theme", 0}, {"tint", -0.9999}}, "Theme(0, -999)"},
      {{{"theme", 0}, {"tint", 0.3339}}, "Theme(0, 333)"},
      {{{"theme", 0}, {"tint", -0.0009}}, "Theme(0, 0)"},
      {parsed_theme, "none"},
      {exp_theme, "none"},
      {{{"theme", -1}}, "none"},
      {{{"theme", "4"}}, "none"},
      {{{"Theme", 4}}, "none"},
      {{{"tint", 0.5}}, "none"},
      {Json::object(), "none"},
      {nullptr, "none"},
      {true, "none"},
      {16711680, "none"},
      {Json::array({1, 2, 3}), "none"},
  };
  for (const Case& c : cases) EXPECT_EQ(shown(color_param(&c.value)), c.result) << c.value.dump();
  EXPECT_EQ(shown(color_param(nullptr)), "none");
}

TEST(StyleColor, StrictFormsAndOneMessage) {
  struct Case {
    Json value;
    const char* result;  // null: refused
  };
  const Case cases[] = {
      {"none", "Auto"},
      {"Auto", "Auto"},
      {"AUTO", "Auto"},
      {"#00B050", "Rgb(45136)"},
      {"#00b050", "Rgb(45136)"},
      {"SystemBackground", "SystemBackground"},
      {{{"Auto", nullptr}}, "Auto"},
      {{{"SystemBackground", nullptr}}, "SystemBackground"},
      {{{"Rgb", 16711680}}, "Rgb(16711680)"},
      {{{"Rgb", 4294967295u}}, "Rgb(4294967295)"},
      {{{"Theme", {4, -250}}}, "Theme(4, -250)"},
      {{{"Theme", {200, 0}}}, "Theme(200, 0)"},
      {"automatic", nullptr},
      {"systemBackground", nullptr},
      {"Rgb", nullptr},
      {{{"theme", 4}, {"tint", -0.25}}, nullptr},
      {{{"Theme", {4}}}, nullptr},
      {{{"Theme", {256, 0}}}, nullptr},
      {{{"Theme", {1, 40000}}}, nullptr},
      {{{"Rgb", -1}}, nullptr},
      {{{"Rgb", 1.5}}, nullptr},
      {{{"Rgb", 4294967296u}}, nullptr},
      {{{"Auto", 0}}, nullptr},
      {{{"Rgb", 1}, {"Auto", nullptr}}, nullptr},
      {Json::object(), nullptr},
      {nullptr, nullptr},
      {true, nullptr},
      {16711680, nullptr},
      {Json::array(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value.dump());
    const auto got = style_color(c.value, "/fill/bg");
    if (c.result) {
      ASSERT_TRUE(got) << got.error().text();
      EXPECT_EQ(model::debug_text(*got), c.result);
    } else {
      ASSERT_FALSE(got);
      EXPECT_EQ(got.error().text(),
                "invalid parameters for `home.formatCells`: style/fill/bg: color must be #RRGGBB, "
                "Auto, SystemBackground, {Rgb:integer} or {Theme:[index,tint]}");
    }
  }
}

TEST(AdjustDecimals, SectionsQuotesBracketsAndExponents) {
  const std::string accounting = R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))";
  struct Case {
    std::string code;
    int step;
    std::string result;
    const char* why;
  };
  const Case cases[] = {
      {"0.00", 1, "0.000", ""},
      {"0.00", -1, "0.0", ""},
      {"0.0", -1, "0", "the point goes with its last digit"},
      {"0", 1, "0.0", ""},
      {"#,##0", -1, "#,##0", "no point: nothing to remove"},
      {"#,##0", 1, "#,##0.0", ""},
      {"0%", 1, "0.0%", ""},
      {"0.0%", -1, "0%", ""},
      {"0.00E+00", 1, "0.000E+00", "the exponent's zeros never count"},
      {"m/d/yyyy", 1, "m/d/yyyy", "no placeholder"},
      {"[$-F400]h:mm:ss AM/PM", -1, "[$-F400]h:mm:ss AM/PM", "brackets are passed over"},
      {"@", 1, "@", ""},
      {"general", 1, "general", "only the exact word is General"},
      {"0.", 1, "00.", "the point before the last placeholder stays"},
      {"0.", -1, "0.", ""},
      {R"("0.0"0)", 1, R"("0.0"0.0)", "quoted text is passed over"},
      {accounting, 1, R"(_("$"* #,##0.000_);_("$"* \(#,##0.000\);_("$"* "-"??.0_);_(@_))", ""},
      {accounting, -1, R"(_("$"* #,##0.0_);_("$"* \(#,##0.0\);_("$"* "-"??_);_(@_))", ""},
      {"0.00", 5, "0.000", "only the sign counts outside General"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(adjust_decimals(c.code, core::Value(), c.step), c.result) << c.code << " " << c.why;

  struct General {
    core::Value value;
    int step;
    const char* result;
  };
  const General general[] = {
      {core::Value::number(3.14159), 1, "0.000000"},
      {core::Value::number(3.14159), -1, "0.0000"},
      {core::Value::number(5), 1, "0.0"},
      {core::Value::number(5), -1, "0"},
      {core::Value::text("x"), 1, "0.0"},
      {core::Value::boolean(true), -1, "0"},
      {core::Value(), 1, "0.0"},
      {core::Value::number(1.5e20), 1, "0.000000"},  // "1.5E+20": "5E+20" counts five
  };
  for (const General& g : general)
    EXPECT_EQ(adjust_decimals("General", g.value, g.step), g.result) << g.result;
}

TEST(ApproxTextWidth, FactorsInOrder) {
  struct Case {
    const char* text;
    bool bold;
    float size;
    float width;
  };
  const Case cases[] = {
      {"Hello", false, 11, 33.0F},
      {"", false, 11, 0.0F},
      {"i", false, 11, 11.0F * 0.28F * 96.0F / 72.0F},
      {"IM", false, 10, 10.0F * (0.38F + 0.85F) * 96.0F / 72.0F},
      {"\xe4\xb8\xad\xe6\x96\x87", false, 11, 11.0F * 2.0F * 96.0F / 72.0F},
  };
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(sizes::approx_text_width(c.text, c.bold, c.size), c.width) << c.text;
  EXPECT_EQ(sizes::approx_text_width("Hello", false, 11), 33.0F) << "exactly, in 32-bit floats";
  EXPECT_NEAR(sizes::approx_text_width("Hello", true, 11), 35.31F, 0.005F);
  EXPECT_NEAR(sizes::approx_text_width("0123456789", false, 11), 82.13F, 0.005F);
  // A truncated sequence still counts as one character.
  EXPECT_FLOAT_EQ(sizes::approx_text_width("\xe4\xb8", false, 72), 96.0F);
}

}  // namespace
}  // namespace tabrix::engine::cmd::format
