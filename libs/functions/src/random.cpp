// Random numbers drawn from the host's source.

#include "tabrix/functions/random.hpp"

#include <algorithm>
#include <cmath>
#include <expected>

#include "tabrix/functions/util.hpp"

namespace tabrix::functions::math {

using core::CellError;
using core::Value;

Value rand_fn(std::span<const Arg>, Ctx& ctx) {
  return util::finish(std::expected<double, CellError>(ctx.random()));
}

Value randbetween(std::span<const Arg> args, Ctx& ctx) {
  auto bottom = util::num(args, 0);
  if (!bottom) return util::finish(bottom.error());
  auto top = util::num(args, 1);
  if (!top) return util::finish(top.error());
  const double b = std::ceil(*bottom), t = std::floor(*top);
  if (b > t) return Value::error(CellError::Num);
  // A host drawing outside [0, 1) must not push the result past the bounds.
  const double r = std::clamp(ctx.random(), 0.0, 1.0);
  const double v = std::min(b + std::floor(r * (t - b + 1)), t);
  return util::finish(std::expected<double, CellError>(v));
}

}  // namespace tabrix::functions::math
