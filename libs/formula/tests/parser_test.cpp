#include "tabrix/formula/parser.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "small_stack.hpp"
#include "tabrix/formula/lexer.hpp"
#include "tree_dump.hpp"

namespace tabrix::formula {
namespace {

using test_support::on_small_stack;

std::string show(const ParseResult& r) {
  if (!r) return "error: " + r.error().message + " @" + std::to_string(r.error().offset);
  return testing::dump(*r);
}

std::string parse(std::string_view text, bool comma_decimal = false, bool union_commas = false) {
  return show(parse_top(text, comma_decimal, union_commas));
}

std::string repeat(std::string_view s, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += s;
  return out;
}

struct Case {
  std::string text;
  std::string want;
};

void check(const std::vector<Case>& cases, bool comma_decimal = false, bool union_commas = false) {
  for (const auto& c : cases)
    EXPECT_EQ(parse(c.text, comma_decimal, union_commas), c.want) << c.text;
}

TEST(ParserPrecedence, OperatorsBindAsSpecified) {
  check({
      {"1+2*3", "Add(1, Mul(2, 3))"},
      {"1*2+3", "Add(Mul(1, 2), 3)"},
      {"-2^2", "Pow(Neg(2), 2)"},
      {"2^3^2", "Pow(Pow(2, 3), 2)"},
      {"1-2-3", "Sub(Sub(1, 2), 3)"},
      {"50%^2", "Pow(Percent(50), 2)"},
      {"2^50%", "Pow(2, Percent(50))"},
      {"-A1%", "Neg(Percent(A1))"},
      {"1&2=3", "Eq(Concat(1, 2), 3)"},
      {"1=2<>3", "Ne(Eq(1, 2), 3)"},
      {"a<=b", "Le(Name(a), Name(b))"},
      {"1+-+2", "Add(1, Neg(Plus(2)))"},
      {"@A1:B2", "At(A1:B2)"},
      {"-A1:B2", "Neg(A1:B2)"},
      {"@x+1", "Add(At(Name(x)), 1)"},
      {"(1+2)*3", "Mul(Paren(Add(1, 2)), 3)"},
      {"=1", "1"},
      {"\"a\"&\"b\"\"c\"", "Concat(\"a\", \"b\"c\")"},
      {"TRUE*#N/A", "Mul(TRUE, #N/A)"},
  });
}

TEST(ParserReferences, RangesSheetsAndSpaces) {
  check({
      {"A1:B2", "A1:B2"},
      {"A1:B2:C3", "Range(A1:B2, C3)"},
      {"Sheet1!A1:B2", "[Sheet1]A1:B2"},
      {"Sheet1!A1:Sheet1!B2", "Range([Sheet1]A1, [Sheet1]B2)"},
      {"A1:'Sheet2'!B2", "Range(A1, [Sheet2]B2)"},
      {"A1:Sheet2!B2", "[A1..Sheet2]B2"},
      {"Sheet1:Sheet3!A1", "[Sheet1..Sheet3]A1"},
      {"A1:x", "Range(A1, Name(x))"},
      {"x:y", "cols X:Y"},
      {"tax:rate", "Range(Name(tax), Name(rate))"},
      {"A:XFE", "Range(Name(A), Name(XFE))"},
      {"(A1):B2", "Range(Paren(A1), B2)"},
      {"1:5", "rows 1:5"},
      {"A:C", "cols A:C"},
      {"INDEX(x,1):B2", "Range(INDEX(Name(x), 1), B2)"},
      {"A1.:B5", "TrimLeading(A1:B5)"},
      {"tax.:rate", "TrimLeading(Range(Name(tax), Name(rate)))"},
      {"A1#", "Spill(A1)"},
      {"A1 B1", "Intersect(A1, B1)"},
      {"A1 +B1", "Add(A1, B1)"},
      {" A1 + B1 ", "Add(A1, B1)"},
      {"A1:B2 B2:C3", "Intersect(A1:B2, B2:C3)"},
      {"SUM(A1:B2 B2:C3)", "SUM(Intersect(A1:B2, B2:C3))"},
      {"(A1) (B1)", "Intersect(Paren(A1), Paren(B1))"},
      {"A1 SUM(B1)", "Intersect(A1, SUM(B1))"},
      {"A1 Sheet2!B1", "Intersect(A1, [Sheet2]B1)"},
      {"A1 B1:C2", "Intersect(A1, B1:C2)"},
      {"1 +2", "Add(1, 2)"},
      {"Sheet1!#REF!", "#REF!"},
      {"Data!Rate", "Name(Data!Rate)"},
      {"_xleta.total+1", "Add(Name(TOTAL), 1)"},
  });
}

TEST(ParserCalls, ArgumentsNamesAndSpecialForms) {
  check({
      {"SUM(1,2)", "SUM(1, 2)"},
      {"F()", "F()"},
      {"IF(A1,,)", "IF(A1, _, _)"},
      {"F(,1)", "F(_, 1)"},
      {"F(1,)", "F(1, _)"},
      {"F(,)", "F(_, _)"},
      {"F( )", "F()"},
      {"SUM(A1,B1)", "SUM(A1, B1)"},
      {"SUM((A1,B1))", "SUM(Paren(Union(A1, B1)))"},
      {"(A1,B1)", "Paren(Union(A1, B1))"},
      {"sum(1)", "SUM(1)"},
      {"_xlfn.CONCAT(A1)", "CONCAT(A1)"},
      {"_xlfn._xlws.SORT(A1)", "SORT(A1)"},
      {"_xlws.filter(A1)", "FILTER(A1)"},
      {"_xludf.myfn(1)", "_xludf.MYFN(1)"},
      {"SINGLE(A1:B2)", "At(A1:B2)"},
      {"single(A1,B1)", "SINGLE(A1, B1)"},
      {"ANCHORARRAY(A1)", "Spill(A1)"},
      {"ANCHORARRAY(A1:B2)", "ANCHORARRAY(A1:B2)"},
      {"_xlfn._TRO_ALL(A1:B2)", "TrimAll(A1:B2)"},
      {"_TRO_LEADING(x)", "TrimLeading(Name(x))"},
      {"_TRO_TRAILING(A1)", "TrimTrailing(A1)"},
      {"LAMBDA(x,x+1)(2)", "Invoke(LAMBDA(Name(x), Add(Name(x), 1)); 2)"},
      {"f(1)(2)", "Invoke(F(1); 2)"},
      {"x(1)", "X(1)"},
      {"[0]!f(1)", "Invoke(Name([0]!f); 1)"},
      {"(x)()", "Invoke(Paren(Name(x)); )"},
      {"TRUE()", "TRUE()"},
      {"Sales[Amount]", "Struct(Sales col=Amount)"},
      {"SUM(Sales[[#Headers],[Amount]])", "SUM(Struct(Sales #Headers col=Amount))"},
      {"[@Qty]*2", "Mul(Struct( #This Row col=Qty), 2)"},
      {"true[x]", "Struct(true col=x)"},
      {"[0]!Rate", "Name([0]!Rate)"},
  });
}

TEST(ParserArrays, ConstantsOnly) {
  check({
      {"{1,2;3,4}", "{1, 2; 3, 4}"},
      {"{-1,+2}", "{-1, 2}"},
      {"{\"a\",TRUE;#N/A,0.5}", "{\"a\", TRUE; #N/A, 0.5}"},
      {"{ 1 , 2 }", "{1, 2}"},
      {"{1}", "{1}"},
      {"{1,2;3}", "error: array rows must have the same length @7"},
      {"{A1}", "error: array constants may only contain constants, found Word(\"A1\") @3"},
      {"{}", "error: array constants may only contain constants, found RBrace @2"},
      {"{-A1}", "error: expected a number in array, found Word(\"A1\") @4"},
      {"{1 2}", "error: expected `,`, `;` or `}`, found Number(2.0) @4"},
      {"{1,2", "error: expected `,`, `;` or `}`, found end of formula @0"},
      {"{VERDADERO}",
       "error: array constants may only contain constants, found "
       "Word(\"VERDADERO\") @10"},
  });
  check(
      {
          {"{1,5\\VERDADERO;falso\\-2}", "{1.5, TRUE; FALSE, -2}"},
          {"SUMA(1;2)", "SUMA(1, 2)"},
      },
      true);
}

TEST(ParserErrors, MessagesAndOffsets) {
  check({
      {"==1", "error: unexpected Op(\"=\") @1"},
      {"1+", "error: unexpected end of formula @0"},
      {"", "error: unexpected end of formula @0"},
      {"1 2", "error: unexpected Number(2.0) @2"},
      {"(1", "error: expected `)`, found end of formula @2"},
      {"(1,2", "error: expected `)`, found end of formula @4"},
      {"1)", "error: unexpected `)` @1"},
      {"SUM(1 2)", "error: expected `,` or `)`, found Number(2.0) @7"},
      {"SUM(1", "error: expected `,` or `)`, found end of formula @0"},
      {"Sheet1!1", "error: expected a reference after the sheet name, found Number(1.0) @8"},
      {"Sheet1!#N/A", "error: expected a reference after the sheet name, found Error(NA) @11"},
      {"'Q1:Q4'!Rate", "error: invalid 3-D reference @12"},
      {"1:1048577", "error: unexpected `1` @1"},
      {"A1:B2#", "error: unexpected Op(\"#\") @5"},
      {"x#", "error: unexpected Op(\"#\") @1"},
      {"*1", "error: unexpected Op(\"*\") @1"},
      {"A1[x]", "error: unexpected Struct(\"x\") @2"},
      {"T[[a]x]", "error: unexpected `x` in structured reference @1"},
      {"[[a]x]+1", "error: unexpected `x` in structured reference @6"},
      {"1+\"abc", "error: unterminated text @2"},
      {"#CIRC!", "error: unknown error literal @0"},
  });
}

TEST(ParserLimits, LengthArgumentsAndNesting) {
  // Length counts characters, not bytes.
  const std::string ok = "=\"" + repeat("a", 8190) + "\"";
  EXPECT_NE(parse(ok).substr(0, 6), "error:");
  EXPECT_EQ(parse("=\"" + repeat("a", 8191) + "\""),
            "error: formula is longer than 8192 characters @0");
  const std::string wide = "\"" + repeat("\xc3\xa9", 8190) + "\"";  // 8192 chars, 16382 bytes
  EXPECT_EQ(parse(wide).substr(0, 3), "\"\xc3\xa9");
  EXPECT_EQ(parse(wide + " "), "error: formula is longer than 8192 characters @0");

  auto call_with = [](std::size_t n) { return "F(" + repeat("1,", n - 1) + "1)"; };
  EXPECT_NE(parse(call_with(255)).substr(0, 6), "error:");
  EXPECT_EQ(parse(call_with(256)), "error: too many arguments @514");
  EXPECT_EQ(parse("F(" + repeat(",", 255) + ")"), "error: too many arguments @258");

  struct Nest {
    std::string open;
    std::string close;
  };
  const Nest nests[] = {{"(", ")"}, {"-", ""}, {"SUM(", ")"}, {"@", ""}};
  for (const auto& n : nests) {
    const std::string at_limit = repeat(n.open, 255) + "1" + repeat(n.close, 255);
    const std::string over = repeat(n.open, 256) + "1" + repeat(n.close, 256);
    EXPECT_NE(parse(at_limit).substr(0, 6), "error:") << n.open;
    EXPECT_EQ(parse(over).substr(0, 35), "error: formula is nested too deeply") << n.open;
  }
  // Postfix operators and invocations count as levels too.
  EXPECT_NE(parse("1" + repeat("%", 255)).substr(0, 6), "error:");
  EXPECT_EQ(parse("1" + repeat("%", 256)).substr(0, 35), "error: formula is nested too deeply");
  EXPECT_NE(parse("f" + repeat("()", 256)).substr(0, 6), "error:");
  EXPECT_EQ(parse("f" + repeat("()", 257)).substr(0, 35), "error: formula is nested too deeply");
  // A trim-range operator between operands wraps everything on its left, one level each.
  for (std::string_view trim : {".:.B:B", ".:INDEX(A:A,1)", ":.INDEX(A:A,1)"}) {
    EXPECT_NE(parse("A1" + repeat(trim, 256)).substr(0, 6), "error:") << trim;
    EXPECT_EQ(parse("A1" + repeat(trim, 257)).substr(0, 35), "error: formula is nested too deeply")
        << trim;
  }
  // Levels add up across kinds.
  EXPECT_EQ(parse(repeat("-", 200) + repeat("(", 51) + "1" + repeat("%", 10) + repeat(")", 51)),
            "error: formula is nested too deeply @257");
  // ((1%)%)%: each level of parentheses is parsed one call deeper, but the tree nests
  // twice per level; the finished tree is checked as a whole.
  EXPECT_NE(parse(repeat("(", 128) + "1" + repeat(")%", 128)).substr(0, 6), "error:");
  EXPECT_EQ(parse(repeat("(", 129) + "1" + repeat(")%", 129)),
            "error: formula is nested too deeply @0");
  EXPECT_EQ(parse(repeat("(", 128) + "A1#" + repeat(")%", 128)),
            "error: formula is nested too deeply @0");
  EXPECT_EQ(parse(repeat("(", 128) + "A1.:B2" + repeat(")%", 128)),
            "error: formula is nested too deeply @0");
}

TEST(ParserOptions, UnionCommasAndCommaDecimal) {
  check({{"A1,B1", "error: unexpected `,` @2"}});
  check({{"A1,B1", "Union(A1, B1)"},
         {"A1,B1,C1", "Union(Union(A1, B1), C1)"},
         {"SUM(A1,B1),C1", "Union(SUM(A1, B1), C1)"},
         {"A1:B2,C1 D1", "Union(A1:B2, Intersect(C1, D1))"}},
        false, true);
  check({{"1,5+SUM(1;2)", "Add(1.5, SUM(1, 2))"},
         {"A1;B1", "error: unexpected `,` @2"},
         {"1.5", "error: unexpected character `.` @1"}},
        true);
}

TEST(ParserClosingParens, AppendsUpToEight) {
  EXPECT_EQ(show(parse_closing_parens("SUM(1,2")), "SUM(1, 2)");
  EXPECT_EQ(show(parse_closing_parens("SUM((1")), "SUM(Paren(1))");
  EXPECT_EQ(show(parse_closing_parens(repeat("(", 8) + "1")),
            show(parse_top(repeat("(", 8) + "1" + repeat(")", 8))));
  // Nine missing: the error of the text as typed.
  EXPECT_EQ(show(parse_closing_parens(repeat("(", 9) + "1")),
            "error: expected `)`, found end of formula @10");
  // Any failure triggers the retries; an unrepairable text keeps its own error.
  EXPECT_EQ(show(parse_closing_parens("1+")), "error: unexpected end of formula @0");
  EXPECT_EQ(show(parse_closing_parens("=A1")), "A1");
  int calls = 0;
  auto r = parse_closing_parens("x(", [&](std::string_view t) {
    ++calls;
    return parse_top(t);
  });
  EXPECT_EQ(show(r), "X()");
  EXPECT_EQ(calls, 2);
}

TEST(ParserHelpers, FunctionNamesAndTokenDescriptions) {
  struct N {
    std::string in;
    std::string out;
  };
  const N names[] = {{"sum", "SUM"},
                     {"_xlfn._xlws.sort", "SORT"},
                     {"_XLFN.CONCAT", "CONCAT"},
                     {"_xlws.PY", "PY"},
                     {"_xludf.MyFn", "_xludf.MYFN"},
                     {"_xlfn._XLFN.c", "C"},
                     {"_xlfn._xludf.f", "_xludf.F"},
                     // A prefix stays where nothing callable would be left.
                     {"_xlfn.", "_XLFN."},
                     {"_xlws.", "_XLWS."},
                     {"_xlfn.1", "_XLFN.1"},
                     {"_xlfn._xlws.", "_XLWS."},
                     {"Gr\xc3\xb6\xc3\x9f"
                      "e",
                      "GR\xc3\xb6\xc3\x9f"
                      "E"}};
  for (const auto& n : names) EXPECT_EQ(normalize_function_name(n.in), n.out) << n.in;
  EXPECT_EQ(describe(Tok::of(TokKind::RParen)), "`)`");
  EXPECT_EQ(describe(Tok::of(TokKind::Comma)), "`,`");
  EXPECT_EQ(describe(Tok::of(TokKind::Eof)), "end of formula");
  EXPECT_EQ(describe(Tok::make_raw(TokKind::Word, "total")), "Word(\"total\")");
  ParseError e{"bad", 3};
  EXPECT_EQ(e.display(), "bad");
}

TEST(ParserLongChains, ParseCopyAndFreeOnASmallStack) {
  // 1+1+...: the longest chain that fits the length limit.
  const std::string text = "1" + repeat("+1", 4000);
  std::function<void()> body = [&] {
    auto r = parse_top(text);
    ASSERT_TRUE(r);
    Expr copy = *r;
    EXPECT_TRUE(copy == *r);
    EXPECT_EQ(copy.functions().size(), 0u);
  };
  on_small_stack(body);
}

}  // namespace
}  // namespace tabrix::formula
