// The worksheet reader on any sheet part: the byte scanner for plain rows and the element
// path must build the same sheet, with the same warnings or the same failure.

#include "xlsx_scan_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view sheet(reinterpret_cast<const char*>(data), size);
  tabrix::fuzz::check_scanner_agrees(
      tabrix::fuzz::one_sheet_package(sheet,
                                      "<sst><si><t>a</t></si><si><r><t>b</t></r></si></sst>"),
      sheet);
  return 0;
}
