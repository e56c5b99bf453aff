// The per-sheet records of the snapshot stream's header: a sheet's in-memory fields and its
// 3D models' kept parts.

#include "json_roundtrip.hpp"
#include "tabrix/model/record_readers.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tabrix;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  fuzz::check_json_reader(text, fuzz::read_record<model::SheetExtra>, fuzz::kEqual);
  return 0;
}
