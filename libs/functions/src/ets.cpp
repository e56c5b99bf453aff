// FORECAST.ETS and its companions: options, the regular series built from values and time
// stamps, and the forecast, interval, season and statistics drawn from the fitted model.
// Also the timeline services of the forecast sheet.

#include "tabrix/functions/ets.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "rows_common.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/functions/rows.hpp"
#include "tabrix/functions/special.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::ets {

using core::CellError;
using core::Value;

namespace {

constexpr std::size_t kMaxPoints = 200'000;
constexpr std::int64_t kMaxIndex = 200'000;

double round_half_away(double x) {
  return std::round(x);
}

// Month length, with the 1900 system's 29 days of February 1900.
std::uint32_t month_length(core::DateSystem system, std::int32_t year, std::uint32_t month) {
  if (system == core::DateSystem::D1900 && year == 1900 && month == 2) return 29;
  return core::days_in_month(year, month);
}

}  // namespace

std::optional<double> Axis::position(double x) const {
  if (kind == Kind::Numeric) return (x - start) / step;
  const double whole = std::floor(x);
  const auto p = core::datetime_from_serial(system, whole);
  if (!p) return std::nullopt;
  const double d = month_length(system, p->year, p->month);
  const double a = kind == Kind::MonthEnd ? d : std::min<double>(anchor_day, d);
  const double month = static_cast<double>(std::int64_t{p->year} * 12 + p->month - 1);
  return (month - static_cast<double>(start_month) + (x - whole + p->day - a) / d) /
         static_cast<double>(step_months);
}

std::optional<Axis> detect_axis(std::span<const double> x, core::DateSystem system) {
  Axis axis;
  axis.system = system;
  double d = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < x.size(); ++i) d = std::min(d, x[i] - x[i - 1]);
  if (std::isfinite(d) && d > 0) {
    bool regular = true;
    for (std::size_t i = 1; i < x.size() && regular; ++i) {
      const double q = (x[i] - x[i - 1]) / d;
      regular = std::fabs(q - round_half_away(q)) <= 1e-6;
    }
    if (regular) {
      axis.kind = Axis::Kind::Numeric;
      axis.start = x[0];
      axis.step = d;
      return axis;
    }
  }
  bool same_day = true;
  bool month_end = true;
  std::vector<std::int64_t> months;
  months.reserve(x.size());
  std::uint32_t first_day = 0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] != std::floor(x[i])) return std::nullopt;
    const auto p = core::datetime_from_serial(system, x[i]);
    if (!p) return std::nullopt;
    if (i == 0) first_day = p->day;
    same_day = same_day && p->day == first_day;
    month_end = month_end && p->day == month_length(system, p->year, p->month);
    months.push_back(std::int64_t{p->year} * 12 + p->month - 1);
  }
  if (!same_day && !month_end) return std::nullopt;
  std::int64_t step = 0;
  for (std::size_t i = 1; i < months.size(); ++i) {
    if (months[i] <= months[i - 1]) return std::nullopt;
    step = std::gcd(step, months[i] - months[i - 1]);
  }
  axis.kind = same_day ? Axis::Kind::MonthDay : Axis::Kind::MonthEnd;
  axis.start_month = months[0];
  axis.step_months = step;
  axis.anchor_day = first_day;
  return axis;
}

std::optional<Timeline> Timeline::detect(std::span<const double> stamps, core::DateSystem system) {
  std::vector<double> x(stamps.begin(), stamps.end());
  for (double t : x)
    if (!std::isfinite(t)) return std::nullopt;
  std::sort(x.begin(), x.end());
  x.erase(std::unique(x.begin(), x.end()), x.end());
  if (x.size() < 2) return std::nullopt;
  auto axis = detect_axis(x, system);
  if (!axis) return std::nullopt;
  const auto pos = axis->position(x.back());
  if (!pos) return std::nullopt;
  const double h = round_half_away(*pos);
  if (!(h >= 0 && h < kMaxIndex)) return std::nullopt;
  if (1 + h - static_cast<double>(x.size()) > 0.3 * (1 + h)) return std::nullopt;
  return Timeline{*axis, static_cast<std::int64_t>(h)};
}

std::optional<double> Timeline::after_last(std::int64_t k) const {
  std::int64_t i;
  if (__builtin_add_overflow(last_index, k, &i)) return std::nullopt;
  if (axis.kind == Axis::Kind::Numeric) {
    const double v = axis.start + static_cast<double>(i) * axis.step;
    if (!std::isfinite(v)) return std::nullopt;
    return v;
  }
  std::int64_t m;
  if (__builtin_mul_overflow(i, axis.step_months, &m) ||
      __builtin_add_overflow(m, axis.start_month, &m))
    return std::nullopt;
  const std::int64_t year = m >= 0 ? m / 12 : -((-m + 11) / 12);
  const std::int64_t month = m - year * 12 + 1;
  if (year < 1900 || year > 9999) return std::nullopt;
  const auto len =
      month_length(axis.system, static_cast<std::int32_t>(year), static_cast<std::uint32_t>(month));
  const std::uint32_t day =
      axis.kind == Axis::Kind::MonthDay && axis.anchor_day <= len ? axis.anchor_day : len;
  const auto serial = core::serial_from_ymd(axis.system, year, month, day);
  if (!serial) return std::nullopt;
  return *serial;
}

std::optional<std::vector<double>> future_dates(const Timeline& t, std::size_t n) {
  std::vector<double> out;
  out.reserve(n);
  for (std::size_t k = 1; k <= n; ++k) {
    const auto d = t.after_last(static_cast<std::int64_t>(k));
    if (!d) return std::nullopt;
    out.push_back(*d);
  }
  return out;
}

namespace {

using util::Outcome;
using Num = std::expected<double, CellError>;

std::unexpected<CellError> fail(CellError e) {
  return std::unexpected(e);
}

enum class Seasonality : std::uint8_t { Automatic, None, Explicit };
enum class Aggregation : std::uint8_t { Average, Count, CountA, Max, Median, Min, Sum };

struct Options {
  Seasonality mode = Seasonality::Automatic;
  std::uint64_t season = 0;
  bool complete = true;
  Aggregation aggregation = Aggregation::Average;
};

bool supplied(std::span<const Arg> args, std::size_t i) {
  return util::given(args, i);
}

// A supplied option: finite, truncated.
Num option_number(std::span<const Arg> args, std::size_t i) {
  auto x = util::num(args, i);
  if (!x) return x;
  if (!std::isfinite(*x)) return fail(CellError::Num);
  return std::trunc(*x);
}

std::expected<Options, CellError> options(std::span<const Arg> args,
                                          std::optional<std::size_t> season, std::size_t completion,
                                          std::size_t aggregation) {
  Options o;
  if (season && supplied(args, *season)) {
    auto s = option_number(args, *season);
    if (!s) return fail(s.error());
    if (*s == 1) {
      o.mode = Seasonality::Automatic;
    } else if (*s == 0) {
      o.mode = Seasonality::None;
    } else if (*s >= 2 && *s <= 8760) {
      o.mode = Seasonality::Explicit;
      o.season = static_cast<std::uint64_t>(*s);
    } else {
      return fail(CellError::Num);
    }
  }
  if (supplied(args, completion)) {
    auto c = option_number(args, completion);
    if (!c) return fail(c.error());
    if (*c != 0 && *c != 1) return fail(CellError::Num);
    o.complete = *c == 1;
  }
  if (supplied(args, aggregation)) {
    auto a = option_number(args, aggregation);
    if (!a) return fail(a.error());
    if (!(*a >= 0 && *a <= 7)) return fail(CellError::Num);
    static constexpr Aggregation kinds[] = {
        Aggregation::Average, Aggregation::Average, Aggregation::Count, Aggregation::CountA,
        Aggregation::Max,     Aggregation::Median,  Aggregation::Min,   Aggregation::Sum};
    o.aggregation = kinds[static_cast<std::size_t>(*a)];
  }
  return o;
}

struct Prepared {
  std::vector<double> values;
  Axis axis;
  double step = 1;
  std::uint64_t season = 0;
};

std::optional<double> aggregate(Aggregation a, std::vector<double>& v) {
  if (a == Aggregation::Count || a == Aggregation::CountA) return static_cast<double>(v.size());
  if (v.empty()) return std::nullopt;
  switch (a) {
    case Aggregation::Max:
      return *std::max_element(v.begin(), v.end());
    case Aggregation::Min:
      return *std::min_element(v.begin(), v.end());
    case Aggregation::Median: {
      std::sort(v.begin(), v.end());
      const std::size_t k = v.size() / 2;
      return v.size() % 2 ? v[k] : (v[k - 1] + v[k]) / 2;
    }
    case Aggregation::Sum:
      return std::accumulate(v.begin(), v.end(), 0.0);
    default:
      return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  }
}

std::vector<double> interpolate(const std::vector<std::optional<double>>& slots) {
  std::vector<double> out(slots.size());
  std::optional<std::size_t> prev;
  for (std::size_t k = 0; k < slots.size(); ++k) {
    if (!slots[k]) continue;
    out[k] = *slots[k];
    if (!prev) {
      for (std::size_t i = 0; i < k; ++i) out[i] = *slots[k];
    } else {
      const double a = *slots[*prev];
      const double b = *slots[k];
      const double span = static_cast<double>(k - *prev);
      for (std::size_t i = *prev + 1; i < k; ++i)
        out[i] = a + static_cast<double>(i - *prev) * (b - a) / span;
    }
    prev = k;
  }
  for (std::size_t i = *prev + 1; i < slots.size(); ++i) out[i] = *slots[*prev];
  return out;
}

std::expected<Prepared, CellError> prepare(std::span<const Arg> args, Ctx& ctx, std::size_t vi,
                                           std::size_t ti, const Options& o) {
  if (vi >= args.size() || ti >= args.size()) return fail(CellError::Value);
  const core::DateSystem system = ctx.date_system();
  const util::ArrayRef values = util::as_array(args[vi]);
  const util::ArrayRef times = util::as_array(args[ti]);
  const auto& vs = values->data();
  const auto& ts = times->data();
  if (vs.size() != ts.size()) return fail(CellError::NA);
  if (vs.size() > kMaxPoints) return fail(CellError::Num);
  struct Point {
    double t;
    std::optional<double> v;
  };
  std::vector<Point> points;
  points.reserve(vs.size());
  for (std::size_t i = 0; i < vs.size(); ++i) {
    const Value& t = ts[i];
    const Value& v = vs[i];
    if (t.is_error()) return fail(t.as_error());
    if (v.is_empty()) {
      if (t.is_empty()) continue;
      if (!t.is_number()) return fail(CellError::Value);
      points.push_back({t.as_number(), std::nullopt});
    } else if (v.is_number()) {
      if (!t.is_number()) return fail(CellError::Value);
      points.push_back({t.as_number(), v.as_number()});
    } else if (v.is_error()) {
      return fail(v.as_error());
    } else {
      return fail(CellError::Value);
    }
  }
  std::stable_sort(points.begin(), points.end(),
                   [](const Point& a, const Point& b) { return a.t < b.t; });
  std::vector<double> distinct;
  for (const Point& p : points)
    if (distinct.empty() || distinct.back() != p.t) distinct.push_back(p.t);
  if (distinct.size() < 2) return fail(CellError::Num);
  auto axis = detect_axis(distinct, system);
  if (!axis) return fail(CellError::Num);
  const auto last_pos = axis->position(distinct.back());
  if (!last_pos) return fail(CellError::Num);
  const double j = round_half_away(*last_pos);
  if (!(j >= 1 && j < kMaxIndex)) return fail(CellError::Num);
  const auto last = static_cast<std::size_t>(j);
  std::vector<std::optional<double>> slots(last + 1);
  std::vector<double> group;
  std::optional<std::size_t> group_index;
  const auto flush = [&]() {
    if (group_index) slots[*group_index] = aggregate(o.aggregation, group);
    group.clear();
  };
  for (const Point& p : points) {
    const auto pos = axis->position(p.t);
    if (!pos) return fail(CellError::Num);
    const double k = round_half_away(*pos);
    if (!(k >= 0 && k <= j)) return fail(CellError::Num);
    const auto index = static_cast<std::size_t>(k);
    if (group_index != index) {
      flush();
      group_index = index;
    }
    if (p.v) group.push_back(*p.v);
  }
  flush();
  const auto filled = static_cast<double>(
      std::count_if(slots.begin(), slots.end(), [](const auto& s) { return s.has_value(); }));
  const double total = static_cast<double>(last + 1);
  if (filled == 0 || total - filled > 0.3 * total) return fail(CellError::Num);
  Prepared out;
  if (o.complete) {
    out.values = interpolate(slots);
  } else {
    out.values.reserve(slots.size());
    for (const auto& s : slots) out.values.push_back(s.value_or(0.0));
  }
  out.axis = *axis;
  out.step = axis->kind == Axis::Kind::Numeric ? axis->step : (distinct.back() - distinct[0]) / j;
  switch (o.mode) {
    case Seasonality::None:
      break;
    case Seasonality::Explicit:
      out.season = o.season;
      break;
    case Seasonality::Automatic:
      out.season = detect_season(out.values);
      break;
  }
  return out;
}

// The steps past the last point where the target lies; #NUM! before it.
Num horizon(const Prepared& p, double target) {
  const auto pos = p.axis.position(target);
  if (!pos) return fail(CellError::Num);
  const double h = *pos - static_cast<double>(p.values.size() - 1);
  if (!std::isfinite(h) || h < -1e-9) return fail(CellError::Num);
  return h;
}

// A fit cut short by cancellation answers as any evaluation cut short.
std::optional<Fit> fitted(const Prepared& p) {
  Fit f = fit(p.values, p.season);
  if (core::cancelled()) return std::nullopt;
  return f;
}

Num result(double x) {
  if (!std::isfinite(x)) return fail(CellError::Num);
  return x == 0 ? 0.0 : x;
}

core::Value forecast(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto target = util::num(args, 0);
    if (!target) return target;
    auto o = options(args, 3, 4, 5);
    if (!o) return fail(o.error());
    auto p = prepare(args, ctx, 1, 2, *o);
    if (!p) return fail(p.error());
    auto h = horizon(*p, *target);
    if (!h) return h;
    const auto f = fitted(*p);
    if (!f) return fail(CellError::Value);
    const double n = static_cast<double>(p->values.size());
    const double m = static_cast<double>(f->season);
    const auto at = [&](double k) {
      double s = 0;
      if (f->season) {
        const auto i = static_cast<std::size_t>(std::fmod(n - 1 + k, m));
        if (i < f->seasonal.size()) s = f->seasonal[i];
      }
      return f->level + k * f->trend + s;
    };
    const double hh = std::max(*h, 0.0);
    const double k = std::floor(hh);
    const double fk = at(k);
    if (hh == k) return result(fk);
    return result(fk + (hh - k) * (at(k + 1) - fk));
  }());
}

core::Value confint(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto target = util::num(args, 0);
    if (!target) return target;
    double c = 0.95;
    if (supplied(args, 3)) {
      auto x = util::num(args, 3);
      if (!x) return x;
      c = *x;
    }
    if (!(c > 0 && c < 1)) return fail(CellError::Num);
    auto o = options(args, 4, 5, 6);
    if (!o) return fail(o.error());
    auto p = prepare(args, ctx, 1, 2, *o);
    if (!p) return fail(p.error());
    auto h = horizon(*p, *target);
    if (!h) return h;
    const double z = special::norm_inv((c + 1) / 2);
    const auto f = fitted(*p);
    if (!f) return fail(CellError::Value);
    const double a = f->alpha;
    const double g = f->alpha * f->beta;
    const double s = std::max(std::ceil(std::max(*h, 0.0)), 1.0) - 1;
    double u = s * a * a + a * g * s * (s + 1) + g * g * s * (s + 1) * (2 * s + 1) / 6;
    if (f->season > 0) {
      const double m = static_cast<double>(f->season);
      const double q = std::floor(s / m);
      u += f->gamma * f->gamma * q + 2 * f->gamma * (a * q + g * m * q * (q + 1) / 2);
    }
    const double n = static_cast<double>(std::max<std::uint64_t>(f->n, 1));
    const double variance = std::max((1 + u) * f->sse / n, 0.0);
    return result(z * std::sqrt(variance));
  }());
}

core::Value seasonality(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto o = options(args, std::nullopt, 2, 3);
    if (!o) return fail(o.error());
    auto p = prepare(args, ctx, 0, 1, *o);
    if (!p) return fail(p.error());
    if (core::cancelled()) return fail(CellError::Value);
    return static_cast<double>(p->season);
  }());
}

core::Value stat(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto t = util::num(args, 2);
    if (!t) return t;
    if (!std::isfinite(*t)) return fail(CellError::Num);
    const double kind = std::trunc(*t);
    if (!(kind >= 1 && kind <= 8)) return fail(CellError::Num);
    auto o = options(args, 3, 4, 5);
    if (!o) return fail(o.error());
    auto p = prepare(args, ctx, 0, 1, *o);
    if (!p) return fail(p.error());
    if (kind == 8) return result(p->step);
    const auto f = fitted(*p);
    if (!f) return fail(CellError::Value);
    const auto& y = p->values;
    const auto& e = f->errors;
    const double n = static_cast<double>(y.size());
    double abs_sum = 0, sq_sum = 0;
    for (double x : e) {
      abs_sum += std::fabs(x);
      sq_sum += x * x;
    }
    switch (static_cast<int>(kind)) {
      case 1:
        return result(f->alpha);
      case 2:
        return result(f->beta);
      case 3:
        return result(f->gamma);
      case 4: {
        double d = 0;
        for (std::size_t i = 1; i < y.size(); ++i) d += std::fabs(y[i] - y[i - 1]);
        d /= n - 1;
        if (d == 0) return fail(CellError::Div0);
        return result(abs_sum / n / d);
      }
      case 5: {
        double sum = 0;
        double count = 0;
        for (std::size_t i = 0; i < y.size(); ++i) {
          const double d = (std::fabs(y[i]) + std::fabs(y[i] - e[i])) / 2;
          if (d > 0) {
            sum += std::fabs(e[i]) / d;
            count += 1;
          }
        }
        return result(count > 0 ? sum / count : 0);
      }
      case 6:
        return result(abs_sum / n);
      default:
        return result(std::sqrt(sq_sum / n));
    }
  }());
}

}  // namespace

std::span<const rows_detail::Binding> bindings() {
  static constexpr rows_detail::Binding kBindings[] = {
      {"FORECAST.ETS", forecast},
      {"FORECAST.ETS.CONFINT", confint},
      {"FORECAST.ETS.SEASONALITY", seasonality},
      {"FORECAST.ETS.STAT", stat},
  };
  return kBindings;
}

}  // namespace tabrix::functions::ets
