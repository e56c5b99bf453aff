// Find and replace. Find reads the texts users see (display text, or the formula where it is
// visible); replace reads what users type (the input text) and types the result back.
#include "tabrix/engine/cmd/edit_find.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <vector>

#include "tabrix/core/text_case.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/engine/cmd/edit_cell.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/display.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::edit::find {
namespace {

struct Token {
  char32_t ch;
  bool escaped;
};

std::vector<char32_t> chars_of(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(s, i);
    out.push_back(c.code);
    i += c.length;
  }
  return out;
}

// Letters with case, for the final-sigma rule: those lowercasing to something else, and the
// lowercase letters of the scripts that have case.
bool cased(char32_t c) {
  if (core::simple_lower_case(c) != c) return true;
  return (c >= U'a' && c <= U'z') || (c >= 0xDF && c <= 0xFF && c != 0xF7) ||
         (c >= 0x100 && c <= 0x24F) || (c >= 0x3AC && c <= 0x3CE) || (c >= 0x430 && c <= 0x45F);
}

}  // namespace

std::string lower(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  bool ascii = std::all_of(text.begin(), text.end(), [](char c) { return (c & 0x80) == 0; });
  if (ascii) {
    for (const char c : text) out.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    return out;
  }
  const std::vector<char32_t> cs = chars_of(text);
  for (std::size_t i = 0; i < cs.size(); ++i) {
    if (cs[i] == 0x3A3) {
      const bool after_letter = i > 0 && cased(cs[i - 1]);
      const bool before_letter = i + 1 < cs.size() && cased(cs[i + 1]);
      if (after_letter && !before_letter) {
        core::utf8_append(out, 0x3C2);
        continue;
      }
    }
    core::append_lower_case(out, cs[i]);
  }
  return out;
}

bool wildcard(std::string_view text, std::string_view pattern) {
  std::vector<Token> tokens;
  const std::vector<char32_t> p = chars_of(pattern);
  for (std::size_t i = 0; i < p.size(); ++i) {
    if (p[i] == U'~') {
      if (i + 1 < p.size()) tokens.push_back({p[++i], true});
      continue;  // a tilde at the end escapes nothing
    }
    tokens.push_back({p[i], false});
  }
  const std::vector<char32_t> t = chars_of(text);
  std::size_t ti = 0, ki = 0, star_k = 0, star_t = 0;
  bool star = false;
  while (ti < t.size()) {
    if (ki < tokens.size()) {
      const Token& k = tokens[ki];
      if (!k.escaped && k.ch == U'?') {
        ++ki;
        ++ti;
        continue;
      }
      if (!k.escaped && k.ch == U'*') {
        star = true;
        star_k = ki++;
        star_t = ti;
        continue;
      }
      if (k.ch == t[ti]) {
        ++ki;
        ++ti;
        continue;
      }
    }
    if (!star) return false;
    ti = ++star_t;
    ki = star_k + 1;
  }
  while (ki < tokens.size() && !tokens[ki].escaped && tokens[ki].ch == U'*') ++ki;
  return ki == tokens.size();
}

bool matches(std::string_view text, std::string_view what, bool match_case, bool whole_cell) {
  std::string t, w;
  if (!match_case) {
    t = lower(text);
    w = lower(what);
    text = t;
    what = w;
  }
  if (what.find_first_of("*?") != std::string_view::npos)
    return whole_cell ? wildcard(text, what) : wildcard(text, fmt::format("*{}*", what));
  return whole_cell ? text == what : text.find(what) != std::string_view::npos;
}

bool folds_in_place(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(text, i);
    const core::LowerCase l = core::lower_case(c.code);
    if (l.second != 0) return false;
    char buf[4];
    if (core::utf8_encode(l.first, buf) != c.length) return false;
    i += c.length;
  }
  return true;
}

namespace {
std::string replace_exact(std::string_view text, std::string_view what, std::string_view with) {
  if (what.empty()) return std::string(text);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = text.find(what, from)) != std::string_view::npos;
       from = at + what.size()) {
    out.append(text.substr(from, at - from));
    out.append(with);
  }
  out.append(text.substr(from));
  return out;
}
}  // namespace

std::string replace_ci(std::string_view text, std::string_view what, std::string_view with) {
  const std::string lt = lower(text), lw = lower(what);
  if (lt.size() != text.size() || lw.empty() || !folds_in_place(text) || !folds_in_place(what))
    return replace_exact(text, what, with);
  std::string out;
  std::size_t from = 0;
  for (std::size_t at; (at = lt.find(lw, from)) != std::string::npos; from = at + lw.size()) {
    out.append(text.substr(from, at - from));
    out.append(with);
  }
  out.append(text.substr(from));
  return out;
}

namespace {

struct Options {
  std::string what;
  bool match_case = false;
  bool whole_cell = false;
  bool values = false;
  bool by_columns = false;
  bool all = false;
  bool workbook = false;
};

std::expected<Options, EngineError> read_options(std::string_view id, const Json& params,
                                                 bool all_default) {
  const auto what = str_param(params, "what");
  if (!what || what->empty()) return std::unexpected(bad(id, "missing `what`"));
  Options o;
  o.what = std::string(*what);
  o.match_case = bool_param(params, "matchCase").value_or(false);
  o.whole_cell = bool_param(params, "wholeCell").value_or(false);
  o.values = str_param(params, "lookIn") == std::optional<std::string_view>("values");
  o.by_columns = bool_param(params, "byColumns").value_or(false);
  o.all = bool_param(params, "all").value_or(all_default);
  o.workbook = str_param(params, "within") == std::optional<std::string_view>("workbook");
  return o;
}

struct Match {
  std::size_t sheet;
  core::CellRef at;
  std::string text;
};

std::string find_text(const model::Workbook& wb, std::size_t index, const model::Sheet& sheet,
                      core::CellRef at, const model::Cell& cell, bool values) {
  const bool visible_formula =
      cell.has_formula() && !display::formula_hidden(wb, index, at.row, at.col);
  if (visible_formula && (!values || sheet.show_formulas)) return cell.input_text();
  return display::value_text(wb, index, at.row, at.col);
}

std::vector<std::size_t> searched(const model::Workbook& wb, bool workbook) {
  std::vector<std::size_t> out;
  if (!workbook) {
    out.push_back(wb.active_sheet);
    return out;
  }
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) out.push_back(i);
  return out;
}

}  // namespace

Result find(Session& session, const Json& params) {
  auto options = read_options("edit.find", params, false);
  if (!options) return std::unexpected(options.error());
  session.last_find = params;
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  DocState& d = **doc;
  const model::Workbook& wb = *d.workbook;
  const Options& o = *options;
  std::vector<Match> found;
  for (const std::size_t i : searched(wb, o.workbook)) {
    const model::Sheet* sheet = wb.sheet(i);
    if (!sheet) continue;
    const std::size_t first = found.size();
    for (const model::CellEntryView v :
         sheet->cells.iter_range(core::RangeRef{{0, 0}, {core::kLastRow, core::kLastCol}})) {
      std::string text = find_text(wb, i, *sheet, v.at, v.cell, o.values);
      if (matches(text, o.what, o.match_case, o.whole_cell))
        found.push_back({i, v.at, std::move(text)});
    }
    if (o.by_columns)
      std::stable_sort(found.begin() + std::ptrdiff_t(first), found.end(),
                       [](const Match& a, const Match& b) {
                         return std::pair(a.at.col, a.at.row) < std::pair(b.at.col, b.at.row);
                       });
  }
  if (o.all) {
    Json results = Json::array();
    for (const Match& m : found)
      results.push_back(
          Json{{"cell", m.at.a1()}, {"sheet", wb.sheet(m.sheet)->name}, {"value", m.text}});
    return Json{{"count", found.size()}, {"results", std::move(results)}};
  }
  if (found.empty())
    return std::unexpected(EngineError::message(
        fmt::format("We couldn't find what you were looking for: {}", o.what)));
  const core::CellRef active = d.selection.active;
  const std::size_t active_sheet = wb.active_sheet;
  const auto after = [&](const Match& m) {
    if (m.sheet != active_sheet) return m.sheet > active_sheet;
    return o.by_columns ? std::pair(m.at.col, m.at.row) > std::pair(active.col, active.row)
                        : std::pair(m.at.row, m.at.col) > std::pair(active.row, active.col);
  };
  auto it = std::find_if(found.begin(), found.end(), after);
  const Match chosen = it == found.end() ? found.front() : *it;
  d.wb_switch_sheet(chosen.sheet);
  d.selection = Selection::at(chosen.at);
  return Json{{"cell", chosen.at.a1()},
              {"count", found.size()},
              {"sheet", chosen.sheet},
              {"value", chosen.text}};
}

Result replace(Session& session, const Json& params) {
  auto options = read_options("edit.replace", params, true);
  if (!options) return std::unexpected(options.error());
  const std::string with(str_param(params, "with").value_or(""));
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  const core::CellRef active = (*doc)->selection.active;
  const Options& o = *options;
  std::size_t replaced = 0;
  Result done = tx::edit(session, [&](Ctx& ctx) -> Result {
    replaced = 0;
    for (const std::size_t i : searched(ctx.wb, o.workbook)) {
      const model::Sheet* view = ctx.wb.sheet(i);
      if (!view) continue;
      std::vector<std::pair<core::CellRef, std::string>> texts;
      for (const model::CellEntryView v :
           view->cells.iter_range(core::RangeRef{{0, 0}, {core::kLastRow, core::kLastCol}})) {
        if (!o.all && v.at != active) continue;
        texts.emplace_back(
            v.at, view->cell_pictures.contains(v.at) ? std::string() : v.cell.input_text());
      }
      for (auto& [at, text] : texts) {
        if (!matches(text, o.what, o.match_case, o.whole_cell)) continue;
        ++replaced;
        std::string fresh = o.whole_cell    ? with
                            : !o.match_case ? replace_ci(text, o.what, with)
                                            : replace_exact(text, o.what, with);
        // Typing the same text back could only lose what typing cannot give: a picture,
        // rich runs, a number stored as text.
        if (fresh == text) continue;
        cell::Converted made = cell::input_to_cell(fresh, i, at.row, at.col, ctx.wb);
        std::optional<model::Cell> c;
        if (made)
          c = std::move(*made);
        else
          c = model::Cell(core::Value::text(fresh), 0);
        auto s = ctx.sheet_mut(i);
        if (!s) return std::unexpected(s.error());
        (*s)->set_cell(at.row, at.col, c ? std::move(*c) : model::Cell());
        ctx.changed.push_back({i, at.row, at.col});
      }
    }
    return Json();
  });
  if (!done) return done;
  return Json{{"replaced", replaced}};
}

}  // namespace tabrix::engine::cmd::edit::find
