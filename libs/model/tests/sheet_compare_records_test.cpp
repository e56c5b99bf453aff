#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "tabrix/model/objects_min.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {
namespace {

constexpr std::string_view kAmbient = R"({"enabled":true,"colorLinear":[1,0.5,0],"illuminance":2})";
constexpr std::string_view kPoint =
    R"({"enabled":false,"colorLinear":[1,1,1],"intensity":3.5,"position":[0,1,2],"radius":4})";

std::string points(std::size_t n) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) s += (i ? "," : "") + std::string(kPoint);
  return s + "]";
}

TEST(Model3dLightingJson, ReadsEitherFormWithDefaults) {
  auto full = record_from_text<Model3dLighting>(
      R"({"ambient":)" + std::string(kAmbient) + R"(,"points":)" + points(2) +
      R"(,"directional":[{"enabled":true,"colorLinear":[0,0,0],"illuminance":1,)"
      R"("position":[1,2,3],"lookAt":[0,0,0],"angularRadiusDegrees":0.5}],"unsupported":true,)"
      R"("extra":{"skipped":[1]}})");
  ASSERT_TRUE(full) << full.error();
  ASSERT_TRUE(full->ambient);
  EXPECT_EQ(full->ambient->color_linear, (std::array<double, 3>{1, 0.5, 0}));
  EXPECT_EQ(full->points.size(), 2U);
  EXPECT_EQ(full->directional.at(0).look_at, (std::array<double, 3>{0, 0, 0}));
  EXPECT_TRUE(full->unsupported);
  auto back = record_from_text<Model3dLighting>(core::to_json_text(*full));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, *full);

  auto empty = record_from_text<Model3dLighting>("{}");
  ASSERT_TRUE(empty) << empty.error();
  EXPECT_EQ(*empty, Model3dLighting{});
  EXPECT_EQ(*record_from_text<Model3dLighting>(R"({"ambient":null})"), Model3dLighting{});

  auto positional = record_from_text<Model3dLighting>("[" + std::string(kAmbient) + ",[]]");
  ASSERT_TRUE(positional) << positional.error();
  EXPECT_TRUE(positional->ambient);
  EXPECT_TRUE(record_from_text<Model3dLighting>("[null,[],[],false]"));
  EXPECT_TRUE(record_from_text<Model3dLighting>(R"({"points":)" + points(64) + "}"));
}

TEST(Model3dLightingJson, Refusals) {
  struct Case {
    std::string text;
    std::string message;
  };
  const Case cases[] = {
      {"[null,[],[],false,1]", "trailing characters"},
      {"5", "invalid type: integer `5`, expected struct Model3dLighting"},
      {R"({"points":null})", "invalid type: null, expected at most 64 entries"},
      {R"({"directional":{}})", "invalid type: map, expected at most 64 entries"},
      {R"({"points":)" + points(65) + "}", "3D collection limit"},
      {R"({"unsupported":true,"unsupported":false})", "duplicate field `unsupported`"},
      {R"({"ambient":{"enabled":true,"colorLinear":[1,0.5,0]}})", "missing field `illuminance`"},
      {R"({"ambient":[true,[1,1,1]]})",
       "invalid length 2, expected struct Model3dAmbientLight with 3 elements"},
      {R"({"points":[[true,[1,1,1],1,[0,0,0]]]})",
       "invalid length 4, expected struct Model3dPointLight with 5 elements"},
      {R"({"directional":[[true,[1,1,1],1,[0,0,0],[0,0,0]]]})",
       "invalid length 5, expected struct Model3dDirectionalLight with 6 elements"},
      {R"({"ambient":{"enabled":true,"colorLinear":[1,0.5],"illuminance":1}})",
       "invalid length 2, expected an array of length 3"},
      {R"({"ambient":{"enabled":true,"colorLinear":[1,0.5,0,1],"illuminance":1}})",
       "trailing characters"},
      {R"({"ambient":{"enabled":true,"colorLinear":"red","illuminance":1}})",
       "invalid type: string \"red\", expected an array of length 3"},
  };
  for (const Case& c : cases) {
    auto r = record_from_text<Model3dLighting>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_TRUE(r.error().starts_with(c.message)) << r.error();
  }
}

TEST(Model3dLightingJson, EqualityIsByIeeeFloats) {
  Model3dLighting a;
  a.points.push_back(Model3dPointLight{true, {1, 1, 1}, 0.0, {0, 0, 0}, 1});
  Model3dLighting b = a;
  b.points[0].intensity = -0.0;
  EXPECT_EQ(a, b);
  b.points[0].radius = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(b == b);
}

}  // namespace
}  // namespace tabrix::model
