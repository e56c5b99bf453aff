#pragma once
// External-data functions (WEBSERVICE, IMAGE, TRANSLATE, DETECTLANGUAGE, STOCKHISTORY)
// answer from the workbook's cache only: calculation never fetches anything. Each call is
// reduced to a canonical request without credentials; a request with no cached answer
// shows #BLOCKED! until a refresh command fetches it. The scan below lists the requests a
// workbook's formulas make, for that later fetch.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/date.hpp"
#include "tabrix/core/value.hpp"
#include "tabrix/model/external_cache.hpp"

namespace tabrix::model {
struct Workbook;
}

namespace tabrix::calc::external {

// Whether the name is one of the five external functions (exactly, upper case).
bool handles(std::string_view name) noexcept;

// The canonical request of one call with scalar arguments, or the error the call shows.
std::expected<model::ExternalRequest, core::CellError> normalize(std::string_view name,
                                                                 std::span<const core::Value> args,
                                                                 std::string_view default_language,
                                                                 core::DateSystem system);

// An IMAGE request's sizing, for the code that stores fetched pictures.
model::ImageOptions image_options(std::span<const core::Value> args);

// One formula cell's use of one request.
struct RequestUse {
  model::ExternalRequest request;
  std::size_t sheet = 0;
  std::uint32_t row = 0;
  std::uint32_t col = 0;
};

// Only formula cells of `sheet` inside `range` when `on`.
struct ScanFilter {
  bool on = false;
  std::size_t sheet = 0;
  core::RangeRef range;
};

enum class ScanMode : std::uint8_t {
  Inspect,  // every formula
  Publish,  // external formulas whose stored result is their recorded rich error
  Import,   // external formulas that hold a cached result from another program
};

inline constexpr std::size_t kMaxScannedFormulas = 10'000;
inline constexpr std::size_t kMaxUses = 256;
inline constexpr std::string_view kTooManyFormulas =
    "External inspection exceeds 10000 formulas; select a smaller range";
inline constexpr std::string_view kTooManyRequests =
    "External refresh exceeds 256 requests; select a smaller range";

// The requests the scanned formulas make, evaluated over stored values with a fixed random
// number; or one of the two messages above.
std::expected<std::vector<RequestUse>, std::string> scan_requests(const model::Workbook& wb,
                                                                  const ScanFilter& filter,
                                                                  ScanMode mode);

// When a file from another program is read: the last results it stored with its external
// formulas (the texts of TRANSLATE, WEBSERVICE and DETECTLANGUAGE cells, the pictures of
// IMAGE cells) become entries of the workbook's cache, so those formulas keep showing them
// instead of #BLOCKED!. Only a cell whose own call is its one request is taken, and nothing
// the cache answers already. All or nothing: the number of entries made, or the first
// refusal of the scan or the cache with the cache left as it was.
std::expected<std::size_t, std::string> adopt_native_images(model::Workbook& wb);

}  // namespace tabrix::calc::external
