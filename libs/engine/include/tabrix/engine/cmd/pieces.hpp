#pragma once
// Lists that handlers compute from the working copy inside their edit transaction and then
// change the copy with: object boxes for aligning, rows a filter hides, cells' edit texts for
// replacing, pivot detail column widths and styles, chart texts after a sheet rename, the
// styles in effect under a report, where objects end for sorting, and forecast chart series.
// None fails; only `detail_column_styles` writes (it interns the styles it needs).

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/objects_min.hpp"

namespace tabrix::model {
struct Sheet;
struct Workbook;
struct Style;
class StyleTable;
}  // namespace tabrix::model

namespace tabrix::engine::cmd::pieces {

struct ObjectBox {
  double left = 0;
  double top = 0;
  std::int32_t id = 0;
  float width = 0;
  float height = 0;
  friend bool operator==(const ObjectBox&, const ObjectBox&) = default;
};
// In stored order, once per object whose id is asked for.
std::vector<ObjectBox> object_positions(
    const model::Sheet& sheet, std::span<const std::pair<std::int32_t, model::Anchor>> objects,
    std::span<const std::int32_t> ids);

// Rows with a record that a filter in effect hides, ascending.
std::vector<std::uint32_t> rows_hidden_by_filter(const model::Sheet& sheet);

// Every stored position, row-major, with the text a user would edit there (empty under an
// in-cell picture).
std::vector<std::pair<core::CellRef, std::string>> cell_input_texts(const model::Sheet& sheet);

// Pixels per detail column: the header and the first 1,000 listed records measured, plus 14,
// at most 320.
std::vector<float> detail_column_widths(
    std::span<const std::string> headers, std::span<const std::string> codes,
    std::span<const std::vector<std::optional<core::Value>>> records,
    std::span<const std::size_t> order, const model::Workbook& wb, float font_size);
// The base style with each column's number format, interned; equal codes, equal ids. The
// base is taken by value: callers hand in a style of the very table that interning grows.
std::vector<std::uint32_t> detail_column_styles(model::Style base,
                                                std::span<const std::string> codes,
                                                model::StyleTable& styles);

// Each text parsed and printed back with references to the old sheet name moved to the new
// one; a text that does not parse stays as it was.
std::vector<std::string> rename_formula_texts(std::span<const std::string> texts,
                                              std::string_view old_name, std::string_view new_name);

struct CellStyle {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::uint32_t style = 0;
  friend bool operator==(const CellStyle&, const CellStyle&) = default;
};
std::vector<CellStyle> effective_styles(
    const model::Sheet& sheet, core::CellRef top_left,
    std::span<const std::pair<std::uint32_t, std::uint32_t>> offsets);

struct EndCell {
  std::uint32_t col = 0;
  std::uint32_t row = 0;
  float dx = 0;
  float dy = 0;
  friend bool operator==(const EndCell&, const EndCell&) = default;
};
std::vector<EndCell> anchor_end_cells(const model::Sheet& sheet,
                                      std::span<const model::Anchor> anchors);

enum class ForecastChart : std::uint8_t { Line, Column };
// Series records (in their JSON form) for the columns first..end (exclusive) of a forecast
// table whose data ends on row `last_row` (1-based).
std::vector<nlohmann::json> forecast_series(std::string_view sheet_ref, std::uint32_t last_row,
                                            std::uint32_t first, std::uint32_t end,
                                            ForecastChart chart);

}  // namespace tabrix::engine::cmd::pieces
