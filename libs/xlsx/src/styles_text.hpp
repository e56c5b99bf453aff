#pragma once
// Number text the styles part writers append in place, without a temporary string.

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

namespace tabrix::xlsx::styles {

inline void push_int(std::string& out, std::int64_t v) {
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

// ` name="v"`
inline void push_attr(std::string& out, std::string_view name, std::int64_t v) {
  out += ' ';
  out += name;
  out += "=\"";
  push_int(out, v);
  out += '"';
}

}  // namespace tabrix::xlsx::styles
