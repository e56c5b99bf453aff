#include "tabrix/model/doc_props.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "tabrix/core/json.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {
namespace {

DocProps filled() {
  DocProps p;
  p.title = "Q3 \"Plan\"";
  p.subject = "Budget\nline two";
  p.author = "J\xC3\xBCrgen";
  p.company = "A & B <Ltd>";
  p.keywords = "a, b; c";
  p.description = "back\\slash\ttab";
  p.created = "yesterday-ish";  // not a date: carried as it is
  p.modified = "2024-05-01T10:00:00Z";
  p.last_printed = "never";
  p.last_modified_by = "\xE7\x8E\x8B";
  p.category = "c";
  p.content_status = "Draft";
  p.identifier = "urn:x";
  p.language = "en-GB";
  p.revision = "0012";
  p.version = "1.0";
  return p;
}

TEST(DocPropsJson, EmptyRecordWritesAllSixteenKeys) {
  EXPECT_EQ(core::to_json_text(DocProps{}),
            R"({"title":"","subject":"","author":"","company":"","keywords":"",)"
            R"("description":"","created":"","modified":"","last_printed":"",)"
            R"("last_modified_by":"","category":"","content_status":"","identifier":"",)"
            R"("language":"","revision":"","version":""})");
}

TEST(DocPropsJson, ThreeLayoutsCarryTheSameRecord) {
  const DocProps p = filled();
  const std::string compact = core::to_json_text(p);
  const std::string pretty = core::to_json_text(p, core::JsonStyle::Pretty);
  EXPECT_NE(compact, pretty);
  EXPECT_EQ(record_from_text<DocProps>(compact), p);
  EXPECT_EQ(record_from_text<DocProps>(pretty), p);

  nlohmann::json tree;
  ASSERT_TRUE(to_json_tree(p, tree));
  ASSERT_EQ(tree.size(), 16u);
  EXPECT_EQ(tree.begin().key(), "author");  // members in ascending name order
  EXPECT_EQ(tree["created"], "yesterday-ish");
  EXPECT_EQ(tree["revision"], "0012");
  EXPECT_EQ(record_from_tree<DocProps>(tree), p);
}

TEST(DocPropsJson, ReaderDefaultsSkipsAndPositions) {
  DocProps title_only;
  title_only.title = "T";
  DocProps two;
  two.title = "a";
  two.subject = "b";
  const struct {
    std::string_view text;
    DocProps expected;
  } cases[] = {
      {"{}", DocProps{}},
      {R"({"title":"T"})", title_only},
      // Keys match exactly; others are skipped with their values, however nested.
      {R"({"Title":"x","extra":{"a":[1,[2,{"b":null}]]},"title":"T","TITLE":5})", title_only},
      {"[]", DocProps{}},
      {R"(["a","b"])", two},
  };
  for (const auto& c : cases) EXPECT_EQ(record_from_text<DocProps>(c.text), c.expected) << c.text;

  std::string sixteen = "[";
  for (int i = 0; i < 16; ++i)
    sixteen += std::string(i ? "," : "") + "\"v" + std::to_string(i) + "\"";
  auto all = record_from_text<DocProps>(sixteen + "]");
  ASSERT_TRUE(all) << all.error();
  EXPECT_EQ(all->title, "v0");
  EXPECT_EQ(all->version, "v15");
  EXPECT_FALSE(record_from_text<DocProps>(sixteen + ",\"v16\"]"));
}

TEST(DocPropsJson, ReaderRefusals) {
  const struct {
    std::string_view text;
    std::string_view error;  // the start of the message
  } cases[] = {
      {R"({"title":"a","title":"b"})", "duplicate field `title`"},
      {R"({"title":null})", "invalid type: null"},
      {R"({"revision":12})", "invalid type: integer `12`"},
      {R"(["a",null])", "invalid type: null"},
      {"5", "invalid type: integer `5`, expected struct DocProps"},
      {"null", "invalid type: null, expected struct DocProps"},
      {R"("title")", "invalid type: string \"title\", expected struct DocProps"},
  };
  for (const auto& c : cases) {
    auto r = record_from_text<DocProps>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << r.error();
  }
}

// A failed read leaves the record it was reading into as it was.
TEST(DocPropsJson, FailedReadChangesNothing) {
  DocProps p = filled();
  auto r = read_record_text(R"({"title":"new","subject":7})",
                            [&p](core::JsonIn& in) { return json_read(in, p); });
  ASSERT_FALSE(r);
  EXPECT_EQ(p, filled());
}

}  // namespace
}  // namespace tabrix::model
