#include "tabrix/calc/array.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "numbers.hpp"
#include "tabrix/calc/eval.hpp"
#include "tabrix/core/parse.hpp"

namespace tabrix::calc {

using core::Array;
using core::CellError;
using core::DateSystem;
using core::Value;
using formula::BinOp;

namespace {

constexpr std::size_t kMaxConcatBytes = 131'068;
constexpr std::uint64_t kMaxConcatTotal = 536'870'912;
constexpr std::size_t kMaxGroupedBytes = 32'767;

Value finish_number(double x) noexcept {
  if (!std::isfinite(x)) return Value::error(CellError::Num);
  return Value::number(x == 0 ? 0.0 : x);
}

bool is_space(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
void trim_left(std::string_view& s) noexcept {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
}
void trim_right(std::string_view& s) noexcept {
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
}
bool all_digits(std::string_view s) noexcept {
  return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The characters a grouped number may be written with.
bool grouping_char(char c) noexcept {
  if (c >= '0' && c <= '9') return true;
  switch (c) {
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case ' ':
    case '$':
    case '%':
    case '(':
    case ')':
    case '+':
    case ',':
    case '-':
    case '.':
    case 'E':
    case 'e':
      return true;
    default:
      return false;
  }
}

// A number written with thousands separators. The separators must sit where thousands
// separators sit (first group 1 to 3 digits not all zero, further groups of three or more
// digits), else the text is no number: "1,23" and "0,123" are refused.
std::expected<double, CellError> grouped_number(std::string_view text, DateSystem system) {
  const auto refused = std::unexpected(CellError::Value);
  if (text.size() > kMaxGroupedBytes) return refused;
  std::string_view s = text;
  if (!s.empty() && s.back() == '%') s.remove_suffix(1);
  trim_right(s);
  if (!s.empty() && s.front() == '$') s.remove_prefix(1);
  trim_left(s);
  if (s.size() > 1 && s.front() == '(' && s.back() == ')') {
    s = s.substr(1, s.size() - 2);
    trim_left(s);
    trim_right(s);
  }
  if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
  trim_left(s);
  if (!s.empty() && s.front() == '$') {
    s.remove_prefix(1);
    trim_left(s);
    if (!s.empty() && s.front() == '-') s.remove_prefix(1);
  }
  if (!s.empty() && s.back() == '%') s.remove_suffix(1);
  trim_right(s);

  const std::size_t end_int = std::min(s.find_first_of(".Ee"), s.size());
  const std::string_view integer = s.substr(0, end_int);
  if (integer.find(',') == std::string_view::npos) return refused;
  std::size_t start = 0;
  for (bool first = true;; first = false) {
    const std::size_t comma = std::min(integer.find(',', start), integer.size());
    const std::string_view group = integer.substr(start, comma - start);
    if (!all_digits(group)) return refused;
    if (first && group.find_first_not_of('0') == std::string_view::npos) return refused;
    if (!first && group.size() < 3) return refused;
    if (comma == integer.size()) break;
    start = comma + 1;
  }
  for (char c : s.substr(end_int))
    if (!((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'E' || c == 'e'))
      return refused;

  std::string joined;
  joined.reserve(text.size());
  for (char c : text)
    if (c != ',') joined.push_back(c);
  if (auto x = core::parse_number_text_in(joined, system)) return *x;
  return refused;
}

// Rows and columns of a value as a broadcast operand: 1 x 1 for anything but an array.
struct Shape {
  std::size_t rows = 1;
  std::size_t cols = 1;
};
Shape shape_of(const Value& v) noexcept {
  if (!v.is_array()) return {};
  return {v.as_array().rows(), v.as_array().cols()};
}

// Element (i, j) of an operand under the broadcast rule: a one-row or one-column operand
// repeats, a scalar is itself everywhere, and past the operand's edge the element is #N/A.
class Operand {
 public:
  explicit Operand(const Value& v) noexcept : v_(v), shape_(shape_of(v)) {}
  const Value& at(std::size_t i, std::size_t j) const noexcept {
    if (!v_.is_array()) return v_;
    const std::size_t r = shape_.rows == 1 ? 0 : i;
    const std::size_t c = shape_.cols == 1 ? 0 : j;
    if (r >= shape_.rows || c >= shape_.cols) return na();
    return v_.as_array().at(r, c);
  }
  Shape shape() const noexcept { return shape_; }

 private:
  static const Value& na() noexcept {
    static const Value kNa = Value::error(CellError::NA);
    return kNa;
  }
  const Value& v_;
  Shape shape_;
};

// The common shape of operands, or nothing beyond the cell limit.
std::optional<Shape> broadcast_shape(std::initializer_list<Shape> shapes) noexcept {
  Shape out{0, 0};
  for (Shape s : shapes) {
    out.rows = std::max(out.rows, s.rows);
    out.cols = std::max(out.cols, s.cols);
  }
  std::uint64_t cells = 0;
  if (__builtin_mul_overflow(std::uint64_t{out.rows}, std::uint64_t{out.cols}, &cells) ||
      cells > kMaxArrayCells)
    return std::nullopt;
  return out;
}

// f over the broadcast elements of two operands, at least one of them an array. `f` may
// set `stop` to abandon the whole result (#NUM!).
template <class F>
Value broadcast2(const Value& l, const Value& r, F&& f) {
  const Operand a(l);
  const Operand b(r);
  const auto shape = broadcast_shape({a.shape(), b.shape()});
  if (!shape) return Value::error(CellError::Num);
  std::vector<Value> out;
  out.reserve(shape->rows * shape->cols);
  bool stop = false;
  for (std::size_t i = 0; i < shape->rows; ++i)
    for (std::size_t j = 0; j < shape->cols; ++j) {
      out.push_back(f(a.at(i, j), b.at(i, j), stop));
      if (stop) return Value::error(CellError::Num);
    }
  return Value::array(*Array::make(shape->rows, shape->cols, std::move(out)));
}

}  // namespace

std::expected<double, CellError> arithmetic_number(const Value& v, DateSystem system) {
  return detail::number_of(v, [&](std::string_view raw) -> std::expected<double, CellError> {
    const std::string_view text = core::trim_white_space(raw);
    const bool grouped = text.find(',') != std::string_view::npos &&
                         std::all_of(text.begin(), text.end(), grouping_char);
    if (grouped) return grouped_number(text, system);
    if (auto reading = core::parse_numeric(text, system)) return reading->value;
    return std::unexpected(CellError::Value);
  });
}

namespace array {

Value binary_scalar(BinOp op, const Value& l, const Value& r, DateSystem system) {
  if (l.is_error()) return l;
  if (r.is_error()) return r;
  switch (op) {
    case BinOp::Add:
    case BinOp::Sub:
    case BinOp::Mul:
    case BinOp::Div:
    case BinOp::Pow: {
      if (l.is_number() && r.is_number()) return arithmetic(op, l.as_number(), r.as_number());
      const auto x = arithmetic_number(l, system);
      if (!x) return Value::error(x.error());
      const auto y = arithmetic_number(r, system);
      if (!y) return Value::error(y.error());
      return arithmetic(op, *x, *y);
    }
    case BinOp::Concat: {
      auto a = l.to_text();
      if (!a) return Value::error(a.error());
      auto b = r.to_text();
      if (!b) return Value::error(b.error());
      if (a->size() + b->size() > kMaxConcatBytes) return Value::error(CellError::Value);
      a->append(*b);
      return Value::text(std::move(*a));
    }
    case BinOp::Eq:
    case BinOp::Ne:
    case BinOp::Lt:
    case BinOp::Gt:
    case BinOp::Le:
    case BinOp::Ge: {
      const core::Ordering o = core::compare(l, r);
      switch (op) {
        case BinOp::Eq:
          return Value::boolean(o == core::Ordering::Equal);
        case BinOp::Ne:
          return Value::boolean(o != core::Ordering::Equal);
        case BinOp::Lt:
          return Value::boolean(o == core::Ordering::Less);
        case BinOp::Gt:
          return Value::boolean(o == core::Ordering::Greater);
        case BinOp::Le:
          return Value::boolean(o != core::Ordering::Greater);
        default:
          return Value::boolean(o != core::Ordering::Less);
      }
    }
    case BinOp::Range:
    case BinOp::Union:
    case BinOp::Intersect:
      break;
  }
  return Value::error(CellError::Value);
}

Value binary_values(BinOp op, const Value& l, const Value& r, DateSystem system) {
  if (!l.is_array() && !r.is_array()) return binary_scalar(op, l, r, system);
  if (op != BinOp::Concat)
    return broadcast2(l, r, [&](const Value& a, const Value& b, bool&) {
      return binary_scalar(op, a, b, system);
    });
  std::uint64_t total = 0;
  return broadcast2(l, r, [&](const Value& a, const Value& b, bool& stop) {
    Value v = binary_scalar(op, a, b, system);
    if (v.is_text()) {
      total += v.as_text().size();
      stop = total > kMaxConcatTotal;
    }
    return v;
  });
}

double snapped_add(double x, double y) noexcept {
  double s = x + y;
  if (((x > 0 && y < 0) || (x < 0 && y > 0)) && std::isfinite(x)) {
    // |x| with its mantissa cleared: the power of two at or below it (0 when subnormal).
    const double p =
        std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) & 0x7FF0'0000'0000'0000ULL);
    if (std::fabs(s) < p * 0x1p-49) s = 0;
  }
  return s;
}

Value binary_scalar_snapped(BinOp op, const Value& l, const Value& r, DateSystem system) {
  if (l.is_error() || r.is_error()) return binary_scalar(op, l, r, system);
  const auto x = arithmetic_number(l, system);
  if (!x) return Value::error(x.error());
  const auto y = arithmetic_number(r, system);
  if (!y) return Value::error(y.error());
  return finish_number(snapped_add(*x, op == BinOp::Sub ? -*y : *y));
}

Value zip2(const Value& l, const Value& r, BinOp op, DateSystem system) {
  if (!l.is_array() && !r.is_array()) return binary_scalar_snapped(op, l, r, system);
  return broadcast2(l, r, [&](const Value& a, const Value& b, bool&) {
    return binary_scalar_snapped(op, a, b, system);
  });
}

Value zip2(const Value& l, const Value& r,
           const std::function<Value(const Value&, const Value&)>& f) {
  if (!l.is_array() && !r.is_array()) return f(l, r);
  return broadcast2(l, r, [&](const Value& a, const Value& b, bool&) { return f(a, b); });
}

Value zip3(const Value& cond, const Value& if_true, const Value& if_false) {
  const Operand c(cond);
  const Operand t(if_true);
  const Operand f(if_false);
  const auto shape = broadcast_shape({c.shape(), t.shape(), f.shape()});
  if (!shape) return Value::error(CellError::Num);
  std::vector<Value> out;
  out.reserve(shape->rows * shape->cols);
  for (std::size_t i = 0; i < shape->rows; ++i)
    for (std::size_t j = 0; j < shape->cols; ++j) {
      const auto truth = c.at(i, j).to_bool();
      if (!truth)
        out.push_back(Value::error(truth.error()));
      else
        out.push_back(*truth ? t.at(i, j) : f.at(i, j));
    }
  return Value::array(*Array::make(shape->rows, shape->cols, std::move(out)));
}

std::optional<Value> single(const Value& v) {
  if (!v.is_array()) return v;
  const Array& a = v.as_array();
  if (a.data().size() >= 2) return std::nullopt;
  if (a.data().empty()) return Value();
  return a.data().front();
}

Value map_unary(const Value& v, double (*fn)(double), bool keep_text, DateSystem system) {
  if (v.is_error()) return v;
  if (v.is_text() && keep_text) return v;
  if (v.is_array()) {
    const Array& a = v.as_array();
    std::vector<Value> out;
    out.reserve(a.data().size());
    for (const Value& e : a.data()) out.push_back(map_unary(e, fn, keep_text, system));
    return Value::array(*Array::make(a.rows(), a.cols(), std::move(out)));
  }
  const auto x = arithmetic_number(v, system);
  if (!x) return Value::error(x.error());
  return finish_number(fn(*x));
}

}  // namespace array
}  // namespace tabrix::calc
