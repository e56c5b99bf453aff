#include "tabrix/functions/descriptive.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "call_cases.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;
TEST(StatBasic, OnlyAverageSnapsItsSum) {
  check({
      {"AVERAGE", args({N(0.1), N(0.2), N(-0.3)}), N(0)},
      {"AVERAGEA", {ref(A(1, 3, {N(0.1), N(0.2), N(-0.3)}))}, N(0)},
      // The variances take their mean from the plain sum, 5.55e-17 / 3 here, so the
      // squared deviations differ from those around 0 in the last place.
      {"DEVSQ", args({N(0.1), N(0.2), N(-0.3)}), N(0.13999999999999999)},
      {"AVERAGE", {ref(A(1, 2, {T("a"), B(true)}))}, kDiv},
      {"AVERAGEA", {ref(A(1, 3, {T("a"), B(true), N(5)}))}, N(2)},
  });
}

TEST(StatBasic, VariancesAreTwoPass) {
  // A one-pass formula (Σx² − n·m²) loses every digit at this offset.
  const double o = 1e12;
  check({
      {"VAR.S", {range({o + 4, o + 7, o + 13, o + 16})}, N(30)},
      {"VAR.P", {range({o + 4, o + 7, o + 13, o + 16})}, N(22.5)},
      {"DEVSQ", {range({o + 4, o + 7, o + 13, o + 16})}, N(90)},
      {"VAR", args({N(2), N(4), N(4), N(4), N(5), N(5), N(7), N(9)}), N(32.0 / 7)},
      {"VARP", args({N(2), N(4), N(4), N(4), N(5), N(5), N(7), N(9)}), N(4)},
      {"STDEV.P", args({N(2), N(4), N(4), N(4), N(5), N(5), N(7), N(9)}), N(2)},
      {"STDEVP", args({N(2), N(4), N(4), N(4), N(5), N(5), N(7), N(9)}), N(2)},
      {"STDEV.S", args({N(2), N(4), N(4), N(4), N(5), N(5), N(7), N(9)}), N(std::sqrt(32.0 / 7))},
      {"STDEV", args({N(1), N(3)}), N(std::sqrt(2.0))},
      // The A forms read text in ranges as 0 and logicals as 1 or 0.
      {"VARA", {ref(A(1, 3, {N(2), T("x"), B(true)}))}, N(1)},
      {"VARPA", {ref(A(1, 3, {N(2), T("x"), B(true)}))}, N(2.0 / 3)},
      {"STDEVA", {ref(A(1, 2, {N(2), B(false)}))}, N(std::sqrt(2.0))},
      {"STDEVPA", {ref(A(1, 2, {N(2), B(false)}))}, N(1)},
  });
}

TEST(StatBasic, TooFewValuesAndOverflow) {
  check({
      {"VAR.S", args({N(5)}), kDiv},
      {"STDEV.S", args({N(5)}), kDiv},
      {"VARA", {ref(A(1, 1, {Value()}))}, kDiv},
      {"VAR.P", args({N(5)}), N(0)},
      {"STDEV.P", {ref(A(1, 1, {T("x")}))}, kDiv},
      {"VARPA", {ref(A(1, 1, {Value()}))}, kDiv},
      {"DEVSQ", {ref(A(1, 1, {T("x")}))}, kNum},
      {"AVEDEV", {ref(A(1, 1, {T("x")}))}, kNum},
      {"VAR.S", args({N(1e200), N(-1e200)}), kNum},
      {"AVERAGE", args({N(1e308), N(1e308)}), kNum},
  });
}

TEST(StatBasic, ErrorsAndDirectText) {
  check({
      {"VAR.S", {ref(A(1, 3, {N(1), E(CellError::NA), E(CellError::Div0)}))}, kNA},
      {"AVERAGE", args({N(1), E(CellError::Ref)}), E(CellError::Ref)},
      {"STDEV.P", args({N(1), T("abc")}), kVal},
      {"AVERAGE", args({N(1), T(" 3 "), B(true)}), N(5.0 / 3)},
      // The same text and logical in cells are skipped.
      {"AVERAGE", {direct(N(1)), ref(T("3")), ref(B(true))}, N(1)},
      {"AVERAGEA", {direct(N(1)), ref(T("3")), ref(B(true))}, N(2.0 / 3)},
      {"MAX", args({N(1), E(CellError::Num)}), kNum},
  });
}

TEST(StatBasic, Extremes) {
  check({
      {"MIN", {}, N(0)},
      {"MAX", {ref(A(1, 2, {T("a"), T("b")}))}, N(0)},
      {"MAXA", {ref(A(1, 2, {T("a"), T("b")}))}, N(0)},
      {"MINA", {ref(A(1, 2, {T("a"), N(4)}))}, N(0)},
      {"MAXA", {ref(A(1, 2, {B(true), N(-4)}))}, N(1)},
      {"MAX", {ref(A(1, 3, {N(-5), B(true), N(-2)}))}, N(-2)},
      {"MIN", args({N(3), N(-7), N(2)}), N(-7)},
      {"MINA", args({T("2"), N(3)}), N(2)},
  });
}

TEST(StatBasic, Counts) {
  const Value mixed = A(2, 3, {N(1), T("2"), B(true), E(CellError::Div0), Value(), T("")});
  check({
      {"COUNT", args({N(1), T("2"), B(true), T("x")}), N(3)},
      {"COUNT", {ref(A(1, 2, {T("2"), B(true)}))}, N(0)},
      {"COUNT", {ref(mixed), direct(E(CellError::NA)), omitted()}, N(1)},
      {"COUNT", {ref(N(4)), ref(T("4")), ref(B(true))}, N(1)},
      {"COUNTA", {direct(N(1)), omitted()}, N(2)},
      {"COUNTA", {ref(Value())}, N(0)},
      {"COUNTA", {ref(mixed)}, N(5)},
      {"COUNTA", {direct(E(CellError::NA)), direct(T(""))}, N(2)},
      {"COUNTBLANK", {ref(mixed)}, N(2)},
      {"COUNTBLANK", {ref(A(1, 3, {N(0), Value(), T(" ")}))}, N(1)},
      {"COUNTBLANK", {ref(Value())}, N(1)},
      {"COUNTBLANK", {ref(T(""))}, N(1)},
      {"COUNTBLANK", {ref(N(0))}, N(0)},
  });
}

TEST(StatBasic, MomentsAndMeans) {
  // References from 50-digit decimal arithmetic.
  check_near({
      {"SKEW", {range({1, 2, 3, 4, 8, 13})}, 1.2465490083828179750},
      {"SKEW.P", {range({1, 2, 3, 4, 8, 13})}, 0.91035068123595441858},
      {"KURT", {range({1, 2, 3, 4, 8, 13})}, 0.79237908108718665367},
      {"GEOMEAN", {range({1, 2, 3, 4, 8, 13})}, 3.6830484346607040},
      {"HARMEAN", {range({1, 2, 3, 4, 8, 13})}, 1872.0 / 713},
      {"AVEDEV", {range({1, 2, 3, 4, 8, 13})}, 32.0 / 9},
      {"DEVSQ", {range({1, 2, 3, 4, 8, 13})}, 617.0 / 6},
  });
  check({
      {"SKEW", args({N(2), N(2), N(2)}), kDiv},
      {"SKEW", args({N(1), N(2)}), kDiv},
      {"SKEW.P", args({N(3)}), kDiv},
      {"SKEW.P", {ref(A(1, 1, {T("x")}))}, kDiv},
      {"KURT", args({N(1), N(2), N(3)}), kDiv},
      {"KURT", args({N(1), N(1), N(1), N(1)}), kDiv},
      {"HARMEAN", {ref(A(1, 1, {Value()}))}, kNA},
      {"HARMEAN", args({N(1), N(-1), E(CellError::Ref)}), E(CellError::Ref)},
      {"HARMEAN", args({N(2), N(0)}), kNum},
      {"GEOMEAN", {ref(A(1, 1, {Value()}))}, kNum},
      {"GEOMEAN", args({N(2), N(0)}), kNum},
      {"GEOMEAN", args({N(4), N(9)}), N(6)},
  });
}

TEST(StatBasic, Transforms) {
  check({
      {"STANDARDIZE", args({N(1), N(0), N(0)}), kNum},
      {"STANDARDIZE", args({N(5), N(3), N(-1)}), kNum},
      {"STANDARDIZE", args({N(5), N(3), N(4)}), N(0.5)},
      {"STANDARDIZE", args({T("x"), E(CellError::NA), N(0)}), kVal},
      {"STANDARDIZE", args({N(1e308), N(-1e308), N(0.5)}), kNum},
      {"FISHER", args({N(1)}), kNum},
      {"FISHER", args({N(-1)}), kNum},
      {"FISHER", args({N(0.5)}), N(0.5493061443340549)},
      {"FISHER", args({N(0)}), N(0)},
      {"FISHERINV", args({N(0)}), N(0)},
      {"FISHERINV", args({N(-20)}), N(-1)},
      {"PHI", args({N(0)}), N(0.3989422804014327)},
      {"PHI", args({N(1.5)}), N(0.12951759566589174)},
  });
  check_near({{"FISHERINV", args({N(0.5493061443340549)}), 0.5}});
  // Scalar parameters lift over arrays.
  EXPECT_EQ(run("FISHER", args({A(1, 2, {N(0), N(2)})})), A(1, 2, {N(0), kNum}));
}

}  // namespace
}  // namespace tabrix::functions
