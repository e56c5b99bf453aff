#pragma once
// The error of every package reader and writer, the warnings of one read, and the two small
// classifiers the document layer asks before it picks a reader or a package kind.
//
// Readers never fail on a bad cell or attribute: they warn and go on. An `IoError` is kept
// for what ends a read (an unreadable container, a limit, a missing workbook part), and its
// display text is the sentence the user sees.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tabrix::xlsx {

struct IoError {
  enum class Kind : std::uint8_t { Zip, Xml, Invalid, TooLarge };

  Kind kind = Kind::Invalid;
  std::string detail;

  static IoError zip(std::string d) { return {Kind::Zip, std::move(d)}; }
  static IoError xml(std::string d) { return {Kind::Xml, std::move(d)}; }
  static IoError invalid(std::string d) { return {Kind::Invalid, std::move(d)}; }
  static IoError too_large(std::string d) { return {Kind::TooLarge, std::move(d)}; }

  // The sentence start of the kind followed by the detail.
  std::string display() const;

  friend bool operator==(const IoError&, const IoError&) = default;
};

template <class T>
using Result = std::expected<T, IoError>;

inline std::unexpected<IoError> fail(IoError e) {
  return std::unexpected(std::move(e));
}

// The warnings of one read: first occurrence order, no two equal, at most 1,000. A many-
// cell problem repeats its text per cell, so the duplicate test is a hash probe, not a scan.
class ReadReport {
 public:
  static constexpr std::size_t kLimit = 1000;

  void warn(std::string_view text);
  void warn(std::string&& text);
  void warn(const char* text) { warn(std::string_view(text)); }

  const std::vector<std::string>& warnings() const noexcept { return warnings_; }
  bool empty() const noexcept { return warnings_.empty(); }
  // Distinct warnings lost because the list was full (exact repeats are not counted).
  std::uint64_t dropped() const noexcept { return dropped_; }

 private:
  std::vector<std::string> warnings_;
  std::unordered_set<std::string> seen_;
  std::uint64_t dropped_ = 0;
};

enum class SniffedFormat : std::uint8_t {
  Xlsx = 0,
  Xlsb = 1,
  Ods = 2,
  Text = 3,
  EncryptedPackage = 4,
  Xls = 5,
  CompoundFile = 6,
  Unknown = 7,
};

// Which reader the first bytes of a file (or the whole file) call for.
SniffedFormat sniff(std::span<const std::uint8_t> bytes);

enum class XlsxKind : std::uint8_t { Xlsx = 0, Xlsm = 1, Xltx = 2, Xltm = 3 };

// The package kind a save chooses from the target file name's extension.
XlsxKind xlsx_kind_from_path(std::string_view path);

}  // namespace tabrix::xlsx
