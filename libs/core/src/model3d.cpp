#include "tabrix/core/model3d.hpp"

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <system_error>

namespace tabrix::core {

namespace {

constexpr std::string_view kTriple = "an array of length 3";
constexpr std::string_view kRgbName = "tuple struct Rgb";
constexpr std::string_view kRgbShort = "tuple struct Rgb with 3 elements";
constexpr std::string_view kVerticesExpected = "at most 4096 entries";
constexpr std::string_view kTrianglesExpected = "at most 8192 entries";

template <class T>
std::unexpected<std::string> fail(JsonResult<T>&& r) {
  return std::unexpected(std::move(r.error()));
}

// Exactly three elements, read in order: a short array fails after the elements it has, a
// long one after the three, in the input's own words.
template <class T, class F>
JsonResult<std::array<T, 3>> read_triple(JsonIn& in, std::string_view not_array,
                                         std::string_view too_short, F read_one) {
  auto type = in.peek();
  if (!type) return fail(std::move(type));
  if (*type != JsonType::Array) return std::unexpected(json_invalid_type(in, not_array));
  if (auto r = in.begin_array(); !r) return fail(std::move(r));
  std::array<T, 3> out{};
  for (std::size_t i = 0; i < 3; ++i) {
    auto more = in.next_element();
    if (!more) return fail(std::move(more));
    if (!*more) return std::unexpected(json_invalid_length(i, too_short));
    auto v = read_one(in);
    if (!v) return fail(std::move(v));
    out[i] = static_cast<T>(*v);
  }
  if (auto r = in.finish_array(3); !r) return fail(std::move(r));
  return out;
}

// A coordinate or an angle. An infinity has no JSON form, so a record holding one could be
// opened but never saved again: a number beyond float's range is refused where it stands,
// naming the member whose list it was found in.
JsonResult<std::array<float, 3>> read_f32_triple(JsonIn& in, std::string_view member) {
  return read_triple<float>(in, kTriple, kTriple,
                            [member](JsonIn& in) { return read_json_finite_f32(in, member); });
}

JsonResult<std::array<std::uint32_t, 3>> read_u32_triple(JsonIn& in) {
  return read_triple<std::uint32_t>(in, kTriple, kTriple, [](JsonIn& in) {
    return read_json_unsigned(in, std::numeric_limits<std::uint32_t>::max(), "u32");
  });
}

// The elements of a list already begun, with the limit checked before each element is
// converted, for inputs that cannot tell the length in advance.
template <class Item, class F>
JsonResult<std::vector<Item>> read_items(JsonIn& in, std::size_t limit, F read_one) {
  if (auto r = in.begin_array(); !r) return fail(std::move(r));
  std::vector<Item> out;
  for (;;) {
    auto more = in.next_element();
    if (!more) return fail(std::move(more));
    if (!*more) return out;
    if (out.size() == limit) return std::unexpected(std::string(kCollectionLimitMessage));
    auto item = read_one(in);
    if (!item) return fail(std::move(item));
    out.push_back(*item);
  }
}

// A vertex or triangle list. A document tree knows the length up front, and an oversized
// list is refused on that length alone, before any element is looked at or any storage
// reserved; a text is read element by element and refused at the first element too many.
template <class Item, class F>
JsonResult<std::vector<Item>> read_list(JsonIn& in, std::size_t limit, std::string_view not_array,
                                        F read_one) {
  auto type = in.peek();
  if (!type) return fail(std::move(type));
  if (*type != JsonType::Array) return std::unexpected(json_invalid_type(in, not_array));
  if (in.input_kind() != JsonInputKind::Tree) return read_items<Item>(in, limit, read_one);
  auto captured = in.capture_value();
  if (!captured) return fail(std::move(captured));
  const auto read_captured = [&](JsonIn& sub) { return read_items<Item>(sub, limit, read_one); };
  if (const nlohmann::json* node = captured->tree()) {
    if (node->size() > limit) return std::unexpected(std::string(kCollectionLimitMessage));
    return json_from_tree(*node, read_captured);
  }
  return json_from_buffered(*captured, read_captured);
}

JsonResult<std::vector<std::array<float, 3>>> read_vertices(JsonIn& in) {
  return read_list<std::array<float, 3>>(in, kMaxMeshVertices, kVerticesExpected, [](JsonIn& in) {
    return read_f32_triple(in, "vertices");
  });
}

JsonResult<std::vector<std::array<std::uint32_t, 3>>> read_triangles(JsonIn& in) {
  return read_list<std::array<std::uint32_t, 3>>(in, kMaxMeshTriangles, kTrianglesExpected,
                                                 read_u32_triple);
}

// A float as the double with the float's shortest digits, so that 0.1f is written as 0.1
// and not as 0.10000000149011612; that double reads back to the same float.
double shortest_double(float x) {
  if (!std::isfinite(x)) return static_cast<double>(x);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  double d = static_cast<double>(x);
  if (ec == std::errc{}) std::from_chars(buf, end, d);
  return d;
}

void write_floats(JsonWriter& w, const std::array<float, 3>& xs) {
  w.begin_array();
  for (float x : xs) w.number(shortest_double(x));
  w.end_array();
}

}  // namespace

JsonResult<Rgb> read_rgb(JsonIn& in) {
  auto bytes = read_triple<std::uint8_t>(
      in, kRgbName, kRgbShort, [](JsonIn& in) { return read_json_unsigned(in, 255, "u8"); });
  if (!bytes) return fail(std::move(bytes));
  return Rgb{(*bytes)[0], (*bytes)[1], (*bytes)[2]};
}

JsonResult<Mesh3d> read_mesh3d(JsonIn& in) {
  Mesh3d mesh;
  auto r = read_json_struct(in, "Mesh3d",
                            json_field_with("vertices",
                                            [&](JsonIn& in) -> JsonResult<void> {
                                              auto v = read_vertices(in);
                                              if (!v) return fail(std::move(v));
                                              mesh.vertices = std::move(*v);
                                              return {};
                                            }),
                            json_field_with("triangles", [&](JsonIn& in) -> JsonResult<void> {
                              auto t = read_triangles(in);
                              if (!t) return fail(std::move(t));
                              mesh.triangles = std::move(*t);
                              return {};
                            }));
  if (!r) return fail(std::move(r));
  return mesh;
}

JsonResult<Model3dSpec> read_model3d_spec(JsonIn& in) {
  Model3dSpec model;
  auto r = read_json_struct(in, "Model3dSpec",
                            json_field_with("mesh",
                                            [&](JsonIn& in) -> JsonResult<void> {
                                              auto m = read_mesh3d(in);
                                              if (!m) return fail(std::move(m));
                                              model.mesh = std::move(*m);
                                              return {};
                                            }),
                            json_field_with("rotation",
                                            [&](JsonIn& in) -> JsonResult<void> {
                                              auto a = read_f32_triple(in, "rotation");
                                              if (!a) return fail(std::move(a));
                                              model.rotation = *a;
                                              return {};
                                            }),
                            json_field_with("color", [&](JsonIn& in) -> JsonResult<void> {
                              auto c = read_rgb(in);
                              if (!c) return fail(std::move(c));
                              model.color = *c;
                              return {};
                            }));
  if (!r) return fail(std::move(r));
  return model;
}

JsonResult<void> json_read(JsonIn& in, Model3dSpec& out) {
  auto r = read_model3d_spec(in);
  if (!r) return fail(std::move(r));
  out = std::move(*r);
  return {};
}

JsonResult<void> json_read(JsonIn& in, Mesh3d& out) {
  auto r = read_mesh3d(in);
  if (!r) return fail(std::move(r));
  out = std::move(*r);
  return {};
}

JsonResult<void> json_read(JsonIn& in, Rgb& out) {
  auto r = read_rgb(in);
  if (!r) return fail(std::move(r));
  out = *r;
  return {};
}

void json_write(JsonWriter& w, const Rgb& color) {
  w.begin_array();
  w.integer(color.r);
  w.integer(color.g);
  w.integer(color.b);
  w.end_array();
}

void json_write(JsonWriter& w, const Mesh3d& mesh) {
  w.begin_object();
  w.key("vertices");
  w.begin_array();
  for (const auto& v : mesh.vertices) write_floats(w, v);
  w.end_array();
  w.key("triangles");
  w.begin_array();
  for (const auto& t : mesh.triangles) {
    w.begin_array();
    for (std::uint32_t i : t) w.integer(i);
    w.end_array();
  }
  w.end_array();
  w.end_object();
}

void json_write(JsonWriter& w, const Model3dSpec& model) {
  w.begin_object();
  w.key("mesh");
  json_write(w, model.mesh);
  w.key("rotation");
  write_floats(w, model.rotation);
  w.key("color");
  json_write(w, model.color);
  w.end_object();
}

JsonResult<Model3dSpec> model3d_spec_from_json(std::string_view text) {
  return json_from_text(text, read_model3d_spec);
}

JsonResult<Model3dSpec> model3d_spec_from_json_tree(const nlohmann::json& tree) {
  return json_from_tree(tree, read_model3d_spec);
}

JsonResult<Mesh3d> mesh3d_from_json_tree(const nlohmann::json& tree) {
  return json_from_tree(tree, read_mesh3d);
}

JsonResult<void> model3d_spec_to_json_tree(const Model3dSpec& model, nlohmann::json& out) {
  bool finite = true;
  const auto floats = [&](const std::array<float, 3>& xs) {
    nlohmann::json a = nlohmann::json::array();
    for (float x : xs) {
      finite = finite && std::isfinite(x);
      a.push_back(shortest_double(x));
    }
    return a;
  };
  nlohmann::json vertices = nlohmann::json::array();
  for (const auto& v : model.mesh.vertices) vertices.push_back(floats(v));
  nlohmann::json triangles = nlohmann::json::array();
  for (const auto& t : model.mesh.triangles) triangles.push_back({t[0], t[1], t[2]});
  nlohmann::json rotation = floats(model.rotation);
  // A non-finite number has no JSON form; refuse rather than let it turn into null.
  if (!finite) return std::unexpected(std::string("cannot write a non-finite number"));
  nlohmann::json doc = nlohmann::json::object();
  doc["color"] = {model.color.r, model.color.g, model.color.b};
  doc["mesh"] = {{"triangles", std::move(triangles)}, {"vertices", std::move(vertices)}};
  doc["rotation"] = std::move(rotation);
  out = std::move(doc);
  return {};
}

}  // namespace tabrix::core
