// Sheet tabs: sheets inserted, deleted, renamed, moved, copied, hidden, coloured and
// activated.

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <utility>

#include "sheet_internal.hpp"
#include "sheet_records.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/format.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/color.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::sheet::tabs {
namespace {

using formula::Expr;
using ExprMap = std::function<Expr(Expr)>;

EngineError plain(std::string_view text) {
  return EngineError::message(std::string(text));
}

// The active workbook, refused while its structure is protected.
std::expected<const model::Workbook*, EngineError> open_structure(const Session& session) {
  const DocState* d = session.active_doc();
  if (!d) return std::unexpected(EngineError::no_workbook());
  if (d->workbook->protected_structure) return std::unexpected(plain(kStructureProtected));
  return d->workbook.get();
}

std::size_t visible_count(const model::Workbook& wb) {
  return static_cast<std::size_t>(
      std::count_if(wb.sheets.begin(), wb.sheets.end(),
                    [](const auto& s) { return s->visibility == model::Visibility::Visible; }));
}

// A defined name's formula through `f`; unparsable formulas stay.
std::optional<std::string> map_name_formula(const std::string& text, const ExprMap& f,
                                            bool only_changed) {
  auto parsed = formula::parse_top(text, false, true);
  if (!parsed) return std::nullopt;
  Expr mapped = f(*parsed);
  if (only_changed && mapped == *parsed) return std::nullopt;
  return formula::print(mapped);
}

// Whether a tree names the sheet: a reference on it or ending a span on it, or a name
// qualified by it. Only such trees can change under a rename or deletion of the sheet.
bool names_sheet(const Expr& tree, std::string_view sheet) {
  bool found = false;
  tree.walk([&](const Expr& e) {
    if (found) return;
    if (const auto* r = e.get_if<Expr::Ref>()) {
      if (const auto* n = r->ref.sheet.as_named()) found = core::ascii_iequals(n->name, sheet);
      if (const auto* sp = r->ref.sheet.as_span())
        found = core::ascii_iequals(sp->first, sheet) || core::ascii_iequals(sp->last, sheet);
    } else if (const auto* n = e.get_if<Expr::Name>()) {
      const std::string& text = n->name;
      found = text.size() > sheet.size() && text[sheet.size()] == '!' &&
              core::ascii_iequals(std::string_view(text).substr(0, sheet.size()), sheet);
    }
  });
  return found;
}

// Every cell formula of the workbook naming `sheet` through a sheet mapping (rename or
// deletion), keeping array ranges and flags.
void map_all_cells(model::Workbook& wb, std::string_view sheet, const ExprMap& f) {
  detail::CellMapping mapping;
  mapping.changes = [&](const Expr& e, std::string_view) {
    return names_sheet(e, sheet) && !(f(e) == e);
  };
  mapping.apply = [&](Expr e, std::string_view) { return f(std::move(e)); };
  detail::rewrite_cells(wb, mapping);
}

// The formula texts sheets keep outside their cells (conditional formats, validations,
// table columns, sparkline and pivot sources) through a sheet mapping.
void map_feature_texts(model::Workbook& wb, const ExprMap& f) {
  const records::TextMap map = [&](std::string_view text) {
    return detail::map_formula_text(text, f, true);
  };
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    model::Sheet next = wb.sheets[i]->clone();
    bool changed = false;
    for (model::CondFormat& cf : next.cond_formats)
      changed = records::map_cf_formulas(cf.json, map) || changed;
    for (model::Validation& v : next.validations) {
      if (auto out = map(v.f1)) v.f1 = std::move(*out), changed = true;
      if (v.f2)
        if (auto out = map(*v.f2)) v.f2 = std::move(*out), changed = true;
    }
    for (model::Table& t : next.tables)
      for (model::TableColumn& c : t.columns)
        if (c.formula)
          if (auto out = map(*c.formula)) c.formula = std::move(*out), changed = true;
    auto source = [&](std::string& json) {
      if (auto text = records::source_text(json))
        if (auto out = map(*text)) {
          records::set_source_text(json, *out);
          changed = true;
        }
    };
    for (model::Sparkline& s : next.sparklines) source(s.json);
    for (model::PivotTable& p : next.pivots) source(p.json);
    if (changed) *wb.sheet_mut(i) = std::move(next);
  }
}

// Remembered selections kept one per sheet position.
void grow_selections(DocState& doc, std::size_t sheets) {
  if (doc.sheet_selections.size() < sheets)
    doc.sheet_selections.resize(sheets, Selection::at({0, 0}));
}

}  // namespace

// --- Insert and delete ------------------------------------------------------------------

Result insert_sheet(Session& session, const Json& params) {
  auto open = open_structure(session);
  if (!open) return std::unexpected(open.error());
  const model::Workbook& wb = **open;
  std::string name;
  if (auto given = str_param(params, "name"))
    name = std::string(*given);
  else
    name = wb.next_sheet_name();
  if (auto refusal = wb.check_sheet_name(name)) return std::unexpected(plain(*refusal));
  const std::optional<std::uint32_t> before = u32_param(params, "before");
  std::size_t placed = 0;
  auto result = tx::edit(session, [&](Ctx& ctx) -> Result {
    std::size_t p = before ? *before : ctx.wb.active_sheet + 1;
    p = std::min(p, ctx.wb.sheets.size());
    ctx.wb.sheets.insert(ctx.wb.sheets.begin() + static_cast<std::ptrdiff_t>(p),
                         core::Shared<model::Sheet>::make(name));
    for (model::DefinedName& n : ctx.wb.names)
      if (n.scope && *n.scope >= p) ++*n.scope;
    ctx.wb.active_sheet = p;
    ctx.sel = Selection::at({0, 0});
    ctx.structural = true;
    placed = p;
    return Json(nullptr);
  });
  if (!result) return result;
  DocState& doc = session.docs[session.active];
  doc.sheet_selections.insert(
      doc.sheet_selections.begin() +
          static_cast<std::ptrdiff_t>(std::min(placed, doc.sheet_selections.size())),
      Selection::at({0, 0}));
  return Json{{"index", placed}, {"name", name}};
}

Result delete_sheet(Session& session, const Json& params) {
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  auto open = open_structure(session);
  if (!open) return std::unexpected(open.error());
  const model::Workbook& wb = **open;
  if (visible_count(wb) < 2) return std::unexpected(plain(kLastVisible));
  const std::size_t target = *index;
  const std::string deleted = wb.sheets[target]->name;
  std::vector<std::string> order;
  for (const auto& s : wb.sheets) order.push_back(s->name);
  auto result = tx::edit(session, [&](Ctx& ctx) -> Result {
    model::Workbook& w = ctx.wb;
    if (target >= w.sheets.size()) return std::unexpected(plain("no such sheet"));
    w.sheets.erase(w.sheets.begin() + static_cast<std::ptrdiff_t>(target));
    for (model::QueryDefinition& q : w.queries) {
      if (q.load && core::ascii_iequals(q.load->sheet, deleted)) q.load.reset();
      if (q.output && core::ascii_iequals(q.output->sheet, deleted)) q.output.reset();
    }
    const ExprMap gone = [&](Expr e) {
      return formula::delete_sheet(std::move(e), deleted, order);
    };
    map_all_cells(w, deleted, gone);
    map_feature_texts(w, gone);
    std::erase_if(w.names, [&](const model::DefinedName& n) { return n.scope == target; });
    for (model::DefinedName& n : w.names) {
      if (n.scope && *n.scope > target) --*n.scope;
      if (auto out = map_name_formula(n.formula, gone, true)) n.formula = std::move(*out);
    }
    const std::size_t count = w.sheets.size();
    std::size_t a = w.active_sheet;
    if (a >= count || a > target) a = std::min(count - 1, a == 0 ? 0 : a - 1);
    w.active_sheet = a;
    ctx.sel = Selection::at({0, 0});
    ctx.structural = true;
    return Json(nullptr);
  });
  if (!result) return result;
  DocState& doc = session.docs[session.active];
  if (target < doc.sheet_selections.size())
    doc.sheet_selections.erase(doc.sheet_selections.begin() + static_cast<std::ptrdiff_t>(target));
  return Json(nullptr);
}

// --- Rename -----------------------------------------------------------------------------

namespace {

// Rewrites the kept drawing parts of the opened file for a rename; a failure refuses the
// rename. The drawing subsystem installs the real one; a workbook without kept drawings
// has nothing to rebase.
using RebaseFn = std::expected<void, std::string> (*)(const model::Workbook& before,
                                                      model::Workbook& after, std::size_t sheet);
std::expected<void, std::string> no_kept_drawings(const model::Workbook&, model::Workbook&,
                                                  std::size_t) {
  return {};
}
RebaseFn rebase_sheet_rename = no_kept_drawings;

bool is_blank(char32_t c) {
  return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

// The text without the blanks (Unicode white space) at its end, or at both ends.
std::string_view trim_end(std::string_view text) {
  std::size_t end = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(text, pos);
    const std::size_t step = c.length == 0 ? 1 : c.length;
    if (!is_blank(c.code)) end = pos + step;
    pos += step;
  }
  return text.substr(0, end);
}
std::string trim_unicode(std::string_view text) {
  text = trim_end(text);
  std::size_t pos = 0;
  while (pos < text.size()) {
    const core::Utf8Char c = core::utf8_decode_lenient(text, pos);
    if (!is_blank(c.code)) break;
    pos += c.length == 0 ? 1 : c.length;
  }
  return std::string(text.substr(pos));
}

// The first `n` characters.
std::string_view first_chars(std::string_view text, std::size_t n) {
  std::size_t pos = 0;
  for (std::size_t k = 0; k < n && pos < text.size(); ++k) {
    const core::Utf8Char c = core::utf8_decode_lenient(text, pos);
    pos += c.length == 0 ? 1 : c.length;
  }
  return text.substr(0, pos);
}

// An internal hyperlink's location ("Sheet1!A1", with or without "#").
std::optional<std::string> map_link_target(const std::string& target, const ExprMap& f) {
  std::string_view body = target;
  const bool hash = !body.empty() && body.front() == '#';
  if (hash) body.remove_prefix(1);
  if (body.find('!') == std::string_view::npos) return std::nullopt;
  auto out = detail::map_formula_text(body, f, true);
  if (!out) return std::nullopt;
  return hash ? "#" + *out : *out;
}

// The PivotChart link's sheet and report, split at the last "!" after an optional book part.
std::optional<std::pair<std::string, std::string>> parse_chart_link(std::string_view link) {
  std::string_view rest = link;
  if (!rest.empty() && rest.front() == '[')
    if (const std::size_t close = rest.find(']'); close != std::string_view::npos)
      rest.remove_prefix(close + 1);
  const std::size_t bang = rest.rfind('!');
  if (bang == std::string_view::npos) return std::nullopt;
  return std::pair{core::unquote_sheet(rest.substr(0, bang)), std::string(rest.substr(bang + 1))};
}

}  // namespace

Result rename_sheet(Session& session, const Json& params) {
  auto open = open_structure(session);
  if (!open) return std::unexpected(open.error());
  const model::Workbook& wb = **open;
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  auto given = str_param(params, "name");
  if (!given) return std::unexpected(bad("sheet.rename", "missing `name`"));
  const std::string name = trim_unicode(*given);
  if (auto refusal = wb.check_sheet_name(name, *index)) return std::unexpected(plain(*refusal));
  const std::size_t target = *index;
  return tx::edit(session, [&](Ctx& ctx) -> Result {
    if (auto renamed = rename_in(ctx.wb, target, name); !renamed)
      return std::unexpected(renamed.error());
    ctx.structural = true;
    return Json(nullptr);
  });
}

std::expected<void, EngineError> rename_in(model::Workbook& w, std::size_t target,
                                           const std::string& name) {
  if (target >= w.sheets.size()) return std::unexpected(plain("no such sheet"));
  const model::Workbook before = w.clone();
  const std::string old_name = w.sheets[target]->name;
  w.sheet_mut(target)->name = name;
  for (model::QueryDefinition& q : w.queries) {
    if (q.load && core::ascii_iequals(q.load->sheet, old_name)) q.load->sheet = name;
    if (q.output && core::ascii_iequals(q.output->sheet, old_name)) q.output->sheet = name;
  }
  const ExprMap renamed = [&](Expr e) {
    return formula::rename_sheet(std::move(e), old_name, name);
  };
  map_all_cells(w, old_name, renamed);
  map_feature_texts(w, renamed);
  // Chart texts that parse come back in printed form, changed or not.
  const records::TextMap reprint = [&](std::string_view text) {
    return detail::map_formula_text(text, renamed, false);
  };
  for (std::size_t i = 0; i < w.sheets.size(); ++i) {
    const model::Sheet& view = *w.sheets[i];
    std::vector<std::string> charts;
    bool changed = false;
    for (const model::Chart& c : view.charts) {
      std::string json = c.json;
      changed = records::map_chart_texts(json, reprint) || changed;
      if (auto link = records::chart_pivot_link(json))
        if (auto parts = parse_chart_link(*link);
            parts && core::ascii_iequals(parts->first, old_name)) {
          records::set_chart_pivot_link(
              json, fmt::format("{}!{}", core::quote_sheet(name), parts->second));
          changed = true;
        }
      charts.push_back(std::move(json));
    }
    std::vector<std::pair<core::CellRef, std::string>> links;
    for (const auto& [at, link] : view.hyperlinks)
      if (!link.external)
        if (auto out = map_link_target(link.target, renamed))
          links.emplace_back(at, std::move(*out));
    if (!changed && links.empty()) continue;
    model::Sheet* sheet = w.sheet_mut(i);
    if (changed)
      for (std::size_t k = 0; k < charts.size(); ++k) sheet->charts[k].json = std::move(charts[k]);
    for (auto& [at, target_text] : links) sheet->hyperlinks[at].target = std::move(target_text);
  }
  for (model::DefinedName& n : w.names)
    if (auto out = map_name_formula(n.formula, renamed, false)) n.formula = std::move(*out);
  if (auto rebased = rebase_sheet_rename(before, w, target); !rebased)
    return std::unexpected(plain(rebased.error()));
  return {};
}

// --- Move and copy ----------------------------------------------------------------------

std::string copy_name(const model::Workbook& wb, std::string_view base) {
  for (std::uint64_t n = 2;; ++n) {
    const std::string suffix = fmt::format(" ({})", n);
    const std::size_t room = suffix.size() > 31 ? 0 : 31 - suffix.size();
    std::string name(trim_end(first_chars(base, room)));
    name += suffix;
    if (!wb.sheet_index(name)) return name;
  }
}

Result move_sheet(Session& session, const Json& params) {
  if (auto open = open_structure(session); !open) return std::unexpected(open.error());
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  const bool copy = bool_param(params, "copy").value_or(false);
  const auto to = u32_param(params, "to");
  if (!to) return std::unexpected(bad("sheet.move", "missing `to`"));
  const std::size_t source = *index;
  std::size_t landed = 0;
  auto result = tx::edit(session, [&](Ctx& ctx) -> Result {
    model::Workbook& w = ctx.wb;
    if (source >= w.sheets.size()) return std::unexpected(bad("sheet.move", "no such sheet"));
    const std::size_t count = w.sheets.size();
    if (!copy) {
      const std::size_t dest = std::min<std::size_t>(*to, count - 1);
      core::Shared<model::Sheet> moving = w.sheets[source];
      w.sheets.erase(w.sheets.begin() + static_cast<std::ptrdiff_t>(source));
      w.sheets.insert(w.sheets.begin() + static_cast<std::ptrdiff_t>(dest), std::move(moving));
      for (model::DefinedName& n : w.names) {
        if (!n.scope) continue;
        std::size_t& k = *n.scope;
        if (k == source)
          k = dest;
        else if (source < k && k <= dest)
          --k;
        else if (dest <= k && k < source)
          ++k;
      }
      w.active_sheet = dest;
      landed = dest;
      ctx.structural = true;
      return Json(nullptr);
    }
    const model::Sheet& original = *w.sheets[source];
    model::Sheet dup = original.clone();
    dup.name = copy_name(w, original.name);
    dup.tables.clear();
    dup.preserved = {};
    const std::size_t p = std::min<std::size_t>(*to, count);
    std::vector<model::DefinedName> twins;
    for (const model::DefinedName& n : w.names) {
      if (n.scope != source) continue;
      model::DefinedName twin = n;
      twin.scope = p;
      if (auto out = map_name_formula(
              n.formula,
              [&](Expr e) { return formula::rename_sheet(std::move(e), original.name, dup.name); },
              false))
        twin.formula = std::move(*out);
      twins.push_back(std::move(twin));
    }
    for (model::DefinedName& n : w.names)
      if (n.scope && *n.scope >= p) ++*n.scope;
    for (model::DefinedName& t : twins) w.names.push_back(std::move(t));
    w.sheets.insert(w.sheets.begin() + static_cast<std::ptrdiff_t>(p),
                    core::Shared<model::Sheet>::make(std::move(dup)));
    // The copy's objects get ids of their own; each new id is past every id in use.
    model::Sheet* placed = w.sheet_mut(p);
    for (model::Image& img : placed->images) img.id = 0;
    for (model::Model3d& m : placed->models3d) m.id = 0;
    for (model::Chart& c : placed->charts) records::set_id_field(c.json, 0);
    for (model::Shape& s : placed->shapes) records::set_id_field(s.json, 0);
    for (model::Image& img : w.sheet_mut(p)->images) img.id = w.next_object_id();
    for (model::Model3d& m : w.sheet_mut(p)->models3d) m.id = w.next_object_id();
    for (model::Chart& c : w.sheet_mut(p)->charts)
      records::set_id_field(c.json, w.next_object_id());
    for (model::Shape& s : w.sheet_mut(p)->shapes)
      records::set_id_field(s.json, w.next_object_id());
    w.active_sheet = p;
    landed = p;
    ctx.structural = true;
    return Json(nullptr);
  });
  if (!result) return result;
  // The remembered selections follow the sheets.
  DocState& doc = session.docs[session.active];
  grow_selections(doc, doc.workbook->sheets.size() - (copy ? 1 : 0));
  if (copy) {
    const Selection entry =
        source < doc.sheet_selections.size() ? doc.sheet_selections[source] : Selection::at({0, 0});
    doc.sheet_selections.insert(
        doc.sheet_selections.begin() +
            static_cast<std::ptrdiff_t>(std::min(landed, doc.sheet_selections.size())),
        entry);
  } else if (source < doc.sheet_selections.size() && landed < doc.sheet_selections.size()) {
    const Selection entry = doc.sheet_selections[source];
    doc.sheet_selections.erase(doc.sheet_selections.begin() + static_cast<std::ptrdiff_t>(source));
    doc.sheet_selections.insert(doc.sheet_selections.begin() + static_cast<std::ptrdiff_t>(landed),
                                entry);
  }
  return result;
}

// --- Visibility, colour, activation -----------------------------------------------------

Result hide_sheet(Session& session, const Json& params) {
  auto open = open_structure(session);
  if (!open) return std::unexpected(open.error());
  const model::Workbook& wb = **open;
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  if (visible_count(wb) < 2) return std::unexpected(plain(kLastVisible));
  const std::size_t target = *index;
  return tx::edit(session, [&](Ctx& ctx) -> Result {
    auto s = ctx.sheet_mut(target);
    if (!s) return std::unexpected(s.error());
    (*s)->visibility = model::Visibility::Hidden;
    if (ctx.wb.active_sheet == target) {
      std::size_t first = 0;
      for (std::size_t i = 0; i < ctx.wb.sheets.size(); ++i)
        if (ctx.wb.sheets[i]->visibility == model::Visibility::Visible) {
          first = i;
          break;
        }
      ctx.wb.active_sheet = first;
    }
    return Json(nullptr);
  });
}

Result unhide_sheet(Session& session, const Json& params) {
  auto open = open_structure(session);
  if (!open) return std::unexpected(open.error());
  const model::Workbook& wb = **open;
  if (params.is_object() && params.contains("sheet")) {
    auto index = target_sheet(session, params);
    if (!index) return std::unexpected(index.error());
    const std::size_t target = *index;
    return tx::edit(session, [&](Ctx& ctx) -> Result {
      auto s = ctx.sheet_mut(target);
      if (!s) return std::unexpected(s.error());
      (*s)->visibility = model::Visibility::Visible;
      ctx.wb.active_sheet = target;
      return Json(nullptr);
    });
  }
  Json names = Json::array();
  for (const auto& s : wb.sheets)
    if (s->visibility != model::Visibility::Visible) names.push_back(s->name);
  if (names.empty()) return std::unexpected(plain("No sheets are hidden."));
  session.ui_requests.push_back(
      UiRequest{"dialog", "unhideSheet", Json{{"sheets", std::move(names)}}});
  return Json(nullptr);
}

Result tab_color(Session& session, const Json& params) {
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  const Json* value = nullptr;
  if (params.is_object())
    if (auto it = params.find("color"); it != params.end()) value = &*it;
  // The automatic colour and a text that is no colour both clear the tab's colour.
  std::optional<model::Color> color = format::color_param(value);
  if (color && color->kind == model::Color::Kind::Auto) color.reset();
  const std::size_t target = *index;
  return tx::edit(session, [&](Ctx& ctx) -> Result {
    auto s = ctx.sheet_mut(target);
    if (!s) return std::unexpected(s.error());
    (*s)->tab_color = color;
    return Json(nullptr);
  });
}

Result activate(Session& session, const Json& params) {
  auto index = target_sheet(session, params);
  if (!index) return std::unexpected(index.error());
  auto d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  (*d)->wb_switch_sheet(*index);
  const model::Workbook& wb = *(*d)->workbook;
  const model::Sheet* now = wb.sheet(wb.active_sheet);
  return Json{{"name", now ? Json(now->name) : Json(nullptr)}, {"sheet", *index}};
}

namespace {

Result step_sheet(Session& session, bool forward) {
  auto d = session.doc_mut();
  if (!d) return std::unexpected(d.error());
  const model::Workbook& wb = *(*d)->workbook;
  const std::size_t at = wb.active_sheet;
  std::optional<std::size_t> next;
  if (forward) {
    for (std::size_t i = at + 1; i < wb.sheets.size() && !next; ++i)
      if (wb.sheets[i]->visibility == model::Visibility::Visible) next = i;
  } else {
    for (std::size_t i = std::min(at, wb.sheets.size()); i-- > 0 && !next;)
      if (wb.sheets[i]->visibility == model::Visibility::Visible) next = i;
  }
  if (next) (*d)->wb_switch_sheet(*next);
  return Json(nullptr);
}

}  // namespace

Result next_sheet(Session& session, const Json&) {
  return step_sheet(session, true);
}
Result previous_sheet(Session& session, const Json&) {
  return step_sheet(session, false);
}

}  // namespace tabrix::engine::cmd::sheet::tabs
