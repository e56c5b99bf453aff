#include "tabrix/xlsx/xml.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "fmt/format.h"
#include "tabrix/core/utf8.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::xlsx::xml {

namespace {

bool is_ws(char c) noexcept {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Unicode white space at both ends (the ASCII set plus the spaces other scripts use).
std::string_view trim_unicode(std::string_view s) noexcept {
  auto ws_len_front = [](std::string_view t) -> std::size_t {
    if (t.empty()) return 0;
    const auto c = static_cast<unsigned char>(t[0]);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    if (c < 0x80) return 0;
    const core::Utf8Char u = core::utf8_decode(t, 0);
    if (u.length == 0) return 0;
    const char32_t x = u.code;
    const bool ws = x == 0x85 || x == 0xA0 || x == 0x1680 || (x >= 0x2000 && x <= 0x200A) ||
                    x == 0x2028 || x == 0x2029 || x == 0x202F || x == 0x205F || x == 0x3000;
    return ws ? u.length : 0;
  };
  while (std::size_t n = ws_len_front(s)) s.remove_prefix(n);
  while (!s.empty()) {
    const auto c = static_cast<unsigned char>(s.back());
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) {
      s.remove_suffix(1);
      continue;
    }
    if (c < 0x80) break;
    std::size_t start = s.size() - 1;
    while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80 &&
           s.size() - start < 4)
      --start;
    const std::size_t n = ws_len_front(s.substr(start));
    if (n != s.size() - start) break;
    s.remove_suffix(n);
  }
  return s;
}

bool xml_char(std::uint32_t c) noexcept {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) ||
         (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// A character reference body after "#": decimal digits or "x" and hex digits.
std::optional<char32_t> char_ref(std::string_view body) noexcept {
  if (body.empty()) return std::nullopt;
  int base = 10;
  if (body[0] == 'x') {
    base = 16;
    body.remove_prefix(1);
  }
  if (body.empty()) return std::nullopt;
  std::uint32_t v = 0;
  for (char c : body) {
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F')
      d = c - 'A' + 10;
    else
      return std::nullopt;
    if (v > 0x10FFFF) return std::nullopt;
    v = v * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
  }
  if (!xml_char(v)) return std::nullopt;
  return static_cast<char32_t>(v);
}

// A reference name resolved, or nothing when it names no valid character or entity.
bool resolve_ref(std::string& out, std::string_view name) {
  if (!name.empty() && name[0] == '#') {
    if (auto c = char_ref(name.substr(1))) {
      core::utf8_append(out, *c);
      return true;
    }
    return false;
  }
  if (auto c = named_entity(name)) {
    out += *c;
    return true;
  }
  return false;
}

std::string lossy(std::string_view s) {
  if (core::utf8_valid(s)) return std::string(s);
  return core::utf8_sanitize(s);
}

std::string_view local(std::string_view name) noexcept {
  const auto colon = name.rfind(':');
  return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

// XML attribute-value normalisation; nothing when a reference does not resolve.
std::optional<std::string> normalize_attr(std::string_view raw) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    if (c == '&') {
      const auto semi = raw.find(';', i + 1);
      if (semi == std::string_view::npos) return std::nullopt;
      if (!resolve_ref(out, raw.substr(i + 1, semi - i - 1))) return std::nullopt;
      i = semi;
    } else if (c == '\r') {
      out += ' ';
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
    } else if (c == '\t' || c == '\n') {
      out += ' ';
    } else {
      out += c;
    }
  }
  if (!core::utf8_valid(out)) return core::utf8_sanitize(out);
  return out;
}

void append_text_normalized(std::string& out, std::string_view s) {
  std::size_t i = 0;
  while (i < s.size()) {
    const auto cr = s.find('\r', i);
    if (cr == std::string_view::npos) {
      out.append(s.substr(i));
      return;
    }
    out.append(s.substr(i, cr - i));
    out += '\n';
    i = cr + 1;
    if (i < s.size() && s[i] == '\n') ++i;
  }
}

// Input window: the whole text in memory, or a growing buffer over a reader.
class Input {
 public:
  explicit Input(std::string_view text) : data_(text), eof_(true) {}
  Input(ByteReader& reader, std::string first, bool eof)
      : reader_(&reader), buf_(std::move(first)), data_(buf_), eof_(eof) {}

  std::string_view rest() const noexcept { return data_.substr(pos_); }
  std::size_t pos() const noexcept { return pos_; }
  std::uint64_t offset() const noexcept { return base_ + pos_; }
  void advance(std::size_t n) noexcept { pos_ += n; }
  bool eof() const noexcept { return eof_; }
  const std::optional<IoError>& read_error() const noexcept { return read_error_; }

  // Reads one more block, keeping everything from the current position. False at the end
  // of the input or after a read failure.
  bool more() {
    if (eof_ || !reader_) return false;
    if (pos_ > 0) {
      buf_.erase(0, pos_);
      base_ += pos_;
      pos_ = 0;
    }
    const std::size_t old = buf_.size();
    buf_.resize(old + kReadBlock);
    std::size_t got = 0;
    for (;;) {
      auto r = reader_->read(
          std::span<std::byte>(reinterpret_cast<std::byte*>(buf_.data() + old), kReadBlock));
      if (!r) {
        if (r.error().kind == core::IoErrorKind::Interrupted) continue;
        read_error_ = IoError::zip(r.error().message);
        eof_ = true;
        buf_.resize(old);
        data_ = buf_;
        return false;
      }
      got = *r;
      break;
    }
    buf_.resize(old + got);
    data_ = buf_;
    if (got == 0) {
      eof_ = true;
      return false;
    }
    return true;
  }

  // Position (relative to the current position) of the first byte of `set` at or after
  // `from`, reading more as needed; npos at the end of the input.
  std::size_t find_any(std::string_view set, std::size_t from) {
    for (;;) {
      const std::string_view r = rest();
      const auto at = r.find_first_of(set, from);
      if (at != std::string_view::npos) return at;
      from = std::max(from, r.size());
      if (!more()) return std::string_view::npos;
    }
  }
  std::size_t find(std::string_view needle, std::size_t from) {
    for (;;) {
      const std::string_view r = rest();
      if (from < r.size()) {
        const void* hit = ::memmem(r.data() + from, r.size() - from, needle.data(), needle.size());
        if (hit) return static_cast<std::size_t>(static_cast<const char*>(hit) - r.data());
      }
      if (r.size() >= needle.size()) from = std::max(from, r.size() - needle.size() + 1);
      if (!more()) return std::string_view::npos;
    }
  }
  // Ensures at least n bytes after the position when the input has them.
  bool have(std::size_t n) {
    while (rest().size() < n)
      if (!more()) return false;
    return true;
  }

 private:
  ByteReader* reader_ = nullptr;
  std::string buf_;
  std::string_view data_;
  std::size_t pos_ = 0;
  std::uint64_t base_ = 0;
  bool eof_ = false;
  std::optional<IoError> read_error_;
};

struct Frame {
  El el;
  std::uint64_t count = 1;
};

class Parser {
 public:
  Parser(Input& in, std::span<const std::string_view> stream, const StreamCallback* callback,
         const RawHook* raw = nullptr)
      : in_(in), stream_(stream), callback_(callback), raw_(raw) {}

  Result<El> run(ParseNotes* notes) {
    for (;;) {
      if (in_.rest().empty() && !in_.more()) break;
      auto step = next();
      if (!step) return fail(std::move(step.error()));
    }
    if (in_.read_error()) return fail(*in_.read_error());
    if (!stack_.empty() && notes) notes->unclosed = true;
    while (!stack_.empty()) {
      Frame f = std::move(stack_.back());
      stack_.pop_back();
      if (auto r = finish(std::move(f.el), f.count); !r) return fail(std::move(r.error()));
    }
    if (!root_) return fail(IoError::xml("no root element"));
    return std::move(*root_);
  }

 private:
  IoError token_error(std::string_view what) const {
    if (in_.read_error()) return *in_.read_error();
    return IoError::xml(fmt::format("{} at byte {}", what, in_.offset()));
  }

  Result<void> next() {
    const std::string_view r = in_.rest();
    if (r[0] == '<') return markup();
    if (r[0] == '&') return reference();
    return text();
  }

  Result<void> text() {
    std::size_t end = in_.find_any("<&", 0);
    if (end == std::string_view::npos) {
      if (in_.read_error()) return fail(*in_.read_error());
      end = in_.rest().size();
    }
    const std::string_view t = in_.rest().substr(0, end);
    if (!stack_.empty()) {
      const std::size_t valid = core::utf8_valid_prefix(t);
      if (valid != t.size())
        return fail(
            IoError::xml(fmt::format("cannot decode input using UTF-8: invalid byte at "
                                     "offset {}",
                                     in_.offset() + valid)));
      append_text_normalized(stack_.back().el.text, t);
    }
    in_.advance(end);
    return {};
  }

  Result<void> reference() {
    const std::size_t stop = in_.find_any(";<&", 1);
    if (stop == std::string_view::npos || in_.rest()[stop] != ';') {
      if (in_.read_error()) return fail(*in_.read_error());
      if (!stack_.empty()) stack_.back().el.text += '&';
      in_.advance(1);
      return {};
    }
    const std::string_view name = in_.rest().substr(1, stop - 1);
    if (!stack_.empty()) {
      std::string& out = stack_.back().el.text;
      if (!resolve_ref(out, name)) {
        out += '&';
        out += lossy(name);
        out += ';';
      }
    }
    in_.advance(stop + 1);
    return {};
  }

  Result<void> skip_to(std::string_view terminator, std::size_t from, std::string_view what) {
    const std::size_t at = in_.find(terminator, from);
    if (at == std::string_view::npos) return fail(token_error(what));
    in_.advance(at + terminator.size());
    return {};
  }

  Result<void> markup() {
    if (!in_.have(2)) return fail(token_error("unexpected end of input in a tag"));
    const char c = in_.rest()[1];
    if (c == '?') return skip_to("?>", 2, "unclosed processing instruction");
    if (c == '!') {
      in_.have(9);
      const std::string_view r = in_.rest();
      if (r.starts_with("<!--")) return skip_to("-->", 4, "unclosed comment");
      if (r.starts_with("<![CDATA[")) return cdata();
      if (r.size() >= 9 && r.substr(2, 7) == "DOCTYPE") return doctype();
      if (r.size() < 9 && (std::string_view("<!DOCTYPE").starts_with(r) ||
                           std::string_view("<![CDATA[").starts_with(r)))
        return fail(token_error("unexpected end of input in a declaration"));
      return fail(token_error("unknown markup declaration"));
    }
    if (c == '/') return end_tag();
    return start_tag();
  }

  Result<void> cdata() {
    const std::size_t at = in_.find("]]>", 9);
    if (at == std::string_view::npos) return fail(token_error("unclosed CDATA section"));
    if (!stack_.empty()) stack_.back().el.text += lossy(in_.rest().substr(9, at - 9));
    in_.advance(at + 3);
    return {};
  }

  Result<void> doctype() {
    // The internal subset may hold ">" inside brackets and quotes.
    std::size_t i = 9;
    int depth = 0;
    char quote = 0;
    for (;;) {
      if (!in_.have(i + 1)) return fail(token_error("unclosed DOCTYPE"));
      const char ch = in_.rest()[i];
      if (quote) {
        if (ch == quote) quote = 0;
      } else if (ch == '"' || ch == '\'') {
        quote = ch;
      } else if (ch == '[') {
        ++depth;
      } else if (ch == ']') {
        if (depth > 0) --depth;
      } else if (ch == '>' && depth == 0) {
        in_.advance(i + 1);
        return {};
      }
      ++i;
    }
  }

  Result<void> end_tag() {
    const std::size_t at = in_.find(">", 2);
    if (at == std::string_view::npos) return fail(token_error("unexpected end of input in a tag"));
    in_.advance(at + 1);
    if (stack_.empty()) return {};
    Frame f = std::move(stack_.back());
    stack_.pop_back();
    return finish(std::move(f.el), f.count);
  }

  // End of a start tag: the first ">" outside quoted attribute values.
  std::size_t tag_end() {
    std::size_t i = 1;
    char quote = 0;
    for (;;) {
      const std::string_view r = in_.rest();
      while (i < r.size()) {
        const char ch = r[i];
        if (quote) {
          const auto q = r.find(quote, i);
          if (q == std::string_view::npos) {
            i = r.size();
            break;
          }
          i = q + 1;
          quote = 0;
          continue;
        }
        if (ch == '>') return i;
        if (ch == '"' || ch == '\'') quote = ch;
        ++i;
      }
      if (!in_.more()) return std::string_view::npos;
    }
  }

  Result<void> start_tag() {
    const std::size_t end = tag_end();
    if (end == std::string_view::npos) return fail(token_error("unexpected end of input in a tag"));
    std::string_view body = in_.rest().substr(1, end - 1);
    bool empty = false;
    if (!body.empty() && body.back() == '/') {
      empty = true;
      body.remove_suffix(1);
    }
    std::size_t n = 0;
    while (n < body.size() && !is_ws(body[n])) ++n;
    if (n == 0) return fail(token_error("malformed tag"));
    if (raw_ && !empty && !stack_.empty() && callback_ && streamed(local(body.substr(0, n)))) {
      auto taken = offer_raw();
      if (!taken) return fail(std::move(taken.error()));
      if (*taken) return {};
      // Reading more moves the buffer; the tag sits at the same place in what is left.
      body = in_.rest().substr(1, end - 1);
    }
    if (++held_ > kMaxElements)
      return fail(IoError::xml(fmt::format("the part holds more than {} elements", kMaxElements)));
    El el;
    el.name = lossy(local(body.substr(0, n)));
    if (auto r = attributes(el, body.substr(n)); !r) return r;
    in_.advance(end + 1);
    if (empty) return finish(std::move(el), 1);
    if (stack_.size() >= kMaxDepth) return fail(IoError::xml("XML nested too deeply"));
    stack_.push_back(Frame{std::move(el), 1});
    return {};
  }

  // The element offered to the raw hook, with more input read while the hook asks for it.
  Result<bool> offer_raw() {
    const std::uint64_t room = held_ >= kMaxElements ? 0 : kMaxElements - held_;
    for (;;) {
      auto taken = (*raw_)(in_.rest(), room);
      if (!taken) return fail(std::move(taken.error()));
      if (*taken == kRawMore) {
        if (in_.more()) continue;
        return false;
      }
      if (*taken == 0) return false;
      in_.advance(*taken);
      return true;
    }
  }

  Result<void> attributes(El& el, std::string_view s) {
    std::vector<std::string_view> full_names;
    std::size_t i = 0;
    while (i < s.size()) {
      while (i < s.size() && is_ws(s[i])) ++i;
      if (i >= s.size()) break;
      const std::size_t name_start = i;
      while (i < s.size() && !is_ws(s[i]) && s[i] != '=') ++i;
      const std::string_view full = s.substr(name_start, i - name_start);
      if (full.find('<') != std::string_view::npos) return fail(token_error("'<' inside a tag"));
      std::size_t j = i;
      while (j < s.size() && is_ws(s[j])) ++j;
      if (j >= s.size() || s[j] != '=') {
        // A name without a value: skipped, the rest of the tag still read.
        if (full.empty()) return fail(token_error("malformed attribute"));
        i = j;
        continue;
      }
      ++j;
      while (j < s.size() && is_ws(s[j])) ++j;
      if (j >= s.size() || (s[j] != '"' && s[j] != '\''))
        return fail(token_error("attribute value is not quoted"));
      const char q = s[j];
      const auto close = s.find(q, j + 1);
      if (close == std::string_view::npos) return fail(token_error("unclosed attribute value"));
      const std::string_view raw = s.substr(j + 1, close - j - 1);
      i = close + 1;
      if (full.empty()) continue;
      if (std::find(full_names.begin(), full_names.end(), full) != full_names.end()) continue;
      full_names.push_back(full);
      if (full == "xmlns" || full.starts_with("xmlns:")) continue;
      auto value = normalize_attr(raw);
      el.attrs.emplace_back(lossy(local(full)), value ? std::move(*value) : lossy(raw));
    }
    return {};
  }

  bool streamed(std::string_view name) const noexcept {
    return std::find(stream_.begin(), stream_.end(), name) != stream_.end();
  }

  Result<void> finish(El&& el, std::uint64_t count) {
    if (!stack_.empty()) {
      if (callback_ && streamed(el.name)) {
        held_ = held_ > count ? held_ - count : 0;
        return (*callback_)(std::move(el));
      }
      Frame& parent = stack_.back();
      parent.count = parent.count + count < parent.count ? UINT64_MAX : parent.count + count;
      parent.el.children.push_back(std::move(el));
      return {};
    }
    if (!root_) {
      root_ = std::move(el);
    } else {
      held_ = held_ > count ? held_ - count : 0;
    }
    return {};
  }

  Input& in_;
  std::span<const std::string_view> stream_;
  const StreamCallback* callback_;
  const RawHook* raw_;
  std::vector<Frame> stack_;
  std::optional<El> root_;
  std::uint64_t held_ = 0;
};

Result<El> run_text(std::string_view text, std::span<const std::string_view> stream,
                    const StreamCallback* callback, ParseNotes* notes) {
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  Input in(text);
  Parser p(in, stream, callback);
  return p.run(notes);
}

void append_utf16(std::string& out, std::string_view bytes, bool little) {
  const std::size_t units = bytes.size() / 2;
  auto unit = [&](std::size_t i) -> std::uint32_t {
    const auto a = static_cast<unsigned char>(bytes[2 * i]);
    const auto b = static_cast<unsigned char>(bytes[2 * i + 1]);
    return little ? (a | (b << 8)) : ((a << 8) | b);
  };
  for (std::size_t i = 0; i < units; ++i) {
    const std::uint32_t u = unit(i);
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units) {
      const std::uint32_t lo = unit(i + 1);
      if (lo >= 0xDC00 && lo <= 0xDFFF) {
        core::utf8_append(out,
                          static_cast<char32_t>(0x10000 + ((u - 0xD800) << 10) + (lo - 0xDC00)));
        ++i;
        continue;
      }
    }
    if (u >= 0xD800 && u <= 0xDFFF)
      core::utf8_append(out, U'\uFFFD');
    else
      core::utf8_append(out, static_cast<char32_t>(u));
  }
}

bool looks_utf16(std::string_view b) noexcept {
  if (b.size() < 2) return false;
  if (b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF")) return true;
  if (b.size() < 4) return false;
  return (b[1] == 0 && b[3] == 0) || (b[0] == 0 && b[2] == 0);
}

template <class T>
std::optional<T> read_integer(std::string_view t, bool allow_minus) noexcept {
  t = trim_unicode(t);
  if (!t.empty() && (t[0] == '+' || (allow_minus && t[0] == '-'))) {
    const bool neg = t[0] == '-';
    t.remove_prefix(1);
    if (t.empty() || !(t[0] >= '0' && t[0] <= '9')) return std::nullopt;
    if (neg) {
      // Re-attach the sign for from_chars, which reads "-" itself.
      T v{};
      const char* b = t.data() - 1;
      auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
      if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
      return v;
    }
  }
  if (t.empty() || !(t[0] >= '0' && t[0] <= '9')) return std::nullopt;
  T v{};
  auto [p, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  if (ec != std::errc() || p != t.data() + t.size()) return std::nullopt;
  return v;
}

}  // namespace

std::string_view trim_ascii(std::string_view s) noexcept {
  auto ws = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  while (!s.empty() && ws(s.front())) s.remove_prefix(1);
  while (!s.empty() && ws(s.back())) s.remove_suffix(1);
  return s;
}

std::optional<char> named_entity(std::string_view name) noexcept {
  if (name == "lt") return '<';
  if (name == "gt") return '>';
  if (name == "amp") return '&';
  if (name == "quot") return '"';
  if (name == "apos") return '\'';
  return std::nullopt;
}

std::optional<double> read_f64(std::string_view t) noexcept {
  t = trim_unicode(t);
  if (t.empty()) return std::nullopt;
  std::string_view body = t;
  if (body[0] == '+' || body[0] == '-') body.remove_prefix(1);
  // Digits with an optional fraction and exponent; no "inf", "nan" or hex.
  std::size_t i = 0, digits = 0;
  while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  if (i < body.size() && body[i] == '.') {
    ++i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < body.size() && (body[i] == 'e' || body[i] == 'E')) {
    ++i;
    if (i < body.size() && (body[i] == '+' || body[i] == '-')) ++i;
    const std::size_t e0 = i;
    while (i < body.size() && body[i] >= '0' && body[i] <= '9') ++i;
    if (i == e0) return std::nullopt;
  }
  if (i != body.size()) return std::nullopt;
  const char* b = t.data() + (t[0] == '+' ? 1 : 0);
  double v = 0;
  auto [p, ec] = std::from_chars(b, t.data() + t.size(), v);
  if (p != t.data() + t.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Underflow reads as zero; overflow is not finite. Tell them apart by the decimal
    // magnitude: the position of the first significant digit plus the exponent.
    std::int64_t magnitude = 0;
    std::size_t k = 0;
    while (k < body.size() && body[k] == '0') ++k;
    std::size_t int_digits = 0;
    while (k < body.size() && body[k] >= '0' && body[k] <= '9') ++k, ++int_digits;
    if (int_digits > 0) {
      magnitude = static_cast<std::int64_t>(int_digits);
    } else if (k < body.size() && body[k] == '.') {
      ++k;
      std::int64_t zeros = 0;
      while (k < body.size() && body[k] == '0') ++k, ++zeros;
      magnitude = -zeros;
    }
    const auto e = body.find_first_of("eE");
    std::int64_t exp = 0;
    if (e != std::string_view::npos) {
      const char* eb = body.data() + e + 1 + (body[e + 1] == '+' ? 1 : 0);
      if (std::from_chars(eb, body.data() + body.size(), exp).ec != std::errc())
        exp = body[e + 1] == '-' ? INT64_MIN / 2 : INT64_MAX / 2;
    }
    if (magnitude + exp > 0) return std::nullopt;
    v = t[0] == '-' ? -0.0 : 0.0;
  } else if (ec != std::errc()) {
    return std::nullopt;
  }
  if (!std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<std::int64_t> read_i64(std::string_view t) noexcept {
  return read_integer<std::int64_t>(t, true);
}
std::optional<std::uint32_t> read_u32(std::string_view t) noexcept {
  return read_integer<std::uint32_t>(t, false);
}
std::optional<bool> read_bool(std::string_view t) noexcept {
  t = trim_unicode(t);
  if (t == "1" || t == "t" || t == "on" || t == "true") return true;
  if (t == "0" || t == "f" || t == "off" || t == "false") return false;
  return std::nullopt;
}

std::optional<std::string_view> El::attr(std::string_view n) const noexcept {
  for (const auto& [k, v] : attrs)
    if (k == n) return std::string_view(v);
  return std::nullopt;
}
const El* El::child(std::string_view n) const noexcept {
  for (const El& c : children)
    if (c.name == n) return &c;
  return nullptr;
}
const El* El::path(std::initializer_list<std::string_view> names) const noexcept {
  const El* at = this;
  for (std::string_view n : names) {
    at = at->child(n);
    if (!at) return nullptr;
  }
  return at;
}
std::optional<std::string_view> El::child_val(std::string_view n) const noexcept {
  const El* c = child(n);
  return c ? c->attr("val") : std::nullopt;
}
std::optional<double> El::attr_f64(std::string_view n) const noexcept {
  auto v = attr(n);
  return v ? read_f64(*v) : std::nullopt;
}
std::optional<std::int64_t> El::attr_i64(std::string_view n) const noexcept {
  auto v = attr(n);
  return v ? read_i64(*v) : std::nullopt;
}
std::optional<std::uint32_t> El::attr_u32(std::string_view n) const noexcept {
  auto v = attr(n);
  return v ? read_u32(*v) : std::nullopt;
}
std::optional<bool> El::attr_bool(std::string_view n) const noexcept {
  auto v = attr(n);
  return v ? read_bool(*v) : std::nullopt;
}

std::string to_utf8(std::string_view b) {
  if (b.size() >= 3 && b.starts_with("\xEF\xBB\xBF")) return std::string(b.substr(3));
  if (b.size() < 2) return std::string(b);
  std::string out;
  if (b.starts_with("\xFF\xFE")) {
    append_utf16(out, b.substr(2), true);
    return out;
  }
  if (b.starts_with("\xFE\xFF")) {
    append_utf16(out, b.substr(2), false);
    return out;
  }
  if (b.size() < 4) return std::string(b);
  if (b[1] == 0 && b[3] == 0 && b[0] != 0) {
    append_utf16(out, b, true);
    return out;
  }
  if (b[0] == 0 && b[2] == 0 && b[1] != 0) {
    append_utf16(out, b, false);
    return out;
  }
  return std::string(b);
}

std::string_view utf8_text(std::string_view bytes, std::string& storage) {
  if (bytes.starts_with("\xEF\xBB\xBF")) return bytes.substr(3);
  if (!looks_utf16(bytes)) return bytes;
  storage = to_utf8(bytes);
  return storage;
}

std::optional<std::string> decode_attr(std::string_view raw) {
  return normalize_attr(raw);
}

Result<El> parse(std::string_view bytes, ParseNotes* notes) {
  return parse_streaming(bytes, {}, StreamCallback(), notes);
}

Result<El> parse_streaming(std::string_view bytes, std::span<const std::string_view> stream,
                           const StreamCallback& callback, ParseNotes* notes) {
  if (looks_utf16(bytes)) {
    const std::string text = to_utf8(bytes);
    return run_text(text, stream, callback ? &callback : nullptr, notes);
  }
  return run_text(bytes, stream, callback ? &callback : nullptr, notes);
}

Result<El> parse_reader(ByteReader& reader, std::span<const std::string_view> stream,
                        const StreamCallback& callback, ParseNotes* notes, const RawHook* raw) {
  std::string first(kReadBlock, '\0');
  std::size_t got = 0;
  bool eof = false;
  while (got < first.size()) {
    auto r = reader.read(
        std::span<std::byte>(reinterpret_cast<std::byte*>(first.data() + got), first.size() - got));
    if (!r) {
      if (r.error().kind == core::IoErrorKind::Interrupted) continue;
      return fail(IoError::zip(r.error().message));
    }
    if (*r == 0) {
      eof = true;
      break;
    }
    got += *r;
  }
  first.resize(got);
  const StreamCallback* cb = callback ? &callback : nullptr;
  if (looks_utf16(first)) {
    // UTF-16 parts are rare and small: decode them whole.
    std::string all = std::move(first);
    while (!eof) {
      const std::size_t old = all.size();
      all.resize(old + kReadBlock);
      auto r = reader.read(
          std::span<std::byte>(reinterpret_cast<std::byte*>(all.data() + old), kReadBlock));
      if (!r) {
        if (r.error().kind == core::IoErrorKind::Interrupted) {
          all.resize(old);
          continue;
        }
        return fail(IoError::zip(r.error().message));
      }
      all.resize(old + *r);
      if (*r == 0) eof = true;
    }
    const std::string text = to_utf8(all);
    return run_text(text, stream, cb, notes);
  }
  if (std::string_view(first).starts_with("\xEF\xBB\xBF")) first.erase(0, 3);
  Input in(reader, std::move(first), eof);
  Parser p(in, stream, cb, raw && *raw ? raw : nullptr);
  return p.run(notes);
}

std::string decode_xstring(std::string_view text) {
  if (text.find("_x") == std::string_view::npos) return std::string(text);
  auto unit_at = [&](std::size_t i) -> std::optional<std::uint32_t> {
    if (i + 7 > text.size() || text[i] != '_' || text[i + 1] != 'x' || text[i + 6] != '_')
      return std::nullopt;
    std::uint32_t v = 0;
    const char* b = text.data() + i + 2;
    auto [p, ec] = std::from_chars(b, b + 4, v, 16);
    if (ec != std::errc() || p != b + 4) return std::nullopt;
    return v;
  };
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '_') {
      if (auto u = unit_at(i)) {
        if (*u < 0xD800 || *u > 0xDFFF) {
          core::utf8_append(out, static_cast<char32_t>(*u));
          i += 7;
          continue;
        }
        if (*u <= 0xDBFF) {
          if (auto lo = unit_at(i + 7); lo && *lo >= 0xDC00 && *lo <= 0xDFFF) {
            core::utf8_append(
                out, static_cast<char32_t>(0x10000 + ((*u - 0xD800) << 10) + (*lo - 0xDC00)));
            i += 14;
            continue;
          }
        }
      }
    }
    out += text[i];
    ++i;
  }
  return out;
}

namespace {
std::uint64_t utf16_len(std::string_view s) {
  std::uint64_t n = 0;
  for (std::size_t i = 0; i < s.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(s, i);
    n += c.code > 0xFFFF ? 2 : 1;
    i += c.length ? c.length : 1;
  }
  return n;
}
}  // namespace

Phonetics phonetic_data(const El& item, std::string_view base) {
  Phonetics out;
  const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(utf16_len(base), UINT32_MAX));
  for (const El& c : item.children) {
    if (c.name != "rPh") continue;
    const auto sb = c.attr_u32("sb");
    const auto eb = c.attr_u32("eb");
    if (!sb || !eb) continue;
    const std::uint32_t end = std::min(n, *eb);
    const std::uint32_t start = std::min(n, *sb);
    if (start >= end) continue;
    const El* t = c.child("t");
    if (!t) continue;
    std::string text = decode_xstring(t->text);
    if (text.empty()) continue;
    out.runs.push_back(model::PhoneticRun{start, end, std::move(text)});
  }
  if (const El* pr = item.child("phoneticPr")) {
    model::PhoneticProps props;
    props.font_id = pr->attr_u32("fontId").value_or(0);
    if (auto k = pr->attr("type")) {
      const std::string_view v = trim_unicode(*k);
      if (v == "Hiragana" || v == "noConversion" || v == "halfwidthKatakana" ||
          v == "fullwidthKatakana")
        props.kind = std::string(v);
    }
    if (auto a = pr->attr("alignment")) {
      const std::string_view v = trim_unicode(*a);
      if (v == "left" || v == "center" || v == "noControl" || v == "distributed")
        props.alignment = std::string(v);
    }
    out.props = std::move(props);
  }
  return out;
}

}  // namespace tabrix::xlsx::xml
