#include "tabrix/functions/elementary.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

TEST(Elementary, AngleLimitAndReciprocalsAtZero) {
  check({
      {"SIN", args({N(134217728)}), kNum},
      {"SIN", args({N(134217727)}), N(std::sin(134217727.0))},
      {"COS", args({N(-134217728)}), kNum},
      {"TAN", args({N(134217728)}), kNum},
      {"SEC", args({N(134217728)}), kNum},
      {"SECH", args({N(134217728)}), kNum},
      {"CSC", args({N(134217728)}), kNum},  // the angle limit comes before the zero test
      {"CSC", args({N(0)}), kDiv},
      {"COT", args({N(0)}), kDiv},
      {"CSCH", args({N(0)}), kDiv},
      {"COTH", args({N(0)}), kDiv},
      {"SEC", args({N(0)}), N(1)},
      {"SECH", args({N(0)}), N(1)},
      {"CSC", args({N(1)}), N(1 / std::sin(1.0))},
      {"COT", args({N(1)}), N(1 / std::tan(1.0))},
      {"SINH", args({N(1000)}), kNum},
      {"COSH", args({N(1000)}), kNum},
      {"TANH", args({N(1000)}), N(1)},
      {"SECH", args({N(1000)}), N(0)},  // the cosine overflows, its reciprocal is 0
      {"CSCH", args({N(-1000)}), N(0)},
  });
}

TEST(Elementary, InversesAndTheirDomains) {
  check({
      {"ASIN", args({N(1)}), N(1.5707963267948966)},
      {"ASIN", args({N(1.0000001)}), kNum},
      {"ACOS", args({N(-1)}), N(3.141592653589793)},
      {"ACOS", args({N(-1.5)}), kNum},
      {"ATAN", args({N(1)}), N(0.7853981633974483)},
      {"ACOSH", args({N(1)}), N(0)},
      {"ACOSH", args({N(0.5)}), kNum},
      {"ATANH", args({N(1)}), kNum},
      {"ATANH", args({N(-1)}), kNum},
      {"ATANH", args({N(0.5)}), N(0.5493061443340548)},
      {"ACOTH", args({N(1)}), kNum},
      {"ACOTH", args({N(-2)}), N(-0.5493061443340549)},
      {"ACOT", args({N(0)}), N(1.5707963267948966)},
      {"ACOT", args({N(-1)}), N(1.5707963267948966 + 0.7853981633974483)},
      {"ASINH", args({N(0)}), N(0)},
      {"ASINH", args({N(1)}), N(0.881373587019543)},
      {"ASINH", args({N(-1)}), N(-0.881373587019543)},
      {"ASINH", args({N(1e300)}), N(691.4686750787737)},  // no overflow on the way
  });
}

TEST(Elementary, RootsPowersAndLogarithms) {
  check({
      {"SQRT", args({N(-1)}), kNum},
      {"SQRT", args({N(16)}), N(4)},
      {"SQRTPI", args({N(0)}), N(0)},
      {"SQRTPI", args({N(1)}), N(std::sqrt(3.141592653589793))},
      {"SQRTPI", args({N(-1)}), kNum},
      {"SIGN", args({N(-5)}), N(-1)},
      {"SIGN", args({N(0)}), N(0)},
      {"SIGN", args({N(0.001)}), N(1)},
      {"ABS", args({N(-3)}), N(3)},
      {"ABS", args({T("-2")}), N(2)},
      {"POWER", args({N(0), N(0)}), kNum},
      {"POWER", args({N(0), N(-1)}), kDiv},
      {"POWER", args({N(0), N(2)}), N(0)},
      {"POWER", args({N(-8), N(1.0 / 3)}), kNum},
      {"POWER", args({N(-2), N(3)}), N(-8)},
      {"POWER", args({N(10), N(309)}), kNum},
      {"POWER", args({N(4), N(0.5)}), N(2)},
      {"EXP", args({N(710)}), kNum},
      {"EXP", args({N(-1000)}), N(0)},
      {"EXP", args({N(1)}), N(2.718281828459045)},
      {"LN", args({N(0)}), kNum},
      {"LN", args({N(1)}), N(0)},
      {"LOG10", args({N(-1)}), kNum},
      {"LOG10", args({N(1000)}), N(3)},
      {"LOG", args({N(8), N(2)}), N(3)},
      {"LOG", args({N(100)}), N(2)},
      {"LOG", args({N(1), N(1)}), kDiv},
      {"LOG", args({N(-1), N(1)}), kNum},  // the number is checked first
      {"LOG", args({N(10), N(0)}), kNum},
      {"LOG", args({N(27), N(3)}), N(std::log(27.0) / std::log(3.0))},
      {"LOG", {direct(N(100)), ref(Value())}, kNum},  // an empty base cell is 0
  });
}

TEST(Elementary, Atan2PiDegreesAndRadians) {
  check({
      {"ATAN2", args({N(0), N(0)}), kDiv},
      {"ATAN2", args({N(-1), N(0)}), N(3.141592653589793)},
      {"ATAN2", args({N(1), N(1)}), N(0.7853981633974483)},
      {"ATAN2", args({N(0), N(-1)}), N(-1.5707963267948966)},
      {"ATAN2", args({T("a"), E(CellError::NA)}), kVal},  // x is read first
      {"PI", {}, N(3.141592653589793)},
      {"DEGREES", args({N(3.141592653589793)}), N(180)},
      {"RADIANS", args({N(180)}), N(3.141592653589793)},
      {"PI", args({N(1)}), kVal},
  });
}

TEST(Elementary, ReaderErrorsComeFirstAndNonFiniteInputsFinishAsNum) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (std::string_view f : {"ABS", "SQRT", "EXP", "LN", "SIN", "COSH", "ASIN", "ACOSH", "ATANH",
                             "ACOTH", "DEGREES", "ASINH", "COT"}) {
    EXPECT_EQ(run(f, args({T("x")})), kVal) << f;
    EXPECT_EQ(run(f, args({E(CellError::Ref)})), E(CellError::Ref)) << f;
    EXPECT_EQ(run(f, args({N(nan)})), kNum) << f;
  }
  EXPECT_EQ(run("SIN", args({A(1, 2, {N(0), N(1e9)})})), A(1, 2, {N(0), kNum}));
}

}  // namespace
}  // namespace tabrix::functions
