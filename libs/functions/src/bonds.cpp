// Securities with periodic coupons: price, yield and duration of regular bonds, and the
// bonds whose first or last period is odd. Yields are found by bracketing and bisection on
// the price, which falls as the yield rises.

#include <array>

#include "rows_common.hpp"
#include "securities_common.hpp"

namespace tabrix::functions::financial {

using namespace rows_detail;
using namespace securities;

namespace {

struct BondTerms {
  double n, e, a, dsc, frequency;
};

std::expected<BondTerms, CellError> bond(DateSystem system, int basis, double settlement,
                                         double maturity, int frequency) {
  auto c = day_count::coupons(system, settlement, maturity, frequency);
  if (!c) return std::unexpected(c.error());
  const double f = frequency;
  const double e = basis == 1 ? c->ncd - c->pcd : basis == 3 ? 365 / f : 360 / f;
  auto a = day_count::day_count(system, basis, c->pcd, settlement);
  if (!a) return std::unexpected(a.error());
  const double dsc = (basis == 0 || basis == 4) ? 360 / f - *a : c->ncd - settlement;
  if (e <= 0) return num_error();
  return BondTerms{static_cast<double>(c->count), e, *a, dsc, f};
}

double bond_price(const BondTerms& t, double rate, double yld, double redemption) {
  const double f = t.frequency;
  const double c = 100 * rate / f;
  const double ratio = t.dsc / t.e;
  if (t.n == 1) return (redemption + c) / (1 + ratio * yld / f) - c * t.a / t.e;
  const double v = 1 + yld / f;
  double sum = redemption / std::pow(v, t.n - 1 + ratio);
  // v^-(k-1+ratio) by repeated division keeps the sum to one power call.
  double disc = std::pow(v, -ratio);
  for (double k = 1; k <= t.n; ++k) {
    sum += c * disc;
    disc /= v;
  }
  return sum - c * t.a / t.e;
}

// (settlement, maturity, rate, yld or pr, redemption, frequency, [basis]) of PRICE and YIELD.
struct BondArgs {
  double settlement, maturity, rate, x, redemption;
  int frequency, basis;
};

std::expected<BondArgs, CellError> bond_args(std::span<const Arg> args) {
  BondArgs b{};
  std::array<double*, 5> slots = {&b.settlement, &b.maturity, &b.rate, &b.x, &b.redemption};
  for (std::size_t i = 0; i < 5; ++i) {
    auto v = i < 2 ? date_arg(args, i) : util::num(args, i);
    if (!v) return std::unexpected(v.error());
    *slots[i] = *v;
  }
  auto f = day_count::freq_arg(args, 5);
  if (!f) return std::unexpected(f.error());
  b.frequency = *f;
  auto basis = day_count::basis_arg(args, 6);
  if (!basis) return std::unexpected(basis.error());
  b.basis = *basis;
  return b;
}

core::Value price(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto b = bond_args(args);
    if (!b) return std::unexpected(b.error());
    if (b->rate < 0 || b->x < 0 || b->redemption <= 0) return num_error();
    auto t = bond(ctx.date_system(), b->basis, b->settlement, b->maturity, b->frequency);
    if (!t) return std::unexpected(t.error());
    return result(bond_price(*t, b->rate, b->x, b->redemption));
  }());
}

core::Value yield(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto b = bond_args(args);
    if (!b) return std::unexpected(b.error());
    if (b->rate < 0 || b->x <= 0 || b->redemption <= 0) return num_error();
    auto t = bond(ctx.date_system(), b->basis, b->settlement, b->maturity, b->frequency);
    if (!t) return std::unexpected(t.error());
    const double f = t->frequency;
    if (t->n == 1) {
      const double t1 = b->redemption / 100 + b->rate / f;
      const double t2 = b->x / 100 + (t->a / t->e) * b->rate / f;
      return result((t1 - t2) / t2 * f * t->e / t->dsc);
    }
    return solve_yield([&](double y) { return bond_price(*t, b->rate, y, b->redemption); }, b->x,
                       f);
  }());
}

template <bool Modified>
core::Value duration(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    std::array<double, 4> a{};
    for (std::size_t i = 0; i < 4; ++i) {
      auto v = i < 2 ? date_arg(args, i) : util::num(args, i);
      if (!v) return v;
      a[i] = *v;
    }
    const auto [settlement, maturity, coupon, yld] = a;
    auto f = day_count::freq_arg(args, 4);
    if (!f) return std::unexpected(f.error());
    auto basis = day_count::basis_arg(args, 5);
    if (!basis) return std::unexpected(basis.error());
    if (coupon < 0 || yld < 0) return num_error();
    auto t = bond(ctx.date_system(), *basis, settlement, maturity, *f);
    if (!t) return std::unexpected(t.error());
    if (t->n < 1) return num_error();
    const double freq = *f;
    const double v = 1 + yld / freq;
    double num = 0;
    double den = 0;
    for (double k = 1; k <= t->n; ++k) {
      const double tk = k - 1 + t->dsc / t->e;
      const double ck = 100 * coupon / freq + (k == t->n ? 100 : 0);
      const double pv = ck / std::pow(v, tk);
      num += tk * pv;
      den += pv;
    }
    if (den == 0) return num_error();
    const double d = num / den / freq;
    return result(Modified ? d / (1 + yld / freq) : d);
  }());
}

// Quasi-period length under a basis.
double quasi_length(int basis, double f, double start, double end) {
  return basis == 3 ? 365 / f : basis == 1 ? end - start : 360 / f;
}

constexpr int kMaxQuasiPeriods = 40'000;

struct OddFirst {
  double n, nq, dsc, dc, af;
  double rate, x, redemption, frequency;
};

std::expected<OddFirst, CellError> odd_first(std::span<const Arg> args, DateSystem system) {
  std::array<double, 7> a{};
  for (std::size_t i = 0; i < 7; ++i) {
    auto v = i < 4 ? date_arg(args, i) : util::num(args, i);
    if (!v) return std::unexpected(v.error());
    a[i] = *v;
  }
  const auto [settlement, maturity, issue, first, rate, x, redemption] = a;
  auto f = day_count::freq_arg(args, 7);
  if (!f) return std::unexpected(f.error());
  auto basis = day_count::basis_arg(args, 8);
  if (!basis) return std::unexpected(basis.error());
  if (rate < 0 || redemption <= 0) return num_error();
  if (!(issue < settlement && settlement < first && first < maturity)) return num_error();
  const double freq = *f;
  auto steps = MonthSteps::from(system, first, 12 / *f);
  if (!steps) return std::unexpected(steps.error());
  OddFirst r{};
  bool met = false;
  for (int j = 0;; ++j) {
    if (j >= kMaxQuasiPeriods) return num_error();
    auto s = steps->at(-(j + 1));
    if (!s) return std::unexpected(s.error());
    auto e = steps->at(-j);
    if (!e) return std::unexpected(e.error());
    const double nl = quasi_length(*basis, freq, *s, *e);
    if (nl <= 0) return num_error();
    const double lo = std::max(issue, *s);
    if (*e > lo) {
      auto d = day_count::day_count(system, *basis, lo, *e);
      if (!d) return std::unexpected(d.error());
      r.dc += *d / nl;
    }
    if (std::min(*e, settlement) > lo) {
      auto d = day_count::day_count(system, *basis, lo, std::min(*e, settlement));
      if (!d) return std::unexpected(d.error());
      r.af += *d / nl;
    }
    if (*s <= settlement && settlement < *e) {
      auto d = day_count::day_count(system, *basis, settlement, *e);
      if (!d) return std::unexpected(d.error());
      r.dsc = *d / nl;
      r.nq = j;
      met = true;
    }
    if (*s <= issue) break;
  }
  if (!met) return num_error();
  auto c = day_count::coupons(system, first, maturity, *f);
  if (!c) return std::unexpected(c.error());
  r.n = static_cast<double>(c->count);
  r.rate = rate;
  r.x = x;
  r.redemption = redemption;
  r.frequency = freq;
  return r;
}

double oddf_price(const OddFirst& t, double yld) {
  const double c = 100 * t.rate / t.frequency;
  const double v = 1 + yld / t.frequency;
  const double p = t.nq + t.dsc;
  double sum = t.redemption / std::pow(v, t.n + p) + c * t.dc / std::pow(v, p);
  double disc = std::pow(v, -(p + 1));
  for (double k = 1; k <= t.n; ++k) {
    sum += c * disc;
    disc /= v;
  }
  return sum - c * t.af;
}

template <bool Yield>
core::Value oddf(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto t = odd_first(args, ctx.date_system());
    if (!t) return std::unexpected(t.error());
    if (!Yield) {
      if (t->x < 0) return num_error();
      return result(oddf_price(*t, t->x));
    }
    if (t->x <= 0) return num_error();
    return solve_yield([&](double y) { return oddf_price(*t, y); }, t->x, t->frequency);
  }());
}

struct OddLast {
  double dc, af, dsm;
  double rate, x, redemption, frequency;
};

std::expected<OddLast, CellError> odd_last(std::span<const Arg> args, DateSystem system) {
  std::array<double, 6> a{};
  for (std::size_t i = 0; i < 6; ++i) {
    auto v = i < 3 ? date_arg(args, i) : util::num(args, i);
    if (!v) return std::unexpected(v.error());
    a[i] = *v;
  }
  const auto [settlement, maturity, last, rate, x, redemption] = a;
  auto f = day_count::freq_arg(args, 6);
  if (!f) return std::unexpected(f.error());
  auto basis = day_count::basis_arg(args, 7);
  if (!basis) return std::unexpected(basis.error());
  if (rate < 0 || redemption <= 0) return num_error();
  if (!(last < settlement && settlement < maturity)) return num_error();
  const double freq = *f;
  auto steps = MonthSteps::from(system, last, 12 / *f);
  if (!steps) return std::unexpected(steps.error());
  OddLast r{};
  for (int j = 0;; ++j) {
    if (j >= kMaxQuasiPeriods) return num_error();
    auto s = steps->at(j);
    if (!s) return std::unexpected(s.error());
    auto e = steps->at(j + 1);
    if (!e) return std::unexpected(e.error());
    const double nl = quasi_length(*basis, freq, *s, *e);
    if (nl <= 0) return num_error();
    const double m = std::min(*e, maturity);
    const auto add = [&](double from, double to, double& into) -> std::optional<CellError> {
      if (!(to > from)) return std::nullopt;
      auto d = day_count::day_count(system, *basis, from, to);
      if (!d) return d.error();
      into += *d / nl;
      return std::nullopt;
    };
    if (auto err = add(*s, m, r.dc)) return std::unexpected(*err);
    if (auto err = add(*s, std::min(m, settlement), r.af)) return std::unexpected(*err);
    if (auto err = add(std::max(*s, settlement), m, r.dsm)) return std::unexpected(*err);
    if (*e >= maturity) break;
  }
  r.rate = rate;
  r.x = x;
  r.redemption = redemption;
  r.frequency = freq;
  return r;
}

template <bool Yield>
core::Value oddl(std::span<const Arg> args, Ctx& ctx) {
  return util::finish([&]() -> Num {
    auto t = odd_last(args, ctx.date_system());
    if (!t) return std::unexpected(t.error());
    const double c = 100 * t->rate / t->frequency;
    if (!Yield) {
      if (t->x < 0) return num_error();
      return result((t->dc * c + t->redemption) / (1 + t->dsm * t->x / t->frequency) - c * t->af);
    }
    if (t->x <= 0 || t->dsm <= 0) return num_error();
    const double total = t->x + t->af * c;
    if (total <= 0) return num_error();
    return result(t->frequency * ((c * t->dc + t->redemption - total) / total) / t->dsm);
  }());
}

constexpr Binding kBindings[] = {
    {"PRICE", price},
    {"YIELD", yield},
    {"DURATION", duration<false>},
    {"MDURATION", duration<true>},
    {"ODDFPRICE", oddf<false>},
    {"ODDFYIELD", oddf<true>},
    {"ODDLPRICE", oddl<false>},
    {"ODDLYIELD", oddl<true>},
};

}  // namespace

std::span<const Binding> bond_bindings() {
  return kBindings;
}

}  // namespace tabrix::functions::financial
