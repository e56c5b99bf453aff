// The conditional functions and their array driver.

#include "tabrix/functions/choice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::info {

using core::CellError;
using core::Value;
using K = core::Value::Kind;
using Picked = std::expected<Value, CellError>;

std::expected<Value, CellError> drive(std::span<const Arg> args, Controls controls, Body body) {
  bool repeat = false;
  for (std::size_t i = 0; i < args.size() && !repeat; ++i)
    repeat = controls(i) && args[i].value.is_array();

  std::vector<Value> values;
  values.reserve(args.size());
  if (!repeat) {
    for (const Arg& a : args) values.push_back(a.value);
    auto picked = body(values);
    if (picked && picked->is_empty()) return Value::number(0);
    return picked;
  }

  // Every array argument, controlling or not, takes part in the shape.
  std::size_t rows = 1, cols = 1;
  for (const Arg& a : args) {
    if (!a.value.is_array()) continue;
    rows = std::max(rows, a.value.as_array().rows());
    cols = std::max(cols, a.value.as_array().cols());
  }
  if (rows > std::numeric_limits<std::size_t>::max() / cols || rows * cols > lift::kMaxCells)
    return std::unexpected(CellError::Num);

  for (const Arg& a : args) values.push_back(a.value.is_array() ? Value() : a.value);
  std::vector<Value> cells;
  cells.reserve(rows * cols);
  for (std::size_t r = 0; r < rows; ++r) {
    for (std::size_t c = 0; c < cols; ++c) {
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (!args[i].value.is_array()) continue;
        const core::Array& arr = args[i].value.as_array();
        std::size_t ri = arr.rows() == 1 ? 0 : r;
        std::size_t ci = arr.cols() == 1 ? 0 : c;
        values[i] =
            ri < arr.rows() && ci < arr.cols() ? arr.at(ri, ci) : Value::error(CellError::NA);
      }
      auto picked = body(values);
      // An empty pick stays empty here: the cell shows what was chosen.
      cells.push_back(picked ? std::move(*picked) : Value::error(picked.error()));
    }
  }
  auto made = core::Array::make(rows, cols, std::move(cells));
  if (!made) return std::unexpected(CellError::Calc);
  return Value::array(std::move(*made));
}

namespace {

bool first_only(std::size_t i) noexcept {
  return i == 0;
}
bool even_positions(std::size_t i) noexcept {
  return i % 2 == 0;
}

Picked if_body(std::span<const Value> v) {
  auto test = v[0].to_bool();
  if (!test) return std::unexpected(test.error());
  if (*test) return v.size() >= 2 ? v[1] : Value::boolean(true);
  return v.size() >= 3 ? v[2] : Value::boolean(false);
}

Picked ifs_body(std::span<const Value> v) {
  for (std::size_t i = 0; i + 1 < v.size(); i += 2) {
    auto test = v[i].to_bool();
    if (!test) return std::unexpected(test.error());
    if (*test) return v[i + 1];
  }
  return std::unexpected(CellError::NA);
}

Picked iferror_body(std::span<const Value> v) {
  return v[0].is_error() ? v[1] : v[0];
}

Picked ifna_body(std::span<const Value> v) {
  return v[0].is_error() && v[0].as_error() == CellError::NA ? v[1] : v[0];
}

// SWITCH's match: by the kind of the expression, never across kinds except that an empty
// value stands for 0 and for the empty text.
bool switch_matches(const Value& e, const Value& c) {
  switch (e.kind()) {
    case K::Empty:
      return c.is_empty() || (c.is_number() && c.as_number() == 0) ||
             (c.is_text() && c.as_text().empty());
    case K::Number:
      return (c.is_number() && c.as_number() == e.as_number()) ||
             (c.is_empty() && e.as_number() == 0);
    case K::Text:
      return (c.is_text() &&
              core::compare_text(e.as_text(), c.as_text()) == core::Ordering::Equal) ||
             (c.is_empty() && e.as_text().empty());
    case K::Bool:
      return c.is_bool() && c.as_bool() == e.as_bool();
    case K::Error:
    case K::Array:
      break;
  }
  return false;
}

Picked switch_body(std::span<const Value> v) {
  if (v[0].is_error()) return std::unexpected(v[0].as_error());
  std::size_t i = 1;
  for (;;) {
    std::size_t left = v.size() - i;
    if (left == 0) return std::unexpected(CellError::NA);
    if (left == 1) return v[i];  // the default
    if (v[i].is_error()) return std::unexpected(v[i].as_error());
    if (switch_matches(v[0], v[i])) return v[i + 1];
    i += 2;
  }
}

Picked choose_body(std::span<const Value> v) {
  auto x = v[0].to_number();
  if (!x) return std::unexpected(x.error());
  // Compared as a double first: a NaN or a huge index has no integer to become.
  double index = std::trunc(*x);
  const auto choices = static_cast<double>(v.size() - 1);
  if (!(index >= 1 && index <= choices)) return std::unexpected(CellError::Value);
  return v[static_cast<std::size_t>(index)];
}

Value run(std::span<const Arg> args, Controls controls, Body body) {
  return util::finish(drive(args, controls, body));
}

}  // namespace

Value if_fn(std::span<const Arg> args, Ctx&) {
  if (args.empty()) return Value::error(CellError::Value);
  return run(args, first_only, if_body);
}

Value ifs_fn(std::span<const Arg> args, Ctx&) {
  if (args.size() % 2 != 0) return Value::error(CellError::NA);
  return run(args, even_positions, ifs_body);
}

Value iferror_fn(std::span<const Arg> args, Ctx&) {
  if (args.size() < 2) return Value::error(CellError::Value);
  return run(args, first_only, iferror_body);
}

Value ifna_fn(std::span<const Arg> args, Ctx&) {
  if (args.size() < 2) return Value::error(CellError::Value);
  return run(args, first_only, ifna_body);
}

Value switch_fn(std::span<const Arg> args, Ctx&) {
  if (args.empty()) return Value::error(CellError::Value);
  return run(args, first_only, switch_body);
}

Value choose_fn(std::span<const Arg> args, Ctx&) {
  if (args.empty()) return Value::error(CellError::Value);
  return run(args, first_only, choose_body);
}

}  // namespace tabrix::functions::info
