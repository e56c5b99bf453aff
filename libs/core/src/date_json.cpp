#include "tabrix/core/date_json.hpp"

#include <array>
#include <string_view>

namespace tabrix::core {

namespace {

// In variant order; the index is the enumerator.
constexpr std::array<std::string_view, 2> kNames = {"D1900", "D1904"};

}  // namespace

void json_write(JsonWriter& w, DateSystem system) {
  w.string(kNames[static_cast<std::size_t>(system)]);
}

JsonResult<void> json_read(JsonIn& in, DateSystem& out) {
  auto index = read_json_unit_variant(in, kNames);
  if (!index) return std::unexpected(std::move(index.error()));
  out = *index == 0 ? DateSystem::D1900 : DateSystem::D1904;
  return {};
}

}  // namespace tabrix::core
