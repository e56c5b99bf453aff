#include "tabrix/numfmt/digits.hpp"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace tabrix::numfmt {

namespace {

constexpr std::uint32_t kMaxPlaces = 400;
constexpr std::uint32_t kMaxZeroPlaces = 1600;
// Enough for the whole exact expansion of any double (at most 767 significant digits).
constexpr std::uint32_t kExactDigits = 800;

// Parses the exponent after the 'e' of std::to_chars scientific output; 0 when unreadable.
std::int32_t read_exponent(const char* p, const char* end) noexcept {
  int value = 0;
  if (p < end && *p == '+') ++p;
  auto [ptr, ec] = std::from_chars(p, end, value);
  if (ec != std::errc{} || ptr != end) return 0;
  return value;
}

// Writes the n significant digits of |x| (as ASCII) into out and returns the exponent.
// out must hold n bytes; scratch must hold n + 16 bytes.
std::int32_t exact_digits(double x, std::uint32_t n, char* out, char* scratch) noexcept {
  x = std::fabs(x);
  auto res = std::to_chars(scratch, scratch + n + 16, x, std::chars_format::scientific,
                           static_cast<int>(n - 1));
  const char* end = res.ptr;
  std::uint32_t count = 0;
  const char* p = scratch;
  for (; p < end && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9' && count < n) out[count++] = *p;
  }
  while (count < n) out[count++] = '0';
  if (p < end && *p == 'e') return read_exponent(p + 1, end);
  return 0;
}

bool all_zero(const char* p, std::size_t n) noexcept {
  for (std::size_t i = 0; i < n; ++i)
    if (p[i] != '0') return false;
  return true;
}

constexpr double kPow10[] = {1e0, 1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,
                             1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15, 1e16, 1e17};

// Rounds to fifteen digits from the shortest round-trip text when that decides the result
// without doubt: the shortest text lies within half an ulp of the exact value, so unless a
// fifteen-digit midpoint is that close, both round the same way. Returns false when the
// exact expansion is needed.
bool digits_from_shortest(double x, DecimalDigits& out) noexcept {
  if (x < std::numeric_limits<double>::min()) return false;  // subnormal: ulp too coarse
  char buf[40];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  const char* end = res.ptr;
  char sig[20];
  std::uint32_t n = 0;
  const char* p = buf;
  for (; p < end && *p != 'e'; ++p) {
    if (*p >= '0' && *p <= '9') {
      if (n == sizeof sig) return false;
      sig[n++] = *p;
    }
  }
  if (p == end) return false;
  std::int32_t exponent = read_exponent(p + 1, end);
  if (n <= 15) {
    for (std::uint32_t i = 0; i < 15; ++i)
      out.digits[i] = static_cast<std::uint8_t>(i < n ? sig[i] - '0' : 0);
    out.exponent = exponent;
    return true;
  }
  // Tail beyond the fifteenth digit as a fraction of one unit there: 16 or 17 digits.
  std::uint64_t whole = 0;
  for (std::uint32_t i = 0; i < n; ++i) whole = whole * 10 + static_cast<unsigned>(sig[i] - '0');
  std::uint32_t tail_digits = n - 15;
  std::uint64_t tail_scale = tail_digits == 1 ? 10 : 100;
  std::uint64_t tail = whole % tail_scale;
  // Distance of the tail from the midpoint, in units of the fifteenth digit.
  double distance = std::fabs(static_cast<double>(tail) / static_cast<double>(tail_scale) - 0.5);
  // Half an ulp in units of the fifteenth digit: x = m * 2^exp2 with m in [0.5, 1), and the
  // ulp is 2^(exp2 - 53); the unit is x / (mantissa * 1e14) with mantissa = whole / 10^(n-1).
  int exp2 = 0;
  double m = std::frexp(x, &exp2);
  double mantissa = static_cast<double>(whole) / kPow10[n - 1];
  double half_ulp = mantissa * 1e14 / (m * 9007199254740992.0) * 0.5;
  if (!(distance > half_ulp * 1.000001)) return false;
  std::uint64_t prefix = whole / tail_scale;
  if (tail * 2 > tail_scale) ++prefix;
  if (prefix >= 1000000000000000ULL) {  // carried into a new leading digit
    prefix /= 10;
    ++exponent;
  }
  for (int i = 14; i >= 0; --i) {
    out.digits[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(prefix % 10);
    prefix /= 10;
  }
  out.exponent = exponent;
  return true;
}

constexpr std::uint64_t kPow10Int[] = {1ULL,
                                       10ULL,
                                       100ULL,
                                       1000ULL,
                                       10000ULL,
                                       100000ULL,
                                       1000000ULL,
                                       10000000ULL,
                                       100000000ULL,
                                       1000000000ULL,
                                       10000000000ULL,
                                       100000000000ULL,
                                       1000000000000ULL,
                                       10000000000000ULL,
                                       100000000000000ULL,
                                       1000000000000000ULL,
                                       10000000000000000ULL,
                                       100000000000000000ULL,
                                       1000000000000000000ULL,
                                       10000000000000000000ULL};

// Exact rounding with integer arithmetic for the everyday range 2^-16 <= x < 1e15: there
// x = m * 2^-s with s <= 68, so x * 10^k for k <= 19 is an exact 128-bit product whose
// integer part holds the fifteen digits and whose low bits decide the rounding.
bool digits_exact_small(double x, DecimalDigits& out) noexcept {
  if (!(x >= 0x1p-16 && x < 1e15)) return false;
  const auto bits = std::bit_cast<std::uint64_t>(x);
  const auto biased = static_cast<std::int32_t>(bits >> 52);
  const std::uint64_t m = (bits & ((std::uint64_t{1} << 52) - 1)) | (std::uint64_t{1} << 52);
  const std::int32_t shift = 1075 - biased;  // x = m * 2^-shift, 1 <= shift <= 68
  // floor(log10(2^(biased-1023))): at most one below the decimal exponent of x.
  std::int32_t e10 = ((biased - 1023) * 78913) >> 18;
  using u128 = unsigned __int128;
  u128 product = 0;
  std::uint64_t n = 0;
  for (;;) {
    const std::int32_t k = 14 - e10;
    product = static_cast<u128>(m) * kPow10Int[k];
    n = static_cast<std::uint64_t>(product >> shift);
    if (n < 1000000000000000ULL) break;
    ++e10;
  }
  const u128 rest = product & ((u128{1} << shift) - 1);
  const u128 half = u128{1} << (shift - 1);
  if (rest > half) ++n;  // an exact half keeps the lower digits
  if (n == 1000000000000000ULL) {
    n /= 10;
    ++e10;
  }
  for (int i = 14; i >= 0; --i) {
    out.digits[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n % 10);
    n /= 10;
  }
  out.exponent = e10;
  return true;
}

void digits_from_text(const char* text, std::int32_t exponent, DecimalDigits& out) noexcept {
  for (std::size_t i = 0; i < 15; ++i) out.digits[i] = static_cast<std::uint8_t>(text[i] - '0');
  out.exponent = exponent;
}

// Appends n copies of c.
char* put_repeat(char* p, char c, std::uint64_t n) noexcept {
  std::memset(p, c, static_cast<std::size_t>(n));
  return p + n;
}

// Writes the exponent of the scientific General form: sign and at least two digits.
char* put_exponent(char* p, std::int32_t e) noexcept {
  *p++ = 'E';
  *p++ = e < 0 ? '-' : '+';
  std::uint32_t mag = e < 0 ? static_cast<std::uint32_t>(-static_cast<std::int64_t>(e))
                            : static_cast<std::uint32_t>(e);
  if (mag < 10) *p++ = '0';
  return std::to_chars(p, p + 12, mag).ptr;
}

}  // namespace

SignificantDigits significant_digits(double x, std::uint32_t n) {
  if (n == 0) n = 1;
  SignificantDigits out;
  out.digits.assign(n, 0);
  if (!std::isfinite(x)) return out;
  std::vector<char> text(n);
  std::vector<char> scratch(std::size_t{n} + 16);
  out.exponent = exact_digits(x, n, text.data(), scratch.data());
  for (std::uint32_t i = 0; i < n; ++i) out.digits[i] = static_cast<std::uint8_t>(text[i] - '0');
  return out;
}

DecimalDigits decimal_digits(double x) noexcept {
  DecimalDigits out;
  if (!(std::isfinite(x) && x > 0)) return out;
  if (digits_exact_small(x, out)) return out;
  if (digits_from_shortest(x, out)) return out;

  char scratch[kExactDigits + 16];
  char d16[16];
  std::int32_t e16 = exact_digits(x, 16, d16, scratch);
  char last = d16[15];
  if (last < '5') {
    digits_from_text(d16, e16, out);
    return out;
  }
  if (last > '5') {
    digits_from_text(d16, e16, out);
    int i = 14;
    while (i >= 0 && out.digits[static_cast<std::size_t>(i)] == 9) {
      out.digits[static_cast<std::size_t>(i)] = 0;
      --i;
    }
    if (i < 0) {
      out.digits[0] = 1;
      ++out.exponent;
    } else {
      ++out.digits[static_cast<std::size_t>(i)];
    }
    return out;
  }
  // The sixteenth digit is 5: only an exact tie keeps the lower fifteen digits.
  char d30[30];
  exact_digits(x, 30, d30, scratch);
  if (d30[15] == '5' && all_zero(d30 + 16, 14)) {
    char dx[kExactDigits];
    exact_digits(x, kExactDigits, dx, scratch);
    if (dx[15] == '5' && all_zero(dx + 16, kExactDigits - 16)) {
      digits_from_text(d16, e16, out);
      return out;
    }
  }
  char d15[15];
  std::int32_t e15 = exact_digits(x, 15, d15, scratch);
  digits_from_text(d15, e15, out);
  return out;
}

namespace detail {

std::uint64_t DigitCut::int_length() const noexcept {
  std::uint64_t cap = std::min(places, kMaxPlaces);
  return length() > cap ? length() - cap : 0;
}

char DigitCut::int_digit(std::uint64_t i) const noexcept {
  return i < nsig ? sig[i] : '0';
}

char DigitCut::frac_digit(std::uint64_t i) const noexcept {
  std::int64_t cap = std::min(places, kMaxPlaces);
  if (static_cast<std::int64_t>(i) >= cap) return '0';
  std::int64_t j = static_cast<std::int64_t>(i) + static_cast<std::int64_t>(length()) - cap;
  if (j < 0 || j >= static_cast<std::int64_t>(nsig)) return '0';
  return sig[static_cast<std::size_t>(j)];
}

std::uint64_t DigitCut::frac_significant() const noexcept {
  std::int64_t last = static_cast<std::int64_t>(nsig) - 1;
  while (last >= 0 && sig[static_cast<std::size_t>(last)] == '0') --last;
  if (last < 0) return 0;
  std::int64_t cap = std::min(places, kMaxPlaces);
  std::int64_t pos = last - static_cast<std::int64_t>(length()) + cap;
  return pos < 0 ? 0 : static_cast<std::uint64_t>(pos + 1);
}

DigitCut cut_digits(const std::array<std::uint8_t, 15>& digits, std::int32_t exponent,
                    std::uint32_t decimals) noexcept {
  DigitCut cut;
  cut.places = decimals;
  const std::int64_t places = std::min(decimals, kMaxPlaces);
  const std::int64_t f = places + exponent;
  char raw[16];
  std::uint32_t nraw = 0;
  std::uint64_t zeros = 0;
  if (f <= -2) {
    // rounds to zero
  } else if (f == -1) {
    if (digits[0] >= 5) raw[nraw++] = '1';
  } else if (f <= 13) {
    const auto k = static_cast<std::uint32_t>(f + 1);
    for (std::uint32_t i = 0; i < k; ++i) raw[i] = static_cast<char>('0' + digits[i]);
    nraw = k;
    if (digits[k] >= 5) {
      std::int32_t i = static_cast<std::int32_t>(k) - 1;
      while (i >= 0 && raw[i] == '9') raw[i--] = '0';
      if (i >= 0) {
        ++raw[i];
      } else {
        std::memmove(raw + 1, raw, k);
        raw[0] = '1';
        ++nraw;
      }
    }
  } else {
    for (std::uint32_t i = 0; i < 15; ++i) raw[i] = static_cast<char>('0' + digits[i]);
    nraw = 15;
    zeros = static_cast<std::uint64_t>(f + 1 - 15);
  }
  std::uint32_t lead = 0;
  while (lead < nraw && raw[lead] == '0') ++lead;
  if (lead == nraw) return cut;  // nothing but zeros: the trailing zeros are leading too
  cut.nsig = nraw - lead;
  std::memcpy(cut.sig.data(), raw + lead, cut.nsig);
  cut.zeros = static_cast<std::uint32_t>(zeros);
  return cut;
}

}  // namespace detail

FixedText fixed_from_digits(const std::array<std::uint8_t, 15>& digits, std::int32_t exponent,
                            std::uint32_t decimals) {
  detail::DigitCut cut = detail::cut_digits(digits, exponent, decimals);
  FixedText out;
  std::uint64_t ilen = cut.int_length();
  out.int_part.resize(static_cast<std::size_t>(ilen));
  for (std::uint64_t i = 0; i < ilen; ++i) out.int_part[i] = cut.int_digit(i);
  out.frac_part.resize(decimals);
  for (std::uint32_t i = 0; i < decimals; ++i) out.frac_part[i] = cut.frac_digit(i);
  return out;
}

FixedText fixed(double x, std::uint32_t decimals) {
  if (!(std::isfinite(x) && x > 0)) {
    FixedText out;
    out.frac_part.assign(std::min(decimals, kMaxZeroPlaces), '0');
    return out;
  }
  DecimalDigits d = decimal_digits(x);
  return fixed_from_digits(d.digits, d.exponent, decimals);
}

std::optional<std::size_t> write_general_fit(char* buf, std::uint32_t width, double x) noexcept {
  if (!std::isfinite(x)) return std::nullopt;
  if (x == 0) {
    if (width < 1) return std::nullopt;
    buf[0] = '0';
    return 1;
  }
  const bool negative = x < 0;
  const DecimalDigits d = decimal_digits(std::fabs(x));
  const std::int32_t e = d.exponent;
  const std::uint64_t lead = (negative ? 1u : 0u) + static_cast<std::uint64_t>(std::max(e, 0));

  if (e >= -4 && lead < width) {
    std::uint64_t r = width - lead - 1;
    if (r != 0) --r;
    for (;;) {
      const auto places = static_cast<std::uint32_t>(std::min<std::uint64_t>(r, kMaxPlaces));
      detail::DigitCut cut = detail::cut_digits(d.digits, e, places);
      std::uint64_t ilen = cut.int_length();
      std::uint64_t flen = cut.frac_significant();
      if (ilen == 0 && flen == 0) break;
      std::uint64_t len =
          (negative ? 1 : 0) + std::max<std::uint64_t>(ilen, 1) + (flen > 0 ? flen + 1 : 0);
      if (len <= width) {
        char* p = buf;
        if (negative) *p++ = '-';
        if (ilen == 0) *p++ = '0';
        std::memcpy(p, cut.sig.data(), std::min<std::uint64_t>(ilen, cut.nsig));
        p += std::min<std::uint64_t>(ilen, cut.nsig);
        if (ilen > cut.nsig) p = put_repeat(p, '0', ilen - cut.nsig);
        if (flen > 0) {
          *p++ = '.';
          for (std::uint64_t i = 0; i < flen; ++i) *p++ = cut.frac_digit(i);
        }
        return static_cast<std::size_t>(p - buf);
      }
      if (r == 0) break;
      --r;
    }
  }

  for (std::int32_t h = static_cast<std::int32_t>(std::min<std::uint32_t>(width, 14)); h >= 0;
       --h) {
    std::int32_t shown = e;
    detail::DigitCut cut = detail::cut_digits(d.digits, 0, static_cast<std::uint32_t>(h));
    if (cut.int_length() == 2) {
      cut = detail::cut_digits(d.digits, -1, static_cast<std::uint32_t>(h));
      ++shown;
    }
    std::uint64_t ilen = cut.int_length();
    std::uint64_t flen = cut.frac_significant();
    char tmp[40];
    char* p = tmp;
    if (negative) *p++ = '-';
    if (ilen == 0) *p++ = '0';
    for (std::uint64_t i = 0; i < ilen; ++i) *p++ = cut.int_digit(i);
    if (flen > 0) {
      *p++ = '.';
      for (std::uint64_t i = 0; i < flen; ++i) *p++ = cut.frac_digit(i);
    }
    p = put_exponent(p, shown);
    auto len = static_cast<std::size_t>(p - tmp);
    if (len <= width) {
      std::memcpy(buf, tmp, len);
      return len;
    }
  }
  return std::nullopt;
}

bool append_general_fit(std::string& out, std::uint32_t width, double x) {
  char buf[kGeneralFitMaxLength];
  std::optional<std::size_t> len = write_general_fit(buf, width, x);
  if (!len) return false;
  out.append(buf, *len);
  return true;
}

std::optional<std::string> format_general_fit(std::uint32_t width, double x) {
  char buf[kGeneralFitMaxLength];
  std::optional<std::size_t> len = write_general_fit(buf, width, x);
  if (!len) return std::nullopt;
  return std::string(buf, *len);
}

}  // namespace tabrix::numfmt
