#pragma once
// The context a registry function is called with from a formula: the clock, random numbers
// and date system of the evaluator's host, the criteria range of a database function, and
// the lambda that GROUPBY and PIVOTBY apply.

#include <optional>

#include "tabrix/calc/eval.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::calc {

class FnCtx final : public functions::Ctx {
 public:
  explicit FnCtx(Evaluator& ev) noexcept : evaluator(ev) {}

  // Set for database functions: where their criteria range lies.
  std::optional<Area> criteria;
  Evaluator& evaluator;
  // Set for GROUPBY and PIVOTBY when their function argument is a lambda.
  Ev::LambdaRef lambda;

  core::DateSystem date_system() override;
  double now_serial() override;
  double random() override;
  // A criteria cell holding a formula, evaluated for one record: its relative references
  // move down to the record's row and the database's headers name the record's fields.
  std::optional<bool> computed_criterion(std::size_t crit_row, std::size_t crit_col,
                                         const core::Array& database,
                                         std::size_t record_row) override;
  bool has_lambda() override { return static_cast<bool>(lambda); }
  std::optional<core::Value> call_lambda(const core::Value& v) override;
};

}  // namespace tabrix::calc
