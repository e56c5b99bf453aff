#pragma once
// A growable byte buffer that lives on the stack for the sizes renderers normally produce,
// so rendering a cell costs no heap allocation; rare long texts spill to the heap.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tabrix::numfmt::detail {

template <std::size_t N>
class SmallBuf {
 public:
  SmallBuf() noexcept = default;
  SmallBuf(const SmallBuf&) = delete;
  SmallBuf& operator=(const SmallBuf&) = delete;

  std::size_t size() const noexcept { return size_; }
  const char* data() const noexcept { return data_; }
  std::string_view view() const noexcept { return {data_, size_}; }
  std::string_view view(std::size_t off, std::size_t len) const noexcept {
    return {data_ + off, len};
  }

  void push(char c) {
    if (size_ == cap_) grow(1);
    data_[size_++] = c;
  }
  void append(const char* p, std::size_t n) {
    if (n > cap_ - size_) grow(n);
    copy_short(data_ + size_, p, n);
    size_ += n;
  }
  void append(std::string_view s) { append(s.data(), s.size()); }
  void repeat(char c, std::size_t n) {
    if (n > cap_ - size_) grow(n);
    std::memset(data_ + size_, c, n);
    size_ += n;
  }
  // Room for n more bytes; the caller writes them and then calls commit.
  char* reserve(std::size_t n) {
    if (n > cap_ - size_) grow(n);
    return data_ + size_;
  }
  void commit(std::size_t n) noexcept { size_ += n; }

  void copy_to(std::string& out) const { out.assign(data_, size_); }

 private:
  // Renderers append many pieces of one to a few bytes: fixed-size copies (which compile to
  // plain moves) beat a call into the library's memcpy for those.
  static void copy_short(char* d, const char* s, std::size_t n) noexcept {
    if (n >= 8) {
      if (n > 16) {
        std::memcpy(d, s, n);
        return;
      }
      std::memcpy(d, s, 8);
      std::memcpy(d + n - 8, s + n - 8, 8);
    } else if (n >= 4) {
      std::memcpy(d, s, 4);
      std::memcpy(d + n - 4, s + n - 4, 4);
    } else if (n >= 2) {
      std::memcpy(d, s, 2);
      std::memcpy(d + n - 2, s + n - 2, 2);
    } else if (n == 1) {
      *d = *s;
    }
  }

  void grow(std::size_t more) {
    std::size_t cap = std::max(cap_ * 2, size_ + more);
    auto fresh = std::make_unique<char[]>(cap);
    std::memcpy(fresh.get(), data_, size_);
    heap_ = std::move(fresh);
    data_ = heap_.get();
    cap_ = cap;
  }

  char inline_[N];
  char* data_ = inline_;
  std::size_t size_ = 0;
  std::size_t cap_ = N;
  std::unique_ptr<char[]> heap_;
};

inline constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Decimal digits of v, zero-padded on the left to `width` digits (longer values are kept).
template <std::size_t N>
[[gnu::noinline]] void put_padded_slow(SmallBuf<N>& buf, std::uint64_t v, std::size_t width) {
  char tmp[20];
  char* const end = tmp + sizeof tmp;
  char* p = end;
  while (v >= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (v % 100), 2);
    v /= 100;
  }
  if (v >= 10) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * v, 2);
  } else {
    *--p = static_cast<char>('0' + v);
  }
  const auto len = static_cast<std::size_t>(end - p);
  if (width > len) buf.repeat('0', width - len);
  buf.append(p, len);
}

template <std::size_t N>
inline void put_padded(SmallBuf<N>& buf, std::uint64_t v, std::size_t width) {
  // Clock and calendar fields: one or two digits, or a four-digit year.
  if (v < 100 && width <= 2) {
    char* out = buf.reserve(2);
    if (v >= 10 || width == 2) {
      std::memcpy(out, kDigitPairs + 2 * v, 2);
      buf.commit(2);
    } else {
      *out = static_cast<char>('0' + v);
      buf.commit(1);
    }
    return;
  }
  if (v >= 1000 && v < 10000 && width <= 4) {
    char* out = buf.reserve(4);
    std::memcpy(out, kDigitPairs + 2 * (v / 100), 2);
    std::memcpy(out + 2, kDigitPairs + 2 * (v % 100), 2);
    buf.commit(4);
    return;
  }
  put_padded_slow(buf, v, width);
}

}  // namespace tabrix::numfmt::detail
