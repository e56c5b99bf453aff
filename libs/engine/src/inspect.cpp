#include "tabrix/engine/cmd/inspect.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>
#include <string>

#include "tabrix/core/json.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/display.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/color.hpp"
#include "tabrix/model/features_min.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style_json.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::inspect {
namespace {

// Records written by their own JSON writers, read back as a tree for the result.
template <class T>
Json record_json(const T& record) {
  std::string text;
  core::JsonWriter w(text);
  model::json_write(w, record);
  if (w.failed()) return nullptr;
  Json out = Json::parse(text, nullptr, false);
  return out.is_discarded() ? Json(nullptr) : out;
}

Json kept_json(const std::string& text) {
  Json out = Json::parse(text, nullptr, false);
  return out.is_discarded() ? Json::object() : out;
}

const Json* member(const Json& object, const char* key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

Json member_or(const Json& object, const char* key, Json fallback) {
  const Json* v = member(object, key);
  return v ? *v : fallback;
}

// The A1 text of a record's anchor cell ({"cell": {"row", "col"}}), or null.
Json anchor_a1(const Json& record) {
  const Json* anchor = member(record, "anchor");
  const Json* cell = anchor ? member(*anchor, "cell") : nullptr;
  if (!cell) cell = member(record, "at");
  if (cell && cell->is_string()) return *cell;
  const Json* row = cell ? member(*cell, "row") : nullptr;
  const Json* col = cell ? member(*cell, "col") : nullptr;
  if (!row || !col || !row->is_number_unsigned() || !col->is_number_unsigned()) return nullptr;
  const core::CellRef at{row->get<std::uint32_t>(), col->get<std::uint32_t>()};
  return at.in_grid() ? Json(at.a1()) : Json(nullptr);
}

// "Linear", …, "Polynomial(2)", "MovingAverage(3)" from a trendline record, whatever of
// the kind's usual forms it holds: a bare name, {"Polynomial": 2}, or an object with the
// kind under "kind" and the order or period beside it.
std::string trendline_text(const Json& t) {
  const Json* kind = t.is_string() ? &t : member(t, "kind");
  if (!kind) return {};
  if (kind->is_string()) {
    std::string name = kind->get<std::string>();
    const Json* n = nullptr;
    if (name == "Polynomial") n = member(t, "order");
    if (name == "MovingAverage") n = member(t, "period");
    if (n && n->is_number_integer()) name += fmt::format("({})", n->get<std::int64_t>());
    return name;
  }
  if (kind->is_object() && kind->size() == 1) {
    const auto it = kind->begin();
    return it.value().is_number_integer()
               ? fmt::format("{}({})", it.key(), it.value().get<std::int64_t>())
               : it.key();
  }
  return {};
}

Json chart_json(const model::Chart& chart) {
  const Json c = kept_json(chart.json);
  Json out = Json::object();
  out["id"] = member_or(c, "id", nullptr);
  out["kind"] = member_or(c, "kind", nullptr);
  Json title = member_or(c, "title", nullptr);
  if (const Json* text = member(title, "text")) title = *text;
  out["title"] = title.is_string() ? title : Json(nullptr);
  out["at"] = anchor_a1(c);
  Json trendlines = Json::array();
  std::size_t series = 0;
  if (const Json* list = member(c, "series"); list && list->is_array()) {
    series = list->size();
    for (const Json& s : *list)
      if (const Json* ts = member(s, "trendlines"); ts && ts->is_array())
        for (const Json& t : *ts) trendlines.push_back(trendline_text(t));
  }
  out["series"] = series;
  out["trendlines"] = std::move(trendlines);
  return out;
}

Json pivot_json(const model::PivotTable& pivot) {
  const Json p = kept_json(pivot.json);
  Json out = Json::object();
  out["id"] = member_or(p, "id", nullptr);
  out["name"] = member_or(p, "name", nullptr);
  out["source"] = member_or(p, "source", nullptr);
  Json location = member_or(p, "location", nullptr);
  out["range"] = location.is_string() ? location : Json(nullptr);
  out["rows"] = member_or(p, "rows", Json::array());
  out["columns"] = member_or(p, "columns", Json::array());
  out["values"] = member_or(p, "values", Json::array());
  out["filters"] = member_or(p, "filters", Json::array());
  out["dateFilters"] = member_or(p, "date_filters", Json::array());
  return out;
}

Json slicer_json(const model::Slicer& slicer) {
  const Json s = kept_json(slicer.json);
  Json out = Json::object();
  out["id"] = member_or(s, "id", nullptr);
  out["name"] = member_or(s, "name", nullptr);
  out["table"] = member_or(s, "table", nullptr);
  out["pivots"] = member_or(s, "pivots", Json::array());
  out["column"] = member_or(s, "column", nullptr);
  out["caption"] = member_or(s, "caption", nullptr);
  out["selected"] = member_or(s, "selected", nullptr);
  out["at"] = anchor_a1(s);
  out["columns"] = member_or(s, "columns", nullptr);
  out["startItem"] = member_or(s, "start_item", 0);
  out["timeline"] = member_or(s, "timeline", nullptr);
  return out;
}

Json tab_color(const model::Workbook& wb, const std::optional<model::Color>& color) {
  if (!color) return nullptr;
  const auto rgb = color->resolve(wb.theme.colors);
  if (!rgb) return nullptr;
  return fmt::format("#{:02X}{:02X}{:02X}", rgb->r, rgb->g, rgb->b);
}

Json sheet_json(const model::Workbook& wb, const model::Sheet& sheet) {
  Json out = Json::object();
  out["name"] = sheet.name;
  out["chartSheet"] = sheet.chart_sheet;
  out["visibility"] = std::string(model::visibility_name(sheet.visibility));
  const auto used = sheet.used_range();
  out["usedRange"] = used ? Json(used->a1()) : Json(nullptr);
  out["cells"] = sheet.cells.len();
  out["freeze"] =
      sheet.freeze ? Json::array({sheet.freeze->row, sheet.freeze->col}) : Json(nullptr);
  Json merges = Json::array();
  for (const core::RangeRef& m : sheet.merges) merges.push_back(m.a1());
  out["merges"] = std::move(merges);
  Json tables = Json::array();
  for (const model::Table& t : sheet.tables) {
    Json columns = Json::array();
    for (const model::TableColumn& c : t.columns) columns.push_back(c.name);
    tables.push_back({{"name", t.name},
                      {"range", t.range.a1()},
                      {"style", t.style},
                      {"totals", t.totals_row},
                      {"columns", std::move(columns)}});
  }
  out["tables"] = std::move(tables);
  Json charts = Json::array();
  for (const model::Chart& c : sheet.charts) charts.push_back(chart_json(c));
  out["charts"] = std::move(charts);
  Json pivots = Json::array();
  for (const model::PivotTable& p : sheet.pivots) pivots.push_back(pivot_json(p));
  out["pivots"] = std::move(pivots);
  Json slicers = Json::array();
  for (const model::Slicer& s : sheet.slicers) slicers.push_back(slicer_json(s));
  out["slicers"] = std::move(slicers);
  out["images"] = sheet.images.size();
  out["shapes"] = sheet.shapes.size();
  Json models = Json::array();
  for (const model::Model3d& m : sheet.models3d)
    models.push_back({{"id", m.id},
                      {"name", m.name},
                      {"at", m.anchor.cell.a1()},
                      {"editable", static_cast<bool>(m.glb) && !m.glb->empty()}});
  out["models3d"] = std::move(models);
  out["conditionalFormats"] = sheet.cond_formats.size();
  out["validations"] = sheet.validations.size();
  out["comments"] = sheet.comments.size();
  out["autofilter"] = sheet.autofilter ? Json(sheet.autofilter->range.a1()) : Json(nullptr);
  out["protected"] = sheet.protection.has_value();
  out["tabColor"] = tab_color(wb, sheet.tab_color);
  out["zoom"] = sheet.zoom;
  return out;
}

// Labels of a history list, newest first, at most `limit`.
Json labels(const std::vector<HistoryEntry>& list, std::size_t limit) {
  Json out = Json::array();
  for (auto it = list.rbegin(); it != list.rend() && out.size() < limit; ++it)
    out.push_back(it->label);
  return out;
}

std::expected<const DocState*, EngineError> active(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  return d;
}

// What `Sheet::value` shows at a position whose stored cell (or none) is already at hand:
// null for an empty position.
const core::Value* shown(const model::Sheet& sheet, const model::Cell* cell, core::CellRef at) {
  if (cell && (!cell->value.is_empty() || cell->has_formula()))
    return cell->value.is_empty() ? nullptr : &cell->value;
  const auto spilled = sheet.spill_values.find(at);
  return spilled != sheet.spill_values.end() ? &spilled->second : nullptr;
}

bool contains(const core::RangeRef& r, core::CellRef at) {
  return at.row >= r.start.row && at.row <= r.end.row && at.col >= r.start.col &&
         at.col <= r.end.col;
}

std::string lower_ascii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

Json value_json(const core::Value& value) {
  switch (value.kind()) {
    case core::Value::Kind::Empty:
      return nullptr;
    case core::Value::Kind::Number: {
      const double x = value.as_number();
      return std::isfinite(x) ? Json(x) : Json(nullptr);
    }
    case core::Value::Kind::Text:
      return std::string(value.as_text());
    case core::Value::Kind::Bool:
      return value.as_bool();
    case core::Value::Kind::Error:
      return Json{{"error", std::string(core::error_text(value.as_error()))}};
    case core::Value::Kind::Array: {
      const core::Array& a = value.as_array();
      Json rows = Json::array();
      for (std::size_t r = 0; r < a.rows(); ++r) {
        Json row = Json::array();
        for (std::size_t c = 0; c < a.cols(); ++c) row.push_back(value_json(a.at(r, c)));
        rows.push_back(std::move(row));
      }
      return rows;
    }
  }
  return nullptr;
}

Stats stats(const model::Sheet& sheet, std::span<const core::RangeRef> ranges) {
  Stats out;
  const auto used = sheet.used_range();
  if (!used) return out;
  std::vector<core::RangeRef> cut;
  for (const core::RangeRef& r : ranges) {
    const core::RangeRef& n = r;
    core::RangeRef c{
        {std::max(n.start.row, used->start.row), std::max(n.start.col, used->start.col)},
        {std::min(n.end.row, used->end.row), std::min(n.end.col, used->end.col)}};
    if (c.start.row <= c.end.row && c.start.col <= c.end.col) cut.push_back(c);
  }
  auto seen_before = [&](std::size_t i, core::CellRef at) {
    for (std::size_t j = 0; j < i; ++j)
      if (contains(cut[j], at)) return true;
    return false;
  };
  auto visit = [&](const core::Value& v) {
    if (v.is_empty()) return;
    ++out.count;
    if (!v.is_number()) return;
    const double x = v.as_number();
    if (out.numeric == 0) {
      out.min = out.max = x;
    } else {
      out.min = std::min(out.min, x);
      out.max = std::max(out.max, x);
    }
    ++out.numeric;
    out.sum += x;
  };
  for (std::size_t i = 0; i < cut.size(); ++i) {
    const core::RangeRef& r = cut[i];
    // Hidden rows are asked once per row, not once per cell.
    std::uint32_t row = UINT32_MAX;
    bool hidden = false;
    auto each = [&](core::CellRef at, const model::Cell& cell) {
      if (at.row != row) {
        row = at.row;
        hidden = sheet.is_row_hidden(row);
      }
      if (hidden || (i > 0 && seen_before(i, at))) return;
      if (const core::Value* v = shown(sheet, &cell, at)) visit(*v);
    };
    // A range over most of the used rows is cheapest as one pass over the whole store.
    if (2 * r.row_count() >= used->row_count()) {
      sheet.cells.for_each([&](core::CellRef at, const model::Cell& cell) {
        if (contains(r, at)) each(at, cell);
      });
    } else {
      for (const auto& [at, cell] : sheet.cells.iter_range(r)) each(at, cell);
    }
    // Values a spill placed where nothing is stored.
    for (auto it = sheet.spill_values.lower_bound(r.start);
         it != sheet.spill_values.end() && it->first.row <= r.end.row; ++it) {
      const core::CellRef at = it->first;
      if (!contains(r, at) || sheet.cells.get(at) || seen_before(i, at) ||
          sheet.is_row_hidden(at.row))
        continue;
      visit(it->second);
    }
  }
  if (out.numeric > 0) out.average = out.sum / static_cast<double>(out.numeric);
  return out;
}

Result inspect(Session& session, const Json&) {
  auto d = active(session);
  if (!d) return std::unexpected(d.error());
  const DocState& doc = **d;
  const model::Workbook& wb = *doc.workbook;
  Json out = Json::object();
  out["title"] = doc.display_title();
  out["path"] = doc.path ? Json(doc.path->string()) : Json(nullptr);
  out["dirty"] = doc.is_dirty();
  out["trust"] = doc.from_file ? "fromFile" : "local";
  out["activeSheet"] = wb.active_sheet;
  Json sheets = Json::array();
  for (const auto& sheet : wb.sheets) sheets.push_back(sheet_json(wb, *sheet));
  out["sheets"] = std::move(sheets);
  out["selection"] = doc.selection.a1();
  out["activeCell"] = doc.selection.active.a1();
  Json names = Json::array();
  for (const model::DefinedName& n : wb.names)
    names.push_back({{"name", n.name},
                     {"refersTo", "=" + n.formula},
                     {"scope", n.scope ? Json(*n.scope) : Json(nullptr)}});
  out["names"] = std::move(names);
  out["calcMode"] = std::string(model::calc_mode_text(wb.calc.mode));
  out["undo"] = labels(doc.undo, 20);
  out["redo"] = labels(doc.redo, 20);
  out["theme"] = wb.theme.name;
  out["mode"] = std::string(mode_text(session.mode));
  return out;
}

Result read(Session& session, const Json& params) {
  auto d = active(session);
  if (!d) return std::unexpected(d.error());
  const model::Workbook& wb = *(*d)->workbook;
  auto sheet_index = target_sheet(session, params);
  if (!sheet_index) return std::unexpected(sheet_index.error());
  const model::Sheet& sheet = *wb.sheets[*sheet_index];
  const auto used = sheet.used_range();
  core::RangeRef range;
  if (const Json* r = member(params, "range"); r && r->is_string()) {
    auto ranges = target_ranges(session, params);
    if (!ranges) return std::unexpected(ranges.error());
    range = ranges->empty() ? core::RangeRef{} : ranges->front();
  } else if (used) {
    range = *used;
  } else {
    return Json{{"range", nullptr}, {"values", Json::array()}};
  }
  if ((range.is_whole_columns() || range.is_whole_rows()) && used) {
    const core::RangeRef c{
        {std::max(range.start.row, used->start.row), std::max(range.start.col, used->start.col)},
        {std::min(range.end.row, used->end.row), std::min(range.end.col, used->end.col)}};
    range = (c.start.row <= c.end.row && c.start.col <= c.end.col)
                ? c
                : core::RangeRef::cell(range.start);
  }
  const std::uint64_t rows = std::uint64_t{range.end.row} - range.start.row + 1;
  const std::uint64_t cols = std::uint64_t{range.end.col} - range.start.col + 1;
  if (rows * cols > kMaxReadCells)
    return std::unexpected(
        bad("sheet.read", "range larger than 1,000,000 cells; read it in parts"));
  const bool formulas = member_or(params, "formulas", false) == Json(true);
  const bool formatted = member_or(params, "formatted", false) == Json(true);
  Json values = Json::array();
  values.get_ref<Json::array_t&>().reserve(rows);
  for (std::uint32_t row = range.start.row; row <= range.end.row; ++row) {
    Json line = Json::array();
    line.get_ref<Json::array_t&>().reserve(cols);
    for (std::uint32_t col = range.start.col; col <= range.end.col; ++col) {
      const model::Cell* cell = sheet.cells.get(row, col);
      const bool has_formula = cell && cell->has_formula();
      if (formulas && has_formula) {
        line.push_back("=" + cell->formula()->text());
      } else if (formatted) {
        if (sheet.show_formulas && has_formula &&
            !display::formula_hidden(wb, *sheet_index, row, col))
          line.push_back("=" + cell->formula()->text());
        else
          line.push_back(display::value_text(wb, *sheet_index, row, col));
      } else {
        const core::Value* v = shown(sheet, cell, {row, col});
        line.push_back(v ? value_json(*v) : Json(nullptr));
      }
    }
    values.push_back(std::move(line));
  }
  return Json{{"range", range.a1()}, {"sheet", sheet.name}, {"values", std::move(values)}};
}

Result cell_get(Session& session, const Json& params) {
  auto d = active(session);
  if (!d) return std::unexpected(d.error());
  const DocState& doc = **d;
  const model::Workbook& wb = *doc.workbook;
  auto sheet_index = target_sheet(session, params);
  if (!sheet_index) return std::unexpected(sheet_index.error());
  auto given = cell_param_on(session, params, "cell", *sheet_index);
  if (!given) return std::unexpected(given.error());
  const core::CellRef at = given->value_or(doc.selection.active);
  const model::Sheet& sheet = *wb.sheets[*sheet_index];
  const model::Cell* cell = sheet.cells.get(at);
  const core::Value value = sheet.value(at.row, at.col);
  const auto picture = sheet.cell_pictures.find(at);
  const bool is_picture = picture != sheet.cell_pictures.end() && picture->second;

  static constexpr std::string_view kKinds[] = {"empty",   "number", "text",
                                                "boolean", "error",  "array"};
  Json out = Json::object();
  out["cell"] = at.a1();
  out["value"] = value_json(value);
  out["type"] = is_picture ? "picture" : kKinds[static_cast<std::size_t>(value.kind())];
  out["formula"] =
      cell && cell->has_formula() ? Json("=" + cell->formula()->text()) : Json(nullptr);
  if (sheet.show_formulas && cell && cell->has_formula() &&
      !display::formula_hidden(wb, *sheet_index, at.row, at.col))
    out["text"] = "=" + cell->formula()->text();
  else
    out["text"] = display::value_text(wb, *sheet_index, at.row, at.col);
  out["input"] = is_picture || !cell ? std::string() : cell->input_text();
  if (is_picture) {
    const model::CellPicture& p = *picture->second;
    out["picture"] = {{"mime", p.mime}, {"alt", p.alt}, {"bytes", p.data.size()}};
  } else {
    out["picture"] = nullptr;
  }
  const auto anchor = sheet.spill_anchor(at.row, at.col);
  out["spilledFrom"] = anchor && *anchor != at ? Json(anchor->a1()) : Json(nullptr);
  const auto spill = sheet.spill_ranges.find(at);
  out["spill"] = spill != sheet.spill_ranges.end() ? Json(spill->second.a1()) : Json(nullptr);
  Json style;
  if (model::style_to_json_tree(wb.styles.get(sheet.style_id(at.row, at.col)), style))
    out["style"] = std::move(style);
  else
    out["style"] = nullptr;
  Json merge = nullptr;
  for (const core::RangeRef& m : sheet.merges)
    if (contains(m, at)) {
      merge = m.a1();
      break;
    }
  out["merge"] = std::move(merge);
  const auto note = sheet.comments.find(at);
  out["comment"] = note != sheet.comments.end() ? record_json(note->second) : Json(nullptr);
  const auto link = sheet.hyperlinks.find(at);
  out["hyperlink"] = link != sheet.hyperlinks.end() ? record_json(link->second) : Json(nullptr);
  return out;
}

Result sel_stats(Session& session, const Json&) {
  auto d = active(session);
  if (!d) return std::unexpected(d.error());
  const model::Workbook& wb = *(*d)->workbook;
  const model::Sheet* sheet = wb.sheet(wb.active_sheet);
  const Stats s = sheet ? stats(*sheet, (*d)->selection.ranges) : Stats{};
  return Json{{"count", s.count}, {"numeric", s.numeric},
              {"sum", s.sum},     {"min", s.min},
              {"max", s.max},     {"average", s.average ? Json(*s.average) : Json(nullptr)}};
}

Result history(Session& session, const Json&) {
  auto d = active(session);
  if (!d) return std::unexpected(d.error());
  return Json{{"undo", labels((*d)->undo, SIZE_MAX)},
              {"redo", labels((*d)->redo, SIZE_MAX)},
              {"grouping", session.in_group((*d)->window_id)}};
}

Result list_commands(Session& session, const Json& params) {
  std::optional<std::string> search;
  if (const Json* s = member(params, "search"); s && s->is_string())
    search = lower_ascii(s->get_ref<const std::string&>());
  Json out = Json::array();
  for (const CommandSpec& command : table()) {
    if (search && lower_ascii(command.id).find(*search) == std::string::npos &&
        lower_ascii(command.label).find(*search) == std::string::npos)
      continue;
    out.push_back(info_json(command.info(session)));
  }
  return out;
}

std::vector<CommandSpec> specs() {
  // clang-format off
  return {
      {"document.inspect", "Inspect Workbook", {}, std::nullopt, "{} → sheets, selection, names, tables, charts, dirty, trust (local|fromFile), history", has_doc, inspect, false, false},
      {"sheet.read", "Read Range", {}, std::nullopt, R"({range?: "A1:D10" (default: used range), sheet?, formulas?: bool, formatted?: bool} → rows of values)", has_doc, read, false, false},
      {"cell.get", "Get Cell", {}, std::nullopt, "{cell?, sheet?} → value, formula, display text, style, comment, link", has_doc, cell_get, false, false},
      {"selection.stats", "Selection Statistics", {}, std::nullopt, "{} → count, sum, average, min, max", has_doc, sel_stats, false, false},
      {"history.list", "Undo History", {}, std::nullopt, "{} → undo/redo labels, grouping (an undo group is open)", has_doc, history, false, false},
      {"app.commands", "List Commands", {}, std::nullopt, "{search?} → ids, labels, params", always, list_commands, false, false},
  };
  // clang-format on
}

}  // namespace tabrix::engine::cmd::inspect
