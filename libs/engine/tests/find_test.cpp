#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "a1.hpp"
#include "tabrix/engine/cmd/edit_find.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::edit::find {
namespace {

using test::cell;

TEST(Wildcard, Tokens) {
  struct Case {
    const char* text;
    const char* pattern;
    bool want;
  };
  const Case cases[] = {
      {"a*b", "a~*b", true},
      {"axb", "a~*b", false},
      {"abz", "ab~", false},
      {"ab", "ab~", true},
      {"a?", "a~?", true},
      {"ab", "a~?", false},
      {"a~b", "a~~b", true},
      {"ab", "~a~b", true},
      {"", "**", true},
      {"", "", true},
      {"x", "", false},
      {"abc", "a?c", true},
      {"xabcx", "*a?c*", true},
      {"ab", "a*b*", true},
      {"aXbXc", "a*b*c", true},
      {"aaaaaaab", "*a*a*a*b", true},
      {"aaaaaaaa", "*a*a*a*b", false},
      {"é", "?", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " ~ " + c.pattern);
    EXPECT_EQ(wildcard(c.text, c.pattern), c.want);
  }
}

TEST(Matches, Modes) {
  struct Case {
    const char* text;
    const char* what;
    bool match_case, whole_cell, want;
  };
  const Case cases[] = {
      {"a~b", "a~b", false, true, true},  // a tilde without wildcards is literal
      {"xabcx", "a?c", false, false, true}, {"xabcx", "a?c", false, true, false},
      {"abc", "ABC", false, false, true},   {"Abc", "ABC", true, false, false},
      {"ΟΔΟΣ", "οδος", false, true, true},  {"ΟΔΟΣ", "οδοσ", false, true, false},
      {"ΟΔΟΣ", "ος", false, false, true},   {"ΟΔΟΣ", "ΟΔΟς", false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " / " + c.what);
    EXPECT_EQ(matches(c.text, c.what, c.match_case, c.whole_cell), c.want);
  }
}

TEST(ReplaceCi, KeepsTheCaseAround) {
  EXPECT_EQ(replace_ci("Catalog CAT", "cat", "dog"), "dogalog dog");
  // U+0130 lowercases to two characters: the exact replacement takes over.
  EXPECT_EQ(replace_ci("\xC4\xB0 Cat cat", "cat", "dog"), "\xC4\xB0 Cat dog");
  EXPECT_TRUE(folds_in_place("Catalog"));
  EXPECT_FALSE(folds_in_place("\xC4\xB0"));
}

class Find : public ::testing::Test {
 protected:
  void SetUp() override { s.new_workbook(); }
  DocState& doc() { return s.docs[s.active]; }
  model::Workbook& wb() { return doc().workbook_mut(); }
  model::Sheet& sheet(std::size_t i = 0) { return *wb().sheet_mut(i); }
  const model::Cell* at(const char* a1) { return doc().workbook->sheet(0)->cells.get(cell(a1)); }
  void enter(const char* a1, const char* input) {
    ASSERT_TRUE(s.execute_input("cell.set", Json{{"cell", a1}, {"input", input}}));
  }
  Result run(std::string_view id, Json params) { return s.execute_input(id, std::move(params)); }
  Session s;
};

TEST_F(Find, LooksInFormulasOrValues) {
  const std::uint32_t fmt = wb().styles.derive(0, [](model::Style& st) {
    model::set_num_fmt(st, model::NumFmt::make("#,##0.00"), std::nullopt);
  });
  sheet().set_cell(0, 0, model::Cell(core::Value::number(1234.5), fmt));
  enter("B1", "1");
  enter("B2", "6");
  enter("C1", "=SUM(B1:B2)");
  struct Case {
    const char* what;
    const char* look_in;
    std::size_t count;
  };
  const Case cases[] = {
      {"1,234", "formulas", 1}, {"1,234", "values", 1}, {"1234.5", "values", 0},
      {"SUM", "formulas", 1},   {"SUM", "values", 0},   {"7", "values", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " in " + c.look_in);
    const auto r = run("edit.find", Json{{"what", c.what}, {"lookIn", c.look_in}, {"all", true}});
    ASSERT_TRUE(r) << r.error().text();
    EXPECT_EQ((*r)["count"], c.count);
  }
  sheet().show_formulas = true;
  const auto r = run("edit.find", Json{{"what", "SUM"}, {"lookIn", "values"}, {"all", true}});
  EXPECT_EQ((*r)["count"], 1) << "a sheet showing formulas is searched by them";
}

TEST_F(Find, NextMatchWrapsAndMissesAreReported) {
  enter("A2", "cat");
  enter("C1", "cat");
  ASSERT_TRUE(run("selection.set", Json{{"range", "B1"}}));
  auto r = run("edit.find", Json{{"what", "cat"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(*r, (Json{{"cell", "C1"}, {"count", 2}, {"sheet", 0}, {"value", "cat"}}));
  r = run("edit.find", Json{{"what", "cat"}});
  EXPECT_EQ((*r)["cell"], "A2");
  r = run("edit.find", Json{{"what", "cat"}});
  EXPECT_EQ((*r)["cell"], "C1") << "wrapped to the first match";
  EXPECT_EQ(doc().selection.a1(), "C1");
  const auto miss = run("edit.find", Json{{"what", "dog"}});
  ASSERT_FALSE(miss);
  EXPECT_EQ(miss.error().text(), "We couldn't find what you were looking for: dog");
  EXPECT_EQ(s.last_find, (Json{{"what", "dog"}}));
  const auto empty = run("edit.find", Json{{"what", ""}});
  ASSERT_FALSE(empty);
}

TEST_F(Find, HiddenFormulasAreNeverFound) {
  enter("A1", "=1+2");
  const std::uint32_t hidden =
      wb().styles.derive(0, [](model::Style& st) { st.protection.hidden = true; });
  sheet().set_style(0, 0, hidden);
  sheet().protection = model::SheetProtection{};
  const auto r = run("edit.find", Json{{"what", "1+2"}, {"all", true}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["count"], 0);
}

TEST_F(Find, ReplaceRewritesByTyping) {
  enter("A1", "Cat");
  enter("A2", "Catalog");
  enter("A3", "=1+1");
  enter("A4", "'007");
  auto r = run("edit.replace", Json{{"what", "cat"}, {"with", "dog"}});
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(*r, (Json{{"replaced", 2}}));
  EXPECT_EQ(at("A1")->value, core::Value::text("dog"));
  EXPECT_EQ(at("A2")->value, core::Value::text("dogalog"));

  r = run("edit.replace", Json{{"what", "1+1"}, {"with", "1+*"}});
  ASSERT_TRUE(r);
  EXPECT_EQ(at("A3")->value, core::Value::text("=1+*")) << "a broken formula becomes text";
  EXPECT_EQ(at("A3")->style, 0U);

  r = run("edit.replace", Json{{"what", "*"}, {"with", "x"}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["replaced"], 4) << "every stored cell matches and counts";
  EXPECT_EQ(at("A4")->value, core::Value::text("007")) << "an unchanged text is left as it is";

  ASSERT_TRUE(run("selection.set", Json{{"range", "A2"}}));
  r = run("edit.replace", Json{{"what", "dog"}, {"with", "cow"}, {"all", false}});
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)["replaced"], 1);
  EXPECT_EQ(at("A1")->value, core::Value::text("dog")) << "only the active cell";
  ASSERT_TRUE(run("edit.undo", Json::object()));
  EXPECT_EQ(at("A2")->value, core::Value::text("dogalog"));
}

}  // namespace
}  // namespace tabrix::engine::cmd::edit::find
