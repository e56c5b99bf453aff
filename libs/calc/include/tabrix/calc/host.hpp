#pragma once
// The evaluator's only way to the world outside the expression it evaluates.
//
// The same evaluator runs inside a recalculation pass (which computes formula cells on
// demand while they are read), under a probe that only collects external requests, and for
// a read-only snapshot of a workbook. Each of those is a `Host`. Only the first four
// operations are required; the rest answer from the stored workbook or decline, and every
// declining answer is safe because its callers fall back to reading cells. A host never
// fails: where it cannot answer it gives the neutral answer of the operation.
//
// A host serves one evaluator at a time on one thread.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/workbook_min.hpp"

namespace tabrix::model {
struct Workbook;
struct ExternalRequest;
}  // namespace tabrix::model

namespace tabrix::calc {

// A picture shown in a cell. Options are present for pictures made by an image formula and
// absent for pictures the user placed; only the former travel with formula results.
struct Picture {
  core::Shared<model::CellPicture> picture;
  std::optional<model::ImageOptions> options;
};

// The running total of the direct SUM, COUNT and AVERAGE: the last number is kept apart
// from the sum of the earlier ones so that the cancellation test can be made once, at the
// end. A host's cached sums answer in this same form.
struct RunningTotal {
  bool kept = false;
  double kept_number = 0;
  double sum = 0;
  std::uint64_t count = 0;  // saturates
};

struct RangeSum {
  double sum = 0;
  std::uint64_t count = 0;
};

// What a host knows cheaply about the non-empty cells of a rectangle.
struct NonemptyBounds {
  enum class Kind : std::uint8_t { Unknown, NoneNonempty, Bounds };
  Kind kind = Kind::Unknown;
  core::RangeRef bounds;  // Bounds only
};

// A borrowed callable `bool(const Value&)`: true to go on visiting. Lives no longer than
// the call it is handed to.
class RangeVisitor {
 public:
  template <class F>
  RangeVisitor(F& f) noexcept  // NOLINT: implicit on purpose, as a function reference
      : obj_(&f), call_([](void* o, const core::Value& v) { return (*static_cast<F*>(o))(v); }) {}
  bool operator()(const core::Value& v) const { return call_(obj_, v); }

 private:
  void* obj_;
  bool (*call_)(void*, const core::Value&);
};

class Host {
 public:
  virtual ~Host() = default;

  // --- required ---
  // The workbook, the same one for an evaluator's whole life.
  virtual const model::Workbook& workbook() const = 0;
  // The value the cell shows now (a formula's current result, a spilled element).
  virtual core::Value cell_value(std::size_t sheet, std::uint32_t row, std::uint32_t col) = 0;
  // Now as a date serial; the same throughout one pass.
  virtual double now_serial() = 0;
  // Uniform in [0, 1).
  virtual double random() = 0;

  // --- notes the evaluator leaves ---
  virtual void note_volatile() {}
  virtual void note_unavailable_cube() {}
  virtual void note_external(std::size_t sheet, std::uint32_t row, std::uint32_t col,
                             const model::ExternalRequest& request);
  virtual void note_picture(std::size_t sheet, std::uint32_t row, std::uint32_t col,
                            std::optional<Picture> picture);

  // --- reading, with answers from the stored workbook ---
  // The picture a cell shows. The stored workbook does not tell which pictures a formula
  // made, so stored pictures count as placed by the user (no options).
  virtual std::optional<Picture> picture(std::size_t sheet, std::uint32_t row, std::uint32_t col);
  virtual std::optional<core::RangeRef> spill_range(std::size_t sheet, std::uint32_t row,
                                                    std::uint32_t col);
  // rows x columns values of an ordered rectangle, row-major; empty where nothing is shown.
  virtual std::vector<core::Value> range_values(std::size_t sheet, core::RangeRef range);
  // The same values as one shared array value, when the host keeps large ranges that way so
  // that many formulas reading one range share it; nothing to have the caller build it from
  // `range_values`.
  virtual std::optional<core::Value> range_array(std::size_t sheet, core::RangeRef range);
  virtual NonemptyBounds range_nonempty_bounds(std::size_t sheet, core::RangeRef range);
  virtual std::optional<core::RangeRef> used_range(std::size_t sheet);
  // Hands the values of the stored cells of the rectangle, row-major, to `visit` until it
  // answers false; false when the host does not do this (the caller then reads the values).
  virtual bool visit_range(std::size_t sheet, core::RangeRef range, RangeVisitor visit);
  virtual std::optional<RangeSum> range_sum(std::size_t sheet, core::RangeRef range);
  virtual std::optional<RunningTotal> range_sum_parts(std::size_t sheet, core::RangeRef range);

  // --- native stack ---
  // The stack position of the host's own outermost evaluation when it is inside one, so
  // that nested evaluators share one budget; 0 when it is not. (Asked at the start of every
  // evaluation: a plain word returns in a register, an optional through memory.)
  virtual std::uintptr_t stack_top();
  virtual void stack_exhausted() {}
};

}  // namespace tabrix::calc
