// JSON forms of cells and ranges.

#include <nlohmann/json.hpp>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/json.hpp"

namespace tabrix::core {

void json_write(JsonWriter& w, const CellRef& cell) {
  w.begin_object();
  w.key("row");
  w.integer(cell.row);
  w.key("col");
  w.integer(cell.col);
  w.end_object();
}

void json_write(JsonWriter& w, const RangeRef& range) {
  w.begin_object();
  w.key("start");
  json_write(w, range.start);
  w.key("end");
  json_write(w, range.end);
  w.end_object();
}

JsonResult<void> json_read(JsonIn& in, CellRef& out) {
  return read_json_struct(in, "CellRef", json_field("row", out.row), json_field("col", out.col));
}

JsonResult<void> json_read(JsonIn& in, RangeRefFields& out) {
  return read_json_struct(in, "RangeRefFields", json_field("start", out.start),
                          json_field("end", out.end));
}

JsonResult<void> json_read(JsonIn& in, RangeRef& out) {
  RangeRefFields fields;
  if (auto r = json_read(in, fields); !r) return r;
  const RangeRef range{fields.start, fields.end};
  // Readers downstream index the grid by these corners; a reversed or oversized range in a
  // file is refused here rather than repaired, so the file's author sees the fault.
  if (!range.is_valid()) return std::unexpected(std::string(kInvalidRangeMessage));
  out = range;
  return {};
}

void to_json(nlohmann::json& j, const CellRef& cell) {
  j = nlohmann::json::object();
  j["row"] = cell.row;
  j["col"] = cell.col;
}

void to_json(nlohmann::json& j, const RangeRef& range) {
  j = nlohmann::json::object();
  to_json(j["start"], range.start);
  to_json(j["end"], range.end);
}

}  // namespace tabrix::core
