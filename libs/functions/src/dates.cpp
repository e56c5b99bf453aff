#include <algorithm>
#include <cmath>

#include "tabrix/core/parse.hpp"
#include "tabrix/functions/date.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::date {

using core::CellError;
using core::Value;

namespace {

const Value& scalar_of(const Value& v) {
  static const Value zero = Value::number(0);
  if (!v.is_array()) return v;
  const Value& first = v.as_array().data().front();
  return first.is_array() ? zero : first;
}

// Number, boolean, numeric text or error as a serial-to-be; empty is 0.
std::expected<double, CellError> date_number(const Value& v, core::DateSystem system) {
  switch (v.kind()) {
    case Value::Kind::Empty:
      return 0.0;
    case Value::Kind::Number:
      return v.as_number();
    case Value::Kind::Bool:
      return v.as_bool() ? 1.0 : 0.0;
    case Value::Kind::Error:
      return std::unexpected(v.as_error());
    case Value::Kind::Text: {
      auto r = core::parse_numeric(core::trim_white_space(v.as_text()), system);
      if (!r) return std::unexpected(CellError::Value);
      return r->value;
    }
    case Value::Kind::Array:
      break;
  }
  return std::unexpected(CellError::Value);
}

bool in_range(double x) noexcept {
  return x >= 0 && x < kSerialLimit;
}

int working_days_per_week(const WeekendMask& mask) noexcept {
  return static_cast<int>(std::count(mask.begin(), mask.end(), false));
}

}  // namespace

std::expected<double, CellError> serial_arg(std::span<const Arg> args, std::size_t i,
                                            core::DateSystem system) {
  if (i >= args.size()) return std::unexpected(CellError::Value);
  auto x = date_number(scalar_of(args[i].value), system);
  if (!x) return x;
  if (!in_range(*x)) return std::unexpected(CellError::Num);
  return *x;
}

std::expected<ParsedText, CellError> parsed_text(const Arg* arg, core::DateSystem system) {
  if (arg == nullptr) return std::unexpected(CellError::Value);
  const Value& v = scalar_of(arg->value);
  if (v.is_error()) return std::unexpected(v.as_error());
  if (!v.is_text()) return std::unexpected(CellError::Value);
  const core::TypedInput in = core::parse_input(v.as_text(), system);
  if (!in.value.is_number() || in.format.find_first_of("dhy") == std::string_view::npos)
    return std::unexpected(CellError::Value);
  return ParsedText{in.value.as_number(), in.format};
}

std::expected<WeekendMask, CellError> weekend_mask(const Arg* arg) {
  if (arg == nullptr) return kDefaultWeekend;
  const Value& v = arg->value.is_array() ? arg->value.as_array().data().front() : arg->value;
  if (v.is_text()) {
    const std::string_view s = v.as_text();
    if (s.size() != 7) return std::unexpected(CellError::Value);
    WeekendMask mask{};
    for (std::size_t i = 0; i < 7; ++i) {
      if (s[i] != '0' && s[i] != '1') return std::unexpected(CellError::Value);
      mask[(i + 1) % 7] = s[i] == '1';
    }
    return mask;
  }
  if (v.is_error()) return std::unexpected(v.as_error());
  if (v.is_empty() && !arg->from_reference) return kDefaultWeekend;
  double x = 0;
  if (v.is_bool()) {
    x = v.as_bool() ? 1 : 0;
  } else if (v.is_number()) {
    x = v.as_number();
  } else if (!v.is_empty()) {
    return std::unexpected(CellError::Value);
  }
  if (!(std::fabs(x) <= 0x1p53)) return std::unexpected(CellError::Num);
  const auto code = static_cast<std::int64_t>(std::trunc(x));
  WeekendMask mask{};
  if (code >= 1 && code <= 7) {
    // Code 1 is Saturday and Sunday; each next code moves the pair one day on.
    mask[(code + 5) % 7] = true;
    mask[(code + 6) % 7] = true;
  } else if (code >= 11 && code <= 17) {
    mask[(code - 11) % 7] = true;
  } else {
    return std::unexpected(CellError::Num);
  }
  return mask;
}

std::expected<std::vector<std::int64_t>, CellError> holidays(const Arg* arg,
                                                             core::DateSystem system) {
  std::vector<std::int64_t> out;
  if (arg == nullptr) return out;
  const util::ArrayRef a = util::as_array(*arg);
  out.reserve(a->data().size());
  for (const Value& e : a->data()) {
    if (e.is_empty()) continue;
    auto x = date_number(scalar_of(e), system);
    if (!x) return std::unexpected(x.error());
    if (!in_range(*x)) return std::unexpected(CellError::Num);
    out.push_back(static_cast<std::int64_t>(std::floor(*x)));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

std::expected<double, CellError> workday_core(std::span<const Arg> args, Ctx& ctx,
                                              const WeekendMask& mask, const Arg* holidays_arg) {
  const core::DateSystem system = ctx.date_system();
  auto start = serial_arg(args, 0, system);
  if (!start) return start;
  auto n = util::num(args, 1);
  if (!n) return n;
  const double days = std::trunc(*n);
  if (!(std::fabs(days) <= 10'000'000)) return std::unexpected(CellError::Num);
  auto hol = holidays(holidays_arg, system);
  if (!hol) return std::unexpected(hol.error());
  auto pos = static_cast<std::int64_t>(std::floor(*start));
  if (days == 0) return static_cast<double>(pos);
  const int w = working_days_per_week(mask);
  if (w == 0) return std::unexpected(CellError::Value);
  const int dir = days > 0 ? 1 : -1;
  auto remaining = static_cast<std::int64_t>(std::fabs(days));
  const std::int64_t last = static_cast<std::int64_t>(kSerialLimit) - 1;
  auto working = [&](std::int64_t d) { return !mask[weekday_index(d, system)]; };
  while (remaining > 0) {
    const std::int64_t previous = pos;
    // Whole weeks at once, then day by day to the working day that ends the pass.
    const std::int64_t weeks = (remaining - 1) / w;
    pos += 7 * weeks * dir;
    remaining -= static_cast<std::int64_t>(w) * weeks;
    while (remaining > 0) {
      pos += dir;
      if (working(pos)) --remaining;
    }
    if (pos < 0 || pos > last) return std::unexpected(CellError::Num);
    // Holidays passed on working days push the end on by as many working days.
    for (std::int64_t h : *hol) {
      const bool passed = dir > 0 ? (h > previous && h <= pos) : (h >= pos && h < previous);
      if (passed && working(h)) ++remaining;
    }
  }
  return static_cast<double>(pos);
}

std::expected<double, CellError> networkdays_core(std::span<const Arg> args, Ctx& ctx,
                                                  const WeekendMask& mask,
                                                  const Arg* holidays_arg) {
  const core::DateSystem system = ctx.date_system();
  auto s = serial_arg(args, 0, system);
  if (!s) return s;
  auto e = serial_arg(args, 1, system);
  if (!e) return e;
  auto hol = holidays(holidays_arg, system);
  if (!hol) return std::unexpected(hol.error());
  const auto start = static_cast<std::int64_t>(std::floor(*s));
  const auto end = static_cast<std::int64_t>(std::floor(*e));
  const std::int64_t lo = std::min(start, end), hi = std::max(start, end);
  const std::int64_t weeks = (hi - lo + 1) / 7;
  std::int64_t count = weeks * working_days_per_week(mask);
  for (std::int64_t d = lo + 7 * weeks; d <= hi; ++d)
    if (!mask[weekday_index(d, system)]) ++count;
  for (std::int64_t h : *hol)
    if (h >= lo && h <= hi && !mask[weekday_index(h, system)]) --count;
  return static_cast<double>(end >= start ? count : -count);
}

bool feb29_between(core::DateSystem system, double low, double high, std::int32_t first_year,
                   std::int32_t last_year) noexcept {
  for (std::int32_t y = first_year; y <= last_year; ++y) {
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    if (!leap) continue;
    auto s = core::serial_from_ymd(system, y, 2, 29);
    if (s && *s >= low && *s <= high) return true;
  }
  return false;
}

}  // namespace tabrix::functions::date
