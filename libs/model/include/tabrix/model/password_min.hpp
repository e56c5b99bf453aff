#pragma once
// The stored hash of a protection password (never the password itself), as sheets, edit
// ranges and the workbook structure keep it. Hash and salt stay in their base64 text so that
// a value read from a file is written back exactly as it was read.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "tabrix/core/json.hpp"

namespace tabrix::model {

// The 16-bit hash of the legacy scheme.
struct LegacyPasswordHash {
  std::uint16_t value = 0;
  friend bool operator==(const LegacyPasswordHash&, const LegacyPasswordHash&) = default;
};

// The salted, iterated digest.
struct IteratedPasswordHash {
  std::string algorithm;
  std::string hash;
  std::string salt;
  std::uint32_t spin_count = 0;
  friend bool operator==(const IteratedPasswordHash&, const IteratedPasswordHash&) = default;
};

struct PasswordHash {
  using Legacy = LegacyPasswordHash;
  using Iterated = IteratedPasswordHash;

  std::variant<Legacy, Iterated> kind;

  // `password::new_sha512` and `password::verify` (protection.hpp), under the record's name.
  static std::expected<PasswordHash, std::string> new_sha512(std::string_view password,
                                                             std::span<const std::uint8_t> salt);
  std::expected<bool, std::string> verify(std::string_view password) const;

  friend bool operator==(const PasswordHash&, const PasswordHash&) = default;
};

// {"Legacy": 52811} or {"Iterated": {"algorithm": ..., "hash": ..., "salt": ...,
// "spin_count": ...}}; the bare kind name is refused since both kinds carry data.
void json_write(core::JsonWriter& w, const PasswordHash& hash);
core::JsonResult<void> json_read(core::JsonIn& in, PasswordHash& out);

}  // namespace tabrix::model
