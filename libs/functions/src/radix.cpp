#include "tabrix/functions/engineering/radix.hpp"

#include <algorithm>
#include <cmath>

#include "tabrix/core/parse.hpp"

namespace tabrix::functions::engineering {

using core::CellError;
using core::Value;

std::string to_radix(std::int64_t n, unsigned radix) {
  if (n < 0) return {};
  if (n == 0) return "0";
  std::string out;
  auto u = static_cast<std::uint64_t>(n);
  while (u > 0) {
    const auto d = static_cast<unsigned>(u % radix);
    out += static_cast<char>(d < 10 ? '0' + d : 'A' + (d - 10));
    u /= radix;
  }
  std::reverse(out.begin(), out.end());
  return out;
}

std::expected<std::optional<double>, CellError> places_arg(std::span<const Arg> args) {
  if (args.size() < 2) return std::nullopt;
  const Arg& a = args[1];
  if (a.value.is_empty() && !a.from_reference) return std::nullopt;
  if (a.value.is_bool()) return std::unexpected(CellError::Value);
  auto x = util::num(args, 1);
  if (!x) return std::unexpected(x.error());
  return *x;
}

util::Outcome format_base(std::int64_t n, unsigned radix, std::optional<double> places) {
  const int bits = radix == 2 ? 10 : radix == 8 ? 30 : 40;
  const std::int64_t half = std::int64_t{1} << (bits - 1);
  if (n < -half || n > half - 1) return std::unexpected(CellError::Num);
  std::optional<std::size_t> width;
  if (places) {
    const double p = std::trunc(*places);
    if (!(p >= 1 && p <= 10)) return std::unexpected(CellError::Num);
    width = static_cast<std::size_t>(p);
  }
  if (n < 0) return Value::text(to_radix(n + 2 * half, radix));
  std::string digits = to_radix(n, radix);
  if (width) {
    if (*width < digits.size()) return std::unexpected(CellError::Num);
    digits.insert(0, *width - digits.size(), '0');
  }
  return Value::text(std::move(digits));
}

util::Outcome dec_to(std::span<const Arg> args, unsigned radix) {
  Value v = args.empty() ? Value() : args[0].value;
  while (v.is_array()) v = Value(v.as_array().data().front());
  double x = 0;
  switch (v.kind()) {
    case Value::Kind::Bool:
      return std::unexpected(CellError::Value);
    case Value::Kind::Error:
      return std::unexpected(v.as_error());
    case Value::Kind::Text: {
      auto r = core::parse_numeric(core::trim_white_space(v.as_text()), core::DateSystem::D1900);
      if (!r) return std::unexpected(CellError::Value);
      x = r->value;
      break;
    }
    case Value::Kind::Number:
      x = v.as_number();
      break;
    default:
      break;
  }
  x = std::trunc(x);
  if (!(std::fabs(x) <= 1e15)) return std::unexpected(CellError::Num);
  auto places = places_arg(args);
  if (!places) return std::unexpected(places.error());
  return format_base(static_cast<std::int64_t>(x), radix, *places);
}

}  // namespace tabrix::functions::engineering
