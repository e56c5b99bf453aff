#include "tabrix/xlsx/xml_pull.hpp"

#include <cstring>

namespace tabrix::xlsx::xml {

namespace {

bool ws(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

std::size_t find_char(std::string_view s, char c, std::size_t from) noexcept {
  if (from >= s.size()) return std::string_view::npos;
  const void* at = std::memchr(s.data() + from, c, s.size() - from);
  return at ? static_cast<std::size_t>(static_cast<const char*>(at) - s.data())
            : std::string_view::npos;
}

}  // namespace

Tokenizer::Tokenizer(std::string_view text) noexcept : text_(text) {
  if (text_.starts_with("\xEF\xBB\xBF")) pos_ = 3;
}

Token Tokenizer::fail(std::string_view what) noexcept {
  error_ = what;
  pos_ = text_.size();
  Token t;
  t.kind = TokenKind::Error;
  t.begin = t.end = text_.size();
  return t;
}

Token Tokenizer::next() noexcept {
  if (!error_.empty()) {
    Token t;
    t.kind = TokenKind::Error;
    return t;
  }
  Token t;
  t.begin = pos_;
  if (pos_ >= text_.size()) {
    t.kind = TokenKind::Eof;
    t.end = pos_;
    return t;
  }
  if (text_[pos_] != '<') {
    const std::size_t lt = find_char(text_, '<', pos_);
    pos_ = lt == std::string_view::npos ? text_.size() : lt;
    t.kind = TokenKind::Text;
    t.end = pos_;
    return t;
  }
  if (pos_ + 1 >= text_.size()) return fail("unexpected end of input in a tag");
  const char c = text_[pos_ + 1];
  if (c == '!' || c == '?') return markup();
  return tag();
}

Token Tokenizer::markup() noexcept {
  const std::string_view r = text_.substr(pos_);
  Token t;
  t.begin = pos_;
  auto until = [&](std::string_view close, std::size_t from, TokenKind kind,
                   std::string_view what) {
    const std::size_t at = r.find(close, from);
    if (at == std::string_view::npos) return fail(what);
    pos_ += at + close.size();
    t.kind = kind;
    t.end = pos_;
    return t;
  };
  if (r[1] == '?') return until("?>", 2, TokenKind::Pi, "unclosed processing instruction");
  if (r.starts_with("<!--")) return until("-->", 4, TokenKind::Comment, "unclosed comment");
  if (r.starts_with("<![CDATA[")) return until("]]>", 9, TokenKind::Cdata, "unclosed CDATA");
  if (!r.starts_with("<!DOCTYPE")) return fail("unknown markup declaration");
  // The internal subset may hold ">" inside brackets and quotes.
  int depth = 0;
  char quote = 0;
  for (std::size_t i = 9; i < r.size(); ++i) {
    const char ch = r[i];
    if (quote) {
      if (ch == quote) quote = 0;
    } else if (ch == '"' || ch == '\'') {
      quote = ch;
    } else if (ch == '[') {
      ++depth;
    } else if (ch == ']') {
      if (depth > 0) --depth;
    } else if (ch == '>' && depth == 0) {
      pos_ += i + 1;
      t.kind = TokenKind::Doctype;
      t.end = pos_;
      return t;
    }
  }
  return fail("unclosed DOCTYPE");
}

Token Tokenizer::tag() noexcept {
  const std::string_view s = text_;
  const std::size_t n = s.size();
  Token t;
  t.begin = pos_;
  std::size_t i = pos_ + 1;
  const bool closing = s[i] == '/';
  if (closing) ++i;
  const std::size_t name_at = i;
  while (i < n && !ws(s[i]) && s[i] != '>' && s[i] != '/') {
    if (s[i] == '<' || s[i] == '=' || s[i] == '"' || s[i] == '\'') return fail("malformed tag");
    ++i;
  }
  if (i == name_at) return fail("malformed tag");
  t.name = s.substr(name_at, i - name_at);
  if (closing) {
    while (i < n && ws(s[i])) ++i;
    if (i >= n || s[i] != '>') return fail("malformed end tag");
    pos_ = i + 1;
    t.kind = TokenKind::End;
    t.end = pos_;
    return t;
  }
  const std::size_t attrs_at = i;
  for (;;) {
    const std::size_t before = i;
    while (i < n && ws(s[i])) ++i;
    if (i >= n) return fail("unexpected end of input in a tag");
    if (s[i] == '>') {
      t.kind = TokenKind::Start;
      break;
    }
    if (s[i] == '/') {
      if (i + 1 >= n || s[i + 1] != '>') return fail("malformed tag");
      t.kind = TokenKind::Empty;
      ++i;
      break;
    }
    if (i == before) return fail("malformed attribute");  // no space before it
    const std::size_t attr_at = i;
    while (i < n && !ws(s[i]) && s[i] != '=' && s[i] != '>' && s[i] != '/') {
      if (s[i] == '<' || s[i] == '"' || s[i] == '\'') return fail("malformed attribute");
      ++i;
    }
    if (i == attr_at) return fail("malformed attribute");
    while (i < n && ws(s[i])) ++i;
    if (i >= n || s[i] != '=') return fail("malformed attribute");
    ++i;
    while (i < n && ws(s[i])) ++i;
    if (i >= n || (s[i] != '"' && s[i] != '\'')) return fail("attribute value is not quoted");
    const std::size_t close = find_char(s, s[i], i + 1);
    if (close == std::string_view::npos) return fail("unclosed attribute value");
    i = close + 1;
    ++t.attr_count;
  }
  t.attrs = s.substr(attrs_at, i - attrs_at);
  if (t.kind == TokenKind::Empty) t.attrs.remove_suffix(1);
  pos_ = i + 1;
  t.end = pos_;
  return t;
}

std::string_view name_prefix(std::string_view qname) noexcept {
  const std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon);
}

std::string_view name_local(std::string_view qname) noexcept {
  const std::size_t colon = qname.find(':');
  return colon == std::string_view::npos ? qname : qname.substr(colon + 1);
}

}  // namespace tabrix::xlsx::xml
