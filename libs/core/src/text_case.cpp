#include "tabrix/core/text_case.hpp"

#include <unicode/uchar.h>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"

namespace tabrix::core {

char32_t simple_lower_case(char32_t c) {
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

void append_lower_case(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(ascii_lower(static_cast<char>(c)));
    return;
  }
  const LowerCase lower = lower_case(c);
  utf8_append(out, lower.first);
  if (lower.second != 0) utf8_append(out, lower.second);
}

}  // namespace tabrix::core
