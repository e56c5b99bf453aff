// Go To and Go To Special: a typed reference, name, table or list of them becomes the
// selection, or every cell of a kind does. Names may stand for other names or for unions
// of ranges on one sheet, never for constants or computed formulas, and resolution is
// bounded in depth and in areas, so a self-referring or enormous name cannot hang the
// dialog.
#include <fmt/format.h>

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <tuple>

#include "selection_moves.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/engine/cmd/edit_selection.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/formula/names.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::edit {

std::vector<core::RangeRef> coalesce(std::vector<core::CellRef> cells) {
  std::stable_sort(cells.begin(), cells.end(), [](const core::CellRef& a, const core::CellRef& b) {
    return a.col != b.col ? a.col < b.col : a.row < b.row;
  });
  std::vector<core::RangeRef> out;
  for (const core::CellRef& c : cells) {
    if (!out.empty()) {
      core::RangeRef& last = out.back();
      if (last.start.col == last.end.col && last.start.col == c.col &&
          std::uint64_t{last.end.row} + 1 == c.row) {
        last.end.row = c.row;
        continue;
      }
    }
    if (out.size() == go_to::kMaxAreas) break;
    out.push_back(core::RangeRef::cell(c));
  }
  return out;
}

}  // namespace tabrix::engine::cmd::edit

namespace tabrix::engine::cmd::edit::go_to {
namespace {

using core::CellRef;
using core::RangeRef;

constexpr std::string_view kInvalidReference = "Reference isn't valid.";
constexpr std::string_view kNothingFound = "No cells were found.";
constexpr std::size_t kRecentReferences = 10;
// A part at this depth is one name too many.
constexpr std::size_t kTooDeep = kMaxNameDepth + 1;

EngineError missing_reference() {
  return bad("edit.goTo", "missing `reference`");
}

std::optional<Areas> table_areas(const model::Workbook& wb, std::string_view name) {
  const auto at = wb.table(name);
  if (!at) return std::nullopt;
  const model::Table& t = wb.sheets[at->first]->tables[at->second];
  RangeRef r = t.range;
  const std::int64_t first = std::int64_t{r.start.row} + (t.header_row ? 1 : 0);
  const std::int64_t last = std::int64_t{r.end.row} - (t.totals_row ? 1 : 0);
  if (first <= last) {
    r.start.row = static_cast<std::uint32_t>(first);
    r.end.row = static_cast<std::uint32_t>(last);
  }
  return Areas{at->first, {r}, true};
}

std::string without_dollars(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '$') out += c;
  return out;
}

// The kinds Go To Special looks for, each a test of one position.
enum class Kind : std::uint8_t {
  Blanks,
  Constants,
  Formulas,
  Comments,
  Errors,
  Numbers,
  Text,
  Visible,
  Validation,
  CondFormats
};

std::optional<Kind> kind_named(std::string_view name) {
  static constexpr std::pair<std::string_view, Kind> kKinds[] = {
      {"blanks", Kind::Blanks},
      {"constants", Kind::Constants},
      {"formulas", Kind::Formulas},
      {"comments", Kind::Comments},
      {"notes", Kind::Comments},
      {"errors", Kind::Errors},
      {"numbers", Kind::Numbers},
      {"text", Kind::Text},
      {"visible", Kind::Visible},
      {"dataValidation", Kind::Validation},
      {"conditionalFormats", Kind::CondFormats},
  };
  for (const auto& [n, k] : kKinds)
    if (n == name) return k;
  return std::nullopt;
}

bool contains(const RangeRef& r, CellRef c) {
  return c.row >= r.start.row && c.row <= r.end.row && c.col >= r.start.col && c.col <= r.end.col;
}

bool any_contains(const std::vector<RangeRef>& ranges, CellRef c) {
  return std::any_of(ranges.begin(), ranges.end(),
                     [&](const RangeRef& r) { return contains(r, c); });
}

// The ranges a conditional format covers, read from the record's kept JSON form; a record
// that does not hold them covers nothing.
void cond_format_ranges(const model::CondFormat& f, std::vector<RangeRef>& out) {
  const Json j = Json::parse(f.json, nullptr, false);
  if (!j.is_object()) return;
  const auto it = j.find("ranges");
  if (it == j.end() || !it->is_array()) return;
  auto cell = [](const Json& c) -> std::optional<CellRef> {
    if (!c.is_object() || !c.contains("row") || !c.contains("col")) return std::nullopt;
    const Json& r = c["row"];
    const Json& k = c["col"];
    if (!r.is_number_unsigned() || !k.is_number_unsigned()) return std::nullopt;
    return CellRef{r.get<std::uint32_t>(), k.get<std::uint32_t>()};
  };
  for (const Json& r : *it) {
    if (!r.is_object() || !r.contains("start") || !r.contains("end")) continue;
    const auto a = cell(r["start"]);
    const auto b = cell(r["end"]);
    if (a && b) out.push_back({*a, *b});
  }
}

// Everything a kind tests, gathered once per scan.
struct Probe {
  Kind kind;
  const model::Sheet& sheet;
  std::vector<RangeRef> areas;  // validation or conditional-format ranges

  Probe(Kind k, const model::Sheet& s) : kind(k), sheet(s) {
    if (kind == Kind::Validation)
      for (const model::Validation& v : sheet.validations)
        areas.insert(areas.end(), v.ranges.begin(), v.ranges.end());
    if (kind == Kind::CondFormats)
      for (const model::CondFormat& f : sheet.cond_formats) cond_format_ranges(f, areas);
  }

  bool operator()(CellRef at) const {
    switch (kind) {
      case Kind::Blanks:
        return sheet.value(at.row, at.col).is_empty();
      case Kind::Constants: {
        const model::Cell* c = sheet.cells.get(at);
        return c && !c->has_formula() && !c->value.is_empty();
      }
      case Kind::Formulas: {
        const model::Cell* c = sheet.cells.get(at);
        return c && c->has_formula();
      }
      case Kind::Comments:
        return sheet.comments.contains(at);
      case Kind::Errors:
        return sheet.value(at.row, at.col).is_error();
      case Kind::Numbers:
        return sheet.value(at.row, at.col).is_number();
      case Kind::Text:
        return sheet.value(at.row, at.col).is_text();
      case Kind::Visible:
        return !sheet.is_row_hidden(at.row) && !sheet.is_col_hidden(at.col);
      case Kind::Validation:
      case Kind::CondFormats:
        return any_contains(areas, at);
    }
    return false;
  }
};

Json list_result(const DocState& d) {
  const model::Workbook& wb = *d.workbook;
  return Json{{"names", go_to_names(wb, wb.active_sheet)}, {"recent", d.goto_history}};
}

void remember(DocState& d, const model::Workbook& wb, const Areas& areas) {
  std::string text;
  const std::string sheet = core::quote_sheet(wb.sheets[areas.sheet]->name);
  for (std::size_t i = 0; i < areas.ranges.size(); ++i) {
    if (i > 0) text += ',';
    text += sheet;
    text += '!';
    areas.ranges[i].append_a1(text);
  }
  std::vector<std::string>& recent = d.goto_history;
  std::erase_if(recent, [&](const std::string& r) { return core::ascii_iequals(r, text); });
  recent.insert(recent.begin(), std::move(text));
  if (recent.size() > kRecentReferences) recent.resize(kRecentReferences);
}

}  // namespace

std::vector<std::string_view> reference_parts(std::string_view text) {
  std::vector<std::string_view> parts;
  bool quoted = false;
  std::size_t depth = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\'') {
      quoted = !quoted;
    } else if (!quoted) {
      if (c == '(') {
        ++depth;
      } else if (c == ')') {
        if (depth > 0) --depth;
      } else if (c == ',' && depth == 0) {
        parts.push_back(core::trim_white_space(text.substr(start, i - start)));
        start = i + 1;
      }
    }
  }
  parts.push_back(core::trim_white_space(text.substr(start)));
  return parts;
}

namespace {

// Resolves parts and names, remembering each name's areas per sheet and depth: a name used
// by many parts of many names is resolved once, so a workbook of names that fan out cannot
// make the work grow with the number of paths through them.
class Resolver {
 public:
  explicit Resolver(const model::Workbook& wb) : wb_(wb) {}

  std::optional<Areas> target(std::size_t sheet, std::string_view text, std::size_t depth) {
    if (text.empty() || depth >= kTooDeep) return std::nullopt;
    std::string_view rest = text;
    const std::size_t bang = text.rfind('!');
    const bool prefixed = bang != std::string_view::npos;
    if (prefixed) {
      const auto found = wb_.sheet_index(core::unquote_sheet(text.substr(0, bang)));
      if (!found) return std::nullopt;
      sheet = *found;
      rest = text.substr(bang + 1);
    }
    if (sheet >= wb_.sheets.size()) return std::nullopt;
    if (const auto range = RangeRef::parse(without_dollars(rest)))
      return Areas{sheet, {*range}, false};
    if (prefixed) {
      for (const model::DefinedName& n : wb_.names)
        if (n.scope && *n.scope == sheet && formula::same_name(n.name, rest))
          return name(n, sheet, depth);
      return std::nullopt;
    }
    if (const model::DefinedName* n = wb_.name(rest, sheet)) return name(*n, sheet, depth);
    return table_areas(wb_, rest);
  }

  std::optional<Areas> name(const model::DefinedName& n, std::size_t sheet, std::size_t depth) {
    if (n.scope) sheet = *n.scope;
    const auto key = std::make_tuple(&n, sheet, depth);
    if (auto it = memo_.find(key); it != memo_.end()) return it->second;
    std::optional<Areas> out = resolve(n, sheet, depth);
    memo_.emplace(key, out);
    return out;
  }

 private:
  std::optional<Areas> resolve(const model::DefinedName& n, std::size_t sheet, std::size_t depth) {
    std::string_view text = core::trim_white_space(n.formula);
    while (!text.empty() && text.front() == '=') text.remove_prefix(1);
    Areas out{sheet, {}, true};
    bool first = true;
    for (std::string_view part : reference_parts(text)) {
      const auto areas = target(sheet, part, depth + 1);
      if (!areas) return std::nullopt;
      if (first)
        out.sheet = areas->sheet;
      else if (areas->sheet != out.sheet)
        return std::nullopt;
      first = false;
      out.ranges.insert(out.ranges.end(), areas->ranges.begin(), areas->ranges.end());
      if (out.ranges.size() > kMaxAreas) return std::nullopt;
    }
    return out;
  }

  const model::Workbook& wb_;
  std::map<std::tuple<const model::DefinedName*, std::size_t, std::size_t>, std::optional<Areas>>
      memo_;
};

}  // namespace

std::optional<Areas> go_to_target(const model::Workbook& wb, std::size_t sheet,
                                  std::string_view text, std::size_t depth) {
  return Resolver(wb).target(sheet, text, depth);
}

std::optional<Areas> name_areas(const model::Workbook& wb, const model::DefinedName& name,
                                std::size_t sheet, std::size_t depth) {
  return Resolver(wb).name(name, sheet, depth);
}

std::vector<std::string> go_to_names(const model::Workbook& wb, std::size_t sheet) {
  std::set<std::string> local;
  for (const model::DefinedName& n : wb.names)
    if (n.scope && *n.scope == sheet) local.insert(formula::fold_name(n.name));
  std::vector<std::pair<std::string, std::string>> offered;  // (folded, shown)
  Resolver names(wb);
  for (const model::DefinedName& n : wb.names) {
    if (n.hidden) continue;
    if (n.scope && *n.scope >= wb.sheets.size()) continue;
    if (!n.scope && local.contains(formula::fold_name(n.name))) continue;
    if (!names.name(n, sheet, 0)) continue;
    std::string shown = n.scope && *n.scope != sheet
                            ? core::quote_sheet(wb.sheets[*n.scope]->name) + "!" + n.name
                            : n.name;
    offered.emplace_back(formula::fold_name(shown), std::move(shown));
  }
  std::stable_sort(offered.begin(), offered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<std::string> out;
  for (auto& [folded, shown] : offered)
    if (out.empty() || !formula::same_name(out.back(), shown)) out.push_back(std::move(shown));
  return out;
}

Result go_to(Session& session, const Json& params) {
  if (!params.is_object() || params.empty()) return std::unexpected(missing_reference());
  if (const auto it = params.find("list");
      it != params.end() && it->is_boolean() && it->get<bool>()) {
    const DocState* d = session.active_doc();
    if (!d) return std::unexpected(EngineError::no_workbook());
    return list_result(*d);
  }
  auto reference = str_param(params, "reference");
  if (!reference) reference = str_param(params, "range");
  if (!reference) return std::unexpected(missing_reference());
  const std::string text(*reference);
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  const WorkbookRef held = (*doc)->workbook;
  const model::Workbook& wb = *held;

  Resolver resolver(wb);
  Areas all;
  bool first = true;
  const auto too_many = [] {
    return EngineError::message(fmt::format("Go To selects at most {} areas.", kMaxAreas));
  };
  for (std::string_view part : reference_parts(text)) {
    if (all.ranges.size() > kMaxAreas) return std::unexpected(too_many());
    const auto areas = resolver.target(wb.active_sheet, part, 0);
    if (!areas || (!first && areas->sheet != all.sheet))
      return std::unexpected(EngineError::message(std::string(kInvalidReference)));
    if (first) all.sheet = areas->sheet;
    first = false;
    all.by_name = all.by_name || areas->by_name;
    all.ranges.insert(all.ranges.end(), areas->ranges.begin(), areas->ranges.end());
  }
  if (all.ranges.size() > kMaxAreas) return std::unexpected(too_many());

  std::string joined;
  for (std::size_t i = 0; i < all.ranges.size(); ++i) {
    if (i > 0) joined += ',';
    all.ranges[i].append_a1(joined);
  }
  Result out = selection::selection_set(session, Json{{"sheet", all.sheet}, {"range", joined}});
  if (!out) return out;
  if (bool_param(params, "record").value_or(false) && !all.by_name) {
    auto d = session.doc_mut();
    if (d) remember(**d, wb, all);
  }
  return out;
}

Result go_to_special(Session& session, const Json& params) {
  auto active = selection_moves::active_sheet(session);
  if (!active) return std::unexpected(active.error());
  std::string_view kind_text = str_param(params, "kind").value_or("");
  if (kind_text.empty()) kind_text = "blanks";
  const model::Sheet& sheet = *active->sheet;
  Selection& sel = active->doc->selection;

  if (kind_text == "lastCell") {
    const auto used = sheet.used_range();
    const CellRef last = used ? used->end : CellRef{};
    return selection::selection_set(session, Json{{"cell", last.a1()}});
  }
  if (kind_text == "currentRegion") return selection::select_region(session, Json::object());

  RangeRef scope = sel.bounds();
  if (sel.ranges.size() == 1 && sel.ranges[0].is_single_cell()) {
    const auto used = sheet.used_range();
    scope = used ? *used : RangeRef::cell(sel.active);
  }
  const auto cells = scope.cell_count();
  if (!cells || *cells > kMaxSpecialCells)
    return std::unexpected(bad("edit.goToSpecial", "range too large"));
  const auto kind = kind_named(kind_text);
  if (!kind)
    return std::unexpected(bad("edit.goToSpecial", fmt::format("unknown kind `{}`", kind_text)));

  const Probe qualifies(*kind, sheet);
  std::vector<CellRef> kept;
  for (std::uint32_t r = scope.start.row; r <= scope.end.row; ++r)
    for (std::uint32_t c = scope.start.col; c <= scope.end.col; ++c)
      if (qualifies({r, c})) kept.push_back({r, c});
  if (kept.empty()) return std::unexpected(EngineError::message(std::string(kNothingFound)));
  const CellRef first = kept.front();
  const std::size_t count = kept.size();
  sel.ranges = coalesce(std::move(kept));
  sel.active = first;
  sel.anchor = first;
  return Json{{"count", count}, {"selection", sel.a1()}};
}

}  // namespace tabrix::engine::cmd::edit::go_to
