#include "tabrix/engine/calc_link.hpp"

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

 private:
  calc::Calc calc_;
};

}  // namespace

std::unique_ptr<CalcState> new_calc_state() {
  return std::make_unique<DocCalc>();
}

}  // namespace tabrix::engine
