// The shared-strings reader on any strings part: the byte scanner for plain items and the
// element path must give every cell the same text, with the same warnings or the same
// failure.

#include "xlsx_scan_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view strings(reinterpret_cast<const char*>(data), size);
  // One cell for each of the first 40 string indexes.
  std::string sheet = "<worksheet><sheetData>";
  for (int i = 0; i < 40; ++i)
    sheet += "<row r=\"" + std::to_string(i + 1) + "\"><c r=\"A" + std::to_string(i + 1) +
             "\" t=\"s\"><v>" + std::to_string(i) + "</v></c></row>";
  sheet += "</sheetData></worksheet>";
  tabrix::fuzz::check_scanner_agrees(tabrix::fuzz::one_sheet_package(sheet, strings), strings);
  return 0;
}
