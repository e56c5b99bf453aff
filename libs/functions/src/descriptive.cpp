#include "tabrix/functions/descriptive.hpp"

#include <cmath>
#include <vector>

#include "tabrix/core/arith.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::stat::descriptive {

using core::CellError;
using core::Value;
using K = core::Value::Kind;
using Args = std::span<const Arg>;
using List = std::expected<std::vector<double>, CellError>;

namespace {

std::unexpected<CellError> fail(CellError e) {
  return std::unexpected(e);
}

// Computes `f` over a collected list, or passes the collection's error on; then finishes.
template <class F>
Value over(List xs, F&& f) {
  if (!xs) return util::finish(xs.error());
  return util::finish(f(std::span<const double>(*xs)));
}

// The variance family: sample or population variance, or its square root.
Value spread(List xs, bool sample, bool root) {
  return over(std::move(xs), [&](std::span<const double> v) -> Number {
    const Number var = variance(v, sample);
    if (!var || !root) return var;
    return std::sqrt(*var);
  });
}

// Σ z³ or Σ z⁴ of z = (x − m) / s, each power formed as the worksheet does: z·z·z and
// (z·z)·(z·z).
double sum_z3(std::span<const double> xs, double m, double s) noexcept {
  double q = -0.0;
  for (double x : xs) {
    const double z = (x - m) / s;
    q += z * z * z;
  }
  return q;
}
double sum_z4(std::span<const double> xs, double m, double s) noexcept {
  double q = -0.0;
  for (double x : xs) {
    const double z = (x - m) / s;
    q += (z * z) * (z * z);
  }
  return q;
}

Number skew_of(std::span<const double> xs) {
  const double n = static_cast<double>(xs.size());
  if (xs.size() < 3) return fail(CellError::Div0);
  const double m = plain_sum(xs) / n;
  const double var = sum_sq_dev(xs, m) / (n - 1);
  if (var == 0) return fail(CellError::Div0);
  return (n / ((n - 2) * (n - 1))) * sum_z3(xs, m, std::sqrt(var));
}

Number skew_p_of(std::span<const double> xs) {
  const double n = static_cast<double>(xs.size());
  if (xs.empty()) return fail(CellError::Div0);
  const double m = plain_sum(xs) / n;
  const double var = sum_sq_dev(xs, m) / n;
  if (var == 0) return fail(CellError::Div0);
  return sum_z3(xs, m, std::sqrt(var)) / n;
}

Number kurt_of(std::span<const double> xs) {
  const double n = static_cast<double>(xs.size());
  if (xs.size() < 4) return fail(CellError::Div0);
  const double m = plain_sum(xs) / n;
  const double var = sum_sq_dev(xs, m) / (n - 1);
  if (var == 0) return fail(CellError::Div0);
  const double q = sum_z4(xs, m, std::sqrt(var));
  return q * (n * (n + 1)) / ((n - 1) * (n - 2) * (n - 3)) -
         3 * ((n - 1) * (n - 1)) / ((n - 2) * (n - 3));
}

Number devsq_of(std::span<const double> xs) {
  if (xs.empty()) return fail(CellError::Num);
  return sum_sq_dev(xs, plain_sum(xs) / static_cast<double>(xs.size()));
}

Number avedev_of(std::span<const double> xs) {
  if (xs.empty()) return fail(CellError::Num);
  const double n = static_cast<double>(xs.size());
  const double m = plain_sum(xs) / n;
  double s = -0.0;
  for (double x : xs) s += std::fabs(x - m);
  return s / n;
}

Number geomean_of(std::span<const double> xs) {
  if (xs.empty()) return fail(CellError::Num);
  double s = -0.0;
  for (double x : xs) {
    if (x <= 0) return fail(CellError::Num);
    s += std::log(x);
  }
  return std::exp(s / static_cast<double>(xs.size()));
}

Number harmean_of(std::span<const double> xs) {
  if (xs.empty()) return fail(CellError::NA);
  for (double x : xs)
    if (x <= 0) return fail(CellError::Num);
  double s = -0.0;
  for (double x : xs) s += 1 / x;
  return static_cast<double>(xs.size()) / s;
}

// The extremes fold without gathering a list.
template <bool kLargest, class Each>
Value extreme(Args args, Each each) {
  double m = kLargest ? -INFINITY : INFINITY;
  bool any = false;
  auto err = each(args, [&](double x) {
    if (kLargest ? x > m : x < m) m = x;
    any = true;
  });
  if (err) return util::finish(*err);
  return util::finish(any ? m : 0.0);
}

template <class F>
std::optional<CellError> numbers_of(Args args, F&& f) {
  return util::for_each_number(args, f);
}
template <class F>
std::optional<CellError> numbers_a_of(Args args, F&& f) {
  return util::for_each_number_a(args, f);
}

}  // namespace

// ---- list helpers ------------------------------------------------------------------------

double plain_sum(std::span<const double> xs) noexcept {
  double s = -0.0;
  for (double x : xs) s += x;
  return s;
}

Number mean(std::span<const double> xs) noexcept {
  if (xs.empty()) return fail(CellError::Div0);
  return plain_sum(xs) / static_cast<double>(xs.size());
}

Number snapped_mean(std::span<const double> xs) noexcept {
  if (xs.empty()) return fail(CellError::Div0);
  return core::sum_snapped(xs) / static_cast<double>(xs.size());
}

double sum_sq_dev(std::span<const double> xs, double m) noexcept {
  double ss = -0.0;
  for (double x : xs) ss += (x - m) * (x - m);
  return ss;
}

Number variance(std::span<const double> xs, bool sample) noexcept {
  const std::size_t n = xs.size();
  if (n == 0 || (sample && n < 2)) return fail(CellError::Div0);
  const double m = plain_sum(xs) / static_cast<double>(n);
  return sum_sq_dev(xs, m) / static_cast<double>(sample ? n - 1 : n);
}

Number var_s(std::span<const double> xs) noexcept {
  return variance(xs, true);
}

double max_or_zero(std::span<const double> xs) noexcept {
  if (xs.empty()) return 0;
  double m = -INFINITY;
  for (double x : xs)
    if (x > m) m = x;
  return m;
}

double min_or_zero(std::span<const double> xs) noexcept {
  if (xs.empty()) return 0;
  double m = INFINITY;
  for (double x : xs)
    if (x < m) m = x;
  return m;
}

double product_or_zero(std::span<const double> xs) noexcept {
  if (xs.empty()) return 0;
  double p = 1;
  for (double x : xs) p *= x;
  return p;
}

double count_impl(Args args) noexcept {
  std::size_t n = 0;
  for (const Arg& a : args) {
    const Value& v = a.value;
    switch (v.kind()) {
      case K::Number:
        ++n;
        break;
      case K::Array:
        for (const Value& e : v.as_array().data()) n += e.is_number() ? 1 : 0;
        break;
      case K::Bool:
        n += a.from_reference ? 0 : 1;
        break;
      case K::Text:
        // A direct text counts when it reads as a number; reading never throws here.
        n += !a.from_reference && v.to_number().has_value() ? 1 : 0;
        break;
      case K::Empty:
      case K::Error:
        break;
    }
  }
  return static_cast<double>(n);
}

// ---- worksheet functions -----------------------------------------------------------------

Value average(Args args, Ctx&) {
  return over(util::numbers(args), snapped_mean);
}
Value averagea(Args args, Ctx&) {
  return over(util::numbers_a(args), snapped_mean);
}

Value count(Args args, Ctx&) {
  return Value::number(count_impl(args));
}

Value counta(Args args, Ctx&) {
  std::size_t n = 0;
  for (const Arg& a : args) {
    const Value& v = a.value;
    if (v.is_array()) {
      for (const Value& e : v.as_array().data()) n += e.is_empty() ? 0 : 1;
    } else if (v.is_empty()) {
      // An omitted argument counts (COUNTA(1,) is 2); an empty cell does not.
      n += a.from_reference ? 0 : 1;
    } else {
      ++n;
    }
  }
  return Value::number(static_cast<double>(n));
}

Value countblank(Args args, Ctx&) {
  if (args.size() != 1) return Value::error(CellError::Value);
  const auto blank = [](const Value& v) {
    return v.is_empty() || (v.is_text() && v.as_text().empty());
  };
  const Value& v = args[0].value;
  std::size_t n = 0;
  if (v.is_array()) {
    for (const Value& e : v.as_array().data()) n += blank(e) ? 1 : 0;
  } else {
    n = blank(v) ? 1 : 0;
  }
  return Value::number(static_cast<double>(n));
}

Value max(Args args, Ctx&) {
  return extreme<true>(args, [](Args a, auto f) { return numbers_of(a, f); });
}
Value maxa(Args args, Ctx&) {
  return extreme<true>(args, [](Args a, auto f) { return numbers_a_of(a, f); });
}
Value min(Args args, Ctx&) {
  return extreme<false>(args, [](Args a, auto f) { return numbers_of(a, f); });
}
Value mina(Args args, Ctx&) {
  return extreme<false>(args, [](Args a, auto f) { return numbers_a_of(a, f); });
}

Value var_s_fn(Args args, Ctx&) {
  return spread(util::numbers(args), true, false);
}
Value var_p(Args args, Ctx&) {
  return spread(util::numbers(args), false, false);
}
Value vara(Args args, Ctx&) {
  return spread(util::numbers_a(args), true, false);
}
Value varpa(Args args, Ctx&) {
  return spread(util::numbers_a(args), false, false);
}
Value stdev_s(Args args, Ctx&) {
  return spread(util::numbers(args), true, true);
}
Value stdev_p(Args args, Ctx&) {
  return spread(util::numbers(args), false, true);
}
Value stdeva(Args args, Ctx&) {
  return spread(util::numbers_a(args), true, true);
}
Value stdevpa(Args args, Ctx&) {
  return spread(util::numbers_a(args), false, true);
}

Value devsq(Args args, Ctx&) {
  return over(util::numbers(args), devsq_of);
}
Value avedev(Args args, Ctx&) {
  return over(util::numbers(args), avedev_of);
}
Value geomean(Args args, Ctx&) {
  return over(util::numbers(args), geomean_of);
}
Value harmean(Args args, Ctx&) {
  return over(util::numbers(args), harmean_of);
}
Value skew(Args args, Ctx&) {
  return over(util::numbers(args), skew_of);
}
Value skew_p(Args args, Ctx&) {
  return over(util::numbers(args), skew_p_of);
}
Value kurt(Args args, Ctx&) {
  return over(util::numbers(args), kurt_of);
}

Value standardize(Args args, Ctx&) {
  const auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  const auto m = util::num(args, 1);
  if (!m) return util::finish(m.error());
  const auto sd = util::num(args, 2);
  if (!sd) return util::finish(sd.error());
  if (!(*sd > 0)) return Value::error(CellError::Num);
  return util::finish((*x - *m) / *sd);
}

Value fisher(Args args, Ctx&) {
  const auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  if (!(std::fabs(*x) < 1)) return Value::error(CellError::Num);
  return util::finish(0.5 * std::log((1 + *x) / (1 - *x)));
}

Value fisherinv(Args args, Ctx&) {
  const auto y = util::num(args, 0);
  if (!y) return util::finish(y.error());
  return util::finish(std::tanh(*y));
}

Value phi(Args args, Ctx&) {
  const auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  return util::finish(std::exp((-0.5 * *x) * *x) / 2.5066282746310002);
}

}  // namespace tabrix::functions::stat::descriptive
