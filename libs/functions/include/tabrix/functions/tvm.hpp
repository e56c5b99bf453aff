#pragma once
// The time value of money: annuities (a constant rate and payment per period) and cash
// flows (periodic or dated) with their rate solvers.
//
// Sign convention: money paid out is negative, money received positive, so for rate != 0
//   pv (1+rate)^nper + pmt (1 + rate type) ((1+rate)^nper - 1) / rate + fv = 0.
// `type` is 0 (payments at the end of each period) or 1 (at the start); callers map every
// non-zero type to 1.
//
// The solvers have fixed budgets: RATE at most 202 evaluations, IRR 100 Newton steps,
// XIRR 100 present-value evaluations in all, whatever path it takes.

#include <cstddef>
#include <expected>
#include <span>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::financial::tvm {

using core::CellError;
using Num = std::expected<double, CellError>;

// The payment; NaN for rate <= -1. Powers go through log1p and expm1, so rates near 0 and
// long terms keep their digits.
double pmt_calc(double rate, double nper, double pv, double fv, double type) noexcept;
// The interest part of payment `per`.
double ipmt_calc(double rate, double per, double nper, double pv, double fv, double type) noexcept;

// The worksheet functions of the same names, of their evaluated arguments.
Num pv(std::span<const Arg> args);
Num fv(std::span<const Arg> args);
Num pmt(std::span<const Arg> args);
Num ipmt(std::span<const Arg> args);
Num ppmt(std::span<const Arg> args);
Num nper(std::span<const Arg> args);
Num rate(std::span<const Arg> args);
Num ispmt(std::span<const Arg> args);
Num pduration(std::span<const Arg> args);
Num rri(std::span<const Arg> args);
Num effect(std::span<const Arg> args);
Num nominal(std::span<const Arg> args);
Num fvschedule(std::span<const Arg> args);
// CUMPRINC with `principal`, CUMIPMT without.
Num cumulative(std::span<const Arg> args, bool principal);

// The secant solver behind RATE.
Num rate_solve(double nper, double pmt, double pv, double fv, double type, double guess);

// ---- cash flows ---------------------------------------------------------------------------

Num npv(std::span<const Arg> args);
Num xnpv(std::span<const Arg> args);
Num irr(std::span<const Arg> args);
Num xirr(std::span<const Arg> args);
Num mirr(std::span<const Arg> args);

// Newton's method on the discount factor v = 1/(1+rate), from v = 1/(1+guess).
Num irr_solve(std::span<const double> flows, double guess);

// Values with whole-day dates, paired in row-major order. The strict form (XNPV) refuses
// blanks and dates before the first; the lenient form (XIRR) skips a blank pair.
struct DatedFlows {
  std::vector<double> values;
  std::vector<double> dates;
};
std::expected<DatedFlows, CellError> dated_flows(const Arg& values, const Arg& dates, bool lenient);

// XIRR's bracketing solver. Every present value at a new rate costs one step of a budget
// of 100 shared by all its paths; the count is kept for callers that check it.
class XirrSolver {
 public:
  XirrSolver(std::span<const double> values, std::span<const double> dates);
  Num solve(double guess);
  std::size_t steps() const noexcept { return steps_; }

 private:
  Num npv_at(double r);
  // Each takes the present value already known at its rate.
  Num halve(double r, double hr);
  Num negative_side(double r, double hr);
  Num bisect(double a, double fa, double b, double fb);

  std::vector<double> values_;
  std::vector<double> exponents_;
  double f0_ = 0;
  double tolerance_ = 0;
  double start_ = 0;
  double start_value_ = 0;
  std::size_t steps_ = 0;
};

}  // namespace tabrix::functions::financial::tvm
