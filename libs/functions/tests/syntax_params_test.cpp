#include "tabrix/functions/syntax_params.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::params {
namespace {

using Repeat = std::optional<std::pair<std::size_t, std::size_t>>;

Param req(std::string name) {
  return Param{std::move(name), false};
}
Param opt(std::string name) {
  return Param{std::move(name), true};
}

std::vector<std::string> names(const std::vector<Param>& ps) {
  std::vector<std::string> out;
  for (const Param& p : ps) out.push_back(p.name);
  return out;
}

TEST(SyntaxParams, ParseReadsBracketsAndTheRepeatingGroup) {
  struct Case {
    std::string_view syntax;
    std::vector<Param> params;
    Repeat repeat;
  };
  const Case cases[] = {
      {"SUM(number1, [number2], ...)", {req("number1"), opt("number2")}, std::pair{1, 1}},
      {"SUMIFS(sum_range, criteria_range1, criteria1, ...)",
       {req("sum_range"), req("criteria_range1"), req("criteria1")},
       std::pair{1, 2}},
      {"CHOOSE(index_num, value1, [value2], ...)",
       {req("index_num"), req("value1"), opt("value2")},
       std::pair{2, 1}},
      // The bracket opened before default_or_value2 closes after result2.
      {"SWITCH(expression, value1, result1, [default_or_value2, result2], ...)",
       {req("expression"), req("value1"), req("result1"), opt("default_or_value2"), opt("result2")},
       std::pair{3, 2}},
      {"NOW()", {}, std::nullopt},
      {"NOW", {}, std::nullopt},
      {"SUM(number1", {}, std::nullopt},
      {"SUM(number1) x", {}, std::nullopt},
      {"F( a ,b )  \t", {req("a"), req("b")}, std::nullopt},
      {"F(a, ...)", {req("a")}, std::pair{0, 1}},
      {"F(...)", {}, std::nullopt},
      {"F([a], [b])", {opt("a"), opt("b")}, std::nullopt},
      {"F(a, [b, c])", {req("a"), opt("b"), opt("c")}, std::nullopt},
      {"F(a, , b)", {req("a"), req("b")}, std::nullopt},
      // A parameter without a number repeats alone; the first marker counts.
      {"F(x, value, ..., ...)", {req("x"), req("value")}, std::pair{1, 1}},
      // Parameters after the group stay outside it.
      {"F(a, b1, c1, ..., z)", {req("a"), req("b1"), req("c1"), req("z")}, std::pair{1, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.syntax));
    const Params p = Params::parse(c.syntax);
    EXPECT_EQ(p.params, c.params);
    EXPECT_EQ(p.repeat, c.repeat);
  }
}

TEST(SyntaxParams, IndexAndInstance) {
  EXPECT_EQ(index("sum_range"), std::nullopt);
  EXPECT_EQ(index("criteria_range12"), 12u);
  EXPECT_EQ(index("7"), 7u);
  EXPECT_EQ(index("x18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(index("x18446744073709551616"), std::nullopt);

  EXPECT_EQ(instance(req("number2"), 0), req("number2"));
  EXPECT_EQ(instance(opt("number2"), 0), opt("number2"));
  EXPECT_EQ(instance(req("number2"), 3), opt("number5"));
  EXPECT_EQ(instance(req("value"), 2), opt("value3"));
  EXPECT_EQ(instance(req("criteria_range2"), 1), opt("criteria_range3"));
  EXPECT_EQ(instance(req("v09"), 1), opt("v10"));
  // A number at the top of 64 bits moves on rather than wrapping round to 0.
  EXPECT_EQ(instance(req("x18446744073709551615"), 1), opt("x18446744073709551616"));
  EXPECT_EQ(instance(req("x99999999999999999999"), 1), opt("x100000000000000000000"));
}

TEST(SyntaxParams, FieldsForACountOfTexts) {
  const Params sum = Params::parse("SUM(number1, [number2], ...)");
  const Params sumifs = Params::parse("SUMIFS(sum_range, criteria_range1, criteria1, ...)");
  const Params round = Params::parse("ROUND(number, num_digits)");
  const Params tail = Params::parse("F(a, b1, c1, ..., z)");
  using V = std::vector<std::string>;
  EXPECT_EQ(names(sum.fields(3)), (V{"number1", "number2", "number3"}));
  EXPECT_EQ(names(sum.fields(0)), (V{"number1", "number2"}));
  EXPECT_EQ(names(sumifs.fields(1)), (V{"sum_range", "criteria_range1", "criteria1"}));
  EXPECT_EQ(names(sumifs.fields(4)),
            (V{"sum_range", "criteria_range1", "criteria1", "criteria_range2", "criteria2"}));
  const auto eight = sumifs.fields(8);
  EXPECT_EQ(eight.size(), 9u);
  EXPECT_EQ(eight.back(), opt("criteria4"));
  EXPECT_EQ(eight[1], req("criteria_range1"));
  EXPECT_EQ(round.fields(4),
            (std::vector<Param>{req("number"), req("num_digits"), opt("arg3"), opt("arg4")}));
  EXPECT_EQ(names(tail.fields(6)), (V{"a", "b1", "c1", "b2", "c2", "z"}));
  // No call has more than 255 arguments.
  EXPECT_EQ(sum.fields(1000).size(), 255u);
  EXPECT_EQ(sum.fields(1000).back().name, "number255");
}

TEST(SyntaxParams, ArrangeKeepsOneEmptyRepetitionOnOffer) {
  using V = std::vector<std::string>;
  const Params sum = Params::parse("SUM(number1, [number2], ...)");
  const Params sumifs = Params::parse("SUMIFS(sum_range, criteria_range1, criteria1, ...)");
  struct Case {
    std::string label;
    const Params& p;
    V before, after;
  };
  const Case cases[] = {
      {"SUM 1 2", sum, {"1", "2"}, {"1", "2", ""}},
      {"SUM 1 and an empty text", sum, {"1", ""}, {"1", ""}},
      {"SUM 1 and blanks", sum, {"1", "  "}, {"1", "  "}},
      {"SUM padded to its parameters", sum, {}, {"", ""}},
      {"SUMIFS five filled",
       sumifs,
       {"s", "r1", "c1", "r2", "c2"},
       {"s", "r1", "c1", "r2", "c2", "", ""}},
      {"SUMIFS four filled", sumifs, {"s", "r1", "c1", "r2"}, {"s", "r1", "c1", "r2", "", "", ""}},
      {"SUMIFS an empty pair", sumifs, {"s", "r1", "c1", "", ""}, {"s", "r1", "c1", "", ""}},
      {"ROUND", Params::parse("ROUND(number, num_digits)"), {"1"}, {"1", ""}},
      {"a parameter after the group",
       Params::parse("F(a, b1, c1, ..., z)"),
       {"x", "1", "2", "q"},
       {"x", "1", "2", "", "", "q"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    V texts = c.before;
    c.p.arrange(texts);
    EXPECT_EQ(texts, c.after);
  }
  // A full list gets no new pair; a longer one is cut.
  V full(255, "1");
  sumifs.arrange(full);
  EXPECT_EQ(full.size(), 255u);
  V longer(300, "1");
  sum.arrange(longer);
  EXPECT_EQ(longer.size(), 255u);
  V room(253, "1");
  sum.arrange(room);
  EXPECT_EQ(room.size(), 254u);
}

TEST(SyntaxParams, WrittenKeepingDropsOnlyTrailingEmptyTexts) {
  using V = std::vector<std::string>;
  const Params sum = Params::parse("SUM(number1, [number2], ...)");
  const V texts = {"1", "", "3", "", ""};
  EXPECT_EQ(sum.written_keeping(texts, 0), (V{"1", "", "3"}));
  EXPECT_EQ(sum.written_keeping(texts, 5), texts);
  EXPECT_EQ(sum.written_keeping(texts, 4), (V{"1", "", "3", ""}));
  EXPECT_EQ(sum.written_keeping(V{" 1 ", " "}, 0), (V{"1"}));
  const Params tail = Params::parse("F(a, b1, c1, ..., z)");
  const V padded = {"x", "1", "2", "", "", "q"};
  EXPECT_EQ(tail.written_keeping(padded, 0), (V{"x", "1", "2", "q"}));
  EXPECT_EQ(tail.written_keeping(V{"x", "1", "2", "", "", ""}, 6), (V{"x", "1", "2", "", "", ""}));
  EXPECT_EQ(tail.written_keeping(V{"x", "", "", ""}, 4), (V{"x", "", "", ""}));
}

TEST(SyntaxParams, DescribeByFunctionAndStem) {
  EXPECT_EQ(describe("sum", "number7"),
            "A number, cell, range or expression to add. Text and logical values in ranges are "
            "skipped.");
  EXPECT_EQ(describe("SUM", "value"), std::nullopt);
  EXPECT_EQ(describe("STDEV", "number1"), std::nullopt);
  EXPECT_EQ(describe("S\xC3\x9CM", "number"), std::nullopt);
  EXPECT_EQ(describe("VLookup", "range_lookup"),
            "FALSE finds an exact match. TRUE or left out finds the closest smaller value, which "
            "needs the first column sorted ascending.");
  const std::string_view match_mode =
      "0 or left out: exact match. -1: exact match or the next smaller value. 1: exact match or "
      "the next larger value. 2: wildcards *, ? and ~.";
  EXPECT_EQ(describe("XLOOKUP", "match_mode"), match_mode);
  EXPECT_EQ(describe("XMATCH", "match_mode"), match_mode);
  EXPECT_EQ(describe("DATE", "year"), "The year. A year from 0 to 1899 is counted from 1900.");
  EXPECT_EQ(describe("TEXTJOIN", "ignore_empty"),
            "TRUE leaves empty cells out; FALSE joins them too.");
  EXPECT_EQ(describe("SUMIFS", "criteria_range3"), describe("COUNTIFS", "criteria_range1"));
  // The stem is compared exactly.
  EXPECT_EQ(describe("IF", "Logical_test"), std::nullopt);

  // Every parameter of the forty functions with a registry row has its sentence.
  const std::string_view helped[] = {
      "SUM",       "AVERAGE", "MAX",    "MIN",       "COUNT",       "COUNTA",   "IF",
      "IFERROR",   "IFNA",    "IFS",    "AND",       "OR",          "NOT",      "VLOOKUP",
      "HLOOKUP",   "XLOOKUP", "XMATCH", "MATCH",     "INDEX",       "CHOOSE",   "COUNTIF",
      "COUNTIFS",  "SUMIF",   "SUMIFS", "AVERAGEIF", "AVERAGEIFS",  "ROUND",    "ROUNDUP",
      "ROUNDDOWN", "TEXT",    "DATE",   "CONCAT",    "CONCATENATE", "TEXTJOIN", "LEFT",
      "RIGHT",     "MID",     "LEN",    "TRIM",      "SUMPRODUCT",
  };
  EXPECT_EQ(std::size(helped), 40u);
  for (std::string_view fn : helped) {
    const FunctionSpec* row = lookup(fn);
    if (row == nullptr) continue;  // its family is not part of the build yet
    for (const Param& p : Params::parse(row->syntax).params)
      EXPECT_TRUE(describe(fn, p.name).has_value()) << fn << " " << p.name;
  }
}

// The dialog reads every registry row's syntax: a row without a repeating group names as
// many parameters as it accepts (so one of unlimited arguments has a group).
TEST(SyntaxParams, EveryRegistrySyntaxMatchesItsCounts) {
  for (const FunctionSpec& row : rows()) {
    SCOPED_TRACE(std::string(row.syntax));
    const Params p = Params::parse(row.syntax);
    if (p.repeat) {
      EXPECT_GE(row.max_args, p.params.size());
    } else {
      EXPECT_EQ(p.params.size(), row.max_args);
    }
    // The bracketed parameters are exactly those a call may leave out, except where the
    // count rule is the function's own: MIN() answers 0, and IF, DCOUNT and DCOUNTA have a
    // bracketed parameter that may be empty but must be written.
    std::size_t required = 0;
    for (const Param& param : p.params) required += !param.optional;
    const bool own_rule =
        row.name == "MIN" || row.name == "IF" || row.name == "DCOUNT" || row.name == "DCOUNTA";
    if (!own_rule) {
      EXPECT_EQ(required, row.min_args);
    }
  }
}

}  // namespace
}  // namespace tabrix::functions::params
