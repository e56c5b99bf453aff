#include "tabrix/functions/conditional.hpp"

#include <algorithm>
#include <optional>
#include <utility>

#include "tabrix/core/task.hpp"
#include "tabrix/functions/criteria.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::math {

namespace crit = functions::criteria;
using core::CellError;
using core::Value;

namespace {

// The criteria pairs of a multi-criteria call, each read once, every range known to have
// the target's shape.
struct Pairs {
  std::vector<util::ArrayRef> ranges;
  std::vector<crit::Criterion> criteria;

  // Whether every pair's cell at position i meets its criterion.
  bool selects(std::size_t i) const {
    for (std::size_t k = 0; k < ranges.size(); ++k)
      if (!criteria[k].matches(ranges[k]->data()[i])) return false;
    return true;
  }
};

std::expected<Pairs, CellError> read_pairs(std::span<const Arg> args, std::size_t first,
                                           std::size_t rows, std::size_t cols) {
  const std::size_t n = args.size() > first ? args.size() - first : 0;
  if (n == 0 || n % 2 != 0) return std::unexpected(CellError::Value);
  // One pair must fit the limit; with several, over-long criteria are cut instead.
  const bool strict = n == 2;
  Pairs p;
  p.ranges.reserve(n / 2);
  p.criteria.reserve(n / 2);
  for (std::size_t i = first; i < args.size(); i += 2) {
    util::ArrayRef range = util::as_array(args[i]);
    if (range->rows() != rows || range->cols() != cols) return std::unexpected(CellError::Value);
    if (strict) {
      auto c = crit::Criterion::parse_arg(args[i + 1].value);
      if (!c) return std::unexpected(c.error());
      p.criteria.push_back(std::move(*c));
    } else {
      p.criteria.push_back(crit::Criterion::parse_arg_truncated(args[i + 1].value));
    }
    p.ranges.push_back(std::move(range));
  }
  return p;
}

// Calls f(x) for every number SUMIF or AVERAGEIF aggregates, in row-major order; stops at
// the first error among the selected cells.
template <class F>
std::optional<CellError> each_if_number(std::span<const Arg> args, F&& f) {
  if (args.size() < 2) return CellError::Value;
  const util::ArrayRef range = util::as_array(args[0]);
  auto c = crit::Criterion::parse_arg(args[1].value);
  if (!c) return c.error();
  const crit::Criterion& criterion = *c;
  auto take = [&](const Value& v) -> std::optional<CellError> {
    if (v.is_number()) {
      f(v.as_number());
    } else if (v.is_error()) {
      return v.as_error();
    }
    return std::nullopt;
  };

  const std::size_t rows = range->rows();
  const std::size_t cols = range->cols();
  if (!util::given(args, 2)) {
    for (const Value& v : range->data()) {
      if (core::cancelled()) return CellError::Value;
      if (criterion.matches(v))
        if (auto e = take(v)) return e;
    }
    return std::nullopt;
  }
  // Only the positions both blocks have take part, counted from their top-left cells.
  const util::ArrayRef values = util::as_array(args[2]);
  const std::size_t vr = std::min(rows, values->rows());
  const std::size_t vc = std::min(cols, values->cols());
  for (std::size_t r = 0; r < vr; ++r) {
    for (std::size_t col = 0; col < vc; ++col) {
      if (core::cancelled()) return CellError::Value;
      if (criterion.matches(range->at(r, col)))
        if (auto e = take(values->at(r, col))) return e;
    }
  }
  return std::nullopt;
}

// Calls f(x) for every number of the target that the criteria select, in row-major
// order. Every criterion is read and every shape checked before any cell is looked at, so
// criteria errors come before errors in the target.
template <class F>
std::optional<CellError> each_ifs_number(std::span<const Arg> args, F&& f) {
  if (args.empty()) return CellError::Value;
  const util::ArrayRef target = util::as_array(args[0]);
  auto pairs = read_pairs(args, 1, target->rows(), target->cols());
  if (!pairs) return pairs.error();
  const auto& cells = target->data();
  for (std::size_t i = 0; i < cells.size(); ++i) {
    if (core::cancelled()) return CellError::Value;
    if (!pairs->selects(i)) continue;
    const Value& v = cells[i];
    if (v.is_number()) {
      f(v.as_number());
    } else if (v.is_error()) {
      return v.as_error();
    }
  }
  return std::nullopt;
}

// Sum and count of the selected numbers, added left to right from zero.
struct SumCount {
  double sum = 0;
  std::size_t count = 0;
  void operator()(double x) noexcept {
    sum += x;
    ++count;
  }
};

// The largest or smallest selected number; 0 when there is none.
template <bool Max>
struct Extreme {
  double best = 0;
  bool any = false;
  void operator()(double x) noexcept {
    if (!any || (Max ? x > best : x < best)) best = x;
    any = true;
  }
};

Value finish_sum(std::optional<CellError> e, const SumCount& s) {
  if (e) return util::finish(*e);
  return util::finish(std::expected<double, CellError>(s.sum));
}

Value finish_average(std::optional<CellError> e, const SumCount& s) {
  if (e) return util::finish(*e);
  if (s.count == 0) return util::finish(CellError::Div0);
  return util::finish(std::expected<double, CellError>(s.sum / static_cast<double>(s.count)));
}

template <bool Max>
Value finish_extreme(std::optional<CellError> e, const Extreme<Max>& x) {
  if (e) return util::finish(*e);
  return util::finish(std::expected<double, CellError>(x.best));
}

}  // namespace

namespace criteria {

std::expected<std::vector<double>, CellError> if_numbers(std::span<const Arg> args) {
  std::vector<double> out;
  if (auto e = each_if_number(args, [&](double x) { out.push_back(x); }))
    return std::unexpected(*e);
  return out;
}

std::expected<std::vector<double>, CellError> ifs_numbers(std::span<const Arg> args) {
  std::vector<double> out;
  if (auto e = each_ifs_number(args, [&](double x) { out.push_back(x); }))
    return std::unexpected(*e);
  return out;
}

std::expected<std::vector<std::uint8_t>, CellError> criteria_mask(std::span<const Arg> args,
                                                                  std::size_t first,
                                                                  std::size_t rows,
                                                                  std::size_t cols) {
  auto pairs = read_pairs(args, first, rows, cols);
  if (!pairs) return std::unexpected(pairs.error());
  // The first range has rows x cols cells, so the product is known to fit.
  std::vector<std::uint8_t> mask(rows * cols);
  for (std::size_t i = 0; i < mask.size(); ++i) {
    if (core::cancelled()) return std::unexpected(CellError::Value);
    mask[i] = pairs->selects(i) ? 1 : 0;
  }
  return mask;
}

std::expected<Value, CellError> countif(std::span<const Arg> args) {
  if (args.size() < 2) return std::unexpected(CellError::Value);
  const util::ArrayRef range = util::as_array(args[0]);
  auto c = crit::Criterion::parse_arg(args[1].value);
  if (!c) return std::unexpected(c.error());
  std::size_t n = 0;
  for (const Value& v : range->data()) {
    if (core::cancelled()) return std::unexpected(CellError::Value);
    if (c->matches(v)) ++n;
  }
  return Value::number(static_cast<double>(n));
}

std::expected<Value, CellError> countifs(std::span<const Arg> args) {
  if (args.empty()) return std::unexpected(CellError::Value);
  const util::ArrayRef shape = util::as_array(args[0]);
  const std::size_t rows = shape->rows();
  const std::size_t cols = shape->cols();
  auto pairs = read_pairs(args, 0, rows, cols);
  if (!pairs) return std::unexpected(pairs.error());
  std::size_t n = 0;
  for (std::size_t i = 0, size = rows * cols; i < size; ++i) {
    if (core::cancelled()) return std::unexpected(CellError::Value);
    if (pairs->selects(i)) ++n;
  }
  return Value::number(static_cast<double>(n));
}

}  // namespace criteria

Value sumif(std::span<const Arg> args, Ctx&) {
  SumCount s;
  auto e = each_if_number(args, [&](double x) { s(x); });
  return finish_sum(e, s);
}

Value sumifs(std::span<const Arg> args, Ctx&) {
  SumCount s;
  auto e = each_ifs_number(args, [&](double x) { s(x); });
  return finish_sum(e, s);
}

Value averageif(std::span<const Arg> args, Ctx&) {
  SumCount s;
  auto e = each_if_number(args, [&](double x) { s(x); });
  return finish_average(e, s);
}

Value averageifs(std::span<const Arg> args, Ctx&) {
  SumCount s;
  auto e = each_ifs_number(args, [&](double x) { s(x); });
  return finish_average(e, s);
}

Value maxifs(std::span<const Arg> args, Ctx&) {
  Extreme<true> m;
  auto e = each_ifs_number(args, [&](double x) { m(x); });
  return finish_extreme(e, m);
}

Value minifs(std::span<const Arg> args, Ctx&) {
  Extreme<false> m;
  auto e = each_ifs_number(args, [&](double x) { m(x); });
  return finish_extreme(e, m);
}

Value countif(std::span<const Arg> args, Ctx&) {
  return util::finish(criteria::countif(args));
}

Value countifs(std::span<const Arg> args, Ctx&) {
  return util::finish(criteria::countifs(args));
}

}  // namespace tabrix::functions::math
