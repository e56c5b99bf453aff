#pragma once
// The evaluator of one formula for one cell.
//
// An `Evaluator` is short-lived: a host builds one per evaluation, asks for the root's
// value and drops it. It reads the workbook only through its `Host`, so recalculation, a
// probe and a snapshot share the same code. Errors are values throughout; the evaluator
// never throws to its caller (an allocation failure inside an evaluation becomes #NUM!).
//
// Nesting is bounded twice, stack first: a guarded evaluation is refused (#NUM!) when the
// native stack has moved more than `kStackBudget` bytes from where the outermost one began
// (or less, on a thread whose stack cannot hold that much), or when `kMaxDepth` guarded
// evaluations are already under way. Long left-leaning operator chains (A1+A2+...+A4000)
// are walked in a loop and cost one level, not one per operator.
//
// Fields are public, in the order of the record: the evaluator-bound functions work on
// them directly (locals for LET and LAMBDA, the position for ROW and COLUMN).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tabrix/calc/host.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/formula/expr.hpp"
#include "tabrix/model/defined_names.hpp"

namespace tabrix::calc {

using core::CellError;
using core::Value;
using formula::Expr;

// One rectangle of a reference: corners ordered, with the index of its sheet.
using Area = model::Area;

inline constexpr std::size_t kMaxDepth = 400;
inline constexpr std::uintptr_t kStackBudget = 917'504;
// No array the evaluator builds or reads from one area is larger.
inline constexpr std::uint64_t kMaxArrayCells = 16'000'000;
inline constexpr std::uint64_t kLambdaCallBudget = 16'000'000;

struct Lambda;

// An evaluated operand: a picture, a value, a reference (areas in order) or a lambda.
class Ev {
 public:
  using Areas = std::vector<Area>;
  using LambdaRef = core::Shared<Lambda>;
  using Node = std::variant<Picture, Value, Areas, LambdaRef>;

  Ev() noexcept : node(Value()) {}
  Ev(Value v) noexcept : node(std::move(v)) {}  // NOLINT: a value is an operand
  static Ev error(CellError e) noexcept { return Ev(Value::error(e)); }
  static Ev areas(Areas a) {
    Ev ev;
    ev.node.emplace<Areas>(std::move(a));
    return ev;
  }
  static Ev area(Area a) { return areas(Areas{a}); }
  static Ev picture(Picture p) {
    Ev ev;
    ev.node.emplace<Picture>(std::move(p));
    return ev;
  }
  static Ev lambda(LambdaRef l) {
    Ev ev;
    ev.node.emplace<LambdaRef>(std::move(l));
    return ev;
  }

  const Value* as_value() const noexcept { return std::get_if<Value>(&node); }
  Value* as_value() noexcept { return std::get_if<Value>(&node); }
  const Areas* as_areas() const noexcept { return std::get_if<Areas>(&node); }
  const Picture* as_picture() const noexcept { return std::get_if<Picture>(&node); }
  const Lambda* as_lambda() const noexcept {
    const auto* l = std::get_if<LambdaRef>(&node);
    return l ? l->get() : nullptr;
  }
  const LambdaRef* lambda_ref() const noexcept { return std::get_if<LambdaRef>(&node); }
  // The error this operand holds, if it is an error value.
  std::optional<CellError> error_value() const noexcept {
    const Value* v = as_value();
    if (v && v->is_error()) return v->as_error();
    return std::nullopt;
  }

  Node node;
};

// A local name binding of LET or LAMBDA.
using Local = std::pair<std::string, Ev>;

// A formula lambda, shared and immutable: parameters, the bindings in scope where it was
// written, and its body.
struct Lambda {
  std::vector<std::string> params;
  std::vector<Local> captured;
  Expr body;
};

class Evaluator {
 public:
  // The LET and LAMBDA bindings in scope, innermost last.
  std::vector<Local> locals;
  Host& host;
  std::size_t sheet;  // the current sheet; a defined name of a sheet switches it
  std::uint32_t row;  // the formula cell
  std::uint32_t col;
  std::size_t depth = 0;
  std::size_t lambda_depth = 0;
  std::uintptr_t stack_base = 0;
  std::uint64_t lambda_budget = kLambdaCallBudget;
  bool implicit_intersection = false;
  // Bytes the native stack may grow from `stack_base`; set with it. A child evaluator that
  // continues this one's evaluation copies both.
  std::uintptr_t stack_limit = kStackBudget;

  Evaluator(Host& h, std::size_t sheet_index, std::uint32_t formula_row,
            std::uint32_t formula_col) noexcept
      : host(h), sheet(sheet_index), row(formula_row), col(formula_col) {}
  Evaluator(const Evaluator&) = delete;
  Evaluator& operator=(const Evaluator&) = delete;

  // --- evaluation ---
  // One expression under the nesting guard.
  Ev eval(const Expr& e);
  // One node; only ever called inside the nesting guard.
  Ev eval_inner(const Expr& e);
  // Guarded evaluation, implicit intersection when the flag is set, dereference, and the
  // root's picture note.
  Value value(const Expr& e);
  // The entry for a formula's root: a root addition or subtraction is snapped.
  Value value_root(const Expr& e);
  Value deref(const Ev& ev);
  // A function argument as an operand: the same as `eval`.
  Ev arg_ev(const Expr& e) { return eval(e); }
  // A numeric argument; `dflt` for an index past the list or a missing argument.
  std::expected<double, CellError> arg_num(std::span<const Expr> args, std::size_t i, double dflt);
  // Runs `f()` (giving an `Ev`) as one guarded evaluation. Refused, or out of memory
  // inside: #NUM!, and `*failed` (when given) is set.
  template <class F>
  Ev guarded(F&& f, bool* failed = nullptr);

  // --- references and names ---
  std::expected<Ev::Areas, CellError> reference_areas(const formula::Reference& ref);
  Ev structured(const formula::StructRef& ref);
  Ev name(std::string_view text);
  Value area_value(const Area& area);
  Ev intersect(Ev ev);
  // The value of a reference operand whose every area is read in order and joined into one
  // row (a registry argument given several areas).
  Value areas_row(const Ev::Areas& areas);

  // --- calls ---
  Ev call(std::string_view name, std::span<const Expr> args);
  // Evaluator-bound functions first, the registry for every other name.
  Ev call_inner(std::string_view name, std::span<const Expr> args);
  Ev builtin(std::string_view name, std::span<const Expr> args);
  // SUM (0), COUNT (1), AVERAGE (2) folded through the host's sums.
  Ev aggregate(int kind, std::span<const Expr> args);
  std::optional<CellError> aggregate_area(int kind, const Area& area, RunningTotal& total);
  std::optional<CellError> aggregate_value(int kind, const Value& v, bool from_reference,
                                           RunningTotal& total);

  // --- lambdas ---
  Ev apply_lambda(const Ev::LambdaRef& lambda, std::span<const Expr> args);
  Ev call_lambda_values(const Ev::LambdaRef& lambda, std::vector<Ev> values);

  // --- trimmed references ---
  Ev trim_ref(formula::TrimMode mode, const Expr& operand);

  // Whether a guarded step may begin now; on success depth is one higher and the caller
  // must call `leave`. Public for the evaluator-bound functions' own guarded steps.
  bool enter() {
    const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    if (depth == 0) return enter_outermost(here);
    return enter_at(here);
  }
  void leave() noexcept { --depth; }
  // Leaves a guarded step on every way out of a scope; made once `enter` succeeded.
  class Leave {
   public:
    explicit Leave(Evaluator& ev) noexcept : ev_(ev) {}
    Leave(const Leave&) = delete;
    Leave& operator=(const Leave&) = delete;
    ~Leave() { ev_.leave(); }

   private:
    Evaluator& ev_;
  };

 private:
  Value chain(const Expr& e);
  Ev unary(const Expr::Unary& u);
  Ev reference_op(formula::BinOp op, const Expr& left, const Expr& right);
  Ev at(const Expr& operand);
  Ev spill(const Expr& operand);
  Ev array_literal(const Expr::Array& a);
  Ev invoke(const Expr::Invoke& inv);
  Value value_slow(const Expr& e, bool root);
  bool enter_outermost(std::uintptr_t here);
  bool within_stack(std::uintptr_t here) const noexcept {
    return (here > stack_base ? here - stack_base : stack_base - here) <= stack_limit;
  }
  bool enter_at(std::uintptr_t here) {
    if (!within_stack(here)) {
      host.stack_exhausted();
      return false;
    }
    if (depth >= kMaxDepth) return false;
    ++depth;
    return true;
  }
  // The cell implicit intersection picks (its sheet and position), or the error.
  std::expected<std::pair<std::size_t, core::CellRef>, CellError> intersect_cell(
      const Ev::Areas& areas) const noexcept;
};

template <class F>
Ev Evaluator::guarded(F&& f, bool* failed) {
  if (!enter()) {
    if (failed) *failed = true;
    return Ev::error(CellError::Num);
  }
  const Leave leave_on_exit(*this);
  try {
    return f();
  } catch (const std::bad_alloc&) {
    if (failed) *failed = true;
    return Ev::error(CellError::Num);
  }
}

}  // namespace tabrix::calc
