#pragma once
// RAND and RANDBETWEEN. Neither keeps state: every call draws one number from the host's
// random source (`Ctx::random`), whose seed and sequence belong to whoever evaluates.

#include <span>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::math {

core::Value rand_fn(std::span<const Arg> args, Ctx& ctx);
core::Value randbetween(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::math
