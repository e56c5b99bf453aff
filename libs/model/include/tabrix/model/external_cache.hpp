#pragma once
// The workbook's cache of external data: the results that the web functions (WEBSERVICE,
// IMAGE, TRANSLATE, DETECTLANGUAGE, STOCKHISTORY) give, stored by request. Calculation
// only looks results up here and never reaches the network; the cache is filled by
// explicit commands and by adopting the pictures of IMAGE cells in opened files.
//
// The records hold anything; the checks hold the cache to its limits. `ExternalData::put`
// is the one change that keeps them: it builds the changed cache aside, checks it whole and
// installs it only when it passes.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/core/shared.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/workbook_min.hpp"

namespace tabrix::model {

namespace external {

inline constexpr std::size_t kMaxEntries = 1024;
inline constexpr std::uint64_t kMaxTotalBytes = 33'554'432;  // 32 MiB
inline constexpr std::size_t kMaxArguments = 12;
inline constexpr std::size_t kMaxTextChars = 32'767;
inline constexpr std::size_t kMaxProviderBytes = 1024;
inline constexpr std::size_t kMaxArrayValues = 100'000;
inline constexpr std::size_t kMaxPictureBytes = 8'388'608;
inline constexpr std::uint32_t kMaxPictureSide = 32'768;

// The measure of one scalar in the size limits: 16 for a finite number, a boolean, an
// error or empty; a text its UTF-8 bytes (at most 32,767 characters). Fails with
// "Non-finite external value", "External text exceeds the cell limit" or "Nested external
// arrays are unsupported".
std::expected<std::uint64_t, std::string> scalar_bytes(const core::Value& value);

// 2 to 35 bytes of ASCII letters (either case) and "-", with no "-" at either end and no
// "--" inside.
bool language_code(std::string_view text) noexcept;

}  // namespace external

// The identity of a call: the function name in upper case and its evaluated arguments.
// Equal when the names are equal byte for byte and the arguments pairwise by exact value
// equality (case matters, a NaN equals nothing): not the worksheet comparison.
struct ExternalRequest {
  std::string function;
  std::vector<core::Value> arguments;

  // The request's byte size, or "Invalid external function request" (unknown name, no
  // argument or more than 12) or the first argument's `scalar_bytes` failure.
  std::expected<std::uint64_t, std::string> validate() const;

  friend bool operator==(const ExternalRequest&, const ExternalRequest&) = default;
};

// A picture that an IMAGE request returned.
struct ExternalImage {
  core::Shared<CellPicture> picture;  // never empty in a valid entry
  ImageOptions options;               // the sizing the call asked for; the picture's own

  // By content: two handles of equal pictures are equal, whether or not they share.
  friend bool operator==(const ExternalImage& a, const ExternalImage& b);
};

struct ExternalEntry {
  ExternalRequest request;
  core::Value value;  // a scalar or an array of scalars; #VALUE! with a picture
  std::optional<ExternalImage> image;
  std::string provider;  // where the data came from; at most 1,024 bytes, no controls

  // The entry's byte size, or the first broken rule: the request's, then "Invalid
  // external source description", "External result array exceeds its limits" or the
  // value's `scalar_bytes` failure, then "Invalid cached IMAGE result".
  std::expected<std::uint64_t, std::string> validate() const;

  friend bool operator==(const ExternalEntry&, const ExternalEntry&) = default;
};

struct ExternalData {
  // TRANSLATE's target when a formula names none.
  std::string default_language = "en";
  // In the order their requests were first stored.
  std::vector<ExternalEntry> entries;

  // "External cache or default language exceeds its limits" (more than 1,024 entries, a
  // default language that is no language code), then per entry in order its own check,
  // "External cache exceeds 32 MiB" as soon as the running total passes 33,554,432 bytes,
  // and "Duplicate external cache request".
  std::expected<void, std::string> validate() const;

  // Stores `entry`, replacing in place the first entry with an equal request or appending
  // it. All or nothing: on failure the cache is unchanged and the entry dropped.
  std::expected<void, std::string> put(ExternalEntry entry);

  friend bool operator==(const ExternalData&, const ExternalData&) = default;
};

// Every key always written, in field order (an absent image as null). Readers take any key
// order, skip unknown keys and accept the positional form; only the cache's may stop
// early ("default_language" then "en", "entries" then none). Reading checks nothing.
void json_write(core::JsonWriter& w, const ExternalRequest& request);
void json_write(core::JsonWriter& w, const ExternalImage& image);
void json_write(core::JsonWriter& w, const ExternalEntry& entry);
void json_write(core::JsonWriter& w, const ExternalData& data);
core::JsonResult<void> json_read(core::JsonIn& in, ExternalRequest& out);
core::JsonResult<void> json_read(core::JsonIn& in, ExternalImage& out);
core::JsonResult<void> json_read(core::JsonIn& in, ExternalEntry& out);
core::JsonResult<void> json_read(core::JsonIn& in, ExternalData& out);

// The same content as document trees (members in ascending name order).
core::JsonResult<void> to_json_tree(const ExternalRequest& request, nlohmann::json& out);
core::JsonResult<void> to_json_tree(const ExternalEntry& entry, nlohmann::json& out);
core::JsonResult<void> to_json_tree(const ExternalData& data, nlohmann::json& out);

}  // namespace tabrix::model
