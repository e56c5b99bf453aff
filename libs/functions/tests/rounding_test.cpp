#include "tabrix/functions/rounding.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

// The values below were worked by hand on the fifteen-digit decimal of each input, e.g.
// 2.675 is stored as 2.67499999999999982236431605997495353221893310546875, whose
// fifteen-digit form 2.67500000000000 ends in 5 and so rounds up.
TEST(Rounding, RoundHalvesAwayFromZeroOnTheFifteenDigitForm) {
  check({
      {"ROUND", args({N(2.675), N(2)}), N(2.68)},
      {"ROUND", args({N(1.005), N(2)}), N(1.01)},
      {"ROUND", args({N(-2.675), N(2)}), N(-2.68)},
      {"ROUND", args({N(-2.5), N(0)}), N(-3)},
      {"ROUND", args({N(0.5), N(0)}), N(1)},
      {"ROUND", args({N(2.5), N(0)}), N(3)},
      {"ROUND", args({N(0.285), N(2)}), N(0.29)},  // stored 0.28499999999999998
      {"ROUND", args({N(1.45), N(1)}), N(1.5)},    // stored 1.4499999999999999556
      {"ROUND", args({N(5), N(-1)}), N(10)},
      {"ROUND", args({N(4), N(-1)}), N(0)},
      {"ROUND", args({N(50), N(-2)}), N(100)},
      {"ROUND", args({N(4), N(-2)}), N(0)},
      {"ROUND", args({N(1234.5678), N(-2)}), N(1200)},
      {"ROUND", args({N(999.5), N(0)}), N(1000)},  // carry past the first digit
      {"ROUND", args({N(0.1 + 0.2), N(20)}), N(0.3)},
      {"ROUND", args({N(1.23456789012345678e17), N(0)}), N(1.23456789012346e17)},
      {"ROUND", args({N(0.1 + 0.2), N(1000)}), N(0.3)},  // clamped to 400
      {"ROUND", args({N(7), N(-1000)}), N(0)},
      {"ROUND", args({N(2.5), T("1")}), N(2.5)},
      {"ROUND", args({N(2.5), T("a")}), kVal},
      {"ROUND", args({T("x"), E(CellError::NA)}), kVal},  // the number is read first
      {"ROUND", args({N(2.15), N(1.9)}), N(2.2)},         // the count is truncated
      {"ROUND", args({N(2.15), N(-0.9)}), N(2)},
      {"ROUND", args({N(-0.4), N(0)}), N(0)},
  });
  EXPECT_FALSE(std::signbit(run("ROUND", args({N(-0.4), N(0)})).as_number()));
}

TEST(Rounding, RoundUpDownAndTruncSnapBeforeTheirCeilingOrFloor) {
  check({
      {"ROUNDUP", args({N(0.1 + 0.2), N(1)}), N(0.3)},  // 0.4 without the snap
      {"ROUNDUP", args({N(3.2), N(0)}), N(4)},
      {"ROUNDUP", args({N(-3.2), N(0)}), N(-4)},
      {"ROUNDUP", args({N(1234), N(-2)}), N(1300)},
      {"ROUNDUP", args({N(3.14159), N(3)}), N(3.142)},
      {"ROUNDUP", args({N(1.1), N(1)}), N(1.1)},  // 1.1·10 is 11.000000000000002
      {"ROUNDUP", args({N(5), N(-400)}), kNum},   // the multiple 10^400 is no double
      {"ROUNDDOWN", args({N(-3.7), N(0)}), N(-3)},
      {"ROUNDDOWN", args({N(1e17), N(0)}), N(1e17)},  // the 1e17 guard
      {"ROUNDDOWN", args({N(123456789.123), N(400)}), N(123456789.123)},
      {"ROUNDDOWN", args({N(5), N(-400)}), N(0)},
      {"ROUNDDOWN", args({N(0.7 + 0.1), N(1)}), N(0.8)},  // 0.7999999999999999
      {"ROUNDDOWN", args({N(1999), N(-3)}), N(1000)},
      {"TRUNC", args({N(8.9)}), N(8)},
      {"TRUNC", args({N(-8.9)}), N(-8)},
      {"TRUNC", args({N(3.14159), N(2)}), N(3.14)},
      {"TRUNC", args({N(4.35), N(2)}), N(4.35)},  // 434.99999999999994 snaps to 435
      {"ROUNDDOWN", args({N(1)}), kVal},          // the count is required here
  });
}

TEST(Rounding, IntEvenAndOdd) {
  check({
      {"INT", args({N(-0.5)}), N(-1)},
      {"INT", args({N(2.9999999999999996)}), N(2)},  // no snapping
      {"INT", args({N(7.9)}), N(7)},
      {"EVEN", args({N(0)}), N(0)},
      {"ODD", args({N(0)}), N(1)},
      {"EVEN", args({N(1.5)}), N(2)},
      {"EVEN", args({N(3)}), N(4)},
      {"EVEN", args({N(-1.5)}), N(-2)},
      {"ODD", args({N(-1.5)}), N(-3)},
      {"EVEN", args({N(2.0000000000000004)}), N(2)},
      {"ODD", args({N(2)}), N(3)},
      {"ODD", args({N(1)}), N(1)},
      {"EVEN", args({T("x")}), kVal},
  });
}

TEST(Rounding, MultiplesSnapTheQuotientExceptMround) {
  check({
      {"CEILING", args({N(2.1), N(0.7)}), N(2.1)},  // 3.0000000000000004 snaps to 3
      {"FLOOR", args({N(0.6), N(0.2)}), N(0.6)},    // 2.9999999999999996 snaps to 3
      {"CEILING", args({N(2.5), N(1)}), N(3)},
      {"CEILING", args({N(-2.5), N(1)}), N(-2)},
      {"CEILING", args({N(-2.5), N(-1)}), N(-3)},
      {"CEILING", args({N(2.5), N(-1)}), kNum},
      {"CEILING", args({N(2.5), N(0)}), N(0)},
      {"ECMA.CEILING", args({N(-2.5), N(1)}), N(-2)},
      {"ECMA.CEILING", args({N(2.5), N(-1)}), kNum},
      {"CEILING", args({N(0.3), N(0.1)}), N(0.3)},
      {"FLOOR", args({N(2.5), N(0)}), kDiv},
      {"FLOOR", args({N(0), N(0)}), N(0)},
      {"FLOOR", args({N(-2.5), N(1)}), N(-3)},
      {"FLOOR", args({N(-2.5), N(-1)}), N(-2)},
      {"FLOOR", args({N(2.5), N(-1)}), kNum},
      {"CEILING.MATH", args({N(4.3)}), N(5)},
      {"CEILING.MATH", args({N(-5.5), N(2)}), N(-4)},
      {"CEILING.MATH", args({N(-5.5), N(2), N(1)}), N(-6)},
      {"CEILING.MATH", args({N(4.3), N(-2)}), N(6)},
      {"FLOOR.MATH", args({N(-5.5), N(2)}), N(-6)},
      {"FLOOR.MATH", args({N(-5.5), N(2), N(1)}), N(-4)},
      {"FLOOR.MATH", args({N(5.5), N(2), N(1)}), N(4)},
      {"CEILING.PRECISE", args({N(4.3), N(-2)}), N(6)},
      {"CEILING.PRECISE", args({N(-4.3), N(2)}), N(-4)},
      {"ISO.CEILING", args({N(-4.3), N(2)}), N(-4)},
      {"FLOOR.PRECISE", args({N(-4.3), N(2)}), N(-6)},
      {"FLOOR.PRECISE", args({N(4.3)}), N(4)},
      {"MROUND", args({N(10), N(3)}), N(9)},
      {"MROUND", args({N(-10), N(-3)}), N(-9)},
      {"MROUND", args({N(5), N(-2)}), kNum},
      {"MROUND", args({N(0), N(-2)}), N(0)},
      {"MROUND", args({N(1.3), N(0.2)}), N(1.4)},
      {"MROUND", args({N(0.15), N(0.1)}), N(0.1)},  // 1.4999999999999998 is not snapped
      {"MROUND", args({N(7.5), N(5)}), N(10)},
      {"MROUND", args({T("a"), N(0)}), kVal},
      {"MROUND", {ref(A(2, 1, {N(7), N(8)})), direct(N(2))}, kVal},  // one value wanted
      {"CEILING", args({E(CellError::NA), T("a")}), E(CellError::NA)},
      {"CEILING.MATH", args({N(4.3), N(1), T("a")}), kVal},  // the mode is read too
  });
}

TEST(Rounding, OmittedSignificanceIsOneButAnEmptyCellIsZero) {
  check({
      {"CEILING.PRECISE", {direct(N(4.3)), omitted()}, N(5)},
      {"CEILING.PRECISE", {direct(N(4.3)), ref(Value())}, N(0)},
      {"ISO.CEILING", {direct(N(4.3)), omitted()}, N(5)},
      {"FLOOR.PRECISE", {direct(N(4.3)), omitted()}, N(4)},
      {"CEILING.MATH", {direct(N(-4.3)), omitted(), direct(N(1))}, N(-5)},
      {"FLOOR.MATH", {direct(N(4.3)), ref(Value())}, N(0)},
  });
}

TEST(Rounding, NonFiniteInputsFinishAsNumErrors) {
  // A NaN or an infinity in a computed array reaches the implementations element by
  // element; none may reach an integer conversion.
  for (std::string_view f : {"ROUND", "ROUNDUP", "ROUNDDOWN", "TRUNC", "CEILING", "FLOOR", "MROUND",
                             "CEILING.MATH", "FLOOR.PRECISE"}) {
    EXPECT_EQ(run(f, args({N(kNaN), N(1)})), kNum) << f;
    EXPECT_EQ(run(f, args({N(kInf), N(1)})), kNum) << f;
  }
  for (std::string_view f : {"INT", "EVEN", "ODD"}) EXPECT_EQ(run(f, args({N(kNaN)})), kNum) << f;
  // A NaN or infinite digit count is read as 0 or clamped, never converted as it is.
  EXPECT_EQ(run("ROUND", args({N(2.5), N(kNaN)})), N(3));
  EXPECT_EQ(run("ROUNDUP", args({N(2.25), N(kInf)})), N(2.25));
  EXPECT_EQ(run("ROUNDDOWN", args({N(2.25), N(-kInf)})), N(0));
}

TEST(Rounding, RoundDirDirectly) {
  EXPECT_EQ(math::round_dir(2, true, 1.001), 1.01);
  EXPECT_EQ(math::round_dir(2, false, -1.009), -1);
  EXPECT_EQ(math::round_dir(-1, true, -11), -20);
  EXPECT_EQ(math::round_dir(0, true, 0.0), 0.0);
  EXPECT_EQ(math::round_dir(22, false, 1.5), 1.5);  // 1.5e22 is past the 1e17 guard
}

TEST(Rounding, ScalarParametersLift) {
  EXPECT_EQ(run("ROUND", args({A(1, 3, {N(1.25), N(2.5), N(-0.5)}), N(0)})),
            A(1, 3, {N(1), N(3), N(-1)}));
  EXPECT_EQ(run("ROUND", args({N(1.2345), A(2, 1, {N(1), N(3)})})), A(2, 1, {N(1.2), N(1.235)}));
}

}  // namespace
}  // namespace tabrix::functions
