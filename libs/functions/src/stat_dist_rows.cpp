// Statistics rows: distribution functions and tests.

#include "rows_common.hpp"
#include "tabrix/functions/dist_entry.hpp"
#include "tabrix/functions/stat_tests.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::stat {

namespace {

namespace e = dist_entry;
namespace d = distributions;

// A test or interval evaluator as a row's implementation.
template <d::Result (*F)(std::span<const Arg>)>
core::Value finished(std::span<const Arg> args, Ctx&) {
  return util::finish(F(args));
}

constexpr rows_detail::Binding kBindings[] = {
    // Continuous distributions.
    {"NORM.DIST", e::norm_dist},
    {"NORMDIST", e::norm_dist},
    {"NORM.INV", e::norm_inv},
    {"NORMINV", e::norm_inv},
    {"NORM.S.DIST", e::norm_s_dist},
    {"NORMSDIST", e::norm_s_dist},
    {"NORM.S.INV", e::norm_s_inv},
    {"NORMSINV", e::norm_s_inv},
    {"GAUSS", e::gauss},
    {"LOGNORM.DIST", e::lognorm_dist},
    {"LOGNORMDIST", e::lognorm_dist},
    {"LOGNORM.INV", e::lognorm_inv},
    {"LOGINV", e::lognorm_inv},
    {"EXPON.DIST", e::expon_dist},
    {"EXPONDIST", e::expon_dist},
    {"GAMMA", e::gamma},
    {"GAMMA.DIST", e::gamma_dist},
    {"GAMMADIST", e::gamma_dist},
    {"GAMMA.INV", e::gamma_inv},
    {"GAMMAINV", e::gamma_inv},
    {"GAMMALN", e::gammaln},
    {"GAMMALN.PRECISE", e::gammaln},
    {"BETA.DIST", e::beta_dist},
    {"BETADIST", e::betadist},
    {"BETA.INV", e::beta_inv},
    {"BETAINV", e::beta_inv},
    {"WEIBULL.DIST", e::weibull_dist},
    {"WEIBULL", e::weibull_dist},
    // Chi-squared, Student's t and F.
    {"CHISQ.DIST", e::chisq_dist},
    {"CHISQ.DIST.RT", e::chisq_dist_rt},
    {"CHIDIST", e::chisq_dist_rt},
    {"CHISQ.INV", e::chisq_inv},
    {"CHISQ.INV.RT", e::chisq_inv_rt},
    {"CHIINV", e::chisq_inv_rt},
    {"T.DIST", e::t_dist},
    {"T.DIST.2T", e::t_dist_2t},
    {"T.DIST.RT", e::t_dist_rt},
    {"TDIST", e::tdist},
    {"T.INV", e::t_inv},
    {"T.INV.2T", e::t_inv_2t},
    {"TINV", e::t_inv_2t},
    {"F.DIST", e::f_dist},
    {"F.DIST.RT", e::f_dist_rt},
    {"FDIST", e::f_dist_rt},
    {"F.INV", e::f_inv},
    {"F.INV.RT", e::f_inv_rt},
    {"FINV", e::f_inv_rt},
    // Discrete distributions.
    {"BINOM.DIST", e::binom_dist},
    {"BINOMDIST", e::binom_dist},
    {"BINOM.DIST.RANGE", e::binom_dist_range},
    {"BINOM.INV", e::binom_inv},
    {"CRITBINOM", e::binom_inv},
    {"NEGBINOM.DIST", e::negbinom_dist},
    {"NEGBINOMDIST", e::negbinom_dist},
    {"POISSON.DIST", e::poisson_dist},
    {"POISSON", e::poisson_dist},
    {"HYPGEOM.DIST", e::hypgeom_dist},
    {"HYPGEOMDIST", e::hypgeom_dist},
    // Tests and confidence intervals.
    {"CHISQ.TEST", finished<d::chisq_test>},
    {"CHITEST", finished<d::chisq_test>},
    {"T.TEST", finished<d::t_test>},
    {"TTEST", finished<d::t_test>},
    {"F.TEST", finished<d::f_test>},
    {"FTEST", finished<d::f_test>},
    {"Z.TEST", finished<d::z_test>},
    {"ZTEST", finished<d::z_test>},
    {"CONFIDENCE", finished<d::confidence_norm>},
    {"CONFIDENCE.NORM", finished<d::confidence_norm>},
    {"CONFIDENCE.T", finished<d::confidence_t>},
};

}  // namespace

std::span<const rows_detail::Binding> distribution_bindings() {
  return kBindings;
}

}  // namespace tabrix::functions::stat
