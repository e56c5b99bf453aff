// Workbook themes in their JSON form.

#include "json_roundtrip.hpp"
#include "tabrix/model/theme.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::check_json_reader(text, fuzz::read_record<model::Theme>, fuzz::kEqual);
  return 0;
}
