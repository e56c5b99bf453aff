#pragma once
// A small host for function-level tests and builders of arguments and arrays.

#include <initializer_list>
#include <string_view>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::testing {

using core::CellError;
using core::Value;

class TestCtx : public Ctx {
 public:
  core::DateSystem date_system() override { return core::DateSystem::D1900; }
  double now_serial() override { return 45000.5; }
  double random() override { return 0.5; }
};

inline Value N(double x) {
  return Value::number(x);
}
inline Value T(std::string_view s) {
  return Value::text(s);
}
inline Value B(bool b) {
  return Value::boolean(b);
}
inline Value E(CellError e) {
  return Value::error(e);
}
inline Value A(std::size_t rows, std::size_t cols, std::vector<Value> values) {
  return Value::array(*core::Array::make(rows, cols, std::move(values)));
}

// A literal or computed argument, and one read from a reference.
inline Arg direct(Value v) {
  return Arg{std::move(v), false};
}
inline Arg ref(Value v) {
  return Arg{std::move(v), true};
}
inline Arg omitted() {
  return Arg{};
}

inline std::vector<Arg> args(std::initializer_list<Value> values) {
  std::vector<Arg> out;
  for (const Value& v : values) out.push_back(direct(v));
  return out;
}

// Calls a registry row by name, with the count check.
inline Value run(std::string_view name, const std::vector<Arg>& a) {
  TestCtx ctx;
  return call(name, a, ctx);
}

}  // namespace tabrix::functions::testing
