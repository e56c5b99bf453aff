#pragma once
// Saving workbooks built in the tests and looking inside the packages they give.

#include <zip.h>

#include <string>
#include <string_view>
#include <vector>

#include "gtest/gtest.h"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/package.hpp"
#include "tabrix/xlsx/read.hpp"
#include "tabrix/xlsx/write.hpp"

namespace tabrix::xlsx::test {

inline Bytes save(const model::Workbook& wb, XlsxKind kind = XlsxKind::Xlsx,
                  write::WriteOptions options = {}) {
  auto bytes = write::write_xlsx_named(wb, kind, "Book.xlsx", options);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().display());
  return bytes ? std::move(*bytes) : Bytes{};
}

// The text of one part of a package; "(absent)" when it has none of that name.
inline std::string part_text(const Bytes& zip, std::string_view name) {
  auto pkg = Package::open(zip);
  EXPECT_TRUE(pkg.has_value());
  if (!pkg) return {};
  auto raw = pkg->read_limited(name, 1ULL << 30);
  if (!raw || !*raw) return "(absent)";
  return std::string((*raw)->begin(), (*raw)->end());
}

// Entry names in the order the archive holds them.
inline std::vector<std::string> entry_names(const Bytes& zip) {
  std::vector<std::string> names;
  zip_error_t err;
  zip_error_init(&err);
  zip_source_t* src = zip_source_buffer_create(zip.data(), zip.size(), 0, &err);
  ::zip* z = src ? zip_open_from_source(src, ZIP_RDONLY, &err) : nullptr;
  EXPECT_NE(z, nullptr);
  if (!z) {
    if (src) zip_source_free(src);
    return names;
  }
  for (zip_int64_t i = 0, n = zip_get_num_entries(z, 0); i < n; ++i)
    names.emplace_back(zip_get_name(z, static_cast<zip_uint64_t>(i), 0));
  zip_discard(z);
  zip_error_fini(&err);
  return names;
}

inline model::Workbook reread(const Bytes& zip) {
  auto r = read_xlsx(
      zip, [](std::string_view) { return true; }, false);
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
  return r ? std::move(r->workbook) : model::Workbook();
}

// A workbook of the given sheets, each new and empty.
inline model::Workbook book(std::initializer_list<std::string_view> names) {
  model::Workbook wb;
  wb.sheets.clear();
  for (const auto n : names) wb.sheets.push_back(core::Shared<model::Sheet>::make(n));
  return wb;
}

inline model::Sheet& sheet_of(model::Workbook& wb, std::size_t i = 0) {
  return model::make_exclusive(wb.sheets[i]);
}

// The part between the first `from` and the next `to` (both included), or "".
inline std::string between(std::string_view text, std::string_view from, std::string_view to) {
  const auto a = text.find(from);
  if (a == std::string_view::npos) return {};
  const auto b = text.find(to, a);
  if (b == std::string_view::npos) return {};
  return std::string(text.substr(a, b + to.size() - a));
}

}  // namespace tabrix::xlsx::test
