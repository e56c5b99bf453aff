#pragma once
// JSON form of the date system: the variant name, "D1900" or "D1904".

#include "tabrix/core/date.hpp"
#include "tabrix/core/json.hpp"

namespace tabrix::core {

void json_write(JsonWriter& w, DateSystem system);
// The name as a string or as the only key of an object with a null value; names compare
// exactly, letter case included.
JsonResult<void> json_read(JsonIn& in, DateSystem& out);

}  // namespace tabrix::core
