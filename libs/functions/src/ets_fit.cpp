// The additive Holt-Winters fit: start state from the first seasons, a fixed grid over the
// smoothing parameters, then a bounded Nelder-Mead search from the grid's best point.
// Long fits look at the evaluation's cancellation between evaluations and stop early; the
// caller then answers as for any evaluation cut short.

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include "tabrix/core/task.hpp"
#include "tabrix/functions/ets.hpp"

namespace tabrix::functions::ets {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct Line {
  double a = 0;  // intercept
  double c = 0;  // slope
};

// Least-squares line of y over x = x0, x0 + 1, ...
Line line_fit(std::span<const double> y, double x0) {
  const double n = static_cast<double>(y.size());
  double sx = 0, sy = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    sx += x0 + static_cast<double>(i);
    sy += y[i];
  }
  const double mx = sx / n;
  const double my = sy / n;
  double sxx = 0, sxy = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double dx = x0 + static_cast<double>(i) - mx;
    sxx += dx * dx;
    sxy += dx * (y[i] - my);
  }
  const double c = sxx > 0 ? sxy / sxx : 0;
  return {my - mx * c, c};
}

struct State {
  double level = 0;
  double trend = 0;
  std::vector<double> seasonal;
};

struct Params {
  double a = 0, b = 0, g = 0;
};

// Runs the model from `s` (changed in place); the sum of squared one-step errors.
template <class OnError>
double run(std::span<const double> y, State& s, Params p, OnError on_error) {
  const std::size_t m = s.seasonal.size();
  double sse = 0;
  for (std::size_t t = 0; t < y.size(); ++t) {
    double* season = m ? &s.seasonal[t % m] : nullptr;
    const double forecast = s.level + s.trend + (season ? *season : 0);
    const double e = y[t] - forecast;
    if (season) *season += p.g * e;
    s.level = s.level + s.trend + p.a * e;
    s.trend = s.trend + p.a * p.b * e;
    sse += e * e;
    on_error(e);
  }
  return sse;
}

double objective(std::span<const double> y, const State& start, Params p, State& scratch) {
  if (core::cancelled()) return kInf;
  scratch.level = start.level;
  scratch.trend = start.trend;
  scratch.seasonal.assign(start.seasonal.begin(), start.seasonal.end());
  const double sse = run(y, scratch, p, [](double) {});
  return std::isfinite(sse) ? sse : kInf;
}

std::vector<double> initial_seasonal(std::span<const double> y, std::size_t m) {
  const std::size_t n = y.size();
  std::vector<double> sum(m, 0.0);
  std::vector<double> count(m, 0.0);
  if (n < 2 * m) {
    const Line l = line_fit(y, 0);
    for (std::size_t i = 0; i < n; ++i) {
      sum[i % m] += y[i] - (l.a + l.c * static_cast<double>(i));
      count[i % m] += 1;
    }
  } else {
    const std::size_t len = std::min(n, 4 * m);
    const std::size_t g = m / 2;
    for (std::size_t t = g; t + g < len; ++t) {
      double avg = 0;
      if (m % 2 == 1) {
        for (std::size_t i = t - g; i <= t + g; ++i) avg += y[i];
        avg /= static_cast<double>(m);
      } else {
        avg = y[t - g] / 2 + y[t + g] / 2;
        for (std::size_t i = t - g + 1; i < t + g; ++i) avg += y[i];
        avg /= static_cast<double>(m);
      }
      sum[t % m] += y[t] - avg;
      count[t % m] += 1;
    }
  }
  std::vector<double> s(m, 0.0);
  double mean = 0;
  for (std::size_t k = 0; k < m; ++k) {
    s[k] = count[k] > 0 ? sum[k] / count[k] : 0;
    mean += s[k];
  }
  mean /= static_cast<double>(m);
  for (double& v : s) v -= mean;
  return s;
}

}  // namespace

Fit fit(std::span<const double> y, std::uint64_t m_in) {
  const std::size_t n = y.size();
  const std::size_t m = m_in >= 2 ? static_cast<std::size_t>(m_in) : 0;
  State start;
  if (m) start.seasonal = initial_seasonal(y, m);
  {
    const std::size_t k = std::min<std::size_t>(n, 10);
    std::vector<double> z(k);
    for (std::size_t i = 0; i < k; ++i) z[i] = y[i] - (m ? start.seasonal[i % m] : 0);
    const Line l = line_fit(z, 1);
    start.level = l.a;
    start.trend = l.c;
  }
  State scratch;
  const bool seasonal = m > 0;
  constexpr std::array<double, 5> kGrid = {0.05, 0.25, 0.5, 0.75, 0.95};
  Params best{0.5, 0.1, seasonal ? 0.1 : 0.0};
  double best_sse = kInf;
  for (double a : kGrid)
    for (double b : kGrid) {
      if (!seasonal) {
        const double s = objective(y, start, {a, b, 0}, scratch);
        if (s < best_sse) best_sse = s, best = {a, b, 0};
        continue;
      }
      for (double g : kGrid) {
        const double s = objective(y, start, {a, b, g}, scratch);
        if (s < best_sse) best_sse = s, best = {a, b, g};
      }
    }

  // Nelder-Mead over 2 or 3 coordinates.
  const std::size_t dims = seasonal ? 3 : 2;
  using Point = std::array<double, 3>;
  struct Vertex {
    Point x;
    double f;
  };
  const auto eval = [&](Point x) {
    for (std::size_t j = 0; j < dims; ++j) x[j] = std::clamp(x[j], 0.0, 1.0);
    return Vertex{x, objective(y, start, {x[0], x[1], seasonal ? x[2] : 0.0}, scratch)};
  };
  std::vector<Vertex> simplex;
  const Point base = {best.a, best.b, seasonal ? best.g : 0.0};
  simplex.push_back(eval(base));
  for (std::size_t j = 0; j < dims; ++j) {
    Point p = base;
    p[j] += p[j] <= 0.5 ? 0.1 : -0.1;
    simplex.push_back(eval(p));
  }
  const auto by_sum = [](const Vertex& a, const Vertex& b) { return a.f < b.f; };
  for (int iter = 0; iter < 400; ++iter) {
    std::stable_sort(simplex.begin(), simplex.end(), by_sum);
    const Vertex& lo = simplex.front();
    if (std::fabs(simplex.back().f - lo.f) <= 1e-12 * std::fabs(lo.f) + 1e-300) break;
    bool spread = false;
    for (const Vertex& v : simplex)
      for (std::size_t j = 0; j < dims; ++j)
        if (std::fabs(v.x[j] - lo.x[j]) >= 1e-7) spread = true;
    if (!spread || core::cancelled()) break;
    Point c{};
    for (std::size_t i = 0; i + 1 < simplex.size(); ++i)
      for (std::size_t j = 0; j < dims; ++j) c[j] += simplex[i].x[j];
    for (std::size_t j = 0; j < dims; ++j) c[j] /= static_cast<double>(dims);
    const Point w = simplex.back().x;
    const auto along = [&](double t) {
      Point p{};
      for (std::size_t j = 0; j < dims; ++j) p[j] = c[j] + t * (c[j] - w[j]);
      return p;
    };
    const Vertex r = eval(along(1));
    if (r.f < simplex.front().f) {
      const Vertex x = eval(along(2));
      simplex.back() = x.f < r.f ? x : r;
    } else if (r.f < simplex[simplex.size() - 2].f) {
      simplex.back() = r;
    } else {
      const Vertex x = eval(along(-0.5));
      if (x.f < simplex.back().f) {
        simplex.back() = x;
      } else {
        for (std::size_t i = 1; i < simplex.size(); ++i) {
          Point p{};
          for (std::size_t j = 0; j < dims; ++j)
            p[j] = simplex[0].x[j] + 0.5 * (simplex[i].x[j] - simplex[0].x[j]);
          simplex[i] = eval(p);
        }
      }
    }
  }
  std::stable_sort(simplex.begin(), simplex.end(), by_sum);
  const Point chosen = simplex.front().x;

  Fit out;
  out.alpha = std::clamp(chosen[0], 0.0, 1.0);
  out.beta = std::clamp(chosen[1], 0.0, 1.0);
  out.gamma = seasonal ? std::clamp(chosen[2], 0.0, 1.0) : 0.0;
  State s = start;
  out.errors.reserve(n);
  out.sse = run(y, s, {out.alpha, out.beta, out.gamma}, [&](double e) { out.errors.push_back(e); });
  out.level = s.level;
  out.trend = s.trend;
  out.seasonal = std::move(s.seasonal);
  out.season = m;
  out.n = n;
  return out;
}

std::uint64_t detect_season(std::span<const double> y) {
  const std::size_t n = y.size();
  if (n < 4) return 0;
  const Line l = line_fit(y, 0);
  std::vector<double> r(n);
  double h = 0, total = 0;
  for (std::size_t i = 0; i < n; ++i) {
    r[i] = y[i] - (l.a + l.c * static_cast<double>(i));
    h += r[i] * r[i];
    total += y[i] * y[i];
  }
  if (!std::isfinite(h) || h <= std::max(total, 0x1p-1022) * 1e-20) return 0;
  const std::size_t lags = std::min<std::size_t>(n / 2, 8760);
  const std::size_t top = std::min(n - 1, lags + 1);
  std::vector<double> rho(top + 1);
  for (std::size_t k = 0; k <= top; ++k) {
    if ((k & 0xFF) == 0xFF && core::cancelled()) return 0;
    double s = 0;
    for (std::size_t i = 0; i + k < n; ++i) s += r[i] * r[i + k];
    rho[k] = s / h;
  }
  double best = 2 / std::sqrt(static_cast<double>(n));
  std::uint64_t season = 0;
  for (std::size_t k = 2; k <= lags && k <= top; ++k) {
    const double next = k + 1 <= top ? rho[k + 1] : -kInf;
    if (rho[k] > best && rho[k] > rho[k - 1] && rho[k] >= next) {
      season = k;
      best = rho[k];
    }
  }
  return season;
}

}  // namespace tabrix::functions::ets
