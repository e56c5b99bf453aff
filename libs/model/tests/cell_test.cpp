#include "tabrix/model/cell.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/formula/print.hpp"
#include "tabrix/model/record_read.hpp"
#include "tabrix/model/rich_text.hpp"
#include "tabrix/model/style.hpp"

namespace tabrix::model {
namespace {

using core::CellError;
using core::Shared;
using core::Value;

Shared<Formula> formula_of(std::string_view text) {
  return Shared<Formula>::make(Formula::make(text));
}

RichFont sized(std::optional<float> size) {
  RichFont f;
  f.size = size;
  return f;
}

Shared<RichText> rich(std::vector<std::pair<std::string, std::optional<float>>> pieces) {
  std::vector<RichTextRun> runs;
  for (auto& [text, size] : pieces) runs.push_back(RichTextRun{text, sized(size)});
  return Shared<RichText>::make(RichText::from_runs(std::move(runs)));
}

Shared<RichError> detail(CellError e, std::optional<std::string> formula = std::nullopt) {
  return Shared<RichError>::make(RichError{e, std::nullopt, std::nullopt, std::move(formula)});
}

template <class T>
std::string error_of(const core::JsonResult<T>& r) {
  return r ? std::string() : r.error();
}

template <class T>
std::string json_of(const T& record) {
  std::string out;
  core::JsonWriter w(out);
  json_write(w, record);
  EXPECT_TRUE(w.finish());
  return out;
}

// --- Formula ------------------------------------------------------------------------------

TEST(CellRecordFormula, MadeFromTextIsCanonicalAndHoldsItsTree) {
  Formula f = Formula::make("=sum(a1:b2, 1)");
  EXPECT_EQ(f.text(), "SUM(A1:B2,1)");
  ASSERT_TRUE(f.held_expr());
  EXPECT_EQ(formula::print(*f.held_expr()), f.text());
  EXPECT_FALSE(f.array);
  EXPECT_FALSE(f.dynamic);
  EXPECT_FALSE(f.implicit_intersection);
  // The held tree is handed out shared, never parsed again.
  EXPECT_TRUE(f.expr_arc().same(f.held_expr()));
  EXPECT_EQ(f.visit_expr([](const formula::Expr& e) { return formula::print(e); }),
            std::optional<std::string>("SUM(A1:B2,1)"));
}

TEST(CellRecordFormula, TextThatDoesNotParseIsKeptWithoutTree) {
  for (std::string_view typed : {"=SUM(", "==(", "1+"}) {
    Formula f = Formula::make(typed);
    const std::string_view kept = typed.front() == '=' ? typed.substr(1) : typed;
    EXPECT_EQ(f.text(), kept);
    EXPECT_FALSE(f.held_expr());
    EXPECT_FALSE(f.expr());
    EXPECT_FALSE(f.expr_arc());
    bool called = false;
    EXPECT_FALSE(f.visit_expr([&](const formula::Expr&) { called = true; }));
    EXPECT_FALSE(called);
  }
}

TEST(CellRecordFormula, StoredTextIsKeptAsWritten) {
  Formula saved =
      Formula::from_saved(SavedFormula{"sum(a1)", core::RangeRef::cell({0, 0}), true, true});
  EXPECT_EQ(saved.text(), "sum(a1)");
  ASSERT_TRUE(saved.held_expr());
  EXPECT_EQ(formula::print(*saved.held_expr()), "SUM(A1)");
  EXPECT_TRUE(saved.implicit_intersection);
  EXPECT_TRUE(saved.dynamic);
  EXPECT_FALSE(saved == Formula::make("sum(a1)"));
  // Parsed on demand from text, never stored.
  Formula plain = Formula::from_saved(SavedFormula{"A1", std::nullopt, false, false});
  EXPECT_EQ(plain, Formula::make("A1"));
}

TEST(CellRecordFormula, FromTreeKeepsTheTreeAsGiven) {
  formula::Expr tree = *formula::parse_top("SUM(1,2)");
  tree.as<formula::Expr::Call>().name = "Sum";
  Formula f = Formula::from_expr(tree);
  EXPECT_EQ(f.text(), "Sum(1,2)");
  EXPECT_EQ(*f.held_expr(), tree);
  EXPECT_EQ(*f.expr(), tree);
}

TEST(CellRecordFormula, WithTreeKeepsEverythingElse) {
  Formula f = Formula::from_saved(SavedFormula{"1+1", core::RangeRef::cell({2, 2}), false, true});
  auto tree = Shared<formula::Expr>::make(*formula::parse_top("2*3"));
  Formula g = f.with_tree(tree);
  EXPECT_EQ(g.text(), "1+1");
  EXPECT_TRUE(g.held_expr().same(tree));
  EXPECT_EQ(g.array, f.array);
  EXPECT_TRUE(g.dynamic);
  EXPECT_FALSE(g == f);  // a different tree makes a different formula
  Formula none = f.with_tree({});
  EXPECT_FALSE(none.held_expr());
  EXPECT_TRUE(none.expr());  // the text still parses on demand
  EXPECT_TRUE(f.held_expr());
}

TEST(CellRecordFormula, EqualityTakesEveryField) {
  const Formula base = Formula::make("A1+1");
  EXPECT_EQ(base, Formula::make("A1+1"));
  Formula dynamic = base;
  dynamic.dynamic = true;
  Formula array = base;
  array.array = core::RangeRef::cell({0, 0});
  Formula other_array = base;
  other_array.array = core::RangeRef{{0, 0}, {1, 1}};
  Formula ii = base;
  ii.implicit_intersection = true;
  for (const Formula* f : {&dynamic, &array, &ii}) EXPECT_FALSE(*f == base);
  EXPECT_FALSE(array == other_array);
}

TEST(CellRecordFormula, DeepTextFromFilesStaysWithinTheParserLimits) {
  // Nested deeper than the formula language allows: kept as text, no tree.
  std::string deep(300, '(');
  deep += "1";
  deep += std::string(300, ')');
  Formula nested = Formula::from_saved(SavedFormula{deep, std::nullopt, false, false});
  EXPECT_EQ(nested.text(), deep);
  EXPECT_FALSE(nested.held_expr());
  EXPECT_FALSE(nested.expr_arc());

  // A long operator chain is a deep tree that copying, comparing and freeing handle.
  std::string chain = "A1";
  while (chain.size() < 8000) chain += "+A1";
  Formula a = Formula::from_saved(SavedFormula{chain, std::nullopt, false, false});
  ASSERT_TRUE(a.held_expr());
  Formula b = Formula::from_saved(SavedFormula{chain, std::nullopt, false, false});
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.expr());
}

// --- Rich text and error detail -----------------------------------------------------------

TEST(CellRecordRichText, CountsOnlyWhenItAgreesWithTheCell) {
  struct Case {
    const char* name;
    Value value;
    bool with_formula;
    Shared<RichText> rt;
    bool counts;
  };
  const Case cases[] = {
      {"matching", Value::text("abc"), false, rich({{"a", 12.f}, {"bc", std::nullopt}}), true},
      {"formula", Value::text("abc"), true, rich({{"abc", 12.f}}), false},
      {"other text", Value::text("abd"), false, rich({{"abc", 12.f}}), false},
      {"runs short", Value::text("abc"), false, rich({{"ab", 12.f}}), false},
      {"no runs, empty text", Value::text(""), false, rich({}), true},
      {"no runs, text", Value::text("abc"), false,
       Shared<RichText>::make(RichText{Shared<std::string>::make("abc"), {}}), false},
      {"size 0", Value::text("abc"), false, rich({{"abc", 0.f}}), false},
      {"size 409", Value::text("abc"), false, rich({{"abc", 409.f}}), true},
      {"number", Value::number(1), false, rich({{"1", 12.f}}), false},
  };
  for (const Case& c : cases) {
    Cell cell(c.value);
    if (c.with_formula) cell.set_formula(formula_of("\"abc\""));
    cell.set_rich_text(c.rt);
    EXPECT_EQ(static_cast<bool>(cell.rich_text()), c.counts) << c.name;
    cell.normalize_rich_text();
    EXPECT_EQ(static_cast<bool>(cell.held_rich_text()), c.counts) << c.name;
  }
}

TEST(CellRecordRichError, CountsOnlyWhenItAgreesWithTheCell) {
  auto array_of = [](CellError first) {
    return Value::array(*core::Array::make(
        2, 2, {Value::error(first), Value::number(1), Value::number(2), Value::number(3)}));
  };
  struct Case {
    const char* name;
    Value value;
    const char* formula;  // null: no formula
    Shared<RichError> d;
    bool counts;
  };
  const Case cases[] = {
      {"spill, no formula", Value::error(CellError::Spill), nullptr, detail(CellError::Spill),
       true},
      {"spill, formula", Value::error(CellError::Spill), "A1:A2", detail(CellError::Spill), false},
      {"formula text agrees", Value::error(CellError::Spill), "A1:A2",
       detail(CellError::Spill, "A1:A2"), true},
      {"formula text differs", Value::error(CellError::Spill), "A1:A2",
       detail(CellError::Spill, "A1:A3"), false},
      {"text without formula", Value::error(CellError::Value), nullptr,
       detail(CellError::Value, "A1"), false},
      {"kind never detailed", Value::error(CellError::NA), nullptr, detail(CellError::NA), false},
      {"other kind", Value::error(CellError::Calc), nullptr, detail(CellError::Value), false},
      {"not an error", Value::number(1), nullptr, detail(CellError::Value), false},
      {"array's first element", array_of(CellError::Calc), "SEQUENCE(2,2)",
       detail(CellError::Calc, "SEQUENCE(2,2)"), true},
      {"array's first element differs", array_of(CellError::Calc), nullptr,
       detail(CellError::Blocked), false},
  };
  for (const Case& c : cases) {
    Cell cell(c.value);
    if (c.formula) cell.set_formula(formula_of(c.formula));
    cell.set_rich_error(c.d);
    EXPECT_EQ(static_cast<bool>(cell.rich_error()), c.counts) << c.name;
  }
}

TEST(CellRecordCell, MaxFontSize) {
  Cell cell(Value::text("abc"));
  cell.set_rich_text(rich({{"a", 14.f}, {"b", std::nullopt}, {"c", 9.f}}));
  EXPECT_EQ(cell.max_font_size(11.f), 14.f);
  EXPECT_EQ(cell.max_font_size(20.f), 20.f);  // the unsized run
  cell.set_rich_text(rich({{"a", 14.f}}));    // does not agree: the style's size
  EXPECT_EQ(cell.max_font_size(11.f), 11.f);
  EXPECT_EQ(Cell(Value::number(1)).max_font_size(11.f), 11.f);

  Style style;
  style.font.size = 16.f;
  cell.set_rich_text(rich({{"ab", 12.f}, {"c", std::nullopt}}));
  EXPECT_EQ(cell.max_font_size(style), 16.f);
}

TEST(CellRecordCell, InputText) {
  struct Case {
    Cell cell;
    std::string want;
  };
  Case cases[] = {
      {Cell(Value::text("hello"), formula_of("=a1+1")), "=A1+1"},
      {Cell(Value::text("0123")), "0123"},
      {Cell(Value::number(0.1 + 0.2)), "0.3"},
      {Cell(Value::number(45000)), "45000"},
      {Cell(Value::boolean(true)), "TRUE"},
      {Cell(Value::error(CellError::NA)), "#N/A"},
      {Cell(Value::array(*core::Array::make(1, 2, {Value::text("x"), Value::number(1)}))), "x"},
      {Cell(Value(), 5), ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.cell.input_text(), c.want);
}

TEST(CellRecordCell, CopiesShareTheirPartsAndWritesDoNotLeak) {
  Cell a(Value::text("abc"), formula_of("1+1"), 3);
  a.set_rich_error(detail(CellError::Value, "1+1"));
  Cell b = a;
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a.formula().same(b.formula()));
  EXPECT_EQ(a.value.as_text().data(), b.value.as_text().data());

  b.set_rich_text(rich({{"abc", std::nullopt}}));
  EXPECT_FALSE(a.held_rich_text());
  EXPECT_FALSE(a == b);
  b.set_rich_text({});
  EXPECT_EQ(a, b);
  b.set_formula({});
  EXPECT_TRUE(a.has_formula());
  EXPECT_FALSE(a == b);

  // Equal parts that are not shared still compare equal; every field takes part.
  Cell c(Value::text("abc"), formula_of("1+1"), 3);
  c.set_rich_error(detail(CellError::Value, "1+1"));
  EXPECT_EQ(a, c);
  c.style = 4;
  EXPECT_FALSE(a == c);
  EXPECT_FALSE(Cell(Value::number(std::nan(""))) == Cell(Value::number(std::nan(""))));
  EXPECT_EQ(Cell(Value::number(0.0)), Cell(Value::number(-0.0)));
  EXPECT_TRUE(Cell().is_blank());
  EXPECT_FALSE(Cell(Value(), 1).is_blank());
  EXPECT_FALSE(Cell(Value(), formula_of("1")).is_blank());
}

// --- JSON ---------------------------------------------------------------------------------

TEST(CellRecordJson, WrittenForms) {
  EXPECT_EQ(json_of(Cell(Value::number(2))),
            R"({"value":{"t":"Number","v":2.0},"formula":null,"style":0})");
  // No non-finite number is written as null.
  EXPECT_EQ(json_of(Cell(Value::number(std::numeric_limits<double>::infinity()))),
            R"({"value":{"t":"Error","v":"Num"},"formula":null,"style":0})");

  Cell f(Value::number(1), formula_of("A1"), 2);
  EXPECT_EQ(json_of(f), R"({"value":{"t":"Number","v":1.0},"formula":{"text":"A1","array":null,)"
                        R"("implicit_intersection":false},"style":2})");

  Formula dyn = Formula::make("A1:B2");
  dyn.dynamic = true;
  dyn.array = core::RangeRef{{0, 0}, {1, 1}};
  EXPECT_EQ(json_of(dyn),
            R"({"text":"A1:B2","array":{"start":{"row":0,"col":0},"end":{"row":1,"col":1}},)"
            R"("implicit_intersection":false,"dynamic":true})");

  EXPECT_EQ(json_of(RichError{CellError::Spill, 3, std::pair{1, 2}, "A1"}),
            R"({"error":"Spill","subtype":3,"spill_offset":[1,2],"formula":"A1"})");
  EXPECT_EQ(json_of(RichError{CellError::Calc, {}, {}, {}}),
            R"({"error":"Calc","subtype":null,"spill_offset":null,"formula":null})");

  Cell t(Value::text("ab"));
  t.set_rich_text(rich({{"ab", std::nullopt}}));
  t.set_rich_error(detail(CellError::Value));
  const std::string text = json_of(t);
  EXPECT_NE(text.find(R"("style":0,"rich_text":{"text":"ab","runs":[)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"(},"rich_error":{"error":"Value")"), std::string::npos) << text;

  EXPECT_EQ(json_of(CellPicture{{'a', 'b', 'c'}, "image/png", "alt", {}}),
            R"({"data":"YWJj","mime":"image/png","alt":"alt",)"
            R"("options":{"sizing":0,"height":null,"width":null}})");
}

TEST(CellRecordJson, RoundTrips) {
  Cell c(Value::text("ab"), formula_of("\"a\"&\"b\""), 9);
  c.set_rich_error(detail(CellError::Value, c.formula()->text()));
  auto back = record_from_text<Cell>(json_of(c));
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, c);
  ASSERT_TRUE(back->formula()->held_expr());

  Cell r(Value::text("ab"));
  r.set_rich_text(rich({{"a", 12.f}, {"b", std::nullopt}}));
  auto back_r = record_from_text<Cell>(json_of(r));
  ASSERT_TRUE(back_r) << back_r.error();
  EXPECT_EQ(*back_r, r);

  CellPicture p{{1, 2, 3, 250}, "image/jpeg", "a photo", ImageOptions{2, 10, std::nullopt}};
  auto back_p = record_from_text<CellPicture>(json_of(p));
  ASSERT_TRUE(back_p) << back_p.error();
  EXPECT_EQ(*back_p, p);

  RichError d{CellError::Spill, -1, std::pair{-3, 4}, std::nullopt};
  auto back_d = record_from_text<RichError>(json_of(d));
  ASSERT_TRUE(back_d) << back_d.error();
  EXPECT_EQ(*back_d, d);
}

TEST(CellRecordJson, ReadingDefaultsAndShortForms) {
  auto f = record_from_text<Formula>(R"j({"text":"sum(1)"})j");
  ASSERT_TRUE(f) << f.error();
  EXPECT_EQ(f->text(), "sum(1)");
  EXPECT_FALSE(f->array);
  EXPECT_FALSE(f->dynamic);
  EXPECT_FALSE(f->implicit_intersection);
  EXPECT_TRUE(f->held_expr());

  auto cell = record_from_text<Cell>(R"([{"t":"Number","v":1},null,4])");
  ASSERT_TRUE(cell) << cell.error();
  EXPECT_EQ(*cell, Cell(Value::number(1), 4));

  // Details that do not agree are read as they come; the store drops them later.
  auto odd = record_from_text<Cell>(
      R"({"style":0,"value":{"t":"Number","v":1},"rich_error":{"error":"Spill"},"x":[[[]]]})");
  ASSERT_TRUE(odd) << odd.error();
  EXPECT_TRUE(odd->held_rich_error());
  EXPECT_FALSE(odd->rich_error());
  EXPECT_FALSE(odd->formula());

  auto d = record_from_text<RichError>(R"(["Value",null,null,null])");
  ASSERT_TRUE(d) << d.error();
  EXPECT_EQ(*d, (RichError{CellError::Value, {}, {}, {}}));

  auto p = record_from_text<CellPicture>(R"(["", "image/png", ""])");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->options, ImageOptions{});

  auto o = record_from_text<ImageOptions>(R"({"sizing":1,"height":null,"width":200})");
  ASSERT_TRUE(o) << o.error();
  EXPECT_EQ(*o, (ImageOptions{1, std::nullopt, 200}));
}

TEST(CellRecordJson, Failures) {
  struct Case {
    std::string text;
    std::string message;
    enum Kind { kCell, kFormula, kPicture, kOptions, kDetail } kind;
  };
  const Case cases[] = {
      {R"({"value":{"t":"Empty"},"formula":null})", "missing field `style`", Case::kCell},
      {R"([{"t":"Empty"},null])", "invalid length 2, expected struct Cell with 5 elements",
       Case::kCell},
      {R"({"value":{"t":"Empty"},"style":1,"style":2})", "duplicate field `style`", Case::kCell},
      {R"({"value":{"t":"Empty"},"style":-1})", "invalid value: integer `-1`, expected u32",
       Case::kCell},
      {R"(["A1"])", "invalid length 1, expected struct SavedFormula with 4 elements",
       Case::kFormula},
      {R"({"text":"A1","array":{"start":{"row":2,"col":0},"end":{"row":1,"col":0}}})",
       "Invalid range: corners must be ordered and within the worksheet", Case::kFormula},
      {R"({"text":null})", "invalid type: null, expected a string", Case::kFormula},
      {R"({"data":"QUJD!","mime":"","alt":""})", "invalid base64", Case::kPicture},
      {R"({"data":"","mime":"","alt":"","options":null})",
       "invalid type: null, expected struct ImageOptions", Case::kPicture},
      {R"({"height":10})", "missing field `sizing`", Case::kOptions},
      {R"({"sizing":256})", "invalid value: integer `256`, expected u8", Case::kOptions},
      {R"({"subtype":1})", "missing field `error`", Case::kDetail},
      {R"({"error":"Value","spill_offset":[1]})", "invalid length 1", Case::kDetail},
  };
  for (const Case& c : cases) {
    std::string error;
    switch (c.kind) {
      case Case::kCell:
        error = error_of(record_from_text<Cell>(c.text));
        break;
      case Case::kFormula:
        error = error_of(record_from_text<Formula>(c.text));
        break;
      case Case::kPicture:
        error = error_of(record_from_text<CellPicture>(c.text));
        break;
      case Case::kOptions:
        error = error_of(record_from_text<ImageOptions>(c.text));
        break;
      case Case::kDetail:
        error = error_of(record_from_text<RichError>(c.text));
        break;
    }
    EXPECT_TRUE(error.starts_with(c.message)) << c.text << " -> " << error;
  }
}

}  // namespace
}  // namespace tabrix::model
