#pragma once
// A pull tokenizer over XML text held in memory, for the readers that stream a part instead
// of building its tree (the theme part, and splicing attribute values in kept text).
//
// Each token is a byte span of the text with nothing copied or decoded: start and empty-
// element tags come with their qualified name, their raw attribute region and the number of
// attributes, which the tag scan checks for shape (name, "=", a quoted value) as it looks
// for the tag's end, so a malformed attribute is an error of the token itself. Names are not
// resolved against namespaces and end tags are not matched: both are the caller's rules.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tabrix::xlsx::xml {

enum class TokenKind : std::uint8_t {
  Start,    // <a ...>
  Empty,    // <a .../>
  End,      // </a>
  Text,     // character data and references between tags, as written
  Comment,  // <!-- -->
  Pi,       // <? ?>, the XML declaration included
  Cdata,    // <![CDATA[ ]]>
  Doctype,  // <!DOCTYPE ...>, with its internal subset
  Eof,
  Error,  // malformed markup; the tokenizer stays here
};

struct Token {
  TokenKind kind = TokenKind::Eof;
  std::size_t begin = 0;  // the token's bytes in the text
  std::size_t end = 0;
  std::string_view name;   // qualified name of a tag
  std::string_view attrs;  // a start tag's attribute region, from after the name
  std::uint32_t attr_count = 0;
};

class Tokenizer {
 public:
  // A leading UTF-8 byte-order mark is passed over; spans still count from the text's start.
  explicit Tokenizer(std::string_view text) noexcept;

  Token next() noexcept;
  // What went wrong at an Error token.
  std::string_view error() const noexcept { return error_; }
  std::string_view text() const noexcept { return text_; }

 private:
  Token fail(std::string_view what) noexcept;
  Token tag() noexcept;
  Token markup() noexcept;

  std::string_view text_;
  std::size_t pos_ = 0;
  std::string_view error_;
};

// One attribute of a tag's raw attribute region.
struct RawAttr {
  std::string_view name;   // qualified, as written
  std::string_view value;  // between the quotes, undecoded
};

// Calls `f(RawAttr)` for each attribute of a region the tokenizer accepted, in order; stops
// early when `f` returns false.
template <class F>
void for_each_attr(std::string_view region, F&& f) {
  auto ws = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  std::size_t i = 0;
  while (i < region.size()) {
    while (i < region.size() && ws(region[i])) ++i;
    if (i >= region.size() || region[i] == '/') return;
    const std::size_t name_at = i;
    while (i < region.size() && !ws(region[i]) && region[i] != '=') ++i;
    const std::string_view name = region.substr(name_at, i - name_at);
    while (i < region.size() && region[i] != '"' && region[i] != '\'') ++i;
    if (i >= region.size()) return;
    const char quote = region[i];
    const std::size_t close = region.find(quote, i + 1);
    if (close == std::string_view::npos) return;
    if (!f(RawAttr{name, region.substr(i + 1, close - i - 1)})) return;
    i = close + 1;
  }
}

// The part of a qualified name before its colon ("" without one), and the part after.
std::string_view name_prefix(std::string_view qname) noexcept;
std::string_view name_local(std::string_view qname) noexcept;

}  // namespace tabrix::xlsx::xml
