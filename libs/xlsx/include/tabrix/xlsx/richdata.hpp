#pragma once
// Rich values: cell pictures and error values with detail, which cells reach through their
// value-metadata index ("vm"). The reader turns the metadata, rich value, structure and
// relationship parts into one list indexed by vm − 1; whatever does not read leaves the
// cells with their scalar fallback and a warning.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/xlsx/error.hpp"
#include "tabrix/xlsx/package.hpp"

namespace tabrix::xlsx {
struct Ctx;
}

namespace tabrix::xlsx::richdata {

// An error value's detail (formula always absent) or a picture shared by every cell
// that shows it.
using RichValue = std::variant<model::RichError, core::Shared<model::CellPicture>>;

inline constexpr std::uint64_t kPartLimit = 16ULL << 20;
inline constexpr std::uint64_t kPictureBudget = 128ULL << 20;
inline constexpr std::size_t kMaxRecords = 100'000;

struct ImageType {
  std::string_view mime;
  std::string_view ext;
};
// PNG or JPEG recognised from the header, within 8192 pixels a side and 16 million pixels.
std::optional<ImageType> image_type(std::span<const std::uint8_t> bytes);

Result<std::vector<std::optional<RichValue>>> read(Ctx& ctx, const std::vector<Rel>& workbook_rels);

}  // namespace tabrix::xlsx::richdata
