// Numbers written as text: fixed decimals, dollar amounts and Thai baht words. None of them
// depends on a locale or a number format.

#include <array>
#include <charconv>
#include <cmath>
#include <utility>

#include "text_common.hpp"
#include "text_fns.hpp"

namespace tabrix::functions::text {

namespace {

// The decimals argument: default 2, above 127 refused, below -308 read as -308.
std::expected<int, CellError> decimals(std::span<const Arg> args, std::size_t i) {
  auto d = util::opt_num(args, i, 2);
  if (!d) return fail(d.error());
  if (std::isnan(*d)) return fail(CellError::Value);
  const double t = std::trunc(*d);
  if (t > 127) return fail(CellError::Value);
  return t < -308 ? -308 : static_cast<int>(t);
}

// The shortest digits that read back as |x|, in plain notation: integer and fraction
// digits. (Fixed-notation printing would write every digit of the binary value instead.)
std::pair<std::string, std::string> plain_digits(double x) {
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific);
  const std::string_view sci(buf, static_cast<std::size_t>(r.ptr - buf));
  const std::size_t e = sci.find('e');
  std::string digits;
  for (char ch : sci.substr(0, e))
    if (ch != '.') digits.push_back(ch);
  int exp = 0;
  std::string_view ex = sci.substr(e + 1);
  if (ex.starts_with('+')) ex.remove_prefix(1);
  std::from_chars(ex.data(), ex.data() + ex.size(), exp);
  if (exp < 0) return {"0", std::string(static_cast<std::size_t>(-exp - 1), '0') + digits};
  const auto whole_len = static_cast<std::size_t>(exp) + 1;
  if (digits.size() <= whole_len) return {digits + std::string(whole_len - digits.size(), '0'), ""};
  return {digits.substr(0, whole_len), digits.substr(whole_len)};
}

// The unsigned digits of an already rounded number, in plain notation.
std::string format_fixed(int d, bool separators, double x) {
  const auto [whole, frac] = plain_digits(x);
  std::string out;
  out.reserve(whole.size() * 4 / 3 + static_cast<std::size_t>(std::max(d, 0)) + 2);
  for (std::size_t i = 0; i < whole.size(); ++i) {
    if (separators && i > 0 && (whole.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(whole[i]);
  }
  if (d > 0) {
    out.push_back('.');
    const auto take = std::min<std::size_t>(static_cast<std::size_t>(d), frac.size());
    out.append(frac.substr(0, take));
    out.append(static_cast<std::size_t>(d) - take, '0');
  }
  return out;
}

// A number, its decimals and the number rounded to them: the first arguments of FIXED and
// DOLLAR.
struct Amount {
  double x;
  int d;
  double g;
};

std::expected<Amount, CellError> amount(std::span<const Arg> args) {
  auto x = util::num(args, 0);
  if (!x) return fail(x.error());
  auto d = decimals(args, 1);
  if (!d) return fail(d.error());
  const double g = util::round_half_away(*d, *x);
  if (!std::isfinite(g) || std::fabs(g) >= 1e300) return fail(CellError::Num);
  return Amount{*x, *d, g};
}

constexpr std::array<std::string_view, 10> kThaiDigits = {"ศูนย์", "หนึ่ง", "สอง", "สาม", "สี่",
                                                          "ห้า",  "หก",  "เจ็ด", "แปด", "เก้า"};
constexpr std::array<std::string_view, 6> kThaiPlaces = {"", "สิบ", "ร้อย", "พัน", "หมื่น", "แสน"};

std::string thai_number(std::string_view digits) {
  while (!digits.empty() && digits.front() == '0') digits.remove_prefix(1);
  if (digits.empty()) return std::string(kThaiDigits[0]);
  std::string out;
  const std::size_t n = digits.size();
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t from_right = n - 1 - i;
    const std::size_t place = from_right % 6;
    const int digit = digits[i] - '0';
    if (digit == 1 && place == 0) {
      out.append(i > 0 ? "เอ็ด" : kThaiDigits[1]);
    } else if (digit == 1 && place == 1) {
      out.append(kThaiPlaces[1]);
    } else if (digit == 2 && place == 1) {
      out.append("ยี่สิบ");
    } else if (digit != 0) {
      out.append(kThaiDigits[static_cast<std::size_t>(digit)]).append(kThaiPlaces[place]);
    }
    if (place == 0 && from_right > 0) out.append("ล้าน");
  }
  return out;
}

}  // namespace

Value fixed(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    auto a = amount(args);
    if (!a) return fail(a.error());
    auto no_commas = util::opt_bool(args, 2, false);
    if (!no_commas) return fail(no_commas.error());
    std::string s = format_fixed(a->d, !*no_commas, a->g);
    // A negative number that rounds to zero keeps its sign.
    if (a->x < 0) {
      if (s.size() > 254) return fail(CellError::Value);
      return Value::text("-" + s);
    }
    if (s.size() > 255) return fail(CellError::Value);
    return Value::text(std::move(s));
  }());
}

Value dollar(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    auto a = amount(args);
    if (!a) return fail(a.error());
    const std::string s = format_fixed(a->d, true, a->g);
    const bool negative = a->g < 0 || (a->g == 0 && a->d >= 0 && a->x < 0);
    std::string out = negative ? "($" + s + ")" : "$" + s;
    if (out.size() > 254) return fail(CellError::Value);
    return Value::text(std::move(out));
  }());
}

Value bahttext(std::span<const Arg> args, Ctx&) {
  return util::finish([&]() -> Outcome {
    auto x = util::num(args, 0);
    if (!x) return fail(x.error());
    const double r = util::round_half_away(2, *x);
    if (!std::isfinite(r)) return fail(CellError::Num);
    char buf[400];
    const auto end =
        std::to_chars(buf, buf + sizeof buf, std::fabs(r), std::chars_format::fixed, 2).ptr;
    const std::string_view all(buf, static_cast<std::size_t>(end - buf));
    const std::string_view baht = all.substr(0, all.size() - 3);
    const std::string_view satang = all.substr(all.size() - 2);
    std::string out;
    if (r < 0) out.append("ลบ");
    const bool no_satang = satang == "00";
    if (baht.find_first_not_of('0') != std::string_view::npos || no_satang) {
      out.append(thai_number(baht)).append("บาท");
      if (no_satang) return Value::text(out.append("ถ้วน"));
    }
    out.append(thai_number(satang)).append("สตางค์");
    return Value::text(std::move(out));
  }());
}

}  // namespace tabrix::functions::text
