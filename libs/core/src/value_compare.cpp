// Worksheet ordering of values and the sort keys that make it safe to sort by.

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstring>
#include <numeric>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/text_case.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::core {

namespace {

template <class T>
Ordering order_of(const T& a, const T& b) noexcept {
  return a < b ? Ordering::Less : (b < a ? Ordering::Greater : Ordering::Equal);
}

Ordering reversed(Ordering o) noexcept {
  return Ordering(-static_cast<int>(o));
}

// ---- case-insensitive text ---------------------------------------------------------------

constexpr std::uint64_t kHigh = 0x8080808080808080ull;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// Lower-cases eight ASCII bytes at once; every byte must be below 0x80, so the additions
// never carry from one byte into the next.
std::uint64_t ascii_lower8(std::uint64_t x) noexcept {
  std::uint64_t above_z = x + kOnes * (0x7F - 'Z');
  std::uint64_t from_a = x + kOnes * (0x80 - 'A');
  std::uint64_t upper = from_a & ~above_z & kHigh;
  return x | (upper >> 2);
}

// Reads one code point; a byte that does not start a valid UTF-8 sequence stands for itself
// as U+DC80..U+DCFF, so distinct invalid texts stay distinct and the order stays total.
// Marked inline: left out of line, it costs sorting about a sixth more work on accented text.
inline char32_t decode_utf8(const unsigned char*& p, const unsigned char* end) noexcept {
  const std::string_view rest(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p));
  const Utf8Char c = utf8_decode(rest, 0);
  if (c.length == 0) return 0xDC00 + *p++;
  p += c.length;
  return c.code;
}

// The full lower-case mapping of a text, one code point at a time; the second character of
// a two-character mapping waits in `pending`.
struct LowerStream {
  const unsigned char* p;
  const unsigned char* end;
  char32_t pending = 0;

  // The next code point of the mapping, or -1 at the end.
  std::int32_t next() noexcept {
    if (pending) {
      char32_t c = pending;
      pending = 0;
      return static_cast<std::int32_t>(c);
    }
    if (p == end) return -1;
    if (*p < 0x80) return ascii_lower(static_cast<char>(*p++));
    const LowerCase lower = lower_case(decode_utf8(p, end));
    pending = lower.second;
    return static_cast<std::int32_t>(lower.first);
  }
};

std::uint64_t load8(const unsigned char* p) noexcept {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// ---- numbers -----------------------------------------------------------------------------

// Whole numbers below 1e15 already have at most fifteen significant digits.
bool is_short_integer(double x) noexcept {
  return std::fabs(x) < 1e15 && x == static_cast<double>(static_cast<std::int64_t>(x));
}

// Binary exponent of a positive normal double, without a library call.
int binary_exponent(double a) noexcept {
  return static_cast<int>(std::bit_cast<std::uint64_t>(a) >> 52) - 1023;
}

constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The fifteen-digit rounding without going through text, where that is provably the same
// result. Scaling |x| by an exactly representable power of ten (10^0..10^22) is one correctly
// rounded operation, so the scaled value y (below 2^50) is within half a unit in its last
// place of the exact one. Unless y is exactly a half, rounding y gives the exact fifteen-digit
// mantissa m, and m scaled back by the same power is again one correctly rounded operation:
// the double that the text of m would read back as. A y exactly on a half or next to a decade
// boundary, and magnitudes outside the powers' reach, go the long way.
std::optional<double> round15_fast(double x) noexcept {
  double a = std::fabs(x);
  // floor(log10 a) is this or one more; a subnormal gives an n out of range.
  int n = 14 - static_cast<int>(std::floor(binary_exponent(a) * 0.30102999566398120));
  double y = 0;
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (n < -22 || n > 22) return std::nullopt;
    y = n >= 0 ? a * kPow10[n] : a / kPow10[-n];
    if (y < 1e14 + 1)
      ++n;
    else if (y >= 1e15 - 1)
      --n;
    else
      break;
  }
  if (y < 1e14 + 1 || y >= 1e15 - 1) return std::nullopt;
  double whole = static_cast<double>(static_cast<std::int64_t>(y));
  double frac = y - whole;
  // y is within half a unit in its last place of the exact product, and a y that is not a
  // half lies at least a whole unit away from it: only y exactly on a half leaves the side
  // of the exact product open.
  if (frac == 0.5) return std::nullopt;
  double m = frac > 0.5 ? whole + 1 : whole;
  double r = n >= 0 ? m / kPow10[n] : m * kPow10[-n];
  return std::copysign(r, x);
}

}  // namespace

double round15(double x) noexcept {
  if (x == 0 || !std::isfinite(x) || is_short_integer(x)) return x;
  if (auto r = round15_fast(x)) return *r;
  char buf[32];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, 14);
  double r = x;
  if (std::from_chars(buf, res.ptr, r).ec != std::errc{}) return x;
  return r;
}

Ordering compare_numbers(double a, double b) noexcept {
  if (a == b) return Ordering::Equal;
  double m = std::max(std::fabs(a), std::fabs(b));
  if (std::fabs(a - b) > m * 1e-13) return a < b ? Ordering::Less : Ordering::Greater;
  return order_of(round15(a), round15(b));  // NaN: neither smaller, Equal
}

Ordering compare_text(std::string_view a, std::string_view b) noexcept {
  LowerStream sa{reinterpret_cast<const unsigned char*>(a.data()),
                 reinterpret_cast<const unsigned char*>(a.data() + a.size())};
  LowerStream sb{reinterpret_cast<const unsigned char*>(b.data()),
                 reinterpret_cast<const unsigned char*>(b.data() + b.size())};
  for (;;) {
    if (!sa.pending && !sb.pending) {
      // Plain ASCII runs: eight bytes at a time, then byte by byte.
      while (sa.end - sa.p >= 8 && sb.end - sb.p >= 8) {
        std::uint64_t wa = load8(sa.p), wb = load8(sb.p);
        if (((wa | wb) & kHigh) != 0) break;
        if (wa != wb && ascii_lower8(wa) != ascii_lower8(wb)) break;
        sa.p += 8;
        sb.p += 8;
      }
      while (sa.p != sa.end && sb.p != sb.end && *sa.p < 0x80 && *sb.p < 0x80) {
        const char ca = ascii_lower(static_cast<char>(*sa.p));
        const char cb = ascii_lower(static_cast<char>(*sb.p));
        if (ca != cb) return ca < cb ? Ordering::Less : Ordering::Greater;
        ++sa.p;
        ++sb.p;
      }
    }
    std::int32_t ca = sa.next(), cb = sb.next();
    if (ca != cb) return ca < cb ? Ordering::Less : Ordering::Greater;
    if (ca < 0) return Ordering::Equal;
  }
}

Ordering compare(const Value& a, const Value& b) noexcept {
  using K = Value::Kind;
  K ka = a.kind(), kb = b.kind();
  if (ka == kb) {
    switch (ka) {
      case K::Number:
        return compare_numbers(a.as_number(), b.as_number());
      case K::Text:
        return compare_text(a.as_text(), b.as_text());
      case K::Bool:
        return order_of(a.as_bool(), b.as_bool());
      case K::Error:
        return order_of(error_order(a.as_error()), error_order(b.as_error()));
      case K::Empty:
      case K::Array:
        return Ordering::Equal;
    }
  }
  // Empty stands for the zero of a number, a text or a boolean.
  auto empty_against = [](const Value& v) noexcept -> std::optional<Ordering> {
    switch (v.kind()) {
      case K::Number: {
        double x = v.as_number();
        return x > 0 ? Ordering::Less : (x < 0 ? Ordering::Greater : Ordering::Equal);
      }
      case K::Text:
        return v.as_text().empty() ? Ordering::Equal : Ordering::Less;
      case K::Bool:
        return v.as_bool() ? Ordering::Less : Ordering::Equal;
      default:
        return std::nullopt;
    }
  };
  if (ka == K::Empty) {
    if (auto o = empty_against(b)) return *o;
  } else if (kb == K::Empty) {
    if (auto o = empty_against(a)) return reversed(*o);
  }
  static constexpr int kRank[] = {/*Empty*/ 4, /*Number*/ 0, /*Text*/ 1,
                                  /*Bool*/ 2,  /*Error*/ 3,  /*Array*/ 5};
  return order_of(kRank[static_cast<int>(ka)], kRank[static_cast<int>(kb)]);
}

// ---- sorting -----------------------------------------------------------------------------

namespace {

// Numbers are Equal under compare_numbers exactly when their fifteen-digit roundings are
// equal, and otherwise ordered like those roundings: the rounding is the key (-0 joins 0).
double number_key(double x) noexcept {
  return round15(x) + 0.0;
}

}  // namespace

WorksheetSortKey::WorksheetSortKey(const Value& v) noexcept {
  switch (v.kind()) {
    case Value::Kind::Number: {
      double x = v.as_number();
      if (std::isnan(x)) {
        group_ = Group::NaN;
      } else {
        group_ = Group::Number;
        number_ = number_key(x);
      }
      break;
    }
    case Value::Kind::Text: {
      group_ = Group::Text;
      text_ = v.as_text();
      // Only a run of ASCII bytes lower-cases byte for byte; a later character may still
      // lower-case to ASCII (U+212A KELVIN SIGN to k), so the prefix ends before it.
      prefix_ = 0;
      std::size_t n = 0;
      while (n < 8 && n < text_.size() && static_cast<unsigned char>(text_[n]) < 0x80) {
        prefix_ |= std::uint64_t(ascii_lower(text_[n])) << (56 - 8 * n);
        ++n;
      }
      prefix_size_ = static_cast<std::uint8_t>(n);
      break;
    }
    case Value::Kind::Bool:
      group_ = Group::Bool;
      number_ = v.as_bool() ? 1 : 0;
      break;
    case Value::Kind::Error:
      group_ = Group::Error;
      number_ = error_order(v.as_error());
      break;
    case Value::Kind::Empty:
      group_ = Group::Empty;
      break;
    case Value::Kind::Array:
      group_ = Group::Array;
      break;
  }
}

Ordering compare_sort_keys(const WorksheetSortKey& a, const WorksheetSortKey& b) noexcept {
  using Group = WorksheetSortKey::Group;
  if (a.group_ != b.group_) return order_of(a.group_, b.group_);
  switch (a.group_) {
    case Group::Number:
    case Group::Bool:
    case Group::Error:
      return order_of(a.number_, b.number_);
    case Group::Text: {
      // A difference inside both prefixes decides; anything else needs the whole texts.
      std::uint64_t diff = a.prefix_ ^ b.prefix_;
      if (diff != 0 && std::countl_zero(diff) / 8 < std::min(a.prefix_size_, b.prefix_size_))
        return a.prefix_ < b.prefix_ ? Ordering::Less : Ordering::Greater;
      return compare_text(a.text_, b.text_);
    }
    default:
      return Ordering::Equal;
  }
}

std::vector<std::size_t> worksheet_order(std::span<const Value> values) {
  // Kinds never interleave in the order, so each is sorted on its own with the cheapest
  // comparison that serves. The position breaks ties: every comparison is a strict total
  // order, and the result is stable.
  struct Scalar {
    double key;
    std::size_t index;
    bool operator<(const Scalar& o) const noexcept {
      return key < o.key || (key == o.key && index < o.index);
    }
  };
  struct Text {
    WorksheetSortKey key;
    std::size_t index;
  };
  std::vector<Scalar> numbers, booleans, errors;
  std::vector<Text> texts;
  std::vector<std::size_t> nans, empties, arrays;
  for (std::size_t i = 0; i < values.size(); ++i) {
    const Value& v = values[i];
    switch (v.kind()) {
      case Value::Kind::Number:
        if (std::isnan(v.as_number()))
          nans.push_back(i);
        else
          numbers.push_back({number_key(v.as_number()), i});
        break;
      case Value::Kind::Text:
        texts.push_back({WorksheetSortKey(v), i});
        break;
      case Value::Kind::Bool:
        booleans.push_back({v.as_bool() ? 1.0 : 0.0, i});
        break;
      case Value::Kind::Error:
        errors.push_back({double(error_order(v.as_error())), i});
        break;
      case Value::Kind::Empty:
        empties.push_back(i);
        break;
      case Value::Kind::Array:
        arrays.push_back(i);
        break;
    }
  }
  std::sort(numbers.begin(), numbers.end());
  std::sort(texts.begin(), texts.end(), [](const Text& x, const Text& y) {
    Ordering o = compare_sort_keys(x.key, y.key);
    return o == Ordering::Less || (o == Ordering::Equal && x.index < y.index);
  });
  std::sort(booleans.begin(), booleans.end());
  std::sort(errors.begin(), errors.end());

  std::vector<std::size_t> order;
  order.reserve(values.size());
  for (const Scalar& e : numbers) order.push_back(e.index);
  order.insert(order.end(), nans.begin(), nans.end());
  for (const Text& e : texts) order.push_back(e.index);
  for (const Scalar& e : booleans) order.push_back(e.index);
  for (const Scalar& e : errors) order.push_back(e.index);
  order.insert(order.end(), empties.begin(), empties.end());
  order.insert(order.end(), arrays.begin(), arrays.end());
  return order;
}

void sort_by_worksheet_order(std::span<Value> values) {
  std::vector<std::size_t> order = worksheet_order(values);
  std::vector<Value> sorted;
  sorted.reserve(values.size());
  for (std::size_t i : order) sorted.push_back(std::move(values[i]));
  std::move(sorted.begin(), sorted.end(), values.begin());
}

}  // namespace tabrix::core
