// Cell stores in their JSON form; the store is rebuilt as it is read.

#include "json_roundtrip.hpp"
#include "tabrix/model/cell_store.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto read = [](core::JsonIn& in) {
    std::uint64_t dropped = 0;
    return model::read_cell_store(in, dropped);
  };
  const auto same = [](const model::CellStore& a, const model::CellStore& b) {
    return a.len() == b.len() && a.diff(b).empty();
  };
  fuzz::check_json_reader(text, read, same);
  return 0;
}
