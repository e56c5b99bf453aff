// The engineering rows computed here: conversions from binary, octal and hexadecimal text,
// bitwise operations, DELTA and GESTEP, the error functions, and the complex functions that
// need no more than one operand's parts.

#include <cmath>
#include <numbers>

#include "date_eng_rows.hpp"
#include "rows_common.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/functions/engineering/complex.hpp"
#include "tabrix/functions/engineering/radix.hpp"
#include "tabrix/functions/special.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::registry {

using namespace rows_detail;

namespace {

namespace eng = engineering;
using core::CellError;
using core::Value;
using Num = std::expected<double, CellError>;

// ---- from binary, octal and hexadecimal ------------------------------------------------

int digit_of(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return 99;
}

util::Outcome convert_base(std::span<const Arg> args, unsigned from, unsigned to) {
  const Value v = args.empty() ? Value() : args[0].value.scalar();
  std::string digits;
  switch (v.kind()) {
    case Value::Kind::Empty:
      break;
    case Value::Kind::Number: {
      const double x = v.as_number();
      if (!(x >= 0) || x != std::trunc(x)) return std::unexpected(CellError::Num);
      digits = core::number_to_text(x);
      break;
    }
    case Value::Kind::Bool:
      return std::unexpected(CellError::Value);
    case Value::Kind::Error:
      return std::unexpected(v.as_error());
    default: {
      auto t = v.to_text();
      if (!t) return std::unexpected(t.error());
      digits = std::move(*t);
    }
  }
  if (digits.size() > 10) return std::unexpected(CellError::Num);
  std::int64_t n = 0;
  for (char c : digits) {
    const int d = digit_of(c);
    if (d >= static_cast<int>(from)) return std::unexpected(CellError::Num);
    n = n * from + d;
  }
  const int bits = from == 2 ? 10 : from == 8 ? 30 : 40;
  if (digits.size() == 10 && n >= (std::int64_t{1} << (bits - 1))) n -= std::int64_t{1} << bits;
  auto places = eng::places_arg(args);
  if (!places) return std::unexpected(places.error());
  if (to == 10) return Value::number(static_cast<double>(n));
  return eng::format_base(n, to, *places);
}

template <unsigned From, unsigned To>
core::Value base(std::span<const Arg> args, Ctx&) {
  return util::finish(convert_base(args, From, To));
}

// ---- bitwise -----------------------------------------------------------------------------

constexpr double kBitLimit = 281'474'976'710'656.0;  // 2^48

std::expected<std::uint64_t, CellError> bit_operand(std::span<const Arg> args, std::size_t i) {
  auto x = util::num(args, i);
  if (!x) return std::unexpected(x.error());
  if (!(*x >= 0 && *x < kBitLimit) || *x != std::trunc(*x)) return std::unexpected(CellError::Num);
  return static_cast<std::uint64_t>(*x);
}

enum class Bit { And, Or, Xor };

template <Bit B>
core::Value bitwise(std::span<const Arg> args, Ctx&) {
  auto a = bit_operand(args, 0);
  if (!a) return util::finish(a.error());
  auto b = bit_operand(args, 1);
  if (!b) return util::finish(b.error());
  const std::uint64_t r = B == Bit::And ? (*a & *b) : B == Bit::Or ? (*a | *b) : (*a ^ *b);
  return Value::number(static_cast<double>(r));
}

template <bool Left>
core::Value shift(std::span<const Arg> args, Ctx&) {
  auto n = bit_operand(args, 0);
  if (!n) return util::finish(n.error());
  auto s = util::num(args, 1);
  if (!s) return util::finish(s);
  const double amount = std::trunc(*s);
  if (*n == 0) return Value::number(0);
  if (!(std::fabs(amount) <= 53)) return util::finish(CellError::Num);
  const auto k = static_cast<int>(amount);
  // A left shift by k is a right shift by -k; BITRSHIFT mirrors it.
  const int left = Left ? k : -k;
  if (left < 0) return Value::number(static_cast<double>(*n >> -left));
  const std::uint64_t r = *n << left;
  if ((r >> left) != *n || static_cast<double>(r) >= kBitLimit) return util::finish(CellError::Num);
  return Value::number(static_cast<double>(r));
}

core::Value delta(std::span<const Arg> args, Ctx&) {
  auto a = util::num(args, 0);
  if (!a) return util::finish(a);
  auto b = util::opt_num(args, 1, 0);
  if (!b) return util::finish(b);
  return Value::number(*a == *b ? 1 : 0);
}

core::Value gestep(std::span<const Arg> args, Ctx&) {
  auto a = util::num(args, 0);
  if (!a) return util::finish(a);
  auto b = util::opt_num(args, 1, 0);
  if (!b) return util::finish(b);
  return Value::number(*a >= *b ? 1 : 0);
}

// ---- error functions ---------------------------------------------------------------------

constexpr double kSqrtPi = 1.7724538509055159;

// 2/sqrt(pi) times the Maclaurin series, for |x| < 0.5.
double erf_series(double x) {
  double sum = x;
  double term = x;
  for (int k = 1; k <= 59; ++k) {
    term = term * (-x * x) / k;
    const double add = term / (2 * k + 1);
    sum += add;
    if (std::fabs(sum) * 1e-18 > std::fabs(add)) break;
  }
  return 2 * sum / kSqrtPi;
}

double erf(double x) {
  if (std::isnan(x)) return x;
  if (x == 0) return 0;
  if (std::fabs(x) < 0.5) return erf_series(x);
  const double p = special::reg_gamma_p(0.5, x * x);
  return x < 0 ? -p : p;
}

double erfc(double x) {
  if (std::isnan(x)) return x;
  if (std::fabs(x) < 0.5) return 1 - erf_series(x);
  if (x >= 0.5) return special::reg_gamma_q(0.5, x * x);
  return 1 + special::reg_gamma_p(0.5, x * x);
}

core::Value erf_fn(std::span<const Arg> args, Ctx&) {
  auto lo = util::num(args, 0);
  if (!lo) return util::finish(lo);
  if (args.size() < 2 || !util::given(args, 1)) return util::finish(Num(erf(*lo)));
  auto hi = util::num(args, 1);
  if (!hi) return util::finish(hi);
  return util::finish(Num(erf(*hi) - erf(*lo)));
}

template <bool Complement>
core::Value erf_one(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return util::finish(x);
  return util::finish(Num(Complement ? erfc(*x) : erf(*x)));
}

// ---- complex numbers of one operand --------------------------------------------------------

using eng::Cx;

std::expected<Cx, CellError> divide(Cx p, Cx q) {
  const double d = q.re * q.re + q.im * q.im;
  if (d == 0) return std::unexpected(CellError::Num);
  return Cx{(p.re * q.re + p.im * q.im) / d, (p.im * q.re - p.re * q.im) / d};
}

Cx sin_z(Cx z) {
  return {std::sin(z.re) * std::cosh(z.im), std::cos(z.re) * std::sinh(z.im)};
}
Cx cos_z(Cx z) {
  return {std::cos(z.re) * std::cosh(z.im), -(std::sin(z.re) * std::sinh(z.im))};
}
Cx sinh_z(Cx z) {
  return {std::sinh(z.re) * std::cos(z.im), std::cosh(z.re) * std::sin(z.im)};
}
Cx cosh_z(Cx z) {
  return {std::cosh(z.re) * std::cos(z.im), std::sinh(z.re) * std::sin(z.im)};
}

enum class Im {
  Abs,
  Imaginary,
  Real,
  Argument,
  Conjugate,
  Exp,
  Sin,
  Cos,
  Sinh,
  Cosh,
  Tan,
  Cot,
  Sec,
  Csc,
  Sech,
  Csch,
  Ln,
  Log10,
  Log2,
  Sqrt
};

std::expected<Cx, CellError> complex_result(Im f, Cx z) {
  const double a = z.re;
  const double b = z.im;
  switch (f) {
    case Im::Conjugate:
      return Cx{a, -b};
    case Im::Exp:
      return Cx{std::exp(a) * std::cos(b), std::exp(a) * std::sin(b)};
    case Im::Sin:
      return sin_z(z);
    case Im::Cos:
      return cos_z(z);
    case Im::Sinh:
      return sinh_z(z);
    case Im::Cosh:
      return cosh_z(z);
    case Im::Tan:
      return divide(sin_z(z), cos_z(z));
    case Im::Cot:
      return divide(cos_z(z), sin_z(z));
    case Im::Sec:
      return divide({1, 0}, cos_z(z));
    case Im::Csc:
      return divide({1, 0}, sin_z(z));
    case Im::Sech:
      return divide({1, 0}, cosh_z(z));
    case Im::Csch:
      return divide({1, 0}, sinh_z(z));
    case Im::Ln:
    case Im::Log10:
    case Im::Log2: {
      if (a == 0 && b == 0) return std::unexpected(CellError::Num);
      const double scale = f == Im::Ln      ? 1
                           : f == Im::Log10 ? 2.302585092994046
                                            : 0.6931471805599453;
      return Cx{std::log(std::hypot(a, b)) / scale, std::atan2(b, a) / scale};
    }
    case Im::Sqrt: {
      const double pi = std::numbers::pi;
      double t = 0;
      if (a == 0 && b != 0) {
        t = std::copysign(pi / 2, b);
      } else if (a > 0) {
        t = std::atan(b / a);
      } else if (a < 0) {
        t = std::atan(b / a) + (b >= 0 ? pi : -pi);
      }
      const double r = std::sqrt(std::hypot(a, b));
      const double h = t / 2;
      return Cx{r * (std::cos(h) + 2.50827880633e-20 * std::sin(std::fabs(h))), r * std::sin(h)};
    }
    default:
      break;
  }
  return std::unexpected(CellError::Num);
}

template <Im F>
core::Value im_one(std::span<const Arg> args, Ctx&) {
  auto z = eng::cx_arg(args, 0);
  if (!z) return util::finish(z.error());
  const Cx c = z->z;
  switch (F) {
    case Im::Abs:
      return util::finish(Num(std::hypot(c.re, c.im)));
    case Im::Imaginary:
      return util::finish(Num(c.im));
    case Im::Real:
      return util::finish(Num(c.re));
    case Im::Argument:
      if (c.re == 0 && c.im == 0) return util::finish(CellError::Div0);
      return util::finish(Num(std::atan2(c.im, c.re)));
    default:
      break;
  }
  auto r = complex_result(F, c);
  if (!r) return util::finish(r.error());
  return util::finish(eng::fmt_complex(z->suffix ? z->suffix : 'i', r->re, r->im));
}

core::Value imsub(std::span<const Arg> args, Ctx&) {
  auto x = eng::cx_arg(args, 0);
  if (!x) return util::finish(x.error());
  auto y = eng::cx_arg(args, 1);
  if (!y) return util::finish(y.error());
  if (x->suffix && y->suffix && x->suffix != y->suffix) return util::finish(CellError::Value);
  const char suffix = x->suffix ? x->suffix : y->suffix ? y->suffix : 'i';
  return util::finish(eng::fmt_complex(suffix, x->z.re - y->z.re, x->z.im - y->z.im));
}

constexpr Binding kBindings[] = {
    {"BIN2DEC", base<2, 10>},
    {"BIN2HEX", base<2, 16>},
    {"BIN2OCT", base<2, 8>},
    {"HEX2BIN", base<16, 2>},
    {"HEX2DEC", base<16, 10>},
    {"HEX2OCT", base<16, 8>},
    {"OCT2BIN", base<8, 2>},
    {"OCT2DEC", base<8, 10>},
    {"OCT2HEX", base<8, 16>},
    {"BITAND", bitwise<Bit::And>},
    {"BITOR", bitwise<Bit::Or>},
    {"BITXOR", bitwise<Bit::Xor>},
    {"BITLSHIFT", shift<true>},
    {"BITRSHIFT", shift<false>},
    {"DELTA", delta},
    {"GESTEP", gestep},
    {"ERF", erf_fn},
    {"ERF.PRECISE", erf_one<false>},
    {"ERFC", erf_one<true>},
    {"ERFC.PRECISE", erf_one<true>},
    {"IMABS", im_one<Im::Abs>},
    {"IMAGINARY", im_one<Im::Imaginary>},
    {"IMREAL", im_one<Im::Real>},
    {"IMARGUMENT", im_one<Im::Argument>},
    {"IMCONJUGATE", im_one<Im::Conjugate>},
    {"IMCOS", im_one<Im::Cos>},
    {"IMCOSH", im_one<Im::Cosh>},
    {"IMCOT", im_one<Im::Cot>},
    {"IMCSC", im_one<Im::Csc>},
    {"IMCSCH", im_one<Im::Csch>},
    {"IMEXP", im_one<Im::Exp>},
    {"IMLN", im_one<Im::Ln>},
    {"IMLOG10", im_one<Im::Log10>},
    {"IMLOG2", im_one<Im::Log2>},
    {"IMSEC", im_one<Im::Sec>},
    {"IMSECH", im_one<Im::Sech>},
    {"IMSIN", im_one<Im::Sin>},
    {"IMSINH", im_one<Im::Sinh>},
    {"IMSQRT", im_one<Im::Sqrt>},
    {"IMSUB", imsub},
    {"IMTAN", im_one<Im::Tan>},
};

}  // namespace

std::span<const Binding> engineering_wrapper_bindings() {
  return kBindings;
}

}  // namespace tabrix::functions::registry
