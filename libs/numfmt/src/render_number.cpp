// Digit layouts of a numeric section, written in one pass over the tokens: the digits, the
// exponent and the fraction are worked out first, then every token writes its part in order.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "render_buf.hpp"
#include "tabrix/core/utf8.hpp"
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
constexpr std::uint32_t kMaxSearchDenominatorDigits = 7;
constexpr std::uint64_t kMaxFixedDenominator = 1'000'000'000;
constexpr double kHugeNumerator = 1e15;

using Buf = SmallBuf<128>;
using DigitBuf = SmallBuf<352>;

// Streams the spreading of a digit string over a run of placeholders. The run is served
// right to left and its leftmost placeholder takes every digit still left (so surplus digits
// and their separators go to it), but the text is written left to right; what a placeholder
// shows therefore follows from its index, the digit count and how many placeholders without
// a digit to its right show a character.
class RunFill {
 public:
  RunFill() = default;

  // The run is the Digit tokens of [begin, end), `count` of them.
  RunFill(const std::vector<Tok>& tokens, std::size_t begin, std::size_t end, std::size_t count,
          std::string_view digits, bool grouping, bool force_zero)
      : digits_(digits), count_(count), grouping_(grouping), force_zero_(force_zero) {
    empty_ = digits.size() < count ? count - digits.size() : 0;
    std::size_t j = 0;
    for (std::size_t i = begin; i < end && j < empty_; ++i) {
      if (tokens[i].kind != Tok::Digit) continue;
      if (shown_without_digit(tokens[i].digit, j) != 0) ++marks_right_;
      ++j;
    }
  }

  // Writes what the next placeholder (left to right) shows.
  void emit(char placeholder, Buf& out) {
    const std::size_t j = next_++;
    const std::size_t len = digits_.size();
    if (j < empty_) {
      const char shown = shown_without_digit(placeholder, j);
      if (shown == 0) return;
      --marks_right_;
      out.push(shown);
      if (separator_due(len + marks_right_)) out.push(shown == '0' ? ',' : ' ');
      return;
    }
    const std::size_t from = j == 0 ? 0 : j + len - count_;
    const std::size_t to = j == 0 ? len - count_ + 1 : from + 1;
    for (std::size_t idx = from; idx < to; ++idx) {
      out.push(digits_[idx]);
      if (separator_due(len - 1 - idx)) out.push(',');
    }
  }

  // Whether the run shows any digit character.
  bool shows_digit(const std::vector<Tok>& tokens, std::size_t begin, std::size_t end) const {
    if (!digits_.empty()) return count_ > 0;
    std::size_t j = 0;
    for (std::size_t i = begin; i < end; ++i) {
      if (tokens[i].kind != Tok::Digit) continue;
      if (shown_without_digit(tokens[i].digit, j++) == '0') return true;
    }
    return false;
  }

 private:
  char shown_without_digit(char placeholder, std::size_t j) const noexcept {
    if (placeholder == '0' || (force_zero_ && j + 1 == count_)) return '0';
    return placeholder == '?' ? ' ' : 0;
  }
  bool separator_due(std::uint64_t produced_right) const noexcept {
    return grouping_ && produced_right != 0 && produced_right % 3 == 0;
  }

  std::string_view digits_;
  std::size_t count_ = 0;
  std::size_t empty_ = 0;        // leading placeholders that get no digit
  std::size_t marks_right_ = 0;  // of those, the ones not yet written that show a character
  std::size_t next_ = 0;
  bool grouping_ = false;
  bool force_zero_ = false;
};

struct FillNote {
  std::optional<char32_t> fill;
  std::size_t fill_at = 0;

  void note(const Tok& t, const Buf& text) {
    if (!fill) {
      fill = t.fill;
      fill_at = text.size();
    }
  }
};

// Integer digits of a cut.
void put_int_digits(const detail::DigitCut& cut, DigitBuf& out) {
  const std::uint64_t n = cut.int_length();
  char* p = out.reserve(static_cast<std::size_t>(n));
  for (std::uint64_t i = 0; i < n; ++i) p[i] = cut.int_digit(i);
  out.commit(static_cast<std::size_t>(n));
}

// Decimal digits of a whole number held in a double.
void put_whole_digits(double v, DigitBuf& out) {
  if (v < kHugeNumerator) {
    char* p = out.reserve(24);
    out.commit(
        static_cast<std::size_t>(std::to_chars(p, p + 24, static_cast<std::uint64_t>(v)).ptr - p));
    return;
  }
  const DecimalDigits dd = decimal_digits(v);
  put_int_digits(detail::cut_digits(dd.digits, dd.exponent, 0), out);
}

bool only_zeros(std::string_view s) noexcept {
  for (char c : s)
    if (c != '0') return false;
  return true;
}

constexpr std::size_t kNone = static_cast<std::size_t>(-1);

bool decimal_path(const Section& s, double x, Buf& text, FillNote& fill) {
  const std::vector<Tok>& tokens = s.tokens;
  const std::size_t n_tok = tokens.size();
  std::size_t point = kNone;
  std::size_t exponent = kNone;
  for (std::size_t i = 0; i < n_tok; ++i) {
    if (tokens[i].kind == Tok::Point && point == kNone) point = i;
    if (tokens[i].kind == Tok::Exponent && exponent == kNone) exponent = i;
  }
  const std::size_t int_end = point != kNone ? point : (exponent != kNone ? exponent : n_tok);
  const std::size_t dec_end = exponent != kNone ? exponent : n_tok;
  std::size_t n_int = 0, n_dec = 0, n_exp = 0;
  for (std::size_t i = 0; i < n_tok; ++i) {
    if (tokens[i].kind != Tok::Digit) continue;
    if (i < int_end) {
      ++n_int;
    } else if (point != kNone && i > point && i < dec_end) {
      ++n_dec;
    } else if (exponent != kNone && i > exponent) {
      ++n_exp;
    }
  }
  const auto places = static_cast<std::uint32_t>(n_dec);

  DigitBuf int_digits;
  detail::DigitCut cut;  // the fraction digits, unless x is zero
  const bool zero_value = !(x > 0);
  char letter = 'E';
  std::string_view sign;
  char mag[24];
  std::size_t mag_len = 0;

  if (exponent == kNone) {
    if (!zero_value) {
      const DecimalDigits dd = decimal_digits(x);
      cut = detail::cut_digits(dd.digits, dd.exponent, places);
      put_int_digits(cut, int_digits);
    }
  } else {
    // The exponent is a multiple of the integer placeholder count.
    const auto m = static_cast<std::int64_t>(std::max<std::size_t>(n_int, 1));
    std::int64_t u = 0;
    if (zero_value) {
      int_digits.repeat('0', n_int);
    } else {
      const DecimalDigits dd = decimal_digits(x);
      const std::int64_t e = dd.exponent;
      u = e - ((e % m) + m) % m;
      cut = detail::cut_digits(dd.digits, static_cast<std::int32_t>(e - u), places);
      if (cut.int_length() > static_cast<std::uint64_t>(m)) {  // 9.99 rounded to 10.0
        u += m;
        cut = detail::cut_digits(dd.digits, static_cast<std::int32_t>(e - u), places);
      }
      put_int_digits(cut, int_digits);
    }
    const Tok& et = tokens[exponent];
    letter = et.upper ? 'E' : 'e';
    sign = u < 0 ? "-" : (et.plus ? "+" : "");
    const std::uint64_t um = u < 0 ? static_cast<std::uint64_t>(-u) : static_cast<std::uint64_t>(u);
    mag_len = static_cast<std::size_t>(std::to_chars(mag, mag + sizeof mag, um).ptr - mag);
  }

  const std::uint64_t last_nonzero = zero_value ? 0 : cut.frac_significant();
  const bool is_zero = only_zeros(int_digits.view()) && last_nonzero == 0;

  RunFill int_run(tokens, 0, int_end, n_int, int_digits.view(), s.thousands, false);
  RunFill exp_run;
  if (exponent != kNone)
    exp_run =
        RunFill(tokens, exponent + 1, n_tok, n_exp, std::string_view(mag, mag_len), false, false);
  // Without integer placeholders the integer digits stand in front of the point (or the
  // exponent), grouped from the right when the section groups.
  auto put_bare_int = [&] {
    const std::size_t n = int_digits.size();
    for (std::size_t i = 0; i < n; ++i) {
      if (s.thousands && i != 0 && (n - i) % 3 == 0) text.push(',');
      text.push(int_digits.data()[i]);
    }
  };
  const bool bare_int = n_int == 0 && int_digits.size() > 0;

  std::uint32_t dec_index = 0;
  bool exp_sign_written = false;
  for (std::size_t i = 0; i < n_tok; ++i) {
    const Tok& t = tokens[i];
    switch (t.kind) {
      case Tok::Literal:
        text.append(t.text);
        break;
      case Tok::Digit:
        if (i < int_end) {
          int_run.emit(t.digit, text);
        } else if (point != kNone && i > point && i < dec_end) {
          const std::uint32_t k = dec_index++;
          if (k < last_nonzero) {
            text.push(cut.frac_digit(k));
          } else if (t.digit == '0') {
            text.push('0');
          } else if (t.digit == '?') {
            text.push(' ');
          }
        } else if (exponent != kNone && i > exponent) {
          if (!exp_sign_written) {
            text.append(sign);
            exp_sign_written = true;
          }
          exp_run.emit(t.digit, text);
        }
        break;
      case Tok::Point:
        if (i == point) {
          if (bare_int) put_bare_int();
          text.push('.');
        }
        break;
      case Tok::Exponent:
        if (i == exponent) {
          if (bare_int && point == kNone) put_bare_int();
          text.push(letter);
          if (n_exp == 0) {
            text.append(sign);
            text.append(mag, mag_len);
          }
        }
        break;
      case Tok::Percent:
        text.push('%');
        break;
      case Tok::Fill:
        fill.note(t, text);
        break;
      default:
        break;
    }
  }
  return is_zero;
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
  if (cq != 0) {
    const double current_err = std::fabs(f - static_cast<double>(p1) / static_cast<double>(q1));
    const double cand_err = std::fabs(f - static_cast<double>(cp) / static_cast<double>(cq));
    if (cand_err < current_err) {
      p1 = cp;
      q1 = cq;
    }
  }
  num = static_cast<double>(p1);
  den = q1;
}

std::uint64_t fixed_denominator(std::string_view digits) noexcept {
  std::uint64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') continue;
    v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > kMaxFixedDenominator) return kMaxFixedDenominator;
  }
  return std::clamp<std::uint64_t>(v, 1, kMaxFixedDenominator);
}

// Literal text and percent signs only: a fraction bar without a numerator to its left.
void literals_only(const Section& s, Buf& text, FillNote& fill) {
  for (const Tok& t : s.tokens) {
    if (t.kind == Tok::Literal) text.append(t.text);
    if (t.kind == Tok::Percent) text.push('%');
    if (t.kind == Tok::Fill) fill.note(t, text);
  }
}

void fraction_path(const Section& s, double x, Buf& text, FillNote& fill) {
  const std::vector<Tok>& tokens = s.tokens;
  const std::size_t n_tok = tokens.size();

  // Structure: integer placeholders, the numerator run ending at the last placeholder before
  // the bar, then a fixed denominator or a run of denominator placeholders after literals.
  std::size_t bar = kNone;
  for (std::size_t i = 0; i < n_tok && bar == kNone; ++i)
    if (tokens[i].kind == Tok::Slash) bar = i;
  std::size_t last_digit = kNone;
  for (std::size_t i = 0; bar != kNone && i < bar; ++i)
    if (tokens[i].kind == Tok::Digit) last_digit = i;
  if (bar == kNone || last_digit == kNone) {
    literals_only(s, text, fill);
    return;
  }
  std::size_t num_start = last_digit;
  while (num_start > 0 && tokens[num_start - 1].kind == Tok::Digit) --num_start;
  const std::size_t num_end = last_digit + 1;
  std::size_t n_int = 0, int_end = num_start;
  bool int_query = false, num_query = false, num_zero = false, den_query = false;
  char last_int = 0;
  for (std::size_t i = 0; i < num_start; ++i) {
    if (tokens[i].kind != Tok::Digit) continue;
    ++n_int;
    int_end = i + 1;
    last_int = tokens[i].digit;
    int_query |= last_int == '?';
  }
  for (std::size_t i = num_start; i < num_end; ++i) {
    num_query |= tokens[i].digit == '?';
    num_zero |= tokens[i].digit == '0';
  }
  const bool fixed_den = bar + 1 < n_tok && tokens[bar + 1].kind == Tok::Denominator;
  std::size_t den_start = bar + 1, frac_end = bar + 1;
  std::size_t n_den = 0, den_zeros = 0;
  if (fixed_den) {
    frac_end = bar + 2;
  } else {
    while (den_start < n_tok && tokens[den_start].kind == Tok::Literal) ++den_start;
    frac_end = den_start;
    while (frac_end < n_tok && tokens[frac_end].kind == Tok::Digit) {
      den_zeros += tokens[frac_end].digit == '0';
      den_query |= tokens[frac_end].digit == '?';
      ++frac_end;
      ++n_den;
    }
  }

  // Whole, numerator and denominator.
  double whole = 0;
  double f = x;
  if (n_int > 0) {
    whole = std::floor(x);
    f = x - whole;
  }
  double num = 0;
  std::uint64_t den = 1;
  if (fixed_den) {
    den = fixed_denominator(tokens[bar + 1].text);
    num = round_half_away(f * static_cast<double>(den));
  } else if (f >= kHugeNumerator) {
    num = round_half_away(f);
  } else if (f > 0) {
    const std::size_t k = std::clamp<std::size_t>(n_den, 1, kMaxSearchDenominatorDigits);
    std::uint64_t max_den = 1;
    for (std::size_t i = 0; i < k; ++i) max_den *= 10;
    best_fraction(f, max_den - 1, num, den);
  }
  if (n_int > 0 && num >= static_cast<double>(den)) {  // rounded up to a whole
    whole += std::floor(num / static_cast<double>(den));
    num = std::fmod(num, static_cast<double>(den));
  }
  DigitBuf whole_text;
  if (whole >= 1) put_whole_digits(whole, whole_text);

  // A fraction of zero is not shown when nothing asks for its zero: the whole stands alone
  // and the fraction's tokens keep (as spaces) or give up their room.
  const bool hidden = n_int > 0 && num == 0 && !num_zero;
  std::size_t blank_from = 0, blank_to = 0;
  bool blank_spaces = false;
  RunFill int_run;
  if (hidden) {
    int_run = RunFill(tokens, 0, int_end, n_int, whole_text.view(), s.thousands, true);
    blank_from = int_end;
    blank_to = frac_end;
    blank_spaces = int_query || num_query || den_query;
  } else if (n_int > 0) {
    const bool force = whole_text.size() == 0 && num == 0 && last_int != '#';
    int_run = RunFill(tokens, 0, int_end, n_int, whole_text.view(), s.thousands, force);
    if (!int_run.shows_digit(tokens, 0, int_end)) {
      blank_from = int_end;
      blank_to = num_start;
      blank_spaces = int_query || num_query;
    }
  }
  DigitBuf num_text;
  RunFill num_run;
  if (!hidden) {
    put_whole_digits(num, num_text);
    num_run =
        RunFill(tokens, num_start, num_end, num_end - num_start, num_text.view(), false, true);
  }
  char den_text[24];
  const auto den_len = static_cast<std::size_t>(
      std::to_chars(den_text, den_text + sizeof den_text, den).ptr - den_text);
  // Denominator digits padded in front to the count of "0" placeholders, dealt left to right
  // with the last placeholder taking whatever is left.
  const std::size_t den_pad = den_zeros > den_len ? den_zeros - den_len : 0;
  const std::size_t den_total = den_pad + den_len;
  std::size_t den_next = 0, den_index = 0;

  for (std::size_t i = 0; i < n_tok; ++i) {
    const Tok& t = tokens[i];
    if (i >= blank_from && i < blank_to) {
      switch (t.kind) {
        case Tok::Digit:
        case Tok::Slash:
          if (blank_spaces) text.push(' ');
          continue;
        case Tok::Denominator:
        case Tok::Literal:
          if (blank_spaces) text.repeat(' ', core::utf8_char_count(t.text));
          continue;
        default:
          break;
      }
    }
    switch (t.kind) {
      case Tok::Literal:
        text.append(t.text);
        break;
      case Tok::Digit:
        if (i < num_start) {
          int_run.emit(t.digit, text);
        } else if (i < num_end) {
          num_run.emit(t.digit, text);
        } else if (!fixed_den && i >= den_start && i < frac_end) {
          const bool last = ++den_index == n_den;
          if (den_next < den_total) {
            const std::size_t upto = last ? den_total : den_next + 1;
            for (; den_next < upto; ++den_next)
              text.push(den_next < den_pad ? '0' : den_text[den_next - den_pad]);
          } else if (t.digit == '0') {
            text.push('0');
          } else if (t.digit == '?') {
            text.push(' ');
          }
        }
        break;
      case Tok::Slash:
        if (i == bar) text.push('/');
        break;
      case Tok::Denominator:
        if (fixed_den && i == bar + 1) text.append(den_text, den_len);
        break;
      case Tok::Percent:
        text.push('%');
        break;
      case Tok::Fill:
        fill.note(t, text);
        break;
      default:
        break;
    }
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

  Buf text;
  FillNote fill;
  bool is_zero = false;
  if (section.fraction) {
    fraction_path(section, x, text, fill);
  } else {
    is_zero = decimal_path(section, x, text, fill);
  }
  text.copy_to(out.text);
  out.fill = fill.fill;
  out.fill_at = fill.fill_at;
  out.is_zero = is_zero;
}

SectionText render_number(const Section& section, double x) {
  SectionText out;
  render_number(section, x, out);
  return out;
}

}  // namespace tabrix::numfmt
