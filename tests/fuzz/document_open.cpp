// Document bytes under each kind of name: the opener routes by content first and name
// second, and must refuse or open without crashing whatever the pairing.

#include <string>

#include "fuzz_check.hpp"
#include "tabrix/engine/io.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::engine::io;
  if (size == 0) return 0;
  static const char* const kNames[] = {"f.json", "f.xlsx", "f.csv", "f.qarnc",
                                       "f.xls",  "f.ods",  "f",     "f.txt"};
  const char* name = kNames[data[0] % 8];
  auto r = open_bytes_using(name, std::span<const std::uint8_t>(data + 1, size - 1), std::nullopt,
                            false, package_reader());
  if (!r) {
    FUZZ_CHECK(!r.error().text().empty(), "a refusal has a text");
    return 0;
  }
  FUZZ_CHECK(!r->workbook.sheets.empty(), "an opened workbook has a sheet");
  return 0;
}
