#pragma once
// Making and checking protection password hashes (the record itself, `PasswordHash`, and
// its JSON form live with the records that hold it).
//
// Two schemes are checked: the salted, iterated SHA-2 hash of package protection elements
// and the 16-bit legacy hash. New hashes are always iterated SHA-512 with 100,000 rounds and
// a 16-byte salt from the secure random source.
//
// The plain password is never kept: it is taken as a borrowed text, turned into the digest
// input in a buffer that is wiped when released, and nothing derived from it but the
// final digest leaves these functions. Wiping the caller's own copy is the caller's job.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

#include "tabrix/core/crypto.hpp"
#include "tabrix/model/password_min.hpp"

namespace tabrix::model::password {

using model::PasswordHash;

inline constexpr std::uint32_t kNewSpinCount = 100'000;
// Bounds the work a hash read from a file can demand of one check.
inline constexpr std::uint32_t kMaxSpinCount = 10'000'000;
inline constexpr std::size_t kSaltSize = 16;

inline constexpr std::string_view kDamaged = "the stored password hash is damaged";
// The crypto library failed; neither a match nor a mismatch can be reported.
inline constexpr std::string_view kDigestFailed = "the password hash could not be computed";

using Salt = std::array<std::uint8_t, kSaltSize>;

// 16 bytes from OpenSSL's secure random generator; its failure is returned, never
// replaced by a weaker source.
std::expected<Salt, std::string> new_salt();

// Iterated "SHA-512" with 100,000 rounds of `password` with `salt`, which is stored as
// given (base64), whatever its length.
std::expected<PasswordHash, std::string> new_sha512(std::string_view password,
                                                    std::span<const std::uint8_t> salt);

// The hash stored when a password is set: `new_sha512` with a `new_salt`.
std::expected<PasswordHash, std::string> hash_new_password(std::string_view password);

// True when `password` matches, false when it does not. A hash that cannot be checked
// gives, in this order of checks: `kDamaged` (no algorithm named), "the password uses a
// spin count of {}, more than the {} allowed", `kDamaged` (hash or salt not base64),
// "passwords hashed with {} aren't supported" (the name as stored). A legacy hash is
// always checked.
std::expected<bool, std::string> verify(const PasswordHash& stored, std::string_view password);

// The iterated digest: H = D(salt, password as UTF-16LE), then `spin_count` rounds of
// H = D(H, round number as little-endian u32).
std::expected<core::SecureBytes, std::string> iterated(core::DigestKind kind,
                                                       std::string_view password,
                                                       std::span<const std::uint8_t> salt,
                                                       std::uint32_t spin_count);

// The 16-bit legacy hash of `password`'s UTF-16 code units (the empty password gives
// 0xCE4B).
std::uint16_t legacy_hash(std::string_view password);

}  // namespace tabrix::model::password
