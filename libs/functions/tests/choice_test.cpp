#include "tabrix/functions/choice.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "fn_ctx.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

const Value kEmpty;

struct Case {
  std::string label;
  std::string_view fn;
  std::vector<Arg> args;
  Value expected;
};

void check(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(run(c.fn, c.args), c.expected);
  }
}

TEST(Choice, IfPicksByTheTruthOfItsTest) {
  check({
      {"IF(FALSE, 1)", "IF", args({B(false), N(1)}), B(false)},
      {"IF(TRUE, 1)", "IF", args({B(true), N(1)}), N(1)},
      {"IF(TRUE, ) reads as 0", "IF", {direct(B(true)), omitted()}, N(0)},
      {"IF(1, 'a', 'b')", "IF", args({N(1), T("a"), T("b")}), T("a")},
      {"IF(\"false\", 1, 2)", "IF", args({T("false"), N(1), N(2)}), N(2)},
      {"IF(\"yes\", 1, 2)", "IF", args({T("yes"), N(1), N(2)}), E(CellError::Value)},
      {"IF(#REF!, 1, 2)", "IF", args({E(CellError::Ref), N(1), N(2)}), E(CellError::Ref)},
      {"IF(TRUE, {1,2}) keeps the array whole", "IF", args({B(true), A(1, 2, {N(1), N(2)})}),
       A(1, 2, {N(1), N(2)})},
      {"an unchosen error is ignored", "IF", args({B(false), E(CellError::Div0), N(3)}), N(3)},
  });
}

TEST(Choice, IfOverAnArrayTestBroadcastsEveryArrayArgument) {
  check({
      {"IF({TRUE,FALSE}, {1,2}, {3,4})", "IF",
       args({A(1, 2, {B(true), B(false)}), A(1, 2, {N(1), N(2)}), A(1, 2, {N(3), N(4)})}),
       A(1, 2, {N(1), N(4)})},
      {"IF({1,0}, {10;20}) is 2x2", "IF", args({A(1, 2, {N(1), N(0)}), A(2, 1, {N(10), N(20)})}),
       A(2, 2, {N(10), B(false), N(20), B(false)})},
      {"IF({TRUE,TRUE,TRUE}, {1,2}): the shorter array gives #N/A", "IF",
       args({A(1, 3, {B(true), B(true), B(true)}), A(1, 2, {N(1), N(2)})}),
       A(1, 3, {N(1), N(2), E(CellError::NA)})},
      {"an empty cell chosen stays empty in an array",
       "IF",
       {direct(A(1, 2, {B(true), B(false)})), ref(kEmpty)},
       A(1, 2, {kEmpty, B(false)})},
      {"a test error stays in its cell", "IF", args({A(1, 2, {E(CellError::Div0), B(true)}), N(7)}),
       A(1, 2, {E(CellError::Div0), N(7)})},
  });
}

TEST(Choice, IfsWalksItsPairs) {
  check({
      {"IFS(FALSE, 1, TRUE, 2)", "IFS", args({B(false), N(1), B(true), N(2)}), N(2)},
      {"IFS(FALSE, 1)", "IFS", args({B(false), N(1)}), E(CellError::NA)},
      {"IFS(TRUE, 1, FALSE) odd count", "IFS", args({B(true), N(1), B(false)}), E(CellError::NA)},
      {"a condition error stops the walk", "IFS",
       args({B(false), N(1), E(CellError::Num), N(2), B(true), N(3)}), E(CellError::Num)},
      {"a text condition", "IFS", args({T("x"), N(1)}), E(CellError::Value)},
      // Every condition controls: the second one is an array here.
      {"IFS(FALSE, 1, {TRUE,FALSE}, 2)", "IFS",
       args({B(false), N(1), A(1, 2, {B(true), B(false)}), N(2)}),
       A(1, 2, {N(2), E(CellError::NA)})},
      {"a value array does not control", "IFS", args({B(true), A(1, 2, {N(1), N(2)})}),
       A(1, 2, {N(1), N(2)})},
  });
}

TEST(Choice, IferrorAndIfna) {
  check({
      {"IFERROR(#DIV/0!, x)", "IFERROR", args({E(CellError::Div0), T("x")}), T("x")},
      {"IFERROR(1, x)", "IFERROR", args({N(1), T("x")}), N(1)},
      {"IFERROR of an empty value is 0", "IFERROR", {ref(kEmpty), direct(T("x"))}, N(0)},
      {"IFNA(#DIV/0!, x)", "IFNA", args({E(CellError::Div0), T("x")}), E(CellError::Div0)},
      {"IFNA(#N/A, x)", "IFNA", args({E(CellError::NA), T("x")}), T("x")},
      {"IFERROR({1,#N/A}, 0)", "IFERROR", args({A(1, 2, {N(1), E(CellError::NA)}), N(0)}),
       A(1, 2, {N(1), N(0)})},
      {"IFNA({#N/A;#REF!}, 0)", "IFNA",
       args({A(2, 1, {E(CellError::NA), E(CellError::Ref)}), N(0)}),
       A(2, 1, {N(0), E(CellError::Ref)})},
  });
}

TEST(Choice, SwitchMatchesByTheExpressionsKind) {
  check({
      {"SWITCH(2, 1, a, 2, b)", "SWITCH", args({N(2), N(1), T("a"), N(2), T("b")}), T("b")},
      {"SWITCH(3, 1, a, d)", "SWITCH", args({N(3), N(1), T("a"), T("d")}), T("d")},
      {"SWITCH(3, 1, a)", "SWITCH", args({N(3), N(1), T("a")}), E(CellError::NA)},
      {"SWITCH(A, a, 1)", "SWITCH", args({T("A"), T("a"), N(1)}), N(1)},
      {"SWITCH(Straße, STRASSE) differs", "SWITCH",
       args({T("Stra\xC3\x9F"
               "e"),
             T("STRASSE"), N(1)}),
       E(CellError::NA)},
      {"SWITCH(Ä, ä)", "SWITCH", args({T("\xC3\x84"), T("\xC3\xA4"), N(1)}), N(1)},
      {"SWITCH(1, \"1\", x)", "SWITCH", args({N(1), T("1"), T("x")}), E(CellError::NA)},
      {"SWITCH(TRUE, 1, x)", "SWITCH", args({B(true), N(1), T("x")}), E(CellError::NA)},
      {"SWITCH(TRUE, TRUE, x)", "SWITCH", args({B(true), B(true), T("x")}), T("x")},
      {"SWITCH(0, , z)", "SWITCH", {direct(N(0)), omitted(), direct(T("z"))}, T("z")},
      {"SWITCH(empty, 0, z)", "SWITCH", {ref(kEmpty), direct(N(0)), direct(T("z"))}, T("z")},
      {"SWITCH(empty, \"\", z)", "SWITCH", {ref(kEmpty), direct(T("")), direct(T("z"))}, T("z")},
      {"SWITCH(\"\", empty, z)", "SWITCH", {direct(T("")), ref(kEmpty), direct(T("z"))}, T("z")},
      {"SWITCH(5, #DIV/0!, a, 5, b)", "SWITCH",
       args({N(5), E(CellError::Div0), T("a"), N(5), T("b")}), E(CellError::Div0)},
      {"SWITCH(0.1+0.2, 0.3, x) is exact", "SWITCH", args({N(0.1 + 0.2), N(0.3), T("x")}),
       E(CellError::NA)},
      {"an error expression", "SWITCH", args({E(CellError::Ref), N(1), T("x")}), E(CellError::Ref)},
      {"SWITCH({1,2,3}, 1, a, 2, b)", "SWITCH",
       args({A(1, 3, {N(1), N(2), N(3)}), N(1), T("a"), N(2), T("b")}),
       A(1, 3, {T("a"), T("b"), E(CellError::NA)})},
  });
}

TEST(Choice, ChooseReadsItsIndex) {
  check({
      {"CHOOSE(2.9, a, b, c)", "CHOOSE", args({N(2.9), T("a"), T("b"), T("c")}), T("b")},
      {"CHOOSE(0, a)", "CHOOSE", args({N(0), T("a")}), E(CellError::Value)},
      {"CHOOSE(0.5, a)", "CHOOSE", args({N(0.5), T("a")}), E(CellError::Value)},
      {"CHOOSE(4, a, b, c)", "CHOOSE", args({N(4), T("a"), T("b"), T("c")}), E(CellError::Value)},
      {"CHOOSE(TRUE, a, b)", "CHOOSE", args({B(true), T("a"), T("b")}), T("a")},
      {"CHOOSE(\" 2 \", a, b)", "CHOOSE", args({T(" 2 "), T("a"), T("b")}), T("b")},
      {"CHOOSE(\"two\", a, b)", "CHOOSE", args({T("two"), T("a"), T("b")}), E(CellError::Value)},
      {"CHOOSE(#NUM!, a)", "CHOOSE", args({E(CellError::Num), T("a")}), E(CellError::Num)},
      {"CHOOSE(empty, a) reads 0", "CHOOSE", {ref(kEmpty), direct(T("a"))}, E(CellError::Value)},
      {"CHOOSE({1,2}, a, b)", "CHOOSE", args({A(1, 2, {N(1), N(2)}), T("a"), T("b")}),
       A(1, 2, {T("a"), T("b")})},
      {"CHOOSE(1, {1,2}) returns the array", "CHOOSE", args({N(1), A(1, 2, {N(1), N(2)})}),
       A(1, 2, {N(1), N(2)})},
      {"CHOOSE(2, a, empty cell) is 0",
       "CHOOSE",
       {direct(N(2)), direct(T("a")), ref(kEmpty)},
       N(0)},
  });
}

// An index that is not a finite number of sensible size never becomes an integer.
TEST(Choice, ChooseRefusesIndexesWithoutAnInteger) {
  const double bad[] = {std::numeric_limits<double>::quiet_NaN(),
                        std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(),
                        1e300,
                        -1e300,
                        1.8446744073709552e19};
  for (double x : bad) {
    SCOPED_TRACE(x);
    EXPECT_EQ(run("CHOOSE", args({N(x), T("a"), T("b")})), E(CellError::Value));
    // As an element of a controlling array too.
    EXPECT_EQ(run("CHOOSE", args({A(1, 2, {N(x), N(2)}), T("a"), T("b")})),
              A(1, 2, {E(CellError::Value), T("b")}));
  }
}

TEST(Choice, BroadcastShapeIsCappedBeforeAnyCell) {
  // 5,000 rows of tests against 3,000 columns of values: 15,000,000 cells.
  std::vector<Value> tests(5000, B(true));
  std::vector<Value> values(3000, N(1));
  EXPECT_EQ(run("IF", args({A(5000, 1, tests), A(1, 3000, values)})), E(CellError::Num));
  EXPECT_EQ(run("CHOOSE", args({A(5000, 1, tests), A(1, 3000, values)})), E(CellError::Num));
  // Within the cap the shape is built from both arrays.
  Value r = run("IF", args({A(5000, 1, tests), A(1, 3, {N(1), N(2), N(3)})}));
  ASSERT_TRUE(r.is_array());
  EXPECT_EQ(r.as_array().rows(), 5000u);
  EXPECT_EQ(r.as_array().cols(), 3u);
  EXPECT_EQ(r.as_array().at(4999, 2), N(3));
}

TEST(Choice, DriverRunsTheBodyOnSinglesAndElements) {
  static int calls = 0;
  calls = 0;
  auto body = [](std::span<const Value> v) -> std::expected<Value, CellError> {
    ++calls;
    return v.size() > 1 ? v[1] : Value();
  };
  auto controls = [](std::size_t i) noexcept { return i == 0; };
  // No controlling array: one call, an empty pick reads 0, arrays elsewhere stay whole.
  std::vector<Arg> single = {direct(N(1)), direct(kEmpty)};
  EXPECT_EQ(*info::drive(single, controls, body), N(0));
  std::vector<Arg> whole = {direct(N(1)), direct(A(1, 2, {N(1), N(2)}))};
  EXPECT_EQ(*info::drive(whole, controls, body), A(1, 2, {N(1), N(2)}));
  EXPECT_EQ(calls, 2);
  // A controlling array: one call per cell.
  calls = 0;
  std::vector<Arg> lifted = {direct(A(2, 2, {N(1), N(2), N(3), N(4)})), direct(kEmpty)};
  EXPECT_EQ(*info::drive(lifted, controls, body), A(2, 2, {kEmpty, kEmpty, kEmpty, kEmpty}));
  EXPECT_EQ(calls, 4);
}

TEST(Choice, RowsReachTheImplementationsThroughTheRegistry) {
  // The count check is the registry's: IF with four arguments never runs.
  EXPECT_EQ(run("IF", args({B(true), N(1), N(2), N(3)})), E(CellError::Value));
  EXPECT_EQ(run("CHOOSE", args({N(1)})), E(CellError::Value));
  EXPECT_EQ(run("SWITCH", args({N(1), N(1)})), E(CellError::Value));
  // A reference flag plays no part: a range given to IF is an array like any other.
  EXPECT_EQ(run("IF", {ref(A(2, 1, {B(true), B(false)})), direct(N(1)), direct(N(2))}),
            A(2, 1, {N(1), N(2)}));
}

}  // namespace
}  // namespace tabrix::functions
