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

// Bytes that stop the bulk copy: markup characters, controls, and the two lead bytes whose
// characters may be ones XML cannot carry (surrogates after 0xED, U+FFFE and U+FFFF after
// 0xEF). Every other byte, malformed UTF-8 included, is copied as it stands.
struct StopTable {
  std::array<bool, 256> text{};
  std::array<bool, 256> attr{};
  constexpr StopTable() {
    for (int c = 0; c < 0x20; ++c) {
      attr[c] = true;
      text[c] = c != '\t' && c != '\n';
    }
    for (const int c : {int{'&'}, int{'<'}, int{'>'}, 0xED, 0xEF}) text[c] = attr[c] = true;
    attr['"'] = true;
  }
};
constexpr StopTable kStops;

void escape(std::string& out, std::string_view s, bool attr) {
  const std::array<bool, 256>& stop = attr ? kStops.attr : kStops.text;
  const char* p = s.data();
  const char* const end = p + s.size();
  const char* run = p;
  while (p < end) {
    if (!stop[static_cast<unsigned char>(*p)]) {
      ++p;
      continue;
    }
    out.append(run, p);
    const auto c = static_cast<unsigned char>(*p);
    std::size_t len = 1;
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
        out += "&#9;";  // only attributes stop here
        break;
      case '\n':
        out += "&#10;";
        break;
      case '"':
        out += "&quot;";
        break;
      case 0xED:
      case 0xEF: {
        const std::size_t at = static_cast<std::size_t>(p - s.data());
        const core::Utf8Char u = core::utf8_decode_lenient(s, at);
        len = u.length ? u.length : 1;
        if (allowed(u.code)) out.append(p, len);
        break;
      }
      default:
        break;  // a control character XML cannot carry: dropped
    }
    p += len;
    run = p;
  }
  out.append(run, end);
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
  char buf[48];
  const double ax = std::abs(x);
  if (ax < 1e15 && x == std::trunc(x)) {
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, static_cast<std::int64_t>(x));
    (void)ec;
    out.append(buf, p);
    return;
  }
  if (ax >= 1e-4 && ax < 1e16) {
    // Shortest round-trip digits laid out positionally, never without a fraction.
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::fixed);
    (void)ec;
    const bool point = std::memchr(buf, '.', static_cast<std::size_t>(p - buf)) != nullptr;
    out.append(buf, p);
    if (!point) out += ".0";
    return;
  }
  // "1.5e+16" or "1e-05" becomes "1.5E16" or "1E-5".
  auto [p, ec] = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  (void)ec;
  const char* e =
      static_cast<const char*>(std::memchr(buf, 'e', static_cast<std::size_t>(p - buf)));
  out.append(buf, static_cast<std::size_t>(e - buf));
  out += 'E';
  const char* q = e + 1;
  if (*q == '-') out += '-';
  if (*q == '+' || *q == '-') ++q;
  while (q + 1 < p && *q == '0') ++q;
  out.append(q, static_cast<std::size_t>(p - q));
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
