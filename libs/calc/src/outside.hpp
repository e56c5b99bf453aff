#pragma once
// Functions whose answers come from outside the workbook's cells: cube functions against
// the data model, and the external-data functions (web, images, translation, market data).

#include <span>
#include <string_view>

#include "tabrix/calc/eval.hpp"

namespace tabrix::calc {

namespace cube {
// A function of the Cube category. There is no data model engine to ask yet: the answer
// is #N/A, what a workbook without a model gives.
Value evaluate(Host& host, std::string_view name, std::span<const Expr> args);
}  // namespace cube

namespace external {
// WEBSERVICE, IMAGE, TRANSLATE, DETECTLANGUAGE and STOCKHISTORY: answered from the
// workbook's cache of fetched results, #BLOCKED! without one (see tabrix/calc/external.hpp).
Ev evaluate(Evaluator& ev, std::string_view name, std::span<const Expr> args);
bool is_external(std::string_view name) noexcept;
}  // namespace external

}  // namespace tabrix::calc
