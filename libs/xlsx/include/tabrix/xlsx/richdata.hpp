#pragma once
// Rich values: cell pictures and error values with detail, which cells reach through their
// value-metadata index ("vm"). The reader turns the metadata, rich value, structure and
// relationship parts into one list indexed by vm − 1; whatever does not read leaves the
// cells with their scalar fallback and a warning.

#include <cstdint>
#include <map>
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
namespace write {
class Out;
class Rels;
}  // namespace write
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

// The rich values a save collects, each asked for by the cells that show it. Index n (from
// 1) is the cell's value-metadata number. Pictures are keyed by the shared object and how
// the cell came by it, so one picture in many cells is one record and one image part;
// error details are keyed by value.
class ValuesOut {
 public:
  // The file's error type of a kind: the five the format knows, #CALC! for the rest.
  static std::int32_t error_type(core::CellError kind) noexcept;

  // 0 (never a valid index) once 100,000 values are held; the save then fails.
  std::uint32_t error_index(core::CellError kind, const model::RichError* detail);
  std::uint32_t picture_index(const core::Shared<model::CellPicture>& picture,
                              std::uint8_t calc_origin);

  bool empty() const noexcept { return values_.empty(); }
  std::size_t size() const noexcept { return values_.size(); }
  bool full() const noexcept { return full_; }
  const std::vector<RichValue>& values() const noexcept { return values_; }
  std::uint8_t calc_origin(std::size_t position) const noexcept;

 private:
  struct ErrorKey {
    std::int32_t kind;
    std::optional<std::int32_t> subtype;
    std::optional<std::pair<std::int32_t, std::int32_t>> offset;
    friend auto operator<=>(const ErrorKey&, const ErrorKey&) = default;
  };
  bool at_limit();

  std::vector<RichValue> values_;
  std::map<std::pair<const void*, std::uint8_t>, std::uint32_t> pictures_;
  std::map<std::uint32_t, std::uint8_t> origins_;
  std::map<ErrorKey, std::uint32_t> errors_;
  bool full_ = false;
};

// The metadata, rich value, structure and relationship parts and the image parts of the
// collected values (taken out of `out`), with their workbook relationships.
Result<void> write(write::Out& out, write::Rels& workbook_rels);

}  // namespace tabrix::xlsx::richdata
