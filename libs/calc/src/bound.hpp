#pragma once
// The dispatcher of evaluator-bound functions: the names the evaluator implements itself
// because they need lazy arguments, references kept as references, local names, the host or
// the formula's position. Every other name goes to the function registry.
//
// Each family keeps its own list of entries beside its functions; `find` looks in all of
// them. Names compare byte for byte: formulas store them in upper case, and a name in
// another case is the registry's to judge.

#include <span>
#include <string_view>

#include "tabrix/calc/eval.hpp"

namespace tabrix::calc::bound {

// One bound function; it receives the name it was called by, so one function may serve
// several names.
using Fn = Ev (*)(Evaluator& ev, std::string_view name, std::span<const Expr> args);

struct Entry {
  std::string_view name;
  Fn fn;
};

// The families' lists.
std::span<const Entry> volatile_entries();
std::span<const Entry> condition_entries();
std::span<const Entry> info_entries();
std::span<const Entry> lambda_entries();
std::span<const Entry> subtotal_entries();
std::span<const Entry> trim_entries();
std::span<const Entry> reference_entries();
std::span<const Entry> pivot_entries();

// The function bound to the name, or null.
Fn find(std::string_view name);

}  // namespace tabrix::calc::bound
