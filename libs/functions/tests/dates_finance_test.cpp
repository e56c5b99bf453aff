// Date functions in the 1904 date system, which formula files cannot select, and the
// budget of XIRR's solver on a long list of flows.

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "fn_ctx.hpp"
#include "tabrix/core/task.hpp"
#include "tabrix/functions/engineering/bessel.hpp"
#include "tabrix/functions/tvm.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

class Ctx1904 : public TestCtx {
 public:
  core::DateSystem date_system() override { return core::DateSystem::D1904; }
};

Value run1904(std::string_view name, const std::vector<Arg>& a) {
  Ctx1904 ctx;
  return call(name, a, ctx);
}

TEST(Dates1904, SerialZeroIsFridayTheFirstOfJanuary1904) {
  struct Case {
    std::string_view name;
    std::vector<Arg> args;
    Value want;
  };
  const Case cases[] = {
      {"DATE", args({N(1904), N(1), N(1)}), N(0)},
      {"DATE", args({N(1903), N(12), N(31)}), E(CellError::Num)},  // before the epoch
      {"YEAR", args({N(0)}), N(1904)},
      {"WEEKDAY", args({N(0)}), N(6)},            // a Friday
      {"WORKDAY", args({N(0), N(1)}), N(3)},      // to Monday
      {"NETWORKDAYS", args({N(0), N(6)}), N(5)},  // Fri to Thu
      {"ISOWEEKNUM", args({N(0)}), N(53)},        // week 53 of 1903
      {"WEEKNUM", args({N(0)}), N(1)},
      {"DATEVALUE", args({T("1/2/1904")}), N(1)},
      {"EOMONTH", args({N(0), N(1)}), N(59)},          // 29 February 1904
      {"YEARFRAC", args({N(0), N(366), N(1)}), N(1)},  // the leap year 1904
      {"TODAY", {}, N(45000 - 1462)},
      {"NOW", {}, N(45000.5 - 1462)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(run1904(c.name, c.args), c.want) << c.name;
  }
}

// A thousand weekly flows after one outlay: the solver must reach its answer within its
// budget of a hundred present values, and the answer must be a root.
TEST(XirrSolverBudget, ThousandFlowsWithinOneHundredPresentValues) {
  std::vector<double> values{-1'000'000};
  std::vector<double> dates{45000};
  for (int i = 1; i < 1000; ++i) {
    values.push_back(1500 + (i % 7) * 10);
    dates.push_back(45000 + 7.0 * i);
  }
  for (double guess : {0.1, 0.0, 0.5, 3.0}) {
    financial::tvm::XirrSolver solver(values, dates);
    auto r = solver.solve(guess);
    ASSERT_TRUE(r.has_value()) << guess;
    EXPECT_LE(solver.steps(), 100u) << guess;
    double pv = 0;
    for (std::size_t i = 0; i < values.size(); ++i)
      pv += values[i] / std::pow(1 + *r, (dates[i] - dates[0]) / 365);
    EXPECT_LT(std::fabs(pv), 1'000'000 * 2e-8) << guess;
  }
}

// Loops that one call can stretch to millions of steps stop when the recalculation is
// cancelled, instead of running to the end. The routines are called directly: the
// registry's own check before a call would hide theirs.
TEST(CancelledLoops, LongSumsAndIntegralsStop) {
  const std::vector<Arg> periods = args({N(0.01), N(2e7), N(1000), N(1), N(1e7), N(0)});
  const std::vector<Arg> wide = args({N(1.5e6), N(0)});
  core::Cancellation token;
  token.cancel();
  token.run([&] {
    EXPECT_EQ(financial::tvm::cumulative(periods, false), std::unexpected(CellError::Value));
    EXPECT_EQ(financial::tvm::cumulative(periods, true), std::unexpected(CellError::Value));
    EXPECT_EQ(engineering::besselj(wide), std::unexpected(CellError::Value));
    // A short loop ends before its first check.
    EXPECT_EQ(financial::tvm::cumulative(args({N(0.09 / 12), N(360), N(125000), N(1), N(1), N(0)}),
                                         false),
              -937.5);
    return 0;
  });
}

}  // namespace
}  // namespace tabrix::functions
