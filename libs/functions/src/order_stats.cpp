#include "tabrix/functions/order_stats.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "order_key.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::stat::descriptive {

using core::CellError;
using core::Value;
using Args = std::span<const Arg>;

namespace {

std::unexpected<CellError> fail(CellError e) {
  return std::unexpected(e);
}

// Half the largest finite double: two values up to this size add without overflow.
constexpr double kHalfMax = 8.988465674311579e307;

// Positional access to the ascending order of a list without sorting it. A list that is
// already ascending, or descending (then reversed in place), is read directly; any other
// is partially reordered around each position asked for, after which the left part holds
// nothing greater and the right part nothing smaller.
class Ordered {
 public:
  explicit Ordered(std::span<double> v) : v_(v), sorted_(arrange(v)) {}

  double at(std::size_t i) {
    if (!sorted_) std::nth_element(v_.begin(), v_.begin() + i, v_.end(), total_less);
    return v_[i];
  }
  // The value at i + 1, once `at(i)` has placed position i.
  double next(std::size_t i) const {
    if (sorted_) return v_[i + 1];
    return *std::min_element(v_.begin() + i + 1, v_.end(), total_less);
  }
  // The value at i − 1, once `at(i)` has placed position i.
  double prev(std::size_t i) const {
    if (sorted_) return v_[i - 1];
    return *std::max_element(v_.begin(), v_.begin() + i, total_less);
  }

 private:
  static bool arrange(std::span<double> v) {
    if (std::is_sorted(v.begin(), v.end(), total_less)) return true;
    if (std::is_sorted(v.begin(), v.end(), [](double a, double b) { return total_less(b, a); })) {
      std::reverse(v.begin(), v.end());
      return true;
    }
    return false;
  }

  std::span<double> v_;
  bool sorted_;
};

// Reads the data argument with `util::array_numbers` and the scalar after it with
// `util::num`, in that order, and hands both to f.
template <class F>
Value data_and_number(Args args, F&& f) {
  if (args.empty()) return Value::error(CellError::Value);
  auto xs = util::array_numbers(args[0]);
  if (!xs) return util::finish(xs.error());
  const auto k = util::num(args, 1);
  if (!k) return util::finish(k.error());
  return util::finish(f(std::span<double>(*xs), *k));
}

}  // namespace

Number kth(std::span<double> values, bool largest, double k) {
  const double c = std::ceil(k);
  // Also refuses NaN, before anything becomes an index.
  if (!(c >= 1) || c > static_cast<double>(values.size())) return fail(CellError::Num);
  const auto ci = static_cast<std::size_t>(c);
  return Ordered(values).at(largest ? values.size() - ci : ci - 1);
}

Number interp(std::span<double> values, double x) {
  const std::size_t n = values.size();
  if (!(x >= 0) || x >= static_cast<double>(n)) return fail(CellError::Num);
  const double fl = std::floor(x);
  const auto f = static_cast<std::size_t>(fl);
  const double t = x - fl;
  Ordered o(values);
  const double v = o.at(f);
  if (t > 0 && f + 1 < n) return v + t * (o.next(f) - v);
  return v;
}

Number median(std::span<double> values) {
  const std::size_t n = values.size();
  if (n == 0) return fail(CellError::Num);
  const std::size_t h = n / 2;
  Ordered o(values);
  const double v = o.at(h);
  if (n % 2 == 1) return v;
  const double u = o.prev(h);
  if (std::fabs(v) <= kHalfMax && std::fabs(u) <= kHalfMax) return (v + u) * 0.5;
  return v * 0.5 + u * 0.5;
}

std::vector<double> modes(std::span<const double> values) {
  struct Seen {
    double value;
    std::size_t count;
  };
  std::vector<Seen> seen;
  std::unordered_map<std::uint64_t, std::size_t> index;
  index.reserve(values.size());
  std::size_t best = 0;
  for (double x : values) {
    const std::uint64_t bits = std::bit_cast<std::uint64_t>(x == 0 ? 0.0 : x);
    auto [it, fresh] = index.try_emplace(bits, seen.size());
    if (fresh) seen.push_back({x, 0});
    best = std::max(best, ++seen[it->second].count);
  }
  std::vector<double> out;
  if (best < 2) return out;
  for (const Seen& s : seen)
    if (s.count == best) out.push_back(s.value);
  return out;
}

std::expected<std::vector<double>, CellError> mode_numbers(Args args) {
  using K = Value::Kind;
  std::vector<double> out;
  for (const Arg& a : args) {
    const Value& v = a.value;
    switch (v.kind()) {
      case K::Empty:
        return fail(CellError::Value);
      case K::Number:
        out.push_back(v.as_number());
        break;
      case K::Error:
        return fail(v.as_error());
      case K::Array:
        for (const Value& e : v.as_array().data()) {
          if (e.is_number()) {
            out.push_back(e.as_number());
          } else if (e.is_error()) {
            return fail(e.as_error());
          }
        }
        break;
      case K::Text:
      case K::Bool:
        break;
    }
  }
  return out;
}

Number percentile(std::span<double> values, double k, bool exclusive) {
  const double n = static_cast<double>(values.size());
  if (!exclusive) {
    if (values.empty() || !(k >= 0 && k <= 1)) return fail(CellError::Num);
    return interp(values, k * (n - 1));
  }
  if (!(k > 0 && k < 1) || values.empty()) return fail(CellError::Num);
  const double g = (n + 1) * k;
  if (!(g >= 1 && g <= n)) return fail(CellError::Num);
  return interp(values, g - 1);
}

Number quartile(std::span<double> values, double quart, bool exclusive) {
  const double n = static_cast<double>(values.size());
  const double q = std::trunc(quart);
  if (!exclusive) {
    if (!(q >= 0 && q <= 4) || values.empty()) return fail(CellError::Num);
    return interp(values, (q * 0.25) * (n - 1));
  }
  if (!(q >= 1 && q <= 3)) return fail(CellError::Num);
  const double p = q * 0.25;
  if (values.empty()) return fail(CellError::Num);
  const double g = (n + 1) * p;
  if (!(g >= 1 && g <= n)) return fail(CellError::Num);
  return interp(values, g - 1);
}

// ---- worksheet functions -----------------------------------------------------------------

Value median_fn(Args args, Ctx&) {
  auto xs = util::numbers(args);
  if (!xs) return util::finish(xs.error());
  return util::finish(median(*xs));
}

Value mode_sngl(Args args, Ctx&) {
  auto xs = mode_numbers(args);
  if (!xs) return util::finish(xs.error());
  const std::vector<double> m = modes(*xs);
  if (m.empty()) return Value::error(CellError::NA);
  return util::finish(Number(m.front()));
}

Value mode_mult(Args args, Ctx&) {
  auto xs = mode_numbers(args);
  if (!xs) return util::finish(xs.error());
  const std::vector<double> m = modes(*xs);
  if (m.empty()) return Value::error(CellError::NA);
  std::vector<Value> column;
  column.reserve(m.size());
  for (double x : m) column.push_back(util::finish(Number(x)));
  const std::size_t rows = column.size();
  return util::finish(util::array_val(rows, 1, std::move(column)));
}

Value large(Args args, Ctx&) {
  return data_and_number(args, [](std::span<double> xs, double k) { return kth(xs, true, k); });
}
Value small(Args args, Ctx&) {
  return data_and_number(args, [](std::span<double> xs, double k) { return kth(xs, false, k); });
}
Value percentile_inc(Args args, Ctx&) {
  return data_and_number(args,
                         [](std::span<double> xs, double k) { return percentile(xs, k, false); });
}
Value percentile_exc(Args args, Ctx&) {
  return data_and_number(args,
                         [](std::span<double> xs, double k) { return percentile(xs, k, true); });
}
Value quartile_inc(Args args, Ctx&) {
  return data_and_number(args,
                         [](std::span<double> xs, double q) { return quartile(xs, q, false); });
}
Value quartile_exc(Args args, Ctx&) {
  return data_and_number(args,
                         [](std::span<double> xs, double q) { return quartile(xs, q, true); });
}

Value trimmean(Args args, Ctx&) {
  return data_and_number(args, [](std::span<double> xs, double percent) -> Number {
    const std::size_t n = xs.size();
    if (!(percent >= 0 && percent < 1) || n == 0) return fail(CellError::Num);
    // The count dropped at each end: the excluded share rounded down to an even count.
    const double t = std::floor((percent * static_cast<double>(n)) * 0.5);
    const auto drop = static_cast<std::size_t>(t);
    if (2 * drop >= n) return fail(CellError::Num);
    std::sort(xs.begin(), xs.end(), total_less);
    double s = -0.0;
    for (std::size_t i = drop; i < n - drop; ++i) s += xs[i];
    return s / static_cast<double>(n - 2 * drop);
  });
}

}  // namespace tabrix::functions::stat::descriptive
