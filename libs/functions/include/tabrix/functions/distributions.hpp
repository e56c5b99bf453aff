#pragma once
// The statistical distributions behind the worksheet functions: continuous (normal,
// log-normal, exponential, gamma, beta, Weibull), sampling (chi-squared, Student's t, F)
// and discrete (binomial, negative binomial, Poisson, hypergeometric).
//
// Each evaluator takes its arguments as they were read, in the order of the function's
// syntax: a number or the reader's error (`Num`), a cumulative flag or the reader's error
// (`Flag`). An evaluator decides in which order read errors and domain violations are
// reported, so the worksheet entry (dist_entry.hpp) only reads and finishes. Counts and
// degrees of freedom are truncated toward zero here. Every domain violation and every
// result that is not finite is "#NUM!" (or "#DIV/0!" where a function says so); a zero
// result is +0. An optional argument that is absent, or whose flag the function does not
// read for its argument count, is `std::nullopt`.

#include <cstdint>
#include <expected>
#include <optional>

#include "tabrix/functions/special.hpp"

namespace tabrix::core {
enum class CellError : std::uint8_t;
}  // namespace tabrix::core

namespace tabrix::functions::stat::distributions {

// A number argument as read, or the reader's error.
using Num = std::expected<double, core::CellError>;
// A cumulative flag as read, or the reader's error.
using Flag = std::expected<bool, core::CellError>;
// A finite number, or the error the function ends with.
using Result = std::expected<double, core::CellError>;

// ---- continuous distributions ------------------------------------------------------------

// NORM.DIST, NORMDIST: the normal density or distribution function.
Result norm_dist(Num x, Num mean, Num standard_dev, Flag cumulative);
// NORM.INV, NORMINV: the normal quantile.
Result norm_inv_fn(Num probability, Num mean, Num standard_dev);
// NORM.S.DIST (flag given), NORMSDIST (no flag: the distribution function).
Result norm_s_dist(Num z, std::optional<Flag> cumulative);
// NORM.S.INV, NORMSINV.
Result norm_s_inv(Num probability);
// GAUSS: Φ(z) − ½, computed from erf directly.
Result gauss(Num z);
// LOGNORM.DIST (flag given), LOGNORMDIST (no flag: the distribution function).
Result lognorm_dist(Num x, Num mean, Num standard_dev, std::optional<Flag> cumulative);
// LOGNORM.INV, LOGINV.
Result lognorm_inv(Num probability, Num mean, Num standard_dev);
// EXPON.DIST, EXPONDIST.
Result expon_dist(Num x, Num lambda, Flag cumulative);
// GAMMA.DIST, GAMMADIST.
Result gamma_dist(Num x, Num alpha, Num beta, Flag cumulative);
// GAMMA.INV, GAMMAINV.
Result gamma_inv(Num probability, Num alpha, Num beta);
// GAMMA: Γ(x).
Result gamma_fn(Num x);
// GAMMALN, GAMMALN.PRECISE: ln Γ(x) for x > 0.
Result gammaln(Num x);
// BETA.DIST on [lower, upper], by default [0, 1].
Result beta_dist(Num x, Num alpha, Num beta, Flag cumulative, std::optional<Num> lower,
                 std::optional<Num> upper);
// BETADIST: always the distribution function.
Result betadist_legacy(Num x, Num alpha, Num beta, std::optional<Num> lower,
                       std::optional<Num> upper);
// BETA.INV, BETAINV.
Result beta_inv(Num probability, Num alpha, Num beta, std::optional<Num> lower,
                std::optional<Num> upper);
// WEIBULL.DIST, WEIBULL.
Result weibull_dist(Num x, Num alpha, Num beta, Flag cumulative);

// ---- chi-squared, Student's t and F ----------------------------------------------------------

// CHISQ.DIST: density or left tail; the degrees of freedom are tested before the flag.
Result chisq_dist(Num x, Num deg_freedom, Flag cumulative);
// CHISQ.DIST.RT, CHIDIST.
Result chisq_dist_rt(Num x, Num deg_freedom);
// CHISQ.INV.
Result chisq_inv(Num probability, Num deg_freedom);
// CHISQ.INV.RT, CHIINV.
Result chisq_inv_rt(Num probability, Num deg_freedom);

// Student's t distribution function and density for ν degrees of freedom.
double t_cdf(double x, double nu) noexcept;
double t_pdf(double x, double nu) noexcept;

// T.DIST: density or left tail.
Result t_dist(Num x, Num deg_freedom, Flag cumulative);
// T.DIST.2T.
Result t_dist_2t(Num x, Num deg_freedom);
// T.DIST.RT.
Result t_dist_rt(Num x, Num deg_freedom);
// TDIST: one or two tails; the degrees of freedom are tested before tails is read.
Result tdist_legacy(Num x, Num deg_freedom, Num tails);
// T.INV: the signed left-tail inverse.
Result t_inv(Num probability, Num deg_freedom);
// T.INV.2T, TINV.
Result t_inv_2t(Num probability, Num deg_freedom);

// F.DIST: density or left tail; the degrees of freedom are tested before the flag.
Result f_dist(Num x, Num deg_freedom1, Num deg_freedom2, Flag cumulative);
// F.DIST.RT, FDIST.
Result f_dist_rt(Num x, Num deg_freedom1, Num deg_freedom2);
// F.INV.
Result f_inv(Num probability, Num deg_freedom1, Num deg_freedom2);
// F.INV.RT, FINV.
Result f_inv_rt(Num probability, Num deg_freedom1, Num deg_freedom2);

// ---- discrete distributions --------------------------------------------------------------

// Stirling's error and the deviance term of the saddle-point masses.
using special::bd0;
using special::stirlerr;
// (1 − p)^m, compensated for the rounding of 1 − p.
double pow_one_minus(double p, double m) noexcept;
// ln C(n, k) = lnΓ(n + 1) − lnΓ(k + 1) − lnΓ(n − k + 1).
double ln_comb(double n, double k) noexcept;
// The binomial mass at a whole k of whole n trials (Loader's saddle point unless a direct
// product is exact enough).
double binom_pmf(double k, double n, double p) noexcept;
// The binomial distribution function P(X ≤ k).
double binom_cdf(double k, double n, double p) noexcept;
// The Poisson mass at a whole k.
double poisson_pmf(double k, double lambda) noexcept;

// BINOM.DIST, BINOMDIST.
Result binom_dist(Num number_s, Num trials, Num probability_s, Flag cumulative);
// BINOM.DIST.RANGE; number_s2 defaults to number_s.
Result binom_dist_range(Num trials, Num probability_s, Num number_s, std::optional<Num> number_s2);
// BINOM.INV, CRITBINOM: the smallest count whose cumulative probability reaches alpha.
Result binom_inv(Num trials, Num probability_s, Num alpha);
// NEGBINOM.DIST (flag given), NEGBINOMDIST (no flag: the mass).
Result negbinom_dist(Num number_f, Num number_s, Num probability_s, std::optional<Flag> cumulative);
// POISSON.DIST, POISSON.
Result poisson_dist(Num x, Num mean, Flag cumulative);
// HYPGEOM.DIST (flag given), HYPGEOMDIST (no flag: the mass).
Result hypgeom_dist(Num sample_s, Num number_sample, Num population_s, Num number_pop,
                    std::optional<Flag> cumulative);

}  // namespace tabrix::functions::stat::distributions
