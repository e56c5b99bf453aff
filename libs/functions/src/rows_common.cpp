#include "rows_common.hpp"

namespace tabrix::functions::rows_detail {

core::Value unavailable(std::span<const Arg>, Ctx&) {
  return core::Value::error(core::CellError::Name);
}

}  // namespace tabrix::functions::rows_detail
