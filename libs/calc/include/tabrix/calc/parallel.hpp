#pragma once
// One recalculation pass split over worker threads, when the formulas allow it.
//
// Tried only for 2,048 to 1,000,000 formulas in a workbook without iteration, volatile
// formulas or stored spills, and only when every formula uses plain references and a fixed
// list of functions that neither spill, nor make pictures, nor read anything but their
// arguments. The formulas are grouped so that no group reads another (union-find over the
// graph's dependents), groups go largest first to the least loaded worker, and no worker may
// hold more than fifteen sixteenths of the work. Each worker has its own pass host over the
// shared, read-only workbook. A worker that meets a spill, a picture or a circular
// reference, is cancelled, or fails in any way (allocation included) ends the attempt: the
// caller then runs the serial pass, which handles all of those.

#include <cstddef>
#include <optional>
#include <vector>

#include "tabrix/calc/pass_host.hpp"

namespace tabrix::model {
struct Workbook;
}

namespace tabrix::calc {

class Calc;

namespace parallel {

inline constexpr std::size_t kMinFormulas = 2048;
inline constexpr std::size_t kMaxFormulas = 1'000'000;

struct Outcome {
  FxMap<SheetCell, core::Value> results;
  std::size_t workers = 0;
};

// Whether a formula may be evaluated on a worker.
bool pure(const formula::Expr& expr);

std::optional<Outcome> calculate(const Calc& state, const model::Workbook& wb,
                                 const FormulaMap& formulas, const std::vector<SheetCell>& order,
                                 double now);

}  // namespace parallel
}  // namespace tabrix::calc
