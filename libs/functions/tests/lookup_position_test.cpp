#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "fn_ctx.hpp"
#include "tabrix/functions/lookup.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

const Value kEmpty{};
const Value kVal = E(CellError::Value);
const Value kRef = E(CellError::Ref);
const Value kNum = E(CellError::Num);
const Value kDiv = E(CellError::Div0);

struct Case {
  const char* what;
  std::vector<Arg> args;
  Value want;
};

void check(std::string_view name, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    const Value got = run(name, c.args);
    EXPECT_EQ(got, c.want) << name << ": " << c.what << " gave " << got.display();
  }
}

// 3 x 4: element (r, c) is 10 r + c, with (2, 2) empty.
const Value kGrid = A(3, 4,
                      {N(11), N(12), N(13), N(14),   //
                       N(21), kEmpty, N(23), N(24),  //
                       N(31), N(32), N(33), N(34)});

TEST(LookupIndex, ElementsRowsColumnsAndWholeArrays) {
  const Value across = A(1, 3, {N(10), N(20), N(30)});
  const Value down = A(3, 1, {N(10), N(20), N(30)});
  check(
      "INDEX",
      {
          {"element", {ref(kGrid), direct(N(2)), direct(N(3))}, N(23)},
          {"empty element stays empty", {ref(kGrid), direct(N(2)), direct(N(2))}, kEmpty},
          {"column", {ref(kGrid), direct(N(0)), direct(N(2))}, A(3, 1, {N(12), kEmpty, N(32)})},
          {"row", {ref(kGrid), direct(N(2)), direct(N(0))}, A(1, 4, {N(21), kEmpty, N(23), N(24)})},
          {"row by omission", {ref(kGrid), direct(N(3))}, A(1, 4, {N(31), N(32), N(33), N(34)})},
          {"whole", {ref(kGrid), direct(N(0)), direct(N(0))}, kGrid},
          {"omitted positions", {ref(kGrid), omitted(), omitted()}, kGrid},
          {"empty cells as positions read 0",
           {ref(kGrid), ref(kEmpty), direct(N(1))},
           A(3, 1, {N(11), N(21), N(31)})},
          {"one row: the number picks the column", {ref(across), direct(N(2))}, N(20)},
          {"one row, three arguments", {ref(across), direct(N(2)), direct(N(0))}, kRef},
          {"one row, column", {ref(across), direct(N(0)), direct(N(3))}, N(30)},
          {"one column", {ref(down), direct(N(2))}, N(20)},
          {"fractions truncate", {ref(kGrid), direct(N(2.9)), direct(N(1.1))}, N(21)},
          {"row beyond", {ref(kGrid), direct(N(4)), direct(N(1))}, kRef},
          {"column beyond", {ref(kGrid), direct(N(1)), direct(N(5))}, kRef},
          {"huge row", {ref(kGrid), direct(N(1e300))}, kRef},
          {"infinite row", {ref(kGrid), direct(N(INFINITY))}, kRef},
          {"negative row", {ref(kGrid), direct(N(-1))}, kVal},
          {"NaN row", {ref(kGrid), direct(N(std::nan("")))}, kVal},
          {"negative column", {ref(kGrid), direct(N(1)), direct(N(-0.5))}, kVal},
          {"area 2", {ref(kGrid), direct(N(1)), direct(N(1)), direct(N(2))}, kRef},
          {"area 1.7 is 1", {ref(kGrid), direct(N(1)), direct(N(1)), direct(N(1.7))}, N(11)},
          {"NaN area", {ref(kGrid), direct(N(1)), direct(N(1)), direct(N(std::nan("")))}, kRef},
          // The area is checked before the signs of the positions.
          {"area before sign", {ref(kGrid), direct(N(-1)), direct(N(1)), direct(N(2))}, kRef},
          {"unreadable row", {ref(kGrid), direct(T("x"))}, kVal},
          {"single value", {direct(N(7)), direct(N(1)), direct(N(1))}, N(7)},
          {"single value whole", {direct(N(7)), direct(N(0)), direct(N(0))}, A(1, 1, {N(7)})},
          {"error array", {direct(kDiv), direct(N(1))}, kDiv},
          {"error row", {ref(kGrid), direct(kDiv)}, kDiv},
      });
  TestCtx ctx;
  EXPECT_EQ(lookups::index({}, ctx), kVal);
}

TEST(LookupIndex, LiftsOverPositions) {
  check("INDEX", {{"two rows",
                   {ref(kGrid), direct(A(2, 1, {N(1), N(3)})), direct(N(4))},
                   A(2, 1, {N(14), N(34)})}});
}

TEST(LookupShape, RowsColumnsAndTranspose) {
  const Value two_by_three = A(2, 3, {N(1), N(2), N(3), N(4), kEmpty, N(6)});
  check("ROWS", {{"array", {ref(kGrid)}, N(3)},
                 {"single", {direct(N(5))}, N(1)},
                 {"empty", {ref(kEmpty)}, N(1)},
                 {"error", {direct(kDiv)}, kDiv}});
  check("COLUMNS", {{"array", {ref(kGrid)}, N(4)},
                    {"single", {direct(T("x"))}, N(1)},
                    {"error", {direct(kDiv)}, kDiv}});
  check("TRANSPOSE",
        {{"array", {ref(two_by_three)}, A(3, 2, {N(1), N(4), N(2), kEmpty, N(3), N(6)})},
         {"single", {direct(N(7))}, N(7)},
         {"error", {direct(kDiv)}, kDiv}});
  TestCtx ctx;
  EXPECT_EQ(lookups::rows({}, ctx), kVal);
  EXPECT_EQ(lookups::columns({}, ctx), kVal);
  EXPECT_EQ(lookups::transpose({}, ctx), kVal);
}

TEST(LookupAddress, ReferenceStyles) {
  check(
      "ADDRESS",
      {
          {"absolute", {direct(N(2)), direct(N(3))}, T("$C$2")},
          {"fractions truncate", {direct(N(2.9)), direct(N(3.9))}, T("$C$2")},
          {"last cell", {direct(N(1048576)), direct(N(16384))}, T("$XFD$1048576")},
          {"absolute row", {direct(N(2)), direct(N(3)), direct(N(2))}, T("C$2")},
          {"absolute column", {direct(N(2)), direct(N(3)), direct(N(3))}, T("$C2")},
          {"relative", {direct(N(2)), direct(N(3)), direct(N(4))}, T("C2")},
          {"R1C1", {direct(N(2)), direct(N(3)), direct(N(1)), direct(B(false))}, T("R2C3")},
          {"R1C1 relative",
           {direct(N(2)), direct(N(3)), direct(N(4)), direct(B(false))},
           T("R[2]C[3]")},
          {"R1C1 mixed", {direct(N(2)), direct(N(3)), direct(N(2)), direct(B(false))}, T("R2C[3]")},
          {"omitted abs_num", {direct(N(2)), direct(N(3)), omitted(), direct(B(false))}, T("R2C3")},
          {"omitted a1", {direct(N(2)), direct(N(3)), direct(N(4)), omitted()}, T("C2")},
          {"a1 from an empty cell is FALSE",
           {direct(N(2)), direct(N(3)), omitted(), ref(kEmpty)},
           T("R2C3")},
          {"column beyond", {direct(N(1)), direct(N(16385))}, kVal},
          {"row 0", {direct(N(0)), direct(N(1))}, kVal},
          {"row beyond", {direct(N(1048577)), direct(N(1))}, kVal},
          {"NaN row", {direct(N(std::nan(""))), direct(N(1))}, kVal},
          {"abs_num 5", {direct(N(1)), direct(N(1)), direct(N(5))}, kVal},
          {"abs_num from an empty cell is 0", {direct(N(1)), direct(N(1)), ref(kEmpty)}, kVal},
          {"huge abs_num", {direct(N(1)), direct(N(1)), direct(N(1e300))}, kNum},
          {"unreadable row", {direct(T("x")), direct(N(1))}, kVal},
          {"error column", {direct(N(1)), direct(kDiv)}, kDiv},
          // Range checks come before the sheet text is read.
          {"range before sheet",
           {direct(N(0)), direct(N(1)), omitted(), omitted(), direct(kDiv)},
           kVal},
          {"error sheet", {direct(N(1)), direct(N(1)), omitted(), omitted(), direct(kDiv)}, kDiv},
      });
}

TEST(LookupAddress, SheetNames) {
  const struct {
    const char* sheet;
    const char* want;
  } cases[] = {
      {"Sheet1", "Sheet1!$A$1"},
      {"My Sheet", "'My Sheet'!$A$1"},
      {"O'Neil", "'O''Neil'!$A$1"},
      {"2024", "'2024'!$A$1"},
      {"B3", "'B3'!$A$1"},
      {"R2C3", "'R2C3'!$A$1"},
      {"TRUE", "TRUE!$A$1"},
      {"false", "false!$A$1"},
      {"", "!$A$1"},
      {"Données", "Données!$A$1"},
      {"[Book1.xlsx]Data", "[Book1.xlsx]Data!$A$1"},
      {"[Book_1.xlsx]TRUE", "[Book_1.xlsx]TRUE!$A$1"},
      {"[My Book.xlsx]Data", "'[My Book.xlsx]Data'!$A$1"},
      {"[Book1.xlsx]My Data", "'[Book1.xlsx]My Data'!$A$1"},
      {"[]Data", "'[]Data'!$A$1"},
      {"[Book1.xlsx", "'[Book1.xlsx'!$A$1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(
        run("ADDRESS", {direct(N(1)), direct(N(1)), omitted(), omitted(), direct(T(c.sheet))}),
        T(c.want))
        << c.sheet;
  }
  // A number as the sheet text is its General text.
  EXPECT_EQ(run("ADDRESS", {direct(N(1)), direct(N(1)), omitted(), omitted(), direct(N(7))}),
            T("'7'!$A$1"));
}

}  // namespace
}  // namespace tabrix::functions
