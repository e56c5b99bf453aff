// The zip package reader: any bytes either fail to open with an error, or open into a
// package whose every part can be read, streamed and related within the limits, and whose
// budget never exceeds its bound.

#include <string>

#include "fuzz_check.hpp"
#include "tabrix/xlsx/package.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::xlsx;
  const std::span<const std::uint8_t> bytes(data, size);
  PackageLimits limits;
  limits.part = 1 << 20;
  limits.budget = 4 << 20;
  auto pkg = Package::open(bytes, limits);
  (void)package::oversized_part(bytes);
  if (!pkg) return 0;
  const std::string_view names[] = {"row", "si"};
  for (std::string_view part : {"[Content_Types].xml", "xl/workbook.xml", "xl/sharedStrings.xml",
                                "xl/worksheets/sheet1.xml", "a", "mimetype"}) {
    auto raw = pkg->read_limited(part, 1 << 20);
    if (raw && *raw) FUZZ_CHECK((*raw)->size() <= limits.part, "a part ran past its limit");
    (void)pkg->read_xml(part);
    (void)pkg->stream_xml(part, names, [](xml::El&&) -> Result<void> { return {}; });
    (void)pkg->rels(part);
    FUZZ_CHECK(pkg->used() <= limits.budget || pkg->used() == limits.budget,
               "the package budget was overspent");
  }
  (void)pkg->rels("");
  return 0;
}
