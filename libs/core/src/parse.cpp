// Typed input: the entry points and the readers of plain numbers, currency, percentages,
// grouping, exponents, parenthesised negatives and mixed fractions.

#include "tabrix/core/parse.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <system_error>

#include "parse_detail.hpp"

namespace tabrix::core {

using parse_detail::all_digits;

namespace {

constexpr std::string_view kFmtCurrency = "\"$\"#,##0";
constexpr std::string_view kFmtCurrencyPoint = "\"$\"#,##0.00";
constexpr std::string_view kFmtPercent = "0%";
constexpr std::string_view kFmtPercentPoint = "0.00%";
constexpr std::string_view kFmtExponent = "0.00E+00";
constexpr std::string_view kFmtGrouped = "#,##0";
constexpr std::string_view kFmtGroupedPoint = "#,##0.00";
constexpr std::string_view kFmtFraction = "# ?/?";
constexpr std::string_view kFmtElapsed = "[h]:mm:ss";
constexpr std::string_view kFmtTime = "h:mm";
constexpr std::string_view kFmtTimeAmPm = "h:mm AM/PM";
constexpr std::string_view kFmtTimeSeconds = "h:mm:ss";
constexpr std::string_view kFmtTimeSecondsAmPm = "h:mm:ss AM/PM";
constexpr std::string_view kFmtDateTime = "m/d/yyyy h:mm";

// Byte length of the White_Space character that starts s, 0 when none does. Safe on any
// bytes: multi-byte forms are matched only when all their bytes are present.
std::size_t white_space_at_front(std::string_view s) noexcept {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char c = b(0);
  if (c == 0x20 || (c >= 0x09 && c <= 0x0D)) return 1;
  if (c < 0xC2) return 0;
  if (c == 0xC2) return s.size() >= 2 && (b(1) == 0x85 || b(1) == 0xA0) ? 2 : 0;
  if (s.size() < 3) return 0;
  if (c == 0xE1) return b(1) == 0x9A && b(2) == 0x80 ? 3 : 0;
  if (c == 0xE2) {
    if (b(1) == 0x80) {
      const unsigned char d = b(2);
      return (d >= 0x80 && d <= 0x8A) || d == 0xA8 || d == 0xA9 || d == 0xAF ? 3 : 0;
    }
    return b(1) == 0x81 && b(2) == 0x9F ? 3 : 0;
  }
  if (c == 0xE3) return b(1) == 0x80 && b(2) == 0x80 ? 3 : 0;
  return 0;
}

// The same for the White_Space character that ends s.
std::size_t white_space_at_back(std::string_view s) noexcept {
  const std::size_t n = s.size();
  const unsigned char last = static_cast<unsigned char>(s[n - 1]);
  if (last < 0x80) return (last == 0x20 || (last >= 0x09 && last <= 0x0D)) ? 1 : 0;
  if (n >= 2 && white_space_at_front(s.substr(n - 2)) == 2) return 2;
  if (n >= 3 && white_space_at_front(s.substr(n - 3)) == 3) return 3;
  return 0;
}

std::string_view trim_front(std::string_view s) noexcept {
  while (!s.empty()) {
    const std::size_t k = white_space_at_front(s);
    if (k == 0) break;
    s.remove_prefix(k);
  }
  return s;
}

std::string_view trim_back(std::string_view s) noexcept {
  while (!s.empty()) {
    const std::size_t k = white_space_at_back(s);
    if (k == 0) break;
    s.remove_suffix(k);
  }
  return s;
}

// Text assembled from pieces without touching the heap in the common case; long input
// (which no real number needs) spills to a string.
class ScratchText {
 public:
  void append(std::string_view s) {
    if (!spilled_ && size_ + s.size() <= sizeof(inline_)) {
      if (!s.empty()) std::memcpy(inline_ + size_, s.data(), s.size());
      size_ += s.size();
      return;
    }
    if (!spilled_) {
      heap_.assign(inline_, size_);
      spilled_ = true;
    }
    heap_.append(s);
  }
  std::string_view view() const noexcept {
    return spilled_ ? std::string_view(heap_) : std::string_view(inline_, size_);
  }

 private:
  char inline_[128];
  std::size_t size_ = 0;
  bool spilled_ = false;
  std::string heap_;
};

// A number text that the decimal conversion calls out of range is either too large (no
// number) or so small it rounds to zero. Tells them apart from the position of the first
// significant digit plus the exponent; s has the conversion's syntax.
bool rounds_to_zero(std::string_view s) noexcept {
  std::size_t i = 0;
  std::int64_t lead = 0;
  while (i < s.size() && s[i] == '0') ++i;
  std::size_t int_digits = 0;
  while (i < s.size() && is_ascii_digit(s[i])) ++i, ++int_digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    if (int_digits == 0) {
      std::int64_t zeros = 0;
      while (i < s.size() && s[i] == '0') ++i, ++zeros;
      lead = -zeros;
    }
    while (i < s.size() && is_ascii_digit(s[i])) ++i;
  }
  if (int_digits > 0) lead = static_cast<std::int64_t>(int_digits);
  std::int64_t exponent = 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
    for (; i < s.size() && is_ascii_digit(s[i]); ++i) {
      // Saturate: beyond this any text is far outside the double range either way.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (s[i] - '0');
    }
    if (neg) exponent = -exponent;
  }
  return lead + exponent < 0;
}

// The correctly rounded reading of a decimal number text; nothing unless the whole text
// is one number and the result is finite (underflow gives zero).
bool decimal_value(std::string_view s, double& out) noexcept {
  const char* end = s.data() + s.size();
  const auto [ptr, ec] = std::from_chars(s.data(), end, out);
  if (ptr != end) return false;
  if (ec == std::errc::result_out_of_range) {
    out = 0;
    return rounds_to_zero(s);
  }
  return ec == std::errc() && std::isfinite(out);
}

// The parts of a parenthesised text: "$" before the parentheses, the trimmed inside and
// a "%" after them.
struct Parenthesized {
  bool dollar = false;
  std::string_view inside;
  bool percent = false;

  void write(ScratchText& out) const {
    if (dollar) out.append("$");
    out.append(inside);
    if (percent) out.append("%");
  }
};

std::optional<Parenthesized> split_parenthesized(std::string_view t) noexcept {
  if (t.empty()) return std::nullopt;
  Parenthesized p;
  std::string_view u = t;
  if (t.front() == '$') {
    p.dollar = true;
    u = trim_front(t.substr(1));
    if (u.empty()) return std::nullopt;
  }
  if (u.front() != '(' || u.size() < 2) return std::nullopt;
  std::string_view inside = u.substr(1, u.size() - 2);
  if (u.back() == '%') {
    inside = trim_back(inside);
    if (inside.empty() || inside.back() != ')') return std::nullopt;
    inside.remove_suffix(1);
    p.percent = true;
  } else if (u.back() != ')') {
    return std::nullopt;
  }
  p.inside = trim_white_space(inside);
  return p;
}

std::string_view time_format(const TimeReading& t) noexcept {
  if (t.value >= 1) return kFmtElapsed;
  if (t.seconds) return t.am_pm ? kFmtTimeSecondsAmPm : kFmtTimeSeconds;
  return t.am_pm ? kFmtTimeAmPm : kFmtTime;
}

// The sign rule inside parentheses: after an optional "$" and white space, no second
// sign and no nested parentheses.
bool starts_with_sign(std::string_view s) noexcept {
  if (!s.empty() && s.front() == '$') {
    const std::string_view rest = trim_front(s.substr(1));
    if (!rest.empty()) s = rest;
  }
  return !s.empty() && (s.front() == '(' || s.front() == '+' || s.front() == '-');
}

bool has_digit(std::string_view s) noexcept {
  for (const char c : s)
    if (is_ascii_digit(c)) return true;
  return false;
}

// Writes into the caller's reading rather than returning one: readings pass through
// several layers, and building the result in place keeps the hot path free of copies.
bool read_plain(std::string_view t, NumericReading& out);

std::optional<NumericReading> read_numeric(std::string_view t, DateSystem system,
                                           const parse_detail::YearSource& years) {
  // One result object returned on every path, so it is built in the caller's slot.
  std::optional<NumericReading> out(std::in_place);
  if (!t.empty() && (t.front() == '$' || t.front() == '(')) {
    if (const auto paren = split_parenthesized(t)) {
      ScratchText p;
      paren->write(p);
      const std::string_view s = p.view();
      if (!starts_with_sign(s)) {
        if (read_plain(s, *out)) {
          out->value = -out->value;
          return out;
        }
        if (const auto f = parse_fraction(s)) {
          *out = {-*f, kFmtFraction};
          return out;
        }
      }
      out.reset();
      return out;
    }
  }

  if (t.empty()) {
    out.reset();
    return out;
  }
  if (read_plain(t, *out)) return out;
  // Every remaining reading needs a digit somewhere (a whole part, an hour, a day or a
  // year), so the many texts without one are refused after a single pass.
  if (!has_digit(t)) {
    out.reset();
    return out;
  }
  if (const auto f = parse_fraction(t)) {
    *out = {*f, kFmtFraction};
    return out;
  }
  if (const auto time = parse_time(t)) {
    *out = {time->value, time_format(*time)};
    return out;
  }
  if (const auto date = parse_detail::read_date(t, system, years)) {
    *out = {date->serial, date->format};
    return out;
  }

  // A date and a time typed together: the time is short, so only the last few spaces can
  // start it and the scan stays linear.
  for (std::size_t sp = t.find(' '); sp != std::string_view::npos; sp = t.find(' ', sp + 1)) {
    const std::string_view r = t.substr(sp + 1);
    if (r.empty() || r.size() > 36 || !is_ascii_digit(r.front()) ||
        r.find(':') == std::string_view::npos)
      continue;
    const auto date = parse_detail::read_date(t.substr(0, sp), system, years);
    if (!date) continue;
    const auto time = parse_time(r);
    if (!time) continue;
    *out = {date->serial + time->value, kFmtDateTime};
    return out;
  }
  out.reset();
  return out;
}

}  // namespace

std::string_view trim_white_space(std::string_view text) noexcept {
  return trim_back(trim_front(text));
}

std::size_t parse_detail::white_space_length(std::string_view s) noexcept {
  return s.empty() ? 0 : white_space_at_front(s);
}

namespace {

bool read_plain(std::string_view t, NumericReading& out) {
  // Most fields are bare numbers, possibly with a minus sign. Starting with a digit or a
  // point, a text that the decimal conversion takes whole holds only characters the
  // general path below accepts too, and it would read the same number; so the conversion
  // alone decides it. Anything else (white space, "$", ",", "%", out of range) takes the
  // general path.
  {
    const std::size_t start = !t.empty() && t.front() == '-' ? 1 : 0;
    if (start < t.size() && (is_ascii_digit(t[start]) || t[start] == '.')) {
      const char* end = t.data() + t.size();
      const auto [ptr, ec] = std::from_chars(t.data() + start, end, out.value);
      if (ptr == end && ec == std::errc()) {
        if (start == 1) out.value = -out.value;
        // An exponent, if any, is the last run of digits with its sign and letter.
        std::size_t i = t.size();
        while (i > start && is_ascii_digit(t[i - 1])) --i;
        if (i > start && (t[i - 1] == '+' || t[i - 1] == '-')) --i;
        const bool exponent = i > start && (t[i - 1] == 'e' || t[i - 1] == 'E');
        out.format = exponent ? kFmtExponent : std::string_view();
        return true;
      }
    }
  }

  bool currency = false;
  bool negative = false;
  std::string_view rest = t;
  if (rest.empty()) return false;

  // After a "$": white space may follow, then one "-" directly before the digits.
  const auto after_dollar = [&]() {
    currency = true;
    rest = trim_front(rest.substr(1));
    if (!rest.empty() && rest.front() == '-') {
      negative = true;
      rest.remove_prefix(1);
    }
    return !rest.empty();
  };
  switch (rest.front()) {
    case '$':
      if (!after_dollar()) return false;
      break;
    case '-':
      negative = true;
      rest = trim_front(rest.substr(1));
      if (rest.empty()) return false;
      if (rest.front() == '$') {
        currency = true;
        rest = trim_front(rest.substr(1));
        if (rest.empty()) return false;
      }
      break;
    case '+':
      rest = trim_front(rest.substr(1));
      if (rest.empty()) return false;
      if (rest.front() == '$' && !after_dollar()) return false;
      break;
    default:
      break;
  }

  bool percent = false;
  if (rest.back() == '%') {
    percent = true;
    rest = trim_back(rest.substr(0, rest.size() - 1));
    if (currency || rest.empty()) return false;
  }

  ScratchText joined;
  std::string_view number = rest;
  const bool grouped = rest.find(',') != std::string_view::npos;
  if (grouped) {
    const std::size_t dot = rest.find('.');
    std::string_view whole = rest.substr(0, dot);
    for (std::size_t piece = 0;; ++piece) {
      const std::size_t comma = whole.find(',');
      const std::string_view group = whole.substr(0, comma);
      if (piece == 0 ? (group.empty() || group.size() > 3) : group.size() != 3) return false;
      joined.append(group);
      if (comma == std::string_view::npos) break;
      whole.remove_prefix(comma + 1);
    }
    if (dot != std::string_view::npos) joined.append(rest.substr(dot));
    number = joined.view();
  }

  if (number.empty() || !(is_ascii_digit(number.front()) || number.front() == '.')) return false;
  bool point = false;
  bool exponent = false;
  for (const char c : number) {
    if (is_ascii_digit(c) || c == '+' || c == '-') continue;
    if (c == '.') {
      point = true;
    } else if (c == 'e' || c == 'E') {
      exponent = true;
    } else {
      return false;
    }
  }

  double x = 0;
  if (!decimal_value(number, x)) return false;
  if (percent) x /= 100;
  if (negative) x = -x;

  std::string_view format;
  if (currency) {
    format = point ? kFmtCurrencyPoint : kFmtCurrency;
  } else if (percent) {
    format = point ? kFmtPercentPoint : kFmtPercent;
  } else if (exponent) {
    format = kFmtExponent;
  } else if (grouped) {
    format = point ? kFmtGroupedPoint : kFmtGrouped;
  }
  out = {x, format};
  return true;
}

}  // namespace

std::optional<NumericReading> parse_plain(std::string_view t) {
  std::optional<NumericReading> out(std::in_place);
  if (!read_plain(t, *out)) out.reset();
  return out;
}

std::optional<std::string> parenthesized(std::string_view text) {
  const auto p = split_parenthesized(text);
  if (!p) return std::nullopt;
  ScratchText out;
  p->write(out);
  return std::string(out.view());
}

std::optional<double> parse_fraction(std::string_view t) {
  const std::size_t space = t.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::string_view whole = t.substr(0, space);
  const bool negative = !whole.empty() && whole.front() == '-';
  while (!whole.empty() && whole.front() == '-') whole.remove_prefix(1);
  if (!all_digits(whole)) return std::nullopt;

  const std::string_view ratio = trim_white_space(t.substr(space + 1));
  const std::size_t slash = ratio.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view num = ratio.substr(0, slash);
  const std::string_view den = ratio.substr(slash + 1);
  if (!all_digits(num) || !all_digits(den)) return std::nullopt;

  double w = 0;
  double n = 0;
  double d = 0;
  if (!decimal_value(whole, w) || !decimal_value(num, n) || !decimal_value(den, d) || d == 0)
    return std::nullopt;
  const double value = w + n / d;
  if (!std::isfinite(value)) return std::nullopt;
  return negative ? -value : value;
}

std::optional<NumericReading> parse_numeric(std::string_view text, DateSystem system) {
  return read_numeric(text, system, parse_detail::YearSource{});
}

std::optional<NumericReading> parse_numeric(std::string_view text, DateSystem system,
                                            std::optional<double> now_ms) {
  return read_numeric(text, system, parse_detail::YearSource{false, now_ms});
}

std::optional<double> number_stored_as_text(std::string_view text) {
  const std::string_view t = trim_white_space(text);
  if (const auto paren = split_parenthesized(t)) {
    ScratchText p;
    paren->write(p);
    if (starts_with_sign(p.view())) return std::nullopt;
    const auto r = parse_plain(p.view());
    if (!r) return std::nullopt;
    return -r->value;
  }
  const auto r = parse_plain(t);
  if (!r) return std::nullopt;
  return r->value;
}

std::optional<double> parse_number_text(std::string_view text) {
  return parse_number_text_in(text, DateSystem::D1900);
}

std::optional<double> parse_number_text_in(std::string_view text, DateSystem system) {
  const auto r = parse_numeric(trim_white_space(text), system);
  if (!r) return std::nullopt;
  return r->value;
}

TypedInput parse_input(std::string_view text, DateSystem system) {
  if (text.empty()) return {Value(), {}};
  if (text.front() == '\'') return {Value::text(text.substr(1)), {}};

  const std::string_view t = trim_white_space(text);
  if (ascii_iequals(t, "true")) return {Value::boolean(true), {}};
  if (ascii_iequals(t, "false")) return {Value::boolean(false), {}};
  if (const auto e = parse_error(t)) return {Value::error(*e), {}};
  if (const auto r = parse_numeric(t, system)) {
    // A typed "-0" or "(0)" is plain zero in the cell.
    const double x = r->value == 0 ? 0.0 : r->value;
    return {Value::number(x), r->format};
  }
  return {Value::text(text), {}};
}

}  // namespace tabrix::core
