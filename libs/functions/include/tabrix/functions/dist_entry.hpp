#pragma once
// Worksheet entry points of the distribution functions, in the registry's implementation
// signature: each reads its arguments with the library's readers, calls its evaluator in
// distributions.hpp and finishes the outcome. One entry serves a function and its
// compatibility twin where they differ only in the argument count (NORM.S.DIST and
// NORMSDIST, LOGNORM.DIST and LOGNORMDIST, NEGBINOM.DIST and NEGBINOMDIST, HYPGEOM.DIST and
// HYPGEOMDIST); the entry reads the flag only when the call has it.

#include <span>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::stat::dist_entry {

// NORM.DIST, NORMDIST
core::Value norm_dist(std::span<const Arg> args, Ctx& ctx);
// NORM.INV, NORMINV
core::Value norm_inv(std::span<const Arg> args, Ctx& ctx);
// NORM.S.DIST, NORMSDIST
core::Value norm_s_dist(std::span<const Arg> args, Ctx& ctx);
// NORM.S.INV, NORMSINV
core::Value norm_s_inv(std::span<const Arg> args, Ctx& ctx);
// GAUSS
core::Value gauss(std::span<const Arg> args, Ctx& ctx);
// LOGNORM.DIST, LOGNORMDIST
core::Value lognorm_dist(std::span<const Arg> args, Ctx& ctx);
// LOGNORM.INV, LOGINV
core::Value lognorm_inv(std::span<const Arg> args, Ctx& ctx);
// EXPON.DIST, EXPONDIST
core::Value expon_dist(std::span<const Arg> args, Ctx& ctx);
// GAMMA
core::Value gamma(std::span<const Arg> args, Ctx& ctx);
// GAMMA.DIST, GAMMADIST
core::Value gamma_dist(std::span<const Arg> args, Ctx& ctx);
// GAMMA.INV, GAMMAINV
core::Value gamma_inv(std::span<const Arg> args, Ctx& ctx);
// GAMMALN, GAMMALN.PRECISE
core::Value gammaln(std::span<const Arg> args, Ctx& ctx);
// BETA.DIST
core::Value beta_dist(std::span<const Arg> args, Ctx& ctx);
// BETADIST
core::Value betadist(std::span<const Arg> args, Ctx& ctx);
// BETA.INV, BETAINV
core::Value beta_inv(std::span<const Arg> args, Ctx& ctx);
// WEIBULL.DIST, WEIBULL
core::Value weibull_dist(std::span<const Arg> args, Ctx& ctx);

// CHISQ.DIST
core::Value chisq_dist(std::span<const Arg> args, Ctx& ctx);
// CHISQ.DIST.RT, CHIDIST
core::Value chisq_dist_rt(std::span<const Arg> args, Ctx& ctx);
// CHISQ.INV
core::Value chisq_inv(std::span<const Arg> args, Ctx& ctx);
// CHISQ.INV.RT, CHIINV
core::Value chisq_inv_rt(std::span<const Arg> args, Ctx& ctx);
// T.DIST
core::Value t_dist(std::span<const Arg> args, Ctx& ctx);
// T.DIST.2T
core::Value t_dist_2t(std::span<const Arg> args, Ctx& ctx);
// T.DIST.RT
core::Value t_dist_rt(std::span<const Arg> args, Ctx& ctx);
// TDIST
core::Value tdist(std::span<const Arg> args, Ctx& ctx);
// T.INV
core::Value t_inv(std::span<const Arg> args, Ctx& ctx);
// T.INV.2T, TINV
core::Value t_inv_2t(std::span<const Arg> args, Ctx& ctx);
// F.DIST
core::Value f_dist(std::span<const Arg> args, Ctx& ctx);
// F.DIST.RT, FDIST
core::Value f_dist_rt(std::span<const Arg> args, Ctx& ctx);
// F.INV
core::Value f_inv(std::span<const Arg> args, Ctx& ctx);
// F.INV.RT, FINV
core::Value f_inv_rt(std::span<const Arg> args, Ctx& ctx);

// BINOM.DIST, BINOMDIST
core::Value binom_dist(std::span<const Arg> args, Ctx& ctx);
// BINOM.DIST.RANGE
core::Value binom_dist_range(std::span<const Arg> args, Ctx& ctx);
// BINOM.INV, CRITBINOM
core::Value binom_inv(std::span<const Arg> args, Ctx& ctx);
// NEGBINOM.DIST, NEGBINOMDIST
core::Value negbinom_dist(std::span<const Arg> args, Ctx& ctx);
// POISSON.DIST, POISSON
core::Value poisson_dist(std::span<const Arg> args, Ctx& ctx);
// HYPGEOM.DIST, HYPGEOMDIST
core::Value hypgeom_dist(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::stat::dist_entry
