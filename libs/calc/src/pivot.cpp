// GETPIVOTDATA: one value out of a pivot report's stored result cells. The report records
// are kept as JSON until the pivot model is written; this file reads the few fields the
// lookup needs from them, in this form (absent keys read as empty):
//
//   {"id": 3, "last_range": "A3:D20",
//    "rows": [{"source_col": "Region"}], "columns": [{"source_col": "Year"}],
//    "values": [{"name": "Sum of Sales", "source_col": "Sales"}],
//    "filters": [{"source_col": "Kind", "selected": ["A"], "members": ["A", "B"],
//                 "hidden": false}],
//    "result_cells": [{"items": [["Region", "East"], ["Year", 2024]], "value": 10,
//                      "data_field": 0}]}
//
// Item and result values are JSON scalars: numbers, texts, booleans, null for empty.

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>

#include "bound_fns.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc::bound {

namespace {

using nlohmann::json;

struct PivotFilter {
  std::string source_col;
  std::optional<std::vector<std::string>> selected;
  std::optional<std::vector<std::string>> members;
  bool hidden = false;
};

struct PivotResult {
  std::vector<std::pair<std::string, Value>> items;
  Value value;
  std::size_t data_field = 0;
};

struct PivotValue {
  std::string name;
  std::string source_col;
};

struct Report {
  std::uint32_t id = 0;
  std::optional<core::RangeRef> last_range;
  std::vector<std::string> rows, columns;
  std::vector<PivotValue> values;
  std::vector<PivotFilter> filters;
  std::vector<PivotResult> result_cells;
};

std::string str(const json& j, const char* key) {
  const auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

Value scalar(const json& j) {
  if (j.is_number()) return Value::number(j.get<double>());
  if (j.is_string()) return Value::text(j.get<std::string>());
  if (j.is_boolean()) return Value::boolean(j.get<bool>());
  return Value();
}

std::optional<std::vector<std::string>> texts(const json& j, const char* key) {
  const auto it = j.find(key);
  if (it == j.end() || !it->is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const json& x : *it)
    if (x.is_string()) out.push_back(x.get<std::string>());
  return out;
}

std::optional<Report> read_report(const model::PivotTable& record) {
  const json j = json::parse(record.json, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  Report r;
  if (const auto it = j.find("id"); it != j.end() && it->is_number_unsigned())
    r.id = static_cast<std::uint32_t>(it->get<std::uint64_t>());
  r.last_range = core::RangeRef::parse(str(j, "last_range"));
  for (const char* key : {"rows", "columns"})
    if (const auto it = j.find(key); it != j.end() && it->is_array())
      for (const json& f : *it)
        (key[0] == 'r' ? r.rows : r.columns).push_back(str(f, "source_col"));
  if (const auto it = j.find("values"); it != j.end() && it->is_array())
    for (const json& v : *it) r.values.push_back({str(v, "name"), str(v, "source_col")});
  if (const auto it = j.find("filters"); it != j.end() && it->is_array())
    for (const json& f : *it) {
      const auto hidden = f.find("hidden");
      r.filters.push_back({str(f, "source_col"), texts(f, "selected"), texts(f, "members"),
                           hidden != f.end() && hidden->is_boolean() && hidden->get<bool>()});
    }
  if (const auto it = j.find("result_cells"); it != j.end() && it->is_array())
    for (const json& c : *it) {
      PivotResult res;
      if (const auto items = c.find("items"); items != c.end() && items->is_array())
        for (const json& pair : *items)
          if (pair.is_array() && pair.size() == 2 && pair[0].is_string())
            res.items.emplace_back(pair[0].get<std::string>(), scalar(pair[1]));
      if (const auto v = c.find("value"); v != c.end()) res.value = scalar(*v);
      if (const auto d = c.find("data_field"); d != c.end() && d->is_number_unsigned())
        res.data_field = d->get<std::size_t>();
      r.result_cells.push_back(std::move(res));
    }
  return r;
}

bool same_text(std::string_view a, std::string_view b) {
  return core::compare_text(a, b) == core::Ordering::Equal;
}

// A cached item against a requested one.
bool same_item(const Value& cached, const Value& wanted) {
  if (!cached.is_array() && !wanted.is_array() && cached.kind() == wanted.kind() &&
      core::compare(cached, wanted) == core::Ordering::Equal)
    return true;
  const auto number_text = [](const Value& n, const Value& t) {
    auto s = n.to_text();
    return s && same_text(*s, t.as_text());
  };
  if (cached.is_number() && wanted.is_text()) return number_text(cached, wanted);
  if (cached.is_text() && wanted.is_number()) return number_text(wanted, cached);
  return false;
}

std::expected<Value, CellError> lookup(const Report& r, std::span<const Value> values) {
  if (values.empty()) return std::unexpected(CellError::Value);
  auto field = values[0].scalar().to_text();
  if (!field) return std::unexpected(field.error());
  std::optional<std::size_t> data;
  for (std::size_t i = 0; i < r.values.size() && !data; ++i)
    if (!r.values[i].name.empty() && same_text(r.values[i].name, *field)) data = i;
  for (std::size_t i = 0; i < r.values.size() && !data; ++i)
    if (same_text(r.values[i].source_col, *field)) data = i;
  if (!data) return std::unexpected(CellError::Ref);
  std::vector<std::pair<std::string, Value>> conditions;
  std::map<std::size_t, bool> page_fields;  // filter index -> confirmed
  if ((values.size() - 1) % 2 != 0) return std::unexpected(CellError::Value);
  for (std::size_t i = 1; i + 1 < values.size(); i += 2) {
    auto name = values[i].scalar().to_text();
    if (!name) return std::unexpected(name.error());
    const Value item = values[i + 1].scalar();
    if (item.is_error()) return std::unexpected(CellError::Ref);
    const auto is_named = [&](const std::string& col) { return same_text(col, *name); };
    if (std::any_of(r.rows.begin(), r.rows.end(), is_named) ||
        std::any_of(r.columns.begin(), r.columns.end(), is_named)) {
      const auto held = std::find_if(conditions.begin(), conditions.end(),
                                     [&](const auto& c) { return same_text(c.first, *name); });
      if (held == conditions.end()) {
        conditions.emplace_back(*name, item);
      } else if (!same_item(held->second, item)) {
        return std::unexpected(CellError::Ref);
      }
      continue;
    }
    std::optional<std::size_t> filter;
    for (std::size_t f = 0; f < r.filters.size() && !filter; ++f)
      if (!r.filters[f].hidden && is_named(r.filters[f].source_col)) filter = f;
    if (!filter) return std::unexpected(CellError::Ref);
    const PivotFilter& pf = r.filters[*filter];
    if (!pf.selected || pf.selected->size() != 1) return std::unexpected(CellError::Ref);
    auto item_text = item.to_text();
    if (!item_text) return std::unexpected(CellError::Ref);
    if (same_text(pf.selected->front(), *item_text)) {
      page_fields[*filter] = true;
    } else if (pf.members &&
               std::any_of(pf.members->begin(), pf.members->end(),
                           [&](const std::string& m) { return same_text(m, *item_text); })) {
      page_fields.try_emplace(*filter, false);
    } else {
      return std::unexpected(CellError::Ref);
    }
  }
  for (const auto& [f, confirmed] : page_fields)
    if (!confirmed) return std::unexpected(CellError::Ref);
  for (const PivotResult& c : r.result_cells) {
    if (c.data_field != *data || c.items.size() != conditions.size()) continue;
    const bool all = std::all_of(c.items.begin(), c.items.end(), [&](const auto& it) {
      const auto cond = std::find_if(conditions.begin(), conditions.end(),
                                     [&](const auto& x) { return same_text(x.first, it.first); });
      return cond != conditions.end() && same_item(it.second, cond->second);
    });
    if (all) return c.value.is_empty() ? Value::number(0) : c.value;
  }
  return std::unexpected(CellError::Ref);
}

std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t out;
  return __builtin_mul_overflow(a, b, &out) ? UINT64_MAX : out;
}

Value get_pivot_data(const model::Workbook& wb, const Ev::Areas& areas,
                     std::span<const Value> values) {
  std::optional<Report> best;
  for (const Area& area : areas) {
    const model::Sheet* sheet = wb.sheet(area.sheet);
    if (!sheet) continue;
    for (const model::PivotTable& record : sheet->pivots) {
      auto r = read_report(record);
      if (!r || !r->last_range) continue;
      const core::RangeRef& lr = *r->last_range;
      const core::RangeRef& a = area.range;
      const bool overlaps = lr.start.row <= a.end.row && a.start.row <= lr.end.row &&
                            lr.start.col <= a.end.col && a.start.col <= lr.end.col;
      if (overlaps && (!best || r->id >= best->id)) best = std::move(r);
    }
  }
  if (!best || best->result_cells.empty()) return Value::error(CellError::Ref);
  std::size_t rows = 1, cols = 1;
  for (const Value& v : values)
    if (v.is_array()) {
      rows = std::max(rows, v.as_array().rows());
      cols = std::max(cols, v.as_array().cols());
    }
  const std::uint64_t cells = sat_mul(rows, cols);
  std::uint64_t work = best->result_cells.size();
  for (const PivotFilter& f : best->filters)
    if (f.members) work = work + f.members->size() < work ? UINT64_MAX : work + f.members->size();
  if (cells < 1 || cells > 100'000 ||
      sat_mul(sat_mul(work, cells), std::max<std::uint64_t>(1, values.size())) >= 16'000'001)
    return Value::error(CellError::Value);
  const auto finish = [](std::expected<Value, CellError> r) {
    return r ? *r : Value::error(r.error());
  };
  if (cells == 1) return finish(lookup(*best, values));
  std::vector<Value> out;
  out.reserve(cells);
  std::vector<Value> at(values.size());
  for (std::size_t r = 0; r < rows; ++r)
    for (std::size_t c = 0; c < cols; ++c) {
      for (std::size_t i = 0; i < values.size(); ++i) {
        if (!values[i].is_array()) {
          at[i] = values[i];
          continue;
        }
        const core::Array& a = values[i].as_array();
        const std::size_t rr = a.rows() == 1 ? 0 : r;
        const std::size_t cc = a.cols() == 1 ? 0 : c;
        at[i] = rr < a.rows() && cc < a.cols() ? a.at(rr, cc) : Value::error(CellError::NA);
      }
      out.push_back(finish(lookup(*best, at)));
    }
  auto arr = core::Array::make(rows, cols, std::move(out));
  return arr ? Value::array(std::move(*arr)) : Value::error(CellError::Value);
}

Ev getpivotdata(Evaluator& ev, std::string_view, Args a) {
  if (a.size() < 2 || a.size() > 254 || a.size() % 2 != 0) return Ev::error(CellError::Value);
  const Ev table = ev.eval(a[1]);
  const Ev::Areas* areas = table.as_areas();
  if (!areas) {
    if (const Value* v = table.as_value(); v && v->is_error()) return table;
    return Ev::error(CellError::Ref);
  }
  std::vector<Value> values;
  values.reserve(a.size() - 1);
  values.push_back(ev.value(a[0]));
  for (std::size_t i = 2; i < a.size(); ++i) values.push_back(ev.value(a[i]));
  return get_pivot_data(ev.host.workbook(), *areas, values);
}

constexpr Entry kEntries[] = {{"GETPIVOTDATA", getpivotdata}};

}  // namespace

std::span<const Entry> pivot_entries() {
  return kEntries;
}

}  // namespace tabrix::calc::bound
