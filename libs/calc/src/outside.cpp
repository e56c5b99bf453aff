#include "outside.hpp"

namespace tabrix::calc {

Value cube::evaluate(Host&, std::string_view, std::span<const Expr>) {
  return Value::error(CellError::NA);
}

}  // namespace tabrix::calc
