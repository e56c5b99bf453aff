#include "tabrix/model/shape_json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tabrix/model/record_read.hpp"

using namespace tabrix::model;
using testing::HasSubstr;
using wordart::Glow;
using wordart::Shadow;

namespace {

constexpr const char* kShapeJson = R"({
  "xml": "<p:sp/>", "preset": "roundRect", "adjustments": [16667, 50000],
  "line_width": 0.75, "fill_color": {"Theme": [4, -250]}, "fill_transform": [0.5, 1],
  "body_insets": [91440, 45720, 91440, 45720]})";

NativeShape expected_shape() {
  NativeShape s;
  s.xml = "<p:sp/>";
  s.preset = "roundRect";
  s.adjustments = {16667.0F, 50000.0F};
  s.line_width = 0.75F;
  s.fill_color = Color::from_theme(4, -250);
  s.fill_transform = {0.5F, 1.0F};
  s.body_insets = {91440.0F, 45720.0F, 91440.0F, 45720.0F};
  return s;
}

// The shape text with one member replaced (`value` set) or removed (`value` empty).
std::string shape_with(const std::string& key, std::optional<std::string> value) {
  auto doc = nlohmann::json::parse(kShapeJson);
  if (value)
    doc[key] = nlohmann::json::parse(*value);
  else
    doc.erase(key);
  return doc.dump();
}

template <class T>
std::string error_of(std::string_view json) {
  auto r = record_from_text<T>(json);
  return r ? std::string("ok") : r.error();
}

}  // namespace

TEST(ShapeJson, NativeShapeReadsFromTextAndTreeInAnyOrder) {
  auto from_text = record_from_text<NativeShape>(kShapeJson);
  ASSERT_TRUE(from_text) << from_text.error();
  EXPECT_EQ(*from_text, expected_shape());

  auto from_tree = record_from_tree<NativeShape>(nlohmann::json::parse(kShapeJson));
  ASSERT_TRUE(from_tree) << from_tree.error();
  EXPECT_EQ(*from_tree, expected_shape());

  auto positional = record_from_text<NativeShape>(
      R"(["<p:sp/>", "roundRect", [16667, 50000], 0.75, {"Theme": [4, -250]}, [0.5, 1],
          [91440, 45720, 91440, 45720]])");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_EQ(*positional, expected_shape());

  // Unknown members are passed over whatever they hold.
  auto extra = record_from_text<NativeShape>(shape_with("extra", R"({"a": [1, 2]})"));
  ASSERT_TRUE(extra) << extra.error();
  EXPECT_EQ(*extra, expected_shape());
}

TEST(ShapeJson, NativeShapeRefusals) {
  struct Case {
    std::string json;
    std::string error;
  };
  const Case cases[] = {
      {shape_with("body_insets", std::nullopt), "missing field `body_insets`"},
      {shape_with("adjustments", "[50000]"), "invalid length 1, expected an array of length 2"},
      {shape_with("adjustments", "[1, 2, 3]"), "trailing"},
      {shape_with("body_insets", "[1, 2, 3]"), "invalid length 3, expected an array of length 4"},
      {shape_with("fill_transform", R"({"a": 1})"), "invalid type: map"},
      {shape_with("line_width", R"("1")"), "invalid type: string \"1\""},
      {shape_with("line_width", "null"), "invalid type: null"},
      {shape_with("fill_color", "5"), "fill_color"},
      {shape_with("preset", "5"), "invalid type: integer `5`"},
      {R"(["x", "rect", [0, 0], 1, "Auto", [0, 0]])",
       "invalid length 6, expected struct NativeShape with 7 elements"},
      {R"(["x", "rect", [0, 0], 1, "Auto", [0, 0], [0, 0, 0, 0], 1])", "trailing"},
      {R"("rect")", "expected struct NativeShape"},
  };
  for (const auto& c : cases) {
    if (c.error == "fill_color") {
      EXPECT_NE(error_of<NativeShape>(c.json), "ok") << c.json;
      continue;
    }
    EXPECT_THAT(error_of<NativeShape>(c.json), HasSubstr(c.error)) << c.json;
  }

  // Both "xml" and "preset" missing: the first in declared order is named.
  auto doc = nlohmann::json::parse(kShapeJson);
  doc.erase("xml");
  doc.erase("preset");
  EXPECT_THAT(error_of<NativeShape>(doc.dump()), HasSubstr("missing field `xml`"));

  // A repeated member fails even with an equal value.
  EXPECT_THAT(error_of<NativeShape>(R"({"xml": "a", "xml": "a"})"),
              HasSubstr("duplicate field `xml`"));

  // The tree reader refuses the same short array.
  auto tree = record_from_tree<NativeShape>(nlohmann::json::parse(R"(["x"])"));
  ASSERT_FALSE(tree);
  EXPECT_THAT(tree.error(), HasSubstr("expected struct NativeShape with 7 elements"));
}

TEST(ShapeJson, LineWidthTakesAnyNumberAsFloat) {
  auto s = record_from_text<NativeShape>(shape_with("line_width", "1"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->line_width, 1.0F);
  // No range check: a negative width reads unchanged.
  s = record_from_text<NativeShape>(shape_with("line_width", "-2.5e0"));
  ASSERT_TRUE(s) << s.error();
  EXPECT_EQ(s->line_width, -2.5F);
  // A magnitude beyond float would be an infinity, which no record holds.
  EXPECT_NE(error_of<NativeShape>(shape_with("line_width", "1e39")), "ok");
}

TEST(ShapeJson, GlowTakesDefaultsMemberByMember) {
  const Glow defaults;
  EXPECT_EQ(defaults.color, Color::from_theme(4, 0));
  EXPECT_EQ(defaults.transparency, 55.0F);
  EXPECT_EQ(defaults.radius, 5.0F);

  struct Case {
    const char* json;
    Glow expected;
  };
  const Case cases[] = {
      {"{}", Glow{}},
      {"[]", Glow{}},
      {R"({"radius": 12})", Glow{Color::from_theme(4, 0), 55.0F, 12.0F}},
      {R"([{"Rgb": 255}])", Glow{Color::from_rgb(255), 55.0F, 5.0F}},
      {R"({"color": {"Theme": [4, 0]}, "transparency": 55.0, "radius": 5.0})", Glow{}},
      {R"({"transparency": 140, "color": {"Theme": [20, 0]}, "note": [1]})",
       Glow{Color::from_theme(20, 0), 140.0F, 5.0F}},
      {R"(["SystemBackground", 10, -1])", Glow{Color::system_background(), 10.0F, -1.0F}},
  };
  for (const auto& c : cases) {
    auto text = record_from_text<Glow>(c.json);
    ASSERT_TRUE(text) << c.json << ": " << text.error();
    EXPECT_EQ(*text, c.expected) << c.json;
    auto tree = record_from_tree<Glow>(nlohmann::json::parse(c.json));
    ASSERT_TRUE(tree) << c.json << ": " << tree.error();
    EXPECT_EQ(*tree, c.expected) << c.json;
  }
}

TEST(ShapeJson, ShadowTakesDefaultsMemberByMember) {
  auto empty = record_from_text<Shadow>("{}");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, (Shadow{Color::from_rgb(0), 55.0F, 4.0F, 45.0F, 3.0F}));

  auto blue = record_from_text<Shadow>(R"([{"Rgb": 255}, 10])");
  ASSERT_TRUE(blue) << blue.error();
  EXPECT_EQ(*blue, (Shadow{Color::from_rgb(255), 10.0F, 4.0F, 45.0F, 3.0F}));

  auto full = record_from_tree<Shadow>(nlohmann::json::parse(
      R"({"distance": 6, "angle": 90, "blur": 0, "transparency": 0, "color": "Auto"})"));
  ASSERT_TRUE(full) << full.error();
  EXPECT_EQ(*full, (Shadow{Color::automatic(), 0.0F, 0.0F, 90.0F, 6.0F}));
}

TEST(ShapeJson, EffectRefusals) {
  // The colour may be left out, but a colour that is given must be one.
  EXPECT_NE(error_of<Glow>(R"({"color": null})"), "ok");
  EXPECT_NE(error_of<Shadow>(R"({"color": null})"), "ok");
  EXPECT_NE(error_of<Glow>("[null]"), "ok");
  EXPECT_FALSE(record_from_tree<Shadow>(nlohmann::json::parse(R"({"color": null})")));
  EXPECT_THAT(error_of<Glow>(R"(["Auto", 1, 2, 3])"), HasSubstr("trailing"));
  EXPECT_THAT(error_of<Shadow>(R"(["Auto", 1, 2, 3, 4, 5])"), HasSubstr("trailing"));
  EXPECT_THAT(error_of<Glow>(R"({"radius": 1, "radius": 1})"),
              HasSubstr("duplicate field `radius`"));
  EXPECT_THAT(error_of<Shadow>(R"({"blur": "4"})"), HasSubstr("invalid type: string"));
  EXPECT_THAT(error_of<Glow>("null"), HasSubstr("expected struct Glow"));
  auto tree = record_from_tree<Glow>(nlohmann::json::parse(R"(["Auto", 1, 2, 3])"));
  EXPECT_FALSE(tree);
}

TEST(ShapeJson, OptionalMembersOfAContainerReadNullAsNone) {
  std::optional<Glow> glow = Glow{};
  auto r = read_record_text("null", [&](JsonIn& in) { return read_into(in, glow); });
  ASSERT_TRUE(r) << r.error();
  EXPECT_FALSE(glow);
  std::optional<NativeShape> shape;
  r = read_record_text(kShapeJson, [&](JsonIn& in) { return read_into(in, shape); });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(shape, expected_shape());
}
