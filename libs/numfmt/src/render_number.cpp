// Digit layouts of a numeric section: every placeholder's text is worked out into a small
// per-token table first (placeholder runs are served right to left, and a fraction that is
// not shown blanks tokens around it), then the tokens are written in order.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "render_buf.hpp"
#include "tabrix/numfmt/digits.hpp"
#include "tabrix/numfmt/render.hpp"

namespace tabrix::numfmt {

namespace {

using detail::SmallBuf;

// 100^k for k = 0..20, correctly rounded.
constexpr double kPow100[] = {1e0,  1e2,  1e4,  1e6,  1e8,  1e10, 1e12, 1e14, 1e16, 1e18, 1e20,
                              1e22, 1e24, 1e26, 1e28, 1e30, 1e32, 1e34, 1e36, 1e38, 1e40};

// 1000^k for k = 0..102, correctly rounded; beyond that the power is infinite.
constexpr double kPow1000[] = {
    1e0,   1e3,   1e6,   1e9,   1e12,  1e15,  1e18,  1e21,  1e24,  1e27,  1e30,  1e33,  1e36,
    1e39,  1e42,  1e45,  1e48,  1e51,  1e54,  1e57,  1e60,  1e63,  1e66,  1e69,  1e72,  1e75,
    1e78,  1e81,  1e84,  1e87,  1e90,  1e93,  1e96,  1e99,  1e102, 1e105, 1e108, 1e111, 1e114,
    1e117, 1e120, 1e123, 1e126, 1e129, 1e132, 1e135, 1e138, 1e141, 1e144, 1e147, 1e150, 1e153,
    1e156, 1e159, 1e162, 1e165, 1e168, 1e171, 1e174, 1e177, 1e180, 1e183, 1e186, 1e189, 1e192,
    1e195, 1e198, 1e201, 1e204, 1e207, 1e210, 1e213, 1e216, 1e219, 1e222, 1e225, 1e228, 1e231,
    1e234, 1e237, 1e240, 1e243, 1e246, 1e249, 1e252, 1e255, 1e258, 1e261, 1e264, 1e267, 1e270,
    1e273, 1e276, 1e279, 1e282, 1e285, 1e288, 1e291, 1e294, 1e297, 1e300, 1e303, 1e306};

constexpr std::uint32_t kMaxPercentScale = 20;
constexpr std::uint32_t kMaxCommaScale = 110;
constexpr std::uint32_t kMaxZeroPlaces = 1600;
constexpr std::uint32_t kMaxSearchDenominatorDigits = 7;
constexpr std::uint64_t kMaxFixedDenominator = 1'000'000'000;
constexpr double kHugeNumerator = 1e15;

// What one token shows, as ranges of the arena. A Literal's text range, when set, is its
// blanked override.
struct Slot {
  std::uint32_t off;
  std::uint32_t len;
  std::uint32_t pre_off;
  std::uint32_t pre_len;
  bool set;
  bool has_prefix;
};

constexpr std::size_t kInlineSlots = 32;

class Work {
 public:
  explicit Work(std::size_t n) {
    if (n > kInlineSlots) {
      heap_.resize(n);
      slots_ = heap_.data();
    } else {
      slots_ = inline_;
    }
    for (std::size_t i = 0; i < n; ++i) slots_[i] = Slot{0, 0, 0, 0, false, false};
  }

  Slot& operator[](std::size_t i) noexcept { return slots_[i]; }

  // Starts a token text; the text runs to the arena's end when `close` is called.
  std::uint32_t open() const noexcept { return static_cast<std::uint32_t>(arena.size()); }
  void close(std::size_t pos, std::uint32_t start) noexcept {
    slots_[pos].off = start;
    slots_[pos].len = static_cast<std::uint32_t>(arena.size()) - start;
    slots_[pos].set = true;
  }
  void set_text(std::size_t pos, std::string_view s) {
    std::uint32_t start = open();
    arena.append(s);
    close(pos, start);
  }
  void set_prefix(std::size_t pos, std::string_view s) {
    auto start = static_cast<std::uint32_t>(arena.size());
    arena.append(s);
    slots_[pos].pre_off = start;
    slots_[pos].pre_len = static_cast<std::uint32_t>(s.size());
    slots_[pos].has_prefix = true;
  }

  SmallBuf<256> arena;

 private:
  Slot inline_[kInlineSlots];
  Slot* slots_;
  std::vector<Slot> heap_;
};

// A short list of token positions that stays on the stack for ordinary sections.
class Positions {
 public:
  void push(std::uint32_t p) {
    if (size_ < kInline) {
      inline_[size_] = p;
    } else {
      if (size_ == kInline) heap_.assign(inline_, inline_ + kInline);
      heap_.push_back(p);
    }
    ++size_;
  }
  std::span<const std::uint32_t> span() const noexcept {
    return size_ <= kInline ? std::span<const std::uint32_t>(inline_, size_)
                            : std::span<const std::uint32_t>(heap_);
  }
  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  std::uint32_t operator[](std::size_t i) const noexcept { return span()[i]; }
  std::uint32_t back() const noexcept { return span()[size_ - 1]; }

 private:
  static constexpr std::size_t kInline = 24;
  std::uint32_t inline_[kInline];
  std::size_t size_ = 0;
  std::vector<std::uint32_t> heap_;
};

// Spreads a digit string over a run of placeholders. They are served right to left; the
// leftmost takes every digit still left, so surplus digits (and their separators) go to it.
void fill_int(const std::vector<Tok>& tokens, std::span<const std::uint32_t> placeholders,
              std::string_view digits, bool grouping, bool force_zero, Work& w) {
  std::size_t left = digits.size();
  std::uint64_t produced = 0;  // characters already produced to the right
  auto separator_due = [&](std::uint64_t g) { return grouping && g != 0 && g % 3 == 0; };
  for (std::size_t k = placeholders.size(); k-- > 0;) {
    const std::uint32_t pos = placeholders[k];
    const char c = tokens[pos].digit;
    const std::uint32_t start = w.open();
    if (left > 0) {
      const std::size_t take = k == 0 ? left : 1;
      const std::size_t from = left - take;
      for (std::size_t j = from; j < left; ++j) {
        w.arena.push(digits[j]);
        if (separator_due(produced + (left - 1 - j))) w.arena.push(',');
      }
      produced += take;
      left = from;
    } else if (c == '0' || (force_zero && k + 1 == placeholders.size())) {
      w.arena.push('0');
      if (separator_due(produced)) w.arena.push(',');
      ++produced;
    } else if (c == '?') {
      w.arena.push(' ');
      if (separator_due(produced)) w.arena.push(' ');
      ++produced;
    }
    w.close(pos, start);
  }
}

// Blanks the tokens of [start, end): placeholders and the bar become one space each (or
// nothing), a fixed denominator and literals as many spaces as they have characters.
void blank_range(const std::vector<Tok>& tokens, std::size_t start, std::size_t end, bool as_spaces,
                 Work& w) {
  for (std::size_t i = start; i < end && i < tokens.size(); ++i) {
    const Tok& t = tokens[i];
    std::size_t width = 0;
    switch (t.kind) {
      case Tok::Digit:
      case Tok::Slash:
        width = 1;
        break;
      case Tok::Denominator:
      case Tok::Literal:
        width = detail::utf8_length(t.text);
        break;
      default:
        continue;
    }
    const std::uint32_t open = w.open();
    if (as_spaces) w.arena.repeat(' ', width);
    w.close(i, open);
  }
}

// Integer digits of a cut, into `out`; returns their count.
std::size_t int_digits_of(const detail::DigitCut& cut, SmallBuf<352>& out) {
  const std::uint64_t n = cut.int_length();
  char* p = out.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) p[i] = cut.int_digit(i);
  out.commit(static_cast<std::size_t>(n));
  return static_cast<std::size_t>(n);
}

bool only_zeros(std::string_view s) noexcept {
  for (char c : s)
    if (c != '0') return false;
  return true;
}

struct Layout {
  std::int64_t point = -1;
  std::int64_t exponent = -1;
  Positions integer;
  Positions decimal;
  Positions exp_digits;
};

void decimal_path(const Section& s, double x, Work& w, bool& is_zero) {
  const std::vector<Tok>& tokens = s.tokens;
  Layout lay;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind == Tok::Point && lay.point < 0) lay.point = static_cast<std::int64_t>(i);
    if (tokens[i].kind == Tok::Exponent && lay.exponent < 0)
      lay.exponent = static_cast<std::int64_t>(i);
  }
  const std::int64_t int_end =
      lay.point >= 0
          ? lay.point
          : (lay.exponent >= 0 ? lay.exponent : static_cast<std::int64_t>(tokens.size()));
  const std::int64_t dec_end =
      lay.exponent >= 0 ? lay.exponent : static_cast<std::int64_t>(tokens.size());
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    if (tokens[i].kind != Tok::Digit) continue;
    const auto si = static_cast<std::int64_t>(i);
    const auto pos = static_cast<std::uint32_t>(i);
    if (si < int_end) {
      lay.integer.push(pos);
    } else if (lay.point >= 0 && si > lay.point && si < dec_end) {
      lay.decimal.push(pos);
    } else if (lay.exponent >= 0 && si > lay.exponent) {
      lay.exp_digits.push(pos);
    }
  }
  const auto d = static_cast<std::uint32_t>(lay.decimal.size());

  SmallBuf<352> int_digits;
  detail::DigitCut cut;  // the fraction digits, unless x is zero
  bool zero_value = !(x > 0);

  if (lay.exponent < 0) {
    if (!zero_value) {
      DecimalDigits dd = decimal_digits(x);
      cut = detail::cut_digits(dd.digits, dd.exponent, d);
      int_digits_of(cut, int_digits);
    }
  } else {
    const std::int64_t m = std::max<std::int64_t>(static_cast<std::int64_t>(lay.integer.size()), 1);
    std::int64_t u = 0;
    if (zero_value) {
      int_digits.repeat('0', lay.integer.size());
    } else {
      DecimalDigits dd = decimal_digits(x);
      const std::int64_t e = dd.exponent;
      const std::int64_t a = ((e % m) + m) % m;
      u = e - a;
      cut = detail::cut_digits(dd.digits, static_cast<std::int32_t>(a), d);
      if (cut.int_length() > static_cast<std::uint64_t>(m)) {
        u += m;
        cut = detail::cut_digits(dd.digits, static_cast<std::int32_t>(e - u), d);
      }
      int_digits_of(cut, int_digits);
    }
    const Tok& et = tokens[static_cast<std::size_t>(lay.exponent)];
    const char letter = et.upper ? 'E' : 'e';
    const std::string_view sign = u < 0 ? "-" : (et.plus ? "+" : "");
    char mag[24];
    const std::uint64_t um = u < 0 ? static_cast<std::uint64_t>(-u) : static_cast<std::uint64_t>(u);
    const auto mag_len =
        static_cast<std::size_t>(std::to_chars(mag, mag + sizeof mag, um).ptr - mag);
    const auto epos = static_cast<std::size_t>(lay.exponent);
    if (!lay.exp_digits.empty()) {
      w.set_text(epos, std::string_view(&letter, 1));
      w.set_prefix(lay.exp_digits[0], sign);
      fill_int(tokens, lay.exp_digits.span(), std::string_view(mag, mag_len), false, false, w);
    } else {
      const std::uint32_t start = w.open();
      w.arena.push(letter);
      w.arena.append(sign);
      w.arena.append(mag, mag_len);
      w.close(epos, start);
    }
  }

  // Fraction digits f1..fd: zeros for a zero value (the 1600 cap only matters to callers
  // that ask for more places than a section can hold).
  auto frac_digit = [&](std::uint32_t i) -> char {
    if (zero_value || i >= kMaxZeroPlaces) return '0';
    return cut.frac_digit(i);
  };
  const std::uint64_t last_nonzero = zero_value ? 0 : cut.frac_significant();
  is_zero = only_zeros(int_digits.view()) && last_nonzero == 0;

  // Integer part.
  fill_int(tokens, lay.integer.span(), int_digits.view(), s.thousands, false, w);
  if (lay.integer.empty() && int_digits.size() > 0 && (lay.point >= 0 || lay.exponent >= 0)) {
    const auto target = static_cast<std::size_t>(lay.point >= 0 ? lay.point : lay.exponent);
    const auto start = static_cast<std::uint32_t>(w.arena.size());
    const std::size_t n = int_digits.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (s.thousands && i != 0 && (n - i) % 3 == 0) w.arena.push(',');
      w.arena.push(int_digits.data()[i]);
    }
    w[target].pre_off = start;
    w[target].pre_len = static_cast<std::uint32_t>(w.arena.size()) - start;
    w[target].has_prefix = true;
  }

  // Fraction part.
  if (lay.point >= 0) w.set_text(static_cast<std::size_t>(lay.point), ".");
  for (std::uint32_t i = 0; i < d; ++i) {
    const std::uint32_t pos = lay.decimal[i];
    const std::uint32_t start = w.open();
    if (i < last_nonzero) {
      w.arena.push(frac_digit(i));
    } else {
      switch (tokens[pos].digit) {
        case '0':
          w.arena.push('0');
          break;
        case '?':
          w.arena.push(' ');
          break;
        default:
          break;
      }
    }
    w.close(pos, start);
  }
}

double round_half_away(double v) noexcept {
  return std::round(v);
}

// Best rational approximation of 0 < f < 1e15 with a denominator of at most max_den, by
// continued fractions and one final semi-convergent.
void best_fraction(double f, std::uint64_t max_den, double& num, std::uint64_t& den) {
  double y = f;
  std::uint64_t p0 = 0, q0 = 1;  // previous convergent
  std::uint64_t p1 = 1, q1 = 0;  // current convergent
  for (int formed = 0; formed < 64;) {
    const double a = std::floor(y);
    if (a > 1e15) break;
    const auto ai = static_cast<std::uint64_t>(a);
    std::uint64_t prod = 0, nq = 0, np = 0;
    if (__builtin_mul_overflow(ai, q1, &prod) || __builtin_add_overflow(prod, q0, &nq) ||
        nq > max_den)
      break;
    if (__builtin_mul_overflow(ai, p1, &prod) || __builtin_add_overflow(prod, p0, &np)) break;
    const double rem = y - a;
    p0 = p1;
    q0 = q1;
    p1 = np;
    q1 = nq;
    ++formed;
    if (rem < 1e-12) break;
    y = 1.0 / rem;
  }
  if (q1 == 0) {
    num = round_half_away(f);
    den = 1;
    return;
  }
  const std::uint64_t t = (max_den - q0) / q1;
  auto sat_mul_add = [](std::uint64_t base, std::uint64_t k, std::uint64_t v) {
    std::uint64_t prod = 0, sum = 0;
    if (__builtin_mul_overflow(k, v, &prod) || __builtin_add_overflow(base, prod, &sum))
      return std::numeric_limits<std::uint64_t>::max();
    return sum;
  };
  const std::uint64_t cp = sat_mul_add(p0, t, p1);
  const std::uint64_t cq = sat_mul_add(q0, t, q1);
  const double current_err = std::fabs(f - static_cast<double>(p1) / static_cast<double>(q1));
  if (cq != 0) {
    const double cand_err = std::fabs(f - static_cast<double>(cp) / static_cast<double>(cq));
    if (cand_err < current_err) {
      p1 = cp;
      q1 = cq;
    }
  }
  num = static_cast<double>(p1);
  den = q1;
}

// Decimal digits of a whole number held in a double.
void whole_digits(double v, SmallBuf<352>& out) {
  if (v < kHugeNumerator) {
    char tmp[24];
    const auto end = std::to_chars(tmp, tmp + sizeof tmp, static_cast<std::uint64_t>(v)).ptr;
    out.append(tmp, static_cast<std::size_t>(end - tmp));
    return;
  }
  DecimalDigits dd = decimal_digits(v);
  int_digits_of(detail::cut_digits(dd.digits, dd.exponent, 0), out);
}

bool shows_digit(std::string_view s) noexcept {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

void fraction_path(const Section& s, double x, Work& w) {
  const std::vector<Tok>& tokens = s.tokens;
  const std::size_t n_tok = tokens.size();
  std::size_t bar = n_tok;
  for (std::size_t i = 0; i < n_tok; ++i) {
    if (tokens[i].kind == Tok::Slash) {
      bar = i;
      break;
    }
  }
  std::size_t last_digit = n_tok;
  for (std::size_t i = 0; i < bar && i < n_tok; ++i)
    if (tokens[i].kind == Tok::Digit) last_digit = i;
  if (bar == n_tok || last_digit == n_tok) return;  // only literals and percent signs show

  std::size_t num_start = last_digit;
  while (num_start > 0 && tokens[num_start - 1].kind == Tok::Digit) --num_start;
  Positions integer, numerator, denominator;
  for (std::size_t i = 0; i < num_start; ++i)
    if (tokens[i].kind == Tok::Digit) integer.push(static_cast<std::uint32_t>(i));
  for (std::size_t i = num_start; i <= last_digit; ++i)
    numerator.push(static_cast<std::uint32_t>(i));
  const std::size_t int_end = integer.empty() ? num_start : integer.back() + 1;

  std::size_t frac_end = bar + 1;
  bool fixed_den = false;
  std::uint64_t fixed_value = 1;
  if (bar + 1 < n_tok && tokens[bar + 1].kind == Tok::Denominator) {
    fixed_den = true;
    frac_end = bar + 2;
    std::uint64_t v = 0;
    bool too_many = false;
    for (char c : tokens[bar + 1].text) {
      if (c < '0' || c > '9') continue;
      if (v > (std::numeric_limits<std::uint64_t>::max() - 9) / 10) {
        too_many = true;
        break;
      }
      v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    fixed_value =
        too_many ? kMaxFixedDenominator : std::clamp<std::uint64_t>(v, 1, kMaxFixedDenominator);
  } else {
    std::size_t i = bar + 1;
    while (i < n_tok && tokens[i].kind == Tok::Literal) ++i;
    while (i < n_tok && tokens[i].kind == Tok::Digit)
      denominator.push(static_cast<std::uint32_t>(i++));
    frac_end = i;
  }

  double whole = 0;
  double f = x;
  if (!integer.empty()) {
    whole = std::floor(x);
    f = x - whole;
  }
  double num = 0;
  std::uint64_t den = 1;
  if (fixed_den) {
    den = fixed_value;
    num = round_half_away(f * static_cast<double>(fixed_value));
  } else if (f >= kHugeNumerator) {
    num = round_half_away(f);
  } else if (f > 0) {
    std::size_t k = std::min<std::size_t>(denominator.size(), kMaxSearchDenominatorDigits);
    if (k == 0) k = 1;
    std::uint64_t max_den = 1;
    for (std::size_t i = 0; i < k; ++i) max_den *= 10;
    best_fraction(f, max_den - 1, num, den);
  }
  if (!integer.empty() && num >= static_cast<double>(den)) {
    whole += std::floor(num / static_cast<double>(den));
    num = std::fmod(num, static_cast<double>(den));
  }

  SmallBuf<352> whole_text;
  if (whole >= 1) whole_digits(whole, whole_text);

  auto any_query = [&](const Positions& p) {
    for (std::uint32_t pos : p.span())
      if (tokens[pos].digit == '?') return true;
    return false;
  };
  auto any_zero = [&](const Positions& p) {
    for (std::uint32_t pos : p.span())
      if (tokens[pos].digit == '0') return true;
    return false;
  };

  if (!integer.empty() && num == 0 && !any_zero(numerator)) {
    fill_int(tokens, integer.span(), whole_text.view(), s.thousands, true, w);
    const bool spaces = any_query(integer) || any_query(numerator) || any_query(denominator);
    blank_range(tokens, int_end, frac_end, spaces, w);
    return;
  }

  if (!integer.empty()) {
    const bool force = whole_text.size() == 0 && num == 0 && tokens[integer.back()].digit != '#';
    fill_int(tokens, integer.span(), whole_text.view(), s.thousands, force, w);
    bool shown = false;
    for (std::uint32_t pos : integer.span())
      if (shows_digit(w.arena.view(w[pos].off, w[pos].len))) shown = true;
    if (!shown)
      blank_range(tokens, int_end, num_start, any_query(integer) || any_query(numerator), w);
  }

  SmallBuf<352> num_text;
  whole_digits(num, num_text);
  fill_int(tokens, numerator.span(), num_text.view(), false, true, w);
  w.set_text(bar, "/");

  char den_text[24];
  const auto den_len = static_cast<std::size_t>(
      std::to_chars(den_text, den_text + sizeof den_text, den).ptr - den_text);
  if (fixed_den) {
    w.set_text(bar + 1, std::string_view(den_text, den_len));
    return;
  }
  std::size_t zeros = 0;
  for (std::uint32_t pos : denominator.span())
    if (tokens[pos].digit == '0') ++zeros;
  // Digits with the zero padding in front, dealt left to right.
  const std::size_t pad = zeros > den_len ? zeros - den_len : 0;
  const std::size_t total = pad + den_len;
  auto char_at = [&](std::size_t i) { return i < pad ? '0' : den_text[i - pad]; };
  std::size_t next = 0;
  const auto places = denominator.span();
  for (std::size_t k = 0; k < places.size(); ++k) {
    const std::uint32_t pos = places[k];
    const std::uint32_t start = w.open();
    if (next < total) {
      const std::size_t upto = k + 1 == places.size() ? total : next + 1;
      for (; next < upto; ++next) w.arena.push(char_at(next));
    } else if (tokens[pos].digit == '0') {
      w.arena.push('0');
    } else if (tokens[pos].digit == '?') {
      w.arena.push(' ');
    }
    w.close(pos, start);
  }
}

}  // namespace

void render_number(const Section& section, double x, SectionText& out) {
  x = std::fabs(x);
  if (section.percents > 0 && !section.exponent)
    x *= kPow100[std::min(section.percents, kMaxPercentScale)];
  if (section.scale_commas > 0) {
    const std::uint32_t k = std::min(section.scale_commas, kMaxCommaScale);
    x = k < std::size(kPow1000) ? x / kPow1000[k] : 0.0;  // 1000^k is infinite beyond
  }
  if (!std::isfinite(x)) x = std::numeric_limits<double>::max();

  const std::vector<Tok>& tokens = section.tokens;
  Work w(tokens.size());
  bool is_zero = false;
  if (section.fraction) {
    fraction_path(section, x, w);
  } else {
    decimal_path(section, x, w, is_zero);
  }

  SmallBuf<128> text;
  std::optional<char32_t> fill;
  std::size_t fill_at = 0;
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const Tok& t = tokens[i];
    const Slot& slot = w[i];
    if (slot.has_prefix) text.append(w.arena.view(slot.pre_off, slot.pre_len));
    switch (t.kind) {
      case Tok::Literal:
        if (slot.set) {
          text.append(w.arena.view(slot.off, slot.len));
        } else {
          text.append(t.text);
        }
        break;
      case Tok::Digit:
      case Tok::Point:
      case Tok::Exponent:
      case Tok::Slash:
      case Tok::Denominator:
        if (slot.set) text.append(w.arena.view(slot.off, slot.len));
        break;
      case Tok::Percent:
        text.push('%');
        break;
      case Tok::Fill:
        if (!fill) {
          fill = t.fill;
          fill_at = text.size();
        }
        break;
      default:
        break;
    }
  }
  text.copy_to(out.text);
  out.fill = fill;
  out.fill_at = fill_at;
  out.is_zero = is_zero;
}

SectionText render_number(const Section& section, double x) {
  SectionText out;
  render_number(section, x, out);
  return out;
}

}  // namespace tabrix::numfmt
