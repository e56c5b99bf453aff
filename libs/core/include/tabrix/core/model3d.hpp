#pragma once
// The description a generated 3D model keeps so that it can be rebuilt and recoloured: a
// triangle mesh, a rotation and a colour, with their JSON form.
//
//   {"mesh":{"vertices":[[0,0,0],[0.5,0,0],[0,0.5,0]],"triangles":[[0,1,2]]},
//    "rotation":[0,30,0],"color":[200,120,40]}
//
// Readers also take the array forms [mesh, rotation, color] and [vertices, triangles]. They
// test shapes, types, the two list limits and that every number is finite as a float (an
// infinity could not be written back: "invalid value: floating point `1e+39`, expected a
// finite f32 in `rotation`"); whether the geometry makes sense is the 3D model's own check.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/json.hpp"

namespace tabrix::core {

inline constexpr std::size_t kMaxMeshVertices = 4096;
inline constexpr std::size_t kMaxMeshTriangles = 8192;

// The refusal of a vertex or triangle list that is too long, decided on its length alone.
inline constexpr std::string_view kCollectionLimitMessage = "3D collection limit";

struct Rgb {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;

  friend bool operator==(const Rgb&, const Rgb&) = default;
};

struct Mesh3d {
  std::vector<std::array<float, 3>> vertices;           // x, y, z
  std::vector<std::array<std::uint32_t, 3>> triangles;  // zero-based vertex positions

  friend bool operator==(const Mesh3d&, const Mesh3d&) = default;
};

struct Model3dSpec {
  Mesh3d mesh;
  std::array<float, 3> rotation{};  // degrees, one angle per axis
  Rgb color;

  friend bool operator==(const Model3dSpec&, const Model3dSpec&) = default;
};

// Each read yields the whole record or one message.
JsonResult<Model3dSpec> read_model3d_spec(JsonIn& in);
JsonResult<Mesh3d> read_mesh3d(JsonIn& in);
JsonResult<Rgb> read_rgb(JsonIn& in);

// For `json_field` and the list readers.
JsonResult<void> json_read(JsonIn& in, Model3dSpec& out);
JsonResult<void> json_read(JsonIn& in, Mesh3d& out);
JsonResult<void> json_read(JsonIn& in, Rgb& out);

// The object form, members in field order. Coordinates and angles are written with the
// shortest digits that read back to the same 32-bit number. A non-finite one cannot be
// written and fails the writer.
void json_write(JsonWriter& w, const Model3dSpec& model);
void json_write(JsonWriter& w, const Mesh3d& mesh);
void json_write(JsonWriter& w, const Rgb& color);

// Conveniences over a whole text or a document tree.
JsonResult<Model3dSpec> model3d_spec_from_json(std::string_view text);
JsonResult<Model3dSpec> model3d_spec_from_json_tree(const nlohmann::json& tree);
JsonResult<Mesh3d> mesh3d_from_json_tree(const nlohmann::json& tree);

// The object form built as an in-memory document (members then sort by name: "color",
// "mesh", "rotation"; "triangles", "vertices"). Fails only on a non-finite number.
JsonResult<void> model3d_spec_to_json_tree(const Model3dSpec& model, nlohmann::json& out);

}  // namespace tabrix::core
