#include "tabrix/functions/engineering/complex.hpp"

#include <charconv>
#include <cmath>
#include <string>

namespace tabrix::functions::engineering {

using core::CellError;
using core::Value;

namespace {

using Read = std::expected<CxOperand, CellError>;

Read complex_text(std::string_view s) {
  if (s.empty()) return CxOperand{};
  const char last = s.back();
  if (last != 'i' && last != 'j') {
    auto x = parse_real(s);
    if (!x) return std::unexpected(CellError::Num);
    return CxOperand{{*x, 0}, 0};
  }
  const std::string_view r = s.substr(0, s.size() - 1);
  if (r.empty()) return CxOperand{{0, 1}, last};
  // The sign that starts the imaginary part is the last one that is not an exponent's.
  std::size_t split = 0;
  for (std::size_t k = r.size() - 1; k >= 1; --k) {
    if ((r[k] == '+' || r[k] == '-') && r[k - 1] != 'e' && r[k - 1] != 'E') {
      split = k;
      break;
    }
  }
  double re = 0;
  std::string_view coef = r;
  if (split > 0) {
    auto x = parse_real(r.substr(0, split));
    if (!x) return std::unexpected(CellError::Num);
    re = *x;
    coef = r.substr(split);
  }
  double im;
  if (coef == "+") {
    im = 1;
  } else if (coef == "-") {
    im = -1;
  } else {
    auto y = parse_real(coef);
    if (!y) return std::unexpected(CellError::Num);
    im = *y;
  }
  return CxOperand{{re, im}, last};
}

// Operands that carry a suffix must agree; the result takes it, or 'i' when none did.
bool agree(char& suffix, char next) noexcept {
  if (next == 0) return true;
  if (suffix == 0) {
    suffix = next;
    return true;
  }
  return suffix == next;
}

char or_i(char suffix) noexcept {
  return suffix == 0 ? 'i' : suffix;
}

std::string part_text(double x) {
  return core::number_to_text(x);
}

}  // namespace

std::optional<double> parse_real(std::string_view text) noexcept {
  if (text.empty()) return std::nullopt;
  for (char c : text) {
    const bool ok =
        (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
    if (!ok) return std::nullopt;
  }
  std::string_view body = text;
  if (body.front() == '+') {
    body.remove_prefix(1);
    if (body.empty() || body.front() == '+' || body.front() == '-') return std::nullopt;
  }
  double x = 0;
  auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), x);
  if (ec != std::errc() || end != body.data() + body.size() || !std::isfinite(x))
    return std::nullopt;
  return x;
}

Read cx_of(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Number:
      return CxOperand{{v.as_number(), 0}, 0};
    case Value::Kind::Empty:
      return CxOperand{};
    case Value::Kind::Bool:
      return std::unexpected(CellError::Value);
    case Value::Kind::Error:
      return std::unexpected(v.as_error());
    case Value::Kind::Array:
      return cx_of(v.as_array().data().front());
    case Value::Kind::Text:
      return complex_text(v.as_text());
  }
  return std::unexpected(CellError::Value);
}

Read cx_arg(std::span<const Arg> args, std::size_t i) {
  if (i >= args.size()) return CxOperand{};
  return cx_of(args[i].value);
}

util::Outcome fmt_complex(char suffix, double re, double im) {
  if (!std::isfinite(re) || !std::isfinite(im)) return std::unexpected(CellError::Num);
  re = util::to_sig_digits(15, re);
  im = util::to_sig_digits(15, im);
  if (im == 0) return Value::text(part_text(re));
  std::string out;
  if (re != 0) {
    out = part_text(re);
    if (im > 0) out += '+';
  }
  if (im == -1) {
    out += '-';
  } else if (im != 1) {
    out += part_text(im);
  }
  out += or_i(suffix);
  return Value::text(std::move(out));
}

util::Outcome complex(std::span<const Arg> args) {
  auto re = util::num(args, 0);
  if (!re) return std::unexpected(re.error());
  auto im = util::num(args, 1);
  if (!im) return std::unexpected(im.error());
  char suffix = 'i';
  if (args.size() > 2 && !args[2].value.is_empty()) {
    auto s = util::text(args, 2);
    if (!s) return std::unexpected(s.error());
    if (*s == "j") {
      suffix = 'j';
    } else if (!s->empty() && *s != "i") {
      return std::unexpected(CellError::Value);
    }
  }
  return fmt_complex(suffix, *re, *im);
}

util::Outcome imdiv(std::span<const Arg> args) {
  auto a = cx_arg(args, 0);
  if (!a) return std::unexpected(a.error());
  auto b = cx_arg(args, 1);
  if (!b) return std::unexpected(b.error());
  char suffix = 0;
  if (!agree(suffix, a->suffix) || !agree(suffix, b->suffix))
    return std::unexpected(CellError::Value);
  const Cx z1 = a->z, z2 = b->z;
  const double d = z2.re * z2.re + z2.im * z2.im;
  if (d == 0) return std::unexpected(CellError::Num);
  return fmt_complex(or_i(suffix), (z1.re * z2.re + z1.im * z2.im) / d,
                     (z1.im * z2.re - z1.re * z2.im) / d);
}

util::Outcome impower(std::span<const Arg> args) {
  auto a = cx_arg(args, 0);
  if (!a) return std::unexpected(a.error());
  auto n = util::num(args, 1);
  if (!n) return std::unexpected(n.error());
  const Cx z = a->z;
  const char suffix = or_i(a->suffix);
  if (z.re == 0 && z.im == 0) {
    if (*n > 0) return fmt_complex(suffix, 0, 0);
    return std::unexpected(CellError::Num);
  }
  // Whole powers multiply out, so i^2 is exactly -1 rather than a polar rounding of it.
  if (*n == std::trunc(*n) && std::fabs(*n) <= 64) {
    const int k = static_cast<int>(std::fabs(*n));
    Cx p{1, 0};
    for (int i = 0; i < k; ++i) p = Cx::mul(p, z);
    if (*n < 0) {
      const double m = p.re * p.re + p.im * p.im;
      if (m == 0) return std::unexpected(CellError::Num);
      p = {p.re / m, -p.im / m};
    }
    return fmt_complex(suffix, p.re, p.im);
  }
  const double r = std::hypot(z.re, z.im);
  const double theta = std::atan2(z.im, z.re);
  const double rn = std::pow(r, *n);
  return fmt_complex(suffix, rn * std::cos(*n * theta), rn * std::sin(*n * theta));
}

util::Outcome im_fold(std::span<const Arg> args, Cx (*op)(Cx, Cx), Cx start) {
  Cx acc = start;
  char suffix = 0;
  auto take = [&](const Value& v) -> std::optional<CellError> {
    auto x = cx_of(v);
    if (!x) return x.error();
    if (!agree(suffix, x->suffix)) return CellError::Value;
    acc = op(acc, x->z);
    return std::nullopt;
  };
  for (const Arg& a : args) {
    if (a.value.is_array()) {
      for (const Value& e : a.value.as_array().data()) {
        if (e.is_empty()) continue;
        if (auto err = take(e)) return std::unexpected(*err);
      }
    } else if (auto err = take(a.value)) {
      return std::unexpected(*err);
    }
  }
  return fmt_complex(or_i(suffix), acc.re, acc.im);
}

}  // namespace tabrix::functions::engineering
