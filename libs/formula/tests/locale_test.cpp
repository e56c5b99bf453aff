#include "tabrix/formula/locale.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"

namespace tabrix::formula {
namespace {

// Names the workbook defines (defined names and tables); ASCII case is ignored.
IsDefined defining(std::vector<std::string> names) {
  return [names = std::move(names)](std::string_view n) {
    for (const auto& d : names)
      if (same_name(d, n)) return true;
    return false;
  };
}

// Typed Spanish input to the stored canonical text: parse with the comma decimal,
// normalize, print.
std::string store(std::string_view typed, const IsDefined& is_defined = {}) {
  auto tree = parse_top(typed, true);
  EXPECT_TRUE(tree) << typed << ": " << tree.error().message;
  if (!tree) return {};
  Bindings b;
  auto r = normalize(*tree, Direction::ToCanonical, is_defined, b, 0);
  EXPECT_TRUE(r) << typed << ": " << r.error().message;
  return print(*tree);
}

// Stored canonical text to its Spanish display.
std::string show(std::string_view stored, const IsDefined& is_defined = {}) {
  auto tree = parse_top(stored);
  EXPECT_TRUE(tree) << stored << ": " << tree.error().message;
  if (!tree) return {};
  auto text = print_input(*tree, FormulaLocale::Es, is_defined);
  EXPECT_TRUE(text) << stored << ": " << text.error().message;
  return text ? *text : std::string();
}

struct Case {
  const char* typed;   // as a Spanish user types it
  const char* stored;  // canonical text kept in the cell
  const char* shown;   // Spanish display of the stored text
};

TEST(LocaleSpanish, TypedStoredAndShown) {
  const Case cases[] = {
      {"SUMA(1,5;2)", "SUM(1.5,2)", "SUMA(1,5;2)"},
      {"suma(A1:B2)*2", "SUM(A1:B2)*2", "SUMA(A1:B2)*2"},
      {"{1\\2;3\\4}", "{1,2;3,4}", "{1\\2;3\\4}"},
      {"{VERDADERO;FALSO}", "{TRUE;FALSE}", "{VERDADERO;FALSO}"},
      {"{1,5\\-2,25}", "{1.5,-2.25}", "{1,5\\-2,25}"},
      {"SI(VERDADERO;1;2)", "IF(TRUE,1,2)", "SI(VERDADERO;1;2)"},
      {"si(falso;1;2)", "IF(FALSE,1,2)", "SI(FALSO;1;2)"},
      // Canonical names are not Spanish entries and pass unchanged.
      {"IF(A1;1)", "IF(A1,1)", "SI(A1;1)"},
      {"SUMAR.SI(A1:A9;\">1.5\";B1:B9)", "SUMIF(A1:A9,\">1.5\",B1:B9)",
       "SUMAR.SI(A1:A9;\">1.5\";B1:B9)"},
      {"PROMEDIO(1;2)+CONTAR.SI(A:A;1)", "AVERAGE(1,2)+COUNTIF(A:A,1)",
       "PROMEDIO(1;2)+CONTAR.SI(A:A;1)"},
      // A point inside a text constant, a name or a sheet name stays a point.
      {"\"a.b\"&1,5", "\"a.b\"&1.5", "\"a.b\"&1,5"},
      {"'Plan 1.2'!A1+my.name", "'Plan 1.2'!A1+my.name", "'Plan 1.2'!A1+my.name"},
      {"1,5E+20", "1.5E+20", "1,5E+20"},
      {"LAMBDA(x;x*1,5)(2)", "LAMBDA(x,x*1.5)(2)", "LAMBDA(x;x*1,5)(2)"},
      {"IF( A1 ; 1 )", "IF(A1,1)", "SI(A1;1)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store(c.typed), c.stored) << c.typed;
    EXPECT_EQ(show(c.stored), c.shown) << c.stored;
  }
}

TEST(LocaleSpanish, DisplayReadsBackToTheSameTree) {
  const char* stored[] = {
      "SUM(1.5,2)",
      "{1,2;3,4}+{TRUE,FALSE}",
      "IF(TRUE,SUMIF(A1:A9,\">1.5\"),FALSE)",
      "LET(x,TRUE,y,2.5,x+y)",
      "LET(verdadero,TRUE,verdadero)",
      "LET(verdadero,1,TRUE)",
      "LAMBDA(suma,SUM(suma,0.5))(1)",
      "-(1.25%)&\"x,y\"",
      "NOW()",
  };
  for (const char* s : stored) {
    auto tree = parse_top(s);
    ASSERT_TRUE(tree) << s;
    auto shown = print_input(*tree, FormulaLocale::Es, {});
    ASSERT_TRUE(shown) << s;
    auto back = parse_top(*shown, true);
    ASSERT_TRUE(back) << *shown;
    Bindings b;
    ASSERT_TRUE(normalize(*back, Direction::ToCanonical, {}, b, 0)) << *shown;
    EXPECT_EQ(*back, *tree) << s << " shown as " << *shown;
  }
}

TEST(LocaleSpanish, DefinedNamesAreNotTranslated) {
  const auto suma = defining({"Suma"});
  // The user's own SUMA is called as written ...
  EXPECT_EQ(store("SUMA(1;2)", suma), "SUMA(1,2)");
  // ... and SUM keeps its canonical name on display, since SUMA would read back as the
  // user's function.
  EXPECT_EQ(show("SUM(1,2)", suma), "SUM(1;2)");

  const auto verdadero = defining({"verdadero"});
  EXPECT_EQ(store("VERDADERO+1", verdadero), "VERDADERO+1");
  EXPECT_EQ(show("TRUE+1", verdadero), "TRUE+1");
  EXPECT_EQ(show("{TRUE,1}", verdadero), "{TRUE\\1}");

  // Without the definitions both translate.
  EXPECT_EQ(store("SUMA(1;2)"), "SUM(1,2)");
  EXPECT_EQ(store("VERDADERO+1"), "TRUE+1");
}

TEST(LocaleSpanish, LetAndLambdaParametersAreNotTranslated) {
  const Case cases[] = {
      // A bound name is never taken for the function it resembles.
      {"LET(suma;1;suma(2))", "LET(suma,1,SUMA(2))", "LET(suma;1;SUMA(2))"},
      {"LET(verdadero;1;verdadero)", "LET(verdadero,1,verdadero)", "LET(verdadero;1;verdadero)"},
      {"LET(x;verdadero;x)", "LET(x,TRUE,x)", "LET(x;VERDADERO;x)"},
      // A name is bound only after its own value.
      {"LET(verdadero;verdadero;1)", "LET(verdadero,TRUE,1)", "LET(verdadero;VERDADERO;1)"},
      // Parameters fold like names: VERDADERO is the parameter verdadero.
      {"LET(Verdadero;1;VERDADERO)", "LET(Verdadero,1,VERDADERO)", "LET(Verdadero;1;VERDADERO)"},
      // Scope ends with the LET.
      {"LET(falso;1;falso)+falso", "LET(falso,1,falso)+FALSE", "LET(falso;1;falso)+FALSO"},
      {"LAMBDA(si;si(1))", "LAMBDA(si,SI(1))", "LAMBDA(si;SI(1))"},
      {"LAMBDA(x;SI(x;1;2))(VERDADERO)", "LAMBDA(x,IF(x,1,2))(TRUE)",
       "LAMBDA(x;SI(x;1;2))(VERDADERO)"},
      // An even number of arguments is an ordinary call: nothing is bound.
      {"LET(verdadero;1;verdadero;2)", "LET(TRUE,1,TRUE,2)", "LET(VERDADERO;1;VERDADERO;2)"},
      {"LAMBDA()", "LAMBDA()", "LAMBDA()"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(store(c.typed), c.stored) << c.typed;
    EXPECT_EQ(show(c.stored), c.shown) << c.stored;
  }
  // A bound Spanish name blocks the display of the boolean it spells.
  EXPECT_EQ(show("LET(verdadero,1,TRUE)"), "LET(verdadero;1;TRUE)");
  EXPECT_EQ(show("LET(si,1,IF(si,2))"), "LET(si;1;IF(si;2))");
}

TEST(LocaleSpanish, EnglishLeavesNamesAndSeparatorsAlone) {
  auto tree = parse_top("IF(TRUE,SUM(1.5,{1,2;3,4}),\"a;b\")");
  ASSERT_TRUE(tree);
  auto text = print_input(*tree, FormulaLocale::En, {});
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, "IF(TRUE,SUM(1.5,{1,2;3,4}),\"a;b\")");
}

TEST(LocaleSpanish, IsDefinedSeesTheNamesItDecides) {
  std::set<std::string> asked;
  IsDefined spy = [&](std::string_view n) {
    asked.emplace(n);
    return false;
  };
  auto tree = parse_top("SUM(1)+TRUE+IF(1,2)+NOW()");
  ASSERT_TRUE(tree);
  ASSERT_TRUE(print_input(*tree, FormulaLocale::Es, spy));
  // Both spellings of a translated name are checked; untranslated names need no check.
  EXPECT_EQ(asked, (std::set<std::string>{"SUM", "SUMA", "VERDADERO", "IF", "SI"}));
}

std::string nested_calls(int levels) {
  std::string s;
  for (int i = 0; i < levels; ++i) s += "SUM(";
  s += "1";
  for (int i = 0; i < levels; ++i) s += ")";
  return s;
}

TEST(LocaleDepth, DeepNestingFailsButLongChainsDoNot) {
  // The parser stops at its own limit, so build the deeper tree by hand.
  Expr deep = Expr::number(1);
  for (int i = 0; i < 257; ++i) deep = Expr::call("SUM", {std::move(deep)});
  for (FormulaLocale loc : {FormulaLocale::En, FormulaLocale::Es}) {
    auto r = print_input(deep, loc, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), (ParseError{"formula is nested too deeply", 0}));
  }
  Bindings b;
  auto n = normalize(deep, Direction::ToLocale, {}, b, 0);
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message, "formula is nested too deeply");

  auto ok = parse_top(nested_calls(255));
  ASSERT_TRUE(ok);
  auto shown = print_input(*ok, FormulaLocale::Es, {});
  ASSERT_TRUE(shown);
  EXPECT_TRUE(shown->starts_with("SUMA(SUMA("));

  std::string chain = "1,5";
  for (int i = 0; i < 4000; ++i) chain += "+1";
  auto tree = parse_top(chain, true);
  ASSERT_TRUE(tree);
  Bindings b2;
  ASSERT_TRUE(normalize(*tree, Direction::ToCanonical, {}, b2, 0));
  auto es = print_input(*tree, FormulaLocale::Es, {});
  ASSERT_TRUE(es);
  EXPECT_EQ(*es, chain);
}

TEST(LocaleBindings, FoldingCountsAndTruncation) {
  Bindings b;
  EXPECT_FALSE(b.contains("x"));
  b.push("Total");
  EXPECT_TRUE(b.contains("TOTAL"));
  EXPECT_TRUE(b.contains("total"));
  b.push("Ärger");
  EXPECT_TRUE(b.contains("ÄRGER"));
  EXPECT_FALSE(b.contains("Straße") || b.contains("x"));
  // The same name pushed again stays in scope until both are gone.
  b.push("TOTAL");
  EXPECT_EQ(b.size(), 3u);
  b.truncate(2);
  EXPECT_TRUE(b.contains("Total"));
  b.truncate(0);
  EXPECT_FALSE(b.contains("Total"));
  EXPECT_FALSE(b.contains("ärger"));
  b.truncate(5);  // longer than the list: nothing happens
  EXPECT_EQ(b.size(), 0u);
}

}  // namespace
}  // namespace tabrix::formula
