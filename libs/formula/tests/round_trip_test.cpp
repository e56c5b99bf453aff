// Every formula the parser accepts prints back, in every dialect, as text that parses to the
// same tree.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "formula_round_trip.hpp"
#include "tabrix/formula/expr_json.hpp"
#include "tabrix/formula/locale.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"

namespace tabrix::formula {
namespace {

using test_support::formula_round_trip_failure;

std::string xlsx_text(const Expr& e) {
  std::string out;
  write_expr(out, e, Xlsx());
  return out;
}

// Each of these was accepted but did not come back from its printed text.
TEST(FormulaRoundTrip, FormerlyBrokenFormulasComeBack) {
  struct Case {
    const char* formula;
    const char* printed;  // the A1 text, which keeps the written form wherever that works
  };
  const Case cases[] = {
      // "@" reads only what follows it at once, and cannot follow an intersection.
      {"SINGLE(A1+1)", "SINGLE(A1+1)"},
      {"A1 SINGLE(B1)", "A1 SINGLE(B1)"},
      {"SINGLE(A1):B1", "SINGLE(A1):B1"},
      {"SINGLE(-A1)%", "SINGLE(-A1)%"},
      {"SINGLE(A1)", "@A1"},
      {"SINGLE(A1:B2)+1", "@A1:B2+1"},
      {"ANCHORARRAY(A1) B1", "ANCHORARRAY(A1) B1"},
      {"ANCHORARRAY(A1)+1", "A1#+1"},
      // Range and trim operators no longer run into their neighbours.
      {"A1: Bar!C1", "A1 :Bar!C1"},
      {"(Sheet1!A1):Sheet2!B2", "(Sheet1!A1):Sheet2!B2"},
      {"Sheet1!A1: Sheet2!B2", "Sheet1!A1 :Sheet2!B2"},
      {"Sheet1!A1:Sheet1!B2", "Sheet1!A1:Sheet1!B2"},
      {"x. :D", "x. :D"},
      {"2 .:A1", "2 .:A1"},
      {"four .:B5", "four .:B5"},
      {"1E+1:0", "10 :0"},
      {"(1):2", "(1):2"},
      {"_TRO_LEADING(A1: Sheet2!B1)", "A1 .:Sheet2!B1"},
      // A LET variable that reads like a column keeps its stored spelling beside ":".
      {"_xleta.v:x", "_xleta.V:x"},
      {"A1:_xleta.a2", "A1:_xleta.A2"},
      {"_xleta.v", "V"},
      {"@_xleta.a1+_xleta.true", "@_xleta.A1+_xleta.TRUE"},
      // "@" takes its function before an intersection where its operand ends in a number.
      {"A1.:-B1", "A1.:-B1"},
      {"SINGLE(1:5) A:C", "SINGLE(1:5) A:C"},
      {"SINGLE({1;2}) x", "SINGLE({1;2}) x"},
      // A sheet name holding a bracket is quoted.
      {"'a[b'!Foo", "'a[b'!Foo"},
      {"'a]b'!Foo", "'a]b'!Foo"},
      {"'a!b[c'!Foo", "'a!b[c'!Foo"},
      {"'[0]!x*'!T", "'[0]!x*'!T"},
      {"[0]!Rate", "[0]!Rate"},
      {"'-[x'![0]!B2", "'-[x'![0]!B2"},
      {"Sheet1![0]!B2", "Sheet1![0]!B2"},
      {"'a[b]!c'!Foo", "'a[b]!c'!Foo"},
      // Function-name prefixes go until what is left is the name itself.
      {"_xlws.()", "_XLWS.()"},
      {"_XLFN._XLFN.C(1)", "C(1)"},
      {"_xlfn.1()", "_XLFN.1()"},
      // An empty column keeps its brackets.
      {"T[[]]", "T[[]]"},
      {"T[[#This Row],[]]", "T[[#This Row],[]]"},
      {"T[[#This Row],[\tx]]", "T[@[\tx]]"},
  };
  for (const Case& c : cases) {
    const auto tree = parse_top(c.formula);
    ASSERT_TRUE(tree) << c.formula << ": " << tree.error().message;
    EXPECT_EQ(print(*tree), c.printed) << c.formula;
    EXPECT_EQ(formula_round_trip_failure(*tree), "") << c.formula;
  }
}

// Spanish input turns VERDADERO into TRUE, except where TRUE could not stand: beside an
// intersection it stays the name typed.
TEST(FormulaRoundTrip, SpanishBooleansStayNamesWhereTrueCannotStand) {
  struct Case {
    const char* typed;
    const char* stored;
  };
  const Case cases[] = {
      {"verdadero SUMA()", "verdadero SUM()"},
      {"A1:B2 falso", "A1:B2 falso"},
      {"SI(verdadero;1)", "IF(TRUE,1)"},
      {"verdadero:x", "TRUE:x"},
  };
  for (const Case& c : cases) {
    auto tree = parse_top(c.typed, true);
    ASSERT_TRUE(tree) << c.typed << ": " << tree.error().message;
    Bindings bindings;
    ASSERT_TRUE(normalize(*tree, Direction::ToCanonical, nullptr, bindings, 0)) << c.typed;
    EXPECT_EQ(print(*tree), c.stored) << c.typed;
    EXPECT_EQ(formula_round_trip_failure(*tree), "") << c.typed;
  }
}

TEST(FormulaRoundTrip, FileTextKeepsEveryDigit) {
  struct Case {
    const char* formula;
    const char* file;
    const char* display;
  };
  const Case cases[] = {
      {"123456789012345678", "1.2345678901234568E+17", "1.23456789012346E+17"},
      {"0.1+0.2", "0.1+0.2", "0.1+0.2"},
      {"0.30000000000000004", "0.30000000000000004", "0.3"},
      {"1.7976931348623157E+308", "1.7976931348623157E+308", "1.7976931348623157E+308"},
      {"{1.0000000000000002}", "{1.0000000000000002}", "{1}"},
  };
  for (const Case& c : cases) {
    const auto tree = parse_top(c.formula);
    ASSERT_TRUE(tree) << c.formula;
    EXPECT_EQ(xlsx_text(*tree), c.file) << c.formula;
    EXPECT_EQ(print(*tree), c.display) << c.formula;
    EXPECT_EQ(parse_top(xlsx_text(*tree)), tree) << c.formula;
  }
}

// Printing changes these trees on purpose; the round trip compares them in the form the
// printer gives them.
TEST(FormulaRoundTrip, DeliberateNormalisations) {
  struct Case {
    const char* formula;
    const char* printed;
    const char* reads_as;  // how the printed text parses, in A1
  };
  const Case cases[] = {
      // A trim over what is not a range is spelled as its function.
      {"_TRO_TRAILING(A1)", "TRIMRANGE(A1,2,2)", "TRIMRANGE(A1,2,2)"},
      {"_TRO_ALL(x)", "TRIMRANGE(x,3,3)", "TRIMRANGE(x,3,3)"},
      // So is a trim whose operator the range around it, the operand after it, a sign or
      // an intersection would read otherwise.
      {"_TRO_TRAILING(A1:(B1))", "TRIMRANGE(A1:(B1),2,2)", "TRIMRANGE(A1:(B1),2,2)"},
      {"x:_TRO_LEADING((y):z)", "x:TRIMRANGE((y):z,1,1)", "x:TRIMRANGE((y):z,1,1)"},
      {"'a b'!B2:_TRO_LEADING(B5:A1)", "'a b'!B2:TRIMRANGE(B5:A1,1,1)",
       "'a b'!B2:TRIMRANGE(B5:A1,1,1)"},
      {"_TRO_LEADING(A1:-B1)%", "TRIMRANGE(A1:-B1,1,1)%", "TRIMRANGE(A1:-B1,1,1)%"},
      {"_TRO_ALL(1:5) Sheet1!A1", "TRIMRANGE(1:5,3,3) Sheet1!A1", "TRIMRANGE(1:5,3,3) Sheet1!A1"},
      // A trim or spill of an error is the error.
      {"_TRO_LEADING(#REF!)", "#REF!", "#REF!"},
      // Display text carries fifteen significant digits.
      {"123456789012345678", "1.23456789012346E+17", "1.23456789012346E+17"},
  };
  for (const Case& c : cases) {
    const auto tree = parse_top(c.formula);
    ASSERT_TRUE(tree) << c.formula;
    EXPECT_EQ(print(*tree), c.printed) << c.formula;
    const auto back = parse_top(print(*tree));
    ASSERT_TRUE(back) << c.formula;
    EXPECT_EQ(print(*back), c.reads_as) << c.formula;
    EXPECT_EQ(formula_round_trip_failure(*tree), "") << c.formula;
  }
  // The file dialect splits long text constants into a concatenation.
  const auto tree = parse_top("\"" + std::string(300, 'a') + "\"");
  ASSERT_TRUE(tree);
  EXPECT_EQ(xlsx_text(*tree),
            "(\"" + std::string(255, 'a') + "\"&\"" + std::string(45, 'a') + "\")");
  EXPECT_EQ(formula_round_trip_failure(*tree), "");
}

TEST(FormulaRoundTrip, TextThatCannotComeBackIsRefused) {
  struct Case {
    const char* formula;
    bool comma_decimal;
    const char* message;
    std::size_t offset;
  };
  const Case cases[] = {
      // Neither shown nor saved: the tree would have no JSON form.
      {"\"a\xff\"", false, "formula text is not valid UTF-8", 2},
      {"=SUM(1)+\xc3", false, "formula text is not valid UTF-8", 7},
      {"'\xed\xa0\x80'!A1", false, "formula text is not valid UTF-8", 1},
      // With the decimal comma ".5" would be a name whose stored text reads as 0.5.
      {".5", true, "unexpected character `.`", 0},
      {"SUMA(1;.5x)", true, "unexpected character `.`", 7},
      {"Hoja!.5", true, "unexpected character `.`", 5},
      // A word starting with a digit is no name, after a sheet neither.
      {"Sheet1!0:5", false, "unexpected `0`", 8},
      {"'.'!0:.1", false, "unexpected `0`", 5},
  };
  for (const Case& c : cases) {
    const auto r = parse_top(c.formula, c.comma_decimal);
    ASSERT_FALSE(r) << c.formula;
    EXPECT_EQ(r.error().message, c.message) << c.formula;
    EXPECT_EQ(r.error().offset, c.offset) << c.formula;
  }
  // Valid UTF-8 outside ASCII and a name starting with "." stay accepted.
  EXPECT_TRUE(
      parse_top("\"Gr\xc3\xb6\xc3\x9f"
                "e\"&'\xe2\x82\xac'!A1"));
  EXPECT_TRUE(parse_top(".x+..5", true));
}

TEST(FormulaRoundTrip, JsonReadsOnlyWhatTheParserBuilds) {
  // 255 nested parentheses parse and 256 do not; the JSON reader draws the same line.
  auto nest = [](int n) { return std::string(n, '(') + "1" + std::string(n, ')'); };
  const auto at_limit = parse_top(nest(255));
  ASSERT_TRUE(at_limit);
  EXPECT_FALSE(parse_top(nest(256)));
  EXPECT_TRUE(expr_from_json(*expr_to_json(*at_limit)));
  const Expr beyond = Expr::paren(*at_limit);
  const auto r = expr_from_json(*expr_to_json(beyond));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("formula is nested too deeply")) << r.error();
}

// --- Random formulas --------------------------------------------------------------------

// Builds formula texts from pieces that have tripped the printer before: references on
// quoted and 3-D sheets, names ending in ".", digits standing for rows, range and trim
// operators with and without spaces, the function spellings of operators. Many of the
// texts do not parse; every one that does must come back.
class FormulaGen {
 public:
  explicit FormulaGen(std::uint32_t seed) : rng_(seed) {}

  std::string formula() {
    std::string out;
    expr(out, 0);
    return out;
  }

 private:
  std::size_t pick(std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(rng_);
  }
  bool chance(int percent) { return static_cast<int>(pick(100)) < percent; }
  void space(std::string& out) {
    if (chance(15)) out += ' ';
  }

  void operand(std::string& out) {
    static const char* const kOperands[] = {
        "A1",
        "$B$2",
        "B5:A1",
        "A:C",
        "1:5",
        "$1:$3",
        "XFD1048576",
        "C3",
        "R1C1",
        "RC",
        "Sheet1!A1",
        "'a b'!B2",
        "'a[b'!Foo",
        "Bar!C1",
        "Jan:Mar!A1",
        "'Q1:Q4'!B2",
        "Bar!x",
        "x",
        "x.",
        "foo",
        "four",
        "TAX2020",
        "_xleta.v",
        "[0]!Rate",
        ".x",
        "D",
        "E",
        "10",
        "0",
        "2.5",
        "1E+1",
        "123456789012345678",
        "0.1",
        "1e-10",
        "\"t\"",
        "\"a\"\"b\"",
        "TRUE",
        "false",
        "#N/A",
        "#REF!",
        "#NAME?",
        "T[]",
        "T[[]]",
        "T[@]",
        "T[@[ x]]",
        "T[Amt]",
        "T[[#This Row],[]]",
        "T[[#Data],[A]:[C]]",
        "[x]",
        "{1,2;3,4}",
        "{-1,\"a\";TRUE,#N/A}",
        "A1.:B2",
        "A:.C",
        "1.:.3",
        "A1#",
        "verdadero",
        "SUMA",
        "R",
        "C2",
        "Gr\xc3\xb6\xc3\x9f"
        "e",
        "'It''s'!A1",
        "'Jan:Mar 2'!A1",
        "5",
        "$5",
        "A$1",
        "1e308",
        "#DIV/0!",
        "\" a b \"",
        "_xleta.a1",
        "x1y",
        "A1B",
        "T[@Amt]",
        "T[[#Headers],[#Data]]",
        "Sales[Qty'[kg']]",
        "(A1,B1)",
        "{1;2}",
        "'a''['!x",
        "'[0]'!A1",
        "Sheet1!_xleta.v",
    };
    out += kOperands[pick(std::size(kOperands))];
  }

  void expr(std::string& out, int depth) {
    const std::size_t k = depth > 3 ? 0 : pick(9);
    switch (k) {
      case 0:
      case 1:
        operand(out);
        return;
      case 2:
      case 3: {
        static const char* const kOps[] = {"+", "-", "*", "/",  "^",  "&",   "=", "<>", "<=",
                                           ":", ":", ":", ".:", ":.", ".:.", " ", " ",  ","};
        expr(out, depth + 1);
        space(out);
        out += kOps[pick(std::size(kOps))];
        space(out);
        expr(out, depth + 1);
        return;
      }
      case 4: {
        static const char* const kPrefix[] = {"-", "+", "@"};
        out += kPrefix[pick(std::size(kPrefix))];
        expr(out, depth + 1);
        return;
      }
      case 5:
        expr(out, depth + 1);
        out += chance(50) ? "%" : "#";
        return;
      case 6:
      case 7: {
        static const char* const kCalls[] = {
            "SUM(",      "SINGLE(",  "ANCHORARRAY(", "_TRO_LEADING(",  "_TRO_TRAILING(",
            "_TRO_ALL(", "_xlfn.X(", "_xlws.(",      "_XLFN._XLFN.C(", "LAMBDA(x,x+1)(",
            "IF(",       "suma(",    "LET(x,"};
        out += kCalls[pick(std::size(kCalls))];
        const std::size_t n = pick(3);
        for (std::size_t i = 0; i < n; ++i) {
          if (i > 0) out += ',';
          if (chance(85)) expr(out, depth + 1);
        }
        out += ')';
        return;
      }
      default:
        out += '(';
        expr(out, depth + 1);
        out += ')';
        return;
    }
  }

  std::mt19937 rng_;
};

TEST(FormulaRoundTrip, RandomFormulasComeBack) {
  const int kFormulas = std::getenv("TABRIX_ROUND_TRIP_FORMULAS")
                            ? std::atoi(std::getenv("TABRIX_ROUND_TRIP_FORMULAS"))
                            : 6000;
  int accepted = 0;
  int failures = 0;
  for (std::uint32_t seed = 1; seed <= 3; ++seed) {
    FormulaGen gen(seed);
    for (int i = 0; i < kFormulas / 3; ++i) {
      const std::string text = gen.formula();
      struct Way {
        bool comma_decimal;
        bool union_commas;
      };
      for (const Way w : {Way{false, false}, Way{false, true}, Way{true, false}}) {
        auto tree = parse_top(text, w.comma_decimal, w.union_commas);
        if (!tree) continue;
        if (w.comma_decimal) {
          Bindings bindings;
          if (!normalize(*tree, Direction::ToCanonical, nullptr, bindings, 0)) continue;
        }
        ++accepted;
        const std::string failure = formula_round_trip_failure(*tree, w.union_commas);
        if (!failure.empty() && ++failures <= 10) {
          ADD_FAILURE() << "`" << text << "` (comma decimal " << w.comma_decimal
                        << ", union commas " << w.union_commas << "): " << failure;
        }
      }
    }
  }
  EXPECT_EQ(failures, 0);
  // The generator must keep producing formulas the parser takes, or the test tests nothing.
  EXPECT_GT(accepted, kFormulas / 4);
}

}  // namespace
}  // namespace tabrix::formula
