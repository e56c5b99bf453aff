#pragma once
// The check shared by the package fuzz targets whose readers have a byte scanner beside the
// element path: one package read both ways must give the same workbook, the same warnings
// or the same failure.

#include <string>
#include <string_view>

#include "fuzz_check.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/read.hpp"

namespace tabrix::fuzz {

// The fixed parts of a one-sheet package with a strings part; `sheet` and `strings` fill in
// the sheet and the shared strings.
inline xlsx::Bytes one_sheet_package(std::string_view sheet, std::string_view strings) {
  xlsx::ZipOut out;
  (void)out.add("xl/workbook.xml",
                R"(<workbook><sheets><sheet name="S" r:id="r1"/></sheets></workbook>)");
  (void)out.add(
      "xl/_rels/workbook.xml.rels",
      R"(<Relationships><Relationship Id="r1" Type="x/worksheet" Target="s.xml"/><Relationship Id="r2" Type="x/sharedStrings" Target="sst.xml"/></Relationships>)");
  (void)out.add("xl/sst.xml", strings);
  (void)out.add("xl/s.xml", sheet);
  auto zip = std::move(out).finish();
  FUZZ_CHECK(zip.has_value(), "the package could not be built");
  return std::move(*zip);
}

inline void check_scanner_agrees(const xlsx::Bytes& zip, std::string_view input) {
  xlsx::ReadOptions scan_on, scan_off;
  scan_off.scan_plain = false;
  auto scanned = xlsx::read_xlsx(zip, scan_on);
  auto parsed = xlsx::read_xlsx(zip, scan_off);
  FUZZ_CHECK(scanned.has_value() == parsed.has_value(),
             "the scanner and the element path disagree on success: " + escaped(input));
  if (!scanned) {
    FUZZ_CHECK(scanned.error() == parsed.error(),
               "the scanner fails differently: " + escaped(input));
    return;
  }
  FUZZ_CHECK(scanned->report.warnings() == parsed->report.warnings(),
             "the scanner warns differently: " + escaped(input));
  FUZZ_CHECK(*scanned->workbook.sheets.at(0) == *parsed->workbook.sheets.at(0),
             "the scanner builds another sheet: " + escaped(input));
  FUZZ_CHECK(scanned->workbook.phonetics == parsed->workbook.phonetics,
             "the scanner reads other phonetic readings: " + escaped(input));
}

}  // namespace tabrix::fuzz
