#include "tabrix/functions/stat_tests.hpp"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

// References: the t tails from the incomplete beta function in 50-digit decimal arithmetic,
// the others from closed forms (e^−5, erfc, 1 − 1/√15 for two degrees of freedom).

TEST(StatTests, ChiSquared) {
  check_near({
      {"CHISQ.TEST", {range({10, 20, 30}), range({20, 20, 20})}, 0.006737946999085467},
      {"CHITEST",
       {ref(A(2, 2, {N(10), N(20), N(30), N(40)})), ref(A(2, 2, {N(15), N(15), N(25), N(45)}))},
       0.027030076547772463},
      // Text opposite an expected 0 is skipped; the degrees still count every cell (3).
      {"CHISQ.TEST",
       {ref(A(1, 4, {N(10), N(20), N(30), T("x")})), range({20, 20, 20, 0})},
       0.018566135463043233},
  });
  check({
      {"CHISQ.TEST", {ref(A(2, 2, {N(1), N(2), N(3), N(4)})), range({1, 2, 3, 4})}, kNA},
      {"CHISQ.TEST", {range({5}), range({5})}, kNA},
      {"CHISQ.TEST", {range({1, 2}), range({1, 0})}, kDiv},
      // Errors in order of position, the actual cell first; before the degrees of freedom.
      {"CHISQ.TEST",
       {ref(A(1, 2, {N(1), E(CellError::Ref)})), ref(A(1, 2, {E(CellError::NA), N(1)}))},
       kNA},
      {"CHISQ.TEST",
       {ref(A(1, 1, {E(CellError::Ref)})), ref(A(1, 1, {E(CellError::NA)}))},
       E(CellError::Ref)},
      {"CHISQ.TEST", {ref(A(1, 2, {N(1), N(1)})), ref(A(1, 2, {N(0), E(CellError::NA)}))}, kDiv},
  });
}

TEST(StatTests, StudentsT) {
  const Arg a = range({1, 2, 4});
  check_near(
      {
          // Paired: differences −1, 0, 2, t = 1/√7 on 2 degrees.
          {"T.TEST", {a, range({2, 2, 2}), direct(N(2)), direct(N(1))}, 0.7418011102528389},
          {"TTEST", {a, range({2, 2, 2}), direct(N(1)), direct(N(1))}, 0.37090055512641945},
          // Equal variances: t = −√5 on 2 degrees.
          {"T.TEST",
           {range({1, 2}), range({3, 5}), direct(N(2)), direct(N(2))},
           0.15484574527148343},
          {"T.TEST",
           {range({1, 2}), range({3, 5}), direct(N(2)), direct(N(2.7))},
           0.15484574527148343},
          // Unequal variances: Welch's degrees are not rounded (1.4706 and 2.3884 here).
          {"T.TEST",
           {range({1, 2}), range({3, 5}), direct(N(2)), direct(N(3))},
           0.19872738893452614},
          {"T.TEST",
           {range({1, 2, 3, 4}), range({2, 4, 9}), direct(N(1)), direct(N(3))},
           0.17660473804723723},
          {"T.TEST",
           {range({1, 2, 3, 4}), range({2, 4, 9}), direct(N(2)), direct(N(2))},
           0.24571976270299275},
      },
      1e-12);
  check({
      {"T.TEST", {a, a, direct(N(2)), direct(N(2))}, N(1)},
      {"T.TEST", {a, a, direct(N(3)), direct(N(1))}, kNum},
      {"T.TEST", {a, a, direct(N(1)), direct(N(4))}, kNum},
      {"T.TEST", {a, a, direct(N(1)), direct(N(0.5))}, kNum},
      // Tails and type are read before the arrays.
      {"T.TEST", {ref(A(1, 1, {E(CellError::Ref)})), a, direct(T("x")), direct(N(1))}, kVal},
      {"T.TEST",
       {ref(A(1, 3, {E(CellError::Ref), N(1), N(1)})), a, direct(N(1)), direct(N(1))},
       E(CellError::Ref)},
      {"T.TEST", {a, range({1, 2, 3, 4}), direct(N(2)), direct(N(1))}, kNA},
      {"T.TEST", {range({1}), range({2}), direct(N(2)), direct(N(1))}, kDiv},
      {"T.TEST", {range({1, 2, 3}), range({2, 3, 4}), direct(N(2)), direct(N(1))}, kDiv},
      {"T.TEST", {range({1}), range({2, 3}), direct(N(2)), direct(N(2))}, kDiv},
      {"T.TEST", {range({1, 1}), range({2, 2}), direct(N(2)), direct(N(3))}, kDiv},
  });
  // A tails or type that is no count is refused before any conversion.
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(run("T.TEST", {a, a, direct(N(nan)), direct(N(1))}), kNum);
  EXPECT_EQ(run("T.TEST", {a, a, direct(N(2)), direct(N(1e300))}), kNum);
}

TEST(StatTests, FisherF) {
  check_near({
      {"F.TEST", {range({1, 2, 3}), range({2, 4, 6})}, 0.4},
      {"FTEST", {range({2, 4, 6}), range({1, 2, 3})}, 0.4},
  });
  check({
      {"F.TEST", {range({1, 2, 3}), range({1, 2, 3})}, N(1)},
      {"F.TEST", {range({1}), range({1, 2})}, kDiv},
      {"F.TEST", {range({1, 1, 1}), range({1, 2})}, kDiv},
      {"F.TEST", {range({1, 2}), ref(A(1, 2, {N(1), E(CellError::NA)}))}, kNA},
      {"F.TEST", {range({1e200, -1e200}), range({1, 2})}, kNum},
  });
}

TEST(StatTests, Z) {
  check({
      {"Z.TEST", {range({1, 2, 3, 4, 5}), direct(N(3))}, N(0.5)},
      {"Z.TEST", {range({5}), direct(N(3))}, kDiv},
      {"Z.TEST", {range({2, 2}), direct(N(3))}, kDiv},
      {"Z.TEST", {range({1, 2}), direct(N(1)), direct(N(0))}, kNum},
      {"Z.TEST", {ref(A(1, 2, {T("a"), T("b")})), direct(N(1))}, kNA},
      {"Z.TEST", {ref(A(1, 2, {T("a"), T("b")})), direct(E(CellError::Ref))}, E(CellError::Ref)},
      // An omitted sigma is the sample's, which one number does not have.
      {"ZTEST", {range({5}), direct(N(3)), omitted()}, kDiv},
      {"ZTEST", {range({5}), direct(N(3)), direct(T("s"))}, kVal},
  });
  check_near({
      {"Z.TEST", {range({5}), direct(N(3)), direct(N(1))}, 0.02275013194817922},
      {"ZTEST", {range({5}), direct(N(3)), ref(N(1))}, 0.02275013194817922},
  });
}

TEST(StatTests, Confidence) {
  check_near(
      {
          {"CONFIDENCE.NORM", args({N(0.05), N(2.5), N(50)}), 0.6929519121748386},
          {"CONFIDENCE", args({N(0.05), N(2.5), N(50.9)}), 0.6929519121748386},
          // t of 3 degrees at 0.05, two-tailed: 3.182446305284263.
          {"CONFIDENCE.T", args({N(0.05), N(1), N(4)}), 3.182446305284263 / 2},
      },
      1e-12);
  check({
      {"CONFIDENCE.NORM", args({N(1), N(2.5), N(50)}), kNum},
      {"CONFIDENCE.NORM", args({N(0.05), N(0), N(50)}), kNum},
      {"CONFIDENCE.NORM", args({N(0.05), N(1), N(0.9)}), kNum},
      {"CONFIDENCE.NORM", args({N(1), T("x"), N(0)}), kVal},
      {"CONFIDENCE.T", args({N(0.05), N(1), N(1)}), kDiv},
      {"CONFIDENCE.T", args({N(0.05), N(1), N(0.5)}), kNum},
      {"CONFIDENCE.T", args({N(0), N(1), N(5)}), kNum},
  });
}

}  // namespace
}  // namespace tabrix::functions
