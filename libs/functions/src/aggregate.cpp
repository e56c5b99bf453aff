#include "tabrix/functions/aggregate.hpp"

#include <cmath>
#include <optional>
#include <vector>

#include "tabrix/functions/descriptive.hpp"
#include "tabrix/functions/order_stats.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::stat::descriptive {

using core::CellError;
using core::Value;

namespace {

struct Collected {
  std::vector<double> numbers;
  std::size_t non_empty = 0;
};

// Numbers are taken only from number values; a text that looks like a number stays text.
std::optional<CellError> collect(const Value& v, Collected& c) {
  switch (v.kind()) {
    case Value::Kind::Empty:
      break;
    case Value::Kind::Number:
      c.numbers.push_back(v.as_number());
      ++c.non_empty;
      break;
    case Value::Kind::Text:
    case Value::Kind::Bool:
      ++c.non_empty;
      break;
    case Value::Kind::Error:
      return v.as_error();
    case Value::Kind::Array:
      for (const Value& e : v.as_array().data())
        if (auto err = collect(e, c)) return err;
      break;
  }
  return std::nullopt;
}

Number root(Number var) {
  if (!var) return var;
  return std::sqrt(*var);
}

}  // namespace

Number aggregate_impl(std::uint32_t kind, std::span<const Value> values, const Value* k) {
  if (kind >= 101 && kind <= 111) kind -= 100;
  Collected c;
  for (const Value& v : values)
    if (auto err = collect(v, c)) return std::unexpected(*err);
  double kv = 0;
  if (kind >= 14 && kind <= 19) {
    if (k == nullptr) return std::unexpected(CellError::Value);
    // An array stands for its first element; texts read as typed input.
    const auto read = util::to_num(*k);
    if (!read) return std::unexpected(read.error());
    kv = *read;
  }
  std::vector<double>& xs = c.numbers;
  switch (kind) {
    case 1:
      return snapped_mean(xs);
    case 2:
      return static_cast<double>(xs.size());
    case 3:
      return static_cast<double>(c.non_empty);
    case 4:
      return max_or_zero(xs);
    case 5:
      return min_or_zero(xs);
    case 6:
      return product_or_zero(xs);
    case 7:
      return root(variance(xs, true));
    case 8:
      return root(variance(xs, false));
    case 9:
      return plain_sum(xs);
    case 10:
      return variance(xs, true);
    case 11:
      return variance(xs, false);
    case 12:
      return median(xs);
    case 13: {
      const std::vector<double> m = modes(xs);
      if (m.empty()) return std::unexpected(CellError::NA);
      return m.front();
    }
    case 14:
      return kth(xs, true, kv);
    case 15:
      return kth(xs, false, kv);
    case 16:
      return percentile(xs, kv, false);
    case 17:
      return quartile(xs, kv, false);
    case 18:
      return percentile(xs, kv, true);
    case 19:
      return quartile(xs, kv, true);
    default:
      return std::unexpected(CellError::Value);
  }
}

Value aggregate_values(std::uint32_t kind, std::span<const Value> values) {
  return util::finish(aggregate_impl(kind, values, nullptr));
}

Value aggregate_values_k(std::uint32_t kind, std::span<const Value> values, const Value& k) {
  return util::finish(aggregate_impl(kind, values, &k));
}

}  // namespace tabrix::functions::stat::descriptive
