#pragma once
// Whether a cell formula yields an array or needs element-wise evaluation, decided by a
// static scan of its tree without evaluating anything. Where it cannot tell (too deep, too
// large, an unparsable name or INDIRECT text, a call of a user function) it answers yes.
// A scan visits at most 16,384 nodes and 64 levels, whatever names it follows.

#include <cstddef>
#include <cstdint>

namespace tabrix::model {
struct Workbook;
class Formula;
}  // namespace tabrix::model

namespace tabrix::xlsx::array_formula {

bool needs_array(const model::Workbook& wb, std::size_t sheet, std::uint32_t row, std::uint32_t col,
                 const model::Formula& formula);

}  // namespace tabrix::xlsx::array_formula
