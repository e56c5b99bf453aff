// Typed dates and times. The accepted forms are fixed and English: month before day for
// numeric dates, English month names.

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

#include "parse_detail.hpp"
#include "tabrix/core/parse.hpp"

namespace tabrix::core {

using parse_detail::all_digits;

namespace {

constexpr std::string_view kFmtMonthDay = "d-mmm";
constexpr std::string_view kFmtMonthYear = "mmm-yy";
constexpr std::string_view kFmtIso = "yyyy-mm-dd";
constexpr std::string_view kFmtNumericDate = "m/d/yyyy";
constexpr std::string_view kFmtNamedDate = "d-mmm-yy";

// Year used for dates without one when the clock cannot be read.
constexpr std::int32_t kFallbackYear = 2026;

// A whole number part of a date: digits after trimming, small enough for 64 bits. Its
// trimmed length decides the two-digit year window.
struct IntPart {
  std::int64_t value;
  std::size_t length;
};

std::optional<IntPart> int_part(std::string_view s) noexcept {
  s = trim_white_space(s);
  if (!all_digits(s)) return std::nullopt;
  std::int64_t v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return IntPart{v, s.size()};
}

std::optional<std::uint32_t> month_part(std::string_view s) noexcept {
  return month_from_name(trim_white_space(s));
}

// Years typed with one or two digits: 00-29 are this century, 30-99 the last.
std::int64_t windowed_year(const IntPart& y) noexcept {
  if (y.length > 2) return y.value;
  return y.value < 30 ? 2000 + y.value : 1900 + y.value;
}

// A typed year, month and day must name a real day; February 1900 keeps its phantom 29th
// in the 1900 system so that 2/29/1900 reads as serial 60 there.
std::optional<double> checked_day(DateSystem system, std::int64_t y, std::int64_t m,
                                  std::int64_t d) noexcept {
  if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1) return std::nullopt;
  std::int64_t len = days_in_month(static_cast<std::int32_t>(y), static_cast<std::uint32_t>(m));
  if (system == DateSystem::D1900 && y == 1900 && m == 2) len = 29;
  if (d > len) return std::nullopt;
  return serial_from_ymd(system, y, m, d);
}

std::optional<DateReading> with_format(std::optional<double> serial, std::string_view format) {
  if (!serial) return std::nullopt;
  return DateReading{*serial, format};
}

// Splits s at any of the separator bytes into at most N pieces. Returns the number of
// pieces, or N + 1 when there are more (the pieces then hold only the first N).
template <std::size_t N>
std::size_t split_any(std::string_view s, std::string_view seps,
                      std::array<std::string_view, N>& out) noexcept {
  std::size_t count = 0;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = s.find_first_of(seps, start);
    const std::string_view piece =
        s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (count == N) return N + 1;
    out[count++] = piece;
    if (at == std::string_view::npos) return count;
    start = at + 1;
  }
}

// Three words separated by spaces and commas (empty words dropped): month name, day and
// year in either of the two English orders.
std::optional<DateReading> read_words(std::string_view t, DateSystem system) {
  std::array<std::string_view, 3> w;
  std::size_t count = 0;
  std::size_t i = 0;
  while (i < t.size()) {
    while (i < t.size() && (t[i] == ' ' || t[i] == ',')) ++i;
    if (i == t.size()) break;
    std::size_t j = i;
    while (j < t.size() && t[j] != ' ' && t[j] != ',') ++j;
    if (count == 3) return std::nullopt;
    w[count++] = t.substr(i, j - i);
    i = j;
  }
  if (count != 3) return std::nullopt;

  if (const auto m = month_part(w[0])) {
    const auto d = int_part(w[1]);
    const auto y = int_part(w[2]);
    if (d && y)
      return with_format(checked_day(system, windowed_year(*y), *m, d->value), kFmtNamedDate);
  }
  if (const auto d = int_part(w[0])) {
    const auto m = month_part(w[1]);
    const auto y = int_part(w[2]);
    if (m && y)
      return with_format(checked_day(system, windowed_year(*y), *m, d->value), kFmtNamedDate);
  }
  return std::nullopt;
}

}  // namespace

namespace parse_detail {

std::int32_t YearSource::current_year() const noexcept {
  const std::optional<double> ms = use_clock ? unix_now_ms() : now_ms;
  if (!ms || !(*ms >= 0)) return kFallbackYear;
  return year_of_unix_ms(*ms);
}

std::optional<DateReading> read_date(std::string_view text, DateSystem system,
                                     const YearSource& years) {
  std::string_view t = trim_white_space(text);
  while (!t.empty() && t.back() == ',') t.remove_suffix(1);

  std::array<std::string_view, 3> parts;
  const std::size_t count = split_any(t, "/-.", parts);

  if (count == 2) {
    const auto a = int_part(parts[0]);
    const auto b = int_part(parts[1]);
    if (a && b && a->value >= 1 && a->value <= 12) {
      if (b->value >= 1 && b->value <= 31)
        return with_format(checked_day(system, years.current_year(), a->value, b->value),
                           kFmtMonthDay);
      if (b->length == 4) {
        if (b->value < 1900) return std::nullopt;
        return with_format(serial_from_ymd(system, b->value, a->value, 1), kFmtMonthYear);
      }
    }
    if (a) {
      if (const auto m = month_part(parts[1]))
        return with_format(checked_day(system, years.current_year(), *m, a->value), kFmtMonthDay);
    }
    if (const auto m = month_part(parts[0])) {
      // The day check keeps a long year below 1900 from being shifted into another
      // millennium by the date arithmetic's DATE-style year rule.
      if (b) return with_format(checked_day(system, windowed_year(*b), *m, 1), kFmtMonthYear);
    }
  } else if (count == 3) {
    const auto a = int_part(parts[0]);
    const auto b = int_part(parts[1]);
    const auto c = int_part(parts[2]);
    if (a && b && c) {
      if (a->length == 4)
        return with_format(checked_day(system, a->value, b->value, c->value), kFmtIso);
      return with_format(checked_day(system, windowed_year(*c), a->value, b->value),
                         kFmtNumericDate);
    }
    if (a && c) {
      if (const auto m = month_part(parts[1]))
        return with_format(checked_day(system, windowed_year(*c), *m, a->value), kFmtNamedDate);
    }
  }
  return read_words(t, system);
}

}  // namespace parse_detail

std::optional<DateReading> parse_date(std::string_view text, DateSystem system) {
  return parse_detail::read_date(text, system, parse_detail::YearSource{});
}

std::optional<DateReading> parse_date(std::string_view text, DateSystem system,
                                      std::optional<double> now_ms) {
  return parse_detail::read_date(text, system, parse_detail::YearSource{false, now_ms});
}

std::optional<std::uint32_t> month_from_name(std::string_view s) {
  static constexpr std::array<std::string_view, 12> kNames = {
      "january", "february", "march",     "april",   "may",      "june",
      "july",    "august",   "september", "october", "november", "december"};
  if (s.size() < 3) return std::nullopt;
  for (std::size_t i = 0; i < kNames.size(); ++i) {
    const std::string_view name = kNames[i];
    if (name.size() < s.size()) continue;
    bool match = true;
    for (std::size_t k = 0; k < s.size() && match; ++k) match = ascii_lower(s[k]) == name[k];
    if (match) return static_cast<std::uint32_t>(i + 1);
  }
  return std::nullopt;
}

std::optional<double> plain_number(std::string_view s) {
  const std::size_t dot = s.find('.');
  if (dot == std::string_view::npos) {
    if (!all_digits(s)) return std::nullopt;
  } else if (!all_digits(s.substr(0, dot)) || !all_digits(s.substr(dot + 1))) {
    return std::nullopt;
  }
  double v = 0;
  const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<TimeReading> parse_time(std::string_view text) {
  std::string_view t = trim_white_space(text);

  enum class Suffix { None, Am, Pm } suffix = Suffix::None;
  auto ends_with = [&](char letter) { return !t.empty() && ascii_lower(t.back()) == letter; };
  if (ends_with('m') && t.size() >= 2 && ascii_lower(t[t.size() - 2]) == 'a') {
    suffix = Suffix::Am;
    t.remove_suffix(2);
  } else if (ends_with('a')) {
    suffix = Suffix::Am;
    t.remove_suffix(1);
  } else if (ends_with('m') && t.size() >= 2 && ascii_lower(t[t.size() - 2]) == 'p') {
    suffix = Suffix::Pm;
    t.remove_suffix(2);
  } else if (ends_with('p')) {
    suffix = Suffix::Pm;
    t.remove_suffix(1);
  }
  if (suffix != Suffix::None) t = trim_white_space(t);

  std::array<std::string_view, 3> pieces;
  const std::size_t count = split_any(t, ":", pieces);
  if (count > 3) return std::nullopt;
  if (count == 1 && suffix == Suffix::None) return std::nullopt;

  // Digit runs are range-checked before they become numbers; anything past the limits
  // below is refused anyway.
  auto small_int = [](std::string_view s) -> std::optional<std::uint64_t> {
    if (!all_digits(s)) return std::nullopt;
    std::uint64_t v = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
    return v;
  };
  const auto hours = small_int(pieces[0]);
  if (!hours) return std::nullopt;
  std::uint64_t minutes = 0;
  if (count >= 2) {
    const auto m = small_int(pieces[1]);
    if (!m) return std::nullopt;
    minutes = *m;
  }
  double seconds = 0;
  if (count == 3) {
    const auto s = plain_number(pieces[2]);
    if (!s) return std::nullopt;
    seconds = *s;
  }
  if (minutes >= 60 || !(seconds < 60)) return std::nullopt;

  std::uint64_t h = *hours;
  if (suffix == Suffix::None) {
    if (h >= 10'000) return std::nullopt;
  } else {
    if (h > 12) return std::nullopt;
    if (h == 12) h = 0;
    if (suffix == Suffix::Pm) h += 12;
  }
  const double total = static_cast<double>(h * 3600 + minutes * 60) + seconds;
  return TimeReading{total / 86'400.0, count == 3, suffix != Suffix::None};
}

}  // namespace tabrix::core
