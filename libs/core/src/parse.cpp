#include "tabrix/core/parse.hpp"

namespace tabrix::core {

// Placeholder until the typed-input readers land.
std::optional<NumericReading> parse_numeric(std::string_view, DateSystem) { return std::nullopt; }

}  // namespace tabrix::core
