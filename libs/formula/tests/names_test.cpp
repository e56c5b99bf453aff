#include "tabrix/formula/names.hpp"

#include <gtest/gtest.h>

#include <string>

namespace tabrix::formula {
namespace {

TEST(NamesLocale, FunctionNamesTranslateBothWays) {
  struct Case {
    FormulaLocale locale;
    std::string name;
    std::string localized;
  };
  const Case to_local[] = {
      {FormulaLocale::Es, "sum", "SUMA"},
      {FormulaLocale::Es, "CountIf", "CONTAR.SI"},
      {FormulaLocale::Es, "TRUE", "VERDADERO"},
      {FormulaLocale::En, "SUM", "SUM"},
      {FormulaLocale::Es, "MAX", "MAX"},
      // Longer than any table entry: passed through untouched.
      {FormulaLocale::Es, "SUMSUMSUMSUMSUMS", "SUMSUMSUMSUMSUMS"},
  };
  for (const auto& c : to_local) EXPECT_EQ(function_name(c.locale, c.name), c.localized) << c.name;

  const Case to_canonical[] = {
      {FormulaLocale::Es, "SUMIF", "sumar.si"},
      {FormulaLocale::Es, "FALSE", "Falso"},
      {FormulaLocale::Es, "IF", "IF"},  // not a Spanish entry: unchanged
      {FormulaLocale::En, "SUMA", "SUMA"},
  };
  for (const auto& c : to_canonical)
    EXPECT_EQ(canonical_name(c.locale, c.localized), c.name) << c.localized;

  EXPECT_EQ(locale_name(FormulaLocale::En), "En");
  EXPECT_EQ(locale_name(FormulaLocale::Es), "Es");
}

TEST(NamesBooleanAlias, OnlyTheSpanishWords) {
  EXPECT_EQ(boolean_alias("Verdadero"), true);
  EXPECT_EQ(boolean_alias("falso"), false);
  EXPECT_EQ(boolean_alias("VERDADERA"), std::nullopt);
  EXPECT_EQ(boolean_alias("TRUE"), std::nullopt);
  EXPECT_EQ(boolean_alias(""), std::nullopt);
}

TEST(NamesSameName, AsciiCaseAndUnicodeLowerCase) {
  struct Case {
    std::string a;
    std::string b;
    bool same;
  };
  const Case cases[] = {
      {"Sheet1", "SHEET1", true},
      {"Sheet1", "Sheet1 ", false},
      {"Stra\xc3\x9f"
       "e",
       "STRASSE", false},                              // ß has no one-letter upper case
      {"\xc3\x84rger", "\xc3\x84RGER", true},          // Ärger / ÄRGER
      {"\xc3\xa4rger", "\xc3\x84RGER", true},          // ärger / ÄRGER
      {"\xce\xa3\xce\xb1", "\xcf\x83\xce\x91", true},  // Σα / σΑ
      {"\xc4\xb0", "i\xcc\x87", true},                 // İ folds to i + combining dot
      {"\xc4\xb0", "i", false},
      {"K", "\xe2\x84\xaa", true},  // Kelvin sign lower-cases to k
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_name(c.a, c.b), c.same) << c.a << " / " << c.b;
    EXPECT_EQ(same_name(c.b, c.a), c.same) << c.b << " / " << c.a;
  }
}

}  // namespace
}  // namespace tabrix::formula
