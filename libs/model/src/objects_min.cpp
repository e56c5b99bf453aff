#include "tabrix/model/objects_min.hpp"

#include <algorithm>
#include <array>
#include <span>
#include <string>

#include "json_helpers_min.hpp"
#include "tabrix/core/addr.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

// The stored key of a 3D model's view settings; files already carry it.
constexpr std::string_view kSettingsKey = "spec";

using json_min::read_enum;
using json_min::read_kept;
using json_min::write_enum;
using json_min::write_kept;

bool bytes_equal(const SharedBytes& a, const SharedBytes& b) noexcept {
  if (a.same(b)) return true;
  const std::size_t na = a ? a->size() : 0;
  const std::size_t nb = b ? b->size() : 0;
  if (na != nb) return false;
  return na == 0 || std::equal(a->begin(), a->end(), b->begin());
}

// Fixed-size fields first; the bytes last, where a shared block answers without a look.
bool operator==(const Image& a, const Image& b) noexcept {
  return a.id == b.id && a.anchor == b.anchor && a.transform == b.transform && a.mime == b.mime &&
         a.alt == b.alt && bytes_equal(a.data, b.data);
}

bool operator==(const Model3d& a, const Model3d& b) noexcept {
  return a.id == b.id && a.anchor == b.anchor && a.transform == b.transform &&
         a.initial_transform == b.initial_transform && a.initial_frame == b.initial_frame &&
         a.name == b.name && a.alt == b.alt && a.content_type == b.content_type &&
         a.native_xml == b.native_xml && a.settings == b.settings && bytes_equal(a.glb, b.glb) &&
         bytes_equal(a.poster, b.poster) && a.kept_rels == b.kept_rels &&
         a.kept_parts == b.kept_parts;
}

bool preserved_equal(const core::Shared<Preserved>& a, const core::Shared<Preserved>& b) noexcept {
  if (!a || !b) return !a && !b;
  return a.same(b) || *a == *b;
}

bool operator==(const PreservedPart& a, const PreservedPart& b) noexcept {
  return a.name == b.name && a.content_type == b.content_type && a.rels == b.rels &&
         bytes_equal(a.data, b.data);
}

// --- JSON ---------------------------------------------------------------------------------

namespace {

constexpr std::array<std::string_view, 3> kAnchorModes = {"MoveAndSize", "MoveOnly", "Absolute"};

void write_f32(core::JsonWriter& w, float x) {
  w.number(static_cast<double>(x));
}

}  // namespace

void json_write(core::JsonWriter& w, AnchorMode mode) {
  write_enum(w, mode, kAnchorModes);
}
JsonResult<void> json_read(JsonIn& in, AnchorMode& out) {
  return read_enum(in, out, kAnchorModes);
}

void json_write(core::JsonWriter& w, const Anchor& anchor) {
  w.begin_object();
  w.key("cell");
  core::json_write(w, anchor.cell);
  w.key("dx");
  write_f32(w, anchor.dx);
  w.key("dy");
  write_f32(w, anchor.dy);
  w.key("width");
  write_f32(w, anchor.width);
  w.key("height");
  write_f32(w, anchor.height);
  w.key("mode");
  json_write(w, anchor.mode);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Anchor& out) {
  out = Anchor{};
  return read_record(in, "Anchor", required_field("cell", out.cell), required_field("dx", out.dx),
                     required_field("dy", out.dy), required_field("width", out.width),
                     required_field("height", out.height), defaulted_field("mode", out.mode));
}

void json_write(core::JsonWriter& w, const ImageCrop& crop) {
  w.begin_object();
  w.field("left", crop.left);
  w.field("top", crop.top);
  w.field("right", crop.right);
  w.field("bottom", crop.bottom);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, ImageCrop& out) {
  out = ImageCrop{};
  return read_record(in, "ImageCrop", defaulted_field("left", out.left),
                     defaulted_field("top", out.top), defaulted_field("right", out.right),
                     defaulted_field("bottom", out.bottom));
}

void json_write(core::JsonWriter& w, const ImageTransform& transform) {
  w.begin_object();
  w.key("crop");
  json_write(w, transform.crop);
  w.field("rotation", transform.rotation);
  w.field("flip_h", transform.flip_h);
  w.field("flip_v", transform.flip_v);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, ImageTransform& out) {
  out = ImageTransform{};
  return read_record(in, "ImageTransform", defaulted_field("crop", out.crop),
                     defaulted_field("rotation", out.rotation),
                     defaulted_field("flip_h", out.flip_h), defaulted_field("flip_v", out.flip_v));
}

void json_write(core::JsonWriter& w, const Image& image) {
  w.begin_object();
  w.field("id", image.id);
  w.key("anchor");
  json_write(w, image.anchor);
  w.key("transform");
  json_write(w, image.transform);
  w.key("data");
  b64::shared::serialize(w, image.data);
  w.field("mime", image.mime);
  w.field("alt", image.alt);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Image& out) {
  out = Image{};
  return read_record(
      in, "Image", required_field("id", out.id), required_field("anchor", out.anchor),
      defaulted_field("transform", out.transform), b64::shared::field("data", out.data),
      required_field("mime", out.mime), required_field("alt", out.alt));
}

// --- Records kept as their JSON text -------------------------------------------------------
// Each lists its keys in declared order with their presence, so that what the full record
// would refuse is refused now rather than carried along.

namespace {

using json_min::KeptKey;
constexpr Presence kRequired = Presence::Required;
constexpr Presence kOptional = Presence::Optional;
constexpr Presence kDefaulted = Presence::Defaulted;

// Ranges are checked against the grid as they are read, then kept in their object form.
JsonResult<void> copy_ranges(JsonIn& in, core::JsonWriter& w) {
  std::vector<core::RangeRef> ranges;
  if (auto r = read_into(in, ranges); !r) return r;
  w.begin_array();
  for (const core::RangeRef& range : ranges) core::json_write(w, range);
  w.end_array();
  return {};
}

constexpr KeptKey kCondFormatKeys[] = {
    {"ranges", kRequired, copy_ranges}, {"rule", kRequired},           {"priority", kRequired},
    {"stop_if_true", kRequired},        {"pivot_priority", kOptional},
};

constexpr KeptKey kChartKeys[] = {
    {"id", kRequired},          {"kind", kRequired},           {"anchor", kRequired},
    {"title", kOptional},       {"series", kRequired},         {"legend", kRequired},
    {"data_labels", kRequired}, {"gridlines", kRequired},      {"style", kRequired},
    {"x_title", kOptional},     {"y_title", kOptional},        {"axes", kDefaulted},
    {"view_3d", kOptional},     {"surface_style", kDefaulted}, {"pie_split", kDefaulted},
    {"formatting", kDefaulted}, {"source", kOptional},         {"by_rows", kRequired},
    {"pivot", kOptional},       {"pivot_buttons", kOptional},
};

constexpr KeptKey kSparklineKeys[] = {
    {"cell", kRequired},  {"source", kRequired},  {"kind", kRequired},
    {"color", kRequired}, {"markers", kRequired},
};

constexpr KeptKey kShapeKeys[] = {
    {"id", kRequired},   {"kind", kRequired}, {"anchor", kRequired},  {"fill", kRequired},
    {"line", kRequired}, {"text", kRequired}, {"format", kDefaulted},
};

constexpr KeptKey kSlicerKeys[] = {
    {"id", kRequired},        {"name", kDefaulted},
    {"pivots", kDefaulted},   {"table", kRequired},
    {"column", kRequired},    {"caption", kRequired},
    {"anchor", kRequired},    {"print_with_sheet", kOptional},
    {"selected", kOptional},  {"columns", kRequired},
    {"style", kDefaulted},    {"start_item", kDefaulted},
    {"timeline", kDefaulted}, {"format", kDefaulted},
};

}  // namespace

#define TABRIX_KEPT_RECORD(Type, keys)                       \
  void json_write(core::JsonWriter& w, const Type& record) { \
    write_kept(w, record.json);                              \
  }                                                          \
  JsonResult<void> json_read(JsonIn& in, Type& out) {        \
    return read_kept(in, #Type, keys, out.json);             \
  }

TABRIX_KEPT_RECORD(CondFormat, kCondFormatKeys)
TABRIX_KEPT_RECORD(Chart, kChartKeys)
TABRIX_KEPT_RECORD(Sparkline, kSparklineKeys)
TABRIX_KEPT_RECORD(Shape, kShapeKeys)
TABRIX_KEPT_RECORD(Slicer, kSlicerKeys)

#undef TABRIX_KEPT_RECORD

// A pivot report is defaulted as a whole: any object or array is one.
void json_write(core::JsonWriter& w, const PivotTable& record) {
  write_kept(w, record.json);
}
JsonResult<void> json_read(JsonIn& in, PivotTable& out) {
  return read_kept(in, "PivotTable", out.json);
}

void json_write(core::JsonWriter& w, const Model3dTransform& transform) {
  w.begin_object();
  w.key("rotation");
  json_write(w, std::span<const double>(transform.rotation));
  w.key("scale");
  json_write(w, std::span<const double>(transform.scale));
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Model3dTransform& out) {
  out = Model3dTransform{};
  return read_record(in, "Model3dTransform", defaulted_field("rotation", out.rotation),
                     defaulted_field("scale", out.scale));
}

// --- 3D model lights --------------------------------------------------------------------

namespace {

void write_triple(core::JsonWriter& w, std::string_view key, const std::array<double, 3>& v) {
  w.key(key);
  json_write(w, std::span<const double>(v));
}

// A light list: an array only, of at most 64 lights; the 65th is read, then refused.
template <class Light>
auto light_list(std::vector<Light>& out) {
  return [&out](JsonIn& in) -> JsonResult<void> {
    auto t = in.peek();
    if (!t) return std::unexpected(std::move(t.error()));
    if (*t != JsonType::Array)
      return std::unexpected(
          core::json_invalid_type(in, "at most " + std::to_string(kMaxModel3dLights) + " entries"));
    std::vector<Light> lights;
    auto r = read_list(in, [&lights](JsonIn& in) -> JsonResult<void> {
      Light light;
      if (auto r = json_read(in, light); !r) return r;
      if (lights.size() == kMaxModel3dLights)
        return std::unexpected(in.syntax_error(core::kCollectionLimitMessage));
      lights.push_back(std::move(light));
      return {};
    });
    if (!r) return r;
    out = std::move(lights);
    return {};
  };
}

}  // namespace

void json_write(core::JsonWriter& w, const Model3dAmbientLight& l) {
  w.begin_object();
  w.field("enabled", l.enabled);
  write_triple(w, "colorLinear", l.color_linear);
  w.field("illuminance", l.illuminance);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Model3dAmbientLight& out) {
  out = Model3dAmbientLight{};
  return read_record(in, "Model3dAmbientLight", required_field("enabled", out.enabled),
                     required_field("colorLinear", out.color_linear),
                     required_field("illuminance", out.illuminance));
}

void json_write(core::JsonWriter& w, const Model3dPointLight& l) {
  w.begin_object();
  w.field("enabled", l.enabled);
  write_triple(w, "colorLinear", l.color_linear);
  w.field("intensity", l.intensity);
  write_triple(w, "position", l.position);
  w.field("radius", l.radius);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Model3dPointLight& out) {
  out = Model3dPointLight{};
  return read_record(
      in, "Model3dPointLight", required_field("enabled", out.enabled),
      required_field("colorLinear", out.color_linear), required_field("intensity", out.intensity),
      required_field("position", out.position), required_field("radius", out.radius));
}

void json_write(core::JsonWriter& w, const Model3dDirectionalLight& l) {
  w.begin_object();
  w.field("enabled", l.enabled);
  write_triple(w, "colorLinear", l.color_linear);
  w.field("illuminance", l.illuminance);
  write_triple(w, "position", l.position);
  write_triple(w, "lookAt", l.look_at);
  w.field("angularRadiusDegrees", l.angular_radius_degrees);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Model3dDirectionalLight& out) {
  out = Model3dDirectionalLight{};
  return read_record(in, "Model3dDirectionalLight", required_field("enabled", out.enabled),
                     required_field("colorLinear", out.color_linear),
                     required_field("illuminance", out.illuminance),
                     required_field("position", out.position),
                     required_field("lookAt", out.look_at),
                     required_field("angularRadiusDegrees", out.angular_radius_degrees));
}

void json_write(core::JsonWriter& w, const Model3dLighting& l) {
  w.begin_object();
  w.field("ambient", l.ambient);
  w.field("points", l.points);
  w.field("directional", l.directional);
  w.field("unsupported", l.unsupported);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Model3dLighting& out) {
  out = Model3dLighting{};
  return read_record(in, "Model3dLighting", defaulted_field("ambient", out.ambient),
                     field_with("points", Presence::Defaulted, light_list(out.points)),
                     field_with("directional", Presence::Defaulted, light_list(out.directional)),
                     defaulted_field("unsupported", out.unsupported));
}

void json_write(core::JsonWriter& w, const Model3d& model) {
  w.begin_object();
  w.field("id", model.id);
  w.key("anchor");
  json_write(w, model.anchor);
  w.field("name", model.name);
  w.field("alt", model.alt);
  w.key("glb");
  b64::shared::serialize(w, model.glb);
  w.field("contentType", model.content_type);
  w.key("poster");
  b64::shared::serialize(w, model.poster);
  w.key(kSettingsKey);
  if (model.settings)
    core::json_write(w, *model.settings);
  else
    w.null();
  w.field("nativeXml", model.native_xml);
  w.key("transform");
  json_write(w, model.transform);
  w.key("initialTransform");
  json_write(w, model.initial_transform);
  w.key("initialFrame");
  json_min::write_optional_pair(w, model.initial_frame);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Model3d& out) {
  out = Model3d{};
  auto frame = [&out](JsonIn& in) { return json_min::read_optional_pair(in, out.initial_frame); };
  return read_record(
      in, "Model3d", required_field("id", out.id), required_field("anchor", out.anchor),
      required_field("name", out.name), required_field("alt", out.alt),
      b64::shared::field("glb", out.glb), required_field("contentType", out.content_type),
      b64::shared::field("poster", out.poster), optional_field(kSettingsKey, out.settings),
      optional_field("nativeXml", out.native_xml), defaulted_field("transform", out.transform),
      defaulted_field("initialTransform", out.initial_transform),
      field_with("initialFrame", Presence::Optional, frame));
}

void json_write(core::JsonWriter& w, const PreservedRel& rel) {
  w.begin_object();
  w.field("id", rel.id);
  w.field("rel_type", rel.rel_type);
  w.field("target", rel.target);
  w.field("external", rel.external);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, PreservedRel& out) {
  out = PreservedRel{};
  return read_record(in, "PreservedRel", required_field("id", out.id),
                     required_field("rel_type", out.rel_type), required_field("target", out.target),
                     required_field("external", out.external));
}

void json_write(core::JsonWriter& w, const PreservedPart& part) {
  w.begin_object();
  w.field("name", part.name);
  w.field("content_type", part.content_type);
  w.key("data");
  b64::shared::serialize(w, part.data);
  w.field("rels", part.rels);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, PreservedPart& out) {
  out = PreservedPart{};
  return read_record(in, "PreservedPart", required_field("name", out.name),
                     required_field("content_type", out.content_type),
                     b64::shared::field("data", out.data), required_field("rels", out.rels));
}

namespace {

void write_number_format(core::JsonWriter& w, const std::pair<std::uint32_t, std::string>& p) {
  json_min::write_pair(w, p);
}

void write_kept_optional(core::JsonWriter& w, const std::optional<std::string>& json) {
  if (json)
    write_kept(w, *json);
  else
    w.null();
}

// A member kept as its text: null gives none, any other value its compact text.
auto kept_optional_field(std::string_view key, std::optional<std::string>& dest) {
  return field_with(key, Presence::Optional, [&dest](JsonIn& in) -> JsonResult<void> {
    auto null = take_null(in);
    if (!null) return std::unexpected(std::move(null.error()));
    if (*null) {
      dest.reset();
      return {};
    }
    std::string text;
    if (auto r = json_min::read_kept_value(in, text); !r) return r;
    dest = std::move(text);
    return {};
  });
}

}  // namespace

void json_write(core::JsonWriter& w, const PreservedSheet& sheet) {
  w.begin_object();
  w.field("name", sheet.name);
  w.key("visibility");
  json_write(w, sheet.visibility);
  w.field("rel_id", sheet.rel_id);
  w.field("before", sheet.before);
  w.field("sheet_id", sheet.sheet_id);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, PreservedSheet& out) {
  out = PreservedSheet{};
  return read_record(in, "PreservedSheet", required_field("name", out.name),
                     required_field("visibility", out.visibility),
                     required_field("rel_id", out.rel_id), usize_field("before", out.before),
                     defaulted_field("sheet_id", out.sheet_id));
}

void json_write(core::JsonWriter& w, const PreservedXml& xml) {
  w.begin_object();
  w.field("slot", xml.slot);
  w.field("xml", xml.xml);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, PreservedXml& out) {
  out = PreservedXml{};
  return read_record(in, "PreservedXml", required_field("slot", out.slot),
                     required_field("xml", out.xml));
}

void json_write(core::JsonWriter& w, const PreservedPivotCache& cache) {
  w.begin_object();
  w.field("cache", cache.cache);
  w.field("cache_id", cache.cache_id);
  w.field("parts", cache.parts);
  w.key("number_formats");
  w.begin_array();
  for (const auto& format : cache.number_formats) write_number_format(w, format);
  w.end_array();
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, PreservedPivotCache& out) {
  out = PreservedPivotCache{};
  auto formats = [&out](JsonIn& in) -> JsonResult<void> {
    return read_list(in, [&out](JsonIn& in) -> JsonResult<void> {
      std::pair<std::uint32_t, std::string> format;
      if (auto r = json_min::read_pair(in, format); !r) return r;
      out.number_formats.push_back(std::move(format));
      return {};
    });
  };
  return read_record(in, "PreservedPivotCache", required_field("cache", out.cache),
                     required_field("cache_id", out.cache_id), required_field("parts", out.parts),
                     field_with("number_formats", Presence::Required, formats));
}

void json_write(core::JsonWriter& w, const PreservedDrawingObject& object) {
  w.begin_object();
  w.field("anchor_index", object.anchor_index);
  w.field("kind", object.kind);
  w.field("id", object.id);
  w.field("snapshot", object.snapshot);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, PreservedDrawingObject& out) {
  out = PreservedDrawingObject{};
  return read_record(in, "PreservedDrawingObject", usize_field("anchor_index", out.anchor_index),
                     required_field("kind", out.kind), required_field("id", out.id),
                     required_field("snapshot", out.snapshot));
}

void json_write(core::JsonWriter& w, const Preserved& preserved) {
  w.begin_object();
  w.field("package_rels", preserved.package_rels);
  w.field("rels", preserved.rels);
  w.field("parts", preserved.parts);
  w.field("elements", preserved.elements);
  w.key("vml");
  write_kept_optional(w, preserved.vml);
  w.field("sheets", preserved.sheets);
  w.key("drawing");
  write_kept_optional(w, preserved.drawing);
  w.key("pivots");
  write_kept(w, preserved.pivots);
  w.field("pivot_caches", preserved.pivot_caches);
  w.key("filters");
  write_kept_optional(w, preserved.filters);
  w.key("vba_signatures");
  write_kept_optional(w, preserved.vba_signatures);
  w.end_object();
}
JsonResult<void> json_read(JsonIn& in, Preserved& out) {
  out = Preserved{};
  auto pivots = [&out](JsonIn& in) -> JsonResult<void> {
    auto t = in.peek();
    if (!t) return std::unexpected(std::move(t.error()));
    if (*t != JsonType::Array) return std::unexpected(core::json_invalid_type(in, "a sequence"));
    return json_min::read_kept_value(in, out.pivots);
  };
  return read_record(
      in, "Preserved", required_field("package_rels", out.package_rels),
      required_field("rels", out.rels), required_field("parts", out.parts),
      required_field("elements", out.elements), kept_optional_field("vml", out.vml),
      required_field("sheets", out.sheets), kept_optional_field("drawing", out.drawing),
      field_with("pivots", Presence::Required, pivots),
      required_field("pivot_caches", out.pivot_caches), kept_optional_field("filters", out.filters),
      kept_optional_field("vba_signatures", out.vba_signatures));
}

}  // namespace tabrix::model
