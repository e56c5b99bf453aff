#pragma once
// Small rules by which features outside the value module take values apart: the bindings
// and verdict of a computed database criterion, the cells of a delimited-text preview, the
// plain JSON value of an imported cell and FILTER's include flags.

#include <cstddef>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/core/value.hpp"

namespace tabrix::core {

// ---- computed criteria of the database functions --------------------------------------

// A field name of the database and the record's value under it.
struct FieldBinding {
  std::string name;
  Value value;

  friend bool operator==(const FieldBinding&, const FieldBinding&) = default;
};

// The bindings under which a computed criterion is evaluated for the record at `row` (1 is
// the first record; row 0 holds the names). Every column whose name is a text that is not
// blank after trimming white space gives one binding, in column order; a row beyond the
// database binds `Empty`.
std::vector<FieldBinding> criterion_bindings(const Array& database, std::size_t row);

// Whether a computed criterion's result selects the record: TRUE after reduction to one
// value; FALSE and every error do not.
bool criterion_matches(const Value& result);

// ---- preview of delimited text ----------------------------------------------------------

inline constexpr std::size_t kPreviewRows = 8;
inline constexpr std::size_t kPreviewColumns = 8;

// The text of each preview cell: the first rows of the parsed text, each cut or padded to
// the target's column count (both capped), a field shown as the display of the value that
// the paste's typing rule gives it, a missing field as the empty text.
std::vector<std::vector<std::string>> delimited_preview(
    std::span<const std::vector<std::string>> rows, std::size_t target_columns,
    const std::function<Value(std::string_view field)>& typed);

// ---- import of text as a table ----------------------------------------------------------

// One element of the value matrix an import hands to the value-setting command: null, a
// number, a boolean or a string.
using PlainJson = std::variant<std::monostate, double, bool, std::string>;

// Non-finite numbers become null, errors their literal text, arrays their display.
PlainJson plain_json(const Value& v);

// ---- FILTER's include argument ----------------------------------------------------------

// One flag per include value, in order; the first value that is a text or an error (or an
// array whose first value does not convert) ends the conversion with its error kind.
std::expected<std::vector<bool>, CellError> include_flags(std::span<const Value> values);

// ---- spilled values in the snapshot stream ----------------------------------------------

// A cell that a dynamic array spilled into, with its value.
using SpillEntry = std::pair<CellRef, Value>;

// The list as a JSON array of [cell, value] pairs in list order, each cell in its object
// form and each value in the value form. A failing destination stops the writing at once;
// the writer reports it (`JsonWriter::finish`).
void write_spill_entries(JsonWriter& w, std::span<const SpillEntry> entries);

}  // namespace tabrix::core
