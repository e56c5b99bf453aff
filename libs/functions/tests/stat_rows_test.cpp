// The statistics rows reach their implementations by name through the registry: each row
// and its compatibility twin answer with the function they name, with the row's own
// argument count.

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "call_cases.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

TEST(StatRows, DistributionRowsCallTheirFunctions) {
  check({
      {"BINOM.DIST", args({N(3), N(10), N(0.5), B(false)}), N(0.1171875)},
      {"BINOMDIST", args({N(3), N(10), N(0.5), B(true)}), N(0.171875)},
      {"CRITBINOM", args({N(10), N(0.5), N(0.5)}), N(5)},
      {"NORMSDIST", args({N(0)}), N(0.5)},
      {"NORM.S.DIST", args({N(0), B(false)}), N(0.3989422804014327)},
      {"LOGNORMDIST", args({N(1), N(0), N(1)}), N(0.5)},
      {"NEGBINOMDIST", args({N(0), N(1), N(0.5)}), N(0.5)},
      {"TDIST", args({N(0), N(5), N(2)}), N(1)},
      {"TINV", args({N(1), N(5)}), N(0)},
      {"FDIST", args({N(1), N(2), N(2)}), N(0.5)},
      {"BETADIST", args({N(0.5), N(1), N(1)}), N(0.5)},
      {"GAMMA", args({N(5)}), N(24)},
      {"GAMMALN.PRECISE", args({N(1)}), N(0)},
      {"GAMMALN", args({N(0)}), kNum},
      // Twins keep their own counts: the flag of the newer name is refused.
      {"NORMSDIST", args({N(0), B(true)}), kVal},
      {"HYPGEOMDIST", args({N(1), N(4), N(8), N(20), B(false)}), kVal},
  });
  check_near({
      {"CHIDIST", args({N(2), N(2)}), 0.36787944117144233},
      {"CHISQ.DIST.RT", args({N(2), N(2)}), 0.36787944117144233},
      {"POISSON", args({N(0), N(2), B(false)}), 0.1353352832366127},
      {"EXPONDIST", args({N(1), N(1), B(true)}), 0.6321205588285577},
      {"WEIBULL", args({N(1), N(1), N(1), B(true)}), 0.6321205588285577},
      {"HYPGEOMDIST", args({N(1), N(4), N(8), N(20)}), 0.3632610939112487},
      {"CHIINV", args({N(0.36787944117144233), N(2)}), 2.0},
  });
}

// No statistics row of these families is left answering as an unknown function.
TEST(StatRows, EveryRowIsBound) {
  constexpr std::string_view kNames[] = {
      "AVERAGE",
      "AVERAGEA",
      "MEDIAN",
      "MODE",
      "MODE.SNGL",
      "MODE.MULT",
      "STDEV",
      "STDEV.S",
      "STDEV.P",
      "STDEVP",
      "STDEVA",
      "STDEVPA",
      "VAR",
      "VAR.S",
      "VAR.P",
      "VARP",
      "VARA",
      "VARPA",
      "MIN",
      "MINA",
      "MAX",
      "MAXA",
      "LARGE",
      "SMALL",
      "PERCENTILE",
      "PERCENTILE.INC",
      "PERCENTILE.EXC",
      "QUARTILE",
      "QUARTILE.INC",
      "QUARTILE.EXC",
      "COUNT",
      "COUNTA",
      "COUNTBLANK",
      "DEVSQ",
      "AVEDEV",
      "GEOMEAN",
      "HARMEAN",
      "TRIMMEAN",
      "KURT",
      "SKEW",
      "SKEW.P",
      "STANDARDIZE",
      "NORM.DIST",
      "NORMDIST",
      "NORM.INV",
      "NORMINV",
      "NORM.S.DIST",
      "NORMSDIST",
      "NORM.S.INV",
      "NORMSINV",
      "T.DIST",
      "T.DIST.2T",
      "T.DIST.RT",
      "TDIST",
      "T.INV",
      "T.INV.2T",
      "TINV",
      "CHISQ.DIST",
      "CHISQ.DIST.RT",
      "CHIDIST",
      "CHISQ.INV",
      "CHISQ.INV.RT",
      "CHIINV",
      "F.DIST",
      "F.DIST.RT",
      "FDIST",
      "F.INV",
      "F.INV.RT",
      "FINV",
      "BINOM.DIST",
      "BINOMDIST",
      "BINOM.DIST.RANGE",
      "BINOM.INV",
      "CRITBINOM",
      "POISSON.DIST",
      "POISSON",
      "EXPON.DIST",
      "EXPONDIST",
      "GAMMA",
      "GAMMA.DIST",
      "GAMMADIST",
      "GAMMA.INV",
      "GAMMAINV",
      "GAMMALN",
      "GAMMALN.PRECISE",
      "BETA.DIST",
      "BETADIST",
      "BETA.INV",
      "BETAINV",
      "LOGNORM.DIST",
      "LOGNORMDIST",
      "LOGNORM.INV",
      "LOGINV",
      "WEIBULL.DIST",
      "WEIBULL",
      "HYPGEOM.DIST",
      "HYPGEOMDIST",
      "NEGBINOM.DIST",
      "NEGBINOMDIST",
      "FISHER",
      "FISHERINV",
      "PHI",
      "GAUSS",
  };
  for (std::string_view name : kNames) {
    const FunctionSpec* entry = lookup(name);
    ASSERT_NE(entry, nullptr) << name;
    std::vector<Arg> a(entry->min_args == 0 ? 1 : entry->min_args, direct(N(0.5)));
    EXPECT_NE(run(name, a), E(CellError::Name)) << name;
  }
}

}  // namespace
}  // namespace tabrix::functions
