#pragma once
// Whole formulas between the canonical spelling and the one users type and read.
//
// Typing in Spanish takes three steps: parse with the comma-decimal convention, run
// `normalize` toward canonical, print with the A1 printer for the stored text. Showing a
// stored formula is one step, `print_input`. Function names, booleans and separators are
// translated; LET and LAMBDA parameters, defined names and table names are not, even when
// they happen to look like Spanish words.

#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tabrix/formula/expr.hpp"
#include "tabrix/formula/names.hpp"
#include "tabrix/formula/parser.hpp"

namespace tabrix::formula {

// The LET and LAMBDA parameter names in scope during one `normalize` run. Names are kept
// folded, so Total, TOTAL and total are one parameter.
class Bindings {
 public:
  void push(std::string_view name);
  bool contains(std::string_view name) const;
  // Drops the names pushed after the first `length`.
  void truncate(std::size_t length);
  std::size_t size() const noexcept { return names_.size(); }

 private:
  std::vector<std::string> names_;  // innermost last
  std::unordered_map<std::string, std::size_t> counts_;
};

// Whether a name must keep its spelling: a defined name visible from the formula's sheet or
// the name of a table.
using IsDefined = std::function<bool(std::string_view)>;

enum class Direction : std::uint8_t {
  ToCanonical,  // typed input toward the stored spelling
  ToLocale,     // stored spelling toward the display
};

// Rewrites the tree in place between the canonical and the Spanish spelling. Callers start
// with a fresh `Bindings` and depth 0. Fails with "formula is nested too deeply" (offset 0)
// beyond 256 levels; the tree may then be partly rewritten.
std::expected<void, ParseError> normalize(Expr& tree, Direction direction,
                                          const IsDefined& is_defined, Bindings& bindings,
                                          std::size_t depth);

// The text of a canonical tree in the locale's spelling, without the leading "=". The tree
// is left as it is.
std::expected<std::string, ParseError> print_input(const Expr& tree, FormulaLocale locale,
                                                   const IsDefined& is_defined);

}  // namespace tabrix::formula
