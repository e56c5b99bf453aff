#pragma once
// The evaluation host of one recalculation pass.
//
// A pass is handed a set of formula cells (the formulas of the pass) and evaluates them in
// dependency order without sorting anything first: the caller asks for each formula in
// turn, and whenever a formula reads another formula of the pass that has no value yet,
// that one is evaluated first, on demand, by a nested evaluation. Every result is cached,
// so each formula is evaluated to completion at most once (iteration over circular
// references excepted).
//
// Native recursion is bounded: at most 64 evaluations are nested. The read that would start
// the 65th (or a nested evaluation that runs out of native stack) sets a deferral: the whole
// chain under way gives up (its values, #CALC!, are never recorded), the deepest cell is
// evaluated from an explicit work stack on the heap, and the abandoned chain is evaluated
// again once what it needs is known. A chain of a million formulas therefore costs heap, not
// stack.
//
// Cells other than the formulas of the pass read as stored. The host places the spills of
// array results (blocking those that would cover something, see spill.hpp), reports
// circular reads, iterates circular references when asked (`iterate_loops`) and answers the
// evaluator's range reads with fast paths that see the pass's own results and spills.
//
// One host serves one thread; the workbook and the formula map are only read.

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <tuple>
#include <vector>

#include "tabrix/calc/fx_map.hpp"
#include "tabrix/calc/host.hpp"
#include "tabrix/calc/spill_index.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/formula/expr.hpp"

namespace tabrix::model {
struct Workbook;
struct Sheet;
}  // namespace tabrix::model

namespace tabrix::calc {

using FormulaMap = FxMap<SheetCell, core::Shared<formula::Expr>>;

// At most this many evaluations are nested; deeper chains continue from the work stack.
inline constexpr std::size_t kMaxNestedEvaluations = 64;

class PassHost final : public Host {
 public:
  PassHost(const model::Workbook& wb, const FormulaMap& formulas, std::uint64_t& random_state,
           double now);

  // Evaluates one formula of the pass, and whatever it needs, to completion.
  void calculate(SheetCell cell);
  // The value of the cell as this pass sees it, evaluating a formula of the pass on demand.
  core::Value compute(SheetCell cell);
  // Repeats the loop readers until the loop cells settle or the pass limit is reached;
  // returns the number of passes, the ordinary one included.
  std::uint32_t iterate_loops(const std::vector<SheetCell>& order, std::uint32_t max_iterations,
                              double max_change);
  // Whether a spill of this pass or a stored spilled value meets the range.
  bool range_has_spill(std::size_t sheet, core::RangeRef range);

  // --- Host ---
  const model::Workbook& workbook() const override { return wb_; }
  core::Value cell_value(std::size_t sheet, std::uint32_t row, std::uint32_t col) override;
  double now_serial() override { return now_; }
  double random() override;
  void note_unavailable_cube() override { keep_stored_ = true; }
  void note_picture(std::size_t sheet, std::uint32_t row, std::uint32_t col,
                    std::optional<Picture> picture) override;
  std::optional<Picture> picture(std::size_t sheet, std::uint32_t row, std::uint32_t col) override;
  std::optional<core::RangeRef> spill_range(std::size_t sheet, std::uint32_t row,
                                            std::uint32_t col) override;
  std::vector<core::Value> range_values(std::size_t sheet, core::RangeRef range) override;
  std::optional<core::Value> range_array(std::size_t sheet, core::RangeRef range) override;
  NonemptyBounds range_nonempty_bounds(std::size_t sheet, core::RangeRef range) override;
  std::optional<core::RangeRef> used_range(std::size_t sheet) override;
  bool visit_range(std::size_t sheet, core::RangeRef range, RangeVisitor visit) override;
  std::optional<RangeSum> range_sum(std::size_t sheet, core::RangeRef range) override;
  std::optional<RunningTotal> range_sum_parts(std::size_t sheet, core::RangeRef range) override;
  std::uintptr_t stack_top() override { return depth_ >= 2 ? stack_mark_ : 0; }
  void stack_exhausted() override { out_of_stack_ = true; }

  // --- Outputs, taken by the caller after the pass ---
  bool iterative = false;
  FxMap<SheetCell, core::Value> results;
  FxMap<SheetCell, core::Value> spills;  // anchor → its array value
  FxMap<SheetCell, Picture> pictures;
  std::vector<SheetCell> circular_cells;
  FxSet<SheetCell> spill_conflicts;
  SpillIndex spill_index;
  // Iteration over circular references.
  FxSet<SheetCell> loop_cells;
  FxSet<SheetCell> loop_readers;

  const FormulaMap& formulas() const noexcept { return formulas_; }

 private:
  core::Value stored_value(SheetCell cell) const;
  core::Value circular_read(SheetCell cell);
  // A loop cell's value from the previous iteration; empty and #CIRC! read as 0.
  core::Value previous_value(SheetCell cell) const;
  core::Value spilled_value(SheetCell cell);
  core::Value shape(SheetCell cell, const formula::Expr& expr, core::Value v);

  const model::Workbook& wb_;
  const FormulaMap& formulas_;
  std::uint64_t& random_state_;
  double now_;

  // The formulas not yet evaluated are those of `formulas_` without a result: no set of
  // their own, which would cost two hash writes per formula.
  FxSet<SheetCell> in_progress_;
  FxSet<SheetCell> waiting_;
  std::size_t depth_ = 0;
  std::uintptr_t stack_mark_ = 0;
  bool out_of_stack_ = false;
  bool deferred_ = false;
  SheetCell deferred_cell_;
  std::vector<SheetCell> abandoned_;
  std::vector<SheetCell> needed_;
  FxSet<SheetCell> circular_seen_;
  FxMap<std::uint64_t, std::optional<core::RangeRef>> used_ranges_;
  struct SumKey {
    std::uint32_t sheet, first_row, first_col, last_col;
    friend bool operator<(const SumKey& a, const SumKey& b) noexcept {
      return std::tie(a.sheet, a.first_row, a.first_col, a.last_col) <
             std::tie(b.sheet, b.first_row, b.first_col, b.last_col);
    }
  };
  std::map<SumKey, std::map<std::uint32_t, std::optional<RunningTotal>>> sum_parts_;
  // Large ranges already read in this pass, shared by every later reader. Kept only while
  // the pass has no spills and does not iterate (nothing can change inside a range once its
  // formulas are evaluated), and only for reads that met no deferral or circular read.
  std::map<std::pair<std::uint32_t, core::RangeRef>, core::Value> range_arrays_;
  std::uint64_t range_array_cells_ = 0;
  std::uint64_t circular_reads_ = 0;
  std::vector<SheetCell> iteration_stack_;
  FxMap<SheetCell, core::Value> iteration_values_;
  bool read_loop_ = false;
  bool keep_stored_ = false;
  std::vector<core::CellRef> scratch_;
  // The work stack of `calculate`: a cell and the abandoned cells it holds back.
  struct Frame {
    SheetCell cell;
    std::vector<SheetCell> held;
  };
  std::vector<Frame> work_;
};

}  // namespace tabrix::calc
