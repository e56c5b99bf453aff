// Least-squares regression and the functions built on it.

#include "tabrix/functions/regression.hpp"

#include <cmath>
#include <limits>
#include <optional>

#include "tabrix/functions/paired.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::stat::regression {

using core::CellError;
using core::Value;

namespace {

// n * k * k within the work bound, without overflowing on the way.
bool work_ok(std::size_t n, std::size_t k) noexcept {
  auto nk = util::checked_mul(n, k);
  if (!nk) return false;
  auto nkk = util::checked_mul(*nk, k);
  return nkk && *nkk <= kMaxWork;
}

// Known values must be numbers: an error element is its error, anything else #VALUE!.
std::expected<double, CellError> known(const Value& v) {
  if (v.is_number()) return v.as_number();
  if (v.is_error()) return std::unexpected(v.as_error());
  return std::unexpected(CellError::Value);
}

// The Euclidean norm, scaled by the largest magnitude so that no square overflows or
// underflows. A NaN element does not count towards the scale but spoils the sum.
double scaled_norm(std::span<const double> v) noexcept {
  double s = 0;
  for (double x : v) s = std::fmax(s, std::fabs(x));
  if (s == 0 || !std::isfinite(s)) return s;
  double acc = -0.0;
  for (double x : v) {
    const double t = x / s;
    acc += t * t;
  }
  return s * std::sqrt(acc);
}

// A Householder reflector acting on rows p .. n-1: x <- x - 2 v (v . x), with |v| = 1.
struct Reflector {
  std::size_t p;
  std::vector<double> v;

  void apply(std::span<double> x) const noexcept {
    double d = -0.0;
    for (std::size_t t = 0; t < v.size(); ++t) d += v[t] * x[p + t];
    d *= 2;
    for (std::size_t t = 0; t < v.size(); ++t) x[p + t] -= d * v[t];
  }
};

// A number as a result array stores it: not finite is #NUM!, -0 is 0.
Value cell(double x) {
  if (!std::isfinite(x)) return Value::error(CellError::Num);
  return Value::number(x == 0 ? 0.0 : x);
}
Value cell(const Stat& s) {
  return s ? cell(*s) : Value::error(s.error());
}

// The known values of a call: known_xs only when given; logarithmic fits need every y
// above 0 and fit the logarithms.
std::expected<Xy, CellError> read_known(std::span<const Arg> args, bool logarithmic) {
  auto xy = parse_xy(args[0], util::given(args, 1) ? &args[1] : nullptr);
  if (!xy) return xy;
  if (logarithmic) {
    for (double& y : xy->y_values) {
      if (!(y > 0)) return std::unexpected(CellError::Num);
      y = std::log(y);
    }
  }
  return xy;
}

std::expected<bool, CellError> flag(std::span<const Arg> args, std::size_t i, bool dflt) {
  return util::given(args, i) ? util::boolean(args, i) : dflt;
}

// b + the sum of m_j x_j in variable order; the exponential for growth curves.
Value predict(const Fit& fit, std::span<const double> x, bool logarithmic) {
  double s = -0.0;
  for (std::size_t j = 0; j < x.size(); ++j) s += fit.coefficients[j] * x[j];
  const double y = fit.intercept + s;
  return cell(logarithmic ? std::exp(y) : y);
}

}  // namespace

std::expected<Xy, CellError> parse_xy(const Arg& known_ys, const Arg* known_xs) {
  const util::ArrayRef ya = util::as_array(known_ys);
  Xy xy;
  xy.y_rows = ya->rows();
  xy.y_cols = ya->cols();
  xy.y_is_row = xy.y_rows == 1 && xy.y_cols >= 2;
  xy.y_values.reserve(ya->data().size());
  for (const Value& v : ya->data()) {
    auto y = known(v);
    if (!y) return std::unexpected(y.error());
    xy.y_values.push_back(*y);
  }
  const std::size_t n = xy.n();

  if (known_xs == nullptr) {
    xy.var_count = 1;
    xy.observations.reserve(n);
    for (std::size_t i = 0; i < n; ++i) xy.observations.push_back(static_cast<double>(i + 1));
    return xy;
  }

  const util::ArrayRef xa = util::as_array(*known_xs);
  if (xa->rows() == xy.y_rows && xa->cols() == xy.y_cols) {
    xy.var_count = 1;
    xy.observations.reserve(n);
    for (const Value& v : xa->data()) {
      auto x = known(v);
      if (!x) return std::unexpected(x.error());
      xy.observations.push_back(*x);
    }
    return xy;
  }

  // A row of ys takes its variables from the rows of known_xs, anything else from the
  // columns.
  if ((xy.y_is_row ? xa->cols() : xa->rows()) != n) return std::unexpected(CellError::Ref);
  const std::size_t k = xy.y_is_row ? xa->rows() : xa->cols();
  if (k > kMaxVariables) return std::unexpected(CellError::Value);
  if (!work_ok(n, k)) return std::unexpected(CellError::Num);
  xy.var_count = k;
  xy.observations.reserve(n * k);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < k; ++j) {
      auto x = known(xy.y_is_row ? xa->at(j, i) : xa->at(i, j));
      if (!x) return std::unexpected(x.error());
      xy.observations.push_back(*x);
    }
  }
  return xy;
}

std::expected<Fit, CellError> regress(std::span<const double> y,
                                      std::span<const double> observations, std::size_t k,
                                      bool constant) {
  const std::size_t n = y.size();
  if (n == 0) return std::unexpected(CellError::Value);
  auto nk = util::checked_mul(n, k);
  if (!nk || observations.size() != *nk) return std::unexpected(CellError::Value);
  if (k > kMaxVariables) return std::unexpected(CellError::Value);
  if (!work_ok(n, k)) return std::unexpected(CellError::Num);
  const double dn = static_cast<double>(n);

  // The variables as columns (column j at j * n), then centred about their means (about 0
  // without a constant). A variable is flat when every value equals its first exactly.
  std::vector<double> cols(*nk);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < k; ++j) cols[j * n + i] = observations[i * k + j];
  std::vector<double> mean(k, 0.0);
  std::vector<bool> flat(k, false);
  double ybar = 0;
  if (constant) {
    for (std::size_t j = 0; j < k; ++j) {
      const std::span<const double> c(cols.data() + j * n, n);
      double s = -0.0;
      bool same = true;
      for (double v : c) {
        s += v;
        same = same && v == c[0];
      }
      mean[j] = s / dn;
      flat[j] = same;
    }
    double s = -0.0;
    for (double v : y) s += v;
    ybar = s / dn;
  }
  for (std::size_t j = 0; j < k; ++j)
    for (double& v : std::span<double>(cols.data() + j * n, n)) v -= mean[j];
  std::vector<double> qtr(n);
  for (std::size_t i = 0; i < n; ++i) qtr[i] = y[i] - ybar;
  double sst = -0.0;
  for (double r : qtr) sst += r * r;

  // Column by column: a variable that is constant (with a constant term), has no size, or
  // lies in the span of the variables kept before it is dropped; the later of two collinear
  // variables is the one that goes.
  std::vector<double> scale(k, 1.0);
  std::vector<bool> dropped(k, false);
  std::vector<Reflector> reflectors;
  std::vector<std::vector<double>> rcols;  // R column t holds rows 0 .. t
  std::vector<std::size_t> kept;
  for (std::size_t j = 0; j < k; ++j) {
    std::span<double> c(cols.data() + j * n, n);
    const double norm = scaled_norm(c);
    if (flat[j] || !(norm > 1e-300) || std::isinf(norm)) {
      dropped[j] = true;
      continue;
    }
    for (double& v : c) v /= norm;
    scale[j] = norm;
    for (const Reflector& h : reflectors) h.apply(c);
    const std::size_t p = kept.size();
    const double rho = p < n ? scaled_norm(c.subspan(p)) : 0.0;
    if (rho * rho <= 1e-12) {
      dropped[j] = true;
      continue;
    }
    std::vector<double> v(c.begin() + static_cast<std::ptrdiff_t>(p), c.end());
    const double sgn = c[p] < 0 ? -1.0 : 1.0;
    v[0] += sgn * rho;
    const double vn = scaled_norm(v);
    for (double& e : v) e /= vn;
    reflectors.push_back(Reflector{p, std::move(v)});
    std::vector<double> rc(c.begin(), c.begin() + static_cast<std::ptrdiff_t>(p));
    rc.push_back(-sgn * rho);
    rcols.push_back(std::move(rc));
    kept.push_back(j);
  }

  for (const Reflector& h : reflectors) h.apply(qtr);
  const std::size_t rank = kept.size();
  auto R = [&](std::size_t i, std::size_t t) { return rcols[t][i]; };  // i <= t

  std::vector<double> beta(rank);
  for (std::size_t i = rank; i-- > 0;) {
    double s = -0.0;
    for (std::size_t t = i + 1; t < rank; ++t) s += R(i, t) * beta[t];
    beta[i] = (qtr[i] - s) / R(i, i);
  }
  double sse = -0.0;
  for (std::size_t i = rank; i < n; ++i) sse += qtr[i] * qtr[i];

  // R's inverse, upper triangular, column by column from the diagonal up.
  std::vector<double> rinv(rank * rank, 0.0);
  auto Ri = [&](std::size_t i, std::size_t c) -> double& { return rinv[i * rank + c]; };
  for (std::size_t c = 0; c < rank; ++c) {
    for (std::size_t i = c + 1; i-- > 0;) {
      double s = -0.0;
      for (std::size_t t = i + 1; t <= c; ++t) s += R(i, t) * Ri(t, c);
      Ri(i, c) = ((i == c ? 1.0 : 0.0) - s) / R(i, i);
    }
  }

  Fit fit;
  fit.has_constant = constant;
  fit.coefficients.assign(k, 0.0);
  fit.std_errors.assign(k, 0.0);
  std::vector<double> w(k, 0.0);
  for (std::size_t t = 0; t < rank; ++t) {
    const std::size_t j = kept[t];
    fit.coefficients[j] = beta[t] / scale[j];
    double s = -0.0;
    for (std::size_t c = t; c < rank; ++c) s += Ri(t, c) * Ri(t, c);
    w[j] = s / (scale[j] * scale[j]);
  }

  double q = -0.0;
  for (std::size_t c = 0; c < rank; ++c) {
    double s = -0.0;
    for (std::size_t t = 0; t <= c; ++t) s += Ri(t, c) * mean[kept[t]] / scale[kept[t]];
    q += s * s;
  }
  if (constant) {
    double s = -0.0;
    for (std::size_t j = 0; j < k; ++j) s += fit.coefficients[j] * mean[j];
    fit.intercept = ybar - s;
  }

  const double df_reg = static_cast<double>(rank);
  fit.df_resid = dn - (df_reg + (constant ? 1.0 : 0.0));
  const double sigma2 = sse / fit.df_resid;
  const double sigma2_se = fit.df_resid > 0 ? sigma2 : std::numeric_limits<double>::quiet_NaN();
  for (std::size_t j = 0; j < k; ++j)
    if (!dropped[j]) fit.std_errors[j] = std::sqrt(w[j] * sigma2_se);
  fit.intercept_se = std::sqrt((q + 1.0 / dn) * sigma2_se);
  fit.ss_resid = sse;
  fit.ss_reg = sst - sse;
  fit.r_squared = sst == 0 ? Stat(std::unexpected(CellError::Num)) : Stat(fit.ss_reg / sst);
  fit.se_y = fit.df_resid <= 0 ? Stat(std::unexpected(CellError::Num)) : Stat(std::sqrt(sigma2));
  fit.f_stat = df_reg <= 0 || fit.df_resid <= 0 || sigma2 <= 0
                   ? Stat(std::unexpected(CellError::Num))
                   : Stat((fit.ss_reg / df_reg) / sigma2);
  return fit;
}

std::expected<Value, CellError> linest_impl(std::span<const Arg> args, bool logarithmic) {
  if (args.empty()) return std::unexpected(CellError::Value);
  auto xy = read_known(args, logarithmic);
  if (!xy) return std::unexpected(xy.error());
  auto constant = flag(args, 2, true);
  if (!constant) return std::unexpected(constant.error());
  auto stats = flag(args, 3, false);
  if (!stats) return std::unexpected(stats.error());
  auto fit = regress(xy->y_values, xy->observations, xy->var_count, *constant);
  if (!fit) return std::unexpected(fit.error());

  const std::size_t k = xy->var_count;
  const std::size_t width = k + 1;
  auto shown = [&](double v) { return cell(logarithmic ? std::exp(v) : v); };
  std::vector<Value> out;
  out.reserve(width * (*stats ? 5 : 1));
  for (std::size_t j = k; j-- > 0;) out.push_back(shown(fit->coefficients[j]));
  out.push_back(shown(fit->intercept));
  if (!*stats) return util::array_val(1, width, std::move(out));

  const Value na = Value::error(CellError::NA);
  for (std::size_t j = k; j-- > 0;) out.push_back(cell(fit->std_errors[j]));
  out.push_back(*constant ? cell(fit->intercept_se) : na);
  const Value pairs[3][2] = {
      {cell(fit->r_squared), cell(fit->se_y)},
      {cell(fit->f_stat), cell(fit->df_resid)},
      {cell(fit->ss_reg), cell(fit->ss_resid)},
  };
  for (const auto& pair : pairs) {
    out.push_back(pair[0]);
    out.push_back(pair[1]);
    for (std::size_t c = 2; c < width; ++c) out.push_back(na);
  }
  return util::array_val(5, width, std::move(out));
}

std::expected<Value, CellError> trend_impl(std::span<const Arg> args, bool logarithmic) {
  if (args.empty()) return std::unexpected(CellError::Value);
  auto xy = read_known(args, logarithmic);
  if (!xy) return std::unexpected(xy.error());
  auto constant = flag(args, 3, true);
  if (!constant) return std::unexpected(constant.error());
  auto fit = regress(xy->y_values, xy->observations, xy->var_count, *constant);
  if (!fit) return std::unexpected(fit.error());
  const std::size_t k = xy->var_count;

  std::vector<Value> out;
  if (!util::given(args, 2)) {
    const std::size_t n = xy->n();
    out.reserve(n);
    const std::span<const double> obs = xy->observations;
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(predict(*fit, obs.subspan(i * k, k), logarithmic));
    return util::array_val(xy->y_rows, xy->y_cols, std::move(out));
  }

  const util::ArrayRef nx = util::as_array(args[2]);
  std::size_t rows = nx->rows(), cols = nx->cols(), count = 0;
  bool by_column = false;  // each column of new_xs is one observation
  if (k == 1) {
    count = rows * cols;
  } else if (xy->y_is_row) {
    if (rows != k) return std::unexpected(CellError::Ref);
    by_column = true;
    count = cols;
    rows = 1;
  } else {
    if (cols != k) return std::unexpected(CellError::Ref);
    count = rows;
    cols = 1;
  }
  std::vector<double> obs(k);
  out.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    for (std::size_t j = 0; j < k; ++j) {
      const Value& v = k == 1 ? nx->data()[i] : by_column ? nx->at(j, i) : nx->at(i, j);
      auto x = known(v);
      if (!x) return std::unexpected(x.error());
      obs[j] = *x;
    }
    out.push_back(predict(*fit, obs, logarithmic));
  }
  return util::array_val(rows, cols, std::move(out));
}

std::expected<double, CellError> forecast(std::span<const Arg> args) {
  auto x = util::num(args, 0);
  if (!x) return x;
  auto p = descriptive::arg_pairs(args, 1, 2);  // known_ys, known_xs
  if (!p) return std::unexpected(p.error());
  if (p->a.empty()) return std::unexpected(CellError::Div0);
  const descriptive::Deviations d = descriptive::deviations(*p);
  if (d.sbb == 0) return std::unexpected(CellError::Div0);
  const double b = d.sab / d.sbb;
  const double a = d.mean_a - b * d.mean_b;
  return a + b * *x;
}

std::expected<double, CellError> steyx(std::span<const Arg> args) {
  auto p = descriptive::arg_pairs(args, 0, 1);  // known_ys, known_xs
  if (!p) return std::unexpected(p.error());
  if (p->a.size() < 3) return std::unexpected(CellError::Div0);
  const descriptive::Deviations d = descriptive::deviations(*p);
  if (d.sbb == 0) return std::unexpected(CellError::Div0);
  double q = (d.saa - d.sab * d.sab / d.sbb) / (d.n - 2);
  // Rounding can leave a perfect line a hair below zero.
  if (!(q > 0)) q = 0;
  return std::sqrt(q);
}

std::expected<double, CellError> covariance(std::span<const Arg> args, bool sample) {
  auto p = descriptive::arg_pairs(args, 0, 1);
  if (!p) return std::unexpected(p.error());
  const std::size_t n = p->a.size();
  if (n == 0 || (sample && n == 1)) return std::unexpected(CellError::Div0);
  const descriptive::Deviations d = descriptive::deviations(*p);
  return d.sab / (sample ? d.n - 1 : d.n);
}

}  // namespace tabrix::functions::stat::regression
