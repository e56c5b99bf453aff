#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "fn_ctx.hpp"
#include "row_shape.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/rows.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;

// The lists whose families are not written yet, with the category of most of their rows
// and the rows that differ.
struct FamilyList {
  std::vector<FunctionSpec> (*specs)();
  std::size_t first, size;
  Category category;
  std::map<std::string_view, Category> exceptions;
};

const FamilyList kFamilies[] = {
    {ets::specs, 224, 4, Category::Statistical, {}},
    {text::specs, 233, 48, Category::Text, {{"USDOLLAR", Category::Compatibility}}},
    {dynamic::specs,
     317,
     19,
     Category::Lookup,
     {{"SEQUENCE", Category::MathTrig}, {"RANDARRAY", Category::MathTrig}}},
    {financial::specs, 336, 56, Category::Financial, {{"EUROCONVERT", Category::AddIn}}},
};

TEST(FamilyRows, ListsStandAtTheirPlacesWithTheirCategories) {
  for (const FamilyList& family : kFamilies) {
    const std::vector<FunctionSpec> list = family.specs();
    ASSERT_EQ(list.size(), family.size);
    std::size_t exceptions = 0;
    for (std::size_t k = 0; k < list.size(); ++k) {
      const FunctionSpec& row = rows()[family.first + k];
      SCOPED_TRACE(std::string(row.name));
      EXPECT_EQ(row.name, list[k].name);
      auto it = family.exceptions.find(row.name);
      exceptions += it != family.exceptions.end();
      EXPECT_EQ(row.category, it == family.exceptions.end() ? family.category : it->second);
      EXPECT_EQ(row.is_volatile, row.name == "RANDARRAY");
    }
    EXPECT_EQ(exceptions, family.exceptions.size()) << "an exception names no row of its list";
  }
}

// Rows of these lists that are written already; their behaviour is tested with their
// families.
const std::set<std::string_view> kWritten = {
    "FILTER",
    "GROUPBY",
    "PIVOTBY",
    "SORT",
    "SORTBY",
    "UNIQUE",
    "SEQUENCE",
    "RANDARRAY",
    "VSTACK",
    "HSTACK",
    "TOROW",
    "TOCOL",
    "WRAPROWS",
    "WRAPCOLS",
    "TAKE",
    "DROP",
    "CHOOSEROWS",
    "CHOOSECOLS",
    "EXPAND",
    "PMT",
    "IPMT",
    "PPMT",
    "PV",
    "FV",
    "NPER",
    "RATE",
    "CUMIPMT",
    "CUMPRINC",
    "NPV",
    "XNPV",
    "IRR",
    "XIRR",
    "MIRR",
    "FVSCHEDULE",
    "EFFECT",
    "NOMINAL",
    "ISPMT",
    "PDURATION",
    "RRI",
    "DOLLARDE",
    "DOLLARFR",
    "SLN",
    "COUPDAYBS",
    "COUPDAYS",
    "COUPDAYSNC",
    "COUPNCD",
    "COUPPCD",
    "COUPNUM",
    "EUROCONVERT",
    "DB",
    "DDB",
    "SYD",
    "VDB",
    "AMORLINC",
    "AMORDEGRC",
    "ACCRINT",
    "ACCRINTM",
    "DISC",
    "PRICEDISC",
    "YIELDDISC",
    "INTRATE",
    "RECEIVED",
    "TBILLPRICE",
    "TBILLYIELD",
    "TBILLEQ",
    "PRICEMAT",
    "YIELDMAT",
    "PRICE",
    "YIELD",
    "DURATION",
    "MDURATION",
    "ODDFPRICE",
    "ODDFYIELD",
    "ODDLPRICE",
    "ODDLYIELD",
    "FORECAST.ETS",
    "FORECAST.ETS.CONFINT",
    "FORECAST.ETS.SEASONALITY",
    "FORECAST.ETS.STAT",
};

TEST(FamilyRows, AnswerAsUnknownUntilTheirFamilyIsWritten) {
  for (const FamilyList& family : kFamilies) {
    // The text list is written whole.
    if (family.specs == &text::specs) continue;
    for (const FunctionSpec& row : family.specs()) {
      if (kWritten.contains(row.name)) continue;
      // Through the calling convention, so that lifted rows answer once, not per element.
      const std::vector<Arg> given(row.min_args, direct(N(1)));
      EXPECT_EQ(run(row.name, given), E(CellError::Name)) << row.name;
    }
  }
  // The count check still comes first.
  EXPECT_EQ(run("LEN", {}), E(CellError::Value));
  EXPECT_EQ(run("RANDARRAY", args({N(1), N(1), N(0), N(1), B(true), N(1)})), E(CellError::Value));
}

TEST(FamilyRows, SyntaxCountsAndKinds) {
  const RowShape cases[] = {
      {"FORECAST.ETS",
       "FORECAST.ETS(target_date, values, timeline, [seasonality], [data_completion], "
       "[aggregation])",
       3,
       6,
       {1, 0, 0, 1},
       {}},
      {"FORECAST.ETS.STAT",
       "FORECAST.ETS.STAT(values, timeline, statistic_type, [seasonality], [data_completion], "
       "[aggregation])",
       3,
       6,
       {0, 0, 1},
       {}},
      {"CONCATENATE", "CONCATENATE(text1, [text2], ...)", 1, kUnlimited, {1}, {}},
      {"TEXTJOIN",
       "TEXTJOIN(delimiter, ignore_empty, text1, [text2], ...)",
       3,
       kUnlimited,
       {0, 1, 0},
       {}},
      {"TEXTBEFORE",
       "TEXTBEFORE(text, delimiter, [instance_num], [match_mode], [match_end], [if_not_found])",
       2,
       6,
       {1, 0, 1, 1, 1, 0},
       {}},
      {"TEXTSPLIT",
       "TEXTSPLIT(text, col_delimiter, [row_delimiter], [ignore_empty], [match_mode], "
       "[pad_with])",
       2,
       6,
       {1, 0, 0, 1, 1, 0},
       {}},
      {"ARRAYTOTEXT", "ARRAYTOTEXT(array, [format])", 1, 2, {0, 1}, {}},
      {"RANDARRAY", "RANDARRAY([rows], [columns], [min], [max], [whole_number])", 0, 5, {0}, {}},
      {"SORTBY", "SORTBY(array, by_array1, [sort_order1], ...)", 2, kUnlimited, {0}, {}},
      {"PIVOTBY",
       "PIVOTBY(row_fields, col_fields, values, function, [field_headers], [row_total_depth], "
       "[row_sort_order], [col_total_depth], [col_sort_order], [filter_array], [relative_to])",
       4,
       11,
       {0},
       {}},
      {"NPV", "NPV(rate, value1, [value2], ...)", 2, kUnlimited, {1, 0}, {}},
      {"XNPV", "XNPV(rate, values, dates)", 3, 3, {1, 0, 0}, {1, 0}},
      {"XIRR", "XIRR(values, dates, [guess])", 2, 3, {0, 0, 1}, {0, 0, 1}},
      {"MIRR", "MIRR(values, finance_rate, reinvest_rate)", 3, 3, {0, 1, 1}, {}},
      {"FVSCHEDULE", "FVSCHEDULE(principal, schedule)", 2, 2, {1, 0}, {1, 0}},
      {"CUMIPMT", "CUMIPMT(rate, nper, pv, start_period, end_period, type)", 6, 6, {1}, {1}},
      {"ODDFPRICE",
       "ODDFPRICE(settlement, maturity, issue, first_coupon, rate, yld, redemption, frequency, "
       "[basis])",
       8,
       9,
       {1},
       {1}},
      {"EUROCONVERT",
       "EUROCONVERT(number, source, target, [full_precision], [triangulation_precision])",
       3,
       5,
       {1},
       {}},
  };
  expect_row_shapes(cases);
}

TEST(FamilyRows, DescriptionsShownToUsers) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"FORECAST.ETS.CONFINT",
       "Half-width of the confidence interval around a FORECAST.ETS value."},
      {"CONCAT", "Joins text from values and every cell of ranges, without a separator."},
      {"LEFTB", "Byte version of LEFT (same as LEFT for single-byte text)."},
      {"PHONETIC", "Returns the phonetic (furigana) text; here the text itself."},
      {"FILTER", "Keeps the rows or columns of an array whose include flag is TRUE."},
      {"RATE", "Interest rate per period of an annuity, found iteratively."},
      {"XIRR", "Internal rate of return of cash flows on specific dates."},
      {"MIRR", "Modified internal rate of return using separate borrow and reinvest rates."},
      {"AMORDEGRC", "French degressive depreciation with a life-based coefficient."},
      {"TBILLEQ", "Bond-equivalent yield of a Treasury bill."},
      {"EUROCONVERT",
       "Converts between the euro and the former euro member currencies at the fixed rates."},
      // The date and engineering rows use their families' texts too.
      {"DATE", "Builds a date serial number from a year, month and day."},
      {"CONVERT", "Converts a measurement from one unit to another."},
      {"BESSELJ", "Bessel function of the first kind, J_n(x)."},
  };
  for (const auto& [name, description] : cases) {
    ASSERT_NE(lookup(name), nullptr) << name;
    EXPECT_EQ(lookup(name)->description, description) << name;
  }
}

}  // namespace
}  // namespace tabrix::functions
