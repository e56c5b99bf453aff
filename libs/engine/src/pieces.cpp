#include "tabrix/engine/cmd/pieces.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "tabrix/engine/cmd/format.hpp"
#include "tabrix/engine/display.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/geometry.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/numfmt/format.hpp"

namespace tabrix::engine::cmd::pieces {

std::vector<ObjectBox> object_positions(
    const model::Sheet& sheet, std::span<const std::pair<std::int32_t, model::Anchor>> objects,
    std::span<const std::int32_t> ids) {
  std::vector<ObjectBox> out;
  for (const auto& [id, a] : objects) {
    if (std::find(ids.begin(), ids.end(), id) == ids.end()) continue;
    out.push_back({sheet.col_left(a.cell.col) + static_cast<double>(a.dx),
                   sheet.row_top(a.cell.row) + static_cast<double>(a.dy), id, a.width, a.height});
  }
  return out;
}

std::vector<std::uint32_t> rows_hidden_by_filter(const model::Sheet& sheet) {
  std::vector<std::uint32_t> out;
  for (const auto& [row, info] : sheet.rows)
    if (sheet.is_row_filtered(row)) out.push_back(row);
  return out;
}

std::vector<std::pair<core::CellRef, std::string>> cell_input_texts(const model::Sheet& sheet) {
  std::vector<std::pair<core::CellRef, std::string>> out;
  sheet.cells.for_each([&](core::CellRef at, const model::Cell& cell) {
    const auto picture = sheet.cell_pictures.find(at);
    const bool is_picture = picture != sheet.cell_pictures.end() && picture->second;
    out.emplace_back(at, is_picture ? std::string() : cell.input_text());
  });
  return out;
}

std::vector<float> detail_column_widths(
    std::span<const std::string> headers, std::span<const std::string> codes,
    std::span<const std::vector<std::optional<core::Value>>> records,
    std::span<const std::size_t> order, const model::Workbook& wb, float font_size) {
  std::vector<float> out;
  out.reserve(headers.size());
  const std::size_t measured = std::min<std::size_t>(order.size(), 1000);
  for (std::size_t k = 0; k < headers.size(); ++k) {
    const std::string_view code = k < codes.size() ? std::string_view(codes[k]) : "General";
    const numfmt::NumberFormat format = display::parsed(code);
    float w = format::sizes::approx_text_width(headers[k], false, font_size);
    for (std::size_t i = 0; i < measured; ++i) {
      const std::size_t index = order[i];
      if (index >= records.size() || k >= records[index].size() || !records[index][k]) continue;
      const std::string text =
          numfmt::format_value(*records[index][k], format, wb.date_system).text;
      w = std::max(w, format::sizes::approx_text_width(text, false, font_size));
    }
    out.push_back(std::min(w + 14.0F, 320.0F));
  }
  return out;
}

std::vector<std::uint32_t> detail_column_styles(model::Style base,
                                                std::span<const std::string> codes,
                                                model::StyleTable& styles) {
  std::vector<std::uint32_t> out;
  out.reserve(codes.size());
  for (const std::string& code : codes) {
    model::Style style = base;
    model::set_num_fmt(style, model::NumFmt::make(code), std::nullopt);
    out.push_back(styles.intern(std::move(style)));
  }
  return out;
}

std::vector<std::string> rename_formula_texts(std::span<const std::string> texts,
                                              std::string_view old_name,
                                              std::string_view new_name) {
  std::vector<std::string> out;
  out.reserve(texts.size());
  for (const std::string& text : texts) {
    auto parsed = formula::parse_top(text, false, false);
    if (!parsed) {
      out.push_back(text);
      continue;
    }
    std::string printed;
    formula::write_expr(printed, formula::rename_sheet(std::move(*parsed), old_name, new_name),
                        formula::A1());
    out.push_back(std::move(printed));
  }
  return out;
}

std::vector<CellStyle> effective_styles(
    const model::Sheet& sheet, core::CellRef top_left,
    std::span<const std::pair<std::uint32_t, std::uint32_t>> offsets) {
  std::vector<CellStyle> out;
  out.reserve(offsets.size());
  for (const auto& [dr, dc] : offsets) {
    const std::uint32_t row = top_left.row + dr;
    const std::uint32_t col = top_left.col + dc;
    out.push_back({row, col, sheet.style_id(row, col)});
  }
  return out;
}

std::vector<EndCell> anchor_end_cells(const model::Sheet& sheet,
                                      std::span<const model::Anchor> anchors) {
  std::vector<EndCell> out;
  out.reserve(anchors.size());
  // A negative width, and one that is not a number, take no room.
  auto extent = [](float v) { return v > 0 ? static_cast<double>(v) : 0.0; };
  for (const model::Anchor& a : anchors) {
    const double x = sheet.col_left(a.cell.col) + static_cast<double>(a.dx) + extent(a.width);
    const double y = sheet.row_top(a.cell.row) + static_cast<double>(a.dy) + extent(a.height);
    const std::uint32_t col =
        model::line_at(sheet.cols, core::kMaxCols, x, sheet.default_col_width);
    const std::uint32_t row =
        model::line_at(sheet.rows, core::kMaxRows, y, sheet.default_row_height);
    out.push_back({col, row, static_cast<float>(x - sheet.col_left(col)),
                   static_cast<float>(y - sheet.row_top(row))});
  }
  return out;
}

std::vector<nlohmann::json> forecast_series(std::string_view sheet_ref, std::uint32_t last_row,
                                            std::uint32_t first, std::uint32_t end,
                                            ForecastChart chart) {
  std::vector<nlohmann::json> out;
  for (std::uint32_t i = first; i < end; ++i) {
    const std::string letters = core::col_to_letters(i);
    nlohmann::json kind = nullptr;
    if (i >= 3 && chart == ForecastChart::Column) kind = "Line";
    out.push_back(
        {{"name", fmt::format("{}!${}$1", sheet_ref, letters)},
         {"categories", fmt::format("{}!${}$2:${}${}", sheet_ref, "A", "A", last_row)},
         {"values", fmt::format("{}!${}$2:${}${}", sheet_ref, letters, letters, last_row)},
         {"kind", std::move(kind)},
         {"bubble_sizes", nullptr},
         {"trendlines", nlohmann::json::array()},
         {"error_bars", nlohmann::json::array()},
         {"formatting_index", 0},
         {"color", nullptr},
         {"secondary", false},
         {"smooth", false},
         {"quartiles", false},
         {"line_visible", nullptr},
         {"marker_visible", nullptr},
         {"category_aggregation", nullptr}});
  }
  return out;
}

}  // namespace tabrix::engine::cmd::pieces
