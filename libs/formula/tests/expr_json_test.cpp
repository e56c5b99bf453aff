#include "tabrix/formula/expr_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "small_stack.hpp"
#include "tabrix/core/json.hpp"
#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"

namespace tabrix::formula {
namespace {

using test_support::on_small_stack;

Anchor at(std::uint32_t row, std::uint32_t col, bool row_abs = false, bool col_abs = false) {
  return Anchor{row, col, row_abs, col_abs};
}

Expr cell(std::uint32_t row, std::uint32_t col) {
  return Expr::ref(Reference::cell(at(row, col)));
}

Expr parsed(std::string_view text) {
  auto e = parse_top(text);
  EXPECT_TRUE(e) << text << ": " << (e ? "" : e.error().message);
  return e ? std::move(*e) : Expr();
}

// The written text of a tree, which must be writable.
std::string json_of(const Expr& tree) {
  auto j = expr_to_json(tree);
  EXPECT_TRUE(j) << j.error();
  return j ? *j : std::string();
}

// Written, read back and written again: the tree and the text must both survive.
void expect_round_trip(const Expr& tree, std::string_view label) {
  const std::string json = json_of(tree);
  auto back = expr_from_json(json);
  ASSERT_TRUE(back) << label << ": " << back.error() << "\n" << json;
  EXPECT_EQ(*back, tree) << label << "\n" << json;
  EXPECT_EQ(json_of(*back), json) << label;
}

// The message of a refused text, without the place where reading stopped.
std::string refusal(std::string_view json) {
  auto r = expr_from_json(json);
  if (r) return "(read)";
  const std::string& m = r.error();
  const auto at = m.rfind(" at line ");
  return at == std::string::npos ? m : m.substr(0, at);
}

std::string repeat(std::string_view s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

TEST(ExprJsonWrite, WorkedExample) {
  const Expr tree = parsed("SUM(A1:B2)*2");
  const std::string json = json_of(tree);
  EXPECT_EQ(json, R"({"Binary":["Mul",{"Call":["SUM",[{"Ref":{"sheet":"Current","kind":{"Range":[)"
                  R"({"row":0,"col":0,"row_abs":false,"col_abs":false},)"
                  R"({"row":1,"col":1,"row_abs":false,"col_abs":false}]}}}]]},{"Number":2.0}]})");
  auto back = expr_from_json(json);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, tree);
}

TEST(ExprJsonWrite, LeavesAndOperatorsInTheirWrittenForm) {
  struct Case {
    Expr tree;
    const char* json;
  };
  StructRef bare{"Sales", {StructItem::Data}, std::nullopt, std::nullopt};
  StructRef span{"T", {StructItem::Headers, StructItem::ThisRow}, "a", "b"};
  const Case cases[] = {
      {Expr::missing(), R"("Missing")"},
      {Expr::call("NOW", {}), R"({"Call":["NOW",[]]})"},
      {Expr::text("say \"hi\"\\\n"), R"({"Text":"say \"hi\"\\\n"})"},
      {Expr::text("Ärger €"), "{\"Text\":\"Ärger €\"}"},
      {Expr::boolean(false), R"({"Bool":false})"},
      {Expr::error(CellError::GettingData), R"({"Error":"GettingData"})"},
      {Expr::name("Sheet1!Rate"), R"({"Name":"Sheet1!Rate"})"},
      {Expr::number(-0.5), R"({"Number":-0.5})"},
      {Expr::structured(bare),
       R"({"Struct":{"table":"Sales","specifiers":["Data"],"col_start":null,"col_end":null}})"},
      {Expr::structured(span),
       R"({"Struct":{"table":"T","specifiers":["Headers","ThisRow"],"col_start":"a","col_end":"b"}})"},
      {Expr::unary(UnOp::Trim(TrimMode::Trailing), cell(0, 0)),
       R"({"Unary":[{"Trim":"Trailing"},{"Ref":{"sheet":"Current","kind":{"Cell":{"row":0,"col":0,"row_abs":false,"col_abs":false}}}}]})"},
      {Expr::unary(UnOp::Percent, Expr::paren(Expr::number(5))),
       R"({"Unary":["Percent",{"Paren":{"Number":5.0}}]})"},
      {Expr::ref(Reference{SheetSel::named("Q1"), RefKind::Rows{4, true, 0, false}}),
       R"({"Ref":{"sheet":{"Named":"Q1"},"kind":{"Rows":[4,true,0,false]}}})"},
      {Expr::ref(
           Reference{SheetSel::span("Jan", "Mar"), RefKind::Cols{4294967295u, false, 2, true}}),
       R"({"Ref":{"sheet":{"Span":["Jan","Mar"]},"kind":{"Cols":[4294967295,false,2,true]}}})"},
      {Expr::invoke(Expr::name("f"), {Expr::missing(), Expr::number(1)}),
       R"({"Invoke":[{"Name":"f"},["Missing",{"Number":1.0}]]})"},
      {Expr(Expr::Array{
           {{Expr::number(1), Expr::text("x")}, {Expr::boolean(true), Expr::missing()}}}),
       R"({"Array":[[{"Number":1.0},{"Text":"x"}],[{"Bool":true},"Missing"]]})"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json_of(c.tree), c.json);
    auto back = expr_from_json(c.json);
    ASSERT_TRUE(back) << c.json << ": " << back.error();
    EXPECT_EQ(*back, c.tree) << c.json;
  }
}

TEST(ExprJsonWrite, NumbersReadBackExactly) {
  const double values[] = {0.1,
                           1e21,
                           123456789.123456789,
                           -0.0,
                           5e-324,
                           std::numeric_limits<double>::max(),
                           std::numeric_limits<double>::min(),
                           9007199254740993.0,
                           18446744073709551616.0};
  for (double v : values) {
    const Expr tree = Expr::number(v);
    auto back = expr_from_json(json_of(tree));
    ASSERT_TRUE(back) << v;
    const double got = back->as<Expr::Number>().value;
    EXPECT_EQ(got, v);
    EXPECT_EQ(std::signbit(got), std::signbit(v)) << v;
  }
  // Integers, exponents and huge integers are all numbers to the reader.
  for (const char* json : {R"({"Number":2})", R"({"Number":2e0})", R"({"Number":0.2E1})"})
    EXPECT_EQ(expr_from_json(json), Expr::number(2)) << json;
  EXPECT_EQ(expr_from_json(R"({"Number":-18446744073709551617})"),
            Expr::number(-18446744073709551617.0));
}

TEST(ExprJsonWrite, NumbersThatAreNotFiniteBecomeTheNumError) {
  // JSON has no such numbers, and null would not read back: the error literal they
  // evaluate to is written instead.
  for (double v : {std::nan(""), std::numeric_limits<double>::infinity(),
                   -std::numeric_limits<double>::infinity()}) {
    const Expr tree = Expr::binary(BinOp::Add, Expr::number(v), Expr::number(1));
    const std::string json = json_of(tree);
    EXPECT_EQ(json, R"({"Binary":["Add",{"Error":"Num"},{"Number":1.0}]})");
    EXPECT_EQ(expr_from_json(json),
              Expr::binary(BinOp::Add, Expr::error(CellError::Num), Expr::number(1)));
  }
}

TEST(ExprJsonWrite, FailuresAreReportedNotTruncated) {
  // Text that is not UTF-8 cannot be written as JSON any reader accepts.
  const Expr bad = Expr::call("CONCAT", {Expr::text("ok"), Expr::text(std::string("\xFF\xFE"))});
  auto r = expr_to_json(bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cannot write text that is not valid UTF-8");

  // A sink that refuses bytes (a record over its size limit) stops the writer, and its
  // own failure is what the caller sees.
  Expr chain = cell(0, 0);
  for (std::uint32_t i = 1; i < 2000; ++i)
    chain = Expr::binary(BinOp::Add, std::move(chain), cell(i, 0));
  std::size_t taken = 0;
  core::JsonWriter w([&](std::string_view chunk) -> core::JsonResult<void> {
    if (taken + chunk.size() > 10000) return std::unexpected(std::string("record too large"));
    taken += chunk.size();
    return {};
  });
  json_write(w, chain);
  auto done = w.finish();
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "record too large");
}

TEST(ExprJsonRoundTrip, ParsedFormulasOfEveryKind) {
  const char* formulas[] = {
      "1+2*3-4/5^6&\"x\"",
      "A1=B1<>C1<D1>E1<=F1>=G1",
      "SUM(A1:B2,C3 D4,(E5,F6))",
      "-A1+ +B2%",
      "@A1:A3+A1#",
      "Sheet2!$A$1:B$2+'My Sheet'!C:$E+Jan:Mar!3:$5",
      "IF(A1,,\"\")",
      "LAMBDA(x,y,x*y)(2,3)",
      "{1,2;\"a\",TRUE;#N/A,-3}",
      "Table1[[#Headers],[Col1]:[Col2]]+Table1[@Col1]+Table1[]",
      "A1:.B9+A1.:B9+A1.:.B9",
      "_xludf.MYFN(1)+NOW()",
      "#REF!+#DIV/0!+#NULL!",
      "\"tab\there\"&\"quote \"\" inside\"",
  };
  for (const char* f : formulas) expect_round_trip(parsed(f), f);
}

TEST(ExprJsonRoundTrip, DeepestTreesTheParserBuildsReadBack) {
  // Each of these reaches one of the parser's nesting limits in its own way; every tree
  // the system writes must read back, so none may be refused.
  const std::string formulas[] = {
      repeat("SUM(", 255) + "{1,-2}" + repeat(")", 255),
      repeat("-", 255) + "1",
      repeat("SUM(", 250) + "1" + repeat(")", 250) + repeat("%", 250),
      "LAMBDA(x,x)(" + repeat("SUM(", 250) + "1" + repeat(")", 250) + ")" + repeat("(1)", 200),
      repeat("(", 250) + "1" + repeat(")", 250),
      "A1" + repeat(".:.A2", 511),
      "1" + repeat("+1", 4000),
  };
  for (const std::string& f : formulas) {
    auto tree = parse_top(f);
    ASSERT_TRUE(tree) << f.substr(0, 40) << ": " << tree.error().message;
    expect_round_trip(*tree, f.substr(0, 40));
  }
}

TEST(ExprJsonRoundTrip, LayoutIsFree) {
  const Expr tree = parsed("IF(Sheet1!A1>0,{1,2;3,4},Table1[@Col])+LAMBDA(x,-x%)(1)");
  std::string pretty;
  core::JsonWriter w(pretty, core::JsonStyle::Pretty);
  json_write(w, tree);
  ASSERT_NE(pretty.find('\n'), std::string::npos);
  EXPECT_EQ(expr_from_json(pretty), tree);
  EXPECT_EQ(expr_from_json(" \t\r\n\"Missing\"\n "), Expr::missing());
  // Record members in any order, records as arrays, names as single-key objects.
  EXPECT_EQ(expr_from_json(R"({"Ref":{"kind":{"Cell":{"col_abs":true,"row":2,"col":1,)"
                           R"("row_abs":false}},"sheet":{"Current":null}}})"),
            Expr::ref(Reference::cell(at(2, 1, false, true))));
  EXPECT_EQ(expr_from_json(R"({"Ref":[{"Named":"S"},{"Cell":[2,1,false,true]}]})"),
            Expr::ref(Reference::cell(at(2, 1, false, true), SheetSel::named("S"))));
  EXPECT_EQ(expr_from_json(R"({"Missing":null})"), Expr::missing());
  EXPECT_EQ(expr_from_json(R"({"Unary":[{"Neg":null},{"Bool":true}]})"),
            Expr::unary(UnOp::Neg, Expr::boolean(true)));
  EXPECT_EQ(expr_from_json(R"({"Text":"\u00c4\ud83d\ude00\/"})"), Expr::text("Ä😀/"));
}

TEST(ExprJsonRead, StructRefColumnsMayBeLeftOut) {
  const Expr want = Expr::structured(StructRef{"T", {}, std::nullopt, std::nullopt});
  EXPECT_EQ(expr_from_json(R"({"Struct":{"table":"T","specifiers":[]}})"), want);
  EXPECT_EQ(expr_from_json(R"({"Struct":{"specifiers":[],"col_end":null,"table":"T"}})"), want);
  EXPECT_EQ(expr_from_json(R"({"Struct":["T",[],null,null]})"), want);
  EXPECT_EQ(refusal(R"({"Struct":["T",[]]})"),
            "invalid length 2, expected struct StructRef with 4 elements");
  EXPECT_EQ(refusal(R"({"Struct":{"specifiers":[]}})"), "missing field `table`");
}

TEST(ExprJsonRead, UnknownMembersAreSkippedWhateverTheyHold) {
  const Expr want = Expr::ref(Reference::cell(at(0, 3)));
  const std::string deep = repeat("[{\"k\":", 60) + "null" + repeat("}]", 60);
  const std::string extras[] = {"1", "\"x\"", "null", "{\"a\":[1,{\"b\":{}}]}", deep};
  for (const std::string& x : extras) {
    const std::string json = R"({"Ref":{"sheet":"Current","zz":)" + x +
                             R"(,"kind":{"Cell":{"row":0,"extra":)" + x +
                             R"(,"col":3,"row_abs":false,"col_abs":false}}}})";
    EXPECT_EQ(expr_from_json(json), want) << x;
  }
  // A skipped value is walked, not recursed into, however deep it goes.
  const std::string very_deep = R"({"Ref":{"sheet":"Current","zz":)" + repeat("[", 1'000'000) +
                                repeat("]", 1'000'000) + R"(,"kind":{"Cell":[0,3,false,false]}}})";
  core::JsonResult<Expr> skipped;
  on_small_stack([&] { skipped = expr_from_json(very_deep); });
  EXPECT_EQ(skipped, want);
  EXPECT_EQ(refusal(R"({"Ref":{"sheet":"Current","kind":{"Cell":[0,0,false,false]},)"
                    R"("kind":{"Cell":[0,0,false,false]}}})"),
            "duplicate field `kind`");
}

TEST(ExprJsonRead, RefusalsNameWhatWasWrong) {
  const std::string kinds =
      "`Number`, `Text`, `Bool`, `Error`, `Array`, `Ref`, `Name`, `Struct`, `Unary`, "
      "`Binary`, `Call`, `Invoke`, `Missing`, `Paren`";
  const std::string ref = R"({"Ref":{"sheet":"Current","kind":)";
  struct Case {
    std::string json;
    std::string message;
  };
  const Case cases[] = {
      {R"("Binary")", "invalid type: unit variant, expected tuple variant"},
      {R"("Paren")", "invalid type: unit variant, expected newtype variant"},
      {ref + R"("Cell"}})", "invalid type: unit variant, expected newtype variant"},
      {R"({"number":1})", "unknown variant `number`, expected one of " + kinds},
      {R"("missing")", "unknown variant `missing`, expected one of " + kinds},
      {R"({"Unary":["Minus",{"Number":1}]})",
       "unknown variant `Minus`, expected one of `Neg`, `Plus`, `Percent`, `At`, `Spill`, "
       "`Trim`"},
      {ref + R"({"Rows":[1,false,2]}}})",
       "invalid length 3, expected tuple variant RefKind::Rows with 4 elements"},
      {ref + R"({"Range":[{"row":0,"col":0,"row_abs":false,"col_abs":false}]}}})",
       "invalid length 1, expected tuple variant RefKind::Range with 2 elements"},
      {R"({"Binary":["Add",{"Number":1},{"Number":2},{"Number":3}]})", "trailing characters"},
      {R"({"Binary":["Add",{"Number":1}]})",
       "invalid length 2, expected tuple variant Expr::Binary with 3 elements"},
      {R"({"Binary":"Add"})", "invalid type: string \"Add\", expected tuple variant Expr::Binary"},
      {R"({"Call":["SUM"]})",
       "invalid length 1, expected tuple variant Expr::Call with 2 elements"},
      {R"({"Call":["SUM",{"Number":1}]})", "invalid type: map, expected a sequence"},
      {R"({"Array":[{"Number":1}]})", "invalid type: map, expected a sequence"},
      {ref + R"({"Cell":{"row":-1,"col":0,"row_abs":false,"col_abs":false}}}})",
       "invalid value: integer `-1`, expected u32"},
      {ref + R"({"Cell":{"row":1.5,"col":0,"row_abs":false,"col_abs":false}}}})",
       "invalid type: floating point `1.5`, expected u32"},
      {ref + R"({"Cell":{"row":4294967296,"col":0,"row_abs":false,"col_abs":false}}}})",
       "invalid value: integer `4294967296`, expected u32"},
      {ref + R"({"Cell":{"row":0,"col":0,"row_abs":1,"col_abs":false}}}})",
       "invalid type: integer `1`, expected a boolean"},
      {ref + R"({"Cell":[0,0,false]}}})",
       "invalid length 3, expected struct Anchor with 4 elements"},
      {R"({"Ref":{"sheet":"Current"}})", "missing field `kind`"},
      {R"({"Ref":["Current"]})", "invalid length 1, expected struct Reference with 2 elements"},
      {R"({"Ref":"Current"})", "invalid type: string \"Current\", expected struct Reference"},
      {R"({"Number":null})", "invalid type: null, expected f64"},
      {R"({"Number":"1"})", "invalid type: string \"1\", expected f64"},
      {R"({"Number":1e400})", "number out of range"},
      {R"({"Text":5})", "invalid type: integer `5`, expected a string"},
      {R"({"Missing":1})", "invalid type: integer `1`, expected unit"},
      {R"({"Error":"Div0!"})",
       "unknown variant `Div0!`, expected one of `Null`, `Div0`, `Value`, `Ref`, `Name`, `Num`, "
       "`NA`, `GettingData`, `Spill`, `Calc`, `Connect`, `Blocked`, `Circ`"},
      {R"({})", "expected value"},
      {R"({"Number":1,"Text":"x"})", "expected value"},
      {R"(5)", "expected value"},
      {R"(null)", "expected value"},
      {R"({"Paren":{"Number":1})", "EOF while parsing an object"},
      {R"("Missing" "Missing")", "trailing characters"},
      {R"({"Text":"\x"})", "invalid escape"},
      {"{\"Text\":\"\xC3\"}", "invalid unicode code point"},
      {R"({"Text":"\ud800"})", "unexpected end of hex escape"},
      {R"({"Text":"\udc00"})", "lone leading surrogate in hex escape"},
      {R"({"Bool":tru})", "expected ident"},
      {R"({"Number":01})", "invalid number"},
      {"", "EOF while parsing a value"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(refusal(c.json), c.message) << c.json;
    // The tree's own text reader words and places every refusal as the general one does.
    auto general = core::json_from_text(c.json, read_expr);
    ASSERT_FALSE(general) << c.json;
    EXPECT_EQ(expr_from_json(c.json).error(), general.error()) << c.json;
  }
}

TEST(ExprJsonRead, RefusalsSayWhere) {
  auto r = expr_from_json("{\"Binary\":[\"Add\",\n  {\"Number\":1},\n  {\"Numbr\":2}]}");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "unknown variant `Numbr`, expected one of `Number`, `Text`, `Bool`, `Error`, "
            "`Array`, `Ref`, `Name`, `Struct`, `Unary`, `Binary`, `Call`, `Invoke`, `Missing`, "
            "`Paren` at line 3 column 11");
  r = expr_from_json("{\"Number\":1}x");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "trailing characters at line 1 column 13");
}

TEST(ExprJsonDepth, LongChainsOnASmallStack) {
  // A formula that adds cells one after another nests one level per operator along its
  // left operands.
  Expr chain = cell(0, 0);
  for (std::uint32_t i = 1; i <= 4000; ++i)
    chain = Expr::binary(i % 2 ? BinOp::Add : BinOp::Sub, std::move(chain), cell(i, 0));
  std::string json;
  core::JsonResult<Expr> back;
  on_small_stack([&] {
    json = json_of(chain);
    back = expr_from_json(json);
  });
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(json.starts_with(repeat(R"({"Binary":["Sub",)", 1)));
  EXPECT_EQ(*back, chain);

  // Far longer chains than the formula length allows still read: there is no fixed
  // bound along the left operands.
  std::string longer;
  const int n = 100000;
  longer.reserve(static_cast<std::size_t>(n) * 40);
  longer += repeat(R"({"Binary":["Add",)", n) + R"({"Number":0.0})";
  for (int i = 0; i < n; ++i) longer += R"(,{"Number":1.0}]})";
  bool ok = false;
  on_small_stack([&] {
    auto r = expr_from_json(longer);
    ok = r.has_value();
  });
  EXPECT_TRUE(ok);
}

TEST(ExprJsonDepth, NestingBeyondTheParserIsRefused) {
  struct Case {
    const char* label;
    std::function<Expr(Expr)> wrap;
  };
  const Case cases[] = {
      {"calls", [](Expr e) { return Expr::call("SUM", {std::move(e)}); }},
      {"negations", [](Expr e) { return Expr::unary(UnOp::Neg, std::move(e)); }},
      {"parentheses", [](Expr e) { return Expr::paren(std::move(e)); }},
      {"right operands",
       [](Expr e) { return Expr::binary(BinOp::Pow, Expr::number(2), std::move(e)); }},
      {"invocations", [](Expr e) { return Expr::invoke(std::move(e), {}); }},
  };
  for (const Case& c : cases) {
    // The parser builds 255 of each around a number, not 256.
    Expr tree = Expr::number(1);
    for (int i = 0; i < 255; ++i) tree = c.wrap(std::move(tree));
    const std::string at_limit = json_of(tree);
    EXPECT_TRUE(expr_from_json(at_limit)) << c.label;
    const std::string beyond = json_of(c.wrap(std::move(tree)));
    EXPECT_EQ(refusal(beyond), "formula is nested too deeply") << c.label;
  }
  // Values inside arrays count as one more step.
  Expr arr = Expr(Expr::Array{{{Expr::number(1)}}});
  for (int i = 0; i < 255; ++i) arr = Expr::call("F", {std::move(arr)});
  EXPECT_TRUE(expr_from_json(json_of(arr)));
  arr = Expr::call("F", {std::move(arr)});
  EXPECT_EQ(refusal(json_of(arr)), "formula is nested too deeply");

  // A crafted text nested far deeper is refused early, without exhausting the stack.
  const std::string crafted = repeat(R"({"Paren":)", 200000) + R"("Missing")" + repeat("}", 200000);
  std::string r;
  on_small_stack([&] { r = refusal(crafted); });
  EXPECT_EQ(r, "formula is nested too deeply");
}

TEST(ExprJsonEntry, SharedTreesAreWrittenInFullAndReadAsCopies) {
  // Two cells holding one shared tree, and a cell without a tree, as a cell batch holds
  // them: [address, cell, tree].
  const auto tree = core::Shared<Expr>::make(parsed("SUM(A1:A9)+1"));
  std::string batch;
  {
    core::JsonWriter w(batch);
    w.begin_array();
    for (const auto* t : {&tree, &tree, static_cast<const core::Shared<Expr>*>(nullptr)}) {
      w.begin_array();
      w.string("addr");
      w.string("cell");
      write_entry_tree(w, t ? *t : core::Shared<Expr>());
      w.end_array();
    }
    w.end_array();
  }
  const std::string one = json_of(*tree);
  EXPECT_EQ(batch, "[[\"addr\",\"cell\"," + one + "],[\"addr\",\"cell\"," + one +
                       "],[\"addr\",\"cell\",null]]");

  std::vector<core::Shared<Expr>> read;
  auto r = core::read_json_text(batch, [&](core::JsonIn& in) -> core::JsonResult<void> {
    return core::read_json_list(in, [&](core::JsonIn& e) -> core::JsonResult<void> {
      if (auto b = e.begin_array(); !b) return b;
      for (int i = 0; i < 2; ++i) {
        if (auto m = e.next_element(); !m) return std::unexpected(m.error());
        if (auto s = e.skip_value(); !s) return s;
      }
      if (auto m = e.next_element(); !m) return std::unexpected(m.error());
      auto t = read_entry_tree(e);
      if (!t) return std::unexpected(t.error());
      read.push_back(std::move(*t));
      return e.finish_array(3);
    });
  });
  ASSERT_TRUE(r) << r.error();
  ASSERT_EQ(read.size(), 3u);
  ASSERT_TRUE(read[0] && read[1]);
  EXPECT_FALSE(read[2]);
  EXPECT_EQ(*read[0], *tree);
  EXPECT_EQ(*read[1], *tree);
  EXPECT_FALSE(read[0].same(read[1]));
  EXPECT_FALSE(read[0].same(tree));
}

TEST(ExprJsonEntry, ReadersWorkOnEveryInput) {
  const Expr tree = parsed("IF(A1,{1,2},Sheet2!B:C)");
  const std::string json = json_of(tree);
  EXPECT_EQ(core::json_from_text(json, read_expr), tree);
  auto boxed = core::json_from_text(json, read_boxed_expr);
  ASSERT_TRUE(boxed && *boxed);
  EXPECT_EQ(**boxed, tree);
  nlohmann::json doc;
  ASSERT_TRUE(core::parse_json_tree(json, doc));
  EXPECT_EQ(core::json_from_tree(doc, read_expr), tree);
}

}  // namespace
}  // namespace tabrix::formula
