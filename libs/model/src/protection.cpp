#include "tabrix/model/protection.hpp"

#include <fmt/format.h>

#include <optional>
#include <utility>
#include <vector>

#include "tabrix/core/ascii.hpp"
#include "tabrix/core/utf8.hpp"
#include "tabrix/model/base64.hpp"

namespace tabrix::model::password {

namespace {

using core::DigestKind;
using core::SecureBytes;

using SecureUnits = std::vector<char16_t, core::WipingAllocator<char16_t>>;

// Calls `unit` with each UTF-16 code unit of the text in order: characters beyond the Basic
// Multilingual Plane as their surrogate pair, and a byte that starts no UTF-8 character as
// U+FFFD, so every text has a hash.
template <class F>
void for_each_unit(std::string_view text, F&& unit) {
  for (std::size_t i = 0; i < text.size();) {
    const core::Utf8Char c = core::utf8_decode_lenient(text, i);
    i += c.length;
    if (c.code < 0x10000) {
      unit(static_cast<char16_t>(c.code));
    } else {
      const char32_t v = c.code - 0x10000;
      unit(static_cast<char16_t>(0xD800 + (v >> 10)));
      unit(static_cast<char16_t>(0xDC00 + (v & 0x3FF)));
    }
  }
}

std::optional<DigestKind> digest_named(std::string_view stored) {
  std::string name(stored);
  for (char& c : name) c = c == '_' ? '-' : core::ascii_upper(c);
  if (name == "SHA-512") return DigestKind::Sha512;
  if (name == "SHA-384") return DigestKind::Sha384;
  if (name == "SHA-256") return DigestKind::Sha256;
  return std::nullopt;
}

std::unexpected<std::string> failure(std::string_view message) {
  return std::unexpected(std::string(message));
}

}  // namespace

std::expected<core::SecureBytes, std::string> iterated(DigestKind kind, std::string_view password,
                                                       std::span<const std::uint8_t> salt,
                                                       std::uint32_t spin_count) {
  auto digester = core::Digester::make(kind);
  if (!digester) return failure(kDigestFailed);
  const std::size_t n = digester->size();

  // Salt, then the password as UTF-16LE. Each UTF-8 byte gives at most two bytes, so the
  // buffer never grows, and it is wiped when released.
  SecureBytes input;
  input.reserve(salt.size() + 2 * password.size());
  input.insert(input.end(), salt.begin(), salt.end());
  for_each_unit(password, [&input](char16_t u) {
    input.push_back(static_cast<std::uint8_t>(u & 0xFF));
    input.push_back(static_cast<std::uint8_t>(u >> 8));
  });

  // The digest and the round number after it, digested in place round after round.
  std::array<std::uint8_t, core::kMaxDigestSize + 4> h{};
  const std::span<std::uint8_t> round(h.data(), n + 4);
  bool ok = digester->begin() && digester->update(input) && digester->finish(h);
  for (std::uint32_t i = 0; ok && i < spin_count; ++i) {
    h[n] = static_cast<std::uint8_t>(i);
    h[n + 1] = static_cast<std::uint8_t>(i >> 8);
    h[n + 2] = static_cast<std::uint8_t>(i >> 16);
    h[n + 3] = static_cast<std::uint8_t>(i >> 24);
    ok = digester->begin() && digester->update(round) && digester->finish(h);
  }
  SecureBytes out;
  if (ok) out.assign(h.begin(), h.begin() + static_cast<std::ptrdiff_t>(n));
  core::secure_wipe(h.data(), h.size());
  if (!ok) return failure(kDigestFailed);
  return out;
}

std::uint16_t legacy_hash(std::string_view password) {
  SecureUnits units;
  units.reserve(password.size());
  for_each_unit(password, [&units](char16_t u) { units.push_back(u); });
  const auto rotate = [](unsigned h) { return ((h >> 14) & 0x0001u) | ((h << 1) & 0x7FFFu); };
  unsigned h = 0;
  for (auto it = units.rbegin(); it != units.rend(); ++it) h = rotate(h) ^ *it;
  h = rotate(h);
  h ^= static_cast<unsigned>(units.size() & 0xFFFF) ^ 0xCE4Bu;
  return static_cast<std::uint16_t>(h);
}

std::expected<Salt, std::string> new_salt() {
  Salt salt{};
  if (auto r = core::secure_random(salt); !r) return std::unexpected(std::move(r.error()));
  return salt;
}

std::expected<PasswordHash, std::string> new_sha512(std::string_view password,
                                                    std::span<const std::uint8_t> salt) {
  auto digest = iterated(DigestKind::Sha512, password, salt, kNewSpinCount);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return PasswordHash{
      PasswordHash::Iterated{"SHA-512", b64::encode(*digest), b64::encode(salt), kNewSpinCount}};
}

std::expected<PasswordHash, std::string> hash_new_password(std::string_view password) {
  auto salt = new_salt();
  if (!salt) return std::unexpected(std::move(salt.error()));
  return new_sha512(password, *salt);
}

std::expected<bool, std::string> verify(const PasswordHash& stored, std::string_view password) {
  if (const auto* legacy = std::get_if<PasswordHash::Legacy>(&stored.kind))
    return legacy_hash(password) == legacy->value;

  const auto& it = std::get<PasswordHash::Iterated>(stored.kind);
  if (it.algorithm.empty()) return failure(kDamaged);
  if (it.spin_count > kMaxSpinCount)
    return std::unexpected(
        fmt::format("the password uses a spin count of {}, more than the {} allowed", it.spin_count,
                    kMaxSpinCount));
  const std::optional<Bytes> hash = b64::decode(it.hash);
  if (!hash) return failure(kDamaged);
  const std::optional<Bytes> salt = b64::decode(it.salt);
  if (!salt) return failure(kDamaged);
  const std::optional<DigestKind> kind = digest_named(it.algorithm);
  if (!kind)
    return std::unexpected(fmt::format("passwords hashed with {} aren't supported", it.algorithm));

  auto digest = iterated(*kind, password, *salt, it.spin_count);
  if (!digest) return std::unexpected(std::move(digest.error()));
  return core::constant_time_equal(*digest, *hash);
}

}  // namespace tabrix::model::password

namespace tabrix::model {

std::expected<PasswordHash, std::string> PasswordHash::new_sha512(
    std::string_view password, std::span<const std::uint8_t> salt) {
  return password::new_sha512(password, salt);
}

std::expected<bool, std::string> PasswordHash::verify(std::string_view password) const {
  return password::verify(*this, password);
}

}  // namespace tabrix::model
