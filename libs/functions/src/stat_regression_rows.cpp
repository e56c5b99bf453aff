// Statistics rows: paired statistics, fits and forecasts.

#include "rows_common.hpp"
#include "tabrix/functions/paired.hpp"
#include "tabrix/functions/regression.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::stat {

namespace {

namespace rg = regression;

template <bool Logarithmic>
core::Value linest(std::span<const Arg> args, Ctx&) {
  return util::finish(rg::linest_impl(args, Logarithmic));
}

template <bool Logarithmic>
core::Value trend(std::span<const Arg> args, Ctx&) {
  return util::finish(rg::trend_impl(args, Logarithmic));
}

core::Value forecast(std::span<const Arg> args, Ctx&) {
  return util::finish(rg::forecast(args));
}

core::Value steyx(std::span<const Arg> args, Ctx&) {
  return util::finish(rg::steyx(args));
}

template <bool Sample>
core::Value covariance(std::span<const Arg> args, Ctx&) {
  return util::finish(rg::covariance(args, Sample));
}

}  // namespace

std::span<const rows_detail::Binding> regression_bindings() {
  static constexpr rows_detail::Binding kBindings[] = {
      {"CORREL", descriptive::correl},
      {"PEARSON", descriptive::correl},
      {"RSQ", descriptive::rsq},
      {"SLOPE", descriptive::slope},
      {"INTERCEPT", descriptive::intercept},
      {"PROB", descriptive::prob_fn},
      {"STEYX", steyx},
      {"FORECAST", forecast},
      {"FORECAST.LINEAR", forecast},
      {"TREND", trend<false>},
      {"GROWTH", trend<true>},
      {"LINEST", linest<false>},
      {"LOGEST", linest<true>},
      {"COVARIANCE.P", covariance<false>},
      {"COVARIANCE.S", covariance<true>},
      {"COVAR", covariance<false>},
  };
  return kBindings;
}

}  // namespace tabrix::functions::stat
