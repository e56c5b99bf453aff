#include "tabrix/xlsx/error.hpp"

#include <algorithm>

#include "tabrix/core/ascii.hpp"
#include "tabrix/xlsx/package.hpp"

namespace tabrix::xlsx {

std::string IoError::display() const {
  switch (kind) {
    case Kind::Zip:
      return "the file is not a valid zip package: " + detail;
    case Kind::Xml:
      return "the file contains invalid XML: " + detail;
    case Kind::Invalid:
      return "the file is not a valid spreadsheet: " + detail;
    case Kind::TooLarge:
      return "the file is too large: " + detail;
  }
  return detail;
}

void ReadReport::warn(std::string_view text) {
  if (seen_.contains(std::string(text))) return;
  warn(std::string(text));
}

void ReadReport::warn(std::string&& text) {
  if (seen_.contains(text)) return;
  if (warnings_.size() >= kLimit) {
    ++dropped_;
    return;
  }
  seen_.insert(text);
  warnings_.push_back(std::move(text));
}

namespace {

bool has_ods_mimetype(std::span<const std::uint8_t> bytes) {
  auto pkg = Package::open(bytes);
  if (!pkg) return false;
  constexpr std::string_view kMime = "application/vnd.oasis.opendocument.spreadsheet";
  auto data = pkg->read_limited("mimetype", kMime.size());
  if (!data || !*data) return false;
  const Bytes& b = **data;
  return std::string_view(reinterpret_cast<const char*>(b.data()), b.size()) == kMime;
}

// A package whose package relationships lead to a workbook part of the binary content type.
bool is_xlsb(std::span<const std::uint8_t> bytes) {
  auto pkg = Package::open(bytes);
  if (!pkg) return false;
  auto rels = pkg->rels("");
  if (!rels) return false;
  const Rel* doc = nullptr;
  for (const Rel& r : *rels)
    if (r.rel_type == "officeDocument" && !r.external) {
      doc = &r;
      break;
    }
  if (!doc) return false;
  auto types = pkg->read_xml("[Content_Types].xml");
  if (!types || !*types) return false;
  const std::string want = package::normalize(doc->target);
  for (const xml::El& c : (*types)->children) {
    if (c.name != "Override") continue;
    const auto part = c.attr("PartName");
    const auto type = c.attr("ContentType");
    if (part && type && package::normalize(*part) == want)
      return *type == "application/vnd.ms-excel.sheet.binary.macroEnabled.main";
  }
  return false;
}

}  // namespace

SniffedFormat sniff(std::span<const std::uint8_t> b) {
  auto starts = [&](std::initializer_list<std::uint8_t> sig) {
    return b.size() >= sig.size() && std::equal(sig.begin(), sig.end(), b.begin());
  };
  if (b.size() >= 4 &&
      (starts({'P', 'K', 3, 4}) || starts({'P', 'K', 5, 6}) || starts({'P', 'K', 7, 8}))) {
    if (has_ods_mimetype(b)) return SniffedFormat::Ods;
    if (is_xlsb(b)) return SniffedFormat::Xlsb;
    return SniffedFormat::Xlsx;
  }
  if (starts({0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1})) {
    // The compound-file readers (encryption, legacy workbooks) are not part of this library
    // yet; such files are reported as plain compound files.
    return SniffedFormat::CompoundFile;
  }
  if (b.empty()) return SniffedFormat::Unknown;
  if (starts({0xFF, 0xFE}) || starts({0xFE, 0xFF}) || starts({0xEF, 0xBB, 0xBF}))
    return SniffedFormat::Text;
  const std::size_t n = std::min<std::size_t>(b.size(), 4096);
  std::size_t control = 0;
  bool nul = false;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t c = b[i];
    if (c <= 0x08 || (c >= 0x0E && c <= 0x1F) || c == 0x7F) {
      ++control;
      if (c == 0) nul = true;
    }
  }
  if (control * 20 > n || nul) return SniffedFormat::Unknown;
  return SniffedFormat::Text;
}

XlsxKind xlsx_kind_from_path(std::string_view path) {
  const auto slash = path.find_last_of('/');
  std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
  if (last.empty() || last == "..") return XlsxKind::Xlsx;
  const auto dot = last.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return XlsxKind::Xlsx;
  const std::string_view ext = last.substr(dot + 1);
  if (core::ascii_iequals(ext, "xlsm")) return XlsxKind::Xlsm;
  if (core::ascii_iequals(ext, "xltx")) return XlsxKind::Xltx;
  if (core::ascii_iequals(ext, "xltm")) return XlsxKind::Xltm;
  return XlsxKind::Xlsx;
}

}  // namespace tabrix::xlsx
