#pragma once
// The cursor under the byte scanners that read the plain forms of large repeating elements
// (worksheet rows, shared-string items) without building elements.
//
// A scanner takes an element only when it can read it exactly as the element path would,
// and answers for everything else that it is not its to read. Every step either advances,
// refuses, or notes that the buffered bytes ended first (`short_input`), in which case the
// caller is offered the element again with more input.

#include <cstddef>
#include <cstring>
#include <string_view>

#include "tabrix/core/utf8.hpp"

namespace tabrix::xlsx::scan {

class Cursor {
 public:
  void reset(std::string_view b) noexcept {
    b0_ = p_ = b.data();
    e_ = b.data() + b.size();
    short_ = false;
  }
  std::size_t taken() const noexcept { return static_cast<std::size_t>(p_ - b0_); }
  bool short_input() const noexcept { return short_; }

  // True when n more bytes are buffered; otherwise notes the short input.
  bool need(std::size_t n) noexcept {
    if (static_cast<std::size_t>(e_ - p_) >= n) return true;
    short_ = true;
    return false;
  }
  char at(std::size_t i) const noexcept { return p_[i]; }
  void skip(std::size_t n) noexcept { p_ += n; }
  bool literal(std::string_view s) noexcept {
    if (!need(s.size()) || std::memcmp(p_, s.data(), s.size()) != 0) return false;
    p_ += s.size();
    return true;
  }
  // An element name given in full, followed by what may end a name in a start tag.
  bool start(std::string_view open) noexcept {
    if (!need(open.size() + 1) || std::memcmp(p_, open.data(), open.size()) != 0 ||
        !after_name(p_[open.size()]))
      return false;
    p_ += open.size();
    return true;
  }

  static bool gap(char c) noexcept { return c == ' ' || c == '\t' || c == '\n'; }
  static bool after_name(char c) noexcept { return gap(c) || c == '>' || c == '/'; }
  void skip_ws() noexcept {
    while (p_ < e_ && gap(*p_)) ++p_;
  }

  // Attributes up to ">" or "/>", each handed to `add` (xmlns declarations left out).
  // Names are ASCII letters, digits, "_", "-" and whatever `more_name` allows; values
  // plain printable ASCII without references or "<". False for anything else.
  template <class Add>
  bool attrs(Add&& add, bool& empty, std::string_view more_name = {}) {
    for (;;) {
      const char* before = p_;
      skip_ws();
      if (!need(1)) return false;
      if (*p_ == '>') {
        ++p_;
        return true;
      }
      if (*p_ == '/') {
        if (!need(2) || p_[1] != '>') return false;
        p_ += 2;
        empty = true;
        return true;
      }
      if (p_ == before) return false;  // attributes must be separated
      const char* n0 = p_;
      while (p_ < e_ && (name_char(*p_) || more_name.find(*p_) != std::string_view::npos)) ++p_;
      if (!need(2) || p_ == n0 || *p_ != '=') return false;
      const std::string_view name(n0, static_cast<std::size_t>(p_ - n0));
      const char q = *++p_;
      if (q != '"' && q != '\'') return false;
      const char* v0 = ++p_;
      for (;; ++p_) {
        if (p_ >= e_) {
          short_ = true;
          return false;
        }
        const auto c = static_cast<unsigned char>(*p_);
        if (c == static_cast<unsigned char>(q)) break;
        if (c == '&' || c == '<' || c < 0x20 || c >= 0x80) return false;
      }
      const std::string_view value(v0, static_cast<std::size_t>(p_ - v0));
      ++p_;
      if (name != "xmlns") add(name, value);
    }
  }

  // Element text up to the next "<": valid UTF-8 without carriage returns. A reference is
  // refused unless `refs` is given, which then gets the text with the five named entities
  // resolved (any other reference is refused).
  bool text(std::string_view& out, std::string* refs = nullptr) {
    const char* t0 = p_;
    bool high = false, amp = false;
    for (;; ++p_) {
      if (p_ >= e_) {
        short_ = true;
        return false;
      }
      const char c = *p_;
      if (c == '<') break;
      if (c == '\r') return false;
      if (c == '&') {
        if (!refs) return false;
        amp = true;
      }
      high |= static_cast<unsigned char>(c) >= 0x80;
    }
    out = std::string_view(t0, static_cast<std::size_t>(p_ - t0));
    if (high && !core::utf8_valid(out)) return false;
    return !amp || resolve_named(out, *refs);
  }

 private:
  static bool name_char(char c) noexcept {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  }
  // `t` with "&amp;", "&lt;", "&gt;", "&quot;" and "&apos;" resolved into `out`, which `t`
  // then views.
  static bool resolve_named(std::string_view& t, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < t.size(); ++i) {
      if (t[i] != '&') {
        out += t[i];
        continue;
      }
      const auto semi = t.find(';', i);
      if (semi == std::string_view::npos) return false;
      const std::string_view name = t.substr(i + 1, semi - i - 1);
      char c;
      if (name == "amp")
        c = '&';
      else if (name == "lt")
        c = '<';
      else if (name == "gt")
        c = '>';
      else if (name == "quot")
        c = '"';
      else if (name == "apos")
        c = '\'';
      else
        return false;
      out += c;
      i = semi;
    }
    t = out;
    return true;
  }

  const char* b0_ = nullptr;
  const char* p_ = nullptr;
  const char* e_ = nullptr;
  bool short_ = false;
};

}  // namespace tabrix::xlsx::scan
