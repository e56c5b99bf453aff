// Calling lambdas.

#include "scoped.hpp"
#include "tabrix/calc/eval.hpp"

namespace tabrix::calc {

namespace {
constexpr std::size_t kMaxLambdaDepth = 139;
}

Ev Evaluator::apply_lambda(const Ev::LambdaRef& lambda, std::span<const Expr> args) {
  const Lambda& l = *lambda;
  const bool optional_single = l.params.size() == 1 && args.empty();
  if (args.size() != l.params.size() && !optional_single) return Ev::error(CellError::Value);
  std::vector<Ev> values;
  values.reserve(l.params.size());
  for (std::size_t i = 0; i < l.params.size(); ++i) {
    if (i >= args.size() || args[i].is<Expr::Missing>())
      values.emplace_back();
    else
      values.push_back(eval(args[i]));
  }
  return call_lambda_values(lambda, std::move(values));
}

Ev Evaluator::call_lambda_values(const Ev::LambdaRef& lambda, std::vector<Ev> values) {
  if (lambda_depth > kMaxLambdaDepth) return Ev::error(CellError::Num);
  if (lambda_budget == 0) return Ev::error(CellError::Calc);
  --lambda_budget;
  const Lambda& l = *lambda;
  // Scoping is lexical: the body sees what was bound where the lambda was written.
  std::vector<Local> scope = l.captured;
  for (std::size_t i = 0; i < l.params.size() && i < values.size(); ++i)
    scope.emplace_back(l.params[i], std::move(values[i]));
  const detail::Restore<std::size_t> keep_depth(lambda_depth, lambda_depth + 1);
  const detail::Restore<std::vector<Local>> keep_locals(locals, std::move(scope));
  const auto* b = l.body.get_if<Expr::Binary>();
  if (b && (b->op == formula::BinOp::Add || b->op == formula::BinOp::Sub))
    return value_root(l.body);
  return eval(l.body);
}

}  // namespace tabrix::calc
