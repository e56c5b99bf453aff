#include "tabrix/functions/tvm.hpp"

#include <cfloat>
#include <cmath>

#include "tabrix/core/task.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::financial::tvm {

namespace {

using Args = std::span<const Arg>;

// Payment timing: exactly 0 is the end of the period, anything else the start.
double timing(double type) noexcept {
  return type == 0 ? 0.0 : 1.0;
}

// Reads the arguments at the given positions in order; optional ones past the end take
// their defaults. The first error wins.
template <std::size_t N>
std::expected<std::array<double, N>, CellError> read(Args args, std::size_t required,
                                                     const std::array<double, N>& dflt) {
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    auto x = i < required ? util::num(args, i) : util::opt_num(args, i, dflt[i]);
    if (!x) return std::unexpected(x.error());
    out[i] = *x;
  }
  return out;
}

}  // namespace

double pmt_calc(double rate, double nper, double pv, double fv, double type) noexcept {
  const double s = fv + pv;
  if (rate == 0) return -s / nper;
  if (rate <= -1) return NAN;
  const double l = std::log1p(rate);
  const double g = std::expm1(nper * l);
  const double k = 1 + rate * type;
  // One quantity, -rate (pv (1+rate)^n + fv) / (k ((1+rate)^n - 1)), written three ways so
  // that no branch subtracts nearly equal numbers.
  if (g > 0) return -(rate / g * s + rate * pv) / k;
  if (g > -0.5) return -rate * (g * pv + s) / (k * g);
  return -rate * (fv + pv * std::exp(nper * l)) / (k * g);
}

double ipmt_calc(double rate, double per, double nper, double pv, double fv, double type) noexcept {
  if (per == 1 && type == 1) return 0;
  if (rate == 0) return 0;
  const double p = pmt_calc(rate, nper, pv, fv, type);
  const double b = std::pow(1 + rate, per - 1);
  double interest = -((b - 1) * (1 + rate * type) * p / rate + pv * b) * rate;
  if (type == 1) interest /= 1 + rate;
  return interest;
}

Num fv(Args args) {
  auto a = read<5>(args, 3, {0, 0, 0, 0, 0});
  if (!a) return std::unexpected(a.error());
  const auto [rate, n, pmt, pv, type_arg] = *a;
  const double type = timing(type_arg);
  if (rate == 0) return -(n * pmt + pv);
  const double f = std::pow(1 + rate, n);
  return -(pmt * (1 + rate * type) * (f - 1) / rate + pv * f);
}

Num pv(Args args) {
  auto a = read<5>(args, 3, {0, 0, 0, 0, 0});
  if (!a) return std::unexpected(a.error());
  const auto [rate, n, pmt, fv, type_arg] = *a;
  const double type = timing(type_arg);
  if (rate == 0) return -(n * pmt + fv);
  const double f = std::pow(1 + rate, n);
  return -(fv + pmt * (1 + rate * type) * (f - 1) / rate) / f;
}

Num pmt(Args args) {
  auto a = read<5>(args, 3, {0, 0, 0, 0, 0});
  if (!a) return std::unexpected(a.error());
  const auto [rate, n, pv, fv, type] = *a;
  if (n == 0) return std::unexpected(CellError::Num);
  return pmt_calc(rate, n, pv, fv, timing(type));
}

namespace {

std::expected<std::array<double, 6>, CellError> period_args(Args args) {
  auto a = read<6>(args, 4, {0, 0, 0, 0, 0, 0});
  if (!a) return a;
  const double per = (*a)[1], n = (*a)[2];
  if (n == 0 || per < 1 || per > n) return std::unexpected(CellError::Num);
  (*a)[5] = timing((*a)[5]);
  return a;
}

}  // namespace

Num ipmt(Args args) {
  auto a = period_args(args);
  if (!a) return std::unexpected(a.error());
  const auto [rate, per, n, pv, fv, type] = *a;
  return ipmt_calc(rate, per, n, pv, fv, type);
}

Num ppmt(Args args) {
  auto a = period_args(args);
  if (!a) return std::unexpected(a.error());
  const auto [rate, per, n, pv, fv, type] = *a;
  return pmt_calc(rate, n, pv, fv, type) - ipmt_calc(rate, per, n, pv, fv, type);
}

Num nper(Args args) {
  auto a = read<5>(args, 3, {0, 0, 0, 0, 0});
  if (!a) return std::unexpected(a.error());
  const auto [rate, pmt, pv, fv, type_arg] = *a;
  const double type = timing(type_arg);
  if (rate == 0) {
    if (pmt == 0) return std::unexpected(CellError::Num);
    return -(pv + fv) / pmt;
  }
  const double c = pmt * (1 + rate * type);
  const double d = pv * rate + c;
  if (d == 0 || rate <= -1) return std::unexpected(CellError::Num);
  const double q = (c - fv * rate) / d;
  if (q <= 0) return std::unexpected(CellError::Num);
  return std::log(q) / std::log(1 + rate);
}

Num rate(Args args) {
  auto a = read<6>(args, 3, {0, 0, 0, 0, 0, 0.1});
  if (!a) return std::unexpected(a.error());
  const auto [n, pmt, pv, fv, type, guess] = *a;
  if (n <= 0) return std::unexpected(CellError::Num);
  if (guess <= -1) return std::unexpected(CellError::Value);
  return rate_solve(n, pmt, pv, fv, timing(type), guess);
}

Num rate_solve(double n, double pmt, double pv, double fv, double type, double guess) {
  auto f = [&](double x) {
    if (x == 0) return pv + pmt * n + fv;
    const double g = std::pow(1 + x, n);
    return pv * g + pmt * (1 / x + type) * (g - 1) + fv;
  };
  auto scale = [&](double x) {
    if (x == 0) return std::fabs(pmt * n) + std::fabs(pv) + std::fabs(fv);
    const double g = std::pow(1 + x, n);
    return std::fabs(pmt * (1 / x + type) * (g - 1)) + std::fabs(pv * g) + std::fabs(fv);
  };
  // Exact: the step is tiny and the residual small, absolutely or against the terms that
  // cancelled to produce it.
  auto converged = [&](double next, double x, double fn) {
    return std::fabs(next - x) < 1e-7 &&
           (std::fabs(fn) < 1e-7 || std::fabs(fn) <= 1e-12 * scale(next));
  };
  auto answer = [](double x, double margin) -> Num {
    if (x - margin > -1) return x;
    return std::unexpected(CellError::Num);
  };
  double x0 = guess;
  double f0 = f(x0);
  if (!std::isfinite(f0)) return std::unexpected(CellError::Num);
  double x1 = f0 < 0 ? x0 + 0.001 : x0 - 0.001;
  double f1 = f(x1);
  if (!std::isfinite(f1)) return std::unexpected(CellError::Num);
  for (int step = 1; step <= 200; ++step) {
    double num = f1 * (x1 - x0);
    double den = f1 - f0;
    if (std::fabs(num) < DBL_MIN) num = 0;
    if (std::fabs(den) < DBL_MIN) den = 0;
    if (den == 0) {
      if (converged(x1, x0, f1)) return answer(x1, 1e-7);
      return std::unexpected(CellError::Num);
    }
    const double x2 = x1 - num / den;
    const double f2 = f(x2);
    if (!std::isfinite(x2) || !std::isfinite(f2)) return std::unexpected(CellError::Num);
    if (converged(x2, x1, f2)) return answer(x2, 1e-7);
    if (step == 200) {
      // The last step gets a relaxed test rather than throwing a near answer away.
      if (std::fabs(x2 - x1) < 1e-4 && std::fabs(f2) < 1e-4) return answer(x2, 1e-4);
      return std::unexpected(CellError::Num);
    }
    x0 = x1;
    f0 = f1;
    x1 = x2;
    f1 = f2;
  }
  return std::unexpected(CellError::Num);
}

Num cumulative(Args args, bool principal) {
  auto a = read<6>(args, 6, {0, 0, 0, 0, 0, 0});
  if (!a) return std::unexpected(a.error());
  const auto [rate, n_arg, pv, start_arg, end_arg, type] = *a;
  const double n = std::trunc(n_arg);
  const double start = std::trunc(start_arg), end = std::trunc(end_arg);
  if (!(rate > 0 && n > 0 && pv > 0 && start >= 1 && end >= start && end <= n &&
        (type == 0 || type == 1) && n <= 1e15 && end - start <= 10'000'000))
    return std::unexpected(CellError::Num);
  const double p = pmt_calc(rate, n, pv, 0, type);
  double sum = 0;
  for (double k = start; k <= end; ++k) {
    // Ten million periods take a while: let a stopped recalculation end the loop.
    if (static_cast<std::int64_t>(k - start) % 65536 == 65535 && core::cancelled())
      return std::unexpected(CellError::Value);
    const double interest = ipmt_calc(rate, k, n, pv, 0, type);
    sum += principal ? p - interest : interest;
  }
  return sum;
}

Num ispmt(Args args) {
  auto a = read<4>(args, 4, {0, 0, 0, 0});
  if (!a) return std::unexpected(a.error());
  const auto [rate, per, n, pv] = *a;
  if (n == 0) return std::unexpected(CellError::Div0);
  return (per / n - 1) * rate * pv;
}

Num pduration(Args args) {
  auto a = read<3>(args, 3, {0, 0, 0});
  if (!a) return std::unexpected(a.error());
  const auto [rate, pv, fv] = *a;
  if (rate <= 0 || pv <= 0 || fv <= 0) return std::unexpected(CellError::Num);
  return (std::log(fv) - std::log(pv)) / std::log(1 + rate);
}

Num rri(Args args) {
  auto a = read<3>(args, 3, {0, 0, 0});
  if (!a) return std::unexpected(a.error());
  const auto [n, pv, fv] = *a;
  if (n <= 0 || pv == 0) return std::unexpected(CellError::Num);
  return std::pow(fv / pv, 1 / n) - 1;
}

Num effect(Args args) {
  auto a = read<2>(args, 2, {0, 0});
  if (!a) return std::unexpected(a.error());
  const double r = (*a)[0], k = std::trunc((*a)[1]);
  if (r <= 0 || k < 1) return std::unexpected(CellError::Num);
  return std::pow(1 + r / k, k) - 1;
}

Num nominal(Args args) {
  auto a = read<2>(args, 2, {0, 0});
  if (!a) return std::unexpected(a.error());
  const double r = (*a)[0], k = std::trunc((*a)[1]);
  if (r <= 0 || k < 1) return std::unexpected(CellError::Num);
  return (std::pow(1 + r, 1 / k) - 1) * k;
}

Num fvschedule(Args args) {
  auto principal = util::num(args, 0);
  if (!principal) return principal;
  double out = *principal;
  if (args.size() < 2) return out;
  for (const core::Value& v : util::flatten(args.subspan(1))) {
    switch (v.kind()) {
      case core::Value::Kind::Empty:
        break;
      case core::Value::Kind::Number:
        out *= 1 + v.as_number();
        break;
      case core::Value::Kind::Error:
        return std::unexpected(v.as_error());
      default:
        return std::unexpected(CellError::Value);
    }
  }
  return out;
}

}  // namespace tabrix::functions::financial::tvm
