#include "tabrix/functions/ranks.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "order_key.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::stat::descriptive {

using core::CellError;
using core::Value;
using Args = std::span<const Arg>;

namespace {

// From this many significant digits on, the fraction is only rounded to fifteen digits;
// at 309 and beyond the decimal cut would divide by an infinite power of ten.
constexpr double kCutDigits = 15;
constexpr double kMaxDigits = 309;

bool key_less(double a, double b) noexcept {
  return value_key(a) < value_key(b);
}

}  // namespace

Value rank_impl(Args args, bool average) {
  const auto number = util::num(args, 0);
  if (!number) return util::finish(number.error());
  if (args.size() < 2) return Value::error(CellError::Value);
  const auto data = util::array_numbers(args[1]);
  if (!data) return util::finish(data.error());
  const auto order = util::opt_num(args, 2, 0);
  if (!order) return util::finish(order.error());
  const double v = *number;
  std::size_t equal = 0, below = 0, above = 0;
  for (double x : *data) {
    if (x == v) {
      ++equal;
    } else if (x < v) {
      ++below;
    } else if (x > v) {
      ++above;
    }
  }
  if (equal == 0) return Value::error(CellError::NA);
  // Any order but 0 ranks ascending, a NaN included.
  const double c = static_cast<double>(*order != 0 ? below : above);
  const double rank = average ? c + 1 + static_cast<double>(equal - 1) * 0.5 : c + 1;
  return util::finish(rank);
}

Value percentrank_impl(Args args, bool exclusive) {
  if (args.empty()) return Value::error(CellError::Value);
  auto data = util::array_numbers(args[0]);
  if (!data) return util::finish(data.error());
  const auto x = util::num(args, 1);
  if (!x) return util::finish(x.error());
  const auto significance = util::opt_num(args, 2, 3);
  if (!significance) return util::finish(significance.error());

  const double s = std::trunc(*significance);
  if (!(s >= 1)) return Value::error(CellError::Num);
  std::vector<double>& xs = *data;
  if (xs.empty()) return Value::error(CellError::Num);
  if (s >= kMaxDigits) return Value::error(CellError::Div0);
  std::stable_sort(xs.begin(), xs.end(), key_less);
  if (!(*x >= xs.front() && *x <= xs.back())) return Value::error(CellError::NA);

  const double n = static_cast<double>(xs.size());
  const auto below = [&](double v) {
    return static_cast<double>(std::lower_bound(xs.begin(), xs.end(), v, key_less) - xs.begin());
  };
  const auto fraction = [&](double b) {
    if (exclusive) return (b + 1) / (n + 1);
    return n <= 1 ? 1.0 : b / (n - 1);
  };
  const auto at = std::lower_bound(xs.begin(), xs.end(), *x, key_less);
  double r;
  if (*at == *x) {
    r = fraction(static_cast<double>(at - xs.begin()));
  } else {
    // Between two data values: x is above the smallest and below the largest.
    const double lo = *(at - 1), hi = *at;
    const double r_lo = fraction(below(lo));
    const double r_hi = fraction(static_cast<double>(at - xs.begin()));
    r = (r_hi - r_lo) * ((*x - lo) / (hi - lo)) + r_lo;
  }
  if (s < kCutDigits) {
    // Cut, not rounded, with a tolerance of 1e-9 in the last kept place.
    const double p = std::pow(10.0, s);
    r = std::floor(r * p + 1e-9) / p;
  } else {
    r = util::to_sig_digits(15, r);
  }
  return util::finish(r);
}

Value rank_eq(Args args, Ctx&) {
  return rank_impl(args, false);
}
Value rank_avg(Args args, Ctx&) {
  return rank_impl(args, true);
}
Value percentrank_inc(Args args, Ctx&) {
  return percentrank_impl(args, false);
}
Value percentrank_exc(Args args, Ctx&) {
  return percentrank_impl(args, true);
}

Value frequency(Args args, Ctx&) {
  if (args.size() < 2) return Value::error(CellError::Value);
  const auto data = util::array_numbers(args[0]);
  if (!data) return util::finish(data.error());
  const auto bins = util::array_numbers(args[1]);
  if (!bins) return util::finish(bins.error());
  const std::size_t nb = bins->size();
  if (nb == 0)
    return util::finish(util::array_val(1, 1, {Value::number(static_cast<double>(data->size()))}));

  // Bin positions in ascending bin order; equal bins keep their argument order, so the
  // first of them receives the values and its duplicates report 0.
  std::vector<std::size_t> pos(nb);
  std::iota(pos.begin(), pos.end(), std::size_t{0});
  std::stable_sort(pos.begin(), pos.end(),
                   [&](std::size_t a, std::size_t b) { return key_less((*bins)[a], (*bins)[b]); });
  std::vector<std::int64_t> keys(nb);
  for (std::size_t i = 0; i < nb; ++i) keys[i] = value_key((*bins)[pos[i]]);

  std::vector<std::size_t> counts(nb + 1, 0);
  for (double v : *data) {
    const auto j = static_cast<std::size_t>(
        std::lower_bound(keys.begin(), keys.end(), value_key(v)) - keys.begin());
    ++counts[j < nb ? pos[j] : nb];
  }
  std::vector<Value> column;
  column.reserve(nb + 1);
  for (std::size_t c : counts) column.push_back(Value::number(static_cast<double>(c)));
  return util::finish(util::array_val(nb + 1, 1, std::move(column)));
}

}  // namespace tabrix::functions::stat::descriptive
