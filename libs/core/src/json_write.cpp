#include <fmt/format.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

#include "tabrix/core/json.hpp"
#include "tabrix/core/utf8.hpp"

namespace tabrix::core {

namespace {

constexpr std::size_t kSinkChunk = 16 * 1024;

// ---------------------------------------------------------------------------------------
// Number text

struct SciDigits {
  char digits[20];
  int count = 0;
  int exp10 = 0;  // decimal exponent of the first digit
  bool negative = false;
};

// Shortest round-trip digits of a finite double, via the standard library's exact
// scientific form ("-1.2345e+67").
SciDigits sci_digits(double x) noexcept {
  char buf[40];
  auto r = std::to_chars(buf, buf + sizeof buf, x, std::chars_format::scientific);
  SciDigits d;
  const char* p = buf;
  if (*p == '-') {
    d.negative = true;
    ++p;
  }
  while (p < r.ptr && *p != 'e') {
    if (*p != '.') d.digits[d.count++] = *p;
    ++p;
  }
  ++p;  // 'e'
  bool eneg = *p == '-';
  ++p;
  int e = 0;
  while (p < r.ptr) e = e * 10 + (*p++ - '0');
  d.exp10 = eneg ? -e : e;
  return d;
}

char* put_uint(char* o, unsigned v) noexcept {
  return std::to_chars(o, o + 12, v).ptr;
}

}  // namespace

std::size_t json_number_text(double x, char* out) noexcept {
  const SciDigits d = sci_digits(x);
  char* o = out;
  if (d.negative) *o++ = '-';
  const int e = d.exp10;
  const int n = d.count;
  if (e >= -5 && e <= 15) {
    if (e >= 0) {
      if (n <= e + 1) {
        std::memcpy(o, d.digits, n);
        o += n;
        for (int i = n; i < e + 1; ++i) *o++ = '0';
        *o++ = '.';
        *o++ = '0';
      } else {
        std::memcpy(o, d.digits, e + 1);
        o += e + 1;
        *o++ = '.';
        std::memcpy(o, d.digits + e + 1, n - e - 1);
        o += n - e - 1;
      }
    } else {
      *o++ = '0';
      *o++ = '.';
      for (int i = 0; i < -e - 1; ++i) *o++ = '0';
      std::memcpy(o, d.digits, n);
      o += n;
    }
  } else {
    *o++ = d.digits[0];
    if (n > 1) {
      *o++ = '.';
      std::memcpy(o, d.digits + 1, n - 1);
      o += n - 1;
    }
    *o++ = 'e';
    *o++ = e < 0 ? '-' : '+';
    o = put_uint(o, static_cast<unsigned>(e < 0 ? -e : e));
  }
  return static_cast<std::size_t>(o - out);
}

// ---------------------------------------------------------------------------------------
// Writer

JsonWriter::JsonWriter(std::string& out, JsonStyle style) : out_(&out), style_(style) {}

JsonWriter::JsonWriter(JsonSink sink, JsonStyle style)
    : out_(&buffer_), sink_(std::move(sink)), style_(style) {
  buffer_.reserve(kSinkChunk + 1024);
}

JsonWriter::~JsonWriter() = default;

void JsonWriter::fail(std::string message) {
  if (error_.empty()) error_ = message.empty() ? std::string("write failed") : std::move(message);
}

void JsonWriter::flush_if_full() {
  if (!sink_ || buffer_.size() < kSinkChunk || failed()) return;
  auto r = sink_(buffer_);
  buffer_.clear();
  if (!r) fail(std::move(r.error()));
}

void JsonWriter::put(std::string_view s) {
  if (failed()) return;
  out_->append(s);
  if (sink_) flush_if_full();
}

void JsonWriter::put(char c) {
  put(std::string_view(&c, 1));
}

namespace {

// Room for the separator and a short token, assembled on the stack so that each token is
// one append.
constexpr std::size_t kLocal = 384;

}  // namespace

std::size_t JsonWriter::separator(char* b) noexcept {
  if (after_key_) {
    after_key_ = false;
    return 0;
  }
  std::size_t n = 0;
  if (depth_ > 0) {
    if (!first_) b[n++] = ',';
    if (style_ == JsonStyle::Pretty) {
      b[n++] = '\n';
      std::memset(b + n, ' ', static_cast<std::size_t>(depth_) * 2);
      n += static_cast<std::size_t>(depth_) * 2;
    }
  }
  first_ = false;
  return n;
}

std::size_t JsonWriter::separator_room() const noexcept {
  if (style_ == JsonStyle::Compact) return 1;
  return 2 + 2 * static_cast<std::size_t>(depth_ > 0 ? depth_ : 0);
}

void JsonWriter::emit(std::string_view token) {
  if (failed()) return;
  const std::size_t room = separator_room();
  if (room + token.size() <= kLocal) {
    char buf[kLocal];
    std::size_t n = separator(buf);
    std::memcpy(buf + n, token.data(), token.size());
    out_->append(buf, n + token.size());
  } else {
    std::string sep(room, ' ');
    sep.resize(separator(sep.data()));
    out_->append(sep);
    out_->append(token);
  }
  if (sink_) flush_if_full();
}

void JsonWriter::before_value() {
  if (failed()) return;
  char buf[kLocal];
  if (separator_room() <= kLocal) {
    out_->append(buf, separator(buf));
  } else {
    std::string sep(separator_room(), ' ');
    sep.resize(separator(sep.data()));
    out_->append(sep);
  }
}

void JsonWriter::begin_object() {
  emit("{");
  ++depth_;
  first_ = true;
}

void JsonWriter::begin_array() {
  emit("[");
  ++depth_;
  first_ = true;
}

void JsonWriter::close(char bracket) {
  --depth_;
  if (!first_ && style_ == JsonStyle::Pretty) {
    const auto indent = static_cast<std::size_t>(depth_ > 0 ? depth_ : 0) * 2;
    std::string tmp;
    char local[kLocal];
    char* b = local;
    if (indent + 2 > kLocal) {
      tmp.resize(indent + 2);
      b = tmp.data();
    }
    b[0] = '\n';
    std::memset(b + 1, ' ', indent);
    b[indent + 1] = bracket;
    put(std::string_view(b, indent + 2));
  } else {
    put(bracket);
  }
  first_ = false;
}

void JsonWriter::end_object() {
  close('}');
}
void JsonWriter::end_array() {
  close(']');
}

namespace {

// 0: written as it is; 1: two-character escape; 2: \u00xx; 3: start of a multi-byte
// character (checked).
constexpr auto kEscapeClass = [] {
  std::array<std::uint8_t, 256> t{};
  for (int c = 0; c < 0x20; ++c) t[c] = 2;
  t['\b'] = t['\t'] = t['\n'] = t['\f'] = t['\r'] = 1;
  t['"'] = t['\\'] = 1;
  for (int c = 0x80; c < 0x100; ++c) t[c] = 3;
  return t;
}();

char short_escape(unsigned char c) {
  switch (c) {
    case '\b':
      return 'b';
    case '\t':
      return 't';
    case '\n':
      return 'n';
    case '\f':
      return 'f';
    case '\r':
      return 'r';
    default:
      return static_cast<char>(c);  // '"' and '\\'
  }
}

enum class Plain : std::uint8_t { Yes, NeedsEscapes, BadUtf8 };

// Whether `s` goes out between quotes unchanged.
Plain plain_text(std::string_view s) noexcept {
  Plain result = Plain::Yes;
  for (std::size_t i = 0; i < s.size();) {
    const std::uint8_t cls = kEscapeClass[static_cast<unsigned char>(s[i])];
    if (cls == 0) {
      ++i;
    } else if (cls == 3) {
      const Utf8Char u = utf8_decode(s, i);
      if (u.length == 0) return Plain::BadUtf8;
      i += u.length;
    } else {
      result = Plain::NeedsEscapes;
      ++i;
    }
  }
  return result;
}

}  // namespace

void JsonWriter::key(std::string_view name) {
  const bool pretty = style_ == JsonStyle::Pretty;
  if (name.size() <= 64 && plain_text(name) == Plain::Yes) {
    char buf[72];
    std::size_t n = 0;
    buf[n++] = '"';
    // An empty view may hold a null pointer, which memcpy must never get.
    if (!name.empty()) std::memcpy(buf + n, name.data(), name.size());
    n += name.size();
    buf[n++] = '"';
    buf[n++] = ':';
    if (pretty) buf[n++] = ' ';
    emit(std::string_view(buf, n));
  } else {
    before_value();
    write_quoted(name);
    put(pretty ? std::string_view(": ") : std::string_view(":"));
  }
  after_key_ = true;
}

void JsonWriter::string(std::string_view s) {
  if (s.size() <= 256 && plain_text(s) == Plain::Yes) {
    char buf[260];
    buf[0] = '"';
    // An empty view may hold a null pointer, which memcpy must never get.
    if (!s.empty()) std::memcpy(buf + 1, s.data(), s.size());
    buf[s.size() + 1] = '"';
    emit(std::string_view(buf, s.size() + 2));
    return;
  }
  before_value();
  write_quoted(s);
}

void JsonWriter::write_quoted(std::string_view s) {
  if (failed()) return;
  std::string& o = *out_;
  o.push_back('"');
  std::size_t run = 0;
  std::size_t i = 0;
  const std::size_t n = s.size();
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    const std::uint8_t cls = kEscapeClass[c];
    if (cls == 0) {
      ++i;
      continue;
    }
    if (cls == 3) {
      const Utf8Char u = utf8_decode(s, i);
      if (u.length == 0) {
        fail("cannot write text that is not valid UTF-8");
        return;
      }
      i += u.length;
      continue;
    }
    o.append(s.data() + run, i - run);
    if (cls == 1) {
      const char esc[2] = {'\\', short_escape(c)};
      o.append(esc, 2);
    } else {
      static constexpr char hex[] = "0123456789abcdef";
      const char esc[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
      o.append(esc, 6);
    }
    run = ++i;
  }
  o.append(s.data() + run, n - run);
  o.push_back('"');
  if (sink_) flush_if_full();
}

void JsonWriter::null() {
  emit("null");
}

void JsonWriter::boolean(bool b) {
  emit(b ? std::string_view("true") : std::string_view("false"));
}

void JsonWriter::number(double x) {
  if (!std::isfinite(x)) {
    fail("cannot write a non-finite number");
    return;
  }
  char buf[32];
  emit(std::string_view(buf, json_number_text(x, buf)));
}

void JsonWriter::integer(std::int64_t v) {
  char buf[24];
  emit(std::string_view(
      buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)));
}

void JsonWriter::integer(std::uint64_t v) {
  char buf[24];
  emit(std::string_view(
      buf, static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf)));
}

void JsonWriter::raw(std::string_view json) {
  emit(json);
}

JsonResult<void> JsonWriter::finish() {
  if (sink_ && !failed() && !buffer_.empty()) {
    auto r = sink_(buffer_);
    buffer_.clear();
    if (!r) fail(std::move(r.error()));
  }
  if (failed()) return std::unexpected(error_);
  return {};
}

}  // namespace tabrix::core
