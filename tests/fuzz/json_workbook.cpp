// Workbooks in their JSON form, compact and indented.

#include "json_roundtrip.hpp"
#include "tabrix/model/workbook_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::check_json_reader(text, fuzz::read_record<model::Workbook>, fuzz::kEqual);

  // The ".json" workbook file is the indented form of the same record.
  if (auto read_back = model::read_workbook_json(text)) {
    const auto indented = model::serialize_indented(read_back->workbook);
    FUZZ_CHECK(indented.has_value(), indented.error());
    const auto again = model::read_workbook_json(*indented);
    FUZZ_CHECK(again.has_value(), again.error());
    FUZZ_CHECK(again->workbook == read_back->workbook, "the indented form reads back different");
  }
  return 0;
}
