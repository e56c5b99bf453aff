// Sheets in their JSON form; each sheet's cell store is rebuilt as it is read.

#include "json_roundtrip.hpp"
#include "tabrix/model/sheet.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::check_json_reader(text, fuzz::read_record<model::Sheet>, fuzz::kEqual);
  return 0;
}
