// Sections that are not digit layouts: dates and times, text, and General among literals.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "render_buf.hpp"
#include "tabrix/core/date.hpp"
#include "tabrix/numfmt/digits.hpp"
#include "tabrix/numfmt/render.hpp"

namespace tabrix::numfmt {

namespace {

using detail::put_padded;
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

// What a date section needs before its tokens are written.
struct DateNeeds {
  std::uint8_t sub_second = 0;  // largest SubSecond count
  bool calendar = false;        // a Year, Month or Day field
  bool twelve_hour = false;     // an AmPm or AP field
};

DateNeeds date_needs(const std::vector<Tok>& tokens) noexcept {
  DateNeeds n;
  for (const Tok& t : tokens) {
    if (t.kind != Tok::DatePart) continue;
    switch (t.field.kind) {
      case DateField::Year:
      case DateField::Month:
      case DateField::Day:
        n.calendar = true;
        break;
      case DateField::SubSecond:
        n.sub_second = std::max(n.sub_second, t.field.count);
        break;
      case DateField::AmPm:
      case DateField::AP:
        n.twelve_hour = true;
        break;
      default:
        break;
    }
  }
  return n;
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
  const double day_floor = std::floor(x);
  auto day = static_cast<std::int64_t>(day_floor);
  auto ms = static_cast<std::int64_t>(std::round((x - day_floor) * static_cast<double>(kMsPerDay) /
                                                 static_cast<double>(unit))) *
            unit;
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

  SmallBuf<128> text;
  for (const Tok& t : section.tokens) {
    switch (t.kind) {
      case Tok::Literal:
        text.append(t.text);
        continue;
      case Tok::Fill:
        note_fill(t, text, out);
        continue;
      case Tok::DatePart:
        break;
      default:
        text.append(t.literal_text());
        continue;
    }
    const DateField f = t.field;
    switch (f.kind) {
      case DateField::Year:
        if (f.count <= 2) {
          put_padded(text, static_cast<std::uint64_t>(date.year % 100), 2);
        } else {
          put_padded(text, static_cast<std::uint64_t>(date.year), 4);
        }
        break;
      case DateField::Month: {
        const std::string_view name = kMonthNames[(date.month + 11) % 12];
        if (f.count <= 2) {
          put_padded(text, date.month, f.count);
        } else if (f.count == 3) {
          text.append(name.substr(0, 3));
        } else if (f.count == 5) {
          text.append(name.substr(0, 1));
        } else {
          text.append(name);
        }
        break;
      }
      case DateField::Day:
        if (f.count <= 2) {
          put_padded(text, date.day, f.count);
        } else {
          const std::string_view name = kWeekdayNames[date.weekday % 7];
          text.append(f.count == 3 ? name.substr(0, 3) : name);
        }
        break;
      case DateField::Hour:
        put_padded(text, hour, pad_width(f.count));
        break;
      case DateField::Minute:
        put_padded(text, minute, pad_width(f.count));
        break;
      case DateField::Second:
        put_padded(text, second, pad_width(f.count));
        break;
      case DateField::ElapsedHours:
        put_padded(text, static_cast<std::uint64_t>(elapsed / kMsPerHour), pad_width(f.count));
        break;
      case DateField::ElapsedMinutes:
        put_padded(text, static_cast<std::uint64_t>(elapsed / kMsPerMinute), pad_width(f.count));
        break;
      case DateField::ElapsedSeconds:
        put_padded(text, static_cast<std::uint64_t>(elapsed / 1000), pad_width(f.count));
        break;
      case DateField::SubSecond: {
        const char digits[3] = {static_cast<char>('0' + milli / 100),
                                static_cast<char>('0' + milli / 10 % 10),
                                static_cast<char>('0' + milli % 10)};
        text.push('.');
        text.append(digits, std::min<std::size_t>(f.count, 3));
        if (f.count > 3) text.repeat('0', f.count - 3u);
        break;
      }
      case DateField::AmPm:
        text.append(morning ? "AM" : "PM");
        break;
      case DateField::AP:
        text.push(morning ? f.a : f.p);
        break;
    }
  }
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
