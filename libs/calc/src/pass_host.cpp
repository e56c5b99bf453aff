#include "tabrix/calc/pass_host.hpp"

#include <algorithm>
#include <cmath>

#include "tabrix/calc/eval.hpp"
#include "tabrix/calc/spill.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc {

using core::Value;

namespace {

Value calc_error() {
  return Value::error(CellError::Calc);
}

bool keeps_empty_elements(const formula::Expr& expr) {
  const auto* call = expr.get_if<formula::Expr::Call>();
  return call && (call->name == "GROUPBY" || call->name == "PIVOTBY");
}

// An array with every Empty element read as 0; the same array when it has none.
Value zero_empty_elements(Value v) {
  const core::Array& a = v.as_array();
  const auto& data = a.data();
  if (std::none_of(data.begin(), data.end(), [](const Value& x) { return x.is_empty(); })) return v;
  std::vector<Value> out(data);
  for (Value& x : out)
    if (x.is_empty()) x = Value::number(0);
  auto made = core::Array::make(a.rows(), a.cols(), std::move(out));
  return made ? Value::array(std::move(*made)) : v;
}

}  // namespace

PassHost::PassHost(const model::Workbook& wb, const FormulaMap& formulas,
                   std::uint64_t& random_state, double now)
    : wb_(wb), formulas_(formulas), random_state_(random_state), now_(now) {
  results.reserve(formulas.size());
}

Value PassHost::stored_value(SheetCell cell) const {
  const model::Sheet* s = wb_.sheet(cell.sheet == SheetCell::kNoSheet ? SIZE_MAX : cell.sheet);
  return s ? s->value(cell.at.row, cell.at.col) : Value();
}

void PassHost::calculate(SheetCell cell) {
  // Kept between calls: almost every formula leaves it empty again after one frame, and a
  // fresh vector would cost an allocation per formula.
  std::vector<Frame>& stack = work_;
  stack.clear();
  stack.push_back({cell, {}});
  while (!stack.empty()) {
    (void)compute(stack.back().cell);
    if (deferred_) {
      deferred_ = false;
      std::vector<SheetCell> abandoned = std::move(abandoned_);
      abandoned_.clear();
      for (const SheetCell& c : abandoned) waiting_.insert(c);
      stack.back().held = std::move(abandoned);
      std::vector<SheetCell> needed = std::move(needed_);
      needed_.clear();
      const SheetCell deferred_cell = deferred_cell_;
      FxSet<SheetCell> seen;
      for (const SheetCell& c : needed) {
        if (c == deferred_cell || !seen.insert(c)) continue;
        stack.push_back({c, {}});
      }
      stack.push_back({deferred_cell, {}});
      continue;
    }
    stack.pop_back();
    if (stack.empty()) break;
    std::vector<SheetCell> held = std::move(stack.back().held);
    stack.back().held.clear();
    for (const SheetCell& c : held) waiting_.erase(c);
  }
}

Value PassHost::compute(SheetCell cell) {
  if (core::cancelled()) return Value::error(CellError::Value);
  if (const Value* done = results.find(cell)) {
    if (iterative && loop_readers.contains(cell)) read_loop_ = true;
    return *done;
  }
  const core::Shared<formula::Expr>* held = formulas_.find(cell);
  if (!held) return stored_value(cell);
  if (deferred_) {
    if (depth_ >= kMaxNestedEvaluations && !in_progress_.contains(cell) && !waiting_.contains(cell))
      needed_.push_back(cell);
    return calc_error();
  }
  if (in_progress_.contains(cell) || waiting_.contains(cell)) {
    ++circular_reads_;
    if (iterative) return circular_read(cell);
    if (circular_seen_.insert(cell)) circular_cells.push_back(cell);
    return Value::error(CellError::Circ);
  }
  if (depth_ >= kMaxNestedEvaluations) {
    deferred_ = true;
    deferred_cell_ = cell;
    return calc_error();
  }

  // Start.
  volatile char mark = 0;
  if (depth_ == 0) stack_mark_ = reinterpret_cast<std::uintptr_t>(&mark);
  in_progress_.insert(cell);
  pictures.erase(cell);
  ++depth_;
  const bool saved_read_loop = read_loop_;
  const bool saved_keep = keep_stored_;
  read_loop_ = false;
  keep_stored_ = false;
  if (iterative) iteration_stack_.push_back(cell);
  const formula::Expr& expr = **held;

  const model::Sheet* sheet = wb_.sheet(cell.sheet == SheetCell::kNoSheet ? SIZE_MAX : cell.sheet);
  const model::Cell* stored = sheet ? sheet->cells.get(cell.at) : nullptr;
  const model::Formula* formula =
      stored && stored->has_formula() ? stored->formula().get() : nullptr;
  const bool intersect = formula && formula->implicit_intersection && !formula->array;

  const bool saved_out_of_stack = out_of_stack_;
  out_of_stack_ = false;
  Value v;
  {
    Evaluator ev(*this, cell.sheet, cell.at.row, cell.at.col);
    ev.implicit_intersection = intersect;
    v = ev.value_root(expr);
  }

  auto unwind = [&] {
    --depth_;
    in_progress_.erase(cell);
    if (iterative) iteration_stack_.pop_back();
    read_loop_ = saved_read_loop;
    keep_stored_ = saved_keep;
  };
  // A nested evaluation that ran out of native stack starts again from the work stack,
  // where it is the outermost one.
  if (depth_ >= 2 && out_of_stack_ && !deferred_) {
    out_of_stack_ = saved_out_of_stack;
    deferred_ = true;
    deferred_cell_ = cell;
    unwind();
    return calc_error();
  }
  out_of_stack_ = saved_out_of_stack;
  if (deferred_) {
    unwind();
    abandoned_.push_back(cell);
    return calc_error();
  }

  // Cube data that is not available keeps what the cell showed.
  const bool keep = keep_stored_;
  keep_stored_ = saved_keep;
  if (keep && stored && !stored->value.is_empty()) v = stored->value;
  if (formula && formula->array) v = fit_to_range(v, *formula->array);

  --depth_;
  in_progress_.erase(cell);
  if (iterative) {
    iteration_stack_.pop_back();
    if (read_loop_)
      loop_readers.insert(cell);
    else
      loop_readers.erase(cell);
  }
  read_loop_ = read_loop_ || saved_read_loop;

  v = shape(cell, expr, std::move(v));
  results.insert_or_assign(cell, v);
  return v;
}

Value PassHost::shape(SheetCell cell, const formula::Expr& expr, Value v) {
  if (v.is_empty()) return Value::number(0);
  if (!v.is_array()) return v;
  if (!keeps_empty_elements(expr)) v = zero_empty_elements(std::move(v));
  const core::Array& a = v.as_array();
  spill_index.insert(cell.sheet, cell.at, a.rows(), a.cols());
  spills.insert_or_assign(cell, v);
  Value first = a.data().empty() ? Value() : a.data().front();
  if (spill_blocked(*this, cell, a)) {
    spills.erase(cell);
    spill_index.remove(cell.sheet, cell.at);
    return Value::error(CellError::Spill);
  }
  return first;
}

Value PassHost::circular_read(SheetCell cell) {
  read_loop_ = true;
  const auto it = std::find(iteration_stack_.rbegin(), iteration_stack_.rend(), cell);
  if (it != iteration_stack_.rend()) {
    for (auto i = iteration_stack_.begin() + (iteration_stack_.rend() - it - 1);
         i != iteration_stack_.end(); ++i)
      loop_cells.insert(*i);
  } else {
    loop_cells.insert(cell);
  }
  return previous_value(cell);
}

Value PassHost::previous_value(SheetCell cell) const {
  Value prev;
  if (const Value* v = iteration_values_.find(cell))
    prev = *v;
  else
    prev = stored_value(cell);
  if (prev.is_empty() || (prev.is_error() && prev.as_error() == CellError::Circ))
    return Value::number(0);
  return prev;
}

std::uint32_t PassHost::iterate_loops(const std::vector<SheetCell>& order,
                                      std::uint32_t max_iterations, double max_change) {
  std::vector<SheetCell> repeat;
  FxSet<SheetCell> repeat_set;
  for (const SheetCell& c : order)
    if (loop_readers.contains(c) && repeat_set.insert(c)) repeat.push_back(c);
  const std::uint64_t k = repeat.empty() ? 1 : repeat.size();
  std::uint64_t p = k > 10'000'000 ? 0 : 10'000'000 / k;
  if (p < 2) p = 1;
  p = std::min<std::uint64_t>(p, max_iterations);
  if (p < 2) return 1;

  std::uint32_t counter = 1;
  for (;;) {
    if (loop_cells.empty()) return counter;
    bool settled = true;
    loop_cells.for_each([&](const SheetCell& c) {
      if (!settled) return;
      const Value* now = results.find(c);
      if (!now) return;
      const Value prev = previous_value(c);
      if (now->is_number() && prev.is_number()) {
        const double diff = now->as_number() - prev.as_number();
        if (!(diff == 0 || max_change > std::fabs(diff))) settled = false;
      } else if (!(*now == prev)) {
        settled = false;
      }
    });
    if (settled) return counter;

    FxMap<SheetCell, Value> values;
    for (const SheetCell& c : repeat) {
      Value v;
      if (results.erase(c, &v)) values.insert_or_assign(c, std::move(v));
    }
    iteration_values_ = std::move(values);
    for (const SheetCell& c : repeat)
      if (spills.erase(c)) spill_index.remove(c.sheet, c.at);
    for (const SheetCell& c : repeat) calculate(c);
    ++counter;
    if (counter == p) return static_cast<std::uint32_t>(p);
  }
}

// --- Host reads ------------------------------------------------------------------------------

Value PassHost::cell_value(std::size_t sheet, std::uint32_t row, std::uint32_t col) {
  const SheetCell cell = SheetCell::of(sheet, row, col);
  if (formulas_.contains(cell)) return compute(cell);
  if (!spills.empty()) return spilled_value(cell);
  return stored_value(cell);
}

Value PassHost::spilled_value(SheetCell cell) {
  const SheetAreas* areas = spill_index.sheet(cell.sheet);
  if (!areas) return stored_value(cell);
  spill_index.meeting(cell.sheet, core::RangeRef::cell(cell.at), scratch_);
  SheetCell anchor{cell.sheet, {}};
  std::size_t covering = 0;
  for (const core::CellRef& a : scratch_) {
    const SpillArea* area = areas->areas.find(a);
    if (!area || area->empty) continue;
    if (covering++ == 0) anchor.at = a;
  }
  if (covering == 0) return stored_value(cell);
  if (covering >= 2) {
    // Overlapping spills of one pass: the write-back settles them; until then the first
    // in the map's order that reaches the cell shows.
    bool found = false;
    spills.for_each([&](const SheetCell& a, const Value& v) {
      if (found || a.sheet != cell.sheet) return;
      if (a.at.row > cell.at.row || a.at.col > cell.at.col) return;
      const core::Array& arr = v.as_array();
      if (cell.at.row - a.at.row < arr.rows() && cell.at.col - a.at.col < arr.cols()) {
        anchor = a;
        found = true;
      }
    });
    if (!found) return stored_value(cell);
  }
  const Value* v = spills.find(anchor);
  if (!v) return stored_value(cell);
  if (iterative && loop_readers.contains(anchor)) read_loop_ = true;
  const core::Array& arr = v->as_array();
  const std::size_t dr = cell.at.row - anchor.at.row;
  const std::size_t dc = cell.at.col - anchor.at.col;
  if (dr >= arr.rows() || dc >= arr.cols()) return Value();
  return arr.at(dr, dc);
}

double PassHost::random() {
  std::uint64_t x = random_state_;
  x ^= x >> 12;
  x ^= x << 25;
  x ^= x >> 27;
  random_state_ = x;
  return static_cast<double>((x * 0x2545F4914F6CDD1DULL) >> 11) * 0x1.0p-53;
}

void PassHost::note_picture(std::size_t sheet, std::uint32_t row, std::uint32_t col,
                            std::optional<Picture> picture) {
  const SheetCell cell = SheetCell::of(sheet, row, col);
  if (picture)
    pictures.insert_or_assign(cell, std::move(*picture));
  else
    pictures.erase(cell);
}

std::optional<Picture> PassHost::picture(std::size_t sheet, std::uint32_t row, std::uint32_t col) {
  const SheetCell cell = SheetCell::of(sheet, row, col);
  if (results.contains(cell)) {
    if (const Picture* p = pictures.find(cell)) return *p;
    return std::nullopt;
  }
  return Host::picture(sheet, row, col);
}

std::optional<core::RangeRef> PassHost::spill_range(std::size_t sheet, std::uint32_t row,
                                                    std::uint32_t col) {
  const SheetCell cell = SheetCell::of(sheet, row, col);
  const model::Sheet* s = wb_.sheet(sheet);
  if (formulas_.contains(cell)) {
    (void)compute(cell);
    const Value* v = spills.find(cell);
    if (!v || !s) return std::nullopt;
    const core::Array& a = v->as_array();
    const core::RangeRef area = spill_rect(cell.at, a.rows(), a.cols());
    if (area.end.row > core::kLastRow || area.end.col > core::kLastCol) return std::nullopt;
    if (occupied(*s, area, cell.at) || meets_merge(*s, area)) return std::nullopt;
    return area;
  }
  if (!s) return std::nullopt;
  const auto it = s->spill_ranges.find(cell.at);
  if (it == s->spill_ranges.end()) return std::nullopt;
  return it->second;
}

std::optional<core::RangeRef> PassHost::used_range(std::size_t sheet) {
  auto [memo, made] = used_ranges_.try_emplace(sheet);
  if (made) {
    const model::Sheet* s = wb_.sheet(sheet);
    *memo = s ? s->used_range() : std::nullopt;
  }
  return *memo;
}

bool PassHost::range_has_spill(std::size_t sheet, core::RangeRef range) {
  std::vector<core::CellRef> found;
  spill_index.meeting(sheet, range, found);
  if (!found.empty()) return true;
  const model::Sheet* s = wb_.sheet(sheet);
  if (!s) return false;
  bool any = false;
  stored_spill_in(s->spill_values, range, [&](std::uint32_t, std::uint32_t, const Value&) {
    any = true;
    return false;
  });
  return any;
}

std::vector<Value> PassHost::range_values(std::size_t sheet, core::RangeRef range) {
  const std::size_t cols = range.col_count();
  std::vector<Value> out(range.row_count() * cols);
  const model::Sheet* s = wb_.sheet(sheet);
  if (!s) return out;
  auto index = [&](std::uint32_t r, std::uint32_t c) {
    return std::size_t{r - range.start.row} * cols + (c - range.start.col);
  };
  std::vector<core::CellRef> formula_cells;
  for (const auto& entry : s->cells.iter_range(range)) {
    if (entry.cell.has_formula())
      formula_cells.push_back(entry.at);
    else
      out[index(entry.at.row, entry.at.col)] = entry.cell.value;
  }
  stored_spill_in(s->spill_values, range, [&](std::uint32_t r, std::uint32_t c, const Value& v) {
    Value& slot = out[index(r, c)];
    if (slot.is_empty()) slot = v;
    return true;
  });
  for (const core::CellRef& at : formula_cells)
    out[index(at.row, at.col)] = cell_value(sheet, at.row, at.col);
  if (spills.empty()) return out;

  std::vector<core::CellRef> anchors;
  spill_index.meeting(sheet, range, anchors);
  if (anchors.empty()) return out;
  const std::uint32_t key = SheetCell::sheet_key(sheet);
  if (iterative && std::any_of(anchors.begin(), anchors.end(), [&](const core::CellRef& a) {
        return loop_readers.contains(SheetCell{key, a});
      }))
    read_loop_ = true;
  auto clip = [&](const core::RangeRef& area) {
    return core::RangeRef{
        {std::max(area.start.row, range.start.row), std::max(area.start.col, range.start.col)},
        {std::min(area.end.row, range.end.row), std::min(area.end.col, range.end.col)}};
  };
  auto apply = [&](core::CellRef anchor, const Value& v) {
    const core::Array& a = v.as_array();
    const core::RangeRef part = clip(spill_rect(anchor, a.rows(), a.cols()));
    for (std::uint32_t r = part.start.row; r <= part.end.row; ++r)
      for (std::uint32_t c = part.start.col; c <= part.end.col; ++c) {
        if (r == anchor.row && c == anchor.col) continue;
        out[index(r, c)] = a.at(r - anchor.row, c - anchor.col);
      }
  };
  bool overlap = anchors.size() > 16;
  if (!overlap) {
    std::vector<core::RangeRef> parts;
    for (const core::CellRef& a : anchors)
      if (const Value* v = spills.find({key, a}))
        parts.push_back(clip(spill_rect(a, v->as_array().rows(), v->as_array().cols())));
    for (std::size_t i = 0; i < parts.size() && !overlap; ++i)
      for (std::size_t j = i + 1; j < parts.size(); ++j)
        if (meets(parts[i], parts[j])) {
          overlap = true;
          break;
        }
  }
  if (!overlap) {
    for (const core::CellRef& a : anchors)
      if (const Value* v = spills.find({key, a})) apply(a, *v);
  } else {
    spills.for_each([&](const SheetCell& a, const Value& v) {
      if (a.sheet != key) return;
      const core::Array& arr = v.as_array();
      if (meets(spill_rect(a.at, arr.rows(), arr.cols()), range)) apply(a.at, v);
    });
  }
  return out;
}

std::optional<Value> PassHost::range_array(std::size_t sheet, core::RangeRef range) {
  // Below this size a copy costs less than the lookup and the memory kept.
  constexpr std::uint64_t kMinCells = 4096;
  constexpr std::uint64_t kBudgetCells = 32'000'000;
  const std::uint64_t cells = range.cell_count().value_or(UINT64_MAX);
  if (iterative || !spills.empty() || cells < kMinCells) return std::nullopt;
  const std::pair key{SheetCell::sheet_key(sheet), range};
  if (const auto it = range_arrays_.find(key); it != range_arrays_.end()) return it->second;
  const std::uint64_t circular_before = circular_reads_;
  auto made = core::Array::make(range.row_count(), range.col_count(), range_values(sheet, range));
  if (!made) return Value::error(CellError::Value);
  Value v = Value::array(std::move(*made));
  if (!deferred_ && circular_reads_ == circular_before && spills.empty() &&
      range_array_cells_ + cells <= kBudgetCells) {
    range_array_cells_ += cells;
    range_arrays_.emplace(key, v);
  }
  return v;
}

bool PassHost::visit_range(std::size_t sheet, core::RangeRef range, RangeVisitor visit) {
  const model::Sheet* s = wb_.sheet(sheet);
  if (!s) return false;
  for (const auto& entry : s->cells.iter_range(range))
    if (entry.cell.has_formula()) (void)cell_value(sheet, entry.at.row, entry.at.col);
  if (range_has_spill(sheet, range)) return false;
  for (const auto& entry : s->cells.iter_range(range)) {
    const bool go_on = entry.cell.has_formula()
                           ? visit(cell_value(sheet, entry.at.row, entry.at.col))
                           : visit(entry.cell.value);
    if (!go_on) break;
  }
  return true;
}

std::optional<RunningTotal> PassHost::range_sum_parts(std::size_t sheet, core::RangeRef range) {
  if (iterative) return std::nullopt;
  const model::Sheet* s = wb_.sheet(sheet);
  if (!s) return std::nullopt;
  if (const SheetAreas* own = spill_index.sheet(sheet); own && !own->areas.empty())
    return std::nullopt;
  auto& memo = sum_parts_[SumKey{SheetCell::sheet_key(sheet), range.start.row, range.start.col,
                                 range.end.col}];
  if (const auto hit = memo.find(range.end.row); hit != memo.end()) return hit->second;
  RunningTotal total;
  std::uint32_t first = range.start.row;
  if (auto below = memo.lower_bound(range.end.row); below != memo.begin()) {
    --below;
    if (!below->second) {
      memo.emplace(range.end.row, std::nullopt);
      return std::nullopt;
    }
    total = *below->second;
    first = below->first + 1;
  }
  const core::RangeRef rest{{first, range.start.col}, range.end};
  auto record = [&](std::optional<RunningTotal> answer) {
    memo.emplace(range.end.row, answer);
    return answer;
  };
  bool spilled = false;
  stored_spill_in(s->spill_values, rest, [&](std::uint32_t, std::uint32_t, const Value&) {
    spilled = true;
    return false;
  });
  if (spilled) return record(std::nullopt);
  for (const auto& entry : s->cells.iter_range(rest)) {
    const Value& v = entry.cell.value;
    if (entry.cell.has_formula() || v.is_error()) return record(std::nullopt);
    if (!v.is_number()) continue;
    if (total.kept) total.sum += total.kept_number;
    total.kept = true;
    total.kept_number = v.as_number();
    if (total.count != UINT64_MAX) ++total.count;
  }
  return record(total);
}

std::optional<RangeSum> PassHost::range_sum(std::size_t sheet, core::RangeRef range) {
  const auto parts = range_sum_parts(sheet, range);
  if (!parts) return std::nullopt;
  return RangeSum{(parts->kept ? parts->kept_number : 0.0) + parts->sum, parts->count};
}

NonemptyBounds PassHost::range_nonempty_bounds(std::size_t sheet, core::RangeRef range) {
  const model::Sheet* s = wb_.sheet(sheet);
  if (iterative || !s || range_has_spill(sheet, range)) return {};
  // Every formula of the pass has either completed (in `results`) or not: together they are
  // the keys of the formula map.
  const std::uint64_t d = formulas_.size();
  const std::uint64_t cells = range.cell_count().value_or(UINT64_MAX);
  bool refuse_formulas = true;
  if (d < cells && d < s->cells.len()) {
    const std::uint32_t key = SheetCell::sheet_key(sheet);
    bool inside = false;
    auto test = [&](const SheetCell& c) {
      if (c.sheet == key && c.at.row >= range.start.row && c.at.row <= range.end.row &&
          c.at.col >= range.start.col && c.at.col <= range.end.col)
        inside = true;
    };
    formulas_.for_each([&](const SheetCell& c, const auto&) { test(c); });
    if (inside) return {};
    refuse_formulas = false;
  }
  NonemptyBounds out;
  bool found = false;
  for (const auto& entry : s->cells.iter_range(range)) {
    if (refuse_formulas && entry.cell.has_formula()) return {};
    if (entry.cell.value.is_empty()) continue;
    if (!found) {
      out.bounds = core::RangeRef::cell(entry.at);
      found = true;
      continue;
    }
    out.bounds.start.row = std::min(out.bounds.start.row, entry.at.row);
    out.bounds.start.col = std::min(out.bounds.start.col, entry.at.col);
    out.bounds.end.row = std::max(out.bounds.end.row, entry.at.row);
    out.bounds.end.col = std::max(out.bounds.end.col, entry.at.col);
  }
  out.kind = found ? NonemptyBounds::Kind::Bounds : NonemptyBounds::Kind::NoneNonempty;
  return out;
}

}  // namespace tabrix::calc
