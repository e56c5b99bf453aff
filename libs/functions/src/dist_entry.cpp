// The distribution functions' worksheet entries: read, evaluate, finish. Reading is free of
// side effects, so every argument the call has is read up front and the evaluator decides
// which read error or domain test comes first.

#include "tabrix/functions/dist_entry.hpp"

#include <cstddef>
#include <optional>

#include "tabrix/functions/distributions.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::stat::dist_entry {

namespace d = distributions;

namespace {

using Args = std::span<const Arg>;

d::Num num(Args args, std::size_t i) {
  return util::num(args, i);
}
d::Flag flag(Args args, std::size_t i) {
  return util::boolean(args, i);
}

// A flag the function reads only when the call has that many arguments.
std::optional<d::Flag> flag_if_present(Args args, std::size_t i) {
  if (i >= args.size()) return std::nullopt;
  return util::boolean(args, i);
}

// An optional number read when the call reaches it and it is given (not empty, or taken
// from a reference); otherwise its default applies.
std::optional<d::Num> given_num(Args args, std::size_t i) {
  if (!util::given(args, i)) return std::nullopt;
  return util::num(args, i);
}

}  // namespace

core::Value norm_dist(Args args, Ctx&) {
  return util::finish(d::norm_dist(num(args, 0), num(args, 1), num(args, 2), flag(args, 3)));
}
core::Value norm_inv(Args args, Ctx&) {
  return util::finish(d::norm_inv_fn(num(args, 0), num(args, 1), num(args, 2)));
}
core::Value norm_s_dist(Args args, Ctx&) {
  return util::finish(d::norm_s_dist(num(args, 0), flag_if_present(args, 1)));
}
core::Value norm_s_inv(Args args, Ctx&) {
  return util::finish(d::norm_s_inv(num(args, 0)));
}
core::Value gauss(Args args, Ctx&) {
  return util::finish(d::gauss(num(args, 0)));
}
core::Value lognorm_dist(Args args, Ctx&) {
  return util::finish(
      d::lognorm_dist(num(args, 0), num(args, 1), num(args, 2), flag_if_present(args, 3)));
}
core::Value lognorm_inv(Args args, Ctx&) {
  return util::finish(d::lognorm_inv(num(args, 0), num(args, 1), num(args, 2)));
}
core::Value expon_dist(Args args, Ctx&) {
  return util::finish(d::expon_dist(num(args, 0), num(args, 1), flag(args, 2)));
}
core::Value gamma(Args args, Ctx&) {
  return util::finish(d::gamma_fn(num(args, 0)));
}
core::Value gamma_dist(Args args, Ctx&) {
  return util::finish(d::gamma_dist(num(args, 0), num(args, 1), num(args, 2), flag(args, 3)));
}
core::Value gamma_inv(Args args, Ctx&) {
  return util::finish(d::gamma_inv(num(args, 0), num(args, 1), num(args, 2)));
}
core::Value gammaln(Args args, Ctx&) {
  return util::finish(d::gammaln(num(args, 0)));
}
core::Value beta_dist(Args args, Ctx&) {
  return util::finish(d::beta_dist(num(args, 0), num(args, 1), num(args, 2), flag(args, 3),
                                   given_num(args, 4), given_num(args, 5)));
}
core::Value betadist(Args args, Ctx&) {
  return util::finish(d::betadist_legacy(num(args, 0), num(args, 1), num(args, 2),
                                         given_num(args, 3), given_num(args, 4)));
}
core::Value beta_inv(Args args, Ctx&) {
  return util::finish(d::beta_inv(num(args, 0), num(args, 1), num(args, 2), given_num(args, 3),
                                  given_num(args, 4)));
}
core::Value weibull_dist(Args args, Ctx&) {
  return util::finish(d::weibull_dist(num(args, 0), num(args, 1), num(args, 2), flag(args, 3)));
}

core::Value chisq_dist(Args args, Ctx&) {
  return util::finish(d::chisq_dist(num(args, 0), num(args, 1), flag(args, 2)));
}
core::Value chisq_dist_rt(Args args, Ctx&) {
  return util::finish(d::chisq_dist_rt(num(args, 0), num(args, 1)));
}
core::Value chisq_inv(Args args, Ctx&) {
  return util::finish(d::chisq_inv(num(args, 0), num(args, 1)));
}
core::Value chisq_inv_rt(Args args, Ctx&) {
  return util::finish(d::chisq_inv_rt(num(args, 0), num(args, 1)));
}
core::Value t_dist(Args args, Ctx&) {
  return util::finish(d::t_dist(num(args, 0), num(args, 1), flag(args, 2)));
}
core::Value t_dist_2t(Args args, Ctx&) {
  return util::finish(d::t_dist_2t(num(args, 0), num(args, 1)));
}
core::Value t_dist_rt(Args args, Ctx&) {
  return util::finish(d::t_dist_rt(num(args, 0), num(args, 1)));
}
core::Value tdist(Args args, Ctx&) {
  return util::finish(d::tdist_legacy(num(args, 0), num(args, 1), num(args, 2)));
}
core::Value t_inv(Args args, Ctx&) {
  return util::finish(d::t_inv(num(args, 0), num(args, 1)));
}
core::Value t_inv_2t(Args args, Ctx&) {
  return util::finish(d::t_inv_2t(num(args, 0), num(args, 1)));
}
core::Value f_dist(Args args, Ctx&) {
  return util::finish(d::f_dist(num(args, 0), num(args, 1), num(args, 2), flag(args, 3)));
}
core::Value f_dist_rt(Args args, Ctx&) {
  return util::finish(d::f_dist_rt(num(args, 0), num(args, 1), num(args, 2)));
}
core::Value f_inv(Args args, Ctx&) {
  return util::finish(d::f_inv(num(args, 0), num(args, 1), num(args, 2)));
}
core::Value f_inv_rt(Args args, Ctx&) {
  return util::finish(d::f_inv_rt(num(args, 0), num(args, 1), num(args, 2)));
}

core::Value binom_dist(Args args, Ctx&) {
  return util::finish(d::binom_dist(num(args, 0), num(args, 1), num(args, 2), flag(args, 3)));
}
core::Value binom_dist_range(Args args, Ctx&) {
  return util::finish(
      d::binom_dist_range(num(args, 0), num(args, 1), num(args, 2), given_num(args, 3)));
}
core::Value binom_inv(Args args, Ctx&) {
  return util::finish(d::binom_inv(num(args, 0), num(args, 1), num(args, 2)));
}
core::Value negbinom_dist(Args args, Ctx&) {
  return util::finish(
      d::negbinom_dist(num(args, 0), num(args, 1), num(args, 2), flag_if_present(args, 3)));
}
core::Value poisson_dist(Args args, Ctx&) {
  return util::finish(d::poisson_dist(num(args, 0), num(args, 1), flag(args, 2)));
}
core::Value hypgeom_dist(Args args, Ctx&) {
  return util::finish(d::hypgeom_dist(num(args, 0), num(args, 1), num(args, 2), num(args, 3),
                                      flag_if_present(args, 4)));
}

}  // namespace tabrix::functions::stat::dist_entry
