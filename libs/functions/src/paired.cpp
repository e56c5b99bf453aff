// Paired statistics: correlation, the least-squares line through two lists, and PROB.

#include "tabrix/functions/paired.hpp"

#include <cmath>

#include "tabrix/functions/util.hpp"

namespace tabrix::functions::stat::descriptive {

using core::CellError;
using core::Value;

std::expected<Pairs, CellError> arg_pairs(std::span<const Arg> args, std::size_t i, std::size_t j) {
  if (i >= args.size() || j >= args.size()) return std::unexpected(CellError::Value);
  util::ArrayRef x = util::as_array(args[i]);
  util::ArrayRef y = util::as_array(args[j]);
  const auto& xs = x->data();
  const auto& ys = y->data();
  if (xs.size() != ys.size()) return std::unexpected(CellError::NA);
  Pairs p;
  for (std::size_t k = 0; k < xs.size(); ++k) {
    if (xs[k].is_error()) return std::unexpected(xs[k].as_error());
    if (ys[k].is_error()) return std::unexpected(ys[k].as_error());
    if (!xs[k].is_number() || !ys[k].is_number()) continue;
    p.a.push_back(xs[k].as_number());
    p.b.push_back(ys[k].as_number());
  }
  return p;
}

Deviations deviations(const Pairs& p) noexcept {
  Deviations d;
  const std::size_t n = p.a.size();
  d.n = static_cast<double>(n);
  double sa = -0.0, sb = -0.0;
  for (std::size_t k = 0; k < n; ++k) {
    sa += p.a[k];
    sb += p.b[k];
  }
  d.mean_a = sa / d.n;
  d.mean_b = sb / d.n;
  double saa = -0.0, sbb = -0.0, sab = -0.0;
  for (std::size_t k = 0; k < n; ++k) {
    const double da = p.a[k] - d.mean_a;
    const double db = p.b[k] - d.mean_b;
    saa += da * da;
    sbb += db * db;
    sab += da * db;
  }
  d.saa = saa;
  d.sbb = sbb;
  d.sab = sab;
  return d;
}

namespace {

std::expected<double, CellError> pearson(std::span<const Arg> args) {
  auto p = arg_pairs(args, 0, 1);
  if (!p) return std::unexpected(p.error());
  if (p->a.size() < 2) return std::unexpected(CellError::Div0);
  Deviations d = deviations(*p);
  if (d.saa == 0 || d.sbb == 0) return std::unexpected(CellError::Div0);
  return d.sab / std::sqrt(d.saa * d.sbb);
}

// known_ys first, known_xs second: a is y, b is x.
std::expected<Deviations, CellError> line(std::span<const Arg> args) {
  auto p = arg_pairs(args, 0, 1);
  if (!p) return std::unexpected(p.error());
  if (p->a.empty()) return std::unexpected(CellError::Div0);
  Deviations d = deviations(*p);
  if (d.sbb == 0) return std::unexpected(CellError::Div0);
  return d;
}

}  // namespace

std::expected<double, CellError> prob(std::span<const Arg> args) {
  auto p = arg_pairs(args, 0, 1);
  if (!p) return std::unexpected(p.error());
  auto lower = util::num(args, 2);
  if (!lower) return std::unexpected(lower.error());
  double upper = *lower;
  if (util::given(args, 3)) {
    auto u = util::num(args, 3);
    if (!u) return std::unexpected(u.error());
    upper = *u;
  }
  double total = -0.0;
  for (double q : p->b) {
    if (!(q > 0 && q <= 1)) return std::unexpected(CellError::Num);
    total += q;
  }
  if (p->b.empty()) return std::unexpected(CellError::Num);
  if (std::fabs(total - 1) > 1e-7) return std::unexpected(CellError::Num);
  double inside = -0.0;
  for (std::size_t k = 0; k < p->a.size(); ++k)
    if (*lower <= p->a[k] && p->a[k] <= upper) inside += p->b[k];
  return inside;
}

Value correl(std::span<const Arg> args, Ctx&) {
  return util::finish(pearson(args));
}

Value rsq(std::span<const Arg> args, Ctx&) {
  auto r = pearson(args);
  if (!r) return util::finish(r.error());
  return util::finish(*r * *r);
}

Value slope(std::span<const Arg> args, Ctx&) {
  auto d = line(args);
  if (!d) return util::finish(d.error());
  return util::finish(d->sab / d->sbb);
}

Value intercept(std::span<const Arg> args, Ctx&) {
  auto d = line(args);
  if (!d) return util::finish(d.error());
  return util::finish(d->mean_a - (d->sab / d->sbb) * d->mean_b);
}

Value prob_fn(std::span<const Arg> args, Ctx&) {
  return util::finish(prob(args));
}

}  // namespace tabrix::functions::stat::descriptive
