// Checking a protection password: 100,000 rounds of SHA-512 through the model's check,
// beside the same rounds written directly against OpenSSL with one reused context. The
// check should run at least 0.9 times as fast as the raw loop.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <string>

#include "tabrix/model/base64.hpp"
#include "tabrix/model/protection.hpp"

using namespace tabrix::model;

namespace {

constexpr std::uint32_t kRounds = 100'000;

Bytes salt() {
  Bytes s(16);
  for (std::size_t i = 0; i < s.size(); ++i) s[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return s;
}

// The reference: the same digest input and rounds, one EVP context, no allocation per round.
void BM_RawEvpSha512Rounds(benchmark::State& state) {
  const Bytes s = salt();
  const std::u16string password = u"correct horse";
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  EVP_MD* md = EVP_MD_fetch(nullptr, "SHA2-512", nullptr);
  std::array<std::uint8_t, 68> h{};
  for (auto _ : state) {
    EVP_DigestInit_ex2(ctx, md, nullptr);
    EVP_DigestUpdate(ctx, s.data(), s.size());
    for (char16_t u : password) {
      const std::uint8_t le[2] = {static_cast<std::uint8_t>(u & 0xFF),
                                  static_cast<std::uint8_t>(u >> 8)};
      EVP_DigestUpdate(ctx, le, 2);
    }
    EVP_DigestFinal_ex(ctx, h.data(), nullptr);
    for (std::uint32_t i = 0; i < kRounds; ++i) {
      h[64] = static_cast<std::uint8_t>(i);
      h[65] = static_cast<std::uint8_t>(i >> 8);
      h[66] = static_cast<std::uint8_t>(i >> 16);
      h[67] = static_cast<std::uint8_t>(i >> 24);
      EVP_DigestInit_ex2(ctx, md, nullptr);
      EVP_DigestUpdate(ctx, h.data(), h.size());
      EVP_DigestFinal_ex(ctx, h.data(), nullptr);
    }
    benchmark::DoNotOptimize(h);
  }
  EVP_MD_free(md);
  EVP_MD_CTX_free(ctx);
}
BENCHMARK(BM_RawEvpSha512Rounds)->Unit(benchmark::kMillisecond);

// One whole check of a stored hash: decoding, the digest and the comparison.
void BM_PasswordVerify(benchmark::State& state) {
  const auto stored = password::new_sha512("correct horse", salt());
  if (!stored) {
    state.SkipWithError(stored.error().c_str());
    return;
  }
  for (auto _ : state) {
    auto ok = password::verify(*stored, "correct horse");
    if (!ok || !*ok) state.SkipWithError("the check failed");
    benchmark::DoNotOptimize(ok);
  }
}
BENCHMARK(BM_PasswordVerify)->Unit(benchmark::kMillisecond);

}  // namespace
