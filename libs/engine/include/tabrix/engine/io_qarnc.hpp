#pragma once
// The native document file (".qarnc"): a zip of exactly these entries, each checked by size
// and SHA-256 against a manifest before any of it reaches a document:
//
//   manifest.json        the Manifest, compact JSON                 deflate 6   ≤ 4 MiB
//   document.ndjson      the workbook as the snapshot stream        deflate 6   ≤ 64 MiB
//   conversations.json   the stored AI conversation                 deflate 6   ≤ 16 MiB
//   assets/<sha256>.<ext> one per distinct picture (bytes and ext)  stored      ≤ 64 MiB
//
// The reader trusts nothing in the file: the whole file, the entry count, every declared
// size (summed before anything is inflated), every inflated size (read to the cap plus one
// byte, so a lying header cannot make it inflate more) and the names (exact bytes; anything
// but the four shapes above is refused) are checked first. The manifest is read strictly:
// an unknown or repeated key refuses it. Pictures travel in the stream with empty bytes and
// are matched one to one with the manifest's picture list, each asset hashed once however
// many pictures share it.
//
// The writer never changes the document: pictures are taken out of a copy (sheets shared
// until written), and their bytes go into the archive without being copied. Every size
// limit is inclusive: a value equal to it passes.
//
// Every failure of the package itself reads "QARN DORU document: {}".

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/engine/conversation.hpp"
#include "tabrix/engine/error.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::io::qarnc {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::uint64_t kMaxFile = 67'108'864;
inline constexpr std::uint64_t kMaxManifest = 4'194'304;
inline constexpr std::uint64_t kMaxStream = 67'108'864;
inline constexpr std::uint64_t kMaxAsset = 67'108'864;
inline constexpr std::size_t kMaxImages = 10'000;
inline constexpr std::size_t kMinEntries = 3;
inline constexpr std::size_t kMaxEntries = 3 + kMaxImages;

// One stored entry.
struct Part {
  std::string path;
  std::uint64_t size = 0;
  std::string sha256;

  // "Part size or digest mismatch" unless `bytes` has this size and digest.
  std::expected<void, EngineError> verify(std::span<const std::uint8_t> bytes) const;

  friend bool operator==(const Part&, const Part&) = default;
};

struct ImageRef {
  std::uint64_t sheet = 0;
  std::uint64_t index = 0;
  std::uint32_t id = 0;
  std::string mime;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> pixel_size;
  Part part;

  friend bool operator==(const ImageRef&, const ImageRef&) = default;
};

struct Manifest {
  std::string format = "QARN_DORU";
  std::uint32_t version = 1;
  std::string mode = "normal";
  std::string saved_at;
  Part document;
  Part conversations;
  std::vector<ImageRef> images;
};

void json_write(core::JsonWriter& w, const Part& p);
void json_write(core::JsonWriter& w, const ImageRef& r);
void json_write(core::JsonWriter& w, const Manifest& m);
core::JsonResult<void> json_read(core::JsonIn& in, Part& out);
core::JsonResult<void> json_read(core::JsonIn& in, ImageRef& out);
core::JsonResult<void> json_read(core::JsonIn& in, Manifest& out);

// 64 lowercase hexadecimal digits of the SHA-256 digest.
std::string hash(std::span<const std::uint8_t> bytes);
// "png", "jpg", "gif", "webp", "svg" by exact content type, else "bin".
std::string_view asset_extension(std::string_view mime);
// "assets/" + 64 hex digits (either case) + "." + a known extension, nothing else.
bool is_asset_name(std::string_view name);
// RFC 3339 UTC with the fewest of 0, 3, 6 or 9 fraction digits that hold the time exactly.
std::string rfc3339_utc(std::int64_t seconds, std::uint32_t nanos);

struct Document {
  model::Workbook workbook;
  Conversation conversation;
};

// The encrypted wrapper first (with the password), then the package.
std::expected<Document, EngineError> read_password_input(
    std::string_view name, std::span<const std::uint8_t> bytes,
    const std::optional<std::string>& password);
std::expected<Document, EngineError> read_inner(std::span<const std::uint8_t> bytes);

// What the header of a stream says about its styles and pivots, for the migrations of
// documents written before styles knew their minor font.
struct NativeFieldPresence {
  std::vector<std::pair<std::uint64_t, std::uint32_t>> pivots;  // (sheet index, pivot id)
  bool legacy_fonts = false;
};
std::expected<NativeFieldPresence, EngineError> native_field_presence(std::string_view stream);

// A second attempt without the captured source package when the first fails and no sheet
// needs that package.
std::expected<Bytes, EngineError> write(const model::Workbook& wb, const Conversation& c);
std::expected<Bytes, EngineError> write_snapshot(const model::Workbook& wb, const Conversation& c);

}  // namespace tabrix::engine::io::qarnc
