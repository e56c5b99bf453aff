// Cell values in their JSON form.

#include "json_roundtrip.hpp"
#include "tabrix/core/value_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  tabrix::fuzz::check_json_reader(text, tabrix::core::read_value, tabrix::fuzz::kEqual);
  return 0;
}
