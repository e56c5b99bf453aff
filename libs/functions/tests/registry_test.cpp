#include "tabrix/functions/registry.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "fn_ctx.hpp"
#include "tabrix/functions/lift.hpp"
#include "tabrix/functions/math.hpp"

namespace tabrix::functions {
namespace {

// Every worksheet function, in registry order.
constexpr std::string_view kAllNames[] = {
    "SUM",
    "PERCENTOF",
    "SUMSQ",
    "SUMPRODUCT",
    "SUMX2MY2",
    "SUMX2PY2",
    "SUMXMY2",
    "PRODUCT",
    "ROUND",
    "ROUNDUP",
    "ROUNDDOWN",
    "MROUND",
    "CEILING",
    "ECMA.CEILING",
    "CEILING.MATH",
    "CEILING.PRECISE",
    "ISO.CEILING",
    "FLOOR",
    "FLOOR.MATH",
    "FLOOR.PRECISE",
    "INT",
    "TRUNC",
    "MOD",
    "QUOTIENT",
    "ABS",
    "SIGN",
    "SQRT",
    "SQRTPI",
    "POWER",
    "EXP",
    "LN",
    "LOG",
    "LOG10",
    "PI",
    "RAND",
    "RANDBETWEEN",
    "FACT",
    "FACTDOUBLE",
    "COMBIN",
    "COMBINA",
    "PERMUT",
    "PERMUTATIONA",
    "GCD",
    "LCM",
    "EVEN",
    "ODD",
    "SIN",
    "COS",
    "TAN",
    "ASIN",
    "ACOS",
    "ATAN",
    "ATAN2",
    "SINH",
    "COSH",
    "TANH",
    "ASINH",
    "ACOSH",
    "ATANH",
    "COT",
    "COTH",
    "CSC",
    "CSCH",
    "SEC",
    "SECH",
    "ACOT",
    "ACOTH",
    "DEGREES",
    "RADIANS",
    "ROMAN",
    "ARABIC",
    "BASE",
    "DECIMAL",
    "MMULT",
    "MDETERM",
    "MINVERSE",
    "MUNIT",
    "SERIESSUM",
    "MULTINOMIAL",
    "SUMIF",
    "SUMIFS",
    "COUNTIF",
    "COUNTIFS",
    "AVERAGEIF",
    "AVERAGEIFS",
    "MAXIFS",
    "MINIFS",
    "AVERAGE",
    "AVERAGEA",
    "MEDIAN",
    "MODE",
    "MODE.SNGL",
    "MODE.MULT",
    "STDEV",
    "STDEV.S",
    "STDEV.P",
    "STDEVP",
    "STDEVA",
    "STDEVPA",
    "VAR",
    "VAR.S",
    "VAR.P",
    "VARP",
    "VARA",
    "VARPA",
    "MIN",
    "MINA",
    "MAX",
    "MAXA",
    "LARGE",
    "SMALL",
    "RANK",
    "RANK.EQ",
    "RANK.AVG",
    "PERCENTILE",
    "PERCENTILE.INC",
    "PERCENTILE.EXC",
    "QUARTILE",
    "QUARTILE.INC",
    "QUARTILE.EXC",
    "PERCENTRANK",
    "PERCENTRANK.INC",
    "PERCENTRANK.EXC",
    "COUNT",
    "COUNTA",
    "COUNTBLANK",
    "CORREL",
    "PEARSON",
    "RSQ",
    "SLOPE",
    "INTERCEPT",
    "STEYX",
    "FORECAST",
    "FORECAST.LINEAR",
    "TREND",
    "GROWTH",
    "LINEST",
    "LOGEST",
    "COVARIANCE.P",
    "COVARIANCE.S",
    "COVAR",
    "DEVSQ",
    "AVEDEV",
    "GEOMEAN",
    "HARMEAN",
    "TRIMMEAN",
    "KURT",
    "SKEW",
    "SKEW.P",
    "STANDARDIZE",
    "FREQUENCY",
    "PROB",
    "NORM.DIST",
    "NORMDIST",
    "NORM.INV",
    "NORMINV",
    "NORM.S.DIST",
    "NORMSDIST",
    "NORM.S.INV",
    "NORMSINV",
    "T.DIST",
    "T.DIST.2T",
    "T.DIST.RT",
    "TDIST",
    "T.INV",
    "T.INV.2T",
    "TINV",
    "T.TEST",
    "TTEST",
    "CHISQ.DIST",
    "CHISQ.DIST.RT",
    "CHIDIST",
    "CHISQ.INV",
    "CHISQ.INV.RT",
    "CHIINV",
    "CHISQ.TEST",
    "CHITEST",
    "F.DIST",
    "F.DIST.RT",
    "FDIST",
    "F.INV",
    "F.INV.RT",
    "FINV",
    "F.TEST",
    "FTEST",
    "BINOM.DIST",
    "BINOMDIST",
    "BINOM.DIST.RANGE",
    "BINOM.INV",
    "CRITBINOM",
    "POISSON.DIST",
    "POISSON",
    "EXPON.DIST",
    "EXPONDIST",
    "GAMMA",
    "GAMMA.DIST",
    "GAMMADIST",
    "GAMMA.INV",
    "GAMMAINV",
    "GAMMALN",
    "GAMMALN.PRECISE",
    "BETA.DIST",
    "BETADIST",
    "BETA.INV",
    "BETAINV",
    "LOGNORM.DIST",
    "LOGNORMDIST",
    "LOGNORM.INV",
    "LOGINV",
    "WEIBULL.DIST",
    "WEIBULL",
    "HYPGEOM.DIST",
    "HYPGEOMDIST",
    "NEGBINOM.DIST",
    "NEGBINOMDIST",
    "CONFIDENCE",
    "CONFIDENCE.NORM",
    "CONFIDENCE.T",
    "Z.TEST",
    "ZTEST",
    "FISHER",
    "FISHERINV",
    "PHI",
    "GAUSS",
    "FORECAST.ETS",
    "FORECAST.ETS.CONFINT",
    "FORECAST.ETS.SEASONALITY",
    "FORECAST.ETS.STAT",
    "WEBSERVICE",
    "IMAGE",
    "TRANSLATE",
    "DETECTLANGUAGE",
    "STOCKHISTORY",
    "CONCATENATE",
    "CONCAT",
    "TEXTJOIN",
    "LEFT",
    "LEFTB",
    "RIGHT",
    "RIGHTB",
    "MID",
    "MIDB",
    "LEN",
    "LENB",
    "LOWER",
    "UPPER",
    "PROPER",
    "TRIM",
    "CLEAN",
    "SUBSTITUTE",
    "REPLACE",
    "REPLACEB",
    "REPT",
    "FIND",
    "FINDB",
    "SEARCH",
    "SEARCHB",
    "EXACT",
    "CHAR",
    "CODE",
    "UNICHAR",
    "UNICODE",
    "VALUE",
    "NUMBERVALUE",
    "FIXED",
    "DOLLAR",
    "USDOLLAR",
    "BAHTTEXT",
    "T",
    "TEXTBEFORE",
    "TEXTAFTER",
    "TEXTSPLIT",
    "VALUETOTEXT",
    "ARRAYTOTEXT",
    "REGEXTEST",
    "REGEXEXTRACT",
    "REGEXREPLACE",
    "ASC",
    "DBCS",
    "JIS",
    "PHONETIC",
    "DATE",
    "TIME",
    "YEAR",
    "MONTH",
    "DAY",
    "HOUR",
    "MINUTE",
    "SECOND",
    "NOW",
    "TODAY",
    "WEEKDAY",
    "WEEKNUM",
    "ISOWEEKNUM",
    "EDATE",
    "EOMONTH",
    "DATEDIF",
    "DATEVALUE",
    "TIMEVALUE",
    "DAYS",
    "DAYS360",
    "NETWORKDAYS",
    "NETWORKDAYS.INTL",
    "WORKDAY",
    "WORKDAY.INTL",
    "YEARFRAC",
    "VLOOKUP",
    "HLOOKUP",
    "LOOKUP",
    "MATCH",
    "XLOOKUP",
    "XMATCH",
    "INDEX",
    "ROWS",
    "COLUMNS",
    "TRANSPOSE",
    "ADDRESS",
    "FILTER",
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
    "GROUPBY",
    "PIVOTBY",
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
    "SYD",
    "DB",
    "DDB",
    "VDB",
    "AMORLINC",
    "AMORDEGRC",
    "ACCRINT",
    "ACCRINTM",
    "COUPDAYBS",
    "COUPDAYS",
    "COUPDAYSNC",
    "COUPNCD",
    "COUPPCD",
    "COUPNUM",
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
    "EUROCONVERT",
    "ISBLANK",
    "ISERR",
    "ISERROR",
    "ISNA",
    "ISNUMBER",
    "ISTEXT",
    "ISNONTEXT",
    "ISLOGICAL",
    "ISEVEN",
    "ISODD",
    "TYPE",
    "ERROR.TYPE",
    "NA",
    "N",
    "INFO",
    "AND",
    "OR",
    "XOR",
    "NOT",
    "TRUE",
    "FALSE",
    "IF",
    "IFS",
    "IFERROR",
    "IFNA",
    "SWITCH",
    "CHOOSE",
    "HYPERLINK",
    "ENCODEURL",
    "FILTERXML",
    "CUBEKPIMEMBER",
    "CUBEMEMBER",
    "CUBEMEMBERPROPERTY",
    "CUBERANKEDMEMBER",
    "CUBESET",
    "CUBESETCOUNT",
    "CUBEVALUE",
    "BIN2DEC",
    "BIN2HEX",
    "BIN2OCT",
    "DEC2BIN",
    "DEC2HEX",
    "DEC2OCT",
    "HEX2BIN",
    "HEX2DEC",
    "HEX2OCT",
    "OCT2BIN",
    "OCT2DEC",
    "OCT2HEX",
    "BITAND",
    "BITOR",
    "BITXOR",
    "BITLSHIFT",
    "BITRSHIFT",
    "CONVERT",
    "DELTA",
    "GESTEP",
    "ERF",
    "ERF.PRECISE",
    "ERFC",
    "ERFC.PRECISE",
    "COMPLEX",
    "IMABS",
    "IMAGINARY",
    "IMREAL",
    "IMARGUMENT",
    "IMCONJUGATE",
    "IMCOS",
    "IMCOSH",
    "IMCOT",
    "IMCSC",
    "IMCSCH",
    "IMDIV",
    "IMEXP",
    "IMLN",
    "IMLOG10",
    "IMLOG2",
    "IMPOWER",
    "IMPRODUCT",
    "IMSEC",
    "IMSECH",
    "IMSIN",
    "IMSINH",
    "IMSQRT",
    "IMSUB",
    "IMSUM",
    "IMTAN",
    "BESSELJ",
    "BESSELY",
    "BESSELI",
    "BESSELK",
    "DSUM",
    "DAVERAGE",
    "DCOUNT",
    "DCOUNTA",
    "DGET",
    "DMAX",
    "DMIN",
    "DPRODUCT",
    "DSTDEV",
    "DSTDEVP",
    "DVAR",
    "DVARP",
};

// The twelve lists as (first position, size) in the full order.
struct ListPlace {
  std::size_t first;
  std::size_t size;
};
constexpr ListPlace kLists[] = {
    {0, 87},   {87, 137}, {224, 4},  {228, 5},  {233, 48}, {281, 25},
    {306, 11}, {317, 19}, {336, 56}, {392, 37}, {429, 54}, {483, 12},
};

TEST(Registry, AllNamesTableHas495DistinctNames) {
  std::set<std::string_view> names(std::begin(kAllNames), std::end(kAllNames));
  EXPECT_EQ(std::size(kAllNames), 495u);
  EXPECT_EQ(names.size(), 495u);
}

TEST(Registry, RowsAreWholeListsInRegistryOrder) {
  auto all = rows();
  std::size_t at = 0;
  for (const ListPlace& list : kLists) {
    EXPECT_EQ(at, list.first) << "a list out of place";
    for (std::size_t k = 0; k < list.size; ++k, ++at) {
      ASSERT_LT(at, all.size());
      EXPECT_EQ(all[at].name, kAllNames[list.first + k]) << "registry position " << at;
    }
  }
  EXPECT_EQ(at, all.size()) << "a row that belongs to no list";
}

TEST(Registry, FixedPositionsOfEveryRow) {
  auto all = rows();
  ASSERT_EQ(all.size(), 495u);
  for (std::size_t i = 0; i < 495; ++i) EXPECT_EQ(all[i].name, kAllNames[i]) << i;
  EXPECT_EQ(position(*lookup("DATE")), 281u);
  EXPECT_EQ(position(*lookup("VLOOKUP")), 306u);
  EXPECT_EQ(position(*lookup("DSUM")), 483u);
}

TEST(Registry, EveryRowIsComplete) {
  std::set<std::string_view> seen;
  for (const FunctionSpec& row : rows()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(seen.insert(row.name).second) << "duplicate name";
    EXPECT_FALSE(row.name.empty());
    for (char c : row.name)
      EXPECT_TRUE((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.') << c;
    EXPECT_FALSE(row.kinds.empty());
    for (std::uint8_t k : row.kinds) EXPECT_LE(k, 1);
    EXPECT_TRUE(row.syntax.starts_with(std::string(row.name) + "("));
    EXPECT_TRUE(row.syntax.ends_with(")"));
    EXPECT_FALSE(row.description.empty());
    EXPECT_TRUE(row.description.ends_with("."));
    EXPECT_EQ(row.description.find('\n'), std::string_view::npos);
    EXPECT_LE(row.min_args, row.max_args);
    EXPECT_LE(row.min_args, kMaxCallArgs);
    EXPECT_NE(row.implementation, nullptr);
  }
}

TEST(Registry, LookupNormalisesWhiteSpaceCaseAndPrefixes) {
  struct Case {
    std::string_view written;
    std::string_view found;  // empty: nothing
  };
  const Case cases[] = {
      {"SUM", "SUM"},
      {"sum", "SUM"},
      {" Sum ", "SUM"},
      {"\t\nsum\r", "SUM"},
      {"\xC2\xA0SUM\xE3\x80\x80", "SUM"},  // no-break and ideographic spaces
      {"_xlfn.STDEV.S", "STDEV.S"},
      {"_XLFN._XLWS.average", "AVERAGE"},
      {"_xlws._xlfn._xlfn.Gauss", "GAUSS"},
      {"_XlFn.CONFIDENCE.T", "CONFIDENCE.T"},
      {"_XLFN.", ""},
      {"_XLWS._XLFN.", ""},
      {"", ""},
      {"   ", ""},
      {"SUM2", ""},
      {"SUM(", ""},
      {"SU", ""},
      {"_XLFNSUM", ""},
      {"XLFN.SUM", ""},
      // Only ASCII letters fold: the long s and the dotless i stay what they are.
      {"\xC5\xBFUM", ""},
      {"\xC4\xB1SBLANK", ""},
      {"S\xC3\x9CM", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.written));
    const FunctionSpec* row = lookup(c.written);
    if (c.found.empty()) {
      EXPECT_EQ(row, nullptr);
    } else {
      ASSERT_NE(row, nullptr);
      EXPECT_EQ(row->name, c.found);
    }
  }
  EXPECT_EQ(position(*lookup(" sum ")), 0u);
}

TEST(Registry, CategoriesFollowTheListsAndTheirExceptions) {
  struct Case {
    std::string_view name;
    Category category;
  };
  const Case cases[] = {
      {"SUM", Category::MathTrig},
      {"CEILING", Category::Compatibility},
      {"ECMA.CEILING", Category::Compatibility},
      {"FLOOR", Category::Compatibility},
      {"FLOOR.MATH", Category::MathTrig},
      {"PERMUT", Category::Statistical},
      {"PERMUTATIONA", Category::Statistical},
      {"COUNTIF", Category::Statistical},
      {"MINIFS", Category::Statistical},
      {"SUMIFS", Category::MathTrig},
      {"AVERAGE", Category::Statistical},
      {"MODE", Category::Compatibility},
      {"ZTEST", Category::Compatibility},
      {"Z.TEST", Category::Statistical},
      {"FORECAST", Category::Compatibility},
      {"FORECAST.LINEAR", Category::Statistical},
      {"VLOOKUP", Category::Lookup},
      {"ISBLANK", Category::Information},
      {"AND", Category::Logical},
      {"SWITCH", Category::Logical},
      {"CHOOSE", Category::Lookup},
      {"HYPERLINK", Category::Information},
      {"ENCODEURL", Category::Web},
      {"FILTERXML", Category::Web},
      {"CUBEVALUE", Category::Cube},
      {"CUBEKPIMEMBER", Category::Cube},
      {"DGET", Category::Database},
  };
  for (const Case& c : cases) {
    const FunctionSpec* row = lookup(c.name);
    ASSERT_NE(row, nullptr) << c.name;
    EXPECT_EQ(row->category, c.category) << c.name;
  }
  // The statistics list: 98 Statistical and 39 Compatibility rows.
  std::size_t stat = 0, compat = 0;
  const std::size_t first = position(*lookup("AVERAGE"));
  for (std::size_t i = first; i < first + 137; ++i) {
    stat += rows()[i].category == Category::Statistical;
    compat += rows()[i].category == Category::Compatibility;
  }
  EXPECT_EQ(stat, 98u);
  EXPECT_EQ(compat, 39u);
}

TEST(Registry, OnlyTheRandomAndClockRowsAreVolatile) {
  const std::set<std::string_view> may = {"RAND", "RANDBETWEEN", "NOW", "TODAY", "RANDARRAY"};
  for (const FunctionSpec& row : rows())
    EXPECT_EQ(row.is_volatile, may.contains(row.name)) << row.name;
  for (std::string_view name : may) {
    ASSERT_NE(lookup(name), nullptr) << name;
    EXPECT_TRUE(lookup(name)->is_volatile) << name;
  }
}

TEST(Registry, CategoryNames) {
  const std::string_view names[] = {"Financial",   "Logical",  "Text",          "DateTime",
                                    "Lookup",      "MathTrig", "Statistical",   "Engineering",
                                    "Information", "Database", "Compatibility", "Web",
                                    "Cube",        "AddIn"};
  ASSERT_EQ(std::size(names), kCategoryCount);
  for (std::size_t i = 0; i < kCategoryCount; ++i)
    EXPECT_EQ(category_name(static_cast<Category>(i)), names[i]);
}

TEST(Registry, ValueKindsComeFromTheirTable) {
  auto kinds = [](std::string_view name) {
    auto k = lift::value_args(name);
    return std::vector<int>(k.begin(), k.end());
  };
  EXPECT_EQ(kinds("WORKDAY.INTL"), (std::vector<int>{1, 1, 0, 0}));
  EXPECT_EQ(kinds("NETWORKDAYS"), (std::vector<int>{1, 1, 0}));
  EXPECT_EQ(kinds("XIRR"), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(kinds("XNPV"), (std::vector<int>{1, 0}));
  EXPECT_EQ(kinds("EOMONTH"), (std::vector<int>{1}));
  EXPECT_EQ(kinds("IMTAN"), (std::vector<int>{1}));
  EXPECT_TRUE(kinds("SUM").empty());
  EXPECT_TRUE(kinds("IMSUM").empty());
  EXPECT_TRUE(kinds("BITAND").empty());
  EXPECT_TRUE(kinds("eomonth").empty());  // exact comparison

  // The builder copies them into the rows.
  auto row_kinds = [](std::string_view name) {
    auto k = lookup(name)->value_kinds;
    return std::vector<int>(k.begin(), k.end());
  };
  EXPECT_EQ(row_kinds("SERIESSUM"), (std::vector<int>{1, 1, 1, 0}));
  EXPECT_EQ(row_kinds("ISODD"), (std::vector<int>{1}));
  EXPECT_EQ(row_kinds("RANDBETWEEN"), (std::vector<int>{1}));
  EXPECT_TRUE(row_kinds("SUM").empty());
  EXPECT_TRUE(row_kinds("ISBLANK").empty());
}

TEST(Registry, MultiCriteriaKindTables) {
  for (std::size_t i = 0; i < 256; ++i) {
    EXPECT_EQ(math::SUMIFS_SCAL[i], (i >= 2 && i % 2 == 0) ? 1 : 0) << i;
    EXPECT_EQ(math::COUNTIFS_SCAL[i], i % 2) << i;
  }
  // Every position a call can reach has its own byte.
  const FunctionSpec& sumifs = *lookup("SUMIFS");
  EXPECT_EQ(sumifs.kinds.size(), 256u);
  EXPECT_EQ(sumifs.kind(254), 1);
  EXPECT_EQ(sumifs.kind(253), 0);
  EXPECT_EQ(lookup("COUNTIFS")->kind(253), 1);
  EXPECT_EQ(lookup("AVERAGEIFS")->kinds.data(), sumifs.kinds.data());
}

TEST(Registry, ArgumentCountsOfSomeRows) {
  struct Case {
    std::string_view name;
    std::size_t min, max;
  };
  const Case cases[] = {
      {"SUM", 1, kUnlimited}, {"MIN", 0, kUnlimited}, {"MAX", 1, kUnlimited},
      {"PI", 0, 0},           {"RAND", 0, 0},         {"TRUNC", 1, 2},
      {"SERIESSUM", 4, 4},    {"BETA.DIST", 4, 6},    {"BETADIST", 3, 5},
      {"XLOOKUP", 3, 6},      {"DCOUNT", 3, 3},       {"IF", 2, 3},
      {"CUBESET", 2, 5},      {"NA", 0, 0},           {"SUMIFS", 3, kUnlimited},
  };
  for (const Case& c : cases) {
    const FunctionSpec& row = *lookup(c.name);
    EXPECT_EQ(row.min_args, c.min) << c.name;
    EXPECT_EQ(row.max_args, c.max) << c.name;
  }
}

TEST(Registry, FirstUseFromManyThreadsSeesOneRegistry) {
  std::array<const FunctionSpec*, 8> seen{};
  {
    std::vector<std::jthread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
      threads.emplace_back([&seen, t] { seen[t] = lookup(t % 2 ? "sum" : "_xlfn.SUM"); });
  }
  for (const FunctionSpec* p : seen) EXPECT_EQ(p, &rows()[0]);
}

}  // namespace
}  // namespace tabrix::functions
