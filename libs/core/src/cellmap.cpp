#include "tabrix/core/cellmap.hpp"

#include <fmt/format.h>

namespace tabrix::core::cellmap {

JsonResult<CellRef> cell_of_key(std::string_view name) {
  if (auto cell = CellRef::parse(name)) return *cell;
  return std::unexpected(fmt::format("invalid cell reference `{}`", name));
}

}  // namespace tabrix::core::cellmap
