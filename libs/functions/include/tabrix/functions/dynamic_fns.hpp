#pragma once
// The dynamic-array functions of their evaluated arguments. Each gives an array or the error
// it ends with; the registry's wrappers finish the result.

#include <span>

#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::dynamic {

util::Outcome filter(std::span<const Arg> args, Ctx& ctx);
util::Outcome sort(std::span<const Arg> args, Ctx& ctx);
util::Outcome sortby(std::span<const Arg> args, Ctx& ctx);
util::Outcome unique(std::span<const Arg> args, Ctx& ctx);
util::Outcome sequence(std::span<const Arg> args, Ctx& ctx);
util::Outcome randarray(std::span<const Arg> args, Ctx& ctx);
util::Outcome vstack(std::span<const Arg> args, Ctx& ctx);
util::Outcome hstack(std::span<const Arg> args, Ctx& ctx);
util::Outcome expand(std::span<const Arg> args, Ctx& ctx);
// TOROW (`as_row`) and TOCOL.
util::Outcome flat_filtered(std::span<const Arg> args, bool as_row);
// WRAPROWS (`by_rows`) and WRAPCOLS.
util::Outcome wrap(std::span<const Arg> args, bool by_rows);
// TAKE (`take`) and DROP.
util::Outcome take_drop(std::span<const Arg> args, bool take);
// CHOOSEROWS and CHOOSECOLS (`by_col`).
util::Outcome choose_lines(std::span<const Arg> args, Ctx& ctx, bool by_col);
// GROUPBY and PIVOTBY; the context carries the lambda when one was given as the function.
util::Outcome groupby(std::span<const Arg> args, Ctx& ctx);
util::Outcome pivotby(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::dynamic
