#pragma once
// The one JSON form of cell values, error kinds and arrays, written and read wherever a
// record holds them.
//
//   Value:     {"t":"Number","v":2.5}, {"t":"Empty"}, {"t":"Error","v":"Div0"},
//              {"t":"Array","v":{"rows":1,"cols":2,"data":[...]}}
//   CellError: the kind's name as a string ("Div0", "NA" ...)
//
// Readers also take the tag before or after the content, other keys anywhere, the
// sequence forms ["Number",2.5] and [rows, cols, data], and a name as {"Div0":null}.

#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::core {

// Writing never fails on content: a number that is not finite is written as the #NUM!
// error it stands for ({"t":"Error","v":"Num"}), never as null.
void json_write(JsonWriter& w, const Value& v);
void json_write(JsonWriter& w, CellError e);
void json_write(JsonWriter& w, const Array& a);
void json_write(JsonWriter& w, const ArrayFields& a);

JsonResult<Value> read_value(JsonIn& in);
JsonResult<CellError> read_cell_error(JsonIn& in);
// The dimensions are tested: "Invalid array: dimensions must match the stored values".
JsonResult<Array> read_array(JsonIn& in);
// The raw record, dimensions untested.
JsonResult<ArrayFields> read_array_fields(JsonIn& in);
// A JSON array of values; the first element that fails ends the read.
JsonResult<std::vector<Value>> read_values(JsonIn& in);

// For `json_field` and the list readers.
JsonResult<void> json_read(JsonIn& in, Value& out);
JsonResult<void> json_read(JsonIn& in, CellError& out);
JsonResult<void> json_read(JsonIn& in, ArrayFields& out);

// Whole-text conveniences.
std::string value_to_json(const Value& v, JsonStyle style = JsonStyle::Compact);
JsonResult<Value> value_from_json(std::string_view text);
JsonResult<Value> value_from_json_tree(const nlohmann::json& tree);

// The same form built as an in-memory document (object keys then sort by name, so an
// array's members come out as "cols", "data", "rows").
void value_to_json_tree(const Value& v, nlohmann::json& out);

}  // namespace tabrix::core
