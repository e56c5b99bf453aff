#include "tabrix/formula/lexer.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabrix::formula {
namespace {

// The tokens without the final Eof, each as its display form, separated by spaces.
std::string lex(std::string_view text, bool comma_decimal = false) {
  auto r = tokenize_locale(text, comma_decimal);
  if (!r) return "error: " + r.error().message + " @" + std::to_string(r.error().offset);
  std::string out;
  for (const auto& t : *r) {
    if (t.tok.kind == TokKind::Eof) break;
    if (!out.empty()) out.push_back(' ');
    out += t.tok.display();
  }
  return out;
}

struct Case {
  std::string text;
  std::string want;
};

void check(const std::vector<Case>& cases, bool comma_decimal) {
  for (const auto& c : cases) EXPECT_EQ(lex(c.text, comma_decimal), c.want) << c.text;
}

TEST(LexerTokens, CanonicalConvention) {
  check(
      {
          {"1+2", R"(Number(1.0) Op("+") Number(2.0))"},
          {"SUM(A1:B2)", R"(Func("SUM") Word("A1") Colon Word("B2") RParen)"},
          {"A1  B1", R"(Word("A1") Space Word("B1"))"},
          {"\"say \"\"hi\"\"\"", R"(Text("say \"hi\""))"},
          {"\"\"", R"(Text(""))"},
          {"a<=b<>c<d>=e>f", R"(Word("a") Op("<=") Word("b") Op("<>") Word("c") Op("<") )"
                             R"(Word("d") Op(">=") Word("e") Op(">") Word("f"))"},
          {"-5%&x^2*3/4=@y", R"(Op("-") Number(5.0) Op("%") Op("&") Word("x") Op("^") )"
                             R"(Number(2.0) Op("*") Number(3.0) Op("/") Number(4.0) Op("=") )"
                             R"(Op("@") Word("y"))"},
          {"{1,2;3,4}",
           "LBrace Number(1.0) Comma Number(2.0) Semicolon Number(3.0) Comma "
           "Number(4.0) RBrace"},
          // Spill only when glued to a word.
          {"A1#", R"(Word("A1") Op("#"))"},
          {"(A1)#N/A", R"(LParen Word("A1") RParen Error(NA))"},
          {"#n/a", "Error(NA)"},
          {"#div/0!+#GETTING_DATA", R"(Error(Div0) Op("+") Error(GettingData))"},
          {"#NAME?", "Error(Name)"},
          // Sheets.
          {"'It''s'!A1", R"(Sheet("It's", None) Word("A1"))"},
          {"'Q1:Q4'!B2", R"(Sheet("Q1", Some("Q4")) Word("B2"))"},
          {"''!A1", R"(Sheet("", None) Word("A1"))"},
          {"Sheet1:Sheet3!A1", R"(Sheet("Sheet1", Some("Sheet3")) Word("A1"))"},
          {"Sheet1!A1:Sheet1!B2",
           R"(Sheet("Sheet1", None) Word("A1") Colon Sheet("Sheet1", None) Word("B2"))"},
          {"Sheet1!A1:SHEET1!B2",
           R"(Sheet("Sheet1", None) Word("A1") Colon Sheet("SHEET1", None) Word("B2"))"},
          {"Sheet1!A1:Sheet2!B2",
           R"(Sheet("Sheet1", None) Sheet("A1", Some("Sheet2")) Word("B2"))"},
          {"Data!Rate", R"(Sheet("Data", None) Word("Rate"))"},
          // Numbers and row ranges.
          {"1:5", R"(Word("1") Colon Number(5.0))"},
          {"1:$5", R"(Word("1") Colon Word("$5"))"},
          {"1:.5", R"(Word("1") Trim(Trailing) Number(5.0))"},
          {"1.:5", R"(Word("1") Trim(Leading) Number(5.0))"},
          {"1.:.3", R"(Word("1") Trim(All) Number(3.0))"},
          {"1.5", "Number(1.5)"},
          {".5+5.", R"(Number(0.5) Op("+") Number(5.0))"},
          {"1e3+2E-2+3e+1", R"(Number(1000.0) Op("+") Number(0.02) Op("+") Number(30.0))"},
          {"1e", R"(Number(1.0) Word("e"))"},
          {"1e-999", "Number(0.0)"},
          {"12345678901234567", "Number(1.2345678901234568e16)"},
          {"0.00001", "Number(1e-5)"},
          {"0.0001", "Number(0.0001)"},
          // Trim operators.
          {"A1.:B5", R"(Word("A1") Trim(Leading) Word("B5"))"},
          {"A1:.B5", R"(Word("A1") Trim(Trailing) Word("B5"))"},
          {"A1.:.B5", R"(Word("A1") Trim(All) Word("B5"))"},
          {"A:.C", R"(Word("A") Trim(Trailing) Word("C"))"},
          // Booleans, functions, tables.
          {"TRUE", "Bool(true)"},
          {"fAlSe", "Bool(false)"},
          {"TRUE(", R"(Func("TRUE"))"},
          {"true[x]", R"(Word("true") Struct("x"))"},
          {"Table1[[#Headers],[Amount]]", R"(Word("Table1") Struct("[#Headers],[Amount]"))"},
          {"T[Qty'[kg']]", R"(Word("T") Struct("Qty'[kg']"))"},
          {"[Amount]", R"(Struct("Amount"))"},
          {"[0]!Rate", R"(Word("[0]!Rate"))"},
          {"[0]!_x+1", R"(Word("[0]!_x") Op("+") Number(1.0))"},
          {"[0]!1", "error: unexpected character `!` @3"},  // not a name: an ordinary bracket
          // Words of any script, and the other word characters.
          {"Gr\xc3\xb6\xc3\x9f"
           "e",
           "Word(\"Gr\xc3\xb6\xc3\x9f"
           "e\")"},
          {"_xlfn.a?b\\c", R"(Word("_xlfn.a?b\\c"))"},
          {"$A$1:B$2", R"(Word("$A$1") Colon Word("B$2"))"},
      },
      false);
}

TEST(LexerTokens, CommaDecimalConvention) {
  check(
      {
          {"1,5", "Number(1.5)"},
          {",5", "Number(0.5)"},
          {"SUM(1;2)", R"(Func("SUM") Number(1.0) Comma Number(2.0) RParen)"},
          {"{1\\2;3\\4}",
           "LBrace Number(1.0) Comma Number(2.0) Semicolon Number(3.0) Comma "
           "Number(4.0) RBrace"},
          // The backslash separates array columns only inside braces.
          {"a\\b", R"(Word("a\\b"))"},
          {"{a\\b}", R"(LBrace Word("a") Comma Word("b") RBrace)"},
          {"{1;2};3", "LBrace Number(1.0) Semicolon Number(2.0) RBrace Comma Number(3.0)"},
          // "." is a word character here.
          {"SUMAR.SI(1;2)", R"(Func("SUMAR.SI") Number(1.0) Comma Number(2.0) RParen)"},
          // ".5" would be a number once stored in the canonical spelling.
          {"1.5", "error: unexpected character `.` @1"},
          {".5x", "error: unexpected character `.` @0"},
          {"..5", R"(Word("..5"))"},
          {"1:5", R"(Word("1") Colon Number(5.0))"},
          {"1,5e2", "Number(150.0)"},
          {"1,", "Number(1.0)"},  // like "1." in the canonical convention
          {"1;,", "error: unexpected character `,` @2"},
          {"A1,B1", "error: unexpected character `,` @2"},
      },
      true);
}

TEST(LexerTokens, OffsetsAreBytes) {
  auto r = tokenize_locale("SUM(\xc3\xa9t\xc3\xa9, 'x'!A1)", false);
  ASSERT_TRUE(r);
  const auto& t = *r;
  ASSERT_EQ(t.size(), 8u);
  EXPECT_EQ(t[0].tok.kind, TokKind::Func);
  EXPECT_EQ(t[0].start, 0u);
  EXPECT_EQ(t[0].end, 4u);  // the "(" belongs to the function token
  EXPECT_EQ(t[1].tok.raw, "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(t[1].start, 4u);
  EXPECT_EQ(t[1].end, 9u);
  EXPECT_EQ(t[2].tok.kind, TokKind::Comma);
  EXPECT_EQ(t[3].tok.kind, TokKind::Space);
  EXPECT_EQ(t[4].tok.kind, TokKind::Sheet);
  EXPECT_EQ(t[4].start, 11u);
  EXPECT_EQ(t[4].end, 15u);
  EXPECT_EQ(t[7].tok.kind, TokKind::Eof);
  EXPECT_EQ(t[7].start, 18u);
  EXPECT_EQ(t[7].end, 18u);

  auto empty = tokenize_locale("", false);
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->size(), 1u);
  EXPECT_EQ((*empty)[0].tok.kind, TokKind::Eof);
}

TEST(LexerTokens, IntoAReusedBuffer) {
  std::vector<Token> buf;
  ASSERT_FALSE(tokenize_into("SUM(A1,B2)", false, buf));
  ASSERT_EQ(buf.size(), 6u);
  EXPECT_EQ(buf[5].tok.kind, TokKind::Eof);
  ASSERT_FALSE(tokenize_into("1", false, buf));
  ASSERT_EQ(buf.size(), 2u);
  EXPECT_EQ(buf[0].tok, Tok::make_number(1));
  const auto err = tokenize_into("1+\"", false, buf);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->message, "unterminated text");
  EXPECT_TRUE(buf.empty());
}

TEST(LexerErrors, MessagesAndOffsets) {
  check(
      {
          {"A1 #", "error: unknown error literal @3"},
          {"1+#CIRC!", "error: unknown error literal @2"},
          {"#", "error: unknown error literal @0"},
          {"1&\"abc", "error: unterminated text @2"},
          {"\"ab\"\"", "error: unterminated text @0"},
          {"'Sheet1!A1", "error: unterminated sheet name @0"},
          {"'Sheet1'A1", "error: expected ! after sheet name @8"},
          {"'Sheet1'", "error: expected ! after sheet name @8"},
          {"T[[a]", "error: unbalanced [ @1"},
          {"T[a']", "error: unbalanced [ @1"},
          {"1e999", "error: number too large `1e999` @0"},
          {"2*1" + std::string(400, '0'),
           "error: number too large `1" + std::string(400, '0') + "` @2"},
          {"1!2", "error: unexpected character `!` @1"},
          {"a~", "error: unexpected character `~` @1"},
          {"x\xe2\x82\xac", "error: unexpected character `\xe2\x82\xac` @1"},
          {"a\xc2\xa0"
           "b",
           "error: unexpected character `\xc2\xa0` @1"},               // no-break space
          {"a\xff", "error: unexpected character `\xef\xbf\xbd` @1"},  // not UTF-8
          {"'a'!A1\\", R"(Sheet("a", None) Word("A1\\"))"},
      },
      false);
}

TEST(LexerDisplay, PayloadForms) {
  struct DCase {
    Tok tok;
    std::string want;
  };
  const DCase cases[] = {
      {Tok::make_number(2), "Number(2.0)"},
      {Tok::make_number(0.25), "Number(0.25)"},
      {Tok::make_number(1e16), "Number(1e16)"},
      {Tok::make_number(1.5e-5), "Number(1.5e-5)"},
      {Tok::make_number(1e300), "Number(1e300)"},
      {Tok::make_number(0), "Number(0.0)"},
      {Tok::make_text("a\"b\\c\n\x01"), R"(Text("a\"b\\c\n\u{1}"))"},
      {Tok::make_bool(true), "Bool(true)"},
      {Tok::make_error(CellError::Div0), "Error(Div0)"},
      {Tok::make_span("Jan", "Mar"), R"(Sheet("Jan", Some("Mar")))"},
      {Tok::make_sheet("Jan"), R"(Sheet("Jan", None))"},
      {Tok::make_trim(TrimMode::Leading), "Trim(Leading)"},
      {Tok::make_raw(TokKind::Op, "<>"), R"(Op("<>"))"},
      {Tok::make_raw(TokKind::Word, "total"), R"(Word("total"))"},
      {Tok::of(TokKind::RBrace), "RBrace"},
      {Tok::of(TokKind::Semicolon), "Semicolon"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.tok.display(), c.want);
}

// The first token of `text`, whose views point into it.
Tok first_token(std::string_view text) {
  auto r = tokenize_locale(text, false);
  EXPECT_TRUE(r && !r->empty()) << text;
  return r && !r->empty() ? r->front().tok : Tok{};
}

TEST(LexerEquality, EqualWhenTheyMeanTheSame) {
  const struct {
    Tok a, b;
    bool equal;
    const char* why;
  } cases[] = {
      {first_token("\"a\"\"b\""), Tok::make_text("a\"b"), true, "doubled quotes are one quote"},
      {first_token("\"a\"\"b\""), Tok::make_text("a\"\"b"), false,
       "the text has one quote, not two"},
      {first_token("'it''s'!A1"), Tok::make_sheet("it's"), true, "a quoted sheet name resolved"},
      {first_token("Jan:Mar!A1"), Tok::make_span("Jan", "Mar"), true, "a 3-D span"},
      {Tok::make_sheet("A"), Tok::make_span("A", "A"), false, "one sheet is not a span of one"},
      {Tok::make_span("A", "B"), Tok::make_span("A", "C"), false, "spans end at their last sheet"},
      {first_token("1.0"), first_token("1"), true, "numbers compare by value"},
      {Tok::make_number(0.0), Tok::make_number(-0.0), true, "zero has no sign in a formula"},
      {first_token("1"), first_token("TRUE"), false, "a number is not a logical"},
      {first_token("#DIV/0!"), Tok::make_error(CellError::Div0), true, "an error constant"},
      {first_token("SUM("), first_token("SUM"), false, "a call is not a name"},
      {first_token("+"), Tok::make_raw(TokKind::Op, "+"), true, "operators by their text"},
      {Tok::of(TokKind::RParen), Tok::of(TokKind::LParen), false,
       "the kind alone tells them apart"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.a == c.b, c.equal) << c.why;
}

TEST(LexerPredicates, WordCharsAndRangeEnds) {
  for (char32_t c : {U'a', U'Z', U'0', U'$', U'.', U'?', U'\\', U'_', U'\u00e9', U'\u0661',
                     U'\u2167', U'\u4e2d'})
    EXPECT_TRUE(is_word_char(c)) << static_cast<unsigned>(c);
  for (char32_t c : {U' ', U'!', U'#', U'[', U'-', U'\'', U'"', U'\u00a0', U'\u20ac'})
    EXPECT_FALSE(is_word_char(c)) << static_cast<unsigned>(c);

  for (const char* w : {"A", "$AB", "A1", "$A$1", "XFD1048576", "5", "$5", "abc99", "A$1"})
    EXPECT_TRUE(is_range_end(w)) << w;
  for (const char* w : {"", "$", "A$", "ABCD1", "ABCD", "1A", "A1B", "$$A1", "A1.", "Sheet1"})
    EXPECT_FALSE(is_range_end(w)) << w;
}

}  // namespace
}  // namespace tabrix::formula
