#pragma once
// What other parts ask about function names and formula dependencies without evaluating:
// which names the evaluator implements itself, which names exist at all, and which cells a
// formula reads.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "tabrix/calc/eval.hpp"

namespace tabrix::model {
class Formula;
struct Workbook;
}  // namespace tabrix::model

namespace tabrix::calc::special {

// One of the evaluator-bound names, compared byte for byte (upper case).
bool is_special(std::string_view name) noexcept;
// An evaluator-bound name in any ASCII case, or a registry function.
bool is_known_function(std::string_view name);

// The areas a formula reads, in the order found (duplicates kept), and whether it must be
// recalculated every time because that list cannot be known from its text: names,
// structured references, volatile and unknown functions, cube functions and a SUMIF whose
// sum range is computed.
struct Precedents {
  std::vector<Area> areas;
  bool is_volatile = false;
};

// Nothing when the formula does not parse.
std::optional<Precedents> precedents(const model::Formula& formula, const model::Workbook& wb,
                                     std::size_t sheet);
// The same for an expression.
Precedents precedents(const Expr& expr, const model::Workbook& wb, std::size_t sheet);

}  // namespace tabrix::calc::special
