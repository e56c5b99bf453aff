#pragma once
// Small packages built by the tests themselves.

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "gtest/gtest.h"
#include "tabrix/xlsx/package.hpp"

namespace tabrix::xlsx::test {

using Entries = std::vector<std::pair<std::string, std::string>>;

inline Bytes make_zip(const Entries& entries) {
  ZipOut out;
  for (const auto& [name, data] : entries) {
    auto r = out.add(name, data);
    EXPECT_TRUE(r.has_value());
  }
  auto bytes = std::move(out).finish();
  EXPECT_TRUE(bytes.has_value());
  return bytes ? std::move(*bytes) : Bytes{};
}

// Rewrites the declared expanded size of every entry named `name`, in its local header and
// in the central directory, leaving the data as it is.
inline void patch_declared_size(Bytes& zip, std::string_view name, std::uint32_t size) {
  auto put32 = [&](std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
  };
  auto get16 = [&](std::size_t at) { return zip[at] | (zip[at + 1] << 8); };
  for (std::size_t i = 0; i + 46 < zip.size(); ++i) {
    const bool local = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 3 && zip[i + 3] == 4;
    const bool central = zip[i] == 'P' && zip[i + 1] == 'K' && zip[i + 2] == 1 && zip[i + 3] == 2;
    if (local) {
      const std::size_t len = get16(i + 26);
      if (std::string_view(reinterpret_cast<const char*>(&zip[i + 30]), len) == name)
        put32(i + 22, size);
    } else if (central) {
      const std::size_t len = get16(i + 28);
      if (std::string_view(reinterpret_cast<const char*>(&zip[i + 46]), len) == name)
        put32(i + 24, size);
    }
  }
}

inline std::span<const std::uint8_t> span(const Bytes& b) {
  return b;
}

}  // namespace tabrix::xlsx::test

namespace tabrix::xlsx::test {

// A workbook package: sheets by (name, worksheet XML), optional shared-strings XML and
// extra entries. Relationship ids are rId1... in sheet order; styles are left out unless
// given.
struct Book {
  std::vector<std::pair<std::string, std::string>> sheets;
  std::string shared_strings;   // the whole part, or empty for none
  std::string workbook_extra;   // elements after <sheets> (definedNames, calcPr, ...)
  std::string workbook_before;  // elements before <sheets> (workbookPr, bookViews, ...)
  std::string sheet_attrs;      // attributes for every <sheet> entry
  bool styles = true;
  std::string rels_extra;  // more workbook relationships
  Entries extra;

  Bytes zip() const {
    Entries e;
    e.emplace_back(
        "_rels/.rels",
        R"(<Relationships><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>)");
    std::string wb = "<workbook xmlns:r=\"r\">" + workbook_before + "<sheets>";
    std::string rels = "<Relationships>";
    for (std::size_t i = 0; i < sheets.size(); ++i) {
      const std::string id = "rId" + std::to_string(i + 1);
      wb += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + std::to_string(i + 1) +
            "\" r:id=\"" + id + "\"" + sheet_attrs + "/>";
      rels += "<Relationship Id=\"" + id + "\" Type=\"x/worksheet\" Target=\"worksheets/sheet" +
              std::to_string(i + 1) + ".xml\"/>";
      e.emplace_back("xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheets[i].second);
    }
    wb += "</sheets>" + workbook_extra + "</workbook>";
    if (!shared_strings.empty()) {
      rels += R"(<Relationship Id="rSst" Type="x/sharedStrings" Target="sharedStrings.xml"/>)";
      e.emplace_back("xl/sharedStrings.xml", shared_strings);
    }
    if (styles) {
      rels += R"(<Relationship Id="rSty" Type="x/styles" Target="styles.xml"/>)";
      e.emplace_back("xl/styles.xml", "<styleSheet/>");
    }
    rels += rels_extra + "</Relationships>";
    e.emplace_back("xl/workbook.xml", wb);
    e.emplace_back("xl/_rels/workbook.xml.rels", rels);
    for (const auto& x : extra) e.push_back(x);
    return make_zip(e);
  }
};

// A worksheet part around the given sheetData rows and trailing elements.
inline std::string worksheet(std::string_view rows, std::string_view before = {},
                             std::string_view after = {}) {
  return std::string("<worksheet>") + std::string(before) + "<sheetData>" + std::string(rows) +
         "</sheetData>" + std::string(after) + "</worksheet>";
}

}  // namespace tabrix::xlsx::test
