#include <algorithm>
#include <cmath>

#include "tabrix/functions/tvm.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::financial::tvm {

using core::Value;

namespace {

using Args = std::span<const Arg>;

bool both_signs(std::span<const double> xs) noexcept {
  bool pos = false, neg = false;
  for (double x : xs) {
    pos = pos || x > 0;
    neg = neg || x < 0;
  }
  return pos && neg;
}

bool same_sign(double a, double b) noexcept {
  return a * b > 0;
}

// A date element: numbers truncated, numeric text read in the 1900 system.
std::expected<double, CellError> date_of(const Value& d) {
  if (d.is_number()) return std::trunc(d.as_number());
  if (d.is_error()) return std::unexpected(d.as_error());
  if (d.is_text()) {
    auto x = d.to_number();
    if (!x) return std::unexpected(CellError::Value);
    return std::trunc(*x);
  }
  return std::unexpected(CellError::Value);
}

}  // namespace

Num npv(Args args) {
  auto rate = util::num(args, 0);
  if (!rate) return rate;
  if (*rate == -1) return std::unexpected(CellError::Div0);
  double sum = 0;
  double divisor = 1;
  auto err = util::for_each_number(args.subspan(1), [&](double x) {
    divisor *= 1 + *rate;
    sum += x / divisor;
  });
  if (err) return std::unexpected(*err);
  return sum;
}

Num mirr(Args args) {
  auto flows = util::array_numbers(args[0]);
  if (!flows) return std::unexpected(flows.error());
  auto finance = util::num(args, 1);
  if (!finance) return finance;
  auto reinvest = util::num(args, 2);
  if (!reinvest) return reinvest;
  const std::size_t n = flows->size();
  if (n < 2) return std::unexpected(CellError::Div0);
  double p = 0, neg = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const double x = (*flows)[k];
    const auto e = static_cast<double>(k);
    if (x > 0) p += x / std::pow(1 + *reinvest, e);
    if (x < 0) neg += x / std::pow(1 + *finance, e);
  }
  if (neg == 0) return std::unexpected(CellError::Div0);
  const auto m = static_cast<double>(n - 1);
  return std::pow((-p * std::pow(1 + *reinvest, m)) / neg, 1 / m) - 1;
}

Num irr(Args args) {
  auto flows = util::array_numbers(args[0]);
  if (!flows) return std::unexpected(flows.error());
  auto guess = util::opt_num(args, 1, 0.1);
  if (!guess) return guess;
  if (*guess <= -1) return std::unexpected(CellError::Value);
  if (!both_signs(*flows)) return std::unexpected(CellError::Num);
  return irr_solve(*flows, *guess);
}

Num irr_solve(std::span<const double> flows, double guess) {
  // In v = 1/(1+rate) the present value is a polynomial, so Newton's step needs no powers
  // and one Horner pass gives the value, the slope and the size of the terms.
  double v = 1 / (1 + guess);
  for (int iter = 0; iter < 100; ++iter) {
    double p = 0, dp = 0, s = 0;
    for (std::size_t k = flows.size(); k-- > 0;) {
      dp = dp * v + p;
      p = p * v + flows[k];
      s = s * std::fabs(v) + std::fabs(flows[k]);
    }
    if (dp == 0) {
      if (p == 0) break;
      return std::unexpected(CellError::Num);
    }
    const double next = v - p / dp;
    if (!std::isfinite(next)) return std::unexpected(CellError::Num);
    if (std::fabs(next - v) < 1e-8 && std::isfinite(s) && std::fabs(p) <= 1e-12 * s) {
      v = next;
      if (!(v > 0)) return std::unexpected(CellError::Num);
      return 1 / v - 1;
    }
    v = next;
    if (iter == 99) return std::unexpected(CellError::Num);
  }
  if (!(v > 0)) return std::unexpected(CellError::Num);
  return 1 / v - 1;
}

std::expected<DatedFlows, CellError> dated_flows(const Arg& values, const Arg& dates,
                                                 bool lenient) {
  const util::ArrayRef va = util::as_array(values);
  const util::ArrayRef da = util::as_array(dates);
  const auto& vs = va->data();
  const auto& ds = da->data();
  if (vs.size() != ds.size()) return std::unexpected(CellError::Num);
  DatedFlows out;
  out.values.reserve(vs.size());
  out.dates.reserve(vs.size());
  for (std::size_t i = 0; i < vs.size(); ++i) {
    const Value& v = vs[i];
    const Value& d = ds[i];
    const bool first = i == 0;
    double value = 0;
    if (v.is_number()) {
      value = v.as_number();
    } else if (v.is_error()) {
      return std::unexpected(v.as_error());
    } else if (v.is_empty()) {
      if (!lenient) return std::unexpected(first ? CellError::Value : CellError::Num);
    } else {
      return std::unexpected(first || lenient ? CellError::Value : CellError::Num);
    }
    double date = 0;
    if (d.is_empty()) {
      if (!lenient) return std::unexpected(first ? CellError::Value : CellError::Num);
      if (value == 0) continue;  // a blank pair
      if (!first) return std::unexpected(CellError::Num);
    } else if (d.is_bool() || d.is_array()) {
      return std::unexpected(CellError::Value);
    } else {
      auto x = date_of(d);
      if (!x) return std::unexpected(x.error());
      date = *x;
    }
    out.values.push_back(value);
    out.dates.push_back(date);
  }
  if (out.values.empty()) return std::unexpected(CellError::Num);
  for (double d : out.dates) {
    if (d < 0 || (!lenient && d < out.dates.front())) return std::unexpected(CellError::Num);
  }
  return out;
}

Num xnpv(Args args) {
  auto rate = util::num(args, 0);
  if (!rate) return rate;
  if (*rate <= -1) return std::unexpected(CellError::Num);
  auto flows = dated_flows(args[1], args[2], false);
  if (!flows) return std::unexpected(flows.error());
  double sum = 0;
  const double d0 = flows->dates.front();
  for (std::size_t i = 0; i < flows->values.size(); ++i)
    sum += flows->values[i] / std::pow(1 + *rate, (flows->dates[i] - d0) / 365);
  return sum;
}

Num xirr(Args args) {
  auto flows = dated_flows(args[0], args[1], true);
  if (!flows) return std::unexpected(flows.error());
  double guess = 0.1;
  if (args.size() > 2) {
    if (args[2].value.is_bool()) return std::unexpected(CellError::Value);
    auto g = util::opt_num(args, 2, 0.1);
    if (!g) return g;
    if (util::given(args, 2)) guess = *g;
  }
  if (guess <= -1) return std::unexpected(CellError::Num);
  if (!both_signs(flows->values)) return std::unexpected(CellError::Num);
  XirrSolver solver(flows->values, flows->dates);
  auto r = solver.solve(guess);
  if (r && !std::isfinite(*r)) return std::unexpected(CellError::Num);
  return r;
}

// ---- XIRR's solver -------------------------------------------------------------------------

XirrSolver::XirrSolver(std::span<const double> values, std::span<const double> dates)
    : values_(values.begin(), values.end()) {
  exponents_.reserve(dates.size());
  for (double d : dates) exponents_.push_back((d - dates.front()) / 365);
  for (double v : values_) {
    if (v != 0) {
      f0_ = v;
      break;
    }
  }
  tolerance_ = std::fabs(f0_) * 2e-8;
}

Num XirrSolver::npv_at(double r) {
  if (++steps_ > 100) return std::unexpected(CellError::Num);
  if (1 + r == 0) return std::unexpected(CellError::Num);
  double sum = 0;
  for (std::size_t i = 0; i < values_.size(); ++i)
    sum += values_[i] / std::pow(1 + r, exponents_[i]);
  if (!std::isfinite(sum)) return std::unexpected(CellError::Num);
  return sum;
}

// Each search below walks away from a known point while the present value keeps its sign,
// then bisects the bracket it found. Values already known are passed along, never bought
// twice from the budget.

Num XirrSolver::solve(double guess) {
  double r = guess == 0 ? 1e-5 : guess;
  start_ = r;
  auto h = npv_at(r);
  if (!h) return h;
  start_value_ = *h;
  if (r > 0 && f0_ * *h < 0) {
    double hr = *h;
    for (;;) {
      const double r2 = 2 * r;
      auto h2 = npv_at(r2);
      if (!h2) return h2;
      if (!same_sign(*h2, hr)) return bisect(r, hr, r2, *h2);
      r = r2;
      hr = *h2;
    }
  }
  if (r > 0) {
    double h0 = 0;
    if (++steps_ > 100) return std::unexpected(CellError::Num);
    for (double v : values_) h0 += v;
    if (!std::isfinite(h0)) return std::unexpected(CellError::Num);
    if (same_sign(*h, h0)) {
      if (std::fabs(*h) < std::fabs(h0)) return halve(r, *h);
      return negative_side(r, *h);
    }
    return bisect(r, *h, 0, h0);
  }
  if (f0_ * *h < 0) return halve(r, *h);
  double hr = *h;
  for (;;) {
    const double r2 = (r - 1) / 2;
    auto h2 = npv_at(r2);
    if (!h2) return h2;
    if (!same_sign(*h2, hr)) return bisect(r, hr, r2, *h2);
    r = r2;
    hr = *h2;
  }
}

Num XirrSolver::halve(double r, double hr) {
  for (;;) {
    const double r2 = r / 2;
    auto h2 = npv_at(r2);
    if (!h2) return h2;
    if (!same_sign(*h2, hr)) return bisect(r, hr, r2, *h2);
    if ((std::fabs(r2) + 0.5) * 1e-8 > std::fabs(r / 2)) {
      // The rate has shrunk to nothing without a change of sign.
      if (r2 < 0) return std::unexpected(CellError::Num);
      return negative_side(start_, start_value_);
    }
    r = r2;
    hr = *h2;
  }
}

Num XirrSolver::negative_side(double r, double hr) {
  auto hm = npv_at(-r);
  if (!hm) return hm;
  if (!same_sign(hr, *hm)) return bisect(r, hr, -r, *hm);
  double cur = -r, hcur = *hm;
  for (;;) {
    const double r2 = (cur - 1) / 2;
    auto h2 = npv_at(r2);
    if (!h2) return h2;
    if (!same_sign(*h2, hcur)) return bisect(cur, hcur, r2, *h2);
    cur = r2;
    hcur = *h2;
  }
}

Num XirrSolver::bisect(double a, double fa, double b, double fb) {
  double lo = a, hi = b, flo = fa;
  if (b < a) {
    lo = b;
    hi = a;
    flo = fb;
  }
  for (;;) {
    const double half = (hi - lo) / 2;
    const double mid = hi - half;
    auto fm = npv_at(mid);
    if (!fm) return fm;
    if (half < (std::fabs(mid) + 0.5) * 1e-8 && std::fabs(*fm) < tolerance_) return mid;
    if (same_sign(*fm, flo)) {
      lo = mid;
      flo = *fm;
    } else {
      hi = mid;
    }
  }
}

}  // namespace tabrix::functions::financial::tvm
