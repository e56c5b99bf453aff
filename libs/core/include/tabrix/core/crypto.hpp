#pragma once
// The few cryptographic primitives the model needs, kept here so that only this library
// links OpenSSL: SHA-2 digests through one reusable context, bytes from the secure random
// source, wiping of memory that held a secret, and a comparison whose time does not depend
// on where two byte strings first differ.
//
// Failures of the crypto library (a provider that cannot be loaded, memory exhausted) are
// reported as texts, never hidden behind a weaker substitute.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

// OpenSSL's own types, declared so that this header need not include OpenSSL.
struct evp_md_ctx_st;
struct evp_md_st;

namespace tabrix::core {

enum class DigestKind : std::uint8_t { Sha256, Sha384, Sha512 };

inline constexpr std::size_t kMaxDigestSize = 64;

constexpr std::size_t digest_size(DigestKind kind) noexcept {
  switch (kind) {
    case DigestKind::Sha256:
      return 32;
    case DigestKind::Sha384:
      return 48;
    default:
      return 64;
  }
}

// One digest context, set up once and run any number of times without allocating: each
// `begin` starts a new digest, `update` feeds it, `finish` writes it out. Iterated password
// hashes run a hundred thousand digests through one of these.
class Digester {
 public:
  // Fails with "the {} digest is not available" when the crypto library cannot provide it.
  static std::expected<Digester, std::string> make(DigestKind kind);

  Digester(Digester&& o) noexcept;
  Digester& operator=(Digester&& o) noexcept;
  Digester(const Digester&) = delete;
  Digester& operator=(const Digester&) = delete;
  // Frees the context, which clears the digest state it held.
  ~Digester();

  DigestKind kind() const noexcept { return kind_; }
  std::size_t size() const noexcept { return digest_size(kind_); }

  // Each returns false when the crypto library fails; the digest is then unusable until
  // the next `begin`.
  bool begin() noexcept;
  bool update(std::span<const std::uint8_t> bytes) noexcept;
  // `out` must hold at least `size()` bytes; exactly that many are written.
  bool finish(std::span<std::uint8_t> out) noexcept;

 private:
  Digester(DigestKind kind, evp_md_ctx_st* ctx, evp_md_st* md) noexcept
      : kind_(kind), ctx_(ctx), md_(md) {}
  void release() noexcept;

  DigestKind kind_;
  evp_md_ctx_st* ctx_ = nullptr;
  evp_md_st* md_ = nullptr;
};

// The digest of `bytes`, `digest_size(kind)` bytes long.
std::expected<std::vector<std::uint8_t>, std::string> digest(DigestKind kind,
                                                             std::span<const std::uint8_t> bytes);

// Fills `out` from OpenSSL's secure random generator. Fails with "the secure random
// source failed" and leaves `out` wiped when the generator cannot deliver.
std::expected<void, std::string> secure_random(std::span<std::uint8_t> out);

// Overwrites memory in a way the compiler may not drop as a dead store.
void secure_wipe(void* data, std::size_t size) noexcept;
// Wipes the text's characters and empties it.
void secure_wipe(std::string& text) noexcept;

// True when both hold the same bytes. For equal lengths the time taken does not depend on
// the contents, so a stored hash cannot be probed byte by byte.
bool constant_time_equal(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b) noexcept;

// An allocator that wipes every block before giving it back, including the old block a
// growing vector leaves behind, so a container of secret bytes leaves no copy in freed
// memory. `Upstream` does the allocating.
template <class T, class Upstream = std::allocator<T>>
class WipingAllocator {
 public:
  using value_type = T;
  template <class U>
  struct rebind {
    using other =
        WipingAllocator<U, typename std::allocator_traits<Upstream>::template rebind_alloc<U>>;
  };

  WipingAllocator() noexcept = default;
  template <class U, class V>
  WipingAllocator(const WipingAllocator<U, V>&) noexcept {}  // NOLINT: allocator conversion

  T* allocate(std::size_t n) { return Upstream().allocate(n); }
  void deallocate(T* p, std::size_t n) noexcept {
    secure_wipe(p, n * sizeof(T));
    Upstream().deallocate(p, n);
  }

  template <class U, class V>
  friend bool operator==(const WipingAllocator&, const WipingAllocator<U, V>&) noexcept {
    return true;
  }
};

// Bytes that are (or are derived from) a secret.
using SecureBytes = std::vector<std::uint8_t, WipingAllocator<std::uint8_t>>;

}  // namespace tabrix::core
