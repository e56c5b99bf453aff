#pragma once
// Text helpers of the reference and cell-information functions: R1C1 reference text turned
// into A1 text for INDIRECT, and the short format category CELL("format") reports for a
// number-format code.
//
// All three are pure: they see only the text they are given and the formula cell's
// position, never a workbook.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "tabrix/core/value.hpp"

namespace tabrix::calc::format {

// A1 text of an R1C1 reference written in the cell at zero-based (`row`, `col`):
// "R[-1]C" in B3 is "B2", "R1C1" is "$A$1", "Sheet2!R[1]C" is "Sheet2!B4". Anything before
// the last "!" is kept as written. Nothing when the text is not an R1C1 reference (so it
// may still be a name); #REF! when an item points outside the grid.
std::expected<std::optional<std::string>, core::CellError> r1c1_to_a1(std::string_view text,
                                                                      std::uint32_t row,
                                                                      std::uint32_t col);

// The category CELL("format") gives a number-format code: "G", "F2", ",0", "C2", "P0",
// "S2", "D1", "D9". The tests run on the lower-cased code in a fixed order, so a colour
// name such as [Red] counts as the "e" of scientific notation, as it always has.
std::string cell_format_code(std::string_view code);

// The zeros that follow the first "." of the code without a break; 0 without a ".".
std::size_t decimals(std::string_view code) noexcept;

}  // namespace tabrix::calc::format
