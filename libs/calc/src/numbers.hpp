#pragma once
// Reading one value as a number, the part every numeric reader of the evaluator shares;
// only how a text becomes a number differs between them.

#include <expected>

#include "tabrix/core/value.hpp"

namespace tabrix::calc::detail {

// The first element of an array, of the array within that, and so on; an empty array
// gives the empty value.
inline const core::Value& first_element(const core::Value& v) noexcept {
  static const core::Value kEmpty;
  const core::Value* e = &v;
  while (e->is_array()) e = e->as_array().data().empty() ? &kEmpty : &e->as_array().at(0, 0);
  return *e;
}

// Empty is 0, booleans 1 or 0, an error fails with itself, a text goes to `read_text`;
// arrays are read by their first element.
template <class ReadText>
std::expected<double, core::CellError> number_of(const core::Value& value, ReadText&& read_text) {
  const core::Value& v = first_element(value);
  switch (v.kind()) {
    case core::Value::Kind::Number:
      return v.as_number();
    case core::Value::Kind::Bool:
      return v.as_bool() ? 1.0 : 0.0;
    case core::Value::Kind::Error:
      return std::unexpected(v.as_error());
    case core::Value::Kind::Text:
      return read_text(v.as_text());
    default:
      return 0.0;
  }
}

}  // namespace tabrix::calc::detail
