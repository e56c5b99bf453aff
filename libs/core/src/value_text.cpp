// Text of numbers and white space trimming.

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>

#include "tabrix/core/value.hpp"

namespace tabrix::core {

namespace {

// Trailing zeros of a fraction, then a trailing point, go; "-0" becomes "0". Works in place
// on [first, first + size) and returns the new size.
std::size_t trim_decimal_in_place(char* first, std::size_t size) noexcept {
  if (std::find(first, first + size, '.') == first + size) return size;
  while (size > 0 && first[size - 1] == '0') --size;
  while (size > 0 && first[size - 1] == '.') --size;
  if (size == 2 && first[0] == '-' && first[1] == '0') {
    first[0] = '0';
    size = 1;
  }
  return size;
}

// Largest scientific text to_chars writes for a double with p fraction digits:
// sign, digit, point, p digits, "e", sign, three exponent digits.
constexpr std::size_t sci_capacity(std::size_t p) {
  return p + 8;
}

}  // namespace

std::string trim_decimal(std::string_view text) {
  std::string out(text);
  out.resize(trim_decimal_in_place(out.data(), out.size()));
  return out;
}

std::string sci_text(std::size_t digits, double x) {
  std::size_t p = digits == 0 ? 0 : digits - 1;
  if (p > 65535) throw std::out_of_range("Formatting argument out of range");

  char small[64];
  std::string big;
  char* buf = small;
  std::size_t cap = sci_capacity(p);
  if (cap > sizeof small) {
    big.resize(cap);
    buf = big.data();
  }
  auto res = std::to_chars(buf, buf + cap, x, std::chars_format::scientific, static_cast<int>(p));
  std::string_view text(buf, static_cast<std::size_t>(res.ptr - buf));

  std::size_t e = text.find('e');
  if (e == std::string_view::npos) return std::string(text);  // "inf", "nan"

  std::int32_t exponent = 0;
  std::string_view exp_text = text.substr(e + 1);
  if (!exp_text.empty() && exp_text[0] == '+') exp_text.remove_prefix(1);
  if (std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent).ec !=
      std::errc{})
    exponent = 0;

  std::size_t mantissa = trim_decimal_in_place(buf, e);
  std::string out;
  out.reserve(mantissa + 6);
  out.append(buf, mantissa);
  out.push_back('E');
  out.push_back(exponent < 0 ? '-' : '+');
  std::uint32_t magnitude = exponent < 0 ? 0u - static_cast<std::uint32_t>(exponent)
                                         : static_cast<std::uint32_t>(exponent);
  if (magnitude < 10) out.push_back('0');
  char digits_buf[12];
  auto r = std::to_chars(digits_buf, digits_buf + sizeof digits_buf, magnitude);
  out.append(digits_buf, r.ptr);
  return out;
}

std::string number_to_text(double x) {
  if (x == 0 || !std::isfinite(x)) return "0";
  double a = std::fabs(x);
  if (a < 1e-9 || a >= 1e15) return sci_text(15, x);
  // Fifteen-digit rounding may carry into a sixteenth digit (999999999999999.5 and up).
  if (round15(a) >= 1e15) return sci_text(15, x);

  int k = static_cast<int>(std::floor(std::log10(a)));
  int places = std::clamp(14 - k, 0, 30);
  // Sign, fifteen integer digits, point and at most thirty places.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed, places);
  std::size_t size = trim_decimal_in_place(buf, static_cast<std::size_t>(res.ptr - buf));
  return std::string(buf, size);
}

}  // namespace tabrix::core
