#pragma once
// What every fuzz target shares: the entry point libFuzzer calls, a check that stops the run
// with the input's story on the error stream, and a reader that carves typed fields out of
// the fuzzer's bytes.
//
// A failed check aborts, which libFuzzer records as a crash (and saves the input), and which
// fails the replay test of the normal build.

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace tabrix::fuzz {

[[noreturn]] inline void fail(const char* check, std::string_view detail, const char* file,
                              int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, check);
  if (!detail.empty())
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// Bytes shown escaped, for failure messages: texts from the fuzzer are rarely printable.
inline std::string escaped(std::string_view s, std::size_t limit = 400) {
  std::string out;
  for (std::size_t i = 0; i < s.size() && i < limit; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      static constexpr char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  if (s.size() > limit) out += "...";
  return out;
}

// Takes typed fields off the front of the input; once the bytes run out every field reads
// as zero, so any input is a valid sequence of fields.
class Bytes {
 public:
  Bytes(const std::uint8_t* data, std::size_t size) noexcept
      : p_(reinterpret_cast<const char*>(data)), n_(size) {}

  bool empty() const noexcept { return n_ == 0; }
  std::size_t size() const noexcept { return n_; }

  std::uint8_t byte() noexcept {
    if (n_ == 0) return 0;
    --n_;
    return static_cast<std::uint8_t>(*p_++);
  }
  std::uint64_t u64() noexcept {
    std::uint64_t v = 0;
    for (int i = 0; i < 8; ++i) v = (v << 8) | byte();
    return v;
  }
  double raw_double() noexcept { return std::bit_cast<double>(u64()); }
  // Up to `max` bytes, the count taken from the next byte.
  std::string_view text(std::size_t max) noexcept {
    return take(std::min<std::size_t>(byte(), max));
  }
  // Up to the next `stop` byte (dropped) or the end.
  std::string_view until(char stop) noexcept {
    const void* hit = n_ ? std::memchr(p_, stop, n_) : nullptr;
    if (!hit) return rest();
    const auto k = static_cast<std::size_t>(static_cast<const char*>(hit) - p_);
    std::string_view s(p_, k);
    p_ += k + 1;
    n_ -= k + 1;
    return s;
  }
  std::string_view take(std::size_t k) noexcept {
    k = std::min(k, n_);
    std::string_view s(p_, k);
    p_ += k;
    n_ -= k;
    return s;
  }
  std::string_view rest() noexcept { return take(n_); }

 private:
  const char* p_;
  std::size_t n_;
};

}  // namespace tabrix::fuzz

#define FUZZ_CHECK(cond, detail)                                            \
  do {                                                                      \
    if (!(cond)) ::tabrix::fuzz::fail(#cond, (detail), __FILE__, __LINE__); \
  } while (0)
