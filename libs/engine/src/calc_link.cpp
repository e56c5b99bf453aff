#include "tabrix/engine/calc_link.hpp"

namespace tabrix::engine {
namespace {

// Keeps stored values as they are. Replaced by the recalculation engine's state once that
// is linked in; nothing else in the session changes then.
class InertCalc final : public CalcState {
 public:
  std::unique_ptr<CalcState> clone() const override { return std::make_unique<InertCalc>(*this); }
  void rebuild(const model::Workbook&) override {}
  void recalc_all(model::Workbook&) override {}
  void cells_changed(model::Workbook&, std::span<const ChangedCell>) override {}
};

}  // namespace

std::unique_ptr<CalcState> new_calc_state() {
  return std::make_unique<InertCalc>();
}

}  // namespace tabrix::engine
