#pragma once
// Diagnostic text of the style records: `Name { member: value, ... }`, texts quoted, floats
// with a fraction, optional members as None or Some(value). For logs only.

#include <fmt/format.h>

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "tabrix/core/utf8.hpp"
#include "tabrix/model/color.hpp"
#include "tabrix/model/font.hpp"

namespace tabrix::model {

inline std::string debug_quoted(std::string_view s) {
  std::string out;
  core::utf8_append_debug_quoted(out, s);
  return out;
}

// Shortest round-trip text, with ".0" on whole numbers ("11.0", "10.5", "NaN", "inf").
inline std::string debug_float(float x) {
  if (x != x) return "NaN";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, x);
  std::string out(buf, end);
  if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
  return out;
}

inline std::string debug_value(bool b) {
  return b ? "true" : "false";
}
template <class I>
requires std::is_integral_v<I> std::string debug_value(I v) {
  return fmt::format("{}", v);
}
inline std::string debug_value(const std::string& s) {
  return debug_quoted(s);
}
inline std::string debug_value(const Color& c) {
  return debug_text(c);
}
std::string debug_value(RichFontScheme s);

template <class T>
std::string debug_optional(const std::optional<T>& v) {
  if (!v) return "None";
  return fmt::format("Some({})", debug_value(*v));
}

}  // namespace tabrix::model
