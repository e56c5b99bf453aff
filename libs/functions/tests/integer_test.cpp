#include "tabrix/functions/integer.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInf = std::numeric_limits<double>::infinity();

TEST(Integer, ModAndQuotient) {
  check({
      {"MOD", args({N(-7), N(3)}), N(2)},
      {"MOD", args({N(7), N(-3)}), N(-2)},
      {"MOD", args({N(-7), N(-3)}), N(-1)},
      {"MOD", args({N(7), N(0)}), kDiv},
      {"MOD", args({N(1.2e12), N(1)}), kNum},
      {"MOD", args({N(1.1e12), N(1)}), N(0)},
      {"MOD", args({N(5.5), N(2)}), N(1.5)},
      {"MOD", args({N(0.3), N(0.1)}), N(0.1)},  // fmod gives 0.09999999999999998, snapped
      {"MOD", args({N(-1e-20), N(1)}), N(0)},   // -1e-20 + 1 rounds to the divisor itself
      {"MOD", args({T("a"), N(0)}), kVal},
      {"QUOTIENT", args({N(-10), N(3)}), N(-3)},
      {"QUOTIENT", args({N(0.6), N(0.2)}), N(3)},  // 2.9999999999999996 snapped first
      {"QUOTIENT", args({N(1), N(0)}), kDiv},
      {"QUOTIENT", args({N(7), N(2)}), N(3)},
      // A multi-cell reference where one value is wanted is refused; a constant lifts.
      {"QUOTIENT", {ref(A(1, 2, {N(7), N(8)})), direct(N(2))}, kVal},
      {"QUOTIENT", args({A(1, 2, {N(7), N(8)}), N(2)}), A(1, 2, {N(3), N(4)})},
      {"MOD", {ref(A(1, 2, {N(7), N(8)})), direct(N(2))}, A(1, 2, {N(1), N(0)})},
  });
}

TEST(Integer, Factorials) {
  check({
      {"FACT", args({N(0)}), N(1)},
      {"FACT", args({N(5.9)}), N(120)},
      {"FACT", args({N(-0.5)}), N(1)},
      {"FACT", args({N(-1)}), kNum},
      {"FACT", args({N(170)}), N(7.257415615307994e306)},
      {"FACT", args({N(171)}), kNum},
      {"FACTDOUBLE", args({N(7)}), N(105)},
      {"FACTDOUBLE", args({N(8)}), N(384)},
      {"FACTDOUBLE", args({N(-1)}), N(1)},
      {"FACTDOUBLE", args({N(0)}), N(1)},
      {"FACTDOUBLE", args({N(-2)}), kNum},
      {"FACTDOUBLE", args({N(300)}), N(8.154414069380598e307)},
      {"FACTDOUBLE", args({N(301)}), kNum},
  });
}

TEST(Integer, CombinationsAndPermutations) {
  check({
      {"COMBIN", args({N(5), N(2)}), N(10)},
      {"COMBIN", args({N(5.9), N(2.9)}), N(10)},
      {"COMBIN", args({N(2), N(5)}), kNum},
      {"COMBIN", args({N(-1), N(0)}), kNum},
      {"COMBIN", args({N(60), N(30)}), N(1.1826458156486142e17)},  // above 9e15: not rounded
      {"COMBIN", args({N(1030), N(515)}), kNum},
      {"COMBIN", args({N(100), N(98)}), N(4950)},  // the smaller of k and n - k
      {"COMBIN", args({N(0), N(0)}), N(1)},
      {"COMBINA", args({N(4), N(3)}), N(20)},
      {"COMBINA", args({N(0), N(0)}), N(1)},
      {"COMBINA", args({N(3), N(0)}), N(1)},
      {"COMBINA", args({N(0), N(1)}), kNum},
      {"COMBINA", args({N(-1), N(1)}), kNum},
      {"PERMUT", args({N(5), N(2)}), N(20)},
      {"PERMUT", args({N(5), N(0)}), N(1)},
      {"PERMUT", args({N(2), N(5)}), kNum},
      {"PERMUT", args({N(1000), N(500)}), kNum},
      {"PERMUTATIONA", args({N(3), N(2)}), N(9)},
      {"PERMUTATIONA", args({N(0), N(0)}), N(1)},
      {"PERMUTATIONA", args({N(-3), N(2)}), kNum},
      {"PERMUTATIONA", args({N(10), N(400)}), kNum},
  });
  // Past ten million chosen the coefficient comes from log-gamma and overflows here.
  using Num = std::expected<double, CellError>;
  EXPECT_EQ(math::binomial(3e7, 1.5e7), Num(std::unexpected(CellError::Num)));
  EXPECT_EQ(math::binomial(2e7, 1), Num(2e7));
}

TEST(Integer, GcdLcmAndMultinomial) {
  check({
      {"GCD", args({N(24), N(36)}), N(12)},
      {"GCD", args({N(24.9), N(36)}), N(12)},
      {"GCD", args({N(-1), N(2)}), kNum},
      {"GCD", {ref(A(1, 2, {T("a"), Value()}))}, N(0)},
      {"GCD", args({N(9007199254740992.0), N(2)}), kNum},
      {"GCD", args({N(9007199254740991.0), N(3)}), N(1)},
      {"GCD", args({A(1, 3, {N(12), T("x"), N(18)}), N(27)}), N(3)},
      {"GCD", args({N(0), N(0)}), N(0)},
      {"LCM", args({N(4), N(6)}), N(12)},
      {"LCM", args({N(4), N(0)}), N(0)},
      {"LCM", args({N(0), N(-1)}), kNum},  // every number is checked before the first 0
      {"LCM", {ref(A(1, 2, {T("a"), Value()}))}, N(1)},
      {"LCM", args({N(4503599627370496.0), N(3)}), kNum},
      {"LCM", args({N(4503599627370496.0), N(2)}), N(4503599627370496.0)},
      {"LCM", args({N(2), E(CellError::NA)}), E(CellError::NA)},
      {"MULTINOMIAL", args({N(2), N(3), N(4)}), N(1260)},
      {"MULTINOMIAL", args({N(0)}), N(1)},
      {"MULTINOMIAL", args({N(-1)}), kNum},
      {"MULTINOMIAL", {ref(A(1, 2, {T("a"), Value()}))}, N(1)},
      {"MULTINOMIAL", args({N(1.9), N(1.9)}), N(2)},
      {"MULTINOMIAL", args({N(500), N(500)}), N(2.7028824094543666e299)},
      {"MULTINOMIAL", args({N(600), N(600)}), kNum},
  });
}

TEST(Integer, NaNAndInfinityNeverBecomeIntegers) {
  // Each of these once converted the double to an integer before checking its range.
  for (std::string_view f : {"FACT", "FACTDOUBLE"}) {
    EXPECT_EQ(run(f, args({N(kNaN)})), kNum) << f;
    EXPECT_EQ(run(f, args({N(kInf)})), kNum) << f;
  }
  for (std::string_view f : {"GCD", "LCM", "MULTINOMIAL"}) {
    EXPECT_EQ(run(f, args({N(kNaN), N(2)})), kNum) << f;
    EXPECT_EQ(run(f, args({A(1, 2, {N(kInf), N(2)})})), kNum) << f;
  }
  for (std::string_view f : {"COMBIN", "COMBINA", "PERMUT", "PERMUTATIONA", "MOD", "QUOTIENT"}) {
    EXPECT_EQ(run(f, args({N(kNaN), N(2)})), kNum) << f;
    EXPECT_EQ(run(f, args({N(5), N(kNaN)})), kNum) << f;
  }
  EXPECT_EQ(run("COMBIN", args({N(kInf), N(2)})), kNum);
  EXPECT_EQ(run("PERMUT", args({N(kInf), N(kInf)})), kNum);
}

}  // namespace
}  // namespace tabrix::functions
