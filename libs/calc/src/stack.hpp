#pragma once
// Where the native stack stands, and how far an evaluation may let it grow.

#include <cstdint>

namespace tabrix::calc::detail {

// The bytes an evaluation that starts at `base` may push the stack: the evaluator's fixed
// budget, or less on a thread whose stack has less room left below `base` (a margin stays
// free for the work done between two guard checks).
std::uintptr_t stack_allowance(std::uintptr_t base) noexcept;

}  // namespace tabrix::calc::detail
