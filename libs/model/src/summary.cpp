#include "tabrix/model/summary.hpp"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "tabrix/core/addr.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::model {

namespace {

nlohmann::json range_text_or_null(const std::optional<core::RangeRef>& range) {
  if (!range) return nullptr;
  return range->a1();
}

std::optional<std::string> tab_color_text(const std::optional<Color>& tab_color,
                                          ThemeColors theme) {
  // The navigator paints the same tab: one resolution serves both.
  auto rgb = navigator_tab_color(tab_color, theme);
  if (!rgb) return std::nullopt;
  return hex_color_text(*rgb);
}

}  // namespace

void table_summary(const Table& table, nlohmann::json& out) {
  nlohmann::json columns = nlohmann::json::array();
  for (const TableColumn& c : table.columns) columns.push_back(c.name);
  out = nlohmann::json::object();
  out["columns"] = std::move(columns);
  out["name"] = table.name;
  out["range"] = table.range.a1();
  out["style"] = table.style;
  out["totals"] = table.totals_row;
}

void sheet_summary(const Sheet& sheet, ThemeColors theme, nlohmann::json& out) {
  out = nlohmann::json::object();
  out["autofilter"] =
      range_text_or_null(sheet.autofilter ? std::optional(sheet.autofilter->range) : std::nullopt);
  out["cells"] = sheet.cells.len();
  out["chartSheet"] = sheet.chart_sheet;
  out["comments"] = sheet.comments.size();
  out["conditionalFormats"] = sheet.cond_formats.size();
  if (sheet.freeze)
    out["freeze"] = nlohmann::json::array({sheet.freeze->row, sheet.freeze->col});
  else
    out["freeze"] = nullptr;
  out["images"] = sheet.images.size();
  nlohmann::json merges = nlohmann::json::array();
  for (const core::RangeRef& m : sheet.merges) merges.push_back(m.a1());
  out["merges"] = std::move(merges);
  out["name"] = sheet.name;
  out["protected"] = sheet.protection.has_value();
  out["shapes"] = sheet.shapes.size();
  if (auto tab = tab_color_text(sheet.tab_color, theme))
    out["tabColor"] = std::move(*tab);
  else
    out["tabColor"] = nullptr;
  nlohmann::json tables = nlohmann::json::array();
  for (const Table& t : sheet.tables) table_summary(t, tables.emplace_back());
  out["tables"] = std::move(tables);
  out["usedRange"] = range_text_or_null(sheet.used_range());
  out["validations"] = sheet.validations.size();
  out["visibility"] = visibility_name(sheet.visibility);
  out["zoom"] = sheet.zoom;
}

void ai_sheet_entry(const Sheet& sheet, nlohmann::json& out) {
  out = nlohmann::json::object();
  out["name"] = sheet.name;
  out["usedRange"] = range_text_or_null(sheet.cells.used_range());
}

}  // namespace tabrix::model
