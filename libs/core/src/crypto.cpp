#include "tabrix/core/crypto.hpp"

#include <fmt/format.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <utility>

namespace tabrix::core {

namespace {

const char* openssl_name(DigestKind kind) noexcept {
  switch (kind) {
    case DigestKind::Sha256:
      return "SHA2-256";
    case DigestKind::Sha384:
      return "SHA2-384";
    default:
      return "SHA2-512";
  }
}

const char* display_name(DigestKind kind) noexcept {
  switch (kind) {
    case DigestKind::Sha256:
      return "SHA-256";
    case DigestKind::Sha384:
      return "SHA-384";
    default:
      return "SHA-512";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------
// Digests

std::expected<Digester, std::string> Digester::make(DigestKind kind) {
  // Fetched once: the implicit fetch inside every EVP_DigestInit would cost a lookup per
  // round of an iterated hash.
  EVP_MD* md = EVP_MD_fetch(nullptr, openssl_name(kind), nullptr);
  EVP_MD_CTX* ctx = md ? EVP_MD_CTX_new() : nullptr;
  if (!ctx || static_cast<std::size_t>(EVP_MD_get_size(md)) != digest_size(kind)) {
    EVP_MD_CTX_free(ctx);
    EVP_MD_free(md);
    ERR_clear_error();
    return std::unexpected(fmt::format("the {} digest is not available", display_name(kind)));
  }
  return Digester(kind, ctx, md);
}

Digester::Digester(Digester&& o) noexcept
    : kind_(o.kind_), ctx_(std::exchange(o.ctx_, nullptr)), md_(std::exchange(o.md_, nullptr)) {}

Digester& Digester::operator=(Digester&& o) noexcept {
  if (this != &o) {
    release();
    kind_ = o.kind_;
    ctx_ = std::exchange(o.ctx_, nullptr);
    md_ = std::exchange(o.md_, nullptr);
  }
  return *this;
}

Digester::~Digester() {
  release();
}

void Digester::release() noexcept {
  // Freeing the context clears the intermediate state it held.
  EVP_MD_CTX_free(ctx_);
  EVP_MD_free(md_);
  ctx_ = nullptr;
  md_ = nullptr;
}

bool Digester::begin() noexcept {
  if (ctx_ && EVP_DigestInit_ex2(ctx_, md_, nullptr) == 1) return true;
  ERR_clear_error();
  return false;
}

bool Digester::update(std::span<const std::uint8_t> bytes) noexcept {
  if (ctx_ && EVP_DigestUpdate(ctx_, bytes.data(), bytes.size()) == 1) return true;
  ERR_clear_error();
  return false;
}

bool Digester::finish(std::span<std::uint8_t> out) noexcept {
  if (ctx_ && out.size() >= size() && EVP_DigestFinal_ex(ctx_, out.data(), nullptr) == 1)
    return true;
  ERR_clear_error();
  return false;
}

std::expected<std::vector<std::uint8_t>, std::string> digest(DigestKind kind,
                                                             std::span<const std::uint8_t> bytes) {
  auto d = Digester::make(kind);
  if (!d) return std::unexpected(std::move(d.error()));
  std::vector<std::uint8_t> out(d->size());
  if (!d->begin() || !d->update(bytes) || !d->finish(out))
    return std::unexpected(fmt::format("the {} digest could not be computed", display_name(kind)));
  return out;
}

// ---------------------------------------------------------------------------------------
// Random bytes

std::expected<void, std::string> secure_random(std::span<std::uint8_t> out) {
  std::span<std::uint8_t> rest = out;
  while (!rest.empty()) {
    const std::size_t n = rest.size() < INT_MAX ? rest.size() : INT_MAX;
    if (RAND_bytes(rest.data(), static_cast<int>(n)) != 1) {
      // Whatever the generator left behind is not random enough to be used by mistake.
      secure_wipe(out.data(), out.size());
      ERR_clear_error();
      return std::unexpected(std::string("the secure random source failed"));
    }
    rest = rest.subspan(n);
  }
  return {};
}

// ---------------------------------------------------------------------------------------
// Wiping and comparing

void secure_wipe(void* data, std::size_t size) noexcept {
  if (data && size) OPENSSL_cleanse(data, size);
}

void secure_wipe(std::string& text) noexcept {
  // The whole capacity: characters beyond the current size may be left over from before.
  if (text.capacity()) OPENSSL_cleanse(text.data(), text.capacity());
  text.clear();
}

bool constant_time_equal(std::span<const std::uint8_t> a,
                         std::span<const std::uint8_t> b) noexcept {
  if (a.size() != b.size()) return false;
  if (a.empty()) return true;
  return CRYPTO_memcmp(a.data(), b.data(), a.size()) == 0;
}

}  // namespace tabrix::core
