#pragma once
// Byte strings inside JSON records (picture files, the macro project, a kept source package)
// travel as standard base64 text: the RFC 4648 alphabet with "+" and "/", "=" padding, no
// line breaks when written.
//
// Decoding is lenient where writers commonly differ and strict everywhere else: white space
// (tab, line feed, form feed, carriage return, space) and "=" are skipped wherever they
// stand, bits left over at the end are dropped, and the length need not be a multiple of
// four; any other character outside the alphabet (the URL-safe "-" and "_" included) makes
// the text not base64.
//
// Three field forms share the codec:
//   required: bytes, written as a base64 string;
//   shared:   one shared block of bytes, written as a base64 string;
//   optional: a shared block or none, written as a base64 string or null.
// A field whose text does not decode fails the record with "invalid base64".

#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {

using Bytes = std::vector<std::uint8_t>;
// Decoded once, then shared by every copy of the record that holds it.
using SharedBytes = core::Shared<Bytes>;

namespace b64 {

inline constexpr std::string_view kInvalid = "invalid base64";

// 4 × ceil(n / 3) characters; no bytes give the empty text.
std::string encode(std::span<const std::uint8_t> bytes);
// The bytes, or none when a character outside the alphabet (other than white space and
// "=") occurs.
std::optional<Bytes> decode(std::string_view text);

// --- Required form ------------------------------------------------------------------------

void serialize(core::JsonWriter& w, std::span<const std::uint8_t> bytes);
// A JSON string of base64 text; another kind fails as an invalid type (expected "a string"),
// text that does not decode with "invalid base64".
JsonResult<Bytes> deserialize(JsonIn& in);
// The same from an already parsed value.
JsonResult<Bytes> deserialize(const nlohmann::json& value);

// A record field of this form (a reading hook for `read_record`).
inline auto field(std::string_view key, Bytes& dest, Presence presence = Presence::Required) {
  return field_with(key, presence, [&dest](JsonIn& in) -> JsonResult<void> {
    auto bytes = deserialize(in);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    dest = std::move(*bytes);
    return {};
  });
}

// --- Shared form --------------------------------------------------------------------------

namespace shared {

void serialize(core::JsonWriter& w, const SharedBytes& bytes);
// A new block with one holder.
JsonResult<SharedBytes> deserialize(JsonIn& in);

inline auto field(std::string_view key, SharedBytes& dest, Presence presence = Presence::Required) {
  return field_with(key, presence, [&dest](JsonIn& in) -> JsonResult<void> {
    auto bytes = deserialize(in);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    dest = std::move(*bytes);
    return {};
  });
}

}  // namespace shared

// --- Optional form ------------------------------------------------------------------------
// None is the empty handle.

namespace opt {

// null for none.
void serialize(core::JsonWriter& w, const SharedBytes& bytes);
// null gives none; a string as the shared form.
JsonResult<SharedBytes> deserialize(JsonIn& in);

// Absent and null both give none, in the object form; the positional form needs the element.
inline auto field(std::string_view key, SharedBytes& dest) {
  return field_with(key, Presence::Optional, [&dest](JsonIn& in) -> JsonResult<void> {
    auto bytes = deserialize(in);
    if (!bytes) return std::unexpected(std::move(bytes.error()));
    dest = std::move(*bytes);
    return {};
  });
}

}  // namespace opt

}  // namespace b64
}  // namespace tabrix::model
