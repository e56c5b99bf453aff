// Style tables in their JSON form; the table's index is rebuilt as it is read.

#include "json_roundtrip.hpp"
#include "tabrix/model/style_json.hpp"
#include "tabrix/model/style_table.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::check_json_reader(text, fuzz::read_record<model::StyleTable>, fuzz::kEqual);
  return 0;
}
