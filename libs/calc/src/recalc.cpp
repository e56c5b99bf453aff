#include "tabrix/calc/recalc.hpp"

#include <fmt/core.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "tabrix/calc/parallel.hpp"
#include "tabrix/calc/pass_host.hpp"
#include "tabrix/calc/special.hpp"
#include "tabrix/calc/spill.hpp"
#include "tabrix/calc/spill_index.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc {

using core::Value;

namespace {

bool profiling() {
  return std::getenv("TABRIX_PROFILE") != nullptr;
}

double ms_since(std::chrono::steady_clock::time_point t) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t).count();
}

bool is_error(const Value& v, CellError e) {
  return v.is_error() && v.as_error() == e;
}

std::optional<Node> node_of(const model::Formula& formula, const model::Workbook& wb,
                            std::size_t sheet) {
  auto found = special::precedents(formula, wb, sheet);
  if (!found) return std::nullopt;
  Node node;
  node.is_volatile = found->is_volatile;
  node.precedents.reserve(found->areas.size());
  for (const Area& a : found->areas)
    node.precedents.push_back({SheetCell::sheet_key(a.sheet), a.range});
  return node;
}

void sort_unique(std::vector<SheetCell>& v) {
  // Lists built in storage order (a full recalculation's) are sorted already.
  if (!std::is_sorted(v.begin(), v.end())) std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
}

bool contains_rect(const core::RangeRef& outer, const core::RangeRef& inner) {
  return outer.start.row <= inner.start.row && outer.start.col <= inner.start.col &&
         outer.end.row >= inner.end.row && outer.end.col >= inner.end.col;
}

core::RangeRef cover(const core::RangeRef& a, const core::RangeRef& b) {
  return {{std::min(a.start.row, b.start.row), std::min(a.start.col, b.start.col)},
          {std::max(a.end.row, b.end.row), std::max(a.end.col, b.end.col)}};
}

// Removes the spilled values of every cell of the area, row by row; the removed pairs go to
// `out` when given.
void erase_area(core::CellMap<Value>& spilled, core::RangeRef area,
                core::CellMap<Value>* out = nullptr) {
  if (spilled.empty()) return;
  for (std::uint32_t r = area.start.row;; ++r) {
    auto it = spilled.lower_bound({r, area.start.col});
    const auto end = spilled.upper_bound({r, area.end.col});
    if (out)
      for (auto i = it; i != end; ++i) out->emplace(i->first, std::move(i->second));
    spilled.erase(it, end);
    if (r == area.end.row || spilled.empty()) break;
  }
}

// Tarjan's strongly connected components with an explicit stack; `edges` per vertex.
std::vector<std::size_t> components(const std::vector<std::vector<std::size_t>>& edges) {
  const std::size_t n = edges.size();
  constexpr std::size_t kUnseen = SIZE_MAX;
  std::vector<std::size_t> index(n, kUnseen), low(n, 0), comp(n, kUnseen);
  std::vector<bool> on_stack(n, false);
  std::vector<std::size_t> stack;
  std::vector<std::pair<std::size_t, std::size_t>> work;  // (vertex, next edge)
  std::size_t next_index = 0;
  std::size_t next_comp = 0;
  for (std::size_t root = 0; root < n; ++root) {
    if (index[root] != kUnseen) continue;
    work.push_back({root, 0});
    while (!work.empty()) {
      auto& [v, e] = work.back();
      if (e == 0 && index[v] == kUnseen) {
        index[v] = low[v] = next_index++;
        stack.push_back(v);
        on_stack[v] = true;
      }
      if (e < edges[v].size()) {
        const std::size_t w = edges[v][e++];
        if (index[w] == kUnseen) {
          work.push_back({w, 0});
        } else if (on_stack[w]) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      if (low[v] == index[v]) {
        for (;;) {
          const std::size_t w = stack.back();
          stack.pop_back();
          on_stack[w] = false;
          comp[w] = next_comp;
          if (w == v) break;
        }
        ++next_comp;
      }
      const std::size_t done = v;
      work.pop_back();
      if (!work.empty()) low[work.back().first] = std::min(low[work.back().first], low[done]);
    }
  }
  return comp;
}

}  // namespace

double system_now_serial() {
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count();
  if (ms < 0) return 46302.5;
  return static_cast<double>(ms) / 86'400'000.0 + 25'569.0;
}

// --- State -----------------------------------------------------------------------------------

void Calc::note_spill_error(SheetCell cell, bool is_spill) {
  const std::pair<std::uint64_t, std::uint32_t> key{cell.sheet, cell.at.row};
  if (is_spill) {
    spill_errors[key].insert(cell.at.col);
    return;
  }
  const auto it = spill_errors.find(key);
  if (it == spill_errors.end()) return;
  it->second.erase(cell.at.col);
  if (it->second.empty()) spill_errors.erase(it);
}

void Calc::rebuild(const model::Workbook& wb) {
  graph = Graph();
  spill_errors.clear();
  std::vector<SheetCell> candidates;
  for (std::size_t si = 0; si < wb.sheets.size(); ++si) {
    const model::Sheet& sheet = *wb.sheets[si];
    sheet.cells.for_each([&](core::CellRef at, const model::Cell& cell) {
      const SheetCell here = SheetCell::of(si, at);
      if (is_error(cell.value, CellError::Spill)) note_spill_error(here, true);
      if (!cell.has_formula()) return;
      auto node = node_of(*cell.formula(), wb, si);
      if (!node) return;
      graph.insert_new(here, std::move(*node));
      if (is_error(cell.value, CellError::Circ)) candidates.push_back(here);
    });
  }
  graph.settle();

  std::vector<SheetCell> found;
  if (!wb.calc.iterative && !candidates.empty()) {
    FxMap<SheetCell, std::size_t> number;
    for (std::size_t i = 0; i < candidates.size(); ++i) number.insert_or_assign(candidates[i], i);
    std::vector<std::vector<std::size_t>> edges(candidates.size());
    std::vector<SheetCell> deps;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      deps.clear();
      graph.dependents(candidates[i], deps);
      for (const SheetCell& d : deps)
        if (const std::size_t* j = number.find(d)) edges[i].push_back(*j);
      std::sort(edges[i].begin(), edges[i].end());
      edges[i].erase(std::unique(edges[i].begin(), edges[i].end()), edges[i].end());
    }
    const std::vector<std::size_t> comp = components(edges);
    std::vector<std::size_t> size(candidates.size(), 0);
    for (std::size_t c : comp) ++size[c];
    auto on_cycle = [&](std::size_t i) {
      return size[comp[i]] >= 2 || std::binary_search(edges[i].begin(), edges[i].end(), i);
    };
    std::vector<bool> shown(candidates.size(), false);
    for (const SheetCell& old : circular) {
      const std::size_t* i = number.find(old);
      if (!i || !on_cycle(*i) || shown[comp[*i]]) continue;
      found.push_back(old);
      shown[comp[*i]] = true;
    }
    for (std::size_t i = 0; i < candidates.size(); ++i) {
      if (!on_cycle(i) || shown[comp[i]]) continue;
      found.push_back(candidates[i]);
      shown[comp[i]] = true;
    }
  }
  circular = std::move(found);
}

RunEnd Calc::recalc_all(model::Workbook& wb) {
  rebuild(wb);
  for (std::size_t si = 0; si < wb.sheets.size(); ++si) {
    const model::Sheet& s = *wb.sheets[si];
    if (s.spill_values.empty() && s.spill_ranges.empty()) continue;
    model::Sheet* w = wb.sheet_mut(si);
    w->spill_values.clear();
    w->spill_ranges.clear();
  }
  // Every formula cell of the graph, gathered in storage order.
  std::vector<SheetCell> all;
  all.reserve(graph.nodes.size());
  for (std::size_t si = 0; si < wb.sheets.size(); ++si)
    wb.sheets[si]->cells.for_each([&](core::CellRef at, const model::Cell& cell) {
      if (cell.has_formula() && graph.nodes.contains(SheetCell::of(si, at)))
        all.push_back(SheetCell::of(si, at));
    });
  return run(wb, std::move(all));
}

// --- Incremental -----------------------------------------------------------------------------

RunEnd Calc::cells_changed(model::Workbook& wb, std::span<const SheetCell> changed) {
  const std::size_t sheet_count = wb.sheets.size();
  std::vector<std::pair<std::uint32_t, core::RangeRef>> removed;
  for (const SheetCell& c : changed) {
    const bool in_range = c.sheet < sheet_count;
    const model::Cell* stored = in_range ? wb.sheets[c.sheet]->cells.get(c.at) : nullptr;
    note_spill_error(c, stored && is_error(stored->value, CellError::Spill));
    if (stored && stored->has_formula()) {
      if (auto node = node_of(*stored->formula(), wb, c.sheet)) {
        graph.insert(c, std::move(*node));
        continue;
      }
    }
    graph.remove(c);
    if (!in_range) continue;
    if (wb.sheets[c.sheet]->spill_ranges.contains(c.at)) {
      model::Sheet* w = wb.sheet_mut(c.sheet);
      const core::RangeRef area = w->spill_ranges.at(c.at);
      w->spill_ranges.erase(c.at);
      erase_area(w->spill_values, area);
      removed.push_back({c.sheet, area});
    }
    if (stored && stored->has_formula()) {
      model::Cell* cell = wb.sheet_mut(c.sheet)->cells.get_mut(c.at.row, c.at.col);
      if (cell) cell->value = Value::error(CellError::Name);
      note_spill_error(c, false);
    }
  }
  graph.settle();

  if (wb.calc.mode == model::CalcMode::Manual) {
    std::vector<SheetCell> seeds;
    for (const SheetCell& c : changed)
      if (graph.nodes.contains(c)) seeds.push_back(c);
    return run(wb, std::move(seeds));
  }

  std::vector<SheetCell> seeds(changed.begin(), changed.end());
  std::map<std::uint32_t, std::uint64_t> per_sheet;
  for (const SheetCell& c : changed) ++per_sheet[c.sheet];

  SpillIndex index;
  std::map<std::uint32_t, bool> indexed;
  std::vector<std::pair<std::uint32_t, core::CellRef>> emptied;  // per sheet, max row/col
  std::vector<core::CellRef> meeting;
  for (const SheetCell& c : changed) {
    if (c.sheet >= sheet_count) continue;
    const model::Sheet& sheet = *wb.sheets[c.sheet];
    auto [it, first] = indexed.try_emplace(c.sheet, false);
    if (first && !sheet.spill_ranges.empty() && changed.size() >= 17) {
      std::vector<core::RangeRef> areas;
      for (const auto& [anchor, area] : sheet.spill_ranges) areas.push_back(area);
      if (indexing_pays(areas, per_sheet[c.sheet])) {
        for (const auto& [anchor, area] : sheet.spill_ranges)
          index.insert_rect(c.sheet, anchor, area, false);
        it->second = true;
      }
    }
    if (it->second) {
      index.meeting(c.sheet, core::RangeRef::cell(c.at), meeting);
      for (const core::CellRef& a : meeting)
        if (a != c.at) seeds.push_back({c.sheet, a});
    } else {
      for (const auto& [anchor, area] : sheet.spill_ranges)
        if (anchor != c.at && meets(area, core::RangeRef::cell(c.at)))
          seeds.push_back({c.sheet, anchor});
    }
    if (!spill_errors.empty()) {
      const std::uint32_t r0 = c.at.row >= 64 ? c.at.row - 64 : 0;
      const std::uint32_t c0 = c.at.col >= 64 ? c.at.col - 64 : 0;
      for (auto e = spill_errors.lower_bound({c.sheet, r0});
           e != spill_errors.end() && e->first.first == c.sheet && e->first.second <= c.at.row;
           ++e) {
        for (auto col = e->second.lower_bound(c0); col != e->second.end() && *col <= c.at.col;
             ++col) {
          const SheetCell s{c.sheet, {e->first.second, *col}};
          if (s == c) continue;
          if (is_error(sheet.value(s.at.row, s.at.col), CellError::Spill)) seeds.push_back(s);
        }
      }
    }
    const model::Cell* stored = sheet.cells.get(c.at);
    if (!stored || (stored->value.is_empty() && !stored->has_formula())) {
      auto corner = std::find_if(emptied.begin(), emptied.end(),
                                 [&](const auto& e) { return e.first == c.sheet; });
      if (corner == emptied.end()) {
        emptied.push_back({c.sheet, c.at});
      } else {
        corner->second.row = std::max(corner->second.row, c.at.row);
        corner->second.col = std::max(corner->second.col, c.at.col);
      }
    }
  }
  auto retry_spill_errors = [&](std::uint32_t sheet, core::CellRef corner,
                                std::vector<SheetCell>& out) {
    const model::Sheet* s = wb.sheet(sheet);
    if (!s) return;
    for (auto e = spill_errors.lower_bound({sheet, 0});
         e != spill_errors.end() && e->first.first == sheet && e->first.second <= corner.row; ++e)
      for (std::uint32_t col : e->second) {
        if (col > corner.col) break;
        const SheetCell cell{sheet, {e->first.second, col}};
        if (is_error(s->value(cell.at.row, cell.at.col), CellError::Spill) &&
            graph.nodes.contains(cell))
          out.push_back(cell);
      }
  };
  for (const auto& [sheet, corner] : emptied) retry_spill_errors(sheet, corner, seeds);
  for (const auto& [sheet, area] : removed) retry_spill_errors(sheet, area.end, seeds);

  std::vector<std::pair<std::uint32_t, core::RangeRef>> areas = removed;
  for (const SheetCell& c : changed) {
    if (c.sheet >= sheet_count) continue;
    const auto& ranges = wb.sheets[c.sheet]->spill_ranges;
    if (const auto it = ranges.find(c.at); it != ranges.end())
      areas.push_back({c.sheet, it->second});
  }

  const auto t0 = std::chrono::steady_clock::now();
  std::vector<SheetCell> closure = dirty_closure(wb, seeds, areas);
  const double closure_ms = ms_since(t0);
  const std::size_t closure_size = closure.size();
  const auto t1 = std::chrono::steady_clock::now();
  const RunEnd end = run(wb, std::move(closure));
  if (profiling())
    fmt::print(stderr, "recalc: {} seeds, closure {} cells {:.1f} ms, run {:.1f} ms\n",
               seeds.size(), closure_size, closure_ms, ms_since(t1));
  return end;
}

std::vector<SheetCell> Calc::dirty_closure(
    const model::Workbook& wb, std::span<const SheetCell> seeds,
    std::span<const std::pair<std::uint32_t, core::RangeRef>> areas) const {
  FxSet<SheetCell> marked;
  std::vector<SheetCell> queue;
  TakenMarks marks;
  std::vector<SheetCell> deps;
  auto mark = [&](const SheetCell& c) {
    if (marked.insert(c)) queue.push_back(c);
  };
  for (const SheetCell& s : seeds) {
    if (graph.nodes.contains(s)) mark(s);
    deps.clear();
    graph.dependents_untaken(s, marks, deps);
    for (const SheetCell& d : deps) mark(d);
  }
  for (const auto& [sheet, range] : areas) {
    const model::Sheet* s = wb.sheet(sheet);
    if (s && !graph.nodes.empty())
      for (const auto& entry : s->cells.iter_range(range)) {
        const SheetCell c{sheet, entry.at};
        if (graph.nodes.contains(c)) mark(c);
      }
    deps.clear();
    graph.dependents_of_range(sheet, range, deps);
    for (const SheetCell& d : deps) mark(d);
  }
  graph.volatile_cells.for_each(mark);
  for (std::size_t head = 0; head < queue.size(); ++head) {
    deps.clear();
    graph.dependents_untaken(queue[head], marks, deps);
    for (const SheetCell& d : deps) mark(d);
  }
  return queue;
}

// --- The run ---------------------------------------------------------------------------------

RunEnd Calc::run(model::Workbook& wb, std::vector<SheetCell> list) {
  evaluated = 0;
  bool volatile_armed = !graph.volatile_cells.empty();
  std::size_t rounds = 0;
  const bool iterative = wb.calc.iterative;
  sort_unique(list);
  while (!list.empty() && rounds < kMaxRounds) {
    ++rounds;
    const std::size_t sheet_count = wb.sheets.size();

    // The formulas of the round.
    FormulaMap formulas;
    formulas.reserve(list.size());
    for (const SheetCell& c : list) {
      if (core::cancelled()) return RunEnd::Cancelled;
      if (c.sheet >= sheet_count) continue;
      const model::Cell* cell = wb.sheets[c.sheet]->cells.get(c.at);
      if (!cell || !cell->has_formula()) continue;
      auto expr = cell->formula()->expr_arc();
      if (expr) formulas.insert_or_assign(c, std::move(expr));
    }

    // The old spills of the round's formulas read as empty during the pass.
    FxMap<SheetCell, core::CellMap<Value>> lifted;
    if (!iterative) {
      formulas.for_each([&](const SheetCell& c, const auto&) {
        const auto& ranges = wb.sheets[c.sheet]->spill_ranges;
        const auto it = ranges.find(c.at);
        if (it == ranges.end()) return;
        const core::RangeRef area = it->second;
        erase_area(wb.sheet_mut(c.sheet)->spill_values, area, &lifted[c]);
      });
    }

    const double now = fixed_now ? *fixed_now : system_now_serial();
    const auto t_eval = std::chrono::steady_clock::now();

    FxMap<SheetCell, Value> results;
    FxMap<SheetCell, Value> spills;
    FxMap<SheetCell, Picture> pictures;
    std::vector<SheetCell> circular_cells;
    FxSet<SheetCell> conflicts;
    last_workers = 1;
    if (auto par = parallel::calculate(*this, wb, formulas, list, now)) {
      last_workers = par->workers;
      results = std::move(par->results);
    } else {
      PassHost host(wb, formulas, rng_state, now);
      host.iterative = iterative;
      for (const SheetCell& c : list) {
        if (core::cancelled()) return RunEnd::Cancelled;
        host.calculate(c);
      }
      if (iterative && !host.loop_cells.empty()) {
        const std::uint32_t passes =
            host.iterate_loops(list, wb.calc.max_iterations, wb.calc.max_change);
        if (profiling())
          fmt::print(stderr, "  iterative calculation: {} passes over {} formulas\n", passes,
                     host.loop_readers.size());
      }
      results = std::move(host.results);
      spills = std::move(host.spills);
      pictures = std::move(host.pictures);
      circular_cells = std::move(host.circular_cells);
      conflicts = std::move(host.spill_conflicts);
    }
    if (core::cancelled()) return RunEnd::Cancelled;
    if (profiling())
      fmt::print(stderr, "  eval {} formulas {:.1f} ms\n", results.size(), ms_since(t_eval));
    const auto t_write = std::chrono::steady_clock::now();
    evaluated += results.size();

    if (!circular.empty())
      std::erase_if(circular, [&](const SheetCell& c) {
        return std::binary_search(list.begin(), list.end(), c);
      });
    circular.insert(circular.end(), circular_cells.begin(), circular_cells.end());

    std::vector<SheetCell> next;
    conflicts.for_each([&](const SheetCell& c) { next.push_back(c); });

    // Values and pictures, in the list's order so that the cell store is walked forwards.
    for (const SheetCell& c : list) {
      if (c.sheet >= sheet_count) continue;
      Value* v = results.find(c);
      if (!v) continue;
      const model::Sheet& sheet = *wb.sheets[c.sheet];
      const Picture* pic = pictures.find(c);
      const bool had_picture = !sheet.cell_pictures.empty() && sheet.cell_pictures.contains(c.at);
      const model::Cell* stored = sheet.cells.get(c.at);
      model::Sheet* w = nullptr;
      if (pic || had_picture) {
        w = wb.sheet_mut(c.sheet);
        if (pic)
          w->cell_pictures.insert_or_assign(c.at, pic->picture);
        else
          w->cell_pictures.erase(c.at);
      }
      if (!stored) continue;
      const bool spill_error = is_error(*v, CellError::Spill);
      if (spill_error || !spill_errors.empty()) note_spill_error(c, spill_error);
      if (stored->value == *v) continue;
      if (!w) w = wb.sheet_mut(c.sheet);
      if (model::Cell* cell = w->cells.get_mut(c.at.row, c.at.col)) cell->value = std::move(*v);
    }

    // Spill upkeep.
    std::vector<std::pair<std::uint32_t, core::RangeRef>> freed;
    std::vector<SheetCell> deps;
    auto add_deps = [&](SheetCell anchor, core::RangeRef area, bool keep_anchor) {
      deps.clear();
      graph.dependents_of_range(anchor.sheet, area, deps);
      for (const SheetCell& d : deps)
        if (keep_anchor || d != anchor) next.push_back(d);
    };
    for (const SheetCell& c : list) {
      if (core::cancelled()) return RunEnd::Cancelled;
      if (c.sheet >= sheet_count) continue;
      const Value* fresh = spills.find(c);
      const model::Sheet& sheet = *wb.sheets[c.sheet];
      const auto old_it = sheet.spill_ranges.find(c.at);
      const std::optional<core::RangeRef> old =
          old_it == sheet.spill_ranges.end() ? std::nullopt : std::optional(old_it->second);
      if (!fresh && !old) continue;
      core::CellMap<Value>* kept = lifted.find(c);
      if (fresh && old && spills_as_before(sheet, c.at, *old, fresh->as_array(), kept)) {
        if (kept && !kept->empty()) {
          model::Sheet* w = wb.sheet_mut(c.sheet);
          w->spill_values.merge(*kept);
        }
        continue;
      }
      model::Sheet* w = wb.sheet_mut(c.sheet);
      if (old) {
        if (!kept) erase_area(w->spill_values, *old);
        w->spill_ranges.erase(c.at);
      }
      if (!fresh) {
        add_deps(c, *old, true);
        freed.push_back({c.sheet, *old});
        continue;
      }
      const core::Array& a = fresh->as_array();
      const core::RangeRef area = spill_rect(c.at, a.rows(), a.cols());
      bool blocked = area.end.row > core::kLastRow || area.end.col > core::kLastCol;
      if (!blocked) {
        bool spilled_there = false;
        stored_spill_in(w->spill_values, area,
                        [&](std::uint32_t r, std::uint32_t col, const Value&) {
                          if (r == c.at.row && col == c.at.col) return true;
                          spilled_there = true;
                          return false;
                        });
        blocked = spilled_there || occupied(*w, area, c.at) || meets_merge(*w, area) ||
                  (a.data().size() >= 2 && in_table(*w, c.at));
      }
      if (blocked) {
        if (model::Cell* cell = w->cells.get_mut(c.at.row, c.at.col)) {
          cell->value = Value::error(CellError::Spill);
          note_spill_error(c, true);
        }
        add_deps(c, area, false);
        if (old) {
          add_deps(c, *old, true);
          freed.push_back({c.sheet, *old});
        }
        continue;
      }
      std::size_t k = 0;
      for (std::uint32_t r = area.start.row;; ++r) {
        for (std::uint32_t col = area.start.col;; ++col, ++k) {
          if (r != c.at.row || col != c.at.col)
            w->spill_values.insert_or_assign({r, col}, k < a.data().size() ? a.data()[k] : Value());
          if (col == area.end.col) break;
        }
        ++k;
        if (r == area.end.row) break;
      }
      w->spill_ranges.insert_or_assign(c.at, area);
      if (!old) {
        add_deps(c, area, false);
      } else {
        const bool inside = contains_rect(area, *old);
        add_deps(c, cover(area, *old), !inside);
        if (!inside) freed.push_back({c.sheet, *old});
      }
    }

    if (volatile_armed && !spills.empty()) {
      graph.volatile_cells.for_each([&](const SheetCell& c) { next.push_back(c); });
      volatile_armed = false;
    }
    for (const auto& [sheet, area] : freed) {
      const model::Sheet* s = wb.sheet(sheet);
      for (auto e = spill_errors.lower_bound({sheet, 0});
           e != spill_errors.end() && e->first.first == sheet && e->first.second <= area.end.row;
           ++e)
        for (std::uint32_t col : e->second) {
          if (col > area.end.col) break;
          const SheetCell cell{sheet, {e->first.second, col}};
          if (s && is_error(s->value(cell.at.row, cell.at.col), CellError::Spill) &&
              graph.nodes.contains(cell))
            next.push_back(cell);
        }
    }
    if (profiling()) fmt::print(stderr, "  write-back {:.1f} ms\n", ms_since(t_write));

    sort_unique(next);
    if (next.empty()) {
      list.clear();
      break;
    }
    list = dirty_closure(wb, next, {});
    sort_unique(list);
  }
  if (iterative) {
    circular.clear();
  } else {
    std::erase_if(circular, [&](const SheetCell& c) { return !graph.nodes.contains(c); });
  }
  return list.empty() ? RunEnd::Complete : RunEnd::RoundLimit;
}

}  // namespace tabrix::calc
