// Sums and products of the math list.

#include <cmath>

#include "tabrix/core/arith.hpp"
#include "tabrix/functions/math.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::math {

using core::CellError;
using core::Value;
using K = core::Value::Kind;

namespace {

// The plain left-to-right sum of the numbers of one argument.
std::expected<double, CellError> plain_sum(const Arg& arg) {
  double s = 0;
  if (auto e = util::for_each_number(std::span<const Arg>(&arg, 1), [&](double x) { s += x; }))
    return std::unexpected(*e);
  return s;
}

}  // namespace

Value sum(std::span<const Arg> args, Ctx&) {
  // One pass, keeping the last number apart so that its addition can be snapped; the
  // numbers are never gathered into a list.
  double s = 0, last = 0;
  std::size_t count = 0;
  auto err = util::for_each_number(args, [&](double x) {
    s += last;  // the first time adds 0 to 0
    last = x;
    ++count;
  });
  if (err) return util::finish(*err);
  if (count == 0) return Value::number(0);
  const double parts[2] = {s, last};
  return util::finish(core::sum_snapped(parts));
}

Value percentof(std::span<const Arg> args, Ctx&) {
  if (args.size() < 2) return Value::error(CellError::Value);
  auto a = plain_sum(args[0]);
  if (!a) return util::finish(a.error());
  auto b = plain_sum(args[1]);
  if (!b) return util::finish(b.error());
  if (*b == 0) return Value::error(CellError::Div0);
  return util::finish(*a / *b);
}

Value sumsq(std::span<const Arg> args, Ctx&) {
  double s = 0;
  if (auto e = util::for_each_number(args, [&](double x) { s += x * x; })) return util::finish(*e);
  return util::finish(s);
}

Value product(std::span<const Arg> args, Ctx&) {
  double p = 1;
  std::size_t count = 0;
  auto err = util::for_each_number(args, [&](double x) {
    p *= x;
    ++count;
  });
  if (err) return util::finish(*err);
  // No numbers is 0, not the empty product.
  if (count == 0) return Value::number(0);
  return util::finish(p);
}

Value sumproduct(std::span<const Arg> args, Ctx&) {
  if (args.empty()) return Value::error(CellError::Value);
  std::vector<util::ArrayRef> arrays;
  arrays.reserve(args.size());
  for (const Arg& a : args) arrays.push_back(util::as_array(a));
  const std::size_t rows = arrays[0]->rows(), cols = arrays[0]->cols();
  for (const auto& a : arrays)
    if (a->rows() != rows || a->cols() != cols) return Value::error(CellError::Value);

  const std::size_t n = arrays[0]->data().size();
  double total = 0;
  for (std::size_t pos = 0; pos < n; ++pos) {
    double p = 1;
    // Every array is visited even after p became 0: a later error still wins.
    for (const auto& a : arrays) {
      const Value& v = a->data()[pos];
      switch (v.kind()) {
        case K::Number:
          p *= v.as_number();
          break;
        case K::Text:
          if (a.wrapped()) return Value::error(CellError::Value);
          p = 0;
          break;
        case K::Error:
          return Value::error(v.as_error());
        case K::Empty:
        case K::Bool:
        case K::Array:
          p = 0;
          break;
      }
    }
    total += p;
  }
  return util::finish(total);
}

std::expected<double, CellError> pair_sum(std::span<const Arg> args,
                                          double (*term)(double x, double y)) {
  if (args.size() < 2) return std::unexpected(CellError::Value);
  auto xs = util::as_array(args[0]);
  auto ys = util::as_array(args[1]);
  const auto& xd = xs->data();
  const auto& yd = ys->data();
  // Only the counts must agree: a 2x3 and a 3x2 pair up in row-major order.
  if (xd.size() != yd.size()) return std::unexpected(CellError::NA);
  double total = 0;
  bool any = false;
  for (std::size_t i = 0; i < xd.size(); ++i) {
    if (xd[i].is_error()) return std::unexpected(xd[i].as_error());
    if (yd[i].is_error()) return std::unexpected(yd[i].as_error());
    if (xd[i].is_number() && yd[i].is_number()) {
      total += term(xd[i].as_number(), yd[i].as_number());
      any = true;
    }
  }
  if (!any) return std::unexpected(CellError::Div0);
  if (!std::isfinite(total)) return std::unexpected(CellError::Num);
  return total;
}

Value sumx2my2(std::span<const Arg> args, Ctx&) {
  return util::finish(pair_sum(args, [](double x, double y) { return x * x - y * y; }));
}

Value sumx2py2(std::span<const Arg> args, Ctx&) {
  return util::finish(pair_sum(args, [](double x, double y) { return x * x + y * y; }));
}

Value sumxmy2(std::span<const Arg> args, Ctx&) {
  return util::finish(pair_sum(args, [](double x, double y) { return (x - y) * (x - y); }));
}

Value seriessum(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x.error());
  auto n = util::num(args, 1);
  if (!n) return util::finish(n.error());
  auto m = util::num(args, 2);
  if (!m) return util::finish(m.error());
  if (args.size() < 4) return Value::error(CellError::Value);

  auto coefficients = util::as_array(args[3]);
  const auto& data = coefficients->data();
  double total = 0;
  for (std::size_t i = 0; i < data.size(); ++i) {
    const Value& a = data[i];
    if (!a.is_number()) return Value::error(a.is_error() ? a.as_error() : CellError::Value);
    double p = static_cast<double>(i) * *m + *n;
    if (*x != 0) {
      // A negative base has no real power with a fractional exponent.
      if (*x < 0 && p - std::trunc(p) != 0) return Value::error(CellError::Num);
      double t = std::pow(*x, p);
      if (!std::isfinite(t)) return Value::error(CellError::Num);
      total += t * a.as_number();
    } else if (p == 0) {
      return Value::error(CellError::Num);  // 0 to the power 0
    } else if (p < 0) {
      return Value::error(CellError::Div0);
    }
  }
  return util::finish(total);
}

}  // namespace tabrix::functions::math
