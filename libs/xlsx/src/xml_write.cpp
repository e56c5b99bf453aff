// The text forms of values inside written parts.

#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>

#include "tabrix/core/utf8.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::xml {

namespace {

bool allowed(char32_t c) noexcept {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || c >= 0x10000;
}

bool plain_ascii(std::string_view s, bool attr) noexcept {
  for (const char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c >= 0x80 || c == '&' || c == '<' || c == '>') return false;
    if (c < 0x20) {
      if (attr || (c != '\t' && c != '\n')) return false;
    }
    if (attr && c == '"') return false;
  }
  return true;
}

void escape(std::string& out, std::string_view s, bool attr) {
  if (plain_ascii(s, attr)) {
    out.append(s);
    return;
  }
  for (std::size_t i = 0; i < s.size();) {
    const core::Utf8Char u = core::utf8_decode_lenient(s, i);
    const std::size_t len = u.length ? u.length : 1;
    const char32_t c = u.code;
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '\r':
        out += "&#13;";
        break;
      case '\t':
        out += attr ? "&#9;" : "\t";
        break;
      case '\n':
        out += attr ? "&#10;" : "\n";
        break;
      case '"':
        out += attr ? "&quot;" : "\"";
        break;
      default:
        if (allowed(c)) out.append(s.substr(i, len));
    }
    i += len;
  }
}

}  // namespace

void push_esc(std::string& out, std::string_view text) {
  escape(out, text, false);
}
std::string esc(std::string_view text) {
  std::string out;
  escape(out, text, false);
  return out;
}
std::string esc_attr(std::string_view text) {
  std::string out;
  escape(out, text, true);
  return out;
}
void push_esc_attr(std::string& out, std::string_view text) {
  escape(out, text, true);
}

void push_num(std::string& out, double x) {
  if (!std::isfinite(x)) {
    out += '0';
    return;
  }
  if (x == std::trunc(x) && std::abs(x) < 1e15) {
    const auto i = static_cast<std::int64_t>(x);
    char buf[24];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, i);
    (void)ec;
    out.append(buf, p);
    return;
  }
  // Shortest round-trip digits, laid out by hand.
  char sci[40];
  auto [p, ec] = std::to_chars(sci, sci + sizeof sci, x, std::chars_format::scientific);
  (void)ec;
  std::string_view s(sci, static_cast<std::size_t>(p - sci));
  bool neg = false;
  if (s[0] == '-') {
    neg = true;
    s.remove_prefix(1);
  }
  const auto e_at = s.find('e');
  std::string digits;
  for (char c : s.substr(0, e_at))
    if (c != '.') digits += c;
  int exp = 0;
  std::from_chars(s.data() + e_at + 1 + (s[e_at + 1] == '+' ? 1 : 0), s.data() + s.size(), exp);
  if (neg) out += '-';
  const double ax = std::abs(x);
  if (ax >= 1e-4 && ax < 1e16) {
    const int n = static_cast<int>(digits.size());
    if (exp >= 0) {
      if (exp + 1 >= n) {
        out += digits;
        out.append(static_cast<std::size_t>(exp + 1 - n), '0');
        out += ".0";
      } else {
        out.append(digits, 0, static_cast<std::size_t>(exp + 1));
        out += '.';
        out.append(digits, static_cast<std::size_t>(exp + 1));
      }
    } else {
      out += "0.";
      out.append(static_cast<std::size_t>(-exp - 1), '0');
      out += digits;
    }
    return;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out.append(digits, 1);
  }
  out += 'E';
  char eb[8];
  auto [ep, eec] = std::to_chars(eb, eb + sizeof eb, exp);
  (void)eec;
  out.append(eb, ep);
}

std::string num(double x) {
  std::string out;
  push_num(out, x);
  return out;
}

std::string encode_xstring(std::string_view text) {
  auto hex4 = [](std::string_view s, std::size_t i) {
    if (i + 7 > s.size() || s[i + 1] != 'x' || s[i + 6] != '_') return false;
    for (std::size_t k = i + 2; k < i + 6; ++k)
      if (!std::isxdigit(static_cast<unsigned char>(s[k]))) return false;
    return true;
  };
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const core::Utf8Char u = core::utf8_decode_lenient(text, i);
    const std::size_t len = u.length ? u.length : 1;
    const char32_t c = u.code;
    if (c == '_' && hex4(text, i)) {
      out += "_x005F_";
    } else if (c != '\t' && c != '\n' &&
               (c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F) || c == 0xFFFE || c == 0xFFFF)) {
      out += "_x";
      for (int sh = 12; sh >= 0; sh -= 4) out += kHex[(c >> sh) & 0xF];
      out += '_';
    } else {
      out.append(text.substr(i, len));
    }
    i += len;
  }
  return out;
}

std::string t_el(std::string_view s) {
  if (s.empty()) return "<t></t>";
  auto edge = [](char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; };
  const bool preserve = edge(s.front()) || edge(s.back()) || s.find('\n') != std::string_view::npos;
  std::string out = preserve ? "<t xml:space=\"preserve\">" : "<t>";
  push_esc(out, encode_xstring(s));
  out += "</t>";
  return out;
}

void push_a1(std::string& out, std::uint32_t row, std::uint32_t col) {
  char letters[8];
  int n = 0;
  std::uint64_t c = std::uint64_t{col} + 1;
  while (c > 0) {
    const std::uint64_t rem = (c - 1) % 26;
    letters[n++] = static_cast<char>('A' + rem);
    c = (c - 1) / 26;
  }
  while (n > 0) out += letters[--n];
  char buf[24];
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, std::uint64_t{row} + 1);
  (void)ec;
  out.append(buf, p);
}

bool exceeds_cell_text(std::string_view text) noexcept {
  constexpr std::size_t kLimit = 32'767;
  if (text.size() <= kLimit) return false;
  if (text.size() > 3 * kLimit) return true;
  std::size_t units = 0;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // Lead bytes tell the length; four-byte characters are two UTF-16 units.
    if (c < 0x80) {
      i += 1;
      units += 1;
    } else if (c >= 0xF0) {
      i += 4;
      units += 2;
    } else if (c >= 0xE0) {
      i += 3;
      units += 1;
    } else {
      i += 2;
      units += 1;
    }
  }
  return units > kLimit;
}

std::string rich_text(const El& item) {
  std::string raw;
  for (const El& c : item.children) {
    if (c.name == "t") {
      raw += c.text;
    } else if (c.name == "r") {
      for (const El& t : c.children)
        if (t.name == "t") raw += t.text;
    }
  }
  return decode_xstring(raw);
}

}  // namespace tabrix::xlsx::xml
