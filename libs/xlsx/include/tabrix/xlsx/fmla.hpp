#pragma once
// The formula spelling of spreadsheet files, both ways.
//
// Files prefix newer functions ("_xlfn.", "_xlfn._xlws."), LET and LAMBDA parameters
// ("_xlpm."), spell the implicit-intersection, spill and trim operators as hidden calls and
// write structured references in their long form. The model keeps the canonical spelling.
// Text that does not parse passes through unchanged (minus a leading "=").

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "tabrix/formula/expr.hpp"

namespace tabrix::model {
class Formula;
}

namespace tabrix::xlsx::fmla {

// Answers whether a function name is known to the caller's evaluator.
using KnownFunction = std::function<bool(std::string_view)>;

std::string to_file(const model::Formula& formula);
std::string text_to_file(std::string_view text);
std::string from_file(std::string_view text);
// A formula saved inside IFERROR(__xludf.DUMMYFUNCTION("..."), cached) by another program,
// unwrapped when every function of the inner text is known; nothing otherwise.
std::optional<std::string> unwrap_google_sheets(std::string_view text, const KnownFunction& known);

// The tree with every "_xlpm." name and call name unprefixed (shared with the readers that
// parse once and keep the tree).
formula::Expr strip_params(formula::Expr expr);

}  // namespace tabrix::xlsx::fmla
