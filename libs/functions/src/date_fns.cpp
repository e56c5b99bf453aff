// The worksheet date and time functions. Each wrapper asks the context for the workbook's
// date system once, reads its arguments in order (the first error wins) and finishes its
// result.

#include <cmath>
#include <string>

#include "date_eng_rows.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/functions/date.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::registry {

using namespace rows_detail;

namespace {

using core::CellError;
using core::DateSystem;
using core::DateTimeParts;
using Num = std::expected<double, CellError>;

constexpr double kWholeLimit = 0x1p53;

// A whole number: finite, at most 2^53 in magnitude, truncated.
std::expected<std::int64_t, CellError> whole(std::expected<double, CellError> x) {
  if (!x) return std::unexpected(x.error());
  if (!(std::fabs(*x) <= kWholeLimit)) return std::unexpected(CellError::Num);
  return static_cast<std::int64_t>(std::trunc(*x));
}

// The floor of a date argument, and its calendar parts.
struct Day {
  std::int64_t serial;
  DateTimeParts parts;
};

std::expected<std::int64_t, CellError> day_arg(std::span<const Arg> args, std::size_t i,
                                               DateSystem system) {
  auto x = date::serial_arg(args, i, system);
  if (!x) return std::unexpected(x.error());
  return static_cast<std::int64_t>(std::floor(*x));
}

std::expected<DateTimeParts, CellError> decode(DateSystem system, std::int64_t d) {
  auto p = core::datetime_from_serial(system, static_cast<double>(d));
  if (!p) return std::unexpected(CellError::Num);
  return *p;
}

std::expected<Day, CellError> decoded_arg(std::span<const Arg> args, std::size_t i,
                                          DateSystem system) {
  auto d = day_arg(args, i, system);
  if (!d) return std::unexpected(d.error());
  auto p = decode(system, *d);
  if (!p) return std::unexpected(p.error());
  return Day{*d, *p};
}

bool leap(std::int32_t y) noexcept {
  return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

std::uint32_t feb_days(std::int32_t y) noexcept {
  return core::days_in_month(y, 2);
}

std::int64_t floor_div(std::int64_t a, std::int64_t b) noexcept {
  std::int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int64_t floor_mod(std::int64_t a, std::int64_t b) noexcept {
  return a - floor_div(a, b) * b;
}

template <class T>
core::Value done(const std::expected<T, CellError>& r) {
  if (!r) return util::finish(r.error());
  return util::finish(Num(static_cast<double>(*r)));
}

// ---- building ----------------------------------------------------------------------------

core::Value date_fn(std::span<const Arg> args, Ctx& ctx) {
  auto y = whole(util::num(args, 0));
  if (!y) return done(y);
  auto m = whole(util::num(args, 1));
  if (!m) return done(m);
  auto d = whole(util::num(args, 2));
  if (!d) return done(d);
  if (*y < 0 || *y > 9999 || std::llabs(*m) > 1'000'000 || std::llabs(*d) > 100'000'000)
    return util::finish(CellError::Num);
  auto s = core::serial_from_ymd(ctx.date_system(), *y, *m, *d);
  if (!s) return util::finish(CellError::Num);
  return util::finish(Num(std::trunc(*s)));
}

core::Value time_fn(std::span<const Arg> args, Ctx&) {
  double part[3];
  for (std::size_t i = 0; i < 3; ++i) {
    auto x = util::num(args, i);
    if (!x) return util::finish(x.error());
    part[i] = std::trunc(*x);
    if (part[i] > 32'767) return util::finish(CellError::Num);
  }
  const double total = part[0] * 3600 + part[1] * 60 + part[2];
  if (!(total >= 0)) return util::finish(CellError::Num);
  return util::finish(Num(std::fmod(total, 86'400) / 86'400));
}

// ---- parts -------------------------------------------------------------------------------

template <int Which>
core::Value ymd(std::span<const Arg> args, Ctx& ctx) {
  auto d = decoded_arg(args, 0, ctx.date_system());
  if (!d) return util::finish(d.error());
  const DateTimeParts& p = d->parts;
  return util::finish(Num(Which == 0 ? p.year : Which == 1 ? p.month : p.day));
}

template <int Which>
core::Value hms(std::span<const Arg> args, Ctx& ctx) {
  auto x = date::serial_arg(args, 0, ctx.date_system());
  if (!x) return util::finish(x.error());
  double secs = std::round((*x - std::floor(*x)) * 86'400);
  if (secs > 86'399) secs = 0;
  const auto s = static_cast<std::int64_t>(secs);
  const std::int64_t r = Which == 0 ? s / 3600 : Which == 1 ? (s / 60) % 60 : s % 60;
  return util::finish(Num(static_cast<double>(r)));
}

// ---- weeks -------------------------------------------------------------------------------

// The weekday index a week starts on for the return types WEEKDAY and WEEKNUM share; -1
// for any other type.
int week_start(std::int64_t type) noexcept {
  if (type == 1 || type == 17) return 0;
  if (type == 2 || type == 11) return 1;
  if (type >= 12 && type <= 16) return static_cast<int>(type - 10);
  return -1;
}

core::Value weekday(std::span<const Arg> args, Ctx& ctx) {
  const DateSystem system = ctx.date_system();
  auto d = day_arg(args, 0, system);
  if (!d) return done(d);
  auto type = whole(util::opt_num(args, 1, 1));
  if (!type) return done(type);
  // Type 3 numbers Monday 0 to Sunday 6; the others number from 1.
  const int first = *type == 3 ? 1 : week_start(*type);
  const int base = *type == 3 ? 0 : 1;
  if (first < 0) return util::finish(CellError::Num);
  const int w = date::weekday_index(*d, system);
  return util::finish(Num((w - first + 7) % 7 + base));
}

std::expected<std::int64_t, CellError> iso_week(std::int64_t d, DateSystem system) {
  const int a = date::weekday_index(d, system);
  const std::int64_t t = a > 0 ? d - a + 4 : d - 3;  // Thursday of d's week
  const int s = date::system_code(system);
  std::int64_t j;
  if ((s == 0 && t < 1) || (s == 1 && t < 0)) {
    j = -364 - s;
  } else {
    auto p = decode(system, t);
    if (!p) return std::unexpected(p.error());
    auto js = core::serial_from_ymd(system, p->year, 1, 1);
    if (!js) return std::unexpected(CellError::Num);
    j = static_cast<std::int64_t>(*js);
  }
  return floor_div(t - j, 7) + 1;
}

core::Value isoweeknum(std::span<const Arg> args, Ctx& ctx) {
  const DateSystem system = ctx.date_system();
  auto d = day_arg(args, 0, system);
  if (!d) return done(d);
  return done(iso_week(*d, system));
}

core::Value weeknum(std::span<const Arg> args, Ctx& ctx) {
  const DateSystem system = ctx.date_system();
  auto d = decoded_arg(args, 0, system);
  if (!d) return util::finish(d.error());
  auto type = whole(util::opt_num(args, 1, 1));
  if (!type) return done(type);
  if (*type == 21) return done(iso_week(d->serial, system));
  const int b = week_start(*type);
  if (b < 0) return util::finish(CellError::Num);
  auto js = core::serial_from_ymd(system, d->parts.year, 1, 1);
  const std::int64_t j = js ? static_cast<std::int64_t>(*js) : std::min<std::int64_t>(d->serial, 1);
  const int k = date::weekday_index(j, system);
  const std::int64_t u = d->serial - j + floor_mod(k - b, 7);
  return util::finish(Num(u < 0 ? 0.0 : static_cast<double>(u / 7 + 1)));
}

// ---- months ------------------------------------------------------------------------------

template <bool EndOfMonth>
core::Value month_step(std::span<const Arg> args, Ctx& ctx) {
  const DateSystem system = ctx.date_system();
  auto d = decoded_arg(args, 0, system);
  if (!d) return util::finish(d.error());
  auto months = whole(util::num(args, 1));
  if (!months) return done(months);
  if (std::llabs(*months) > 200'000) return util::finish(CellError::Num);
  const std::int64_t total = 12 * std::int64_t{d->parts.year} + (d->parts.month - 1) + *months;
  const std::int64_t year = floor_div(total, 12);
  const auto month = static_cast<std::uint32_t>(floor_mod(total, 12) + 1);
  if (year < 1900 || year > 9999) return util::finish(CellError::Num);
  const std::uint32_t last = core::days_in_month(static_cast<std::int32_t>(year), month);
  const std::uint32_t day = EndOfMonth ? last : std::min(d->parts.day, last);
  auto s = core::serial_from_ymd(system, year, month, day);
  if (!s) return util::finish(CellError::Num);
  return util::finish(Num(std::trunc(*s)));
}

// ---- differences -------------------------------------------------------------------------

core::Value days(std::span<const Arg> args, Ctx& ctx) {
  const DateSystem system = ctx.date_system();
  auto end = day_arg(args, 0, system);
  if (!end) return done(end);
  auto start = day_arg(args, 1, system);
  if (!start) return done(start);
  return util::finish(Num(static_cast<double>(*end - *start)));
}

core::Value datedif(std::span<const Arg> args, Ctx& ctx) {
  const DateSystem system = ctx.date_system();
  auto a = decoded_arg(args, 0, system);
  if (!a) return util::finish(a.error());
  auto b = decoded_arg(args, 1, system);
  if (!b) return util::finish(b.error());
  auto unit = util::text(args, 2);
  if (!unit) return util::finish(unit.error());
  std::string u = *unit;
  for (char& c : u) c = core::ascii_upper(c);
  if (b->serial < a->serial) return util::finish(CellError::Num);
  const auto y1 = a->parts.year, y2 = b->parts.year;
  const auto m1 = static_cast<std::int64_t>(a->parts.month);
  const auto m2 = static_cast<std::int64_t>(b->parts.month);
  const auto d1 = static_cast<std::int64_t>(a->parts.day);
  const auto d2 = static_cast<std::int64_t>(b->parts.day);
  std::int64_t months = (m2 - m1) + 12 * std::int64_t{y2 - y1};
  if (d2 < d1) --months;
  std::int64_t r;
  if (u == "Y") {
    r = months / 12;
  } else if (u == "M") {
    r = months;
  } else if (u == "D") {
    r = b->serial - a->serial;
  } else if (u == "YM") {
    r = months % 12;
  } else if (u == "MD") {
    if (d2 >= d1) {
      r = d2 - d1;
    } else {
      const std::int32_t py = m2 == 1 ? y2 - 1 : y2;
      const auto pm = static_cast<std::uint32_t>(m2 == 1 ? 12 : m2 - 1);
      r = d2 + core::days_in_month(py, pm) - d1;
    }
  } else if (u == "YD") {
    const bool before = m2 == m1 ? d2 < d1 : m2 < m1;
    const std::int32_t ay = before ? y2 - 1 : y2;
    const std::uint32_t dim = core::days_in_month(ay, static_cast<std::uint32_t>(m1));
    const std::int64_t ad = std::max<std::int64_t>(1, std::min<std::int64_t>(d1, dim));
    auto anniversary = core::serial_from_ymd(system, ay, m1, ad);
    if (!anniversary) return util::finish(CellError::Num);
    r = b->serial - static_cast<std::int64_t>(*anniversary);
  } else {
    return util::finish(CellError::Num);
  }
  return util::finish(Num(static_cast<double>(r)));
}

core::Value days360(std::span<const Arg> args, Ctx& ctx) {
  const DateSystem system = ctx.date_system();
  auto a = decoded_arg(args, 0, system);
  if (!a) return util::finish(a.error());
  auto b = decoded_arg(args, 1, system);
  if (!b) return util::finish(b.error());
  auto european = util::opt_bool(args, 2, false);
  if (!european) return util::finish(european.error());
  std::int64_t d1 = a->parts.day, d2 = b->parts.day;
  if (*european) {
    d1 = std::min<std::int64_t>(d1, 30);
    d2 = std::min<std::int64_t>(d2, 30);
  } else {
    if (d1 == 31 || (a->parts.month == 2 && d1 == feb_days(a->parts.year))) d1 = 30;
    if (d2 == 31 && d1 == 30) d2 = 30;
  }
  const std::int64_t r = std::int64_t{b->parts.year - a->parts.year} * 360 +
                         (std::int64_t{b->parts.month} - a->parts.month) * 30 + d2 - d1;
  return util::finish(Num(static_cast<double>(r)));
}

// ---- text --------------------------------------------------------------------------------

const Arg* at(std::span<const Arg> args, std::size_t i) {
  return i < args.size() ? &args[i] : nullptr;
}

core::Value datevalue(std::span<const Arg> args, Ctx& ctx) {
  auto p = date::parsed_text(at(args, 0), ctx.date_system());
  if (!p) return util::finish(p.error());
  if (p->format.find_first_of("dy") == std::string_view::npos)
    return util::finish(CellError::Value);
  return util::finish(Num(std::floor(p->value)));
}

core::Value timevalue(std::span<const Arg> args, Ctx& ctx) {
  auto p = date::parsed_text(at(args, 0), ctx.date_system());
  if (!p) return util::finish(p.error());
  return util::finish(Num(p->value - std::floor(p->value)));
}

// ---- working days ------------------------------------------------------------------------

template <bool Intl, bool Count>
core::Value working(std::span<const Arg> args, Ctx& ctx) {
  date::WeekendMask mask = date::kDefaultWeekend;
  if (Intl) {
    auto m = date::weekend_mask(at(args, 2));
    if (!m) return util::finish(m.error());
    mask = *m;
  }
  const Arg* hol = at(args, Intl ? 3 : 2);
  auto r = Count ? date::networkdays_core(args, ctx, mask, hol)
                 : date::workday_core(args, ctx, mask, hol);
  return util::finish(r);
}

// ---- YEARFRAC ----------------------------------------------------------------------------

core::Value yearfrac(std::span<const Arg> args, Ctx& ctx) {
  const DateSystem system = ctx.date_system();
  auto s = day_arg(args, 0, system);
  if (!s) return done(s);
  auto e = day_arg(args, 1, system);
  if (!e) return done(e);
  std::int64_t basis = 0;
  if (util::given(args, 2)) {
    auto x = util::num(args, 2);
    if (!x) return util::finish(x.error());
    if (!(*x >= 0 && *x <= kWholeLimit)) return util::finish(CellError::Num);
    basis = static_cast<std::int64_t>(std::trunc(*x));
  }
  const std::int64_t lo = std::min(*s, *e), hi = std::max(*s, *e);
  auto p1 = decode(system, lo);
  auto p2 = decode(system, hi);
  if (!p1 || !p2 || basis > 4) return util::finish(CellError::Num);
  const auto y1 = p1->year, y2 = p2->year;
  const std::int64_t m1 = p1->month, m2 = p2->month, d1 = p1->day, d2 = p2->day;
  const auto days = static_cast<double>(hi - lo);
  auto thirty = [&](std::int64_t e1, std::int64_t e2) {
    return static_cast<double>(std::int64_t{y2 - y1} * 360 + (m2 - m1) * 30 + e2 - e1) / 360;
  };
  double r = 0;
  switch (basis) {
    case 0: {
      const bool feb_end1 = m1 == 2 && d1 == feb_days(y1);
      const bool feb_end2 = m2 == 2 && d2 == feb_days(y2);
      const std::int64_t e1 = (d1 == 31 || feb_end1) ? 30 : d1;
      const std::int64_t e2 = ((feb_end1 && feb_end2) || (d2 == 31 && d1 >= 30)) ? 30 : d2;
      r = thirty(e1, e2);
      break;
    }
    case 1:
      if (y1 == y2) {
        r = days / (leap(y1) ? 366 : 365);
      } else if (y2 == y1 + 1 && (m2 < m1 || (m2 == m1 && d2 <= d1))) {
        const bool feb29 =
            date::feb29_between(system, static_cast<double>(lo), static_cast<double>(hi), y1, y2) ||
            (m2 == 2 && d2 == 29);
        r = days / (feb29 ? 366 : 365);
      } else {
        auto s2 = core::serial_from_ymd(system, std::int64_t{y2} + 1, 1, 1);
        auto s1 = core::serial_from_ymd(system, y1, 1, 1);
        const double b2 = s2 ? *s2 : static_cast<double>(hi + 1);
        const double b1 = s1 ? *s1 : static_cast<double>(lo);
        r = days / ((b2 - b1) / (y2 - y1 + 1));
      }
      break;
    case 2:
      r = days / 360;
      break;
    case 3:
      r = days / 365;
      break;
    default:
      r = thirty(std::min<std::int64_t>(d1, 30), std::min<std::int64_t>(d2, 30));
      break;
  }
  return util::finish(Num(r));
}

constexpr Binding kBindings[] = {
    {"DATE", date_fn},
    {"TIME", time_fn},
    {"YEAR", ymd<0>},
    {"MONTH", ymd<1>},
    {"DAY", ymd<2>},
    {"HOUR", hms<0>},
    {"MINUTE", hms<1>},
    {"SECOND", hms<2>},
    {"WEEKDAY", weekday},
    {"WEEKNUM", weeknum},
    {"ISOWEEKNUM", isoweeknum},
    {"EDATE", month_step<false>},
    {"EOMONTH", month_step<true>},
    {"DATEDIF", datedif},
    {"DATEVALUE", datevalue},
    {"TIMEVALUE", timevalue},
    {"DAYS", days},
    {"DAYS360", days360},
    {"NETWORKDAYS", working<false, true>},
    {"NETWORKDAYS.INTL", working<true, true>},
    {"WORKDAY", working<false, false>},
    {"WORKDAY.INTL", working<true, false>},
    {"YEARFRAC", yearfrac},
};

}  // namespace

std::span<const Binding> date_bindings() {
  return kBindings;
}

}  // namespace tabrix::functions::registry
