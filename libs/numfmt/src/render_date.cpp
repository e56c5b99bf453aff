// Sections that are not digit layouts: dates and times, text, and General among literals.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string_view>

#include "render_buf.hpp"
#include "tabrix/core/date.hpp"
#include "tabrix/numfmt/digits.hpp"
#include "tabrix/numfmt/render.hpp"

namespace tabrix::numfmt {

namespace {

using detail::SmallBuf;

constexpr std::string_view kMonthNames[] = {"January",   "February", "March",    "April",
                                            "May",       "June",     "July",     "August",
                                            "September", "October",  "November", "December"};
constexpr std::string_view kWeekdayNames[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                              "Thursday", "Friday", "Saturday"};

constexpr std::int64_t kMsPerDay = 86'400'000;
constexpr std::int64_t kMsPerHour = 3'600'000;
constexpr std::int64_t kMsPerMinute = 60'000;
constexpr std::int64_t kMsNoon = 43'200'000;
constexpr std::size_t kMaxPad = 20;

std::size_t pad_width(std::uint8_t count) noexcept {
  return count >= 2 ? std::min<std::size_t>(count, kMaxPad) : 1;
}

// What a date section needs before its tokens are written, and an upper bound of the text's
// length so that it is written without a capacity check per character.
struct DateNeeds {
  std::size_t bound = 0;
  std::uint8_t sub_second = 0;  // largest SubSecond count
  bool calendar = false;        // a Year, Month or Day field
  bool twelve_hour = false;     // an AmPm or AP field
};

DateNeeds date_needs(const std::vector<Tok>& tokens) noexcept {
  DateNeeds n;
  for (const Tok& t : tokens) {
    switch (t.kind) {
      case Tok::DatePart:
        break;
      case Tok::Literal:
        n.bound += t.text.size();
        continue;
      case Tok::Fill:
        continue;
      default:
        n.bound += t.literal_text().size();
        continue;
    }
    switch (t.field.kind) {
      case DateField::Year:
      case DateField::Month:
      case DateField::Day:
        n.calendar = true;
        n.bound += 9;  // "September", "Wednesday"
        break;
      case DateField::SubSecond:
        n.sub_second = std::max(n.sub_second, t.field.count);
        n.bound += 1u + t.field.count;
        break;
      case DateField::AmPm:
      case DateField::AP:
        n.twelve_hour = true;
        n.bound += 2;
        break;
      default:
        n.bound += kMaxPad;  // a 64-bit count has at most 20 digits
        break;
    }
  }
  return n;
}

constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

char* put_two(char* p, std::uint64_t v) noexcept {
  std::memcpy(p, kDigitPairs + 2 * v, 2);
  return p + 2;
}

// v zero-padded on the left to `width` digits (at most 20; longer values are kept).
char* put_padded(char* p, std::uint64_t v, std::size_t width) noexcept {
  if (v < 100 && width <= 2) {
    if (v >= 10 || width == 2) return put_two(p, v);
    *p = static_cast<char>('0' + v);
    return p + 1;
  }
  char tmp[20];
  char* const end = tmp + sizeof tmp;
  char* q = end;
  while (v >= 100) {
    q -= 2;
    std::memcpy(q, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    q -= 2;
    std::memcpy(q, kDigitPairs + 2 * v, 2);
  } else {
    *--q = static_cast<char>('0' + v);
  }
  const auto len = static_cast<std::size_t>(end - q);
  for (std::size_t i = len; i < width; ++i) *p++ = '0';
  std::memcpy(p, q, len);
  return p + len;
}

// Literal pieces are mostly one to a few bytes: fixed-size copies (plain moves) beat a call
// into the library's memcpy for those.
char* put_text(char* p, std::string_view s) noexcept {
  const char* src = s.data();
  const std::size_t n = s.size();
  if (n >= 8) {
    if (n > 16) {
      std::memcpy(p, src, n);
    } else {
      std::memcpy(p, src, 8);
      std::memcpy(p + n - 8, src + n - 8, 8);
    }
  } else if (n >= 4) {
    std::memcpy(p, src, 4);
    std::memcpy(p + n - 4, src + n - 4, 4);
  } else if (n >= 2) {
    std::memcpy(p, src, 2);
    std::memcpy(p + n - 2, src + n - 2, 2);
  } else if (n == 1) {
    *p = *src;
  }
  return p + n;
}

template <std::size_t N>
void note_fill(const Tok& t, const SmallBuf<N>& text, SectionText& out) noexcept {
  if (!out.fill) {
    out.fill = t.fill;
    out.fill_at = text.size();
  }
}

}  // namespace

bool render_date(const Section& section, core::DateSystem system, double x, SectionText& out) {
  out.fill.reset();
  out.fill_at = 0;
  out.is_zero = false;
  const double end = static_cast<double>(core::last_serial(system) + 1);
  if (!(std::isfinite(x) && x >= 0 && x < end)) return false;

  const DateNeeds needs = date_needs(section.tokens);
  const std::int64_t unit = needs.sub_second == 0   ? 1000
                            : needs.sub_second == 1 ? 100
                            : needs.sub_second == 2 ? 10
                                                    : 1;
  // x is below 3e6 here, so truncation is the floor; the rounding is half away from zero.
  auto day = static_cast<std::int64_t>(x);
  const double units =
      (x - static_cast<double>(day)) * static_cast<double>(kMsPerDay) / static_cast<double>(unit);
  auto rounded = static_cast<std::int64_t>(units);
  if (units - static_cast<double>(rounded) >= 0.5) ++rounded;
  std::int64_t ms = rounded * unit;
  if (ms >= kMsPerDay) {
    ++day;
    ms -= kMsPerDay;
  }
  const std::int64_t elapsed = day * kMsPerDay + ms;  // at most about 2.6e14: no overflow

  core::DateTimeParts date{};
  if (needs.calendar) {
    std::optional<core::DateTimeParts> parts =
        core::datetime_from_serial(system, static_cast<double>(day));
    if (!parts) return false;
    date = *parts;
  }
  const auto hour24 = static_cast<std::uint64_t>(ms / kMsPerHour);
  std::uint64_t hour = hour24;
  if (needs.twelve_hour) {
    hour = hour24 % 12;
    if (hour == 0) hour = 12;
  }
  const bool morning = ms < kMsNoon;
  const auto minute = static_cast<std::uint64_t>((ms / kMsPerMinute) % 60);
  const auto second = static_cast<std::uint64_t>((ms / 1000) % 60);
  const auto milli = static_cast<std::uint64_t>(ms % 1000);

  SmallBuf<256> text;
  char* const start = text.reserve(needs.bound);
  char* p = start;
  for (const Tok& t : section.tokens) {
    switch (t.kind) {
      case Tok::Literal:
        p = put_text(p, t.text);
        continue;
      case Tok::Fill:
        if (!out.fill) {
          out.fill = t.fill;
          out.fill_at = static_cast<std::size_t>(p - start);
        }
        continue;
      case Tok::DatePart:
        break;
      default:
        p = put_text(p, t.literal_text());
        continue;
    }
    const DateField f = t.field;
    switch (f.kind) {
      case DateField::Year:
        if (f.count <= 2) {
          p = put_two(p, static_cast<std::uint64_t>(date.year % 100));
        } else {
          const auto y = static_cast<std::uint64_t>(date.year);
          p = put_two(put_two(p, y / 100 % 100), y % 100);  // years are 1900 to 9999
        }
        break;
      case DateField::Month:
        if (f.count <= 2) {
          p = put_padded(p, date.month, f.count);
        } else {
          const std::string_view name = kMonthNames[(date.month + 11) % 12];
          p = put_text(p, f.count == 3   ? name.substr(0, 3)
                          : f.count == 5 ? name.substr(0, 1)
                                         : name);
        }
        break;
      case DateField::Day:
        if (f.count <= 2) {
          p = put_padded(p, date.day, f.count);
        } else {
          const std::string_view name = kWeekdayNames[date.weekday % 7];
          p = put_text(p, f.count == 3 ? name.substr(0, 3) : name);
        }
        break;
      case DateField::Hour:
        p = put_padded(p, hour, pad_width(f.count));
        break;
      case DateField::Minute:
        p = put_padded(p, minute, pad_width(f.count));
        break;
      case DateField::Second:
        p = put_padded(p, second, pad_width(f.count));
        break;
      case DateField::ElapsedHours:
        p = put_padded(p, static_cast<std::uint64_t>(elapsed / kMsPerHour), pad_width(f.count));
        break;
      case DateField::ElapsedMinutes:
        p = put_padded(p, static_cast<std::uint64_t>(elapsed / kMsPerMinute), pad_width(f.count));
        break;
      case DateField::ElapsedSeconds:
        p = put_padded(p, static_cast<std::uint64_t>(elapsed / 1000), pad_width(f.count));
        break;
      case DateField::SubSecond: {
        // ".", the three digits of the milliseconds cut to the count, then zeros.
        const char digits[3] = {static_cast<char>('0' + milli / 100),
                                static_cast<char>('0' + milli / 10 % 10),
                                static_cast<char>('0' + milli % 10)};
        *p++ = '.';
        for (std::size_t i = 0; i < f.count; ++i) *p++ = i < 3 ? digits[i] : '0';
        break;
      }
      case DateField::AmPm:
        *p++ = morning ? 'A' : 'P';
        *p++ = 'M';
        break;
      case DateField::AP:
        *p++ = morning ? f.a : f.p;
        break;
    }
  }
  text.commit(static_cast<std::size_t>(p - start));
  text.copy_to(out.text);
  return true;
}

std::optional<SectionText> render_date(const Section& section, core::DateSystem system, double x) {
  SectionText out;
  if (!render_date(section, system, x, out)) return std::nullopt;
  return out;
}

SectionText render_text(const Section& section, std::string_view value) {
  SectionText out;
  SmallBuf<128> text;
  for (const Tok& t : section.tokens) {
    switch (t.kind) {
      case Tok::TextAt:
        text.append(value);
        break;
      case Tok::Literal:
        text.append(t.text);
        break;
      case Tok::Fill:
        note_fill(t, text, out);
        break;
      default:
        text.append(t.literal_text());
        break;
    }
  }
  text.copy_to(out.text);
  return out;
}

SectionText render_general(const Section& section, std::uint32_t width, double x) {
  SectionText out;
  SmallBuf<128> text;
  for (const Tok& t : section.tokens) {
    switch (t.kind) {
      case Tok::General: {
        char* p = text.reserve(kGeneralFitMaxLength);
        if (std::optional<std::size_t> len = write_general_fit(p, width, x)) {
          text.commit(*len);
        } else {
          text.repeat('#', width == 0 ? 1 : std::min<std::uint32_t>(width, 11));
        }
        break;
      }
      case Tok::Literal:
        text.append(t.text);
        break;
      case Tok::Fill:
        note_fill(t, text, out);
        break;
      default:
        text.append(t.literal_text());
        break;
    }
  }
  text.copy_to(out.text);
  return out;
}

}  // namespace tabrix::numfmt
