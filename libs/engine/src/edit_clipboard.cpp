// Copy, cut, Cancel Copy and Paste. A copy of one rectangle shares the document's snapshot;
// only a filtered or multi-area copy builds a private workbook, holding values side by side.
#include "tabrix/engine/cmd/edit_clipboard.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "tabrix/engine/cmd/edit_cell.hpp"
#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/engine/cmd/params.hpp"
#include "tabrix/engine/display.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/formula/adjust.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::io::clip_html {

HtmlGrid table_cells(std::string_view, std::size_t, std::size_t) {
  return {};
}

std::string normalized(std::string_view text) {
  std::string out;
  bool space = false;
  for (const char c : text) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      space = !out.empty();
      continue;
    }
    if (space) out.push_back(' ');
    space = false;
    out.push_back(c);
  }
  return out;
}

std::optional<std::string> format_for(double, std::string_view) {
  return std::nullopt;
}

std::optional<std::string> range_html(const model::Workbook&, std::size_t, core::RangeRef,
                                      std::string_view) {
  return std::nullopt;
}

}  // namespace tabrix::engine::io::clip_html

namespace tabrix::engine::cmd::edit::clipboard {
namespace {

constexpr std::string_view kMultiple = "This action won't work on multiple selections.";
constexpr std::uint32_t kMax32 = std::numeric_limits<std::uint32_t>::max();

std::uint32_t add_sat(std::uint32_t a, std::uint64_t b) {
  const std::uint64_t s = a + b;
  return s > kMax32 ? kMax32 : static_cast<std::uint32_t>(s);
}

bool inside(core::RangeRef r, core::CellRef c) {
  return c.row >= r.start.row && c.row <= r.end.row && c.col >= r.start.col && c.col <= r.end.col;
}

bool meets(core::RangeRef a, core::RangeRef b) {
  return a.start.row <= b.end.row && b.start.row <= a.end.row && a.start.col <= b.end.col &&
         b.start.col <= a.end.col;
}

core::RangeRef meet(core::RangeRef a, core::RangeRef b) {
  return {{std::max(a.start.row, b.start.row), std::max(a.start.col, b.start.col)},
          {std::min(a.end.row, b.end.row), std::min(a.end.col, b.end.col)}};
}

// Whole lines are clipped to the data, keeping the top-left corner.
core::RangeRef clip_to_data(const model::Sheet& sheet, core::RangeRef r) {
  if (!r.is_whole_columns() && !r.is_whole_rows()) return r;
  core::RangeRef used = sheet.used_range().value_or(core::RangeRef::cell(r.start));
  used.end.row = std::max(used.end.row, r.start.row);
  used.end.col = std::max(used.end.col, r.start.col);
  r.end.row = std::min(r.end.row, std::max(r.start.row, used.end.row));
  r.end.col = std::min(r.end.col, std::max(r.start.col, used.end.col));
  return r;
}

// Rectangle minus rectangle, as at most four pieces.
void subtract(core::RangeRef r, core::RangeRef cut, std::vector<core::RangeRef>& out) {
  if (!meets(r, cut)) {
    out.push_back(r);
    return;
  }
  const core::RangeRef m = meet(r, cut);
  if (m.start.row > r.start.row) out.push_back({r.start, {m.start.row - 1, r.end.col}});
  if (m.end.row < r.end.row) out.push_back({{m.end.row + 1, r.start.col}, r.end});
  if (m.start.col > r.start.col)
    out.push_back({{m.start.row, r.start.col}, {m.end.row, m.start.col - 1}});
  if (m.end.col < r.end.col) out.push_back({{m.start.row, m.end.col + 1}, {m.end.row, r.end.col}});
}

}  // namespace

}  // namespace tabrix::engine::cmd::edit::clipboard

namespace tabrix::engine::cmd::data::validation {

// The cells of `area` leave every rule; a rule left with no range goes.
void remove_validation_cells(model::Sheet& sheet, core::RangeRef area) {
  for (model::Validation& v : sheet.validations) {
    std::vector<core::RangeRef> kept;
    for (const core::RangeRef r : v.ranges) edit::clipboard::subtract(r, area, kept);
    v.ranges = std::move(kept);
  }
  std::erase_if(sheet.validations, [](const model::Validation& v) { return v.ranges.empty(); });
}

// A rule formula written for `from` as it reads for `to`: relative references follow.
std::string move_rule_formula(std::string_view text, core::CellRef from, core::CellRef to) {
  if (text.empty()) return std::string(text);
  const model::Formula f = model::Formula::make(text);
  auto tree = f.expr();
  if (!tree) return std::string(text);
  const model::Formula moved = model::Formula::from_expr(formula::shift_relative(
      std::move(*tree), std::int64_t(to.row) - from.row, std::int64_t(to.col) - from.col));
  return (text.front() == '=' ? "=" : "") + moved.text();
}

}  // namespace tabrix::engine::cmd::data::validation

namespace tabrix::engine::cmd::edit::clipboard {

Grid split_text(std::string_view text, std::size_t max_rows, std::size_t max_cols) {
  Grid grid;
  std::vector<std::string> row;
  std::string field;
  bool row_has_field = false;  // counted even past `max_cols`, for the last-row rule
  bool field_start = true;
  std::size_t budget = text.size();
  std::size_t replay_end = 0;  // quotes before this are re-read text, never an opening
  const std::size_t n = text.size();
  const auto end_field = [&] {
    if (grid.size() < max_rows && row.size() < max_cols) row.push_back(std::move(field));
    field.clear();
    row_has_field = true;
    field_start = true;
  };
  const auto end_row = [&] {
    end_field();
    if (grid.size() < max_rows) grid.push_back(std::move(row));
    row.clear();
    row_has_field = false;
  };
  std::size_t i = 0;
  while (i < n) {
    const char c = text[i];
    if (c == '\r') {
      ++i;
      continue;
    }
    if (c == '\t') {
      end_field();
      ++i;
      continue;
    }
    if (c == '\n') {
      end_row();
      ++i;
      continue;
    }
    if (c == '"' && field_start && i >= replay_end && budget > 0) {
      std::string quoted;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < n) {
        if (text[j] != '"') {
          quoted.push_back(text[j++]);
          continue;
        }
        if (j + 1 < n && text[j + 1] == '"') {
          quoted.push_back('"');
          j += 2;
          continue;
        }
        closed = j + 1 == n || text[j + 1] == '\t' || text[j + 1] == '\n' || text[j + 1] == '\r';
        break;
      }
      if (closed) {
        field = std::move(quoted);
        field_start = false;
        i = j + 1;
        continue;
      }
      // Not a quoted field after all: read it again as plain text, quote included.
      const std::size_t stop = std::min(j + 1, n);
      budget -= std::min(budget, stop - i);
      field = "\"";
      field_start = false;
      replay_end = stop;
      i += 1;
      continue;
    }
    field.push_back(c);
    field_start = false;
    ++i;
  }
  if (!field.empty() || row_has_field) end_row();
  return grid;
}

void numeric_from_html(model::Cell& cell, std::string_view field,
                       const std::optional<io::clip_html::HtmlCell>& html, model::Workbook& wb) {
  if (!html || !html->number || cell.has_formula() || !cell.value.is_text()) return;
  const model::Style& style = wb.styles.get(cell.style);
  if (style.num_fmt.text() == "@") return;
  if (io::clip_html::normalized(html->text) != io::clip_html::normalized(field)) return;
  double x = *html->number;
  if (!std::isfinite(x)) {
    cell.value = core::Value::error(core::CellError::Num);
    cell.set_rich_text({});
    return;
  }
  if (x == 0) x = 0;  // no negative zero
  cell.value = core::Value::number(x);
  cell.set_rich_text({});
  if (style.num_fmt.text() == "General")
    if (auto code = io::clip_html::format_for(x, field))
      cell.style = wb.styles.derive(cell.style, [&](model::Style& st) {
        model::set_num_fmt(st, model::NumFmt::make(*code), std::nullopt);
      });
}

std::optional<std::pair<core::Shared<model::Workbook>, core::RangeRef>> slide_together(
    const core::Shared<model::Workbook>& wb, std::size_t sheet,
    const std::vector<core::RangeRef>& bands) {
  if (bands.empty()) return std::nullopt;
  const core::RangeRef first = bands.front();
  bool across = std::all_of(bands.begin(), bands.end(), [&](core::RangeRef b) {
    return b.start.row == first.start.row && b.end.row == first.end.row;
  });
  if (!across && !std::all_of(bands.begin(), bands.end(), [&](core::RangeRef b) {
        return b.start.col == first.start.col && b.end.col == first.end.col;
      }))
    return std::nullopt;
  std::vector<core::RangeRef> sorted = bands;
  std::stable_sort(sorted.begin(), sorted.end(), [&](core::RangeRef a, core::RangeRef b) {
    return across ? a.start.col < b.start.col : a.start.row < b.start.row;
  });
  for (std::size_t k = 1; k < sorted.size(); ++k)
    if (meets(sorted[k - 1], sorted[k])) return std::nullopt;
  core::RangeRef block{sorted.front().start, sorted.front().end};
  std::uint64_t length = 0;
  for (const core::RangeRef b : sorted)
    length += across ? std::uint64_t(b.end.col) - b.start.col + 1
                     : std::uint64_t(b.end.row) - b.start.row + 1;
  if (across)
    block.end.col = add_sat(block.start.col, length - 1);
  else
    block.end.row = add_sat(block.start.row, length - 1);
  if (block.end.col > core::kLastCol || block.end.row > core::kLastRow || !wb->sheet(sheet))
    return std::nullopt;

  core::Shared<model::Workbook> out = wb;
  model::Workbook& copy = out.make_mut();
  const model::Sheet& src = *wb->sheet(sheet);
  model::Sheet& dst = *copy.sheet_mut(sheet);
  dst.take_cells(block);
  std::erase_if(dst.spill_values, [&](const auto& kv) { return inside(block, kv.first); });
  std::erase_if(dst.spill_ranges, [&](const auto& kv) { return inside(block, kv.first); });
  std::erase_if(dst.comments, [&](const auto& kv) { return inside(block, kv.first); });
  std::erase_if(dst.hyperlinks, [&](const auto& kv) { return inside(block, kv.first); });
  std::erase_if(dst.cell_pictures, [&](const auto& kv) { return inside(block, kv.first); });
  data::validation::remove_validation_cells(dst, block);
  std::erase_if(dst.merges, [&](core::RangeRef m) { return meets(m, block); });
  model::LineMap& lines = across ? dst.cols : dst.rows;
  const std::uint32_t lo = across ? block.start.col : block.start.row;
  const std::uint32_t hi = across ? block.end.col : block.end.row;
  lines.erase(lines.lower_bound(lo), lines.upper_bound(hi));

  std::uint32_t dest = across ? block.start.col : block.start.row;
  for (const core::RangeRef b : sorted) {
    const std::int64_t dr = across ? 0 : std::int64_t(dest) - b.start.row;
    const std::int64_t dc = across ? std::int64_t(dest) - b.start.col : 0;
    const auto moved = [&](core::CellRef c) -> std::optional<core::CellRef> {
      const std::int64_t r = c.row + dr, k = c.col + dc;
      if (r < 0 || k < 0 || r > core::kLastRow || k > core::kLastCol) return std::nullopt;
      return core::CellRef{std::uint32_t(r), std::uint32_t(k)};
    };
    std::vector<core::CellRef> places;
    for (const model::CellEntryView v : src.cells.iter_range(b)) places.push_back(v.at);
    for (auto it = src.spill_values.lower_bound(b.start); it != src.spill_values.end(); ++it) {
      if (it->first.row > b.end.row) break;
      if (inside(b, it->first) && !src.cells.get(it->first)) places.push_back(it->first);
    }
    for (const core::CellRef at : places) {
      const auto to = moved(at);
      if (!to) continue;
      const model::Cell* c = src.cells.get(at);
      model::Cell cell(src.value(at.row, at.col), c ? c->style : 0);
      if (c && !c->has_formula()) cell.set_rich_text(c->held_rich_text());
      dst.cells.set(*to, std::move(cell));
      if (auto pic = src.cell_pictures.find(at); pic != src.cell_pictures.end())
        dst.cell_pictures[*to] = pic->second;
    }
    for (const auto& [at, note] : src.comments)
      if (inside(b, at))
        if (const auto to = moved(at)) dst.comments[*to] = note;
    for (const auto& [at, link] : src.hyperlinks)
      if (inside(b, at))
        if (const auto to = moved(at)) dst.hyperlinks[*to] = link;
    for (const model::Validation& v : src.validations) {
      if (v.ranges.empty()) continue;
      for (const core::RangeRef r : v.ranges) {
        if (!meets(r, b)) continue;
        const core::RangeRef part = meet(r, b);
        const auto s = moved(part.start), e = moved(part.end);
        if (!s || !e) continue;
        model::Validation rule = v;
        rule.ranges = {core::RangeRef{*s, *e}};
        rule.f1 = data::validation::move_rule_formula(v.f1, v.ranges.front().start, *s);
        if (v.f2) rule.f2 = data::validation::move_rule_formula(*v.f2, v.ranges.front().start, *s);
        dst.validations.push_back(std::move(rule));
      }
    }
    for (const core::RangeRef m : src.merges)
      if (inside(b, m.start) && inside(b, m.end))
        if (const auto s = moved(m.start), e = moved(m.end); s && e) dst.merges.push_back({*s, *e});
    const model::LineMap& from = across ? src.cols : src.rows;
    const std::uint32_t b_lo = across ? b.start.col : b.start.row;
    const std::uint32_t b_hi = across ? b.end.col : b.end.row;
    for (auto it = from.lower_bound(b_lo); it != from.end() && it->first <= b_hi; ++it)
      lines[add_sat(it->first - b_lo, dest)] = it->second;
    dest = add_sat(dest, std::uint64_t(b_hi) - b_lo + 1);
  }
  return std::make_pair(std::move(out), block);
}

namespace {

Result copy_impl(Session& session, const Json& params, bool cut) {
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  auto ranges = target_ranges(session, params);
  if (!ranges) return std::unexpected(ranges.error());
  if (cut && ranges->size() >= 2)
    return std::unexpected(EngineError::message(std::string(kMultiple)));
  const core::RangeRef first = ranges->empty() ? core::RangeRef{} : ranges->front();
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  const DocState& d = **doc;
  const model::Sheet* s = d.workbook->sheet(*sheet);
  if (!s) return std::unexpected(EngineError::message("no such sheet"));

  std::vector<core::RangeRef> bands;
  bool hidden_found = false;
  for (core::RangeRef r : *ranges) {
    r = clip_to_data(*s, r);
    if (cut) {
      bands.push_back(r);
      continue;
    }
    const std::vector<std::uint32_t> hidden = filtered_rows(*s, r);
    hidden_found = hidden_found || !hidden.empty();
    std::uint32_t row = r.start.row;
    for (const std::uint32_t h : hidden) {
      if (h > row) bands.push_back({{row, r.start.col}, {h - 1, r.end.col}});
      row = h + 1;
    }
    if (row <= r.end.row) bands.push_back({{row, r.start.col}, r.end});
  }
  if (bands.empty()) return std::unexpected(EngineError::message("No visible cells to copy."));

  Clipboard record;
  record.sheet = *sheet;
  if (bands.size() == 1) {
    record.workbook = d.workbook;
    record.range = bands.front();
  } else {
    auto joined = slide_together(d.workbook, *sheet, bands);
    if (!joined) return std::unexpected(EngineError::message(std::string(kMultiple)));
    record.workbook = std::move(joined->first);
    record.range = joined->second;
    record.blocks = bands;
  }
  bool truncated = false;
  record.text = display::range_text(*record.workbook, *sheet, record.range);
  truncated = record.range.cell_count().value_or(UINT64_MAX) > display::kRangeTextCells;
  core::RangeRef area = first;
  if (area.start.col == 0 && area.end.col == core::kLastCol && hidden_found)
    area = {{record.range.start.row, 0}, {record.range.end.row, core::kLastCol}};
  record.mark[0] = area.start.row;
  record.mark[1] = area.start.col;
  record.mark[2] = area.end.row;
  record.mark[3] = area.end.col;
  record.window = d.doc_id;
  record.cut = cut;
  record.from_file = d.from_file;

  Json out{{"range", record.range.a1()}, {"text", record.text}};
  if (truncated) out["truncated"] = true;
  if (params.is_object() && params.contains("html") && params["html"] == true &&
      record.range.cell_count().value_or(UINT64_MAX) <= 10'000 && record.text.size() <= 4'194'304)
    if (auto html = io::clip_html::range_html(*record.workbook, *sheet, record.range, record.text))
      out["html"] = std::move(*html);
  session.clipboard = std::move(record);
  session.object_clipboard.reset();
  return out;
}

std::string_view without_line_ends(std::string_view t) {
  while (!t.empty() && (t.back() == '\r' || t.back() == '\n')) t.remove_suffix(1);
  return t;
}

Json param_or_null(const Json& params, const char* key) {
  if (!params.is_object()) return nullptr;
  const auto it = params.find(key);
  return it == params.end() ? Json(nullptr) : *it;
}

}  // namespace

Result copy(Session& session, const Json& params) {
  return copy_impl(session, params, false);
}
Result cut(Session& session, const Json& params) {
  return copy_impl(session, params, true);
}

Result clear_clipboard(Session& session, const Json&) {
  session.clipboard.reset();
  session.painter.reset();
  return Json();
}

Result paste(Session& session, const Json& params) {
  const auto text = str_param(params, "text");
  if (!text || (session.clipboard &&
                without_line_ends(session.clipboard->text) == without_line_ends(*text))) {
    if (!session.clipboard) return std::unexpected(EngineError::message("Nothing to paste."));
    return paste_special::paste_special(session, Json{{"what", "all"},
                                                      {"at", param_or_null(params, "at")},
                                                      {"sheet", param_or_null(params, "sheet")}});
  }
  auto sheet = target_sheet(session, params);
  if (!sheet) return std::unexpected(sheet.error());
  auto at = cell_param_on(session, params, "at", *sheet);
  if (!at) return std::unexpected(at.error());
  auto doc = session.doc_mut();
  if (!doc) return std::unexpected(doc.error());
  const Selection& sel = (*doc)->selection;
  const core::CellRef anchor =
      at->value_or(sel.ranges.empty() ? sel.active : sel.ranges.back().start);
  const Grid grid = split_text(*text, core::kMaxRows - anchor.row, core::kMaxCols - anchor.col);
  std::size_t cols = 0;
  for (const auto& r : grid) cols = std::max(cols, r.size());
  io::clip_html::HtmlGrid html;
  if (const auto h = str_param(params, "html"))
    html = io::clip_html::table_cells(*h, grid.size(), cols);
  const std::size_t index = *sheet;
  Result done = tx::edit(session, [&](Ctx& ctx) -> Result {
    if (!ctx.wb.sheet(index)) return std::unexpected(EngineError::message("no such sheet"));
    for (std::size_t i = 0; i < grid.size(); ++i)
      for (std::size_t j = 0; j < grid[i].size(); ++j) {
        const std::uint32_t row = anchor.row + std::uint32_t(i);
        const std::uint32_t col = anchor.col + std::uint32_t(j);
        const std::string& field = grid[i][j];
        cell::Converted made = cell::input_to_cell(field, index, row, col, ctx.wb);
        std::optional<model::Cell> c;
        if (made)
          c = std::move(*made);
        else
          c = model::Cell(core::Value::text(field), 0);
        if (c && i < html.size() && j < html[i].size())
          numeric_from_html(*c, field, html[i][j], ctx.wb);
        auto s = ctx.sheet_mut(index);
        if (!s) return std::unexpected(s.error());
        (*s)->set_cell(row, col, c ? std::move(*c) : model::Cell());
        ctx.changed.push_back({index, row, col});
      }
    if (!grid.empty() && cols > 0) {
      const core::CellRef end{
          std::min<std::uint32_t>(core::kLastRow, anchor.row + std::uint32_t(grid.size()) - 1),
          std::min<std::uint32_t>(core::kLastCol, anchor.col + std::uint32_t(cols) - 1)};
      ctx.sel = Selection{anchor, anchor, {core::RangeRef{anchor, end}}};
    }
    return Json();
  });
  if (!done) return done;
  return Json{{"cols", cols}, {"rows", grid.size()}};
}

}  // namespace tabrix::engine::cmd::edit::clipboard
