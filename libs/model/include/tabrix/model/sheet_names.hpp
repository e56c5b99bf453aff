#pragma once
// The rules a sheet name must meet, in the order `Workbook::check_sheet_name` tries them
// (the first broken rule gives the message the user sees), and the form of default names.
//
// Sheet names are unique under the ASCII case rule and object ids are one number space over
// the whole workbook, so both checks live on `Workbook` (workbook.hpp) and read every sheet.

#include <cstddef>
#include <string_view>

namespace tabrix::model {

// Longest sheet name, in characters (Unicode scalar values), whatever its length in bytes.
inline constexpr std::size_t kMaxSheetNameChars = 31;

// The characters no sheet name may hold.
inline constexpr std::string_view kSheetNameForbiddenChars = ":\\/?*[]";

inline constexpr std::string_view kSheetNameBlank = "A sheet name can't be blank.";
inline constexpr std::string_view kSheetNameTooLong =
    "A sheet name can't be longer than 31 characters.";
inline constexpr std::string_view kSheetNameBadChar =
    "A sheet name can't contain any of these characters: : \\ / ? * [ ]";
inline constexpr std::string_view kSheetNameApostrophe =
    "A sheet name can't begin or end with an apostrophe.";
inline constexpr std::string_view kSheetNameReserved = "\"History\" is a reserved name.";
inline constexpr std::string_view kSheetNameTaken =
    "That name is already taken. Try a different one.";

// The word no sheet may be named, in any ASCII case.
inline constexpr std::string_view kReservedSheetName = "History";

// Default names are this prefix and a positive decimal number without leading zeros.
inline constexpr std::string_view kDefaultSheetNamePrefix = "Sheet";

}  // namespace tabrix::model
