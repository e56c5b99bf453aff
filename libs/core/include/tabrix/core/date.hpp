#pragma once
// Date serials in the 1900 and 1904 date systems.

#include <cstdint>

namespace tabrix::core {

enum class DateSystem : std::uint8_t { D1900, D1904 };

}  // namespace tabrix::core
