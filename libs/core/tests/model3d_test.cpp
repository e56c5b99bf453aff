#include "tabrix/core/model3d.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

namespace tabrix::core {
namespace {

using nlohmann::json;

JsonResult<Model3dSpec> from_tree_text(const std::string& text) {
  return model3d_spec_from_json_tree(json::parse(text));
}

Model3dSpec one_triangle(Rgb color, std::array<float, 3> rotation = {0, 0, 0}) {
  Model3dSpec s;
  s.mesh.vertices = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}};
  s.mesh.triangles = {{0, 1, 2}};
  s.rotation = rotation;
  s.color = color;
  return s;
}

// A list of n copies of `element`, as JSON text.
std::string list_of(std::size_t n, std::string_view element) {
  std::string s = "[";
  for (std::size_t i = 0; i < n; ++i) {
    if (i) s += ',';
    s += element;
  }
  return s + "]";
}

const std::string kMesh = R"({"vertices":[[0,0,0],[0.5,0,0],[0,0.5,0]],"triangles":[[0,1,2]]})";

TEST(Model3dRead, ObjectAndArrayFormsReadAlike) {
  const Model3dSpec red = one_triangle({255, 0, 0});
  const std::string forms[] = {
      R"({"mesh":[[[0,0,0],[0.5,0,0],[0,0.5,0]],[[0,1,2]]],"rotation":[0,0,0],"color":[255,0,0]})",
      R"([[[[0,0,0],[0.5,0,0],[0,0.5,0]],[[0,1,2]]],[0,0,0],[255,0,0]])",
      R"({"color":[255,0,0],"name":"x","rotation":[0,0,0],"mesh":)" + kMesh + "}",
      R"([)" + kMesh + R"(,[0.0,0e0,-0],[255,0,0]])",
  };
  for (const std::string& text : forms) {
    auto tree = from_tree_text(text);
    ASSERT_TRUE(tree.has_value()) << text << ": " << tree.error();
    EXPECT_EQ(*tree, red) << text;
    auto from_text = model3d_spec_from_json(text);
    ASSERT_TRUE(from_text.has_value()) << text << ": " << from_text.error();
    EXPECT_EQ(*from_text, red) << text;
  }
}

TEST(Model3dRead, TreeErrorsInTreeOrder) {
  struct Case {
    std::string in;
    std::string error;
  };
  const std::string ok_rot = R"("rotation":[0,0,0])";
  const std::string ok_color = R"("color":[1,2,3])";
  const std::string mesh = R"("mesh":)" + kMesh;
  const Case cases[] = {
      // Record shapes.
      {"{}", "missing field `mesh`"},
      {"{" + mesh + "," + ok_color + "}", "missing field `rotation`"},
      {"{" + mesh + "," + ok_rot + "}", "missing field `color`"},
      {"3", "invalid type: integer `3`, expected struct Model3dSpec"},
      {"null", "invalid type: null, expected struct Model3dSpec"},
      {"[" + kMesh + ",[0,0,0]]", "invalid length 2, expected struct Model3dSpec with 3 elements"},
      {"[]", "invalid length 0, expected struct Model3dSpec with 3 elements"},
      {"[" + kMesh + ",[0,0,0],[1,2,3],4]", "invalid length 4, expected fewer elements in array"},
      // "color" sorts first, so its error wins over the null mesh.
      {R"({"mesh":null,"color":[255,0],"rotation":[0,0,0]})",
       "invalid length 2, expected tuple struct Rgb with 3 elements"},
      {R"({"mesh":"m",)" + ok_rot + "," + ok_color + "}",
       "invalid type: string \"m\", expected struct Mesh3d"},
      // Colour.
      {"{" + mesh + "," + ok_rot + R"(,"color":[256,0,0]})",
       "invalid value: integer `256`, expected u8"},
      {"{" + mesh + "," + ok_rot + R"(,"color":[0,-1,0]})",
       "invalid value: integer `-1`, expected u8"},
      {"{" + mesh + "," + ok_rot + R"(,"color":[1.0,0,0]})",
       "invalid type: floating point `1.0`, expected u8"},
      {"{" + mesh + "," + ok_rot + R"(,"color":"red"})",
       "invalid type: string \"red\", expected tuple struct Rgb"},
      {"{" + mesh + "," + ok_rot + R"(,"color":[1,2,3,4]})",
       "invalid length 4, expected fewer elements in array"},
      // Rotation.
      {"{" + mesh + "," + ok_color + R"(,"rotation":null})",
       "invalid type: null, expected an array of length 3"},
      {"{" + mesh + "," + ok_color + R"(,"rotation":[0,true,0]})",
       "invalid type: boolean `true`, expected f32"},
      {"{" + mesh + "," + ok_color + R"(,"rotation":[0]})",
       "invalid length 1, expected an array of length 3"},
  };
  for (const Case& c : cases) {
    auto r = from_tree_text(c.in);
    ASSERT_FALSE(r.has_value()) << c.in;
    EXPECT_EQ(r.error(), c.error) << c.in;
  }
}

TEST(Model3dRead, MeshErrors) {
  struct Case {
    std::string in;
    std::string error;
  };
  const std::string v3 = "[[0,0,0],[1,0,0],[0,1,0]]";
  const Case cases[] = {
      {R"({"triangles":[]})", "missing field `vertices`"},
      {R"({"vertices":[]})", "missing field `triangles`"},
      {"{}", "missing field `vertices`"},
      {"true", "invalid type: boolean `true`, expected struct Mesh3d"},
      {R"({"vertices":null,"triangles":[]})", "invalid type: null, expected at most 4096 entries"},
      {R"({"vertices":[],"triangles":{}})", "invalid type: map, expected at most 8192 entries"},
      {"[[[0,0,0]]]", "invalid length 1, expected struct Mesh3d with 2 elements"},
      {"[[],[],[]]", "invalid length 3, expected fewer elements in array"},
      {R"([5,[]])", "invalid type: integer `5`, expected at most 4096 entries"},
      // Elements.
      {R"({"vertices":[5],"triangles":[]})",
       "invalid type: integer `5`, expected an array of length 3"},
      {R"({"vertices":[[0,"a",0]],"triangles":[]})", "invalid type: string \"a\", expected f32"},
      {R"({"vertices":[[0,0,0,0]],"triangles":[]})",
       "invalid length 4, expected fewer elements in array"},
      {R"({"vertices":[[0,0]],"triangles":[]})", "invalid length 2, expected an array of length 3"},
      {R"({"vertices":)" + v3 + R"(,"triangles":[[0,1,-1]]})",
       "invalid value: integer `-1`, expected u32"},
      {R"({"vertices":)" + v3 + R"(,"triangles":[[0,1,4294967296]]})",
       "invalid value: integer `4294967296`, expected u32"},
      {R"({"vertices":)" + v3 + R"(,"triangles":[[0,1e0,2]]})",
       "invalid type: floating point `1.0`, expected u32"},
      {R"({"vertices":)" + v3 + R"(,"triangles":[[0,1,2.5]]})",
       "invalid type: floating point `2.5`, expected u32"},
      {R"({"vertices":)" + v3 + R"(,"triangles":[[0,1,null]]})",
       "invalid type: null, expected u32"},
      {R"({"vertices":)" + v3 + R"(,"triangles":[[0,1]]})",
       "invalid length 2, expected an array of length 3"},
  };
  for (const Case& c : cases) {
    auto r = mesh3d_from_json_tree(json::parse(c.in));
    ASSERT_FALSE(r.has_value()) << c.in;
    EXPECT_EQ(r.error(), c.error) << c.in;
  }
  auto big = mesh3d_from_json_tree(
      json::parse(R"({"vertices":[[0,0,0]],"triangles":[[0,4294967295,0]]})"));
  ASSERT_TRUE(big.has_value()) << big.error();
  EXPECT_EQ(big->triangles[0][1], 4294967295u);
}

TEST(Model3dRead, ListLimitsAreCheckedOnTheLengthAlone) {
  const auto mesh = [](std::size_t vertices, std::string_view vertex, std::string triangles) {
    return R"({"vertices":)" + list_of(vertices, vertex) + R"(,"triangles":)" + triangles + "}";
  };
  auto at_limit = mesh3d_from_json_tree(json::parse(mesh(4096, "[1,2,3]", "[]")));
  ASSERT_TRUE(at_limit.has_value()) << at_limit.error();
  EXPECT_EQ(at_limit->vertices.size(), 4096u);

  struct Case {
    std::string in;
    std::string error;
  };
  const Case cases[] = {
      {mesh(4097, "[1,2,3]", "[]"), "3D collection limit"},
      // Elements beyond the limit are never converted, whatever they hold.
      {mesh(5000, "\"x\"", "[]"), "3D collection limit"},
      {mesh(3, "[0,0,0]", list_of(8193, "[0,1,2]")), "3D collection limit"},
      // "triangles" comes first in tree order.
      {mesh(5000, "[0,0,0]", "\"t\""), "invalid type: string \"t\", expected at most 8192 entries"},
  };
  for (const Case& c : cases) {
    auto tree = mesh3d_from_json_tree(json::parse(c.in));
    ASSERT_FALSE(tree.has_value());
    EXPECT_EQ(tree.error(), c.error);
  }
  auto triangles_ok =
      mesh3d_from_json_tree(json::parse(mesh(3, "[0,0,0]", list_of(8192, "[0,1,2]"))));
  ASSERT_TRUE(triangles_ok.has_value());
  EXPECT_EQ(triangles_ok->triangles.size(), 8192u);

  // Text cannot tell a length in advance: the element one past the limit is refused before
  // it is converted.
  auto text = model3d_spec_from_json(R"({"mesh":)" + mesh(4097, "[1,2,3]", "[]") +
                                     R"(,"rotation":[0,0,0],"color":[0,0,0]})");
  ASSERT_FALSE(text.has_value());
  EXPECT_NE(text.error().find("3D collection limit"), std::string::npos) << text.error();
}

// A number beyond float's range would become an infinity, which no writer can put back:
// the record would open and then fail to save. Such a number is refused where it is read,
// naming its member; whatever is accepted writes and reads back as the same record.
TEST(Model3dRead, NumbersAreTheNearestFiniteFloat) {
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Case {
    std::string rotation;  // JSON text of the three angles
    std::string vertex;    // JSON text of the first vertex
    std::array<float, 3> angles;
    std::string error;  // empty: accepted
  };
  const Case cases[] = {
      {"[0.1,-0,30]", "[0,0,0]", {0.1f, -0.0f, 30}, ""},
      // The largest float, and a number above it but nearer to it than to the overflow point.
      {"[3.4028235e38,3.402823567e38,-3.402823567e38]", "[0,0,0]", {kMax, kMax, -kMax}, ""},
      // Too small for a float is zero, not a refusal; integers round like any number.
      {"[1e-50,16777217,18446744073709551615]", "[0,0,0]", {0, 16777216.0f, 1.8446744e19f}, ""},
      {"[0,1e39,0]",
       "[0,0,0]",
       {},
       "invalid value: floating point `1e+39`, expected a finite f32 in `rotation`"},
      {"[-1e39,0,0]", "[0,0,0]", {}, "expected a finite f32 in `rotation`"},
      {"[3.4028236e38,0,0]", "[0,0,0]", {}, "expected a finite f32 in `rotation`"},
      {"[0,0,0]", "[0,-1e300,0]", {}, "expected a finite f32 in `vertices`"},
  };
  for (const Case& c : cases) {
    const std::string text = R"({"mesh":{"vertices":[)" + c.vertex +
                             R"(,[0.5,0,0],[0,0.5,0]],"triangles":[[0,1,2]]},"rotation":)" +
                             c.rotation + R"(,"color":[0,0,0]})";
    const auto tree = from_tree_text(text);
    const auto read = model3d_spec_from_json(text);
    if (!c.error.empty()) {
      ASSERT_FALSE(tree.has_value()) << text;
      EXPECT_NE(tree.error().find(c.error), std::string::npos) << tree.error();
      ASSERT_FALSE(read.has_value()) << text;
      EXPECT_NE(read.error().find(c.error), std::string::npos) << read.error();
      EXPECT_NE(read.error().find(" at line 1 column "), std::string::npos) << read.error();
      continue;
    }
    ASSERT_TRUE(tree.has_value()) << text << ": " << tree.error();
    ASSERT_TRUE(read.has_value()) << text << ": " << read.error();
    EXPECT_EQ(*read, *tree) << text;
    for (std::size_t i = 0; i < 3; ++i) {
      EXPECT_EQ(read->rotation[i], c.angles[i]) << text;
      EXPECT_EQ(std::signbit(read->rotation[i]), std::signbit(c.angles[i])) << text;
    }

    std::string written;
    JsonWriter w(written);
    json_write(w, *read);
    ASSERT_TRUE(w.finish().has_value()) << text;
    auto again = model3d_spec_from_json(written);
    ASSERT_TRUE(again.has_value()) << written << ": " << again.error();
    EXPECT_EQ(*again, *read) << written;
    json as_tree;
    ASSERT_TRUE(model3d_spec_to_json_tree(*read, as_tree).has_value()) << text;
    auto again_tree = model3d_spec_from_json_tree(as_tree);
    ASSERT_TRUE(again_tree.has_value()) << as_tree.dump() << ": " << again_tree.error();
    EXPECT_EQ(*again_tree, *read) << as_tree.dump();
  }
}

TEST(Model3dWrite, ObjectFormInFieldOrderAndTreeFormInByteOrder) {
  const Model3dSpec model = one_triangle({200, 120, 40}, {0, 30, 0.1f});
  EXPECT_EQ(to_json_text(model),
            R"({"mesh":{"vertices":[[0.0,0.0,0.0],[0.5,0.0,0.0],[0.0,0.5,0.0]],)"
            R"("triangles":[[0,1,2]]},"rotation":[0.0,30.0,0.1],"color":[200,120,40]})");
  json tree;
  ASSERT_TRUE(model3d_spec_to_json_tree(model, tree).has_value());
  EXPECT_EQ(
      tree.dump(),
      R"({"color":[200,120,40],"mesh":{"triangles":[[0,1,2]],)"
      R"("vertices":[[0.0,0.0,0.0],[0.5,0.0,0.0],[0.0,0.5,0.0]]},"rotation":[0.0,30.0,0.1]})");

  // Both forms read back to the same record, float for float.
  auto back = model3d_spec_from_json(to_json_text(model));
  ASSERT_TRUE(back.has_value()) << back.error();
  EXPECT_EQ(*back, model);
  auto back_tree = model3d_spec_from_json_tree(tree);
  ASSERT_TRUE(back_tree.has_value()) << back_tree.error();
  EXPECT_EQ(*back_tree, model);
}

TEST(Model3dWrite, ShortestFloatDigitsRoundTrip) {
  Model3dSpec model = one_triangle({1, 2, 3});
  const float awkward[] = {1.0f / 3.0f,
                           16777217.0f,
                           1e-30f,
                           -2.5e30f,
                           std::numeric_limits<float>::denorm_min(),
                           std::numeric_limits<float>::max(),
                           -0.0f};
  for (float x : awkward) {
    model.rotation = {x, x, x};
    auto back = model3d_spec_from_json(to_json_text(model));
    ASSERT_TRUE(back.has_value()) << x;
    EXPECT_EQ(back->rotation[0], x) << to_json_text(model);
    EXPECT_EQ(std::signbit(back->rotation[0]), std::signbit(x)) << to_json_text(model);
  }
}

TEST(Model3dWrite, NonFiniteNumbersAreRefusedNotNulled) {
  Model3dSpec model = one_triangle({0, 0, 0}, {0, std::numeric_limits<float>::infinity(), 0});
  json tree = "untouched";
  auto r = model3d_spec_to_json_tree(model, tree);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(tree, "untouched");
  std::string out;
  JsonWriter w(out);
  json_write(w, model);
  EXPECT_FALSE(w.finish().has_value());
}

}  // namespace
}  // namespace tabrix::core
