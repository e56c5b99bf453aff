// Depreciation: fixed- and double-declining balance, sum of years' digits, the variable
// declining balance with its switch to straight line, and the French linear and degressive
// schedules. DB and VDB walk one period at a time, so their period counts are capped and
// the walks look at the evaluation's cancellation as they go.

#include <cmath>
#include <vector>

#include "rows_common.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/functions/day_count.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::financial {

using namespace rows_detail;
using core::CellError;

namespace {

using Num = std::expected<double, CellError>;

constexpr double kMaxPeriods = 10'000'000;
constexpr double kMaxAmorPeriods = 1'000'000;
constexpr double kLastSerial = 2'958'465;

inline std::unexpected<CellError> num_error() {
  return std::unexpected(CellError::Num);
}

// Whether a long walk should stop: checked every 65,536 steps.
inline bool stop_requested(std::size_t step) {
  return (step & 0xFFFF) == 0xFFFF && core::cancelled();
}

// Reads arguments 0 .. N-1 as numbers; the first failure is the result.
template <std::size_t N>
std::expected<std::array<double, N>, CellError> numbers(std::span<const Arg> args) {
  std::array<double, N> out{};
  for (std::size_t i = 0; i < N; ++i) {
    auto x = util::num(args, i);
    if (!x) return std::unexpected(x.error());
    out[i] = *x;
  }
  return out;
}

Num db(std::span<const Arg> args) {
  auto a = numbers<4>(args);
  if (!a) return std::unexpected(a.error());
  auto [cost, salvage, life, period_in] = *a;
  auto month_in = util::opt_num(args, 4, 12);
  if (!month_in) return month_in;
  const double period = std::trunc(period_in);
  const double month = std::trunc(*month_in);
  if (cost < 0 || salvage < 0 || life <= 0 || period <= 0 || month < 1 || month > 12 ||
      period > kMaxPeriods)
    return num_error();
  const double last = std::trunc(life) + (month == 12 ? 0 : 1);
  if (period > std::max(1.0, last)) return num_error();
  if (cost == 0) return 0.0;
  const double rate = util::round_half_away(3, 1 - std::pow(salvage / cost, 1 / life));
  double total = cost * rate * month / 12;
  double dep = total;
  const auto n = static_cast<std::size_t>(period);
  for (std::size_t t = 2; t <= n; ++t) {
    if (stop_requested(t)) return std::unexpected(CellError::Value);
    dep = (cost - total) * rate;
    if (static_cast<double>(t) == std::trunc(life) + 1) dep = dep * (12 - month) / 12;
    total += dep;
  }
  return dep;
}

Num ddb(std::span<const Arg> args) {
  auto a = numbers<4>(args);
  if (!a) return std::unexpected(a.error());
  auto [cost, salvage, life, period] = *a;
  auto factor = util::opt_num(args, 4, 2);
  if (!factor) return factor;
  if (period > life || cost < 0 || salvage < 0 || life <= 0 || period <= 0 || *factor <= 0)
    return num_error();
  double r = *factor / life;
  double start;
  if (r >= 1) {
    start = period == 1 ? cost : 0;
    r = 1;
  } else {
    start = cost * std::pow(1 - r, period - 1);
  }
  const double end = cost * std::pow(1 - r, period);
  return std::max(0.0, start - std::max(salvage, end));
}

Num syd(std::span<const Arg> args) {
  auto a = numbers<4>(args);
  if (!a) return std::unexpected(a.error());
  auto [cost, salvage, life, per] = *a;
  if (salvage < 0 || per > life || life <= 0 || per <= 0) return num_error();
  return (life - per + 1) * (cost - salvage) * 2 / ((1 + life) * life);
}

// Depreciation of whole periods 1 to n, declining balance switching to straight line.
std::expected<std::vector<double>, CellError> vdb_schedule(bool no_switch, std::size_t n,
                                                           double cost, double salvage, double life,
                                                           double factor) {
  std::vector<double> out;
  out.reserve(n);
  double book = cost;
  bool switched = false;
  double straight = 0;
  for (std::size_t i = 1; i <= n; ++i) {
    if (stop_requested(i)) return std::unexpected(CellError::Value);
    const double room = book - salvage;
    const double cap = std::max(room, 0.0);
    double dep;
    if (switched) {
      dep = std::min(straight, cap);
    } else {
      dep = std::min(factor * book / life, cap);
      if (!no_switch) {
        const double remaining = life - static_cast<double>(i - 1);
        const double sl = remaining > 0 ? room / std::max(remaining, 1.0) : 0;
        if (dep < sl) {
          dep = std::min(sl, cap);
          switched = true;
          straight = sl;
        }
      }
    }
    book -= dep;
    out.push_back(dep);
  }
  return out;
}

Num vdb(std::span<const Arg> args) {
  auto a = numbers<5>(args);
  if (!a) return std::unexpected(a.error());
  auto [cost, salvage, life, start, end] = *a;
  auto factor = util::opt_num(args, 5, 2);
  if (!factor) return factor;
  auto no_switch = util::opt_bool(args, 6, false);
  if (!no_switch) return std::unexpected(no_switch.error());
  if (end > life || cost < 0 || salvage < 0 || life <= 0 || start < 0 || start > end ||
      *factor <= 0)
    return num_error();
  const double n = std::ceil(end);
  if (n > kMaxPeriods) return num_error();
  auto d = vdb_schedule(*no_switch, static_cast<std::size_t>(n), cost, salvage, life, *factor);
  if (!d) return std::unexpected(d.error());
  double sum = 0;
  for (std::size_t i = 1; i <= d->size(); ++i) {
    const double x = static_cast<double>(i);
    const double part = std::max(0.0, std::min(end, x) - std::max(start, x - 1));
    if (part > 0) sum += (*d)[i - 1] * part;
  }
  return sum;
}

struct AmorArgs {
  double cost, purchased, first, salvage, period, rate;
  int basis;
};

std::expected<AmorArgs, CellError> amor_args(std::span<const Arg> args) {
  AmorArgs a{};
  const auto date = [&](std::size_t i, double& out) -> std::optional<CellError> {
    auto x = util::num(args, i);
    if (!x) return x.error();
    out = std::trunc(*x);
    if (!(out >= 0 && out <= kLastSerial)) return CellError::Num;
    return std::nullopt;
  };
  auto cost = util::num(args, 0);
  if (!cost) return std::unexpected(cost.error());
  a.cost = *cost;
  if (auto e = date(1, a.purchased)) return std::unexpected(*e);
  if (auto e = date(2, a.first)) return std::unexpected(*e);
  auto salvage = util::num(args, 3);
  if (!salvage) return std::unexpected(salvage.error());
  a.salvage = *salvage;
  auto period = util::num(args, 4);
  if (!period) return std::unexpected(period.error());
  a.period = std::trunc(*period);
  auto rate = util::num(args, 5);
  if (!rate) return std::unexpected(rate.error());
  a.rate = *rate;
  auto basis = day_count::basis_arg(args, 6);
  if (!basis) return std::unexpected(basis.error());
  a.basis = *basis;
  return a;
}

bool amor_invalid(const AmorArgs& a) {
  return a.purchased > a.first || a.salvage > a.cost || a.cost < 0 || a.salvage < 0 ||
         a.period < 0 || a.rate <= 0;
}

core::Value amorlinc(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto a = amor_args(args);
    if (!a) return std::unexpected(a.error());
    if (amor_invalid(*a)) return num_error();
    auto yf = day_count::year_frac(ctx.date_system(), a->basis, a->purchased, a->first);
    if (!yf) return yf;
    const double annual = a->cost * a->rate;
    const double room = a->cost - a->salvage;
    double first = *yf * annual;
    if (std::isnan(first) || first > room) first = room;
    if (a->period == 0) return first;
    const double left = room - first - (a->period - 1) * annual;
    return std::min(annual, std::max(left, 0.0));
  }());
}

core::Value amordegrc(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto a = amor_args(args);
    if (!a) return std::unexpected(a.error());
    if (a->period > kMaxAmorPeriods || amor_invalid(*a)) return num_error();
    const double life = 1 / a->rate;
    const double coefficient = life < 3 ? 1 : life < 5 ? 1.5 : life <= 6 ? 2 : 2.5;
    const double deg = a->rate * coefficient;
    auto yf = day_count::year_frac(ctx.date_system(), a->basis, a->purchased, a->first);
    if (!yf) return yf;
    const double first = util::round_half_away(0, *yf * deg * a->cost);
    if (a->period == 0) return first;
    double value = a->cost - first;
    double left = value - a->salvage;
    double amount = 0;
    const auto periods = static_cast<std::size_t>(a->period);
    for (std::size_t n = 1; n <= periods; ++n) {
      amount = util::round_half_away(0, deg * value);
      left -= amount;
      if (left < 0) {
        return a->period - static_cast<double>(n) <= 1 ? util::round_half_away(0, value * 0.5)
                                                       : 0.0;
      }
      value -= amount;
    }
    return amount;
  }());
}

template <Num (*F)(std::span<const Arg>)>
core::Value plain(std::span<const Arg> args, Ctx&) {
  return util::finish(F(args));
}

constexpr Binding kBindings[] = {
    {"DB", plain<db>},   {"DDB", plain<ddb>},    {"SYD", plain<syd>},
    {"VDB", plain<vdb>}, {"AMORLINC", amorlinc}, {"AMORDEGRC", amordegrc},
};

}  // namespace

std::span<const Binding> depreciation_bindings() {
  return kBindings;
}

}  // namespace tabrix::functions::financial
