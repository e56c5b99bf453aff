#include "rows_common.hpp"

#include <stdexcept>
#include <string>

namespace tabrix::functions::rows_detail {

core::Value unavailable(std::span<const Arg>, Ctx&) {
  return core::Value::error(core::CellError::Name);
}

void bind(std::vector<FunctionSpec>& rows, std::span<const Binding> impls) {
  for (const Binding& b : impls) {
    bool found = false;
    for (FunctionSpec& row : rows) {
      if (row.name != b.name) continue;
      row.implementation = b.impl;
      found = true;
      break;
    }
    if (!found) throw std::logic_error("no function row named " + std::string(b.name));
  }
}

}  // namespace tabrix::functions::rows_detail
