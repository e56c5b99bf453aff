#include "tabrix/functions/regression.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "fn_ctx.hpp"
#include "num_arrays.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;
namespace rg = stat::regression;

// Columns side by side: one row per observation.
Value table(std::vector<std::vector<double>> columns) {
  const std::size_t n = columns[0].size(), k = columns.size();
  std::vector<Value> v;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < k; ++j) v.push_back(N(columns[j][i]));
  return A(n, k, std::move(v));
}

const Value kNA = E(CellError::NA);
const Value kNum = E(CellError::Num);

// An expected cell: a number within a relative tolerance, or an exact value.
struct Want {
  std::optional<double> x;
  Value exact;
  Want(double v) : x(v) {}                // NOLINT: a table of numbers reads best without wrappers
  Want(Value v) : exact(std::move(v)) {}  // NOLINT
};

void expect_block(const Value& got, std::size_t rows, std::size_t cols,
                  const std::vector<Want>& want, double tol = 1e-11) {
  ASSERT_TRUE(got.is_array()) << got.display();
  const core::Array& a = got.as_array();
  ASSERT_EQ(a.rows(), rows);
  ASSERT_EQ(a.cols(), cols);
  ASSERT_EQ(want.size(), rows * cols);
  for (std::size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE("cell " + std::to_string(i / cols) + "," + std::to_string(i % cols));
    const Value& v = a.data()[i];
    if (want[i].x) {
      ASSERT_TRUE(v.is_number()) << v.display();
      EXPECT_NEAR(v.as_number(), *want[i].x, std::fabs(*want[i].x) * tol + 1e-300);
    } else {
      EXPECT_EQ(v, want[i].exact) << v.display();
    }
  }
}

// ys and two x variables whose reference statistics come from exact rational normal
// equations (square roots in 50-digit decimal).
const std::vector<double> kY = {3.1, 3.9, 7.2, 7.8, 11.1, 12.0};
const std::vector<double> kX1 = {1, 2, 3, 4, 5, 6};
const std::vector<double> kX2 = {2, 1, 4, 3, 6, 5};
const std::vector<double> kX3 = {1, 0, 1, 0, 2, 1};

TEST(Regression, LinestStatsBlockOfTwoVariables) {
  Value got = run("LINEST", args({col(kY), table({kX1, kX2}), B(true), B(true)}));
  expect_block(got, 5, 3,
               {
                   0.6229166666666667,
                   1.3895833333333334,
                   0.47291666666666665,  //
                   0.0383204990592261,
                   0.0383204990592261,
                   0.08666099073294059,  //
                   0.9996322130627774,
                   0.08975274678557507,
                   kNA,  //
                   4076.948275862069,
                   3.0,
                   kNA,  //
                   65.68416666666667,
                   0.024166666666666666,
                   kNA,
               });
}

TEST(Regression, LinestDropsTheLaterOfTwoCollinearVariables) {
  // x2 = 2 x1 exactly: the fit is the one of x1 and x3 alone, with x2 reported as 0.
  std::vector<double> twice;
  for (double x : kX1) twice.push_back(2 * x);
  Value got = run("LINEST", args({col(kY), table({kX1, twice, kX3}), B(true), B(true)}));
  expect_block(got, 5, 4,
               {
                   0.8692307692307693,
                   0.0,
                   1.7815384615384615,
                   0.556923076923077,  //
                   0.19478405582174035,
                   0.0,
                   0.07837602177295448,
                   0.2926394878045087,
                   0.9957106482610605,
                   0.3065105511213569,
                   kNA,
                   kNA,  //
                   348.20319323144105,
                   3.0,
                   kNA,
                   kNA,  //
                   65.42648717948718,
                   0.28184615384615386,
                   kNA,
                   kNA,
               });
  // The same columns in the other order drop x1 instead, and find the same line.
  Value swapped = run("LINEST", args({col(kY), table({twice, kX1, kX3})}));
  expect_block(swapped, 1, 4, {0.8692307692307693, 0.0, 1.7815384615384615 / 2, 0.556923076923077});
}

TEST(Regression, LinestWithoutAConstant) {
  Value got = run("LINEST", args({col(kY), table({kX1, kX2}), B(false), B(true)}));
  expect_block(got, 5, 3,
               {
                   0.6783985102420856,
                   1.4450651769087524,
                   0.0,  //
                   0.10576805796225171,
                   0.10576805796225171,
                   kNA,  //
                   0.999347533813554,
                   0.2569336443114124,
                   kNA,  //
                   3063.292947813822,
                   4.0,
                   kNA,  //
                   404.44594040968343,
                   0.26405959031657356,
                   kNA,
               });
  // LOGEST shows the missing constant as e^0.
  Value log = run("LOGEST", args({col({1, 2, 4, 8}), col({0, 1, 2, 3}), B(false), B(true)}));
  ASSERT_TRUE(log.is_array());
  EXPECT_NEAR(log.as_array().at(0, 0).as_number(), 2.0, 1e-12);
  EXPECT_EQ(log.as_array().at(0, 1), N(1));
  EXPECT_EQ(log.as_array().at(1, 1), kNA);
}

TEST(Regression, LinestDefaultsAndShapes) {
  // Against 1 .. n, without stats: one row of slope and intercept.
  expect_block(run("LINEST", args({row(kY)})), 1, 2, {1.9057142857142857, 0.8466666666666667});
  // An omitted known_xs is the default too.
  expect_block(run("LINEST", {direct(col(kY)), omitted(), direct(B(true))}), 1, 2,
               {1.9057142857142857, 0.8466666666666667});
  // Three variables with stats: 5 x 4, rows 3 to 5 end in two #N/A.
  Value three = run("LINEST", args({col(kY), table({kX1, kX2, kX3}), B(true), B(true)}));
  ASSERT_TRUE(three.is_array());
  ASSERT_EQ(three.as_array().rows(), 5u);
  ASSERT_EQ(three.as_array().cols(), 4u);
  for (std::size_t r = 2; r < 5; ++r) {
    EXPECT_TRUE(three.as_array().at(r, 1).is_number());
    EXPECT_EQ(three.as_array().at(r, 2), kNA);
    EXPECT_EQ(three.as_array().at(r, 3), kNA);
  }
  // The single-variable stats block has no #N/A at all.
  Value one = run("LINEST", args({col(kY), col(kX1), B(true), B(true)}));
  expect_block(one, 5, 2,
               {1.9057142857142857, 0.8466666666666667, 0.17536744708354124, 0.6829580851207093,
                0.9672376121025456, 0.7336146646506435, 118.09122279242612, 4.0, 63.555571428571426,
                2.152761904761905});
}

TEST(Regression, DegenerateFitsReportInTheirCells) {
  // All ys alike: no spread, r squared #NUM!.
  Value flat = run("LINEST", args({col({5, 5, 5, 5}), col({1, 2, 3, 5}), B(true), B(true)}));
  expect_block(flat, 5, 2, {0.0, 5.0, 0.0, 0.0, kNum, 0.0, kNum, 2.0, 0.0, 0.0});
  // One y with the default x: the only variable is constant and dropped.
  Value single = run("LINEST", args({N(7), Value(), B(true), B(true)}));
  expect_block(single, 5, 2, {0.0, 7.0, 0.0, kNum, kNum, kNum, kNum, 0.0, 0.0, 0.0});
  // A residual of exactly 0 with a degree of freedom left: se of y 0, F #NUM!.
  Value exact = run("LINEST", args({col({3, 0}), col({1, 0}), B(false), B(true)}));
  expect_block(exact, 5, 2, {3.0, 0.0, 0.0, kNA, 1.0, 0.0, kNum, 1.0, 9.0, 0.0});
  // A constant x is dropped with a constant term and fitted without one.
  expect_block(run("LINEST", args({col({1, 2, 3}), col({4, 4, 4})})), 1, 2, {0.0, 2.0});
  expect_block(run("LINEST", args({col({1, 2, 3}), col({4, 4, 4}), B(false)})), 1, 2, {0.5, 0.0});
}

TEST(Regression, ReadingKnownValues) {
  struct Case {
    std::string label;
    std::vector<Arg> args;
    Value expected;
  };
  const std::vector<Case> cases = {
      {"a text y", args({A(3, 1, {N(1), T("a"), N(3)}), A(3, 1, {N(1), N(2), E(CellError::Ref)})}),
       E(CellError::Value)},
      {"an error y before any x", args({A(2, 1, {N(1), E(CellError::NA)}), T("x")}), kNA},
      {"an x error", args({col({1, 2, 3}), A(3, 1, {N(1), E(CellError::Div0), N(3)})}),
       E(CellError::Div0)},
      {"a logical x", args({col({1, 2, 3}), A(3, 1, {N(1), B(true), N(3)})}), E(CellError::Value)},
      {"row of 5 ys, x of 4 columns",
       args({row({1, 2, 3, 4, 5}), A(2, 4, std::vector<Value>(8, N(1)))}), E(CellError::Ref)},
      {"column of 5 ys, x a row of 5", args({col({1, 2, 3, 4, 5}), row({1, 2, 3, 4, 5})}),
       E(CellError::Ref)},
      {"an empty cell as x of four ys",
       {direct(col({1, 2, 3, 4})), ref(Value())},
       E(CellError::Ref)},
      {"an empty cell as x of one y", {direct(N(1)), ref(Value())}, E(CellError::Value)},
      {"LOGEST of a 0 y, const invalid", args({col({1, 0, 2}), Value(), T("maybe")}), kNum},
      {"GROWTH of a negative y", args({col({1, -1, 2})}), kNum},
      {"an invalid const", args({col({1, 2, 3}), col({1, 2, 3}), T("maybe")}), E(CellError::Value)},
      {"an invalid stats", args({col({1, 2, 3}), col({1, 2, 3}), B(true), E(CellError::Ref)}),
       E(CellError::Ref)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    std::string_view fn = c.label.starts_with("LOGEST")   ? "LOGEST"
                          : c.label.starts_with("GROWTH") ? "GROWTH"
                                                          : "LINEST";
    EXPECT_EQ(run(fn, c.args), c.expected);
  }
}

TEST(Regression, ParseXyDecidesTheVariablesFromTheShapes) {
  // A block of ys with x of the same shape: one variable, cell by cell.
  Arg ys = direct(A(3, 2, {N(1), N(2), N(3), N(4), N(5), N(6)}));
  Arg xs = direct(A(3, 2, {N(10), N(20), N(30), N(40), N(50), N(60)}));
  auto same = rg::parse_xy(ys, &xs);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->var_count, 1u);
  EXPECT_EQ(same->observations, (std::vector<double>{10, 20, 30, 40, 50, 60}));
  EXPECT_FALSE(same->y_is_row);

  // A row of ys: the rows of x are the variables.
  Arg yr = direct(row({1, 2, 3, 4, 5}));
  Arg x2 = direct(A(2, 5, {N(1), N(2), N(3), N(4), N(5), N(6), N(7), N(8), N(9), N(10)}));
  auto by_rows = rg::parse_xy(yr, &x2);
  ASSERT_TRUE(by_rows);
  EXPECT_TRUE(by_rows->y_is_row);
  EXPECT_EQ(by_rows->var_count, 2u);
  EXPECT_EQ(by_rows->observations, (std::vector<double>{1, 6, 2, 7, 3, 8, 4, 9, 5, 10}));

  // A column of ys: the columns of x.
  Arg yc = direct(col({1, 2}));
  Arg x3 = direct(A(2, 3, {N(1), N(2), N(3), N(4), N(5), N(6)}));
  auto by_cols = rg::parse_xy(yc, &x3);
  ASSERT_TRUE(by_cols);
  EXPECT_EQ(by_cols->var_count, 3u);
  EXPECT_EQ(by_cols->observations, (std::vector<double>{1, 2, 3, 4, 5, 6}));

  // No x: 1 .. n.
  auto dflt = rg::parse_xy(yr, nullptr);
  ASSERT_TRUE(dflt);
  EXPECT_EQ(dflt->observations, (std::vector<double>{1, 2, 3, 4, 5}));
}

TEST(Regression, VariableLimitsComeBeforeAnyXValue) {
  // x elements are #N/A: a limit that is checked first shows its own error.
  Arg y = direct(N(1));
  Arg x256 = direct(A(1, 256, std::vector<Value>(256, kNA)));
  EXPECT_EQ(rg::parse_xy(y, &x256).error(), CellError::Value);
  Arg x255 = direct(A(1, 255, std::vector<Value>(255, kNA)));
  EXPECT_EQ(rg::parse_xy(y, &x255).error(), CellError::NA);

  // 255 variables within the work bound are fitted.
  std::vector<double> ys(300), obs(300 * 255);
  for (std::size_t i = 0; i < ys.size(); ++i) {
    ys[i] = std::sin(static_cast<double>(i));
    for (std::size_t j = 0; j < 255; ++j)
      obs[i * 255 + j] = std::cos(static_cast<double>(i * (j + 1)) * 0.37 + static_cast<double>(j));
  }
  auto fit = rg::regress(ys, obs, 255, true);
  ASSERT_TRUE(fit);
  EXPECT_EQ(fit->df_resid, 300.0 - 256.0);
  EXPECT_TRUE(fit->r_squared.has_value());

  // n k^2 beyond 1,000,000,000: 16,000 observations of 255 variables.
  std::vector<double> big_y(16'000, 1.0), big_obs(16'000 * 255, 1.0);
  EXPECT_EQ(rg::regress(big_y, big_obs, 255, true).error(), CellError::Num);
  EXPECT_EQ(rg::regress(big_y, big_obs, 256, true).error(), CellError::Value);
  EXPECT_EQ(rg::regress({}, {}, 1, true).error(), CellError::Value);
  EXPECT_EQ(rg::regress(ys, std::span<const double>(obs).first(10), 255, true).error(),
            CellError::Value);
}

TEST(Regression, TrendAndGrowth) {
  // TREND of a column against its x: a column of fitted values.
  Value fitted = run("TREND", args({col({1, 3, 2, 4}), col({1, 2, 3, 4})}));
  expect_block(fitted, 4, 1, {1.3, 2.1, 2.9, 3.7});
  // One variable: the result takes the shape of new_xs.
  Value at_new =
      run("TREND", args({col({2, 4, 6}), col({1, 2, 3}), A(2, 2, {N(1), N(4), N(5), N(6)})}));
  expect_block(at_new, 2, 2, {2.0, 8.0, 10.0, 12.0});
  // Without a constant the line goes through the origin.
  expect_block(run("TREND", args({col({1, 2}), col({1, 2}), row({3}), B(false)})), 1, 1, {3.0});
  // Two variables from a column of ys: new_xs needs two columns.
  const Value two = table({kX1, kX2});
  EXPECT_EQ(run("TREND", args({col(kY), two, A(3, 3, std::vector<Value>(9, N(1)))})),
            E(CellError::Ref));
  Value three_rows =
      run("TREND", args({col(kY), two, A(3, 2, {N(1), N(2), N(3), N(4), N(0), N(0)})}));
  expect_block(
      three_rows, 3, 1,
      {0.47291666666666665 + 1.3895833333333334 + 2 * 0.6229166666666667,
       0.47291666666666665 + 3 * 1.3895833333333334 + 4 * 0.6229166666666667, 0.47291666666666665});
  // A row of ys takes new observations as columns.
  Value by_cols =
      run("TREND",
          args({row(kY),
                A(2, 6, {N(1), N(2), N(3), N(4), N(5), N(6), N(2), N(1), N(4), N(3), N(6), N(5)}),
                A(2, 1, {N(1), N(2)})}));
  expect_block(by_cols, 1, 1, {0.47291666666666665 + 1.3895833333333334 + 2 * 0.6229166666666667});
  // new_xs errors and texts spoil the whole result.
  EXPECT_EQ(run("TREND", args({col({1, 2}), col({1, 2}), A(1, 2, {T("a"), E(CellError::Ref)})})),
            E(CellError::Value));
  EXPECT_EQ(run("TREND", args({col({1, 2}), col({1, 2}), A(1, 2, {E(CellError::Ref), T("a")})})),
            E(CellError::Ref));
  // GROWTH fits the logarithms and reports the exponentials.
  Value growth = run("GROWTH", args({col({2, 4, 8}), col({1, 2, 3}), row({4, 5})}));
  expect_block(growth, 1, 2, {16.0, 32.0}, 1e-13);
  // A prediction beyond the range of doubles is #NUM! in its own cell.
  Value over = run("GROWTH", args({col({2, 4, 8}), col({1, 2, 3}), row({4, 5000})}));
  expect_block(over, 1, 2, {16.0, kNum}, 1e-13);
}

TEST(Regression, ForecastSteyxAndCovariances) {
  struct Case {
    std::string label;
    std::string_view fn;
    std::vector<Arg> args;
    Value expected;
  };
  const Value ys = col({2, 3.5, 7, 9, 11.25});
  const Value xs = row({1, 2, 4, 5, 7.5});
  const std::vector<Case> cases = {
      {"FORECAST without x spread", "FORECAST", args({N(5), row({1, 2, 3}), row({1, 1, 1})}),
       E(CellError::Div0)},
      {"FORECAST on 2x", "FORECAST", args({N(4), row({2, 4, 6}), row({1, 2, 3})}), N(8)},
      {"FORECAST.LINEAR on 2x", "FORECAST.LINEAR", args({N(4), row({2, 4, 6}), row({1, 2, 3})}),
       N(8)},
      {"FORECAST of 3 and 4 cells", "FORECAST", args({N(1), row({1, 2, 3}), row({1, 2, 3, 4})}),
       kNA},
      {"FORECAST drops a text pair", "FORECAST",
       args({N(4), A(1, 4, {N(2), T("x"), N(4), N(6)}), row({1, 9, 2, 3})}), N(8)},
      {"FORECAST x error first", "FORECAST", args({E(CellError::Ref), row({1}), row({1, 2})}),
       E(CellError::Ref)},
      {"FORECAST without pairs", "FORECAST", args({N(1), A(1, 1, {T("a")}), row({1})}),
       E(CellError::Div0)},
      {"STEYX of two pairs", "STEYX", args({row({1, 2}), row({3, 4})}), E(CellError::Div0)},
      {"STEYX on a line", "STEYX", args({row({3, 5, 7, 9}), row({1, 2, 3, 4})}), N(0)},
      {"STEYX without x spread", "STEYX", args({row({3, 5, 7}), row({1, 1, 1})}),
       E(CellError::Div0)},
      {"COVARIANCE.S of one pair", "COVARIANCE.S", args({row({1}), row({2})}), E(CellError::Div0)},
      {"COVARIANCE.P of one pair", "COVARIANCE.P", args({row({1}), row({2})}), N(0)},
      {"COVAR of no pairs", "COVAR", args({A(1, 1, {T("a")}), A(1, 1, {N(1)})}),
       E(CellError::Div0)},
      {"COVAR of sizes", "COVAR", args({row({1, 2}), row({1})}), kNA},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(run(c.fn, c.args), c.expected);
  }
  // Against exact rational sums.
  auto near = [](const Value& v, double want) {
    ASSERT_TRUE(v.is_number()) << v.display();
    EXPECT_NEAR(v.as_number(), want, std::fabs(want) * 4e-15);
  };
  // STEYX subtracts nearly equal sums: a few more ulps of rounding.
  const Value steyx = run("STEYX", args({ys, xs}));
  ASSERT_TRUE(steyx.is_number());
  EXPECT_NEAR(steyx.as_number(), 0.654185000796545, 1e-13);
  near(run("COVARIANCE.P", args({ys, xs})), 7.73);
  near(run("COVAR", args({xs, ys})), 7.73);
  near(run("COVARIANCE.S", args({ys, xs})), 9.6625);
  near(run("FORECAST", args({N(6), ys, xs})), 9.647900763358779);
  // x lifts over arrays.
  Value lifted = run("FORECAST", args({row({4, 5}), row({2, 4, 6}), row({1, 2, 3})}));
  EXPECT_EQ(lifted, row({8, 10}));
}

}  // namespace
}  // namespace tabrix::functions
