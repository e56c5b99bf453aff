#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fn_ctx.hpp"
#include "row_shape.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

// The rows the builder writes itself, each list in its registry order.
constexpr std::string_view kDateNames[] = {
    "DATE",        "TIME",
    "YEAR",        "MONTH",
    "DAY",         "HOUR",
    "MINUTE",      "SECOND",
    "NOW",         "TODAY",
    "WEEKDAY",     "WEEKNUM",
    "ISOWEEKNUM",  "EDATE",
    "EOMONTH",     "DATEDIF",
    "DATEVALUE",   "TIMEVALUE",
    "DAYS",        "DAYS360",
    "NETWORKDAYS", "NETWORKDAYS.INTL",
    "WORKDAY",     "WORKDAY.INTL",
    "YEARFRAC",
};
constexpr std::string_view kEngineeringNames[] = {
    "BIN2DEC",     "BIN2HEX",     "BIN2OCT",      "DEC2BIN", "DEC2HEX", "DEC2OCT",   "HEX2BIN",
    "HEX2DEC",     "HEX2OCT",     "OCT2BIN",      "OCT2DEC", "OCT2HEX", "BITAND",    "BITOR",
    "BITXOR",      "BITLSHIFT",   "BITRSHIFT",    "CONVERT", "DELTA",   "GESTEP",    "ERF",
    "ERF.PRECISE", "ERFC",        "ERFC.PRECISE", "COMPLEX", "IMABS",   "IMAGINARY", "IMREAL",
    "IMARGUMENT",  "IMCONJUGATE", "IMCOS",        "IMCOSH",  "IMCOT",   "IMCSC",     "IMCSCH",
    "IMDIV",       "IMEXP",       "IMLN",         "IMLOG10", "IMLOG2",  "IMPOWER",   "IMPRODUCT",
    "IMSEC",       "IMSECH",      "IMSIN",        "IMSINH",  "IMSQRT",  "IMSUB",     "IMSUM",
    "IMTAN",       "BESSELJ",     "BESSELY",      "BESSELI", "BESSELK",
};

void expect_consecutive(std::span<const std::string_view> names, Category category) {
  const FunctionSpec* first = lookup(names[0]);
  ASSERT_NE(first, nullptr);
  const std::size_t at = position(*first);
  ASSERT_LE(at + names.size(), rows().size());
  for (std::size_t k = 0; k < names.size(); ++k) {
    const FunctionSpec& row = rows()[at + k];
    EXPECT_EQ(row.name, names[k]);
    EXPECT_EQ(row.category, category) << row.name;
    EXPECT_EQ(row.is_volatile, row.name == "NOW" || row.name == "TODAY") << row.name;
  }
}

TEST(DateEngRows, BothListsStandWholeInTheirOrder) {
  EXPECT_EQ(std::size(kDateNames), 25u);
  EXPECT_EQ(std::size(kEngineeringNames), 54u);
  expect_consecutive(kDateNames, Category::DateTime);
  expect_consecutive(kEngineeringNames, Category::Engineering);
  // Dates follow the text list and come right before the lookup list; engineering stands
  // between the information and database lists.
  EXPECT_EQ(position(*lookup("PHONETIC")) + 1, position(*lookup("DATE")));
  EXPECT_EQ(position(*lookup("YEARFRAC")) + 1, position(*lookup("VLOOKUP")));
  EXPECT_EQ(position(*lookup("CUBEVALUE")) + 1, position(*lookup("BIN2DEC")));
  EXPECT_EQ(position(*lookup("BESSELK")) + 1, position(*lookup("DSUM")));
}

TEST(DateEngRows, SyntaxCountsAndKinds) {
  const RowShape cases[] = {
      {"DATE", "DATE(year, month, day)", 3, 3, {1}, {}},
      {"NOW", "NOW()", 0, 0, {1}, {}},
      {"WEEKNUM", "WEEKNUM(serial_number, [return_type])", 1, 2, {1}, {1}},
      {"EDATE", "EDATE(start_date, months)", 2, 2, {1}, {1}},
      {"DATEDIF", "DATEDIF(start_date, end_date, unit)", 3, 3, {1}, {}},
      {"NETWORKDAYS", "NETWORKDAYS(start_date, end_date, [holidays])", 2, 3, {1, 1, 0}, {1, 1, 0}},
      {"NETWORKDAYS.INTL",
       "NETWORKDAYS.INTL(start_date, end_date, [weekend], [holidays])",
       2,
       4,
       {1, 1, 1, 0},
       {1, 1, 0, 0}},
      {"WORKDAY.INTL",
       "WORKDAY.INTL(start_date, days, [weekend], [holidays])",
       2,
       4,
       {1, 1, 1, 0},
       {1, 1, 0, 0}},
      {"YEARFRAC", "YEARFRAC(start_date, end_date, [basis])", 2, 3, {1}, {1}},
      {"BIN2HEX", "BIN2HEX(number, [places])", 1, 2, {1}, {1}},
      {"BITLSHIFT", "BITLSHIFT(number, shift_amount)", 2, 2, {1}, {}},
      {"CONVERT", "CONVERT(number, from_unit, to_unit)", 3, 3, {1}, {1}},
      {"ERF", "ERF(lower_limit, [upper_limit])", 1, 2, {1}, {1}},
      {"COMPLEX", "COMPLEX(real_num, i_num, [suffix])", 2, 3, {1}, {1}},
      {"IMPRODUCT", "IMPRODUCT(inumber1, [inumber2], ...)", 1, kUnlimited, {0}, {}},
      {"IMSUM", "IMSUM(inumber1, [inumber2], ...)", 1, kUnlimited, {0}, {}},
      {"IMSUB", "IMSUB(inumber1, inumber2)", 2, 2, {1}, {1}},
      {"BESSELK", "BESSELK(x, n)", 2, 2, {1}, {1}},
  };
  expect_row_shapes(cases);
  EXPECT_EQ(lookup("DATEDIF")->description,
            "Counts whole years, months or days between two dates. unit: Y, M, D, MD, YM or YD.");
  EXPECT_EQ(lookup("ERFC")->description, "Complementary error function, 1 - ERF(x).");
  EXPECT_EQ(lookup("ERFC.PRECISE")->description, lookup("ERFC")->description);
  EXPECT_EQ(lookup("ERFC.PRECISE")->implementation, lookup("ERFC")->implementation);
}

// The host's clock, in the workbook's date system.
class Clock1904 : public TestCtx {
 public:
  core::DateSystem date_system() override { return core::DateSystem::D1904; }
};

TEST(DateEngRows, NowAndTodayReadTheHostsClock) {
  EXPECT_EQ(run("NOW", {}), N(45000.5));
  EXPECT_EQ(run("TODAY", {}), N(45000));
  Clock1904 ctx;
  EXPECT_EQ(call("NOW", {}, ctx), N(45000.5 - 1462));
  EXPECT_EQ(call("TODAY", {}, ctx), N(45000 - 1462));
  // NOW takes no argument at all.
  EXPECT_EQ(run("NOW", args({N(1)})), E(CellError::Value));
}

TEST(DateEngRows, ArgumentsMeetArraysAsTheirKindsSay) {
  const Value dates = A(1, 2, {N(45000), N(45031)});
  // An array constant lifts; a range for a single-value parameter does not.
  Value lifted = run("EDATE", args({dates, N(1)}));
  ASSERT_TRUE(lifted.is_array());
  EXPECT_EQ(lifted.as_array().cols(), 2u);
  EXPECT_FALSE(run("EDATE", {ref(dates), direct(N(1))}).is_array());
  // Holidays are taken whole: one call, unless the start dates are an array.
  EXPECT_FALSE(run("NETWORKDAYS", {direct(N(45000)), direct(N(45100)), ref(dates)}).is_array());
  Value over_starts = run("NETWORKDAYS", {direct(dates), direct(N(45100)), ref(dates)});
  ASSERT_TRUE(over_starts.is_array());
  EXPECT_EQ(over_starts.as_array().cols(), 2u);
  // IMSUM takes up to 255 arguments.
  std::vector<Arg> many(255, direct(T("1+i")));
  EXPECT_NE(run("IMSUM", many), E(CellError::Value));
  many.push_back(direct(T("1+i")));
  EXPECT_EQ(run("IMSUM", many), E(CellError::Value));
}

}  // namespace
}  // namespace tabrix::functions
