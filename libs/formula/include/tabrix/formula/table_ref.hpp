#pragma once
// The inside of a bracketed table reference such as Sales[[#Headers],[Amount]].

#include <expected>
#include <string>
#include <string_view>

#include "tabrix/formula/expr.hpp"

namespace tabrix::formula {

// `inner` is the text between the outer brackets, escapes untouched; `table` may be empty.
// Fails with a message only; the parser adds the position.
std::expected<StructRef, std::string> parse_struct(std::string_view table, std::string_view inner);

}  // namespace tabrix::formula
