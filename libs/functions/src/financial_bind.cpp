// The financial rows computed by the annuity, cash-flow and day-count modules, and the small
// functions that compute their result in the wrapper: fractional prices, straight-line
// depreciation, the coupon dates and the euro conversion.

#include <cmath>
#include <string>

#include "rows_common.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/functions/day_count.hpp"
#include "tabrix/functions/rows.hpp"
#include "tabrix/functions/tvm.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::financial {

using namespace rows_detail;
using core::CellError;

namespace {

using Num = std::expected<double, CellError>;

template <Num (*F)(std::span<const Arg>)>
core::Value plain(std::span<const Arg> args, Ctx&) {
  return util::finish(F(args));
}

template <bool Principal>
core::Value cumulative(std::span<const Arg> args, Ctx&) {
  return util::finish(tvm::cumulative(args, Principal));
}

// ---- fractional prices and straight-line depreciation --------------------------------------

template <bool ToDecimal>
core::Value dollar(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x);
  auto f = util::num(args, 1);
  if (!f) return util::finish(f);
  const double fraction = std::trunc(*f);
  if (fraction < 0) return util::finish(CellError::Num);
  if (fraction < 1) return util::finish(CellError::Div0);
  const double p = std::pow(10, std::ceil(std::log10(fraction)));
  const double i = std::trunc(*x);
  return util::finish(Num(ToDecimal ? i + (*x - i) * p / fraction : i + (*x - i) * fraction / p));
}

core::Value sln(std::span<const Arg> args, Ctx&) {
  double a[3];
  for (std::size_t i = 0; i < 3; ++i) {
    auto x = util::num(args, i);
    if (!x) return util::finish(x);
    a[i] = *x;
  }
  if (a[2] == 0) return util::finish(CellError::Div0);
  return util::finish(Num((a[0] - a[1]) / a[2]));
}

// ---- coupon dates ------------------------------------------------------------------------

enum class Coupon { DayBs, Days, DaysNc, Ncd, Pcd, Num };

template <Coupon C>
core::Value coupon(std::span<const Arg> args, Ctx& ctx) {
  const core::DateSystem system = ctx.date_system();
  auto c = day_count::coup_args(args, system);
  if (!c) return util::finish(c.error());
  const auto& s = c->schedule;
  const double f = c->frequency;
  switch (C) {
    case Coupon::DayBs:
      return util::finish(day_count::day_count(system, c->basis, s.pcd, c->settlement));
    case Coupon::Days:
      if (c->basis == 1) return util::finish(Num(s.ncd - s.pcd));
      return util::finish(Num((c->basis == 3 ? 365 : 360) / f));
    case Coupon::DaysNc:
      if (c->basis == 0 || c->basis == 4) {
        auto d = day_count::day_count(system, c->basis, s.pcd, c->settlement);
        if (!d) return util::finish(d);
        return util::finish(Num(360 / f - *d));
      }
      return util::finish(Num(s.ncd - c->settlement));
    case Coupon::Ncd:
      return util::finish(Num(s.ncd));
    case Coupon::Pcd:
      return util::finish(Num(s.pcd));
    case Coupon::Num:
      return util::finish(Num(static_cast<double>(s.count)));
  }
  return util::finish(CellError::Num);
}

// ---- euro conversion ---------------------------------------------------------------------

struct EuroCurrency {
  std::string_view code;
  double per_euro;
  int decimals;
};

constexpr EuroCurrency kEuro[] = {
    {"BEF", 40.3399, 0}, {"LUF", 40.3399, 0},  {"DEM", 1.95583, 2}, {"ESP", 166.386, 0},
    {"FRF", 6.55957, 2}, {"IEP", 0.787564, 2}, {"ITL", 1936.27, 0}, {"NLG", 2.20371, 2},
    {"ATS", 13.7603, 2}, {"PTE", 200.482, 0},  {"FIM", 5.94573, 2}, {"GRD", 340.75, 0},
    {"SIT", 239.64, 2},  {"EUR", 1, 2},
};

std::expected<const EuroCurrency*, CellError> euro_currency(std::span<const Arg> args,
                                                            std::size_t i) {
  auto t = util::text(args, i);
  if (!t) return std::unexpected(t.error());
  std::string code(core::trim_white_space(*t));
  for (char& ch : code) ch = core::ascii_upper(ch);
  for (const EuroCurrency& c : kEuro)
    if (c.code == code) return &c;
  return std::unexpected(CellError::Value);
}

core::Value euroconvert(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x);
  auto from = euro_currency(args, 1);
  if (!from) return util::finish(from.error());
  auto to = euro_currency(args, 2);
  if (!to) return util::finish(to.error());
  auto full = util::opt_bool(args, 3, false);
  if (!full) return util::finish(full.error());
  std::optional<int> triangulation;
  if (util::given(args, 4)) {
    auto t = util::num(args, 4);
    if (!t) return util::finish(t);
    const double digits = std::trunc(*t);
    if (digits < 3) return util::finish(CellError::Value);
    triangulation = static_cast<int>(std::min(digits, 17.0));
  }
  if (*from == *to) return util::finish(x);
  double euros = *x / (*from)->per_euro;
  if (triangulation && (*from)->code != "EUR")
    euros = util::to_sig_digits(static_cast<std::size_t>(*triangulation), euros);
  double r = euros * (*to)->per_euro;
  if (!*full) r = util::round_half_away((*to)->decimals, r);
  return util::finish(Num(r));
}

constexpr Binding kBindings[] = {
    {"PMT", plain<tvm::pmt>},
    {"IPMT", plain<tvm::ipmt>},
    {"PPMT", plain<tvm::ppmt>},
    {"PV", plain<tvm::pv>},
    {"FV", plain<tvm::fv>},
    {"NPER", plain<tvm::nper>},
    {"RATE", plain<tvm::rate>},
    {"CUMIPMT", cumulative<false>},
    {"CUMPRINC", cumulative<true>},
    {"NPV", plain<tvm::npv>},
    {"XNPV", plain<tvm::xnpv>},
    {"IRR", plain<tvm::irr>},
    {"XIRR", plain<tvm::xirr>},
    {"MIRR", plain<tvm::mirr>},
    {"FVSCHEDULE", plain<tvm::fvschedule>},
    {"EFFECT", plain<tvm::effect>},
    {"NOMINAL", plain<tvm::nominal>},
    {"ISPMT", plain<tvm::ispmt>},
    {"PDURATION", plain<tvm::pduration>},
    {"RRI", plain<tvm::rri>},
    {"DOLLARDE", dollar<true>},
    {"DOLLARFR", dollar<false>},
    {"SLN", sln},
    {"COUPDAYBS", coupon<Coupon::DayBs>},
    {"COUPDAYS", coupon<Coupon::Days>},
    {"COUPDAYSNC", coupon<Coupon::DaysNc>},
    {"COUPNCD", coupon<Coupon::Ncd>},
    {"COUPPCD", coupon<Coupon::Pcd>},
    {"COUPNUM", coupon<Coupon::Num>},
    {"EUROCONVERT", euroconvert},
};

}  // namespace

std::span<const Binding> bindings() {
  return kBindings;
}

}  // namespace tabrix::functions::financial
