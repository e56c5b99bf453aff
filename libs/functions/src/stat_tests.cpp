#include "tabrix/functions/stat_tests.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "dist_common.hpp"
#include "tabrix/functions/descriptive.hpp"
#include "tabrix/functions/paired.hpp"
#include "tabrix/functions/special.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::stat::distributions {

using namespace detail;
using core::Value;
using Args = std::span<const Arg>;
namespace desc = descriptive;

namespace {

// The differences a − b of the paired t test: both arguments as arrays of one element
// count (shapes may differ), walked row-major; an error in the first array, then in the
// second, at a position is the result; positions where either is not a number are dropped.
std::expected<std::vector<double>, CellError> paired_differences(Args args) {
  const auto pairs = desc::arg_pairs(args, 0, 1);
  if (!pairs) return fail(pairs.error());
  std::vector<double> d(pairs->a.size());
  for (std::size_t i = 0; i < d.size(); ++i) d[i] = pairs->a[i] - pairs->b[i];
  return d;
}

// The numbers of the first two arguments with their sample variances. Errors in this
// order: the first's reading, the second's, then too few numbers in the first (#DIV/0!),
// in the second.
struct Samples {
  std::vector<double> x, y;
  double vx, vy;
};
std::expected<Samples, CellError> two_samples(Args args) {
  if (args.size() < 2) return fail(CellError::Value);
  auto x = util::array_numbers(args[0]);
  if (!x) return fail(x.error());
  auto y = util::array_numbers(args[1]);
  if (!y) return fail(y.error());
  const auto vx = desc::var_s(*x);
  if (!vx) return fail(vx.error());
  const auto vy = desc::var_s(*y);
  if (!vy) return fail(vy.error());
  return Samples{std::move(*x), std::move(*y), *vx, *vy};
}

// The three scalars of the confidence functions, n truncated: #NUM! unless 0 < α < 1,
// σ > 0 and n ≥ 1.
struct Interval {
  double alpha, sd, n;
};
std::expected<Interval, CellError> interval(Args args) {
  const Num alpha = util::num(args, 0), sd = util::num(args, 1), n = util::num(args, 2);
  if (auto e = first_error(alpha, sd, n)) return fail(*e);
  const Interval iv{*alpha, *sd, count(*n)};
  if (!(iv.alpha > 0 && iv.alpha < 1 && iv.sd > 0 && iv.n >= 1)) return num_error();
  return iv;
}

}  // namespace

Result chisq_test(Args args) {
  if (args.size() < 2) return fail(CellError::Value);
  const util::ArrayRef actual = util::as_array(args[0]);
  const util::ArrayRef expected = util::as_array(args[1]);
  const std::size_t rows = actual->rows(), cols = actual->cols();
  if (expected->rows() != rows || expected->cols() != cols) return fail(CellError::NA);
  const auto& av = actual->data();
  const auto& ev = expected->data();
  double chi2 = -0.0;
  for (std::size_t i = 0; i < av.size(); ++i) {
    if (av[i].is_error()) return fail(av[i].as_error());
    if (ev[i].is_error()) return fail(ev[i].as_error());
    if (!av[i].is_number() || !ev[i].is_number()) continue;
    const double e = ev[i].as_number();
    if (e == 0) return fail(CellError::Div0);
    const double d = av[i].as_number() - e;
    chi2 += d * d / e;
  }
  const std::size_t df = rows >= 2 && cols >= 2 ? (rows - 1) * (cols - 1) : av.size() - 1;
  if (df == 0) return fail(CellError::NA);
  return done(special::reg_gamma_q(static_cast<double>(df) / 2, chi2 / 2));
}

Result t_test(Args args) {
  // Tails and type come before the arrays are looked at.
  const Num tails_read = util::num(args, 2), type_read = util::num(args, 3);
  if (auto e = first_error(tails_read, type_read)) return fail(*e);
  const double tails = count(*tails_read), type = count(*type_read);
  if ((tails != 1 && tails != 2) || !(type >= 1 && type <= 3)) return num_error();

  double t, df;
  if (type == 1) {
    const auto d = paired_differences(args);
    if (!d) return fail(d.error());
    const auto v = desc::var_s(*d);
    if (!v) return fail(v.error());
    if (*v == 0) return fail(CellError::Div0);
    const double n = static_cast<double>(d->size());
    t = (desc::plain_sum(*d) / n) / (std::sqrt(*v) / std::sqrt(n));
    df = n - 1;
  } else {
    const auto s = two_samples(args);
    if (!s) return fail(s.error());
    const double v1 = s->vx, v2 = s->vy;
    const double n1 = static_cast<double>(s->x.size()), n2 = static_cast<double>(s->y.size());
    double se;
    if (type == 2) {
      df = n1 + n2 - 2;
      const double s2 = (1 / n1 + 1 / n2) * ((v1 * (n1 - 1) + v2 * (n2 - 1)) / df);
      if (s2 == 0) return fail(CellError::Div0);
      se = std::sqrt(s2);
    } else {
      const double a = v1 / n1, b = v2 / n2;
      const double sum = a + b;
      if (sum == 0) return fail(CellError::Div0);
      se = std::sqrt(sum);
      df = sum * sum / (a * a / (n1 - 1) + b * b / (n2 - 1));
    }
    t = (desc::plain_sum(s->x) / n1 - desc::plain_sum(s->y) / n2) / se;
  }
  // One tail beyond |t|: ½·I_{df/(df + t²)}(df/2, ½).
  return done(tails * t_cdf(-std::fabs(t), df));
}

Result f_test(Args args) {
  const auto s = two_samples(args);
  if (!s) return fail(s.error());
  if (s->vx == 0 || s->vy == 0) return fail(CellError::Div0);
  const double d1 = static_cast<double>(s->x.size() - 1);
  const double d2 = static_cast<double>(s->y.size() - 1);
  const Result c = f_dist(s->vx / s->vy, d1, d2, true);
  if (!c) return c;
  return done(std::min(2 * std::min(*c, 1 - *c), 1.0));
}

Result z_test(Args args) {
  if (args.empty()) return fail(CellError::Value);
  const auto xs = util::array_numbers(args[0]);
  if (!xs) return fail(xs.error());
  const Num x = util::num(args, 1);
  if (!x) return fail(x.error());
  if (xs->empty()) return fail(CellError::NA);
  const double n = static_cast<double>(xs->size());
  const double mean = desc::plain_sum(*xs) / n;
  double sigma;
  if (args.size() >= 3 && util::given(args, 2)) {
    const Num sd = util::num(args, 2);
    if (!sd) return fail(sd.error());
    if (*sd <= 0) return num_error();
    sigma = *sd;
  } else {
    if (xs->size() == 1) return fail(CellError::Div0);
    sigma = std::sqrt(desc::sum_sq_dev(*xs, mean) / (n - 1));
    if (sigma == 0) return fail(CellError::Div0);
  }
  const double z = (mean - *x) / (sigma / std::sqrt(n));
  return done(1 - special::norm_cdf(z));
}

Result confidence_norm(Args args) {
  const auto iv = interval(args);
  if (!iv) return fail(iv.error());
  return done(iv->sd * special::norm_inv(iv->alpha * -0.5 + 1) / std::sqrt(iv->n));
}

Result confidence_t(Args args) {
  const auto iv = interval(args);
  if (!iv) return fail(iv.error());
  if (iv->n == 1) return fail(CellError::Div0);
  const Result t = t_inv_2t(iv->alpha, iv->n - 1);
  if (!t) return t;
  return done(iv->sd * *t / std::sqrt(iv->n));
}

}  // namespace tabrix::functions::stat::distributions
