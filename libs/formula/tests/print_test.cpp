#include "tabrix/formula/print.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "small_stack.hpp"
#include "tabrix/formula/parser.hpp"

namespace tabrix::formula {
namespace {

using test_support::on_small_stack;

Anchor at(std::uint32_t row, std::uint32_t col, bool row_abs = false, bool col_abs = false) {
  return Anchor{row, col, row_abs, col_abs};
}

Expr cell(std::uint32_t row, std::uint32_t col) {
  return Expr::ref(Reference::cell(at(row, col)));
}

Expr range(Anchor a, Anchor b, SheetSel sheet = {}) {
  return Expr::ref(Reference{std::move(sheet), RefKind::Range{a, b}});
}

Expr rows(std::uint32_t first, bool first_abs, std::uint32_t last, bool last_abs) {
  return Expr::ref(Reference{{}, RefKind::Rows{first, first_abs, last, last_abs}});
}

Expr cols(std::uint32_t first, bool first_abs, std::uint32_t last, bool last_abs) {
  return Expr::ref(Reference{{}, RefKind::Cols{first, first_abs, last, last_abs}});
}

Expr bin(BinOp op, Expr a, Expr b) {
  return Expr::binary(op, std::move(a), std::move(b));
}
Expr num(double v) {
  return Expr::number(v);
}

std::string with(const Expr& e, const Dialect& d) {
  std::string out;
  write_expr(out, e, d);
  return out;
}

struct Case {
  const char* want;
  Expr tree;
};

TEST(PrintOperators, ParenthesesComeOnlyFromParenNodes) {
  const Case cases[] = {
      {"-A1^2", bin(BinOp::Pow, Expr::unary(UnOp::Neg, cell(0, 0)), num(2))},
      {"(-A1)^2", bin(BinOp::Pow, Expr::paren(Expr::unary(UnOp::Neg, cell(0, 0))), num(2))},
      // Printed as the tree says even where precedence would read it differently.
      {"1+2*3", bin(BinOp::Mul, bin(BinOp::Add, num(1), num(2)), num(3))},
      {"1-2-3", bin(BinOp::Sub, num(1), bin(BinOp::Sub, num(2), num(3)))},
      {"(1+2)*3", bin(BinOp::Mul, Expr::paren(bin(BinOp::Add, num(1), num(2))), num(3))},
      {"SUM((A1,B1))", Expr::call("SUM", {Expr::paren(bin(BinOp::Union, cell(0, 0), cell(0, 1)))})},
      {"IF(A1,,1)", Expr::call("IF", {cell(0, 0), Expr::missing(), num(1)})},
      {"IF(,)", Expr::call("IF", {Expr::missing(), Expr::missing()})},
      {"NOW()", Expr::call("NOW", {})},
      {"A1 B1", bin(BinOp::Intersect, cell(0, 0), cell(0, 1))},
      {"A1:B1", bin(BinOp::Range, cell(0, 0), cell(0, 1))},
      {"+A1%", Expr::unary(UnOp::Plus, Expr::unary(UnOp::Percent, cell(0, 0)))},
      {"@A1:B2", Expr::unary(UnOp::At, range(at(0, 0), at(1, 1)))},
      {"LAMBDA(x,x+1)(2)",
       Expr::invoke(
           Expr::call("LAMBDA", {Expr::name("x"), bin(BinOp::Add, Expr::name("x"), num(1))}),
           {num(2)})},
      {"(A1)()", Expr::invoke(Expr::paren(cell(0, 0)), {})},
  };
  for (const auto& c : cases) EXPECT_EQ(print(c.tree), c.want);
}

TEST(PrintOperators, EveryBinaryOperatorText) {
  const std::pair<BinOp, const char*> ops[] = {
      {BinOp::Add, "A1+B1"},   {BinOp::Sub, "A1-B1"},   {BinOp::Mul, "A1*B1"},
      {BinOp::Div, "A1/B1"},   {BinOp::Pow, "A1^B1"},   {BinOp::Concat, "A1&B1"},
      {BinOp::Eq, "A1=B1"},    {BinOp::Ne, "A1<>B1"},   {BinOp::Lt, "A1<B1"},
      {BinOp::Gt, "A1>B1"},    {BinOp::Le, "A1<=B1"},   {BinOp::Ge, "A1>=B1"},
      {BinOp::Range, "A1:B1"}, {BinOp::Union, "A1,B1"}, {BinOp::Intersect, "A1 B1"},
  };
  for (const auto& [op, want] : ops) EXPECT_EQ(print(bin(op, cell(0, 0), cell(0, 1))), want);
}

TEST(PrintOperators, SpillAndTrim) {
  const Expr ref_error = Expr::error(CellError::Ref);
  const Case cases[] = {
      {"A1#", Expr::unary(UnOp::Spill, cell(0, 0))},
      {"#REF!", Expr::unary(UnOp::Spill, ref_error)},
      {"A1.:B10", Expr::unary(UnOp::Trim(TrimMode::Leading), range(at(0, 0), at(9, 1)))},
      {"A1:.B10", Expr::unary(UnOp::Trim(TrimMode::Trailing), range(at(0, 0), at(9, 1)))},
      {"A1.:.B10", Expr::unary(UnOp::Trim(TrimMode::All), range(at(0, 0), at(9, 1)))},
      {"$1.:5", Expr::unary(UnOp::Trim(TrimMode::Leading), rows(0, true, 4, false))},
      {"A:.C", Expr::unary(UnOp::Trim(TrimMode::Trailing), cols(0, false, 2, false))},
      {"A1.:.INDEX(B:B,3)",
       Expr::unary(
           UnOp::Trim(TrimMode::All),
           bin(BinOp::Range, cell(0, 0), Expr::call("INDEX", {cols(1, false, 1, false), num(3)})))},
      {"TRIMRANGE(A1,1,1)", Expr::unary(UnOp::Trim(TrimMode::Leading), cell(0, 0))},
      {"TRIMRANGE(A1,2,2)", Expr::unary(UnOp::Trim(TrimMode::Trailing), cell(0, 0))},
      {"TRIMRANGE(A1,3,3)", Expr::unary(UnOp::Trim(TrimMode::All), cell(0, 0))},
      {"TRIMRANGE(X,3,3)", Expr::unary(UnOp::Trim(TrimMode::All), Expr::name("X"))},
      {"#REF!", Expr::unary(UnOp::Trim(TrimMode::All), ref_error)},
  };
  for (const auto& c : cases) EXPECT_EQ(print(c.tree), c.want);
}

TEST(PrintOperators, LongLeftChainPrintsOnASmallStack) {
  // A1+A2+...+A4000 leans left and is 4,000 levels deep.
  Expr e = cell(0, 0);
  std::string want = "A1";
  for (std::uint32_t i = 1; i < 4000; ++i) {
    e = bin(BinOp::Add, std::move(e), cell(i, 0));
    want += "+A" + std::to_string(i + 1);
  }
  std::string got;
  on_small_stack([&] { got = print(e); });
  EXPECT_EQ(got, want);
}

TEST(PrintOperators, DeepNestingOfOtherKindsPrintsOnASmallStack) {
  // Trees read from storage are not held to the parser's nesting limit.
  Expr e = num(1);
  for (int i = 0; i < 3000; ++i) {
    switch (i % 4) {
      case 0:
        e = Expr::paren(std::move(e));
        break;
      case 1: {
        std::vector<Expr> args;  // not an initializer list, which would copy the tree
        args.push_back(std::move(e));
        args.push_back(num(2));
        e = Expr::call("F", std::move(args));
        break;
      }
      case 2:
        e = Expr::unary(UnOp::Neg, std::move(e));
        break;
      default:
        e = bin(BinOp::Mul, num(3), std::move(e));
        break;
    }
  }
  std::string got;
  on_small_stack([&] { got = print(e); });
  EXPECT_EQ(got.size(), 1 + 750 * (2 + 5 + 1 + 2));
  EXPECT_EQ(got.substr(0, 12), "3*-F((3*-F((");
  EXPECT_EQ(got.substr(got.size() - 8), "),2)),2)");
}

TEST(PrintConstants, NumbersUseTheGeneralTextAndReadBack) {
  const std::pair<double, const char*> cases[] = {
      {0, "0"},
      {-0.0, "0"},
      {1.5, "1.5"},
      {100, "100"},
      {0.1 + 0.2, "0.3"},
      {1e15, "1E+15"},
      {1.23e-10, "1.23E-10"},
      {std::numeric_limits<double>::quiet_NaN(), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {1e308, "1E+308"},
      // Fifteen digits would round past the largest float and not read back.
      {std::numeric_limits<double>::max(), "1.7976931348623157E+308"},
      {-std::numeric_limits<double>::max(), "-1.7976931348623157E+308"},
  };
  for (const auto& [v, want] : cases) EXPECT_EQ(print(num(v)), want) << v;
}

TEST(PrintConstants, ErrorsBooleansAndArrays) {
  const std::pair<CellError, const char*> errors[] = {
      {CellError::Null, "#NULL!"},       {CellError::Div0, "#DIV/0!"},
      {CellError::Value, "#VALUE!"},     {CellError::Ref, "#REF!"},
      {CellError::Name, "#NAME?"},       {CellError::Num, "#NUM!"},
      {CellError::NA, "#N/A"},           {CellError::GettingData, "#GETTING_DATA"},
      {CellError::Spill, "#SPILL!"},     {CellError::Calc, "#CALC!"},
      {CellError::Connect, "#CONNECT!"}, {CellError::Blocked, "#BLOCKED!"},
      {CellError::Circ, "#CIRC!"},
  };
  for (const auto& [e, want] : errors) EXPECT_EQ(print(Expr::error(e)), want);

  const Expr array(Expr::Array{{
      {Expr::boolean(true), Expr::boolean(false), Expr::error(CellError::NA)},
      {Expr::text("say \"hi\""), num(-2.5), Expr::text("")},
  }});
  EXPECT_EQ(print(array), R"({TRUE,FALSE,#N/A;"say ""hi""",-2.5,""})");
  EXPECT_EQ(print(Expr(Expr::Array{})), "{}");
}

TEST(PrintConstants, TextQuotesAreDoubled) {
  EXPECT_EQ(print(Expr::text("")), R"("")");
  EXPECT_EQ(print(Expr::text(R"(a"b""c)")), R"("a""b""""c")");
  EXPECT_EQ(print(Expr::text("\"")), R"("""")");
}

TEST(PrintXlsx, LongTextSplitsBetweenCharactersAt255Units) {
  const Xlsx xlsx;
  const std::string s255(255, 'a');
  const std::string emoji = "\xF0\x9F\x98\x80";  // U+1F600: two UTF-16 units
  struct TextCase {
    const char* what;
    std::string text;
    std::string want;
  };
  const TextCase cases[] = {
      {"exactly the limit", s255, '"' + s255 + '"'},
      {"one past the limit", s255 + "b", "(\"" + s255 + "\"&\"b\")"},
      {"600 letters", std::string(600, 'x'),
       "(\"" + std::string(255, 'x') + "\"&\"" + std::string(255, 'x') + "\"&\"" +
           std::string(90, 'x') + "\")"},
      {"surrogate pair at the cut", std::string(254, 'a') + emoji + "b",
       "(\"" + std::string(254, 'a') + "\"&\"" + emoji + "b\")"},
      {"quotes double inside each chunk", std::string(254, 'a') + "\"\"",
       "(\"" + std::string(254, 'a') + "\"\"\"&\"\"\"\")"},
  };
  for (const auto& c : cases) EXPECT_EQ(with(Expr::text(c.text), xlsx), c.want) << c.what;
  // 255 characters of two bytes each are 510 bytes but 255 units: one constant.
  std::string accented;
  for (int i = 0; i < 255; ++i) accented += "\xC3\xA9";
  EXPECT_EQ(with(Expr::text(accented), xlsx), '"' + accented + '"');
  // 128 characters above U+FFFF are 256 units: the last one moves to a second chunk.
  std::string wide;
  for (int i = 0; i < 128; ++i) wide += emoji;
  EXPECT_EQ(with(Expr::text(wide), xlsx),
            "(\"" + wide.substr(0, 127 * 4) + "\"&\"" + emoji + "\")");
}

TEST(PrintXlsx, NeverSplitsInA1OrInsideArrays) {
  const std::string long_text(600, 'q');
  EXPECT_EQ(print(Expr::text(long_text)), '"' + long_text + '"');
  const Expr array(Expr::Array{{{Expr::text(long_text), num(1)}}});
  EXPECT_EQ(with(array, Xlsx{}), "{\"" + long_text + "\",1}");
  // Apart from text constants the file dialect prints as A1 does.
  const Expr e = Expr::call("SUM", {range(at(0, 0, true, true), at(9, 1)), Expr::boolean(true)});
  EXPECT_EQ(with(e, Xlsx{}), "SUM($A$1:B10,TRUE)");
}

TEST(PrintReferences, A1Forms) {
  const Case cases[] = {
      {"B5:A1", range(at(4, 1), at(0, 0))},
      {"$A$1:B$2", range(at(0, 0, true, true), at(1, 1, true, false))},
      {"A1", cell(0, 0)},
      {"Z1", cell(0, 25)},
      {"AA1", cell(0, 26)},
      {"ZZ1", cell(0, 701)},
      {"XFD1048576", cell(1048575, 16383)},
      // Past the grid prints as computed.
      {"XFE1", cell(0, 16384)},
      {"MWLQKWV4294967296", cell(UINT32_MAX, UINT32_MAX)},
      {"1:10", rows(0, false, 9, false)},
      {"$1:10", rows(0, true, 9, false)},
      {"5:5", rows(4, false, 4, false)},
      {"10:$1", rows(9, false, 0, true)},
      {"A:$XFD", cols(0, false, 16383, true)},
      {"$C:A", cols(2, true, 0, false)},
  };
  for (const auto& c : cases) EXPECT_EQ(print(c.tree), c.want);
}

TEST(PrintReferences, SheetPrefixes) {
  const Anchor a1 = at(0, 0);
  const Case cases[] = {
      {"Sheet1!A1:B2", range(a1, at(1, 1), SheetSel::named("Sheet1"))},
      {"'Bob''s data'!A1", Expr::ref(Reference::cell(a1, SheetSel::named("Bob's data")))},
      {"'2024'!A1", Expr::ref(Reference::cell(a1, SheetSel::named("2024")))},
      {"'A1'!A1", Expr::ref(Reference::cell(a1, SheetSel::named("A1")))},
      {"''!A1", Expr::ref(Reference::cell(a1, SheetSel::named("")))},
      {"Jan:Mar!A1", Expr::ref(Reference::cell(a1, SheetSel::span("Jan", "Mar")))},
      {"'Jan:Mar 2'!A1", Expr::ref(Reference::cell(a1, SheetSel::span("Jan", "Mar 2")))},
      {"'O''x:Mar'!A1", Expr::ref(Reference::cell(a1, SheetSel::span("O'x", "Mar")))},
      {"'[Book.xlsx]Data'!1:2",
       Expr::ref(Reference{SheetSel::named("[Book.xlsx]Data"), RefKind::Rows{0, false, 1, false}})},
  };
  for (const auto& c : cases) EXPECT_EQ(print(c.tree), c.want);
  EXPECT_EQ(sheet_prefix(Reference::cell(a1)), "");
  EXPECT_EQ(reference_a1(Reference::cell(at(2, 3, true, false), SheetSel::named("My Sheet"))),
            "'My Sheet'!D$3");
}

TEST(PrintReferences, R1C1RelativeToTheBaseCell) {
  // Base row 4, column 2 (zero-based): the cell C5.
  const R1C1 d(4, 2);
  const Case cases[] = {
      {"RC", cell(4, 2)},
      {"R[-2]C[3]", cell(2, 5)},
      {"R3C6", Expr::ref(Reference::cell(at(2, 5, true, true)))},
      {"R3C[3]", Expr::ref(Reference::cell(at(2, 5, true, false)))},
      {"R[1048571]C[-2]", cell(1048575, 0)},
      {"RC:R[1]C[1]", range(at(4, 2), at(5, 3))},
      {"RC:RC", range(at(4, 2), at(4, 2))},
      {"R", rows(4, false, 4, false)},
      {"R:R7", rows(4, false, 6, true)},
      {"R7", rows(6, true, 6, true)},
      {"R[-4]:R", rows(0, false, 4, false)},
      {"C[-2]:C4", cols(0, false, 3, true)},
      {"C", cols(2, false, 2, false)},
      {"Sheet2!R1C1:R2C2",
       range(at(0, 0, true, true), at(1, 1, true, true), SheetSel::named("Sheet2"))},
      {"R.:R", Expr::unary(UnOp::Trim(TrimMode::Leading), rows(4, false, 4, false))},
      {"RC.:.R[9]C[1]", Expr::unary(UnOp::Trim(TrimMode::All), range(at(4, 2), at(13, 3)))},
      {"SUM(R[-4]C:R[-1]C)*2",
       bin(BinOp::Mul, Expr::call("SUM", {range(at(0, 2), at(3, 2))}), num(2))},
  };
  for (const auto& c : cases) EXPECT_EQ(with(c.tree, d), c.want);
  EXPECT_EQ(anchor_r1c1(at(0, 0), 0, 0), "RC");
  EXPECT_EQ(range_r1c1(Reference{SheetSel::span("a", "b c"), RefKind::Cell{at(1, 1)}}, 0, 0, ":"),
            "'a:b c'!R[1]C[1]");
}

TEST(PrintNames, SheetPartIsQuotedWhenNeeded) {
  const std::pair<const char*, const char*> cases[] = {
      {"Total", "Total"},
      {"[0]!Total", "[0]!Total"},
      {"My Sheet!Total", "'My Sheet'!Total"},
      {"Sheet1!Total", "Sheet1!Total"},
      {"2024!Total", "'2024'!Total"},
      {"T[a!b]", "T[a!b]"},
      {"a!b!c", "'a!b'!c"},
  };
  for (const auto& [name, want] : cases) EXPECT_EQ(print(Expr::name(name)), want);
}

TEST(PrintNames, SheetSplitFindsTheLastMarkOutsideBrackets) {
  using Split = std::optional<std::pair<std::string_view, std::string_view>>;
  const std::pair<const char*, Split> cases[] = {
      {"Total", std::nullopt},
      {"S!x", Split{{"S", "x"}}},
      {"a!b!c", Split{{"a!b", "c"}}},
      {"!x", Split{{"", "x"}}},
      {"x!", Split{{"x", ""}}},
      {"T[a!b]", std::nullopt},
      {"T[[a]!b]", std::nullopt},
      {"S!T[a!b]", Split{{"S", "T[a!b]"}}},
      // An escaped bracket inside brackets does not close them.
      {"T[a']!b]", std::nullopt},
      {"T[a'']!b", Split{{"T[a'']", "b"}}},
      // A stray closing bracket does not go below zero.
      {"]]x!y", Split{{"]]x", "y"}}},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(sheet_split(text), want) << text;
}

TEST(PrintStructured, TableReferenceForms) {
  using S = StructItem;
  auto sr = [](std::vector<S> items, std::optional<std::string> a = {},
               std::optional<std::string> b = {}) {
    return StructRef{"T", items, a, b};
  };
  const std::pair<StructRef, const char*> cases[] = {
      {sr({}), "T[]"},
      {sr({S::ThisRow}), "T[@]"},
      {sr({S::Data}), "T[#Data]"},
      {sr({S::All}), "T[#All]"},
      {sr({S::ThisRow}, "Amt"), "T[@Amt]"},
      {sr({S::ThisRow}, "My Col"), "T[@[My Col]]"},
      {sr({S::ThisRow}, "a,b"), "T[@[a,b]]"},
      {sr({S::ThisRow}, "x#"), "T[@[x'#]]"},
      {sr({}, "Amt"), "T[Amt]"},
      {sr({}, " Amt"), "T[[ Amt]]"},
      {sr({}, "Amt\xC2\xA0"), "T[[Amt\xC2\xA0]]"},  // no-break space is white space
      {sr({}, "@x"), "T[[@x]]"},
      {sr({}, "a[1]"), "T[a'[1']]"},
      {sr({}, "it's#"), "T[it''s'#]"},
      {sr({}, "A", "C"), "T[[A]:[C]]"},
      {sr({S::Data}, "A", "C"), "T[[#Data],[A]:[C]]"},
      {sr({S::Headers, S::Data}), "T[[#Headers],[#Data]]"},
      {sr({S::Totals}, "Amt"), "T[[#Totals],[Amt]]"},
      {sr({S::ThisRow, S::Data}), "T[[#This Row],[#Data]]"},
      {StructRef{"", {}, "Amt", {}}, "[Amt]"},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(print(Expr::structured(s)), want);
  // The file writer spells this-row out in full.
  EXPECT_EQ(write_struct_ref(sr({S::ThisRow}, "Amt"), false), "T[[#This Row],[Amt]]");
  EXPECT_EQ(write_struct_ref(sr({S::ThisRow}), false), "T[#This Row]");
}

// A dialect that renames functions, spells booleans and separators its own way and,
// optionally, writes operators as calls.
class CallingDialect final : public Dialect {
 public:
  explicit CallingDialect(bool operators_as_calls) : calls_(operators_as_calls) {}
  FunctionText function(std::string_view name) const override {
    return std::string("fn.") + std::string(name);
  }
  std::string_view boolean(bool v) const override { return v ? "VERDADERO" : "FALSO"; }
  Separators separators() const override { return {';', '.', '|'}; }
  std::string_view operator_text(BinOp op) const override {
    return op == BinOp::Concat ? " & " : Dialect::operator_text(op);
  }
  std::optional<std::string_view> unary_call(UnOp op) const override {
    if (!calls_) return std::nullopt;
    if (op.is(UnOp::Kind::Percent)) return "PERCENT";
    if (op.is(UnOp::Kind::Trim)) return "TRIM.OP";
    return std::nullopt;
  }

 private:
  bool calls_;
};

TEST(PrintDialect, HooksDecideSpellings) {
  const CallingDialect d(true);
  const Case cases[] = {
      {"fn.IF(VERDADERO;;1)", Expr::call("IF", {Expr::boolean(true), {}, num(1)})},
      {"{1.2|FALSO.\"x\"}",
       Expr(Expr::Array{{{num(1), num(2)}, {Expr::boolean(false), Expr::text("x")}}})},
      {"PERCENT(A1)", Expr::unary(UnOp::Percent, cell(0, 0))},
      {"-A1", Expr::unary(UnOp::Neg, cell(0, 0))},
      {"TRIM.OP(A1:B2;3;3)", Expr::unary(UnOp::Trim(TrimMode::All), range(at(0, 0), at(1, 1)))},
      {"TRIM.OP(A1;1;1)", Expr::unary(UnOp::Trim(TrimMode::Leading), cell(0, 0))},
      {"A1 & B1", bin(BinOp::Concat, cell(0, 0), cell(0, 1))},
  };
  for (const auto& c : cases) EXPECT_EQ(with(c.tree, d), c.want);
  // Without a call spelling, a trimmed single cell uses the dialect's function name and
  // argument separator.
  EXPECT_EQ(with(Expr::unary(UnOp::Trim(TrimMode::Trailing), cell(0, 0)), CallingDialect(false)),
            "fn.TRIMRANGE(A1;2;2)");
}

// Parsed formulas print back as written; parentheses, operands and spellings survive.
TEST(PrintRoundTrip, ParsedFormulasPrintBackAsWritten) {
  const char* texts[] = {
      "-A1^2",
      "(-A1)^2",
      "SUM((A1,B1))",
      "IF(A1,,1)",
      "IF(,)",
      "A1 B1",
      "1+2*3",
      "(1+2)*3",
      "((A1))",
      "-+-A1%",
      "@A1:B2",
      "A1#",
      "A1.:B10",
      "A1:.B10",
      "A1.:.B10",
      "$A$1:B$2",
      "B5:A1",
      "1:10",
      "$1:$1048576",
      "A:$XFD",
      "Sheet1!A1:B2",
      "'Bob''s data'!A1",
      "'2024'!A1",
      "Jan:Mar!A1",
      "'Jan:Mar 2'!A1",
      "'My Sheet'!Total",
      "[0]!Total",
      "Tax*Rate",
      "\"a\"\"b\"&\"\"",
      "{1,2;3,4}",
      "{TRUE,\"x\";#N/A,-1.5}",
      "T[]",
      "T[@]",
      "T[#Data]",
      "T[@Amt]",
      "T[@[My Col]]",
      "T[[ Amt]]",
      "T[a'[1']]",
      "T[[A]:[C]]",
      "T[[#Data],[A]:[C]]",
      "T[[#Headers],[#Data]]",
      "LAMBDA(x,x+1)(2)",
      "LET(a,1,b,a*2,a+b)",
      "NOW()",
      "1E+15+1.5E-10",
      "#DIV/0!+#GETTING_DATA",
      "A1<>B1&C1<=D1",
      "SUM(Sheet1:Sheet3!A1:B2,Prices!$A:$D)",
  };
  for (const char* text : texts) {
    const auto tree = parse_top(text);
    ASSERT_TRUE(tree.has_value()) << text << ": " << tree.error().message;
    EXPECT_EQ(print(*tree), text);
  }
}

TEST(PrintRoundTrip, InputPrintsInTheCanonicalSpelling) {
  const std::pair<const char*, const char*> cases[] = {
      {"=a1 + b1", "A1+B1"}, {"sum( a1 , b1 )", "SUM(A1,B1)"}, {"true", "TRUE"},    {"1.50", "1.5"},
      {"1e3", "1000"},       {"'Sheet1'!a1", "Sheet1!A1"},     {"A1 :B2", "A1:B2"},
  };
  for (const auto& [input, want] : cases) {
    const auto tree = parse_top(input);
    ASSERT_TRUE(tree.has_value()) << input << ": " << tree.error().message;
    EXPECT_EQ(print(*tree), want) << input;
  }
  // R1C1 and the file dialect read the same parsed tree.
  const auto tree = parse_top("SUM(C3:$C$10)+D$5");
  ASSERT_TRUE(tree.has_value());
  EXPECT_EQ(with(*tree, R1C1(4, 2)), "SUM(R[-2]C:R10C3)+R5C[1]");
  EXPECT_EQ(with(*tree, Xlsx{}), "SUM(C3:$C$10)+D$5");
}

}  // namespace
}  // namespace tabrix::formula
