#pragma once
// The structural commands' view of the records the model keeps as JSON text (charts,
// sparklines, shapes, conditional formats, pivot reports): the ranges, cells, anchors and
// reference texts they hold, read and written field by field. Everything else in a record
// is carried through untouched and in its order. A text that is not a JSON object is left
// alone, as are fields of an unexpected type.
//
// These adapters stand where the chart, drawing, conditional-format and pivot subsystems
// will offer typed records; they go when those land.

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/model/objects_min.hpp"

namespace tabrix::engine::cmd::sheet::records {

// A reference or formula text mapped to its new text, or nothing to keep it.
using TextMap = std::function<std::optional<std::string>(std::string_view)>;

// Every reference text of a chart: source, category levels, the three title formulas, point
// label formulas, and per series values, categories, name, bubble sizes and error-bar ends.
bool map_chart_texts(std::string& json, const TextMap& map);
// The PivotChart link text, when present.
std::optional<std::string> chart_pivot_link(const std::string& json);
void set_chart_pivot_link(std::string& json, std::string link);

// The "source" text of a sparkline or pivot report.
std::optional<std::string> source_text(const std::string& json);
void set_source_text(std::string& json, std::string_view text);

// A record's cell field ("cell" of a sparkline, "anchor" of a pivot report).
std::optional<core::CellRef> cell_field(const std::string& json, std::string_view key);
void set_cell_field(std::string& json, std::string_view key, core::CellRef cell);

// The object id of a chart, shape or slicer.
void set_id_field(std::string& json, std::uint32_t id);

// A pivot report's last output range: none when absent or null.
std::optional<core::RangeRef> range_field(const std::string& json, std::string_view key);
// Writes the range, or null when `range` is none.
void set_range_field(std::string& json, std::string_view key, std::optional<core::RangeRef> range);

// The drawing anchor of a chart or shape.
std::optional<model::Anchor> anchor_field(const std::string& json);
void set_anchor_field(std::string& json, const model::Anchor& anchor);

// A conditional format's ranges; none when the record holds no readable list.
std::optional<std::vector<core::RangeRef>> cf_ranges(const std::string& json);
void set_cf_ranges(std::string& json, const std::vector<core::RangeRef>& ranges);
// The formula texts of a conditional format's rule ("a" and "b" of a cell-value rule,
// "formula" of an expression rule).
bool map_cf_formulas(std::string& json, const TextMap& map);

}  // namespace tabrix::engine::cmd::sheet::records
