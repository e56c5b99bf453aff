#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "json_input.hpp"
#include "tabrix/core/ascii.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/utf8.hpp"

namespace tabrix::core {

namespace {

void append_debug_quoted(std::string& out, std::string_view s) {
  out.push_back('"');
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"':
        out.append("\\\"");
        break;
      case '\\':
        out.append("\\\\");
        break;
      case '\n':
        out.append("\\n");
        break;
      case '\r':
        out.append("\\r");
        break;
      case '\t':
        out.append("\\t");
        break;
      default:
        if (c < 0x20 || c == 0x7F)
          out.append(fmt::format("\\u{{{:x}}}", c));
        else
          out.push_back(ch);
    }
  }
  out.push_back('"');
}

std::string describe_float(double x) {
  char buf[32];
  return fmt::format("floating point `{}`", std::string_view(buf, json_number_text(x, buf)));
}

std::string describe_number(const JsonNumber& n) {
  switch (n.kind) {
    case JsonNumber::Kind::U64:
      return fmt::format("integer `{}`", n.u);
    case JsonNumber::Kind::I64:
      return fmt::format("integer `{}`", n.i);
    default:
      return describe_float(n.f);
  }
}

}  // namespace

std::string json_describe(const JsonScalar& s) {
  switch (s.type) {
    case JsonType::Null:
      return "null";
    case JsonType::Bool:
      return s.boolean ? "boolean `true`" : "boolean `false`";
    case JsonType::Number:
      return describe_number(s.number);
    case JsonType::String: {
      std::string out = "string ";
      append_debug_quoted(out, s.text);
      return out;
    }
    case JsonType::Array:
      return "sequence";
    case JsonType::Object:
      return "map";
  }
  return "value";
}

std::string json_invalid_type(std::string_view found, std::string_view expected) {
  return fmt::format("invalid type: {}, expected {}", found, expected);
}

std::string json_invalid_value(std::string_view found, std::string_view expected) {
  return fmt::format("invalid value: {}, expected {}", found, expected);
}

std::string json_invalid_length(std::size_t length, std::string_view expected) {
  return fmt::format("invalid length {}, expected {}", length, expected);
}

std::string json_missing_field(std::string_view name) {
  return fmt::format("missing field `{}`", name);
}

std::string json_duplicate_field(std::string_view name) {
  return fmt::format("duplicate field `{}`", name);
}

namespace {
// "`a`", "`a` or `b`", "one of `a`, `b`, `c`" after "expected ".
std::string expected_names(std::string_view found_text, std::string_view none,
                           std::span<const std::string_view> names) {
  std::string out(found_text);
  switch (names.size()) {
    case 0:
      out += none;
      break;
    case 1:
      out += fmt::format("expected `{}`", names[0]);
      break;
    case 2:
      out += fmt::format("expected `{}` or `{}`", names[0], names[1]);
      break;
    default:
      out += "expected one of ";
      for (std::size_t i = 0; i < names.size(); ++i) {
        if (i) out += ", ";
        out += fmt::format("`{}`", names[i]);
      }
  }
  return out;
}
}  // namespace

std::string json_unknown_variant(std::string_view found, std::span<const std::string_view> names) {
  return expected_names(fmt::format("unknown variant `{}`, ", found), "there are no variants",
                        names);
}

std::string json_unknown_field(std::string_view found, std::span<const std::string_view> names) {
  return expected_names(fmt::format("unknown field `{}`, ", found), "there are no fields", names);
}

std::string json_invalid_type(JsonIn& in, std::string_view expected) {
  auto t = in.peek();
  if (!t) return std::move(t.error());
  if (*t == JsonType::Array) return json_invalid_type("sequence", expected);
  if (*t == JsonType::Object) return json_invalid_type("map", expected);
  auto s = in.take_scalar();
  if (!s) return std::move(s.error());
  return json_invalid_type(json_describe(*s), expected);
}

std::string json_detail::expected_in_seq(std::size_t n) {
  return n == 1 ? std::string("1 element in sequence") : fmt::format("{} elements in sequence", n);
}

namespace {

using json_detail::expected_in_seq;

// ---------------------------------------------------------------------------------------
// Text input

bool is_ws(char c) noexcept {
  return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

int hex_value(char c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Decides, for a number text from_chars found out of range, whether it is too large (as
// opposed to too small, which reads as zero).
bool decimal_too_large(const char* s, const char* e) noexcept {
  if (s < e && *s == '-') ++s;
  long long exp10 = 0;
  bool found = false;
  long long int_len = 0;
  const char* p = s;
  while (p < e && is_ascii_digit(*p)) {
    if (!found && *p != '0') {
      found = true;
      exp10 = -int_len;  // adjusted by the integer length below
    }
    ++int_len;
    ++p;
  }
  if (found) exp10 += int_len - 1;
  if (p < e && *p == '.') {
    ++p;
    long long j = 0;
    while (p < e && is_ascii_digit(*p)) {
      if (!found && *p != '0') {
        found = true;
        exp10 = -(j + 1);
      }
      ++j;
      ++p;
    }
  }
  if (!found) return false;
  if (p < e && (*p == 'e' || *p == 'E')) {
    ++p;
    bool neg = false;
    if (p < e && (*p == '+' || *p == '-')) neg = *p++ == '-';
    long long x = 0;
    while (p < e && is_ascii_digit(*p)) {
      if (x < 1'000'000'000) x = x * 10 + (*p - '0');
      ++p;
    }
    exp10 += neg ? -x : x;
  }
  return exp10 > 0;
}

// One bit per open container (set: an object), for walking a value without recursion. The
// first 128 levels live inline; only machine-made or hostile text goes deeper.
class LevelBits {
 public:
  void set(std::size_t level, bool object) {
    std::uint64_t& w = word(level);
    const std::uint64_t bit = std::uint64_t{1} << (level & 63);
    w = object ? (w | bit) : (w & ~bit);
  }
  bool get(std::size_t level) noexcept { return ((word(level) >> (level & 63)) & 1) != 0; }

 private:
  std::uint64_t& word(std::size_t level) {
    const std::size_t i = level >> 6;
    if (i < std::size(inline_)) return inline_[i];
    if (heap_.size() <= i - std::size(inline_)) heap_.resize(i - std::size(inline_) + 1);
    return heap_[i - std::size(inline_)];
  }

  std::uint64_t inline_[2] = {};
  std::vector<std::uint64_t> heap_;
};

class TextIn final : public JsonIn {
 public:
  TextIn(std::string_view text, bool buffered, std::size_t max_depth) noexcept
      : begin_(text.data()),
        p_(text.data()),
        end_(text.data() + text.size()),
        max_depth_(max_depth),
        buffered_(buffered) {}

  JsonInputKind input_kind() const noexcept override {
    return buffered_ ? JsonInputKind::Buffered : JsonInputKind::Text;
  }

  JsonResult<JsonType> peek() override {
    skip_ws();
    if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a value"));
    switch (*p_) {
      case 'n':
        return JsonType::Null;
      case 't':
      case 'f':
        return JsonType::Bool;
      case '"':
        return JsonType::String;
      case '[':
        return JsonType::Array;
      case '{':
        return JsonType::Object;
      default:
        if (*p_ == '-' || is_ascii_digit(*p_)) return JsonType::Number;
        return std::unexpected(error_at(p_, "expected value"));
    }
  }

  JsonResult<JsonScalar> take_scalar() override {
    skip_ws();
    if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a value"));
    JsonScalar s;
    switch (*p_) {
      case 'n':
        s.type = JsonType::Null;
        if (auto r = literal("null"); !r) return std::unexpected(std::move(r.error()));
        return s;
      case 't':
        s.type = JsonType::Bool;
        s.boolean = true;
        if (auto r = literal("true"); !r) return std::unexpected(std::move(r.error()));
        return s;
      case 'f':
        s.type = JsonType::Bool;
        if (auto r = literal("false"); !r) return std::unexpected(std::move(r.error()));
        return s;
      case '"': {
        s.type = JsonType::String;
        ++p_;
        auto r = parse_string();
        if (!r) return std::unexpected(std::move(r.error()));
        s.text = *r;
        return s;
      }
      default:
        if (*p_ == '-' || is_ascii_digit(*p_)) {
          s.type = JsonType::Number;
          auto r = parse_number();
          if (!r) return std::unexpected(std::move(r.error()));
          s.number = *r;
          return s;
        }
        return std::unexpected(error_at(p_, "expected value"));
    }
  }

  JsonResult<void> begin_array() override { return open('['); }
  JsonResult<void> begin_object() override { return open('{'); }

  JsonResult<bool> next_element() override {
    skip_ws();
    if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a list"));
    if (first_) {
      first_ = false;
      if (*p_ == ']') return close();
      return true;
    }
    if (*p_ == ',') {
      ++p_;
      skip_ws();
      if (p_ < end_ && *p_ == ']') return std::unexpected(error_at(p_, "trailing comma"));
      return true;
    }
    if (*p_ == ']') return close();
    return std::unexpected(error_at(p_, "expected `,` or `]`"));
  }

  JsonResult<void> finish_array(std::size_t taken) override {
    if (buffered_) {
      std::size_t count = taken;
      for (;;) {
        auto more = next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        if (!*more) break;
        if (auto r = skip_value(); !r) return r;
        ++count;
      }
      if (count != taken)
        return std::unexpected(json_invalid_length(count, expected_in_seq(taken)));
      return {};
    }
    skip_ws();
    if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a list"));
    if (*p_ == ']') {
      first_ = false;
      close();
      return {};
    }
    if (*p_ == ',' && !first_) {
      ++p_;
      skip_ws();
      if (p_ < end_ && *p_ == ']') return std::unexpected(error_at(p_, "trailing comma"));
    }
    return std::unexpected(error_at(p_, "trailing characters"));
  }

  JsonResult<std::optional<std::string_view>> next_key() override {
    skip_ws();
    if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing an object"));
    if (first_) {
      first_ = false;
      if (*p_ == '}') {
        close();
        return std::nullopt;
      }
    } else if (*p_ == ',') {
      ++p_;
      skip_ws();
      if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing an object"));
      if (*p_ == '}') return std::unexpected(error_at(p_, "trailing comma"));
    } else if (*p_ == '}') {
      close();
      return std::nullopt;
    } else {
      return std::unexpected(error_at(p_, "expected `,` or `}`"));
    }
    auto k = key_and_colon();
    if (!k) return std::unexpected(std::move(k.error()));
    return *k;
  }

  JsonResult<void> skip_value() override { return pass_value(false); }

  JsonResult<JsonCapture> capture_value() override {
    skip_ws();
    const char* start = p_;
    if (auto r = pass_value(true); !r) return std::unexpected(std::move(r.error()));
    return JsonCapture::of_text(std::string_view(start, static_cast<std::size_t>(p_ - start)),
                                max_depth_ - depth_);
  }

  std::string syntax_error(std::string_view message) override {
    skip_ws();
    return error_at(p_, message);
  }

  // Where reading stopped, for errors that are not syntax errors.
  std::size_t stop_offset() const noexcept { return static_cast<std::size_t>(p_ - begin_); }
  std::optional<std::size_t> syntax_error_end() const noexcept { return error_end_; }

  // Refuses anything but white space after the document's one value.
  JsonResult<void> expect_end() {
    skip_ws();
    if (p_ != end_) return std::unexpected(error_at(p_, "trailing characters"));
    return {};
  }

  std::string with_position(std::string message) const {
    const std::size_t end = error_end_ ? *error_end_ : stop_offset();
    const std::string_view before(begin_, end);
    const std::size_t nl = before.rfind('\n');
    const std::size_t line_start = nl == std::string_view::npos ? 0 : nl + 1;
    std::size_t line = 1;
    for (std::size_t i = 0; i < line_start; ++i) line += before[i] == '\n';
    return fmt::format("{} at line {} column {}", message, line, end - line_start);
  }

 private:
  void skip_ws() noexcept {
    while (p_ < end_ && is_ws(*p_)) ++p_;
  }

  // A syntax error at `at`: its place is the column of that character (or the end).
  std::string error_at(const char* at, std::string_view message) {
    const auto size = static_cast<std::size_t>(end_ - begin_);
    error_end_ = std::min(static_cast<std::size_t>(at - begin_) + 1, size);
    return std::string(message);
  }

  std::string error_after(const char* at, std::string_view message) {
    error_end_ = static_cast<std::size_t>(at - begin_);
    return std::string(message);
  }

  JsonResult<void> open(char bracket) {
    skip_ws();
    if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a value"));
    if (*p_ != bracket)
      return std::unexpected(error_at(p_, bracket == '[' ? "expected `[`" : "expected `{`"));
    if (depth_ >= max_depth_) return std::unexpected(error_at(p_, "recursion limit exceeded"));
    ++depth_;
    ++p_;
    first_ = true;
    return {};
  }

  bool close() noexcept {
    ++p_;
    --depth_;
    first_ = false;
    return false;
  }

  JsonResult<void> literal(std::string_view word) {
    for (char c : word) {
      if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a value"));
      if (*p_ != c) return std::unexpected(error_at(p_, "expected ident"));
      ++p_;
    }
    return {};
  }

  JsonResult<std::string_view> key_and_colon() {
    if (*p_ != '"') return std::unexpected(error_at(p_, "key must be a string"));
    ++p_;
    auto k = parse_string();
    if (!k) return k;
    skip_ws();
    if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing an object"));
    if (*p_ != ':') return std::unexpected(error_at(p_, "expected `:`"));
    ++p_;
    return k;
  }

  JsonResult<std::string_view> parse_string();
  JsonResult<void> parse_escape(std::string& out);
  JsonResult<JsonNumber> parse_number();
  // Passes over one value; `counted`: its levels count toward the limit (a capture, which
  // is read later), else any depth passes (a skipped value).
  JsonResult<void> pass_value(bool counted);

  const char* begin_;
  const char* p_;
  const char* end_;
  std::size_t depth_ = 0;
  std::size_t max_depth_;
  bool first_ = false;
  bool buffered_;
  std::optional<std::size_t> error_end_;
  std::string scratch_;
};

// Eight bytes at a time: true when any of them ends the plain part of a string (a quote, a
// backslash, a control character or a non-ASCII byte).
inline bool word_has_special(std::uint64_t w) noexcept {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  const std::uint64_t quote = w ^ (ones * '"');
  const std::uint64_t slash = w ^ (ones * '\\');
  const std::uint64_t has_quote = (quote - ones) & ~quote;
  const std::uint64_t has_slash = (slash - ones) & ~slash;
  const std::uint64_t has_ctrl = w - ones * 0x20;
  return ((has_quote | has_slash | has_ctrl | w) & highs) != 0;
}

JsonResult<std::string_view> TextIn::parse_string() {
  const char* start = p_;
  bool escaped = false;
  for (;;) {
    while (end_ - p_ >= 8) {
      std::uint64_t w;
      std::memcpy(&w, p_, 8);
      if (word_has_special(w)) break;
      p_ += 8;
    }
    while (p_ < end_) {
      const auto c = static_cast<unsigned char>(*p_);
      if (c == '"' || c == '\\' || c < 0x20 || c >= 0x80) break;
      ++p_;
    }
    if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a string"));
    const auto c = static_cast<unsigned char>(*p_);
    if (c == '"') {
      std::string_view out;
      if (escaped) {
        scratch_.append(start, static_cast<std::size_t>(p_ - start));
        out = scratch_;
      } else {
        out = std::string_view(start, static_cast<std::size_t>(p_ - start));
      }
      ++p_;
      return out;
    }
    if (c >= 0x80) {
      const Utf8Char u = utf8_decode(std::string_view(p_, static_cast<std::size_t>(end_ - p_)), 0);
      if (u.length == 0) return std::unexpected(error_at(p_, "invalid unicode code point"));
      p_ += u.length;
      continue;
    }
    if (c < 0x20)
      return std::unexpected(
          error_at(p_, "control character (\\u0000-\\u001F) found while parsing a string"));
    // A backslash: from here on the text is built in the scratch buffer.
    if (!escaped) {
      escaped = true;
      scratch_.clear();
    }
    scratch_.append(start, static_cast<std::size_t>(p_ - start));
    ++p_;
    if (auto r = parse_escape(scratch_); !r) return std::unexpected(std::move(r.error()));
    start = p_;
  }
}

JsonResult<void> TextIn::parse_escape(std::string& out) {
  if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a string"));
  const char c = *p_++;
  switch (c) {
    case '"':
      out.push_back('"');
      return {};
    case '\\':
      out.push_back('\\');
      return {};
    case '/':
      out.push_back('/');
      return {};
    case 'b':
      out.push_back('\b');
      return {};
    case 'f':
      out.push_back('\f');
      return {};
    case 'n':
      out.push_back('\n');
      return {};
    case 'r':
      out.push_back('\r');
      return {};
    case 't':
      out.push_back('\t');
      return {};
    case 'u':
      break;
    default:
      return std::unexpected(error_at(p_ - 1, "invalid escape"));
  }
  auto hex4 = [&]() -> JsonResult<std::uint32_t> {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
      if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a string"));
      const int h = hex_value(*p_);
      if (h < 0) return std::unexpected(error_at(p_, "invalid escape"));
      v = v * 16 + static_cast<std::uint32_t>(h);
      ++p_;
    }
    return v;
  };
  auto first = hex4();
  if (!first) return std::unexpected(std::move(first.error()));
  std::uint32_t code = *first;
  // An unpaired surrogate has no UTF-8 form. A trailing one met first is worded like a
  // leading one left alone: the system has one text for both.
  if (code >= 0xDC00 && code <= 0xDFFF)
    return std::unexpected(error_after(p_, "lone leading surrogate in hex escape"));
  if (code >= 0xD800 && code <= 0xDBFF) {
    // Its partner must follow at once, as a second hex escape.
    for (const char c : {'\\', 'u'}) {
      if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a string"));
      if (*p_ != c) return std::unexpected(error_after(p_, "unexpected end of hex escape"));
      ++p_;
    }
    auto second = hex4();
    if (!second) return std::unexpected(std::move(second.error()));
    if (*second < 0xDC00 || *second > 0xDFFF)
      return std::unexpected(error_after(p_, "lone leading surrogate in hex escape"));
    code = 0x10000 + ((code - 0xD800) << 10) + (*second - 0xDC00);
  }
  utf8_append(out, static_cast<char32_t>(code));
  return {};
}

// Powers of ten that a double holds exactly.
constexpr double kExactPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

JsonResult<JsonNumber> TextIn::parse_number() {
  const char* start = p_;
  const bool negative = *p_ == '-';
  if (negative) ++p_;
  if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a value"));
  // Digits are gathered without overflow checks: the digit counts say when `sig` can be
  // trusted (at most 19 digits always fit).
  std::uint64_t sig = 0;
  const char* int_start = p_;
  if (*p_ == '0') {
    ++p_;
    if (p_ < end_ && is_ascii_digit(*p_)) return std::unexpected(error_at(p_, "invalid number"));
  } else if (is_ascii_digit(*p_)) {
    do {
      sig = sig * 10 + static_cast<std::uint64_t>(*p_ - '0');
      ++p_;
    } while (p_ < end_ && is_ascii_digit(*p_));
  } else {
    return std::unexpected(error_at(p_, "invalid number"));
  }
  const auto int_digits = p_ - int_start;
  std::ptrdiff_t frac_digits = 0;
  bool is_float = false;
  if (p_ < end_ && *p_ == '.') {
    ++p_;
    if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a value"));
    if (!is_ascii_digit(*p_)) return std::unexpected(error_at(p_, "invalid number"));
    const char* frac_start = p_;
    do {
      sig = sig * 10 + static_cast<std::uint64_t>(*p_ - '0');
      ++p_;
    } while (p_ < end_ && is_ascii_digit(*p_));
    frac_digits = p_ - frac_start;
    is_float = true;
  }
  int exp10 = 0;
  if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
    ++p_;
    bool exp_negative = false;
    if (p_ < end_ && (*p_ == '+' || *p_ == '-')) exp_negative = *p_++ == '-';
    if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a value"));
    if (!is_ascii_digit(*p_)) return std::unexpected(error_at(p_, "invalid number"));
    do {
      if (exp10 < 100000) exp10 = exp10 * 10 + (*p_ - '0');
      ++p_;
    } while (p_ < end_ && is_ascii_digit(*p_));
    if (exp_negative) exp10 = -exp10;
    is_float = true;
  }
  if (!is_float) {
    bool fits = int_digits <= 19;
    if (!fits) {
      const auto r = std::from_chars(int_start, p_, sig);
      fits = r.ec == std::errc();
    }
    if (fits) {
      if (!negative) return JsonNumber::from_u64(sig);
      // -0 has no integer form that keeps its sign.
      if (sig == 0) return JsonNumber::from_f64(-0.0);
      if (sig <= (std::uint64_t{1} << 63))
        return JsonNumber::from_i64(static_cast<std::int64_t>(~sig + 1));
    }
  } else if (int_digits + frac_digits <= 19 && sig <= (std::uint64_t{1} << 53)) {
    // Both factors are exact, so one rounding gives the correctly rounded result.
    const int e = exp10 - static_cast<int>(frac_digits);
    if (e >= -22 && e <= 22) {
      const auto m = static_cast<double>(sig);
      const double x = e < 0 ? m / kExactPow10[-e] : m * kExactPow10[e];
      return JsonNumber::from_f64(negative ? -x : x);
    }
  }
  double x = 0;
  const auto r = std::from_chars(start, p_, x);
  if (r.ec == std::errc::result_out_of_range) {
    if (decimal_too_large(start, p_))
      return std::unexpected(error_after(p_, "number out of range"));
    x = negative ? -0.0 : 0.0;
  } else if (r.ec != std::errc() || r.ptr != p_) {
    return std::unexpected(error_at(start, "invalid number"));
  }
  return JsonNumber::from_f64(x);
}

JsonResult<void> TextIn::pass_value(bool counted) {
  // Walks nested containers with a bit per level instead of recursion, so crafted input
  // cannot exhaust the stack.
  LevelBits is_object;
  std::size_t level = 0;
  auto top_is_object = [&] { return is_object.get(level - 1); };
  for (;;) {
    // A value starts here.
    skip_ws();
    if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing a value"));
    bool value_done = true;
    if (*p_ == '[' || *p_ == '{') {
      const bool obj = *p_ == '{';
      if (counted && level >= max_depth_ - depth_)
        return std::unexpected(error_at(p_, "recursion limit exceeded"));
      is_object.set(level, obj);
      ++level;
      ++p_;
      skip_ws();
      if (p_ == end_)
        return std::unexpected(
            error_at(end_, obj ? "EOF while parsing an object" : "EOF while parsing a list"));
      if (*p_ == (obj ? '}' : ']')) {
        ++p_;
        --level;
      } else {
        if (obj) {
          if (auto k = key_and_colon(); !k) return std::unexpected(std::move(k.error()));
        }
        value_done = false;
      }
    } else {
      if (auto s = take_scalar(); !s) return std::unexpected(std::move(s.error()));
    }
    if (!value_done) continue;
    // After a value: close containers or move on to the next member.
    for (;;) {
      if (level == 0) return {};
      const bool obj = top_is_object();
      skip_ws();
      if (p_ == end_)
        return std::unexpected(
            error_at(end_, obj ? "EOF while parsing an object" : "EOF while parsing a list"));
      if (*p_ == ',') {
        ++p_;
        skip_ws();
        if (p_ < end_ && *p_ == (obj ? '}' : ']'))
          return std::unexpected(error_at(p_, "trailing comma"));
        if (obj) {
          if (p_ == end_) return std::unexpected(error_at(end_, "EOF while parsing an object"));
          if (auto k = key_and_colon(); !k) return std::unexpected(std::move(k.error()));
        }
        break;
      }
      if (*p_ == (obj ? '}' : ']')) {
        ++p_;
        --level;
        continue;
      }
      return std::unexpected(error_at(p_, obj ? "expected `,` or `}`" : "expected `,` or `]`"));
    }
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Entry points

JsonResult<void> read_json_text(std::string_view text, JsonReadFn read, std::size_t max_depth) {
  TextIn in(text, false, max_depth);
  auto r = read(in);
  if (r) r = in.expect_end();
  if (!r) return std::unexpected(in.with_position(std::move(r.error())));
  return {};
}

JsonResult<void> read_json_buffered(const JsonCapture& capture, JsonReadFn read) {
  if (capture.tree())
    return json_detail::read_tree_input(*capture.tree(), true, capture.max_depth(), read);
  TextIn in(capture.text(), true, capture.max_depth());
  return read(in);
}

// ---------------------------------------------------------------------------------------
// Primitive readers

namespace {

JsonResult<JsonNumber> take_number(JsonIn& in, std::string_view expected) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Number) return std::unexpected(json_invalid_type(in, expected));
  auto s = in.take_scalar();
  if (!s) return std::unexpected(std::move(s.error()));
  return s->number;
}

template <class T>
JsonResult<T> take_typed(JsonIn& in, JsonType type, std::string_view expected) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != type) return std::unexpected(json_invalid_type(in, expected));
  auto s = in.take_scalar();
  if (!s) return std::unexpected(std::move(s.error()));
  if constexpr (std::is_same_v<T, bool>)
    return s->boolean;
  else if constexpr (std::is_same_v<T, std::string_view>)
    return s->text;
  else
    return {};
}

std::string integer_text(const JsonNumber& n) {
  return n.kind == JsonNumber::Kind::U64 ? fmt::format("integer `{}`", n.u)
                                         : fmt::format("integer `{}`", n.i);
}

}  // namespace

JsonResult<std::uint64_t> read_json_unsigned(JsonIn& in, std::uint64_t max,
                                             std::string_view expected) {
  auto n = take_number(in, expected);
  if (!n) return std::unexpected(std::move(n.error()));
  switch (n->kind) {
    case JsonNumber::Kind::U64:
      if (n->u > max) return std::unexpected(json_invalid_value(integer_text(*n), expected));
      return n->u;
    case JsonNumber::Kind::I64:
      return std::unexpected(json_invalid_value(integer_text(*n), expected));
    default:
      return std::unexpected(json_invalid_type(describe_float(n->f), expected));
  }
}

JsonResult<std::int64_t> read_json_signed(JsonIn& in, std::int64_t min, std::int64_t max,
                                          std::string_view expected) {
  auto n = take_number(in, expected);
  if (!n) return std::unexpected(std::move(n.error()));
  switch (n->kind) {
    case JsonNumber::Kind::U64:
      if (n->u > static_cast<std::uint64_t>(max))
        return std::unexpected(json_invalid_value(integer_text(*n), expected));
      return static_cast<std::int64_t>(n->u);
    case JsonNumber::Kind::I64:
      if (n->i < min || n->i > max)
        return std::unexpected(json_invalid_value(integer_text(*n), expected));
      return n->i;
    default:
      return std::unexpected(json_invalid_type(describe_float(n->f), expected));
  }
}

JsonResult<double> read_json_f64(JsonIn& in, std::string_view expected) {
  auto n = take_number(in, expected);
  if (!n) return std::unexpected(std::move(n.error()));
  return n->to_double();
}

namespace {

// The nearest float, or none when that would be an infinity. Every 64-bit integer is within
// float's range.
std::optional<float> nearest_float(const JsonNumber& n) noexcept {
  switch (n.kind) {
    case JsonNumber::Kind::U64:
      return static_cast<float>(n.u);
    case JsonNumber::Kind::I64:
      return static_cast<float>(n.i);
    default:
      break;
  }
  // From halfway between FLT_MAX and the next power of two on, rounding gives an infinity;
  // converting such a double with a cast would be undefined.
  constexpr double kOverflow = 0x1.ffffffp+127;
  if (n.f >= kOverflow || n.f <= -kOverflow) return std::nullopt;
  return static_cast<float>(n.f);
}

}  // namespace

JsonResult<float> read_json_finite_f32(JsonIn& in, std::string_view member) {
  auto n = take_number(in, "f32");
  if (!n) return std::unexpected(std::move(n.error()));
  if (auto x = nearest_float(*n)) return *x;
  if (member.empty())
    return std::unexpected(json_invalid_value(describe_number(*n), "a finite f32"));
  return std::unexpected(
      json_invalid_value(describe_number(*n), fmt::format("a finite f32 in `{}`", member)));
}

JsonResult<bool> read_json_bool(JsonIn& in) {
  return take_typed<bool>(in, JsonType::Bool, "a boolean");
}

JsonResult<std::string_view> read_json_str(JsonIn& in, std::string_view expected) {
  return take_typed<std::string_view>(in, JsonType::String, expected);
}

JsonResult<void> read_json_null(JsonIn& in, std::string_view expected) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t != JsonType::Null) return std::unexpected(json_invalid_type(in, expected));
  auto s = in.take_scalar();
  if (!s) return std::unexpected(std::move(s.error()));
  return {};
}

namespace {

template <class T, class R>
JsonResult<void> assign(JsonResult<R> r, T& out) {
  if (!r) return std::unexpected(std::move(r.error()));
  out = static_cast<T>(*r);
  return {};
}

}  // namespace

JsonResult<void> json_read(JsonIn& in, bool& out) {
  return assign(read_json_bool(in), out);
}
JsonResult<void> json_read(JsonIn& in, double& out) {
  return assign(read_json_f64(in), out);
}
JsonResult<void> json_read(JsonIn& in, float& out) {
  return assign(read_json_finite_f32(in), out);
}
JsonResult<void> json_read(JsonIn& in, std::uint8_t& out) {
  return assign(read_json_unsigned(in, UINT8_MAX, "u8"), out);
}
JsonResult<void> json_read(JsonIn& in, std::uint16_t& out) {
  return assign(read_json_unsigned(in, UINT16_MAX, "u16"), out);
}
JsonResult<void> json_read(JsonIn& in, std::uint32_t& out) {
  return assign(read_json_unsigned(in, UINT32_MAX, "u32"), out);
}
JsonResult<void> json_read(JsonIn& in, std::uint64_t& out) {
  return assign(read_json_unsigned(in, UINT64_MAX, "u64"), out);
}
JsonResult<void> json_read(JsonIn& in, std::int32_t& out) {
  return assign(read_json_signed(in, INT32_MIN, INT32_MAX, "i32"), out);
}
JsonResult<void> json_read(JsonIn& in, std::int64_t& out) {
  return assign(read_json_signed(in, INT64_MIN, INT64_MAX, "i64"), out);
}
JsonResult<void> json_read(JsonIn& in, std::string& out) {
  auto s = read_json_str(in);
  if (!s) return std::unexpected(std::move(s.error()));
  out.assign(*s);
  return {};
}

// ---------------------------------------------------------------------------------------
// Variants

namespace {

JsonResult<std::size_t> find_variant(std::string_view name,
                                     std::span<const std::string_view> names) {
  for (std::size_t i = 0; i < names.size(); ++i)
    if (names[i] == name) return i;
  return std::unexpected(json_unknown_variant(name, names));
}

}  // namespace

JsonResult<std::size_t> read_json_variant_identifier(JsonIn& in,
                                                     std::span<const std::string_view> names) {
  auto s = read_json_str(in, "variant identifier");
  if (!s) return std::unexpected(std::move(s.error()));
  return find_variant(*s, names);
}

JsonResult<void> read_json_variant(JsonIn& in, std::span<const std::string_view> names,
                                   JsonVariantFn on_variant) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t == JsonType::String) {
    auto s = in.take_scalar();
    if (!s) return std::unexpected(std::move(s.error()));
    auto index = find_variant(s->text, names);
    if (!index) return std::unexpected(std::move(index.error()));
    return on_variant(*index, nullptr);
  }
  if (in.input_kind() == JsonInputKind::Text) {
    // Text is read once: the name is judged before its content, and whatever stands where
    // the name or the end of the object should be is refused there.
    if (*t != JsonType::Object) return std::unexpected(in.syntax_error("expected value"));
    if (auto r = in.begin_object(); !r) return r;
    auto key = in.next_key();
    if (!key) return std::unexpected(std::move(key.error()));
    if (!*key) return std::unexpected(in.syntax_error("expected value"));
    auto index = find_variant(**key, names);
    if (!index) return std::unexpected(std::move(index.error()));
    if (auto r = on_variant(*index, &in); !r) return r;
    auto more = in.next_key();
    if (!more) return std::unexpected(std::move(more.error()));
    if (*more) return std::unexpected(in.syntax_error("expected value"));
    return {};
  }
  // A tree (or a captured value) is judged by its size first, like any map.
  static constexpr std::string_view kSingleKey = "map with a single key";
  if (*t != JsonType::Object) return std::unexpected(json_invalid_type(in, "string or map"));
  if (auto r = in.begin_object(); !r) return r;
  auto key = in.next_key();
  if (!key) return std::unexpected(std::move(key.error()));
  if (!*key) return std::unexpected(json_invalid_value("map", kSingleKey));
  const std::string name(**key);
  auto content = in.capture_value();
  if (!content) return std::unexpected(std::move(content.error()));
  auto more = in.next_key();
  if (!more) return std::unexpected(std::move(more.error()));
  if (*more) return std::unexpected(json_invalid_value("map", kSingleKey));
  auto index = find_variant(name, names);
  if (!index) return std::unexpected(std::move(index.error()));
  return read_json_buffered(*content, [&](JsonIn& c) { return on_variant(*index, &c); });
}

JsonResult<std::size_t> read_json_unit_variant(JsonIn& in,
                                               std::span<const std::string_view> names) {
  std::size_t found = 0;
  auto r = read_json_variant(in, names, [&found](std::size_t index, JsonIn* content) {
    found = index;
    return content ? read_json_null(*content) : JsonResult<void>{};
  });
  if (!r) return std::unexpected(std::move(r.error()));
  return found;
}

// ---------------------------------------------------------------------------------------
// Records

JsonResult<void> read_json_struct(JsonIn& in, std::string_view type_name,
                                  std::span<const JsonFieldRef> fields, JsonUnknownKeys unknown) {
  auto t = in.peek();
  if (!t) return std::unexpected(std::move(t.error()));
  if (*t == JsonType::Object) {
    if (auto r = in.begin_object(); !r) return r;
    // Most records have a handful of fields; larger ones fall back to the heap.
    constexpr std::size_t kInline = 64;
    bool seen_inline[kInline] = {};
    std::vector<bool> seen_heap;
    if (fields.size() > kInline) seen_heap.resize(fields.size());
    auto seen = [&](std::size_t i) -> bool {
      return fields.size() > kInline ? static_cast<bool>(seen_heap[i]) : seen_inline[i];
    };
    auto mark = [&](std::size_t i) {
      if (fields.size() > kInline)
        seen_heap[i] = true;
      else
        seen_inline[i] = true;
    };
    for (;;) {
      auto key = in.next_key();
      if (!key) return std::unexpected(std::move(key.error()));
      if (!*key) break;
      std::size_t i = 0;
      while (i < fields.size() && fields[i].name != **key) ++i;
      if (i == fields.size()) {
        if (unknown == JsonUnknownKeys::Refuse) {
          std::vector<std::string_view> names;
          names.reserve(fields.size());
          for (const JsonFieldRef& f : fields) names.push_back(f.name);
          return std::unexpected(json_unknown_field(**key, names));
        }
        if (auto r = in.skip_value(); !r) return r;
        continue;
      }
      if (seen(i)) return std::unexpected(json_duplicate_field(fields[i].name));
      mark(i);
      if (auto r = fields[i].read(in); !r) return r;
    }
    for (std::size_t i = 0; i < fields.size(); ++i)
      if (!seen(i) && !fields[i].optional)
        return std::unexpected(json_missing_field(fields[i].name));
    return {};
  }
  if (*t == JsonType::Array) {
    if (auto r = in.begin_array(); !r) return r;
    bool ended = false;
    for (std::size_t i = 0; i < fields.size(); ++i) {
      if (!ended) {
        auto more = in.next_element();
        if (!more) return std::unexpected(std::move(more.error()));
        ended = !*more;
      }
      if (ended) {
        if (fields[i].optional) continue;
        return std::unexpected(
            json_invalid_length(i, fmt::format("struct {} with {} element{}", type_name,
                                               fields.size(), fields.size() == 1 ? "" : "s")));
      }
      if (auto r = fields[i].read(in); !r) return r;
    }
    if (!ended) return in.finish_array(fields.size());
    return {};
  }
  return std::unexpected(json_invalid_type(in, fmt::format("struct {}", type_name)));
}

}  // namespace tabrix::core
