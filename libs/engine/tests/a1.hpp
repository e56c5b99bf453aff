#pragma once
// Cells and ranges of the engine's tests written as A1 text.

#include "tabrix/core/addr.hpp"

namespace tabrix::engine::test {

inline core::CellRef cell(const char* a1) {
  return *core::CellRef::parse(a1);
}
inline core::RangeRef range(const char* a1) {
  return *core::RangeRef::parse(a1);
}

}  // namespace tabrix::engine::test
