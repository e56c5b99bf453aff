#include "tabrix/functions/util.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include "tabrix/functions/lift.hpp"

namespace tabrix::functions::util {

using core::Value;
using K = core::Value::Kind;

namespace {

// 2^53: beyond it not every whole number is a double, so an integer read would silently
// land on a neighbour.
constexpr double kMaxExactInt = 9'007'199'254'740'992.0;

// Unicode scalar values of UTF-8 text: every byte that does not continue a sequence.
std::size_t scalar_count(std::string_view s) noexcept {
  std::size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

}  // namespace

namespace detail {

std::expected<double, CellError> direct_number(const Value& v) {
  if (v.is_bool()) return v.as_bool() ? 1.0 : 0.0;
  return v.to_number();
}

}  // namespace detail

std::expected<double, CellError> to_num(const Value& v) {
  return v.to_number();
}

std::expected<double, CellError> num(std::span<const Arg> args, std::size_t i) {
  if (i >= args.size()) return std::unexpected(CellError::Value);
  return args[i].value.to_number();
}

std::expected<double, CellError> opt_num(std::span<const Arg> args, std::size_t i, double dflt) {
  if (i >= args.size()) return dflt;
  return args[i].value.to_number();
}

std::expected<std::int64_t, CellError> opt_int(std::span<const Arg> args, std::size_t i,
                                               std::int64_t dflt) {
  if (i >= args.size()) return dflt;
  auto x = args[i].value.to_number();
  if (!x) return std::unexpected(x.error());
  // Checked before the conversion: a NaN or an out-of-range double has no integer.
  if (!std::isfinite(*x) || std::fabs(*x) > kMaxExactInt) return std::unexpected(CellError::Num);
  return static_cast<std::int64_t>(std::trunc(*x));
}

std::expected<std::string, CellError> text(std::span<const Arg> args, std::size_t i) {
  if (i >= args.size()) return std::unexpected(CellError::Value);
  return args[i].value.to_text();
}

std::expected<bool, CellError> boolean(std::span<const Arg> args, std::size_t i) {
  if (i >= args.size()) return std::unexpected(CellError::Value);
  return args[i].value.to_bool();
}

std::expected<bool, CellError> opt_bool(std::span<const Arg> args, std::size_t i, bool dflt) {
  if (i >= args.size()) return dflt;
  return args[i].value.to_bool();
}

bool given(std::span<const Arg> args, std::size_t i) noexcept {
  if (i >= args.size()) return false;
  const Arg& a = args[i];
  return !a.value.is_empty() || a.from_reference;
}

std::expected<std::vector<double>, CellError> numbers(std::span<const Arg> args) {
  std::vector<double> out;
  std::size_t hint = 0;
  for (const Arg& a : args) hint += a.value.is_array() ? a.value.as_array().data().size() : 1;
  out.reserve(hint);
  if (auto e = for_each_number(args, [&](double x) { out.push_back(x); }))
    return std::unexpected(*e);
  return out;
}

std::expected<std::vector<double>, CellError> numbers_a(std::span<const Arg> args) {
  std::vector<double> out;
  std::size_t hint = 0;
  for (const Arg& a : args) hint += a.value.is_array() ? a.value.as_array().data().size() : 1;
  out.reserve(hint);
  if (auto e = for_each_number_a(args, [&](double x) { out.push_back(x); }))
    return std::unexpected(*e);
  return out;
}

std::expected<std::vector<double>, CellError> array_numbers(const Arg& arg) {
  std::vector<double> out;
  const Value& v = arg.value;
  switch (v.kind()) {
    case K::Array: {
      const auto& data = v.as_array().data();
      out.reserve(data.size());
      for (const Value& e : data) {
        if (e.is_number()) {
          out.push_back(e.as_number());
        } else if (e.is_error()) {
          return std::unexpected(e.as_error());
        }
      }
      break;
    }
    case K::Number:
      out.push_back(v.as_number());
      break;
    case K::Error:
      return std::unexpected(v.as_error());
    case K::Text:
    case K::Bool: {
      // The one data argument is read like a typed value even from a reference.
      auto x = detail::direct_number(v);
      if (!x) return std::unexpected(x.error());
      out.push_back(*x);
      break;
    }
    case K::Empty:
      break;
  }
  return out;
}

std::vector<Value> flatten(std::span<const Arg> args) {
  std::vector<Value> out;
  std::size_t hint = 0;
  for (const Arg& a : args) hint += a.value.is_array() ? a.value.as_array().data().size() : 1;
  out.reserve(hint);
  for (const Arg& a : args) {
    if (a.value.is_array()) {
      const auto& data = a.value.as_array().data();
      out.insert(out.end(), data.begin(), data.end());
    } else {
      out.push_back(a.value);
    }
  }
  return out;
}

ArrayRef as_array(const Arg& arg) {
  if (arg.value.is_array()) return ArrayRef::borrow(arg.value.as_array());
  return ArrayRef::own(core::Array::scalar(arg.value));
}

Outcome array_val(std::size_t rows, std::size_t cols, std::vector<Value> values) {
  if (cols != 0 && rows > std::numeric_limits<std::size_t>::max() / cols)
    return std::unexpected(CellError::Num);
  if (rows * cols > lift::kMaxCells) return std::unexpected(CellError::Num);
  auto a = core::Array::make(rows, cols, std::move(values));
  if (!a) return std::unexpected(CellError::Calc);
  return Value::array(std::move(*a));
}

Value finish(Outcome outcome) {
  if (!outcome) return Value::error(outcome.error());
  Value& v = *outcome;
  if (v.is_number()) {
    double x = v.as_number();
    if (!std::isfinite(x)) return Value::error(CellError::Num);
    if (x == 0) return Value::number(0.0);  // -0 shows as 0 and compares as 0
    return std::move(v);
  }
  if (v.is_text()) {
    std::string_view t = v.as_text();
    // Bytes bound scalar values from above, so most texts are settled without counting.
    if (t.size() > kMaxTextLength && scalar_count(t) > kMaxTextLength)
      return Value::error(CellError::Value);
  }
  return std::move(v);
}

double to_sig_digits(std::size_t digits, double x) noexcept {
  if (x == 0 || !std::isfinite(x)) return x;
  int p = digits == 0 ? 0 : static_cast<int>(std::min<std::size_t>(digits - 1, 30));
  // to_chars rounds the exact binary value, ties to even, and never consults the locale.
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific, p);
  if (ec != std::errc()) return x;
  double y = 0;
  auto [ptr, ec2] = std::from_chars(buf, end, y);
  if (ec2 != std::errc() || ptr != end) return x;
  return y;
}

double round_half_away(std::int32_t digits, double x) noexcept {
  if (x == 0 || !std::isfinite(x)) return x;
  digits = std::clamp<std::int32_t>(digits, -400, 400);
  // The fifteen significant digits the user sees, and their decimal exponent.
  char buf[64];
  auto [end, ec] =
      std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
  if (ec != std::errc()) return x;
  char g[15];
  g[0] = buf[0];
  for (int k = 1; k < 15; ++k) g[k] = buf[k + 1];  // skip the point
  const char* exp_text = buf + 17;                 // after "d.dddddddddddddde"
  if (*exp_text == '+') ++exp_text;
  int e = 0;
  std::from_chars(exp_text, end, e);

  long n = static_cast<long>(e) + digits + 1;  // digits kept
  if (n >= 15) return to_sig_digits(15, x);
  if (n < 0) return 0.0;

  char kept[17];
  int len = static_cast<int>(n);
  std::copy(g, g + len, kept + 1);
  int out_exp = e + 1;
  int first = 1;  // kept digits start at kept[first]
  if (g[len] >= '5') {
    int k = len;
    while (k > 0 && kept[k] == '9') kept[k--] = '0';
    if (k > 0) {
      ++kept[k];
    } else {
      kept[0] = '1';
      first = 0;
      out_exp = e + 2;
    }
  }
  if (first == 1 && len == 0) return 0.0;

  char text[48];
  char* t = text;
  *t++ = '0';
  *t++ = '.';
  for (int k = first; k <= len; ++k) *t++ = kept[k];
  *t++ = 'e';
  auto [tend, ec2] = std::to_chars(t, text + sizeof text, out_exp);
  if (ec2 != std::errc()) return x;
  double y = 0;
  auto [yend, ec3] = std::from_chars(text, tend, y);
  // Rounding up the largest doubles leaves the range: the caller's finish makes it #NUM!.
  if (ec3 == std::errc::result_out_of_range)
    y = out_exp > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  else if (ec3 != std::errc() || yend != tend)
    return x;
  return x < 0 ? -y : y;
}

}  // namespace tabrix::functions::util
