// The worksheet reader on any sheet part: the byte scanner for plain rows and the element
// path must build the same sheet, with the same warnings or the same failure.

#include <string>

#include "fuzz_check.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/read.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix::xlsx;
  const std::string sheet(reinterpret_cast<const char*>(data), size);
  ZipOut out;
  (void)out.add("xl/workbook.xml",
                R"(<workbook><sheets><sheet name="S" r:id="r1"/></sheets></workbook>)");
  (void)out.add(
      "xl/_rels/workbook.xml.rels",
      R"(<Relationships><Relationship Id="r1" Type="x/worksheet" Target="s.xml"/><Relationship Id="r2" Type="x/sharedStrings" Target="sst.xml"/></Relationships>)");
  (void)out.add("xl/sst.xml", "<sst><si><t>a</t></si><si><r><t>b</t></r></si></sst>");
  (void)out.add("xl/s.xml", sheet);
  auto zip = std::move(out).finish();
  FUZZ_CHECK(zip.has_value(), "the package could not be built");
  auto scanned = read_xlsx(*zip, ReadOptions{{}, false, true});
  auto parsed = read_xlsx(*zip, ReadOptions{{}, false, false});
  FUZZ_CHECK(
      scanned.has_value() == parsed.has_value(),
      "the scanner and the element path disagree on success: " + tabrix::fuzz::escaped(sheet));
  if (!scanned) {
    FUZZ_CHECK(scanned.error() == parsed.error(),
               "the scanner fails differently: " + tabrix::fuzz::escaped(sheet));
    return 0;
  }
  FUZZ_CHECK(scanned->report.warnings() == parsed->report.warnings(),
             "the scanner warns differently: " + tabrix::fuzz::escaped(sheet));
  FUZZ_CHECK(*scanned->workbook.sheets.at(0) == *parsed->workbook.sheets.at(0),
             "the scanner builds another sheet: " + tabrix::fuzz::escaped(sheet));
  return 0;
}
