#include "tabrix/engine/calc_link.hpp"

#include <algorithm>
#include <vector>

#include "tabrix/calc/recalc.hpp"

namespace tabrix::engine {
namespace {

// The recalculation engine's state behind the session's three calls.
class DocCalc final : public CalcState {
 public:
  std::unique_ptr<CalcState> clone() const override { return std::make_unique<DocCalc>(*this); }
  void rebuild(const model::Workbook& wb) override { calc_.rebuild(wb); }
  void recalc_all(model::Workbook& wb) override { calc_.recalc_all(wb); }
  void cells_changed(model::Workbook& wb, std::span<const ChangedCell> changed) override {
    std::vector<calc::SheetCell> cells;
    cells.reserve(changed.size());
    for (const ChangedCell& c : changed)
      cells.push_back(calc::SheetCell::of(c.sheet, c.row, c.col));
    calc_.cells_changed(wb, cells);
  }
  void carry_from(const CalcState& other) override {
    const auto* from = dynamic_cast<const DocCalc*>(&other);
    if (!from) return;
    const calc::Calc& o = from->calc_;
    calc_.fixed_now = o.fixed_now;
    calc_.circular = o.circular;
    calc_.rng_state = o.rng_state;
    calc_.evaluated = o.evaluated;
    calc_.threads = o.threads;
    calc_.spill_errors = o.spill_errors;
    calc_.last_workers = std::clamp<std::uint64_t>(o.last_workers, 1, 8);
  }

 private:
  calc::Calc calc_;
};

}  // namespace

std::unique_ptr<CalcState> new_calc_state() {
  return std::make_unique<DocCalc>();
}

}  // namespace tabrix::engine
