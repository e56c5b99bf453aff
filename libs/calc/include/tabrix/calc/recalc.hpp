#pragma once
// The calculation state of one document, and the recalculation that keeps its values right.
//
// `Calc` sits beside the document's workbook and remembers what recalculation needs between
// commands: the dependency graph, the circular references shown to the user, the cells
// showing #SPILL!, the worksheet random-number state, the worker-thread setting and the
// counters of the last run. It holds no spill index: each pass keeps its own.
//
// Every change ends in one of two entries: `recalc_all` after a structural change (rebuild
// the graph, drop every spill, recalculate every formula), or `cells_changed` with the
// cells an edit touched (update the graph, recalculate the dirty closure). Both end in
// `run`, which works in rounds of at most eight: a round evaluates its list in one pass
// (split over workers when the formulas allow it), writes the changed values, pictures and
// spills back and collects what those changes make dirty for the next round. A run that
// still has work after its eighth round, or that was cancelled, says so in its answer, so
// a caller never takes stale values for finished ones.
//
// `rebuild` alone serves a workbook whose values are already calculated (undo, redo, a
// restored state): it rebuilds the graph and the lists without evaluating.
//
// Everything runs on the calling thread except the parallel pass, whose workers all end
// before it returns; nothing is locked.

#include <cstddef>
#include <cstdint>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <set>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/calc/fx_map.hpp"
#include "tabrix/calc/graph.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/formula/expr.hpp"

namespace tabrix::model {
struct Workbook;
}

namespace tabrix::calc {

// (sheet index, row) → the columns of that row whose cell shows #SPILL!.
using SpillErrors = std::map<std::pair<std::uint64_t, std::uint32_t>, std::set<std::uint32_t>>;

// How a run ended.
enum class RunEnd : std::uint8_t {
  Complete,    // nothing left to recalculate
  RoundLimit,  // the eighth round left cells dirty; they keep their previous values
  Cancelled,   // the job's token was cancelled; the workbook is partly recalculated
};

inline constexpr std::uint64_t kInitialRngState = 0x9E3779B97F4A7C15ULL;
inline constexpr std::size_t kMaxRounds = 8;

class Calc {
 public:
  std::optional<double> fixed_now;
  std::vector<SheetCell> circular;
  Graph graph;
  std::uint64_t rng_state = kInitialRngState;
  std::uint64_t evaluated = 0;
  std::uint64_t threads = 0;  // 0 automatic, else 1..8 workers
  std::uint64_t last_workers = 1;
  SpillErrors spill_errors;

  // A deep copy: graph and lists are independent of this state's.
  Calc clone() const { return *this; }

  void rebuild(const model::Workbook& wb);
  RunEnd recalc_all(model::Workbook& wb);
  RunEnd cells_changed(model::Workbook& wb, std::span<const SheetCell> changed);
  RunEnd run(model::Workbook& wb, std::vector<SheetCell> cells);
  // The formula cells to recalculate for the seeds and areas, each once, in no order.
  std::vector<SheetCell> dirty_closure(
      const model::Workbook& wb, std::span<const SheetCell> seeds,
      std::span<const std::pair<std::uint32_t, core::RangeRef>> areas) const;

 private:
  void note_spill_error(SheetCell cell, bool is_spill);
};

// The current moment as a date serial, from the system clock in UTC.
double system_now_serial();

// Evaluates formula text as if written at the cell, against the stored workbook, writing
// nothing; text that does not parse gives #NAME?.
core::Value evaluate(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                     std::uint32_t col, std::string_view text);
core::Value evaluate_expr_at(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                             std::uint32_t col, const formula::Expr& expr, bool root);
// One row per visible defined name, in stored order: comment, name, refersTo, scope, value.
std::vector<nlohmann::json> name_list_rows(const model::Workbook& wb);
// The JSON form of a value in command results.
nlohmann::json value_json(const core::Value& v);

}  // namespace tabrix::calc
