// The lookup list: one row per function, in registry order.

#include "rows_common.hpp"
#include "tabrix/functions/lookup.hpp"
#include "tabrix/functions/rows.hpp"

namespace tabrix::functions::lookups {

using namespace rows_detail;

namespace {

constexpr std::uint8_t K1011[] = {1, 0, 1, 1};

FunctionSpec row(std::string_view name, std::span<const std::uint8_t> kinds,
                 std::string_view syntax, std::string_view description, std::size_t min,
                 std::size_t max, Impl impl) {
  return FunctionSpec{name, kinds, {},   syntax,           description,
                      min,  max,   impl, Category::Lookup, false};
}

}  // namespace

std::vector<FunctionSpec> specs() {
  return {
      row("VLOOKUP", K1011, "VLOOKUP(lookup_value, table_array, col_index_num, [range_lookup])",
          "Finds a value in the first column of a table and returns a value from its row.", 3, 4,
          vlookup),
      row("HLOOKUP", K1011, "HLOOKUP(lookup_value, table_array, row_index_num, [range_lookup])",
          "Finds a value in the first row of a table and returns a value from its column.", 3, 4,
          hlookup),
      row("LOOKUP", K100, "LOOKUP(lookup_value, lookup_vector, [result_vector])",
          "Approximate lookup in a sorted vector or the first row/column of an array.", 2, 3,
          lookup),
      row("MATCH", K101, "MATCH(lookup_value, lookup_array, [match_type])",
          "Returns the 1-based position of a value in a row or column.", 2, 3, match),
      row("XLOOKUP", K10,
          "XLOOKUP(lookup_value, lookup_array, return_array, [if_not_found], [match_mode], "
          "[search_mode])",
          "Searches a row or column and returns the matching item, row or column from another "
          "array.",
          3, 6, xlookup),
      row("XMATCH", K1011, "XMATCH(lookup_value, lookup_array, [match_mode], [search_mode])",
          "Returns the 1-based position of a value, with match and search modes.", 2, 4, xmatch),
      row("INDEX", K0111, "INDEX(array, row_num, [column_num], [area_num])",
          "Returns the value at a row and column of an array.", 2, 4, index),
      row("ROWS", K0, "ROWS(array)", "Number of rows of an array or range.", 1, 1, rows),
      row("COLUMNS", K0, "COLUMNS(array)", "Number of columns of an array or range.", 1, 1,
          columns),
      row("TRANSPOSE", K0, "TRANSPOSE(array)", "Swaps the rows and columns of an array.", 1, 1,
          transpose),
      row("ADDRESS", K1, "ADDRESS(row_num, column_num, [abs_num], [a1], [sheet_text])",
          "Builds a cell address as text from row and column numbers.", 2, 5, address),
  };
}

}  // namespace tabrix::functions::lookups
