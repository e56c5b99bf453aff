#include "outside.hpp"

namespace tabrix::calc {

Value cube::evaluate(Host&, std::string_view, std::span<const Expr>) {
  return Value::error(CellError::NA);
}

Ev external::evaluate(Evaluator&, std::string_view, std::span<const Expr>) {
  return Ev::error(CellError::Blocked);
}

bool external::is_external(std::string_view name) noexcept {
  return name == "IMAGE" || name == "TRANSLATE" || name == "WEBSERVICE" || name == "STOCKHISTORY" ||
         name == "DETECTLANGUAGE";
}

}  // namespace tabrix::calc
