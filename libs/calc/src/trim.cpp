// The trim-reference operators.

#include "tabrix/calc/eval.hpp"

namespace tabrix::calc {

// Trimming is not available yet: the operator passes an error operand through and answers
// #VALUE! for anything else, never a wrong range.
Ev Evaluator::trim_ref(formula::TrimMode, const Expr& operand) {
  const Ev ev = eval(operand);
  if (auto e = ev.error_value()) return Ev::error(*e);
  return Ev::error(CellError::Value);
}

}  // namespace tabrix::calc
