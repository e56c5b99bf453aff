#include "tabrix/engine/file_kind.hpp"

#include "tabrix/core/ascii.hpp"

namespace tabrix::engine {

namespace path_text {

std::optional<std::string_view> file_name(std::string_view path) {
  std::size_t end = path.size();
  while (end > 0) {
    while (end > 0 && path[end - 1] == '/') --end;
    if (end == 0) return std::nullopt;
    const std::size_t slash = path.rfind('/', end - 1);
    const std::size_t begin = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view part = path.substr(begin, end - begin);
    if (part == ".") {
      end = begin;
      continue;
    }
    if (part == "..") return std::nullopt;
    return part;
  }
  return std::nullopt;
}

namespace {
// (stem, extension) of a name by the last-dot rule.
std::pair<std::string_view, std::optional<std::string_view>> split_name(std::string_view name) {
  const std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {name, std::nullopt};
  return {name.substr(0, dot), name.substr(dot + 1)};
}
}  // namespace

std::optional<std::string_view> extension(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  return split_name(*name).second;
}

std::optional<std::string_view> file_stem(std::string_view path) {
  const auto name = file_name(path);
  if (!name) return std::nullopt;
  return split_name(*name).first;
}

}  // namespace path_text

std::optional<FileKind> file_kind_from_extension(std::string_view ext) {
  struct Entry {
    std::string_view ext;
    FileKind kind;
  };
  static constexpr Entry kTable[] = {
      {"qarnc", FileKind::Native}, {"xlsx", FileKind::Xlsx}, {"xlsm", FileKind::Xlsx},
      {"xltx", FileKind::Xlsx},    {"xltm", FileKind::Xlsx}, {"xls", FileKind::Xls},
      {"xlt", FileKind::Xls},      {"xlsb", FileKind::Xlsb}, {"ods", FileKind::Ods},
      {"csv", FileKind::Csv},      {"tsv", FileKind::Tsv},   {"tab", FileKind::Tsv},
      {"txt", FileKind::Tsv},      {"json", FileKind::Json}, {"html", FileKind::Html},
      {"htm", FileKind::Html},
  };
  for (const Entry& e : kTable)
    if (core::ascii_iequals(ext, e.ext)) return e.kind;
  return std::nullopt;
}

std::optional<FileKind> file_kind_from_path(std::string_view path) {
  const auto ext = path_text::extension(path);
  if (!ext) return std::nullopt;
  return file_kind_from_extension(*ext);
}

}  // namespace tabrix::engine
