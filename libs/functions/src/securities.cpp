// Discounted securities, Treasury bills, securities paying interest at maturity and accrued
// interest.

#include <algorithm>
#include <array>

#include "rows_common.hpp"
#include "securities_common.hpp"

namespace tabrix::functions::financial {

using namespace rows_detail;
using namespace securities;

namespace {

// Year length of the discount family: 366 under basis 1 when settlement falls in a leap year.
Num year_length(DateSystem system, int basis, double settlement) {
  switch (basis) {
    case 1: {
      const auto p = core::datetime_from_serial(system, settlement);
      if (!p) return num_error();
      return core::days_in_month(p->year, 2) == 29 ? 366.0 : 365.0;
    }
    case 3:
      return 365.0;
    default:
      return 360.0;
  }
}

enum class Disc { Disc, IntRate, Received, PriceDisc, YieldDisc };

template <Disc D>
core::Value discounted(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    const DateSystem system = ctx.date_system();
    auto settlement = date_arg(args, 0);
    if (!settlement) return settlement;
    auto maturity = date_arg(args, 1);
    if (!maturity) return maturity;
    auto a = util::num(args, 2);
    if (!a) return a;
    auto b = util::num(args, 3);
    if (!b) return b;
    auto basis = day_count::basis_arg(args, 4);
    if (!basis) return std::unexpected(basis.error());
    if (*settlement >= *maturity || *a <= 0 || *b <= 0) return num_error();
    auto year = year_length(system, *basis, *settlement);
    if (!year) return year;
    auto dsm = day_count::day_count(system, *basis, *settlement, *maturity);
    if (!dsm) return dsm;
    const double t = *dsm / *year;
    switch (D) {
      case Disc::Disc:
        return result((1 - *a / *b) / t);
      case Disc::IntRate:
        return result(((*b - *a) / *a) / t);
      case Disc::Received: {
        const double d = 1 - *b * t;
        if (d <= 0) return num_error();
        return result(*a / d);
      }
      case Disc::PriceDisc:
        return result(*b - *a * *b * t);
      case Disc::YieldDisc:
        return result((*b / *a - 1) / t);
    }
    return num_error();
  }());
}

struct TBill {
  double dsm;
  double x;
};

std::expected<TBill, CellError> tbill_args(std::span<const Arg> args, DateSystem system) {
  auto settlement = date_arg(args, 0);
  if (!settlement) return std::unexpected(settlement.error());
  auto maturity = date_arg(args, 1);
  if (!maturity) return std::unexpected(maturity.error());
  auto x = util::num(args, 2);
  if (!x) return std::unexpected(x.error());
  if (*settlement >= *maturity || *x <= 0) return num_error();
  // At most a year: the settlement's month and day in the next year, clamped.
  const auto p = core::datetime_from_serial(system, *settlement);
  if (!p) return num_error();
  const std::int32_t year = p->year + 1;
  if (year < 1900 || year > 9999) return num_error();
  const std::uint32_t day = std::min(std::max(p->day, 1u), core::days_in_month(year, p->month));
  const auto limit = core::serial_from_ymd(system, year, p->month, day);
  if (!limit || *maturity > *limit) return num_error();
  return TBill{*maturity - *settlement, *x};
}

enum class Bill { Price, Yield, Eq };

template <Bill B>
core::Value tbill(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto t = tbill_args(args, ctx.date_system());
    if (!t) return std::unexpected(t.error());
    const double dsm = t->dsm;
    const double x = t->x;
    switch (B) {
      case Bill::Price: {
        const double price = 100 * (1 - x * dsm / 360);
        if (!(price > 0)) return num_error();
        return result(price);
      }
      case Bill::Yield:
        return result(((100 - x) / x) * 360 / dsm);
      case Bill::Eq: {
        if (dsm <= 182) return result(365 * x / (360 - x * dsm));
        const double price = 100 * (1 - x * dsm / 360);
        if (price <= 0) return num_error();
        const double tt = dsm / 365;
        const double q = tt * tt - (2 * tt - 1) * (1 - 100 / price);
        if (q < 0) return num_error();
        return result((std::sqrt(q) - tt) / (tt - 0.5));
      }
    }
    return num_error();
  }());
}

template <bool Price>
core::Value at_maturity(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    const DateSystem system = ctx.date_system();
    std::array<double, 3> d{};
    for (std::size_t i = 0; i < 3; ++i) {
      auto x = date_arg(args, i);
      if (!x) return x;
      d[i] = *x;
    }
    const auto [settlement, maturity, issue] = d;
    auto rate = util::num(args, 3);
    if (!rate) return rate;
    auto x = util::num(args, 4);
    if (!x) return x;
    auto basis = day_count::basis_arg(args, 5);
    if (!basis) return std::unexpected(basis.error());
    if (settlement >= maturity || settlement <= issue || *rate < 0 || *x < 0) return num_error();
    auto a = day_count::year_frac(system, *basis, issue, maturity);
    if (!a) return a;
    auto m = day_count::year_frac(system, *basis, settlement, maturity);
    if (!m) return m;
    auto i = day_count::year_frac(system, *basis, issue, settlement);
    if (!i) return i;
    if (Price) return result((100 + *a * *rate * 100) / (1 + *m * *x) - *i * *rate * 100);
    if (*m == 0 || *x <= 0) return num_error();
    const double p = *x / 100 + *i * *rate;
    return result(((1 + *a * *rate) - p) / p / *m);
  }());
}

// The par argument: 1000 when absent or omitted.
Num par_arg(std::span<const Arg> args, std::size_t i) {
  if (i >= args.size() || !util::given(args, i)) return 1000.0;
  return util::num(args, i);
}

core::Value accrintm(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto issue = date_arg(args, 0);
    if (!issue) return issue;
    auto settlement = date_arg(args, 1);
    if (!settlement) return settlement;
    auto rate = util::num(args, 2);
    if (!rate) return rate;
    auto par = par_arg(args, 3);
    if (!par) return par;
    auto basis = day_count::basis_arg(args, 4);
    if (!basis) return std::unexpected(basis.error());
    if (*issue >= *settlement || *rate <= 0 || *par <= 0) return num_error();
    auto yf = day_count::year_frac(ctx.date_system(), *basis, *issue, *settlement);
    if (!yf) return yf;
    return result(*rate * *par * *yf);
  }());
}

core::Value accrint(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    const DateSystem system = ctx.date_system();
    auto issue = date_arg(args, 0);
    if (!issue) return issue;
    auto first = date_arg(args, 1);
    if (!first) return first;
    auto settlement = date_arg(args, 2);
    if (!settlement) return settlement;
    auto rate = util::num(args, 3);
    if (!rate) return rate;
    auto par = par_arg(args, 4);
    if (!par) return par;
    auto frequency = day_count::freq_arg(args, 5);
    if (!frequency) return std::unexpected(frequency.error());
    auto basis = day_count::basis_arg(args, 6);
    if (!basis) return std::unexpected(basis.error());
    bool calc_method = true;
    if (args.size() > 7) {
      auto b = args[7].value.to_bool();
      if (!b) return std::unexpected(b.error());
      calc_method = *b;
    }
    if (*issue >= *settlement || *rate <= 0 || *par <= 0) return num_error();
    const double f = *frequency;
    auto steps = MonthSteps::from(system, *first, 12 / *frequency);
    if (!steps) return std::unexpected(steps.error());
    // The period index of x: date(k) <= x < date(k + 1).
    const auto index = [&](double x) -> std::expected<std::int64_t, CellError> {
      double est = std::floor((x - *first) / 365.25 * f);
      est = std::clamp(est, -200'000.0, 200'000.0);
      auto k = static_cast<std::int64_t>(est);
      for (int moves = 0;; ++moves) {
        if (moves > 400'001) return num_error();
        auto d = steps->at(k);
        if (!d) return std::unexpected(d.error());
        if (*d > x) {
          --k;
          continue;
        }
        auto next = steps->at(k + 1);
        if (!next) return std::unexpected(next.error());
        if (*next <= x) {
          ++k;
          continue;
        }
        return k;
      }
    };
    double start = *issue;
    if (*first < *settlement && !calc_method) {
      auto k = index(*settlement);
      if (!k) return std::unexpected(k.error());
      auto d = steps->at(*k);
      if (!d) return d;
      start = *d;
    }
    auto p = index(start);
    if (!p) return std::unexpected(p.error());
    double sum = 0;
    for (std::int64_t n = 0;; ++n) {
      if (n > 100'000) return num_error();
      auto ps = steps->at(*p + n);
      if (!ps) return ps;
      if (*ps >= *settlement) break;
      auto pe = steps->at(*p + n + 1);
      if (!pe) return pe;
      const double lo = std::max(*ps, start);
      const double hi = std::min(*pe, *settlement);
      if (hi > lo) {
        auto days = day_count::day_count(system, *basis, lo, hi);
        if (!days) return days;
        const double e = *basis == 3 ? 365 / f : *basis == 1 ? *pe - *ps : 360 / f;
        sum += *days / e;
      }
    }
    return result(*rate * *par / f * sum);
  }());
}

constexpr Binding kBindings[] = {
    {"DISC", discounted<Disc::Disc>},
    {"INTRATE", discounted<Disc::IntRate>},
    {"RECEIVED", discounted<Disc::Received>},
    {"PRICEDISC", discounted<Disc::PriceDisc>},
    {"YIELDDISC", discounted<Disc::YieldDisc>},
    {"TBILLPRICE", tbill<Bill::Price>},
    {"TBILLYIELD", tbill<Bill::Yield>},
    {"TBILLEQ", tbill<Bill::Eq>},
    {"PRICEMAT", at_maturity<true>},
    {"YIELDMAT", at_maturity<false>},
    {"ACCRINTM", accrintm},
    {"ACCRINT", accrint},
};

}  // namespace

std::span<const Binding> securities_bindings() {
  return kBindings;
}

}  // namespace tabrix::functions::financial
