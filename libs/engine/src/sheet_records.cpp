#include "sheet_records.hpp"

#include <nlohmann/json.hpp>

namespace tabrix::engine::cmd::sheet::records {
namespace {

// Member order is kept, so a record comes back as it was apart from what was changed.
using J = nlohmann::ordered_json;

std::optional<J> parse(const std::string& json) {
  J v = J::parse(json, nullptr, false);
  if (v.is_discarded() || !v.is_object()) return std::nullopt;
  return v;
}

// Maps one text member in place; true when it changed.
bool map_member(J& obj, std::string_view key, const TextMap& map) {
  if (!obj.is_object()) return false;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return false;
  auto out = map(it->get_ref<const std::string&>());
  if (!out || *out == it->get_ref<const std::string&>()) return false;
  *it = std::move(*out);
  return true;
}

bool map_list(J& obj, std::string_view key, const TextMap& map) {
  if (!obj.is_object()) return false;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) return false;
  bool changed = false;
  for (J& e : *it) {
    if (!e.is_string()) continue;
    auto out = map(e.get_ref<const std::string&>());
    if (out && *out != e.get_ref<const std::string&>()) {
      e = std::move(*out);
      changed = true;
    }
  }
  return changed;
}

// Each object element of a list member.
template <class F>
bool each_object(J& obj, std::string_view key, F&& f) {
  if (!obj.is_object()) return false;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_array()) return false;
  bool changed = false;
  for (J& e : *it)
    if (e.is_object()) changed = f(e) || changed;
  return changed;
}

std::optional<std::uint32_t> u32_of(const J& v) {
  if (v.is_number_unsigned()) return static_cast<std::uint32_t>(v.get<std::uint64_t>());
  if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
    return static_cast<std::uint32_t>(v.get<std::int64_t>());
  return std::nullopt;
}

std::optional<core::CellRef> cell_of(const J& v) {
  if (!v.is_object()) return std::nullopt;
  auto r = v.find("row");
  auto c = v.find("col");
  if (r == v.end() || c == v.end()) return std::nullopt;
  auto row = u32_of(*r);
  auto col = u32_of(*c);
  if (!row || !col) return std::nullopt;
  return core::CellRef{*row, *col};
}

std::optional<core::RangeRef> range_of(const J& v) {
  if (!v.is_object()) return std::nullopt;
  auto s = v.find("start");
  auto e = v.find("end");
  if (s == v.end() || e == v.end()) return std::nullopt;
  auto a = cell_of(*s);
  auto b = cell_of(*e);
  if (!a || !b) return std::nullopt;
  return core::RangeRef{*a, *b};
}

J cell_json(core::CellRef c) {
  J o = J::object();
  o["row"] = c.row;
  o["col"] = c.col;
  return o;
}

J range_json(core::RangeRef r) {
  J o = J::object();
  o["start"] = cell_json(r.start);
  o["end"] = cell_json(r.end);
  return o;
}

}  // namespace

bool map_chart_texts(std::string& json, const TextMap& map) {
  auto v = parse(json);
  if (!v) return false;
  bool changed = map_member(*v, "source", map);
  if (auto f = v->find("formatting"); f != v->end() && f->is_object()) {
    changed = map_list(*f, "category_levels", map) || changed;
    for (std::string_view key : {"title_formula", "x_title_formula", "y_title_formula"})
      changed = map_member(*f, key, map) || changed;
    changed = each_object(*f, "points", [&](J& p) { return map_member(p, "labelFormula", map); }) ||
              changed;
  }
  changed =
      each_object(*v, "series",
                  [&](J& s) {
                    bool c = false;
                    for (std::string_view key : {"values", "categories", "name", "bubble_sizes"})
                      c = map_member(s, key, map) || c;
                    c = each_object(s, "error_bars",
                                    [&](J& e) {
                                      const bool plus = map_member(e, "plus", map);
                                      return map_member(e, "minus", map) || plus;
                                    }) ||
                        c;
                    return c;
                  }) ||
      changed;
  if (changed) json = v->dump();
  return changed;
}

std::optional<std::string> chart_pivot_link(const std::string& json) {
  auto v = parse(json);
  if (!v) return std::nullopt;
  auto it = v->find("pivot");
  if (it == v->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void set_chart_pivot_link(std::string& json, std::string link) {
  auto v = parse(json);
  if (!v) return;
  (*v)["pivot"] = std::move(link);
  json = v->dump();
}

std::optional<std::string> source_text(const std::string& json) {
  auto v = parse(json);
  if (!v) return std::nullopt;
  auto it = v->find("source");
  if (it == v->end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

void set_source_text(std::string& json, std::string_view text) {
  auto v = parse(json);
  if (!v) return;
  (*v)["source"] = std::string(text);
  json = v->dump();
}

std::optional<core::CellRef> cell_field(const std::string& json, std::string_view key) {
  auto v = parse(json);
  if (!v) return std::nullopt;
  auto it = v->find(key);
  return it == v->end() ? std::nullopt : cell_of(*it);
}

void set_cell_field(std::string& json, std::string_view key, core::CellRef cell) {
  auto v = parse(json);
  if (!v) return;
  (*v)[std::string(key)] = cell_json(cell);
  json = v->dump();
}

void set_id_field(std::string& json, std::uint32_t id) {
  auto v = parse(json);
  if (!v) return;
  (*v)["id"] = id;
  json = v->dump();
}

std::optional<core::RangeRef> range_field(const std::string& json, std::string_view key) {
  auto v = parse(json);
  if (!v) return std::nullopt;
  auto it = v->find(key);
  return it == v->end() ? std::nullopt : range_of(*it);
}

void set_range_field(std::string& json, std::string_view key, std::optional<core::RangeRef> range) {
  auto v = parse(json);
  if (!v) return;
  (*v)[std::string(key)] = range ? range_json(*range) : J(nullptr);
  json = v->dump();
}

std::optional<model::Anchor> anchor_field(const std::string& json) {
  auto v = parse(json);
  if (!v) return std::nullopt;
  auto it = v->find("anchor");
  if (it == v->end() || !it->is_object()) return std::nullopt;
  const J& a = *it;
  auto c = a.find("cell");
  if (c == a.end()) return std::nullopt;
  auto cell = cell_of(*c);
  if (!cell) return std::nullopt;
  model::Anchor out;
  out.cell = *cell;
  auto num = [&](const char* key, float& into) {
    auto f = a.find(key);
    if (f != a.end() && f->is_number()) into = f->get<float>();
  };
  num("dx", out.dx);
  num("dy", out.dy);
  num("width", out.width);
  num("height", out.height);
  if (auto m = a.find("mode"); m != a.end() && m->is_string()) {
    const auto& mode = m->get_ref<const std::string&>();
    if (mode == "MoveOnly") out.mode = model::AnchorMode::MoveOnly;
    if (mode == "Absolute") out.mode = model::AnchorMode::Absolute;
  }
  return out;
}

void set_anchor_field(std::string& json, const model::Anchor& anchor) {
  auto v = parse(json);
  if (!v) return;
  J& a = (*v)["anchor"];
  if (!a.is_object()) a = J::object();
  a["cell"] = cell_json(anchor.cell);
  a["dx"] = anchor.dx;
  a["dy"] = anchor.dy;
  a["width"] = anchor.width;
  a["height"] = anchor.height;
  json = v->dump();
}

std::optional<std::vector<core::RangeRef>> cf_ranges(const std::string& json) {
  auto v = parse(json);
  if (!v) return std::nullopt;
  auto it = v->find("ranges");
  if (it == v->end() || !it->is_array()) return std::nullopt;
  std::vector<core::RangeRef> out;
  for (const J& e : *it) {
    auto r = range_of(e);
    if (!r) return std::nullopt;
    out.push_back(*r);
  }
  return out;
}

void set_cf_ranges(std::string& json, const std::vector<core::RangeRef>& ranges) {
  auto v = parse(json);
  if (!v) return;
  J list = J::array();
  for (const core::RangeRef& r : ranges) list.push_back(range_json(r));
  (*v)["ranges"] = std::move(list);
  json = v->dump();
}

bool map_cf_formulas(std::string& json, const TextMap& map) {
  auto v = parse(json);
  if (!v) return false;
  auto rule = v->find("rule");
  if (rule == v->end() || !rule->is_object()) return false;
  bool changed = false;
  // A rule is one member named after its kind, holding that kind's fields.
  for (auto& [kind, fields] : rule->items()) {
    (void)kind;
    for (std::string_view key : {"a", "b", "formula"})
      changed = map_member(fields, key, map) || changed;
  }
  if (changed) json = v->dump();
  return changed;
}

}  // namespace tabrix::engine::cmd::sheet::records
