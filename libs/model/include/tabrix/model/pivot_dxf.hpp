#pragma once
// The differential formats of a styles part as PivotTable area formats see them: one entry
// per `dxf` element of the part's `dxfs` list, at the element's position, each carrying the
// element's kept XML text with a copy of what was read from it. While a format's style and
// fields still equal those of its original, the styles writer can write the kept text back
// byte for byte instead of rebuilding the element.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/shared.hpp"
#include "tabrix/model/style.hpp"

namespace tabrix::model {

namespace report_style {

// What a differential format looked like when it was read: its XML text (shared with the
// kept-text map, never copied) and the style and fields read from it. Made once, never
// changed.
struct OriginalDxf {
  core::Shared<std::string> xml;
  Style style;
  std::vector<std::string> fields;

  friend bool operator==(const OriginalDxf& a, const OriginalDxf& b) noexcept;
};

// Properties a format states, at most this many.
inline constexpr std::size_t kMaxDxfFields = 32;

// A differential format of a report style or a pivot area: the partial style and the names
// of the properties it states ("fontName", "bold", "numberFormat" ...).
struct ReportDxf {
  Style style;
  std::vector<std::string> fields;
  core::Shared<OriginalDxf> original;  // empty when no text of the element was kept

  // Notes that the format states `name`; once only, and no more than `kMaxDxfFields` names.
  void mark(std::string_view name);

  // Originals: both absent, or the same shared record, or equal xml, style and fields.
  friend bool operator==(const ReportDxf& a, const ReportDxf& b) noexcept;
};

// Slot lists of originals: equal position by position, an empty slot equal only to an
// empty one, with empty slots past the end of the shorter list ignored.
bool original_slots_equal(const std::vector<core::Shared<OriginalDxf>>& a,
                          const std::vector<core::Shared<OriginalDxf>>& b) noexcept;

}  // namespace report_style

// Where a kept `dxf` text came from: the list kind (0 the styles part's own `dxfs`, 1 and 2
// the lists of two extensions) and the element's position in that list.
struct DxfTextKey {
  std::uint8_t kind = 0;
  std::uint32_t position = 0;

  friend constexpr auto operator<=>(const DxfTextKey&, const DxfTextKey&) = default;
};

// The kept `dxf` texts of a styles part.
using KeptDxfTexts = std::map<DxfTextKey, core::Shared<std::string>>;

// Formats read from one `dxfs` list at most; later `dxf` elements are not read.
inline constexpr std::size_t kMaxPivotDxfs = 8192;

// Attaches the text kept for kind 0 at `position`, with copies of the format's style and
// fields as just read; leaves `original` empty when no text was kept there.
void attach_kept_dxf(report_style::ReportDxf& dxf, const KeptDxfTexts& texts,
                     std::uint32_t position);

// The walk over the `dxf` children of a `dxfs` element, one format per `next` call in
// document order. `El` is an XML element with a `name` (without namespace prefix) and its
// `children` in document order; `read(const El&)` turns one `dxf` element into a
// `ReportDxf` without original. Children of other names take no position. Borrows the
// element and the map.
template <class El, class Read>
class PivotDxfWalk {
 public:
  PivotDxfWalk(const El* dxfs, const KeptDxfTexts& texts, Read read,
               std::size_t limit = kMaxPivotDxfs)
      : dxfs_(dxfs), texts_(&texts), read_(std::move(read)), limit_(limit) {}

  std::optional<report_style::ReportDxf> next() {
    if (!dxfs_ || yielded_ >= limit_) return std::nullopt;
    const auto& children = dxfs_->children;
    while (child_ < children.size()) {
      const El& el = children[child_++];
      if (std::string_view(el.name) != "dxf") continue;
      report_style::ReportDxf dxf = read_(el);
      attach_kept_dxf(dxf, *texts_, static_cast<std::uint32_t>(yielded_));
      ++yielded_;
      return dxf;
    }
    return std::nullopt;
  }

 private:
  const El* dxfs_;
  const KeptDxfTexts* texts_;
  Read read_;
  std::size_t limit_;
  std::size_t child_ = 0;
  std::size_t yielded_ = 0;
};

// Every format of the first child of `root` named "dxfs" (none when there is none), each at
// its element's position.
template <class El, class Read>
std::vector<report_style::ReportDxf> collect_pivot_dxfs(const El& root, const KeptDxfTexts& texts,
                                                        Read read) {
  const El* dxfs = nullptr;
  for (const El& child : root.children) {
    if (std::string_view(child.name) == "dxfs") {
      dxfs = &child;
      break;
    }
  }
  std::vector<report_style::ReportDxf> out;
  PivotDxfWalk<El, Read> walk(dxfs, texts, std::move(read));
  while (auto dxf = walk.next()) out.push_back(std::move(*dxf));
  return out;
}

}  // namespace tabrix::model
