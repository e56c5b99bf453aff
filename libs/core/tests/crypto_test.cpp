#include "tabrix/core/crypto.hpp"

// The failure test swaps the generator through OpenSSL's method table, which OpenSSL 3
// still honours but marks as deprecated.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <gtest/gtest.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tabrix::core {
namespace {

std::string hex(std::span<const std::uint8_t> bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::uint8_t b : bytes) {
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

std::span<const std::uint8_t> bytes_of(std::string_view s) {
  return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// --- Digests ------------------------------------------------------------------------------

struct DigestCase {
  DigestKind kind;
  std::string_view input;
  std::string_view expected;
};

TEST(CryptoDigest, KnownAnswers) {
  const DigestCase cases[] = {
      {DigestKind::Sha256, "abc",
       "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {DigestKind::Sha384, "abc",
       "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca1"
       "34c825a7"},
      {DigestKind::Sha512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23"
       "a3feebbd454d4423643ce80e2a9ac94fa54ca49f"},
      {DigestKind::Sha512, "",
       "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2"
       "877eec2f63b931bd47417a81a538327af927da3e"},
  };
  for (const auto& c : cases) {
    auto d = digest(c.kind, bytes_of(c.input));
    ASSERT_TRUE(d) << d.error();
    EXPECT_EQ(d->size(), digest_size(c.kind));
    EXPECT_EQ(hex(*d), c.expected);
  }
}

// A context run again must start from scratch, and pieces fed one after another must digest
// as their concatenation: the iterated password hash relies on both.
TEST(CryptoDigest, ContextRestartsAndConcatenatesPieces) {
  auto d = Digester::make(DigestKind::Sha512);
  ASSERT_TRUE(d) << d.error();
  std::vector<std::uint8_t> out(d->size());
  for (int run = 0; run < 3; ++run) {
    ASSERT_TRUE(d->begin());
    ASSERT_TRUE(d->update(bytes_of("a")));
    ASSERT_TRUE(d->update(bytes_of("")));
    ASSERT_TRUE(d->update(bytes_of("bc")));
    ASSERT_TRUE(d->finish(out));
    EXPECT_EQ(hex(out), hex(*digest(DigestKind::Sha512, bytes_of("abc")))) << run;
  }
  // Moved-from contexts refuse work instead of crashing.
  Digester moved = std::move(*d);
  EXPECT_FALSE(d->begin());
  EXPECT_TRUE(moved.begin());
  std::vector<std::uint8_t> small(10);
  EXPECT_FALSE(moved.finish(small));
}

// --- Random bytes -------------------------------------------------------------------------

TEST(CryptoRandom, FillsWithFreshBytes) {
  std::vector<std::uint8_t> a(32), b(32);
  ASSERT_TRUE(secure_random(a));
  ASSERT_TRUE(secure_random(b));
  EXPECT_NE(a, b);
  EXPECT_NE(a, std::vector<std::uint8_t>(32));
  EXPECT_TRUE(secure_random({}));
}

int g_failing_calls = 0;
int failing_bytes(unsigned char* buf, int num) {
  ++g_failing_calls;
  std::fill_n(buf, num, std::uint8_t{0xAA});  // a generator that leaves junk behind
  return 0;
}
int failing_status() {
  return 0;
}

// A generator that fails is reported; its output is wiped, and nothing else stands in.
TEST(CryptoRandom, GeneratorFailureIsReported) {
  RAND_METHOD failing{};
  failing.bytes = failing_bytes;
  failing.status = failing_status;
  ASSERT_EQ(RAND_set_rand_method(&failing), 1);
  std::vector<std::uint8_t> out(16, 0x11);
  auto r = secure_random(out);
  RAND_set_rand_method(RAND_OpenSSL());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "the secure random source failed");
  EXPECT_EQ(g_failing_calls, 1);
  EXPECT_EQ(out, std::vector<std::uint8_t>(16, 0));
  EXPECT_TRUE(secure_random(out));
}

// --- Wiping and comparing -----------------------------------------------------------------

TEST(CryptoCompare, EqualOnlyForSameLengthAndBytes) {
  const std::vector<std::uint8_t> abc = {1, 2, 3};
  const struct {
    std::vector<std::uint8_t> other;
    bool equal;
  } cases[] = {{{1, 2, 3}, true}, {{1, 2, 4}, false},    {{0, 2, 3}, false},
               {{1, 2}, false},   {{1, 2, 3, 0}, false}, {{}, false}};
  for (const auto& c : cases) EXPECT_EQ(constant_time_equal(abc, c.other), c.equal);
  EXPECT_TRUE(constant_time_equal({}, {}));
}

TEST(CryptoWipe, StringIsClearedAndEmptied) {
  std::string secret(100, 'p');
  const char* data = secret.data();
  secure_wipe(secret);
  EXPECT_TRUE(secret.empty());
  EXPECT_EQ(std::count(data, data + 100, 'p'), 0);
}

// Records every block handed back, with whether it was all zero by then.
struct BlockLog {
  static inline std::vector<bool> wiped;
};
template <class T>
struct RecordingAllocator {
  using value_type = T;
  RecordingAllocator() = default;
  template <class U>
  RecordingAllocator(const RecordingAllocator<U>&) {}
  T* allocate(std::size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, std::size_t n) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(p);
    BlockLog::wiped.push_back(
        std::all_of(bytes, bytes + n * sizeof(T), [](unsigned char b) { return b == 0; }));
    std::allocator<T>().deallocate(p, n);
  }
};

// Growth leaves the old block behind; it must be wiped as well as the last one.
TEST(CryptoWipe, AllocatorWipesEveryBlockItReturns) {
  BlockLog::wiped.clear();
  {
    std::vector<char16_t, WipingAllocator<char16_t, RecordingAllocator<char16_t>>> units;
    for (char16_t c = 1; c < 200; ++c) units.push_back(c);
  }
  ASSERT_GE(BlockLog::wiped.size(), 3u);
  EXPECT_TRUE(
      std::all_of(BlockLog::wiped.begin(), BlockLog::wiped.end(), [](bool w) { return w; }));
}

}  // namespace
}  // namespace tabrix::core
