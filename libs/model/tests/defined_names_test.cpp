#include "tabrix/model/defined_names.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tabrix/formula/parser.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::model {
namespace {

using core::CellRef;
using core::RangeRef;
using core::Shared;
using core::Value;
using formula::FormulaLocale;

Workbook with_sheets(std::vector<std::string> names) {
  Workbook wb;
  wb.sheets.clear();
  for (auto& n : names) wb.sheets.push_back(Shared<Sheet>::make(n));
  return wb;
}

DefinedName defined(std::string name, std::optional<std::size_t> scope, std::string formula) {
  return DefinedName{std::move(name), scope, std::move(formula), "", false};
}

Area area(std::size_t sheet, std::uint32_t r0, std::uint32_t c0, std::uint32_t r1,
          std::uint32_t c1) {
  return Area{sheet, RangeRef{{r0, c0}, {r1, c1}}};
}

// --- Resolving name texts ---------------------------------------------------------------

// Sheet1 is sheet 0; a workbook-wide Total and a TOTAL local to sheet 1.
struct DefinedNamesText : ::testing::Test {
  Workbook wb = with_sheets({"Sheet1", "Sheet2", "My Data"});
  DefinedNamesText() {
    wb.names = {
        defined("Total", std::nullopt, "1"),
        defined("TOTAL", 1, "2"),
        defined("Local0", 0, "3"),
        defined("Rate", 2, "4"),
    };
  }
  const DefinedName* entry(std::size_t i) const { return &wb.names[i]; }
};

TEST_F(DefinedNamesText, ParsedNameReference) {
  using K = NameRefKind;
  struct Case {
    std::string_view text;
    std::size_t from;
    K kind;
    std::size_t sheet;
    std::string_view bare;
    int entry;  // index in names, -1 for none
  };
  const Case cases[] = {
      {"total", 1, K::Unqualified, 0, "total", 1},
      {"total", 0, K::Unqualified, 0, "total", 0},
      {"[0]!total", 1, K::Unqualified, 0, "total", 0},
      {"[0]!Local0", 0, K::Unqualified, 0, "Local0", -1},  // local names are not considered
      {"[0]!", 0, K::Unqualified, 0, "", -1},
      {"Sheet1!total", 1, K::Qualified, 0, "total", 0},
      {"SHEET2!total", 0, K::Qualified, 1, "total", 1},
      {"sheet1!local0", 2, K::Qualified, 0, "local0", 2},
      {"My Data!rate", 0, K::Qualified, 2, "rate", 3},
      // The qualifier is compared as written: quotes are part of it.
      {"'My Data'!rate", 0, K::Invalid, 0, "", -1},
      {"Nosuch!Total", 0, K::Invalid, 0, "", -1},
      {"Other", 0, K::Unqualified, 0, "Other", -1},
      {"Rate", 0, K::Unqualified, 0, "Rate", -1},
      // Split at the last "!".
      {"a!Sheet1!Total", 0, K::Invalid, 0, "", -1},
      // Seen from a sheet that does not exist: workbook-wide names only.
      {"total", 99, K::Unqualified, 0, "total", 0},
      {"local0", 99, K::Unqualified, 0, "local0", -1},
  };
  for (const Case& c : cases) {
    const NameRef r = wb.parsed_name_reference(c.from, c.text);
    EXPECT_EQ(r.kind, c.kind) << c.text;
    if (c.kind == K::Invalid) continue;
    EXPECT_EQ(r.name, c.bare) << c.text;
    if (c.kind == K::Qualified) {
      EXPECT_EQ(r.sheet, c.sheet) << c.text;
    }
    EXPECT_EQ(r.defined, c.entry < 0 ? nullptr : entry(static_cast<std::size_t>(c.entry)))
        << c.text;
  }
}

TEST_F(DefinedNamesText, BareNameViewsTheGivenText) {
  const std::string text = "Sheet2!Total";
  const NameRef r = wb.parsed_name_reference(0, text);
  EXPECT_EQ(r.name.data(), text.data() + 7);
}

TEST_F(DefinedNamesText, NameReferenceWantsOneName) {
  using K = NameRefKind;
  struct Case {
    std::string_view text;
    K kind;
    std::string_view bare;
    int entry;
  };
  const Case cases[] = {
      {"Total", K::Unqualified, "Total", 1},
      {"  ((Total))  ", K::Unqualified, "Total", 1},
      {"=Total", K::Unqualified, "Total", 1},
      {"Sheet1!Total", K::Qualified, "Total", 0},
      {"'My Data'!Rate", K::Qualified, "Rate", 3},
      {"Undefined", K::Unqualified, "Undefined", -1},
      {"Nosuch!Total", K::Invalid, "", -1},
      {"A1", K::Invalid, "", -1},
      {"Total+1", K::Invalid, "", -1},
      {"(Total,Total)", K::Invalid, "", -1},
      {"SUM(Total)", K::Invalid, "", -1},
      {"((", K::Invalid, "", -1},
      {"", K::Invalid, "", -1},
  };
  for (const Case& c : cases) {
    NameRefOwned r;
    {
      const std::string text(c.text);  // the result must not depend on the text living on
      r = wb.name_reference(1, text);
    }
    EXPECT_EQ(r.kind, c.kind) << c.text;
    if (c.kind == K::Invalid) continue;
    EXPECT_EQ(r.name, c.bare) << c.text;
    EXPECT_EQ(r.defined, c.entry < 0 ? nullptr : entry(static_cast<std::size_t>(c.entry)))
        << c.text;
  }
}

// --- DefinedNamesAreas of references and names
// --------------------------------------------------------

struct DefinedNamesAreas : ::testing::Test {
  Workbook wb = with_sheets({"Sheet1", "Sheet2", "Sheet3"});
};

TEST_F(DefinedNamesAreas, ReferencesNamesAndUnionsInTextOrder) {
  wb.names = {
      defined("Multi", std::nullopt, "Sheet1!$A$1:$B$2,Sheet2!$C$3"),
      defined("Here", std::nullopt, "A1"),
      defined("Local", 2, "=B2"),
      defined("Nested", std::nullopt, "(Here,Multi)"),
  };
  struct Case {
    std::string_view text;
    std::size_t from;
    std::vector<Area> areas;
  };
  const Case cases[] = {
      {"Multi", 0, {area(0, 0, 0, 1, 1), area(1, 2, 2, 2, 2)}},
      {"A1", 2, {area(2, 0, 0, 0, 0)}},
      {" A1 ", 0, {area(0, 0, 0, 0, 0)}},
      {"C:D", 0, {area(0, 0, 2, 1048575, 3)}},
      {"5:3", 1, {area(1, 2, 0, 4, 16383)}},
      {"B5:A1", 0, {area(0, 0, 0, 4, 1)}},
      {"Sheet3!$B$5:$A$1", 0, {area(2, 0, 0, 4, 1)}},
      {"sheet2!A1", 0, {area(1, 0, 0, 0, 0)}},
      {"(A1,Sheet2!B2)", 0, {area(0, 0, 0, 0, 0), area(1, 1, 1, 1, 1)}},
      {"((A1))", 0, {area(0, 0, 0, 0, 0)}},
      // A workbook-wide name's relative reference is on the sheet it is seen from.
      {"Here", 1, {area(1, 0, 0, 0, 0)}},
      // A local name's references are on its own sheet.
      {"Local", 2, {area(2, 1, 1, 1, 1)}},
      {"Sheet3!Local", 0, {area(2, 1, 1, 1, 1)}},
      {"(C3,Nested,D4)",
       1,
       {area(1, 2, 2, 2, 2), area(1, 0, 0, 0, 0), area(0, 0, 0, 1, 1), area(1, 2, 2, 2, 2),
        area(1, 3, 3, 3, 3)}},
  };
  for (const Case& c : cases) {
    const auto got = wb.reference_areas(c.from, c.text);
    ASSERT_TRUE(got) << c.text;
    EXPECT_EQ(*got, c.areas) << c.text;
  }
}

TEST_F(DefinedNamesAreas, AnythingElseGivesNothingNeverAPartialList) {
  wb.names = {
      defined("Bad", std::nullopt, "SUM("),  defined("Calc", std::nullopt, "A1+1"),
      defined("Ok", std::nullopt, "A1"),     defined("Local", 2, "A1"),
      defined("Self", std::nullopt, "Self"), defined("Ping", std::nullopt, "Pong"),
      defined("Pong", std::nullopt, "Ping"), defined("Gone", std::nullopt, "Nosuch!A1"),
  };
  struct Case {
    std::string_view text;
    std::size_t from;
  };
  const Case cases[] = {
      {"SUM(A1)", 0},
      {"A1+B1", 0},
      {"A1:B2 B2:C3", 0},
      {"A1:B2:C3", 0},
      {"1", 0},
      {"\"A1\"", 0},
      {"-A1", 0},
      {"A1#", 0},
      {"Nosuch!A1", 0},
      {"Sheet1:Sheet2!A1", 0},
      {"Undefined", 0},
      {"Bad", 0},
      {"Calc", 0},
      {"(A1,Calc)", 0},
      {"(Ok,Undefined)", 0},
      {"Local", 0},
      {"Nosuch!Ok", 0},
      {"Self", 0},
      {"Ping", 0},
      {"Gone", 0},
      {"A1,B1", 0},  // a top-level comma is no union here
      {"A1", 3},
      {"A1", 99},
      {"Ok", 99},
      {"", 0},
      {"Table1[Col]", 0},
  };
  for (const Case& c : cases)
    EXPECT_FALSE(wb.reference_areas(c.from, c.text)) << c.text << " from " << c.from;
}

TEST_F(DefinedNamesAreas, EightLevelsOfNamesResolveNineDoNot) {
  // Lv_1 -> Lv_2 -> ... -> Lv_k -> $A$1
  auto chain = [this](int k) {
    wb.names.clear();
    for (int i = 1; i < k; ++i)
      wb.names.push_back(
          defined("Lv_" + std::to_string(i), std::nullopt, "Lv_" + std::to_string(i + 1)));
    wb.names.push_back(defined("Lv_" + std::to_string(k), std::nullopt, "$A$1"));
  };
  chain(8);
  EXPECT_EQ(wb.reference_areas(0, "Lv_1"), (std::vector<Area>{area(0, 0, 0, 0, 0)}));
  chain(9);
  EXPECT_FALSE(wb.reference_areas(0, "Lv_1"));
  EXPECT_TRUE(wb.reference_areas(0, "Lv_2"));
}

TEST_F(DefinedNamesAreas, SixtyFourExpansionsPerCall) {
  wb.names = {defined("Leaf", std::nullopt, "A1"), defined("Pair", std::nullopt, "Leaf,Leaf")};
  auto text = [](std::string_view name, int n) {
    std::string t = "(";
    for (int i = 0; i < n; ++i) t += (i ? "," : "") + std::string(name);
    return t + ")";
  };
  const auto sixty_four = wb.reference_areas(0, text("Leaf", 64));
  ASSERT_TRUE(sixty_four);
  EXPECT_EQ(sixty_four->size(), 64u);
  EXPECT_FALSE(wb.reference_areas(0, text("Leaf", 65)));
  // Every occurrence counts, the names inside other names too: 21 pairs are 63 expansions.
  EXPECT_TRUE(wb.reference_areas(0, text("Pair", 21)));
  EXPECT_FALSE(wb.reference_areas(0, text("Pair", 22)));
}

// --- Spelling of LAMBDA calls ---------------------------------------------------------------

TEST(DefinedNamesLambda, WhichFormulasDefineLambdas) {
  struct Case {
    std::string_view formula;
    bool lambda;
  };
  const Case cases[] = {
      {"LAMBDA(x,x+1)", true},
      {"lambda(x,x+1)", true},
      {"=LaMbDa(x,x)", true},
      {"== \t LAMBDA(x,x)", true},
      {"\xE3\x80\x80LAMBDA(x,x)", true},  // ideographic space is white space too
      {"LAMBDA (x,x)", false},
      {"LAMBDAS(x)", false},
      {"LAMBDA", false},
      {"= =LAMBDA(x,x)", false},
      {"LET(f,LAMBDA(x,x),f(1))", false},
      {"Sheet1!$A$1", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_lambda_formula(c.formula), c.lambda) << c.formula;
}

TEST(DefinedNamesLambda, CallsTakeTheDefinedSpelling) {
  Workbook wb;
  wb.names = {
      defined("MyFunc", std::nullopt, "=LAMBDA(x,x*2)"),
      defined("Rate", std::nullopt, "Sheet1!$A$1"),
      defined("myfunc", 0, "LAMBDA(y,y)"),  // a later spelling never wins
      DefinedName{"Hidden_Fn", 0, "LAMBDA(z,z)", "", true},
  };
  EXPECT_EQ(wb.lambda_names(), (std::vector<std::string>{"MyFunc", "myfunc", "Hidden_Fn"}));
  struct Case {
    std::string_view typed;
    std::string_view stored;
  };
  const Case cases[] = {
      {"=myfunc(1)+rate", "MyFunc(1)+rate"},
      {"=MYFUNC(MYFUNC(2))", "MyFunc(MyFunc(2))"},
      {"=hidden_fn(1)", "Hidden_Fn(1)"},
      {"=rate(1,2,3)", "RATE(1,2,3)"},  // a name defined as a reference changes nothing
      {"=SUM(A1:A3)", "SUM(A1:A3)"},
  };
  for (const Case& c : cases) {
    auto parsed = formula::parse_top(c.typed);
    ASSERT_TRUE(parsed) << c.typed;
    EXPECT_EQ(formula::print(wb.name_call_case(std::move(*parsed))), c.stored) << c.typed;
  }
}

TEST(DefinedNamesLambda, NoLambdaNamesLeaveTheTreeAlone) {
  Workbook wb;
  wb.names = {defined("Rate", std::nullopt, "LAMBDA (x,x)")};
  auto parsed = formula::parse_top("=rate(1,2,3)");
  ASSERT_TRUE(parsed);
  const formula::Expr before = *parsed;
  EXPECT_EQ(wb.name_call_case(std::move(*parsed)), before);
}

Cell formula_cell(std::string_view text, Value v, std::uint32_t style = 0) {
  return Cell(std::move(v), Shared<Formula>::make(Formula::make(text)), style);
}

TEST(DefinedNamesLambda, ApplyRewritesCellsAndNamesCopyingOnlyChangedSheets) {
  Workbook wb = with_sheets({"Calls", "Plain", "Unparsed"});
  wb.names = {
      defined("MyFunc", std::nullopt, "LAMBDA(x,x*2)"),
      defined("Twice", std::nullopt, "MYFUNC(MYFUNC(1))"),
      defined("Broken", std::nullopt, "myfunc(("),
      defined("DefinedNamesAreas", std::nullopt, "Calls!$A$1,Calls!$B$2"),
  };
  {
    Sheet& calls = *wb.sheet_mut(0);
    calls.set_cell(0, 0, formula_cell("=myfunc(2)+1", Value::number(5), 7));
    Formula array = Formula::make("=MYFUNC({1,2})");
    array.array = RangeRef{{1, 0}, {1, 1}};
    array.dynamic = true;
    calls.set_cell(1, 0, Cell(Value::number(2), Shared<Formula>::make(std::move(array)), 3));
    calls.set_cell(2, 0, formula_cell("=SUM(1,2)", Value::number(3)));
    calls.set_cell(3, 0, Cell(Value::text("x"), 0));
    wb.sheet_mut(1)->set_cell(0, 0, formula_cell("=SUM(1)", Value::number(1)));
    // Text that does not parse is kept as stored; such a formula stays untouched.
    wb.sheet_mut(2)->set_cell(
        0, 0, Cell(Value::number(0), Shared<Formula>::make(Formula::from_saved({"myfunc((", {}}))));
  }
  const Workbook before = wb;

  wb.apply_name_call_case();

  const Sheet& calls = *wb.sheets[0];
  EXPECT_FALSE(wb.sheets[0].same(before.sheets[0]));
  EXPECT_TRUE(wb.sheets[1].same(before.sheets[1]));
  EXPECT_TRUE(wb.sheets[2].same(before.sheets[2]));

  const Cell* a1 = calls.cells.get(0, 0);
  ASSERT_TRUE(a1 && a1->has_formula());
  EXPECT_EQ(a1->formula()->text(), "MyFunc(2)+1");
  EXPECT_EQ(a1->value, Value::number(5));
  EXPECT_EQ(a1->style, 7u);
  ASSERT_TRUE(a1->formula()->held_expr());
  EXPECT_EQ(formula::print(*a1->formula()->held_expr()), "MyFunc(2)+1");

  const Cell* a2 = calls.cells.get(1, 0);
  ASSERT_TRUE(a2 && a2->has_formula());
  EXPECT_EQ(a2->formula()->text(), "MyFunc({1,2})");
  EXPECT_EQ(a2->formula()->array, (RangeRef{{1, 0}, {1, 1}}));
  EXPECT_TRUE(a2->formula()->dynamic);
  EXPECT_EQ(a2->style, 3u);

  // Unchanged formulas keep their very record.
  EXPECT_TRUE(calls.cells.get(2, 0)->formula().same(before.sheets[0]->cells.get(2, 0)->formula()));
  EXPECT_EQ(calls.cells.len(), 4u);

  EXPECT_EQ(wb.names[1].formula, "MyFunc(MyFunc(1))");
  EXPECT_EQ(wb.names[2].formula, "myfunc((");
  EXPECT_EQ(wb.names[3].formula, "Calls!$A$1,Calls!$B$2");

  // The snapshot taken before is untouched.
  EXPECT_EQ(before.sheets[0]->cells.get(0, 0)->formula()->text(), "MYFUNC(2)+1");
  EXPECT_EQ(before.names[1].formula, "MYFUNC(MYFUNC(1))");
}

TEST(DefinedNamesLambda, ApplyWithoutLambdaNamesChangesNothing) {
  Workbook wb;
  wb.names = {defined("Rate", std::nullopt, "0.05"), defined("Calls", std::nullopt, "rate(1,2,3)")};
  wb.sheet_mut(0)->set_cell(0, 0, formula_cell("=rate(1,2,3)", Value::number(1)));
  const Workbook before = wb;
  wb.apply_name_call_case();
  EXPECT_TRUE(wb.sheets[0].same(before.sheets[0]));
  EXPECT_EQ(wb.names, before.names);
}

// --- Function names shown to the user --------------------------------------------------------

TEST(DefinedNamesDisplay, TranslationOnlyWhereNoNameOrTableTakesIt) {
  Workbook wb = with_sheets({"S0", "S1"});
  EXPECT_EQ(function_display_name(&wb, FormulaLocale::Es, "SUM"), "SUMA");
  EXPECT_EQ(function_display_name(&wb, FormulaLocale::Es, "sum"), "SUMA");
  EXPECT_EQ(function_display_name(&wb, FormulaLocale::En, "SUM"), "SUM");
  EXPECT_EQ(function_display_name(nullptr, FormulaLocale::Es, "SUM"), "SUM");
  EXPECT_EQ(function_display_name(&wb, FormulaLocale::Es, "XLOOKUP"), "XLOOKUP");

  // A name local to a sheet other than the active one does not take the spelling.
  wb.names = {defined("suma", 1, "1")};
  EXPECT_EQ(function_display_name(&wb, FormulaLocale::Es, "SUM"), "SUMA");
  wb.active_sheet = 1;
  EXPECT_EQ(function_display_name(&wb, FormulaLocale::Es, "SUM"), "SUM");
  wb.active_sheet = 0;
  wb.names = {defined("SUMA", std::nullopt, "1")};
  EXPECT_EQ(function_display_name(&wb, FormulaLocale::Es, "SUM"), "SUM");

  wb.names.clear();
  Table t;
  t.name = "Si";
  wb.sheet_mut(1)->tables.push_back(t);
  const std::string_view canonical[] = {"SUM", "IF", "COUNT"};
  EXPECT_EQ(function_display_names(&wb, FormulaLocale::Es, canonical),
            (std::vector<std::string_view>{"SUMA", "IF", "CONTAR"}));
}

}  // namespace
}  // namespace tabrix::model
