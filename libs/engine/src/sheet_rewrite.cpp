// Formula rewriting for structural edits: every formula and stored reference text of the
// workbook follows the cells of the edited sheet.

#include <algorithm>
#include <utility>
#include <vector>

#include "sheet_internal.hpp"
#include "sheet_records.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/engine/cmd/paste_special.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::sheet {
namespace {

using formula::Expr;
using formula::Reference;
using formula::RefKind;

// Where every reference of `map_range` is treated: the same name as formula sheet and
// edited sheet.
constexpr std::string_view kPlaceholder = "\x01";

std::string_view own_name(const model::Workbook& wb, std::optional<std::size_t> scope) {
  if (!scope) return {};
  const model::Sheet* s = wb.sheet(*scope);
  return s ? std::string_view(s->name) : std::string_view();
}

// --- Deleting many separate blocks at once ------------------------------------------------
//
// Bottom-up deletion of blocks that neither overlap nor touch gives, for a line, its index
// less the lines deleted before it; a range is gone only when one block holds all of it
// (the lines between two blocks survive), else each end inside a block stops at that
// block's edge. This is that composition, found by binary search over the blocks.

class Blocks {
 public:
  Blocks(std::span<const Span> descending, Axis axis) : axis_(axis) {
    for (auto it = descending.rbegin(); it != descending.rend(); ++it) {
      starts_.push_back(it->start);
      ends_.push_back(std::uint64_t{it->start} + it->count);
      before_.push_back(total_);
      total_ += it->count;
    }
  }

  Axis axis() const noexcept { return axis_; }

  // The block holding the line, or the count of blocks starting at or before it.
  struct Where {
    std::size_t index;  // blocks starting at or before the line
    bool inside;
  };
  Where where(std::uint32_t v) const noexcept {
    const auto n = static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), v) -
                                            starts_.begin());
    return {n, n > 0 && v < ends_[n - 1]};
  }
  std::uint64_t removed_through(std::size_t index) const noexcept {
    return index == 0 ? 0 : before_[index - 1] + (ends_[index - 1] - starts_[index - 1]);
  }

  bool one(std::uint32_t& v) const noexcept {
    const Where w = where(v);
    if (w.inside) return false;
    v = static_cast<std::uint32_t>(v - removed_through(w.index));
    return true;
  }

  bool two(std::uint32_t& a, std::uint32_t& b) const noexcept {
    const std::uint32_t lo = std::min(a, b);
    const std::uint32_t hi = std::max(a, b);
    const Where wl = where(lo);
    const Where wh = where(hi);
    if (wl.inside && wh.inside && wl.index == wh.index) return false;
    const std::size_t bl = wl.index - 1;
    const std::size_t bh = wh.index - 1;
    a = wl.inside ? static_cast<std::uint32_t>(starts_[bl] - before_[bl])
                  : static_cast<std::uint32_t>(lo - removed_through(wl.index));
    b = wh.inside ? static_cast<std::uint32_t>(starts_[bh] - 1 - before_[bh])
                  : static_cast<std::uint32_t>(hi - removed_through(wh.index));
    return true;
  }

  // False: the reference is gone.
  bool apply(RefKind& kind) const {
    const bool rows = axis_ == Axis::Rows;
    if (auto* c = std::get_if<RefKind::Cell>(&kind))
      return one(rows ? c->anchor.row : c->anchor.col);
    if (auto* r = std::get_if<RefKind::Range>(&kind))
      return rows ? two(r->first.row, r->last.row) : two(r->first.col, r->last.col);
    if (auto* w = std::get_if<RefKind::Rows>(&kind)) return rows ? two(w->first, w->last) : true;
    auto& k = std::get<RefKind::Cols>(kind);
    return rows ? true : two(k.first, k.last);
  }

  // Whether the reference would change: a moved line, a reordered span, or gone.
  bool moves(const RefKind& kind) const {
    RefKind copy = kind;
    return !apply(copy) || !(copy == kind);
  }

 private:
  Axis axis_;
  std::vector<std::uint32_t> starts_;
  std::vector<std::uint64_t> ends_;
  std::vector<std::uint64_t> before_;  // lines removed by the blocks before each
  std::uint64_t total_ = 0;
};

bool points_at(const formula::SheetSel& sheet, std::string_view edited, bool own_edited) {
  if (sheet.is_current()) return own_edited;
  if (const auto* n = sheet.as_named()) return core::ascii_iequals(n->name, edited);
  return false;
}

}  // namespace

namespace detail {

std::optional<std::string> map_formula_text(std::string_view text,
                                            const std::function<Expr(Expr)>& f, bool only_changed) {
  std::string_view body = text;
  while (!body.empty() && (body.front() == ' ' || body.front() == '\t' || body.front() == '\n' ||
                           body.front() == '\r'))
    body.remove_prefix(1);
  while (!body.empty() && body.front() == '=') body.remove_prefix(1);
  auto parsed = formula::parse_top(body);
  if (!parsed) return std::nullopt;
  if (!only_changed) return formula::print(f(std::move(*parsed)));
  Expr mapped = f(*parsed);
  if (mapped == *parsed) return std::nullopt;
  return formula::print(mapped);
}

void rewrite_cells(model::Workbook& wb, const CellMapping& mapping) {
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    const model::Sheet& view = *wb.sheets[i];
    const std::string own = view.name;
    const bool arrays_move = mapping.array && core::ascii_iequals(own, mapping.edited);
    // Read first, write after: a sheet whose formulas all stay is never copied.
    std::vector<std::pair<core::CellRef, core::Shared<model::Formula>>> changed;
    view.cells.for_each([&](core::CellRef at, const model::Cell& cell) {
      const auto& f = cell.formula();
      if (!f) return;
      std::optional<core::RangeRef> array = f->array;
      if (array && arrays_move) array = mapping.array(*array);
      if (!array) array = f->array;
      std::optional<Expr> tree;
      f->visit_expr([&](const Expr& e) {
        if (mapping.changes(e, own)) tree = mapping.apply(e, own);
      });
      if (!tree && array == f->array) return;
      model::Formula next = tree ? model::Formula::from_expr(std::move(*tree)) : *f;
      next.array = array;
      next.implicit_intersection = f->implicit_intersection;
      next.dynamic = f->dynamic;
      changed.emplace_back(at, core::Shared<model::Formula>::make(std::move(next)));
    });
    if (changed.empty()) continue;
    model::Sheet* sheet = wb.sheet_mut(i);
    for (auto& [at, f] : changed)
      if (model::Cell* cell = sheet->cells.get_mut(at.row, at.col)) cell->set_formula(std::move(f));
  }
}

void rewrite_texts(model::Workbook& wb, std::string_view edited, const Edit& edit) {
  auto adjusting = [&](std::string_view own) {
    return
        [&edited, &edit, own](Expr e) { return formula::adjust(std::move(e), edited, own, edit); };
  };
  // Defined names: a scoped name reads unqualified references on its sheet.
  for (model::DefinedName& n : wb.names) {
    const std::string own(own_name(wb, n.scope));
    if (auto out = map_formula_text(n.formula, adjusting(own), true)) n.formula = std::move(*out);
  }
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    const model::Sheet& view = *wb.sheets[i];
    const std::string own = view.name;
    const records::TextMap map = [&](std::string_view text) {
      return map_formula_text(text, adjusting(own), true);
    };
    std::vector<std::pair<std::size_t, std::string>> charts;
    for (std::size_t k = 0; k < view.charts.size(); ++k) {
      std::string json = view.charts[k].json;
      if (records::map_chart_texts(json, map)) charts.emplace_back(k, std::move(json));
    }
    std::vector<std::pair<std::size_t, std::string>> sparks;
    for (std::size_t k = 0; k < view.sparklines.size(); ++k) {
      const auto source = records::source_text(view.sparklines[k].json);
      if (!source) continue;
      if (auto out = map(*source)) {
        std::string json = view.sparklines[k].json;
        records::set_source_text(json, *out);
        sparks.emplace_back(k, std::move(json));
      }
    }
    // Conditional formats, validations and table columns of other sheets read the edited
    // sheet by name; the edited sheet's own are moved with their ranges by the shifter.
    const bool other = !core::ascii_iequals(own, edited);
    std::vector<std::pair<std::size_t, std::string>> cfs;
    std::vector<std::pair<std::size_t, model::Validation>> rules;
    std::vector<std::pair<std::size_t, model::Table>> tables;
    if (other) {
      for (std::size_t k = 0; k < view.cond_formats.size(); ++k) {
        std::string json = view.cond_formats[k].json;
        if (records::map_cf_formulas(json, map)) cfs.emplace_back(k, std::move(json));
      }
      for (std::size_t k = 0; k < view.validations.size(); ++k) {
        model::Validation v = view.validations[k];
        bool changed = false;
        if (auto out = map(v.f1)) v.f1 = std::move(*out), changed = true;
        if (v.f2)
          if (auto out = map(*v.f2)) v.f2 = std::move(*out), changed = true;
        if (changed) rules.emplace_back(k, std::move(v));
      }
      for (std::size_t k = 0; k < view.tables.size(); ++k) {
        model::Table t = view.tables[k];
        bool changed = false;
        for (model::TableColumn& c : t.columns)
          if (c.formula)
            if (auto out = map(*c.formula)) c.formula = std::move(*out), changed = true;
        if (changed) tables.emplace_back(k, std::move(t));
      }
    }
    if (charts.empty() && sparks.empty() && cfs.empty() && rules.empty() && tables.empty())
      continue;
    model::Sheet* sheet = wb.sheet_mut(i);
    for (auto& [k, json] : charts) sheet->charts[k].json = std::move(json);
    for (auto& [k, json] : sparks) sheet->sparklines[k].json = std::move(json);
    for (auto& [k, json] : cfs) sheet->cond_formats[k].json = std::move(json);
    for (auto& [k, v] : rules) sheet->validations[k] = std::move(v);
    for (auto& [k, t] : tables) sheet->tables[k] = std::move(t);
  }
}

void rewrite_cells_deleted(model::Workbook& wb, std::string_view edited, Axis axis,
                           std::span<const Span> blocks) {
  if (blocks.empty()) return;
  if (blocks.size() == 1) {
    const Edit edit = Edit::DeleteLines{blocks[0].start, blocks[0].count, axis};
    edit::paste_special::rewrite_all_formulas(wb, edited, edit);
    return;
  }
  const Blocks composed(blocks, axis);
  CellMapping mapping;
  mapping.edited = edited;
  mapping.changes = [&](const Expr& e, std::string_view own) {
    const bool own_edited = core::ascii_iequals(own, edited);
    for (const Reference* r : e.references())
      if (points_at(r->sheet, edited, own_edited) && composed.moves(r->kind)) return true;
    return false;
  };
  mapping.apply = [&](Expr e, std::string_view own) {
    const bool own_edited = core::ascii_iequals(own, edited);
    return std::move(e).map([&](Expr node) {
      auto* r = node.get_if<Expr::Ref>();
      if (!r || !points_at(r->ref.sheet, edited, own_edited)) return node;
      if (!composed.apply(r->ref.kind)) return Expr::error(core::CellError::Ref);
      return node;
    });
  };
  mapping.array = [&](core::RangeRef range) -> std::optional<core::RangeRef> {
    RefKind kind =
        RefKind::Range{{range.start.row, range.start.col}, {range.end.row, range.end.col}};
    if (!composed.apply(kind)) return std::nullopt;
    return Reference{{}, kind}.range();
  };
  rewrite_cells(wb, mapping);
}

std::optional<std::uint32_t> map_line(std::uint32_t line, Axis axis, std::uint32_t start,
                                      std::uint32_t count, bool inserting) {
  const std::uint64_t limit = axis == Axis::Rows ? core::kMaxRows : core::kMaxCols;
  if (line < start) return line;
  if (inserting) {
    const std::uint64_t moved = std::uint64_t{line} + count;
    if (moved >= limit) return std::nullopt;
    return static_cast<std::uint32_t>(moved);
  }
  if (std::uint64_t{line} < std::uint64_t{start} + count) return std::nullopt;
  return line - count;
}

}  // namespace detail

std::optional<core::RangeRef> map_range(core::RangeRef range, const Edit& edit) {
  Reference ref{{},
                RefKind::Range{{range.start.row, range.start.col}, {range.end.row, range.end.col}}};
  Expr out = formula::adjust(Expr::ref(std::move(ref)), kPlaceholder, kPlaceholder, edit);
  const auto* r = out.get_if<Expr::Ref>();
  if (!r) return std::nullopt;
  return r->ref.range();
}

void rewrite(model::Workbook& wb, std::string_view sheet_name, const Edit& edit) {
  edit::paste_special::rewrite_all_formulas(wb, sheet_name, edit);
  detail::rewrite_stored(wb, sheet_name, edit);
}

void detail::rewrite_stored(model::Workbook& wb, std::string_view sheet_name, const Edit& edit) {
  // The edited sheet's tables as the shift left them.
  std::vector<std::string> tables;
  if (auto index = wb.sheet_index(sheet_name))
    for (const model::Table& t : wb.sheet(*index)->tables) tables.push_back(t.name);
  auto has_table = [&](std::string_view name) {
    return std::any_of(tables.begin(), tables.end(),
                       [&](const std::string& t) { return core::ascii_iequals(t, name); });
  };
  for (model::QueryDefinition& q : wb.queries) {
    std::optional<core::RangeRef> old_output;
    std::optional<core::RangeRef> new_output;
    bool output_examined = false;
    if (q.output && core::ascii_iequals(q.output->sheet, sheet_name)) {
      output_examined = true;
      old_output = core::RangeRef::parse(q.output->range);
      if (old_output) new_output = map_range(*old_output, edit);
      if (has_table(q.output->table_name) && new_output)
        q.output->range = new_output->a1();
      else
        q.output.reset();
    }
    if (q.load && core::ascii_iequals(q.load->sheet, sheet_name)) {
      const auto cell = core::parse_a1_prefix(q.load->cell);
      if (!cell || !cell->rest.empty()) {
        q.load.reset();
        continue;
      }
      const core::CellRef at{cell->row, cell->col};
      std::optional<core::CellRef> moved;
      if (output_examined && old_output && old_output->start == at) {
        if (new_output) moved = new_output->start;
      } else if (auto m = map_range(core::RangeRef::cell(at), edit)) {
        moved = m->start;
      }
      if (moved && moved->in_grid())
        q.load->cell = moved->a1();
      else
        q.load.reset();
    }
  }
  // Pivot sources: rewritten only when the printed text moves, so an untouched source
  // keeps its "=" and spacing.
  for (std::size_t i = 0; i < wb.sheets.size(); ++i) {
    const model::Sheet& view = *wb.sheets[i];
    std::vector<std::pair<std::size_t, std::string>> sources;
    for (std::size_t k = 0; k < view.pivots.size(); ++k) {
      const auto source = records::source_text(view.pivots[k].json);
      if (!source) continue;
      const std::string own = view.name;
      if (auto out = detail::map_formula_text(
              *source, [&](Expr e) { return formula::adjust(std::move(e), sheet_name, own, edit); },
              true))
        sources.emplace_back(k, std::move(*out));
    }
    if (sources.empty()) continue;
    model::Sheet* sheet = wb.sheet_mut(i);
    for (auto& [k, text] : sources) records::set_source_text(sheet->pivots[k].json, text);
  }
}

}  // namespace tabrix::engine::cmd::sheet

namespace tabrix::engine::cmd::edit::paste_special {

void rewrite_all_formulas(model::Workbook& wb, std::string_view edited, const formula::Edit& edit) {
  sheet::detail::CellMapping mapping;
  mapping.edited = edited;
  mapping.changes = [&](const formula::Expr& e, std::string_view own) {
    return formula::changes(e, edited, own, edit);
  };
  mapping.apply = [&](formula::Expr e, std::string_view own) {
    return formula::adjust(std::move(e), edited, own, edit);
  };
  // A cut pastes its formulas, array ranges included, where they belong; only structural
  // edits move the array ranges left on the edited sheet.
  const bool move = std::holds_alternative<formula::Edit::Move>(edit) ||
                    std::holds_alternative<formula::Edit::MoveToSheet>(edit);
  if (!move) mapping.array = [&](core::RangeRef range) { return sheet::map_range(range, edit); };
  sheet::detail::rewrite_cells(wb, mapping);
  sheet::detail::rewrite_texts(wb, edited, edit);
}

}  // namespace tabrix::engine::cmd::edit::paste_special
