// The character functions of the text list and the helpers the whole family shares.

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "tabrix/core/text_case.hpp"
#include "text_common.hpp"
#include "text_fns.hpp"

namespace tabrix::functions::text {

// ---- shared helpers ----------------------------------------------------------------------

std::expected<std::string_view, CellError> text_view(std::span<const Arg> args, std::size_t i,
                                                     std::string& storage) {
  if (i < args.size() && args[i].value.is_text()) return args[i].value.as_text();
  auto t = util::text(args, i);
  if (!t) return fail(t.error());
  storage = std::move(*t);
  return std::string_view(storage);
}

std::vector<char32_t> chars(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const auto c = core::utf8_decode_lenient(s, i);
    out.push_back(c.code);
    i += c.length;
  }
  return out;
}

std::vector<char32_t> lower_chars(std::string_view s) {
  std::vector<char32_t> out = chars(s);
  for (char32_t& c : out) {
    if (c < 0x80) {
      if (c >= 'A' && c <= 'Z') c += 32;
    } else {
      c = core::lower_case(c).first;
    }
  }
  return out;
}

void append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (!core::utf8_append(out, c)) {
    core::utf8_append(out, 0xFFFD);
  }
}

std::string encode(std::span<const char32_t> cs) {
  std::string out;
  out.reserve(cs.size());
  for (char32_t c : cs) append(out, c);
  return out;
}

std::size_t byte_at(std::string_view s, std::size_t k) noexcept {
  std::size_t i = 0;
  for (; k > 0 && i < s.size(); --k) i += core::utf8_decode_lenient(s, i).length;
  return i;
}

Outcome check_len(std::string&& s) {
  // Only a text of 32,768 bytes or more can hold more characters than the limit.
  if (s.size() > util::kMaxTextLength && core::utf8_char_count(s) > util::kMaxTextLength)
    return fail(CellError::Value);
  return Value::text(std::move(s));
}

std::expected<std::string, CellError> piece(const Value& v) {
  if (v.is_text()) return std::string(v.as_text());
  return v.to_text();
}

std::string value_text(const Value& v, bool strict) {
  if (v.is_array()) {
    auto first = v.to_text();
    return first ? std::move(*first) : std::string();
  }
  const Value& s = v;
  switch (s.kind()) {
    case Value::Kind::Number:
      return core::number_to_text(s.as_number());
    case Value::Kind::Text: {
      if (!strict) return std::string(s.as_text());
      std::string out = "\"";
      for (char ch : s.as_text()) {
        if (ch == '"') out.push_back('"');
        out.push_back(ch);
      }
      out.push_back('"');
      return out;
    }
    case Value::Kind::Error:
      return std::string(core::error_text(s.as_error()));
    case Value::Kind::Bool:
      return s.as_bool() ? "TRUE" : "FALSE";
    case Value::Kind::Empty:
    case Value::Kind::Array:
      break;
  }
  return std::string();
}

std::expected<double, CellError> count(std::expected<double, CellError> x, double lower) {
  if (!x) return x;
  if (std::isnan(*x)) return fail(CellError::Value);
  const double t = std::trunc(*x);
  if (t < lower) return fail(CellError::Value);
  return std::min(t, kMaxCount);
}

bool is_space(char32_t c) {
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0D);
  return u_isUWhiteSpace(static_cast<UChar32>(c));
}

std::string_view trim_space(std::string_view s) {
  while (!s.empty()) {
    const auto c = core::utf8_decode_lenient(s, 0);
    if (!is_space(c.code)) break;
    s.remove_prefix(c.length);
  }
  while (!s.empty()) {
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
    const auto c = core::utf8_decode_lenient(s, start);
    if (start + c.length != s.size() || !is_space(c.code)) break;
    s.remove_suffix(c.length);
  }
  return s;
}

// ---- characters --------------------------------------------------------------------------

namespace {

// Windows-1252 characters of the codes 0x80 to 0x9F; 0 where the code page assigns none.
constexpr std::array<char32_t, 32> kCp1252 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// A full case mapping of one character, without context.
template <class Map>
void append_mapped(std::string& out, char32_t c, Map map) {
  UChar src[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(src, n, static_cast<UChar32>(c));
  UChar dst[8];
  UErrorCode err = U_ZERO_ERROR;
  const int32_t m = map(dst, 8, src, n, "", &err);
  if (U_FAILURE(err)) {
    append(out, c);
    return;
  }
  for (int32_t i = 0; i < m;) {
    UChar32 d;
    U16_NEXT_UNSAFE(dst, i, d);
    append(out, static_cast<char32_t>(d));
  }
}

std::u32string upper_mapping(char32_t c) {
  std::string s;
  append_mapped(s, c, u_strToUpper);
  std::u32string out;
  for (char32_t d : chars(s)) out.push_back(d);
  return out;
}

std::expected<std::string, CellError> arg_text(std::span<const Arg> args, std::size_t i) {
  return util::text(args, i);
}

Outcome left_right(std::span<const Arg> args, bool from_left) {
  auto s = arg_text(args, 0);
  if (!s) return fail(s.error());
  auto n = count(util::opt_num(args, 1, 1), 0);
  if (!n) return fail(n.error());
  const std::size_t want = static_cast<std::size_t>(*n);
  if (from_left) return Value::text(std::string_view(*s).substr(0, byte_at(*s, want)));
  const std::size_t total = core::utf8_char_count(*s);
  if (want >= total) return Value::text(std::move(*s));
  return Value::text(std::string_view(*s).substr(byte_at(*s, total - want)));
}

template <class Body>
Value run(Body body) {
  return util::finish(body());
}

}  // namespace

Value len(std::span<const Arg> args, Ctx&) {
  auto s = arg_text(args, 0);
  if (!s) return Value::error(s.error());
  return Value::number(static_cast<double>(core::utf8_char_count(*s)));
}

Value left(std::span<const Arg> args, Ctx&) {
  return util::finish(left_right(args, true));
}

Value right(std::span<const Arg> args, Ctx&) {
  return util::finish(left_right(args, false));
}

std::expected<Positioned, CellError> positioned(std::span<const Arg> args) {
  auto s = arg_text(args, 0);
  if (!s) return fail(s.error());
  auto start = util::num(args, 1);
  if (!start) return fail(start.error());
  if (std::isnan(*start) || *start < 1) return fail(CellError::Value);
  auto n = count(util::opt_num(args, 2, 0), 0);
  if (!n) return fail(n.error());
  return Positioned{std::move(*s), *start, *n};
}

Value mid(std::span<const Arg> args, Ctx&) {
  return run([&]() -> Outcome {
    auto p = positioned(args);
    if (!p) return fail(p.error());
    const double skip = p->start > kMaxCount ? kMaxCount - 1 : std::trunc(p->start) - 1;
    const std::string_view v(p->text);
    const std::size_t from = byte_at(v, static_cast<std::size_t>(skip));
    const std::size_t to = from + byte_at(v.substr(from), static_cast<std::size_t>(p->count));
    return Value::text(v.substr(from, to - from));
  });
}

namespace {

// Each character replaced by its case mapping; ASCII by flipping the case bit.
template <class Map>
Outcome map_case(std::span<const Arg> args, char from, Map map) {
  auto s = arg_text(args, 0);
  if (!s) return fail(s.error());
  std::string out;
  out.reserve(s->size());
  for (std::size_t i = 0; i < s->size();) {
    const auto c = core::utf8_decode_lenient(*s, i);
    i += c.length;
    if (c.code < 0x80) {
      const bool hit =
          c.code >= static_cast<char32_t>(from) && c.code < static_cast<char32_t>(from + 26);
      out.push_back(static_cast<char>(hit ? c.code ^ 0x20 : c.code));
    } else {
      map(out, c.code);
    }
  }
  return check_len(std::move(out));
}

}  // namespace

Value lower(std::span<const Arg> args, Ctx&) {
  return util::finish(
      map_case(args, 'A', [](std::string& out, char32_t c) { core::append_lower_case(out, c); }));
}

Value upper(std::span<const Arg> args, Ctx&) {
  return util::finish(map_case(
      args, 'a', [](std::string& out, char32_t c) { append_mapped(out, c, u_strToUpper); }));
}

Value proper(std::span<const Arg> args, Ctx&) {
  return run([&]() -> Outcome {
    auto s = arg_text(args, 0);
    if (!s) return fail(s.error());
    std::string out;
    out.reserve(s->size());
    bool in_word = false;
    for (std::size_t i = 0; i < s->size();) {
      const auto c = core::utf8_decode_lenient(*s, i);
      i += c.length;
      if (!u_hasBinaryProperty(static_cast<UChar32>(c.code), UCHAR_ALPHABETIC)) {
        append(out, c.code);
        in_word = false;
        continue;
      }
      if (in_word) {
        append(out, core::lower_case(c.code).first);
      } else if (c.code == 0x130) {
        out.push_back('I');
      } else {
        const std::u32string up = upper_mapping(c.code);
        append(out, up.size() == 1 ? up[0] : c.code);
      }
      in_word = true;
    }
    return check_len(std::move(out));
  });
}

Value trim(std::span<const Arg> args, Ctx&) {
  auto s = arg_text(args, 0);
  if (!s) return Value::error(s.error());
  std::string out;
  out.reserve(s->size());
  std::string_view rest(*s);
  while (!rest.empty()) {
    const std::size_t sp = rest.find(' ');
    const std::string_view word = rest.substr(0, sp);
    if (!word.empty()) {
      if (!out.empty()) out.push_back(' ');
      out.append(word);
    }
    if (sp == std::string_view::npos) break;
    rest.remove_prefix(sp + 1);
  }
  return Value::text(std::move(out));
}

Value clean(std::span<const Arg> args, Ctx&) {
  auto s = arg_text(args, 0);
  if (!s) return Value::error(s.error());
  std::erase_if(*s, [](char ch) { return static_cast<unsigned char>(ch) < 0x20; });
  return Value::text(std::move(*s));
}

Value exact(std::span<const Arg> args, Ctx&) {
  auto a = arg_text(args, 0);
  if (!a) return Value::error(a.error());
  auto b = arg_text(args, 1);
  if (!b) return Value::error(b.error());
  return Value::boolean(*a == *b);
}

Value char_fn(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return Value::error(x.error());
  if (std::isnan(*x)) return Value::error(CellError::Value);
  const double n = std::trunc(*x);
  if (n < 1 || n > 255) return Value::error(CellError::Value);
  char32_t c = static_cast<char32_t>(n);
  if (c >= 0x80 && c < 0xA0 && kCp1252[c - 0x80] != 0) c = kCp1252[c - 0x80];
  std::string out;
  append(out, c);
  return Value::text(std::move(out));
}

Value code(std::span<const Arg> args, Ctx&) {
  auto s = arg_text(args, 0);
  if (!s) return Value::error(s.error());
  if (s->empty()) return Value::error(CellError::Value);
  const char32_t c = core::utf8_decode_lenient(*s, 0).code;
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return Value::number(c);
  if (c >= 0x80 && c < 0xA0 && kCp1252[c - 0x80] == 0) return Value::number(c);
  for (std::size_t i = 0; i < kCp1252.size(); ++i)
    if (kCp1252[i] == c) return Value::number(static_cast<double>(0x80 + i));
  return Value::number(63);
}

Value unichar(std::span<const Arg> args, Ctx&) {
  auto x = util::num(args, 0);
  if (!x) return Value::error(x.error());
  if (std::isnan(*x)) return Value::error(CellError::Value);
  const double n = std::trunc(*x);
  if (n < 1 || n > 0x10FFFF) return Value::error(CellError::Value);
  const auto c = static_cast<char32_t>(n);
  if ((c >= 0xD800 && c <= 0xDFFF) || (c >= 0xFDD0 && c <= 0xFDEF) || (c & 0xFFFE) == 0xFFFE)
    return Value::error(CellError::NA);
  std::string out;
  append(out, c);
  return Value::text(std::move(out));
}

Value unicode(std::span<const Arg> args, Ctx&) {
  auto s = arg_text(args, 0);
  if (!s) return Value::error(s.error());
  if (s->empty()) return Value::error(CellError::Value);
  return Value::number(core::utf8_decode_lenient(*s, 0).code);
}

Value t(std::span<const Arg> args, Ctx&) {
  if (args.empty()) return Value::error(CellError::Value);
  Value v = args[0].value.scalar();
  if (v.is_text() || v.is_error()) return v;
  return Value::text(std::string_view());
}

Value identity(std::span<const Arg> args, Ctx&) {
  auto s = arg_text(args, 0);
  if (!s) return Value::error(s.error());
  return util::finish(Outcome(Value::text(std::move(*s))));
}

}  // namespace tabrix::functions::text
