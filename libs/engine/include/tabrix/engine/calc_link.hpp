#pragma once
// The recalculation state a document keeps beside its workbook, seen through the three
// calls the session makes: rebuild the graph from stored values (after undo or a restore),
// recalculate everything, and recalculate after a list of changed cells.
//
// The session never looks inside; it asks `new_calc_state` for a fresh one, which holds the
// recalculation engine's state. The indirection keeps the engine's headers out of every
// file that includes a document state.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace tabrix::model {
struct Workbook;
}

namespace tabrix::engine {

struct ChangedCell {
  std::size_t sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;

  friend bool operator==(const ChangedCell&, const ChangedCell&) = default;
  friend auto operator<=>(const ChangedCell&, const ChangedCell&) = default;
};

class CalcState {
 public:
  virtual ~CalcState() = default;
  virtual std::unique_ptr<CalcState> clone() const = 0;
  virtual void rebuild(const model::Workbook& wb) = 0;
  virtual void recalc_all(model::Workbook& wb) = 0;
  virtual void cells_changed(model::Workbook& wb, std::span<const ChangedCell> changed) = 0;
  // Takes what a recalculation elsewhere left besides its dependency graph (circular cells,
  // spill errors, the random state, counters), so a document recalculated away from the
  // interface is admitted with a rebuilt graph and no second evaluation.
  virtual void carry_from(const CalcState& other) = 0;
};

// A new, empty state.
std::unique_ptr<CalcState> new_calc_state();

// A copyable holder, so that a document state copies like a value.
class CalcHandle {
 public:
  CalcHandle() : state_(new_calc_state()) {}
  explicit CalcHandle(std::unique_ptr<CalcState> state) : state_(std::move(state)) {}
  CalcHandle(const CalcHandle& o) : state_(o.state_->clone()) {}
  CalcHandle(CalcHandle&&) noexcept = default;
  CalcHandle& operator=(const CalcHandle& o) {
    if (this != &o) state_ = o.state_->clone();
    return *this;
  }
  CalcHandle& operator=(CalcHandle&&) noexcept = default;

  CalcState& operator*() const noexcept { return *state_; }
  CalcState* operator->() const noexcept { return state_.get(); }

 private:
  std::unique_ptr<CalcState> state_;
};

}  // namespace tabrix::engine
