#pragma once
// What the document layer needs of package encryption. The compound-file library that
// reads and writes encrypted packages is not part of this program yet, so no scheme can be
// opened or written: every call refuses, and the refusal says it is not supported yet.

#include <expected>
#include <span>
#include <string_view>

#include "tabrix/engine/io.hpp"

namespace tabrix::engine::io::crypto {

inline std::expected<void, DecryptError> check_encryption(std::span<const std::uint8_t>) {
  return std::unexpected(DecryptError{DecryptError::Kind::Unsupported, "password"});
}

inline std::expected<Bytes, DecryptError> decrypt(std::span<const std::uint8_t>, std::string_view) {
  return std::unexpected(DecryptError{DecryptError::Kind::Unsupported, "password"});
}

inline constexpr std::string_view kEncryptNotYet =
    "Saving with a password is not supported yet. Remove the password (File > Info > Encrypt "
    "with Password) to save without encryption.";

}  // namespace tabrix::engine::io::crypto
