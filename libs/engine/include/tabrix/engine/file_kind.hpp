#pragma once
// File names as the document layer reads them: the last component, its stem and its
// extension, and the document format an extension names.
//
// These are our own rules rather than std::filesystem's, because the two disagree exactly
// where users' paths are odd: std::filesystem gives "a/b.xlsx/" an empty file name and
// "a/b.xlsx/." the name ".", where a document must still be b.xlsx. Here trailing
// separators and "." components are passed over, ".." and a root have no name, and a name
// whose only dot is its first character (".xlsx" alone, a hidden file) has no extension.
// Every caller that tells a format from a name goes through here, so an open, a save and
// the dirty check can never disagree about what a name is.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tabrix::engine {

// The document formats an extension names, compared without regard to ASCII case.
enum class FileKind : std::uint8_t { Native, Xlsx, Xls, Xlsb, Ods, Csv, Tsv, Json, Html };

namespace path_text {
// The last component that is a name; none for "", "/", "..", "a/.." and the like.
std::optional<std::string_view> file_name(std::string_view path);
// The text after the last "." of the name; none when the name has no dot other than a
// leading one. "a." has the empty extension.
std::optional<std::string_view> extension(std::string_view path);
// The name without its last "." and what follows; a name whose only "." is its first
// character is its own stem.
std::optional<std::string_view> file_stem(std::string_view path);
}  // namespace path_text

std::optional<FileKind> file_kind_from_path(std::string_view path);
// The kind an extension (without its dot) names.
std::optional<FileKind> file_kind_from_extension(std::string_view ext);

}  // namespace tabrix::engine
