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

}  // namespace tabrix::numfmt::detail
