#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "a1.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/cell.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/style.hpp"
#include "tabrix/model/style_table.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine::cmd::edit {
namespace {

using test::cell;
using test::range;

class Clear : public ::testing::Test {
 protected:
  void SetUp() override { s.new_workbook(); }
  DocState& doc() { return s.docs[s.active]; }
  model::Workbook& wb() { return doc().workbook_mut(); }
  model::Sheet& sheet() { return *wb().sheet_mut(0); }
  const model::Sheet& now() { return *doc().workbook->sheet(0); }
  const model::Cell* at(const char* a1) { return now().cells.get(cell(a1)); }
  std::string code_at(const char* a1) {
    return std::string(
        doc().workbook->styles.get(now().style_id(cell(a1).row, cell(a1).col)).num_fmt.text());
  }
  std::uint32_t coded(std::string_view code) {
    return wb().styles.derive(0, [&](model::Style& st) {
      model::set_num_fmt(st, model::NumFmt::make(code), std::nullopt);
    });
  }
  void put(const char* a1, core::Value v, std::uint32_t style = 0) {
    sheet().set_cell(cell(a1).row, cell(a1).col, model::Cell(std::move(v), style));
  }
  static model::Comment note() {
    model::Comment c;
    c.author = "me";
    c.text = "note";
    return c;
  }
  Result run(std::string_view id, const char* target) {
    return s.execute_input(id, Json{{"range", target}});
  }
  Session s;
};

TEST_F(Clear, DeleteUnticksCheckboxesThenRemovesThem) {
  const std::uint32_t box = coded("checkbox");
  put("A1", core::Value::boolean(true), box);
  put("A2", core::Value::boolean(false), box);
  put("A3", core::Value::boolean(true), box);
  const auto first = run("edit.clearContents", "A1:A3");
  ASSERT_TRUE(first) << first.error().text();
  EXPECT_EQ(*first, Json());
  for (const char* a : {"A1", "A2", "A3"}) {
    SCOPED_TRACE(a);
    ASSERT_NE(at(a), nullptr);
    EXPECT_EQ(at(a)->value, core::Value::boolean(false));
    EXPECT_EQ(code_at(a), "checkbox");
  }
  ASSERT_TRUE(run("edit.clearContents", "A1:A3"));
  for (const char* a : {"A1", "A2", "A3"}) {
    SCOPED_TRACE(a);
    EXPECT_TRUE(now().value(cell(a).row, cell(a).col).is_empty());
    EXPECT_EQ(code_at(a), "General") << "the second Delete takes the box away";
  }
  ASSERT_TRUE(s.execute_input("edit.undo", Json::object()));
  EXPECT_EQ(at("A1")->value, core::Value::boolean(false)) << "each clear is one undo step";
}

TEST_F(Clear, TickedBoxInFilteredRowDoesNotCount) {
  const std::uint32_t box = coded("checkbox");
  put("A1", core::Value::text("head"));
  put("A2", core::Value::boolean(true), box);
  put("A3", core::Value::boolean(false), box);
  sheet().autofilter = model::AutoFilter{range("A1:A3"), {model::FilterColumn{}}};
  sheet().rows[1].hidden = true;
  ASSERT_TRUE(run("edit.clearContents", "A2:A3"));
  EXPECT_EQ(at("A2")->value, core::Value::boolean(true)) << "filtered rows are left alone";
  EXPECT_TRUE(now().value(2, 0).is_empty());
  EXPECT_EQ(code_at("A3"), "General");
}

TEST_F(Clear, KindsTakeTheirOwnPart) {
  struct Case {
    const char* id;
    bool value_kept, style_kept, comment_kept, link_kept, merge_kept;
  };
  const Case cases[] = {
      {"edit.clearAll", false, false, false, false, false},
      {"edit.clearFormats", true, false, true, true, false},
      {"edit.clearContents", false, true, true, true, true},
      {"edit.clearComments", true, true, false, true, true},
      {"edit.clearHyperlinks", true, true, true, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    s.new_workbook();
    const std::uint32_t bold = wb().styles.derive(0, [](model::Style& st) { st.font.bold = true; });
    put("B2", core::Value::number(5), bold);
    sheet().comments[cell("B2")] = note();
    sheet().hyperlinks[cell("B2")] = model::Hyperlink{"https://example.com", {}, true};
    sheet().merges = {range("B2:C3"), range("C3:E5")};
    ASSERT_TRUE(run(c.id, "A1:D4"));
    const model::Cell* b2 = at("B2");
    EXPECT_EQ(b2 && b2->value == core::Value::number(5), c.value_kept);
    EXPECT_EQ(b2 && b2->style == bold, c.style_kept);
    EXPECT_EQ(now().comments.contains(cell("B2")), c.comment_kept);
    EXPECT_EQ(now().hyperlinks.contains(cell("B2")), c.link_kept);
    EXPECT_EQ(now().merge_at(1, 1).has_value(), c.merge_kept) << "only merges wholly inside go";
    EXPECT_TRUE(now().merge_at(4, 4).has_value()) << "an overlapping merge stays";
  }
}

TEST_F(Clear, DeleteOnFormulaKeepsTheStyle) {
  const std::uint32_t bold = wb().styles.derive(0, [](model::Style& st) {
    st.font.bold = true;
    st.font.italic = true;
  });
  put("A1", core::Value::number(1));
  ASSERT_TRUE(s.execute_input("cell.set", Json{{"cell", "B1"}, {"input", "=A1+1"}}));
  sheet().set_style(0, 1, bold);
  ASSERT_TRUE(run("edit.clearContents", "B1"));
  ASSERT_NE(at("B1"), nullptr);
  EXPECT_FALSE(at("B1")->has_formula());
  EXPECT_TRUE(at("B1")->value.is_empty());
  EXPECT_EQ(at("B1")->style, bold);
}

TEST_F(Clear, ProtectedCommentsAreCheckedBeforeAnyChange) {
  put("A1", core::Value::number(3));
  sheet().comments[cell("A1")] = note();
  sheet().protection = model::SheetProtection{};
  const auto refused = run("edit.clearComments", "A1");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "The cell or chart you're trying to change is on a protected sheet.");
  EXPECT_TRUE(now().comments.contains(cell("A1")));

  const std::uint32_t open =
      wb().styles.derive(0, [](model::Style& st) { st.protection.locked = false; });
  sheet().set_style(0, 0, open);
  const auto done = run("edit.clearComments", "A1");
  ASSERT_TRUE(done) << done.error().text();
  EXPECT_FALSE(now().comments.contains(cell("A1")));
}

TEST_F(Clear, HandHiddenRowsOutsideFiltersAreCleared) {
  put("A1", core::Value::number(1));
  put("A2", core::Value::number(2));
  sheet().rows[1].hidden = true;
  ASSERT_TRUE(run("edit.clearContents", "A1:A2"));
  EXPECT_TRUE(now().value(1, 0).is_empty());
}

}  // namespace
}  // namespace tabrix::engine::cmd::edit
