#pragma once
// A growable byte buffer that lives on the stack for the sizes renderers normally produce,
// so rendering a cell costs no heap allocation; rare long texts spill to the heap.

#include <algorithm>
#include <cstddef>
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
    std::memcpy(data_ + size_, p, n);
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

// Decimal digits of v, zero-padded on the left to `width` digits (longer values are kept).
template <std::size_t N>
void put_padded(SmallBuf<N>& buf, std::uint64_t v, std::size_t width) {
  char tmp[20];
  char* end = tmp + sizeof tmp;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  auto len = static_cast<std::size_t>(end - p);
  if (width > len) buf.repeat('0', width - len);
  buf.append(p, len);
}

}  // namespace tabrix::numfmt::detail
