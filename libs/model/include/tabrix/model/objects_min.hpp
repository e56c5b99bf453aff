#pragma once
// Objects placed on a sheet (pictures, shapes, charts, sparklines, 3D models, pivot reports,
// slicers), conditional formats and the package content kept for writing back.
//
// Pictures, anchors and the binary payloads are modelled here in full: a sheet copy shares
// the payloads, and comparing them is part of comparing sheets. Records the sheet only
// counts, copies and compares (charts, shapes, sparklines, conditional formats, pivot
// reports, slicers) are held as the JSON text they were read from and written back
// unchanged, so a document passes through without losing them.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/model3d.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/model/base64.hpp"
#include "tabrix/model/features_min.hpp"
#include "tabrix/model/pivot_dxf.hpp"

namespace tabrix::model {

// Picture, model and part bytes (`SharedBytes`, base64.hpp) are shared by every copy of the
// record holding them. The same block is equal without a look inside; otherwise length and
// content decide. An empty handle holds no bytes.
bool bytes_equal(const SharedBytes& a, const SharedBytes& b) noexcept;

// --- Drawing placement -------------------------------------------------------------------

// How a drawing object follows the grid when lines are inserted, deleted or sorted.
enum class AnchorMode : std::uint8_t { MoveAndSize, MoveOnly, Absolute };

// A drawing object's place: a reference cell, the offset of the object's top-left corner
// from that cell's top-left corner, and its size, all in sheet pixels.
struct Anchor {
  core::CellRef cell;
  float dx = 0;
  float dy = 0;
  float width = 0;
  float height = 0;
  AnchorMode mode = AnchorMode::MoveAndSize;

  friend bool operator==(const Anchor&, const Anchor&) = default;
};

// What is cut away at each edge, in thousandths of a percent of the picture's extent.
struct ImageCrop {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;
  std::int32_t bottom = 0;

  friend bool operator==(const ImageCrop&, const ImageCrop&) = default;
};

struct ImageTransform {
  ImageCrop crop;
  std::int32_t rotation = 0;  // 60000ths of a degree, clockwise
  bool flip_h = false;
  bool flip_v = false;

  friend bool operator==(const ImageTransform&, const ImageTransform&) = default;
};

// A picture floating over the grid.
struct Image {
  std::uint32_t id = 0;
  Anchor anchor;
  ImageTransform transform;
  SharedBytes data;  // the encoded picture file
  std::string mime;
  std::string alt;

  friend bool operator==(const Image& a, const Image& b) noexcept;
};

// --- Records kept as their JSON text -------------------------------------------------------

// Two kept texts are equal when they hold the same JSON value (`kept_json_equal`). A record
// made here rather than read holds the empty object, so that what is written is always JSON;
// it lacks the required keys, though, and does not read back: only what was read, or what
// the subsystems that own these records build, belongs in a document.
struct CondFormat {
  std::string json = "{}";
  friend bool operator==(const CondFormat& a, const CondFormat& b) {
    return kept_json_equal(a.json, b.json);
  }
};
struct Chart {
  std::string json = "{}";
  friend bool operator==(const Chart& a, const Chart& b) { return kept_json_equal(a.json, b.json); }
};
struct Sparkline {
  std::string json = "{}";
  friend bool operator==(const Sparkline& a, const Sparkline& b) {
    return kept_json_equal(a.json, b.json);
  }
};
struct Shape {
  std::string json = "{}";
  friend bool operator==(const Shape& a, const Shape& b) { return kept_json_equal(a.json, b.json); }
};
struct Slicer {
  std::string json = "{}";
  friend bool operator==(const Slicer& a, const Slicer& b) {
    return kept_json_equal(a.json, b.json);
  }
};
struct PivotTable {
  std::string json = "{}";
  // In memory: the original differential format of each area format, by the format's
  // position in the report's "formats" list; empty slots for formats without one.
  std::vector<core::Shared<report_style::OriginalDxf>> format_dxfs;
  friend bool operator==(const PivotTable& a, const PivotTable& b) {
    return kept_json_equal(a.json, b.json) &&
           report_style::original_slots_equal(a.format_dxfs, b.format_dxfs);
  }
};
// The number of area formats of a report: the length of its "formats" list.
std::size_t pivot_format_count(const PivotTable& pivot);

// --- Kept package relationships and parts ---------------------------------------------

struct PreservedRel {
  std::string id;
  std::string rel_type;
  std::string target;
  bool external = false;

  friend bool operator==(const PreservedRel&, const PreservedRel&) = default;
};

struct PreservedPart {
  std::string name;
  std::string content_type;
  SharedBytes data;
  std::vector<PreservedRel> rels;

  friend bool operator==(const PreservedPart& a, const PreservedPart& b) noexcept;
};

// --- Kept package records -----------------------------------------------------------------

enum class Visibility : std::uint8_t { Visible, Hidden, VeryHidden };

// "Visible", "Hidden" or "VeryHidden": the name the record form and listings use.
std::string_view visibility_name(Visibility visibility) noexcept;

// An entry of the workbook's sheet list that is not a sheet of the model (a chart sheet
// this program does not draw), kept so that it goes back to its place in the list.
struct PreservedSheet {
  std::string name;
  Visibility visibility = Visibility::Visible;
  std::string rel_id;
  std::uint64_t before = 0;  // model sheets that precede it in the package's sheet order
  std::uint32_t sheet_id = 0;

  friend bool operator==(const PreservedSheet&, const PreservedSheet&) = default;
};

// An XML fragment cut out of a workbook or worksheet part, filed under the slot it is
// written back to.
struct PreservedXml {
  std::string slot;
  std::string xml;

  friend bool operator==(const PreservedXml&, const PreservedXml&) = default;
};

// A pivot cache held as package content: its relationship from the workbook, its id in the
// workbook's cache list, its parts and the number formats its fields refer to by id.
struct PreservedPivotCache {
  PreservedRel cache;
  std::uint32_t cache_id = 0;
  std::vector<PreservedPart> parts;
  std::vector<std::pair<std::uint32_t, std::string>> number_formats;

  friend bool operator==(const PreservedPivotCache&, const PreservedPivotCache&) = default;
};

// One object of a sheet's kept drawing part, with the bytes of its markup as read.
struct PreservedDrawingObject {
  std::uint64_t anchor_index = 0;
  std::string kind;
  std::uint32_t id = 0;
  std::vector<std::uint8_t> snapshot;

  friend bool operator==(const PreservedDrawingObject&, const PreservedDrawingObject&) = default;
};

// --- 3D models -----------------------------------------------------------------------------

struct Model3dTransform {
  std::array<double, 3> rotation{0, 0, 0};  // degrees about x, y, z
  std::array<double, 3> scale{1, 1, 1};

  friend bool operator==(const Model3dTransform&, const Model3dTransform&) = default;
};

// The lights of a 3D model's view. Colours are linear RGB; positions and directions are
// scene coordinates. A lighting record the renderer cannot show is flagged `unsupported`.
struct Model3dAmbientLight {
  bool enabled = false;
  std::array<double, 3> color_linear{};
  double illuminance = 0;
  friend bool operator==(const Model3dAmbientLight&, const Model3dAmbientLight&) = default;
};
struct Model3dPointLight {
  bool enabled = false;
  std::array<double, 3> color_linear{};
  double intensity = 0;
  std::array<double, 3> position{};
  double radius = 0;
  friend bool operator==(const Model3dPointLight&, const Model3dPointLight&) = default;
};
struct Model3dDirectionalLight {
  bool enabled = false;
  std::array<double, 3> color_linear{};
  double illuminance = 0;
  std::array<double, 3> position{};
  std::array<double, 3> look_at{};
  double angular_radius_degrees = 0;
  friend bool operator==(const Model3dDirectionalLight&, const Model3dDirectionalLight&) = default;
};
inline constexpr std::size_t kMaxModel3dLights = 64;  // per list
struct Model3dLighting {
  std::optional<Model3dAmbientLight> ambient;
  std::vector<Model3dPointLight> points;
  std::vector<Model3dDirectionalLight> directional;
  bool unsupported = false;
  friend bool operator==(const Model3dLighting&, const Model3dLighting&) = default;
};

// A 3D model on a sheet. The model file and its poster are shared between copies.
struct Model3d {
  std::uint32_t id = 0;
  Anchor anchor;
  std::string name;
  std::string alt;
  SharedBytes glb;  // glTF binary
  std::string content_type = "model/gltf-binary";
  SharedBytes poster;  // PNG
  std::optional<core::Model3dSpec> settings;
  std::optional<std::string> native_xml;
  Model3dTransform transform;
  Model3dTransform initial_transform;
  std::optional<std::pair<float, float>> initial_frame;  // width, height
  // In memory: the package relationships and parts the model kept from its source file,
  // which its JSON record does not carry (the native snapshot stream does).
  std::vector<PreservedRel> kept_rels;
  std::vector<PreservedPart> kept_parts;

  friend bool operator==(const Model3d& a, const Model3d& b) noexcept;
};

// --- Package content kept verbatim ---------------------------------------------------------

// Content of a source package this model does not represent, written back as it was read.
// Held by a sheet or workbook as one shared record.
//
// The members this model does not hold as records yet (the VML drawing, the drawing graph,
// the pivot graphs, the kept slicers and timelines, the macro signatures) are kept as their
// compact JSON text and written back as read; a null text is an absent optional member.
struct Preserved {
  std::vector<PreservedRel> package_rels;
  std::vector<PreservedRel> rels;
  std::vector<PreservedPart> parts;
  std::vector<PreservedXml> elements;
  std::optional<std::string> vml;  // JSON text of a kept part
  std::vector<PreservedSheet> sheets;
  std::optional<std::string> drawing;  // JSON text of the kept drawing graph
  std::string pivots = "[]";           // JSON text of the list of kept pivot graphs
  std::vector<PreservedPivotCache> pivot_caches;
  std::optional<std::string> filters;         // JSON text
  std::optional<std::string> vba_signatures;  // JSON text

  friend bool operator==(const Preserved&, const Preserved&) = default;
};

// Kept content held by a sheet or in transit with it: both none, one shared record, or two
// records equal field by field.
bool preserved_equal(const core::Shared<Preserved>& a, const core::Shared<Preserved>& b) noexcept;

// --- JSON forms ---------------------------------------------------------------------------
// Byte payloads are base64 text. Records kept as text are written back as read (compacted).
// Their readers take an object or an array and hold the record's declared keys to the record
// rules: a missing required key, a repeated key or an array too short or too long is refused
// as the full record would refuse it, and a conditional format's ranges are checked against
// the grid; members they do not know are kept. Required keys:
//   CondFormat  "ranges", "rule", "priority", "stop_if_true" (of 5)
//   Chart       "id", "kind", "anchor", "series", "legend", "data_labels", "gridlines",
//               "style", "by_rows" (of 20)
//   Sparkline   all 5: "cell", "source", "kind", "color", "markers"
//   Shape       all but "format" (of 7)
//   Slicer      "id", "table", "column", "caption", "anchor", "columns" (of 14)
//   PivotTable  none: any object or array is a report with its defaults

void json_write(core::JsonWriter& w, AnchorMode mode);
void json_write(core::JsonWriter& w, const Anchor& anchor);
void json_write(core::JsonWriter& w, const ImageCrop& crop);
void json_write(core::JsonWriter& w, const ImageTransform& transform);
void json_write(core::JsonWriter& w, const Image& image);
void json_write(core::JsonWriter& w, const CondFormat& record);
void json_write(core::JsonWriter& w, const Chart& record);
void json_write(core::JsonWriter& w, const Sparkline& record);
void json_write(core::JsonWriter& w, const Shape& record);
void json_write(core::JsonWriter& w, const Slicer& record);
void json_write(core::JsonWriter& w, const PivotTable& record);
void json_write(core::JsonWriter& w, const Model3dTransform& transform);
void json_write(core::JsonWriter& w, const Model3dAmbientLight& light);
void json_write(core::JsonWriter& w, const Model3dPointLight& light);
void json_write(core::JsonWriter& w, const Model3dDirectionalLight& light);
void json_write(core::JsonWriter& w, const Model3dLighting& lighting);
void json_write(core::JsonWriter& w, const Model3d& model);
void json_write(core::JsonWriter& w, const PreservedRel& rel);
void json_write(core::JsonWriter& w, const PreservedPart& part);
void json_write(core::JsonWriter& w, Visibility visibility);
void json_write(core::JsonWriter& w, const PreservedSheet& sheet);
void json_write(core::JsonWriter& w, const PreservedXml& xml);
void json_write(core::JsonWriter& w, const PreservedPivotCache& cache);
void json_write(core::JsonWriter& w, const PreservedDrawingObject& object);
void json_write(core::JsonWriter& w, const Preserved& preserved);

core::JsonResult<void> json_read(core::JsonIn& in, AnchorMode& out);
core::JsonResult<void> json_read(core::JsonIn& in, Anchor& out);
core::JsonResult<void> json_read(core::JsonIn& in, ImageCrop& out);
core::JsonResult<void> json_read(core::JsonIn& in, ImageTransform& out);
core::JsonResult<void> json_read(core::JsonIn& in, Image& out);
core::JsonResult<void> json_read(core::JsonIn& in, CondFormat& out);
core::JsonResult<void> json_read(core::JsonIn& in, Chart& out);
core::JsonResult<void> json_read(core::JsonIn& in, Sparkline& out);
core::JsonResult<void> json_read(core::JsonIn& in, Shape& out);
core::JsonResult<void> json_read(core::JsonIn& in, Slicer& out);
core::JsonResult<void> json_read(core::JsonIn& in, PivotTable& out);
core::JsonResult<void> json_read(core::JsonIn& in, Model3dTransform& out);
// Keys "enabled", "colorLinear", "illuminance" / "intensity", "position", "lookAt",
// "radius", "angularRadiusDegrees", all required; triples are arrays of exactly 3 numbers.
core::JsonResult<void> json_read(core::JsonIn& in, Model3dAmbientLight& out);
core::JsonResult<void> json_read(core::JsonIn& in, Model3dPointLight& out);
core::JsonResult<void> json_read(core::JsonIn& in, Model3dDirectionalLight& out);
// "ambient" (null or absent: none), "points", "directional" (absent: empty; each at most 64
// lights, "3D collection limit" beyond), "unsupported" (absent: false).
core::JsonResult<void> json_read(core::JsonIn& in, Model3dLighting& out);
core::JsonResult<void> json_read(core::JsonIn& in, Model3d& out);
core::JsonResult<void> json_read(core::JsonIn& in, PreservedRel& out);
core::JsonResult<void> json_read(core::JsonIn& in, PreservedPart& out);
core::JsonResult<void> json_read(core::JsonIn& in, Visibility& out);
// "name", "visibility", "rel_id", "before" required; "sheet_id" defaults to 0.
core::JsonResult<void> json_read(core::JsonIn& in, PreservedSheet& out);
// "slot", "xml"; both required.
core::JsonResult<void> json_read(core::JsonIn& in, PreservedXml& out);
// "cache", "cache_id", "parts", "number_formats" ([id, code] pairs); all required.
core::JsonResult<void> json_read(core::JsonIn& in, PreservedPivotCache& out);
// "anchor_index", "kind", "id", "snapshot" (integers 0 to 255); all required.
core::JsonResult<void> json_read(core::JsonIn& in, PreservedDrawingObject& out);
// All eleven keys but "vml", "drawing", "filters" and "vba_signatures" (absent or null:
// none) are required; "pivots" must be a list.
core::JsonResult<void> json_read(core::JsonIn& in, Preserved& out);

}  // namespace tabrix::model
