#include "tabrix/core/utf8.hpp"

#include <charconv>
#include <cstdint>
#include <cstring>

namespace tabrix::core {

namespace {

inline unsigned char byte_at(std::string_view s, std::size_t i) noexcept {
  return static_cast<unsigned char>(s[i]);
}

inline bool is_cont(unsigned char c) noexcept {
  return (c & 0xC0) == 0x80;
}

}  // namespace

Utf8Char utf8_decode_multibyte(std::string_view s, std::size_t pos) noexcept {
  const std::size_t n = s.size() - pos;
  const unsigned char c0 = byte_at(s, pos);
  if (c0 < 0x80) return {c0, 1};
  if (c0 < 0xC2 || c0 > 0xF4) return {0xFFFD, 0};
  if (c0 < 0xE0) {
    if (n < 2 || !is_cont(byte_at(s, pos + 1))) return {0xFFFD, 0};
    return {static_cast<char32_t>(((c0 & 0x1F) << 6) | (byte_at(s, pos + 1) & 0x3F)), 2};
  }
  if (n < 2) return {0xFFFD, 0};
  const unsigned char c1 = byte_at(s, pos + 1);
  // The second byte's range is what excludes overlong forms, surrogates and values past
  // U+10FFFF.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c0 == 0xE0)
    lo = 0xA0;
  else if (c0 == 0xED)
    hi = 0x9F;
  else if (c0 == 0xF0)
    lo = 0x90;
  else if (c0 == 0xF4)
    hi = 0x8F;
  if (c1 < lo || c1 > hi) return {0xFFFD, 0};
  if (c0 < 0xF0) {
    if (n < 3 || !is_cont(byte_at(s, pos + 2))) return {0xFFFD, 0};
    return {static_cast<char32_t>(((c0 & 0x0F) << 12) | ((c1 & 0x3F) << 6) |
                                  (byte_at(s, pos + 2) & 0x3F)),
            3};
  }
  if (n < 4 || !is_cont(byte_at(s, pos + 2)) || !is_cont(byte_at(s, pos + 3))) return {0xFFFD, 0};
  return {static_cast<char32_t>(((c0 & 0x07) << 18) | ((c1 & 0x3F) << 12) |
                                ((byte_at(s, pos + 2) & 0x3F) << 6) | (byte_at(s, pos + 3) & 0x3F)),
          4};
}

std::size_t utf8_valid_prefix(std::string_view s) noexcept {
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    // Most text is ASCII: take eight bytes at a time while none has its top bit set.
    while (i + 8 <= n) {
      std::uint64_t w;
      std::memcpy(&w, s.data() + i, 8);
      if (w & 0x8080808080808080ull) break;
      i += 8;
    }
    if (i >= n) break;
    if (byte_at(s, i) < 0x80) {
      ++i;
      continue;
    }
    const Utf8Char c = utf8_decode(s, i);
    if (c.length == 0) return i;
    i += c.length;
  }
  return n;
}

std::size_t utf8_char_count(std::string_view s) noexcept {
  std::size_t count = 0;
  for (std::size_t i = 0; i < s.size(); ++count) i += utf8_decode_lenient(s, i).length;
  return count;
}

std::size_t utf8_encode(char32_t code, char* out) noexcept {
  if (code < 0x80) {
    out[0] = static_cast<char>(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = static_cast<char>(0xC0 | (code >> 6));
    out[1] = static_cast<char>(0x80 | (code & 0x3F));
    return 2;
  }
  if (code >= 0xD800 && code <= 0xDFFF) return 0;
  if (code < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (code >> 12));
    out[1] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (code & 0x3F));
    return 3;
  }
  if (code > 0x10FFFF) return 0;
  out[0] = static_cast<char>(0xF0 | (code >> 18));
  out[1] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (code & 0x3F));
  return 4;
}

bool utf8_append(std::string& out, char32_t code) {
  char buf[4];
  const std::size_t n = utf8_encode(code, buf);
  out.append(buf, n);
  return n != 0;
}

std::string utf8_sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t good = utf8_valid_prefix(s.substr(i));
    out.append(s.substr(i, good));
    i += good;
    if (i < s.size()) {
      out.append("\xEF\xBF\xBD");
      ++i;
    }
  }
  return out;
}

void utf8_append_debug_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (std::size_t i = 0; i < s.size();) {
    const Utf8Char d = utf8_decode_lenient(s, i);
    const char32_t c = d.code;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case 0:
        out += "\\0";
        break;
      default:
        if (c < 0x20 || (c >= 0x7F && c < 0xA0)) {
          char buf[8];
          const auto r = std::to_chars(buf, buf + sizeof buf, static_cast<unsigned>(c), 16);
          out += "\\u{";
          out.append(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
          out += "}";
        } else {
          out.append(s.substr(i, d.length));
        }
    }
    i += d.length;
  }
  out.push_back('"');
}

}  // namespace tabrix::core
