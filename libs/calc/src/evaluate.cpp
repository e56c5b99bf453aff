// Evaluation of one expression outside a recalculation, against the stored workbook.

#include <cmath>
#include <nlohmann/json.hpp>

#include "tabrix/calc/eval.hpp"
#include "tabrix/calc/pass_host.hpp"
#include "tabrix/calc/recalc.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::calc {

using core::Value;

namespace {

// Every call starts the generator here, so RAND gives the same sequence in each one and the
// document's own generator is never advanced.
constexpr std::uint64_t kOutsideRngState = 0x123456789ABCDEF0ULL;

}  // namespace

Value evaluate_expr_at(const model::Workbook& wb, std::size_t sheet, std::uint32_t row,
                       std::uint32_t col, const formula::Expr& expr, bool root) {
  const FormulaMap none;
  std::uint64_t rng = kOutsideRngState;
  PassHost host(wb, none, rng, system_now_serial());
  Evaluator ev(host, sheet, row, col);
  return root ? ev.value_root(expr) : ev.value(expr);
}

Value evaluate(const model::Workbook& wb, std::size_t sheet, std::uint32_t row, std::uint32_t col,
               std::string_view text) {
  if (!text.empty() && text.front() == '=') text.remove_prefix(1);
  const auto parsed = formula::parse_top(text);
  if (!parsed) return Value::error(CellError::Name);
  return evaluate_expr_at(wb, sheet, row, col, *parsed, true);
}

nlohmann::json value_json(const Value& v) {
  switch (v.kind()) {
    case Value::Kind::Empty:
      return nullptr;
    case Value::Kind::Number:
      return std::isfinite(v.as_number()) ? nlohmann::json(v.as_number()) : nlohmann::json();
    case Value::Kind::Text:
      return std::string(v.as_text());
    case Value::Kind::Bool:
      return v.as_bool();
    case Value::Kind::Error:
      return nlohmann::json{{"error", std::string(core::error_text(v.as_error()))}};
    case Value::Kind::Array: {
      const core::Array& a = v.as_array();
      nlohmann::json rows = nlohmann::json::array();
      for (std::size_t r = 0; r < a.rows(); ++r) {
        nlohmann::json row = nlohmann::json::array();
        for (std::size_t c = 0; c < a.cols(); ++c) row.push_back(value_json(a.at(r, c)));
        rows.push_back(std::move(row));
      }
      return rows;
    }
  }
  return nullptr;
}

std::vector<nlohmann::json> name_list_rows(const model::Workbook& wb) {
  std::vector<nlohmann::json> rows;
  for (const model::DefinedName& name : wb.names) {
    if (name.hidden) continue;
    const std::size_t sheet = name.scope.value_or(wb.active_sheet);
    const auto parsed = formula::parse_top(name.formula, false, true);
    const Value value =
        parsed ? evaluate_expr_at(wb, sheet, 0, 0, *parsed, true) : Value::error(CellError::Name);
    const model::Sheet* scope = name.scope ? wb.sheet(*name.scope) : nullptr;
    nlohmann::json row = nlohmann::json::object();
    row["name"] = name.name;
    row["refersTo"] = "=" + name.formula;
    row["scope"] = scope ? scope->name : std::string("Workbook");
    row["value"] = value_json(value);
    row["comment"] = name.comment;
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace tabrix::calc
