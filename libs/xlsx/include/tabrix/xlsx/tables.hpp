#pragma once
// Fixed vocabularies the spreadsheet file formats share: paper codes, built-in number
// formats, the newer functions stored with a prefix, and the pixel-to-character column
// width of the files. Pure functions over constant tables.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabrix::xlsx::tables {

std::optional<std::string_view> paper_name(std::uint32_t code) noexcept;
// Matched after trimming, lower-casing and removing spaces, "-", "_", "(" and ")".
std::optional<std::uint32_t> paper_id(std::string_view name);
std::optional<std::string_view> builtin_format(std::uint32_t id) noexcept;
// "_xlfn." or "_xlfn._xlws." and the name in capitals, for the functions files prefix.
std::optional<std::string> file_function_name(std::string_view name);
// A length such as "210mm" or "8.5 in" in points.
std::optional<float> paper_dimension_pt(std::string_view text);
// A pixel width as the characters of the file's column width attributes.
double px_to_col_width_with_digit(std::uint16_t digit_width, float px);

}  // namespace tabrix::xlsx::tables
