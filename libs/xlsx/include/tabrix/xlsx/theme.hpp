#pragma once
// The theme part: its colour scheme and Latin typefaces into the workbook theme, the theme
// written as a part of fixed shape, and the two Latin typefaces of a kept part replaced in
// place.
//
// Reading streams the part with namespaces resolved and keeps only the dozen elements the
// theme record takes; every other subtree is passed over as it streams, so a large part
// costs one pass and no memory beyond its open elements. The part is refused whole (no
// theme) on malformed XML, a document type declaration (nothing of a DTD is ever processed
// or expanded), more than 100,000 elements, 256 open levels or 256 attributes on one
// element, text outside the root, a second root, or a root other than a DrawingML `theme`
// (transitional or strict namespace). Colours and typefaces that cannot be read keep their
// defaults instead.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "tabrix/model/theme.hpp"
#include "tabrix/xlsx/xml.hpp"

namespace tabrix::xlsx::theme {

inline constexpr std::size_t kMaxPartBytes = 512ULL << 20;
inline constexpr std::uint32_t kMaxElements = 100'000;
inline constexpr std::uint32_t kMaxDepth = 256;
inline constexpr std::uint32_t kMaxAttributes = 256;
inline constexpr std::size_t kMaxPatchBytes = 4ULL << 20;
inline constexpr std::uint32_t kMaxPatchDepth = 64;
inline constexpr std::size_t kMaxTypefaceBytes = 1024;

inline constexpr std::string_view kDrawingNamespace =
    "http://schemas.openxmlformats.org/drawingml/2006/main";
inline constexpr std::string_view kStrictDrawingNamespace =
    "http://purl.oclc.org/ooxml/drawingml/main";

// True for either DrawingML main namespace, compared byte for byte.
bool drawing_namespace(std::string_view ns) noexcept;

// The theme of a part's bytes (UTF-8 with or without byte-order mark, or UTF-16), or none.
std::optional<model::Theme> read_theme_xml(std::string_view bytes);

// The theme from the retained tree: the default theme with the root's `name`, the first
// element of each colour slot and the major and minor `latin` typefaces laid over it.
model::Theme read_theme(const xml::El& root);

// One colour slot: `srgbClr` `val`, else `sysClr` `lastClr`, else "window" / "windowText".
std::optional<std::uint32_t> scheme_rgb(const xml::El& slot);

// The whole part, dark 1 written before light 1 as the part's scheme order has it.
std::string write_theme(const model::Theme& theme);

// The kept part's bytes with only the changed major and minor Latin typefaces replaced;
// none when the part cannot be patched so that it reads back as `model` exactly (another
// field changed, a typeface too long or holding control characters, an unexpected shape).
std::optional<std::string> patch_latin_fonts(std::string_view bytes, const model::Theme& preserved,
                                             const model::Theme& model);

// The bytes of the first `typeface` attribute's value in the raw text of one start tag.
std::optional<std::pair<std::size_t, std::size_t>> typeface_value_range(
    std::string_view start_tag) noexcept;

}  // namespace tabrix::xlsx::theme
