// Statistics rows: means, spreads, order statistics and ranks.

#include "rows_common.hpp"
#include "tabrix/functions/descriptive.hpp"
#include "tabrix/functions/order_stats.hpp"
#include "tabrix/functions/ranks.hpp"

namespace tabrix::functions::stat {

namespace {

namespace d = descriptive;

constexpr rows_detail::Binding kBindings[] = {
    {"AVERAGE", d::average},
    {"AVERAGEA", d::averagea},
    {"COUNT", d::count},
    {"COUNTA", d::counta},
    {"COUNTBLANK", d::countblank},
    {"MAX", d::max},
    {"MAXA", d::maxa},
    {"MIN", d::min},
    {"MINA", d::mina},
    {"VAR", d::var_s_fn},
    {"VAR.S", d::var_s_fn},
    {"VAR.P", d::var_p},
    {"VARP", d::var_p},
    {"VARA", d::vara},
    {"VARPA", d::varpa},
    {"STDEV", d::stdev_s},
    {"STDEV.S", d::stdev_s},
    {"STDEV.P", d::stdev_p},
    {"STDEVP", d::stdev_p},
    {"STDEVA", d::stdeva},
    {"STDEVPA", d::stdevpa},
    {"DEVSQ", d::devsq},
    {"AVEDEV", d::avedev},
    {"GEOMEAN", d::geomean},
    {"HARMEAN", d::harmean},
    {"SKEW", d::skew},
    {"SKEW.P", d::skew_p},
    {"KURT", d::kurt},
    {"STANDARDIZE", d::standardize},
    {"FISHER", d::fisher},
    {"FISHERINV", d::fisherinv},
    {"PHI", d::phi},
    {"MEDIAN", d::median_fn},
    {"MODE", d::mode_sngl},
    {"MODE.SNGL", d::mode_sngl},
    {"MODE.MULT", d::mode_mult},
    {"LARGE", d::large},
    {"SMALL", d::small},
    {"PERCENTILE", d::percentile_inc},
    {"PERCENTILE.INC", d::percentile_inc},
    {"PERCENTILE.EXC", d::percentile_exc},
    {"QUARTILE", d::quartile_inc},
    {"QUARTILE.INC", d::quartile_inc},
    {"QUARTILE.EXC", d::quartile_exc},
    {"TRIMMEAN", d::trimmean},
    {"RANK", d::rank_eq},
    {"RANK.EQ", d::rank_eq},
    {"RANK.AVG", d::rank_avg},
    {"PERCENTRANK", d::percentrank_inc},
    {"PERCENTRANK.INC", d::percentrank_inc},
    {"PERCENTRANK.EXC", d::percentrank_exc},
    {"FREQUENCY", d::frequency},
};

}  // namespace

std::span<const rows_detail::Binding> aggregate_bindings() {
  return kBindings;
}

}  // namespace tabrix::functions::stat
