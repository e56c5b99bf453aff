#include "tabrix/core/cellmap.hpp"

#include <fmt/format.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <nlohmann/json.hpp>

using namespace tabrix::core;
using testing::HasSubstr;

namespace {

// A stand-in for the per-cell records (notes, links) with a JSON form of its own.
struct Link {
  std::string target;
  bool external = false;
  friend bool operator==(const Link&, const Link&) = default;
};

void json_write(JsonWriter& w, const Link& l) {
  w.begin_object();
  w.field("target", l.target);
  w.field("external", l.external);
  w.end_object();
}

JsonResult<void> json_read(JsonIn& in, Link& l) {
  return read_json_struct(in, "Link", json_field("target", l.target),
                          json_field("external", l.external));
}

std::string write_a1(const CellMap<std::string>& m, JsonStyle style = JsonStyle::Compact) {
  std::string out;
  JsonWriter w(out, style);
  cellmap::serialize(w, m);
  EXPECT_TRUE(w.finish());
  return out;
}

JsonResult<CellMap<std::string>> read_a1(std::string_view text) {
  return json_from_text(text, [](JsonIn& in) { return cellmap::deserialize<std::string>(in); });
}

std::string write_pairs(const CellMap<std::string>& m) {
  std::string out;
  JsonWriter w(out);
  cellmap::write_pairs(w, m);
  EXPECT_TRUE(w.finish());
  return out;
}

JsonResult<CellMap<std::string>> read_pairs(std::string_view text) {
  return json_from_text(text, [](JsonIn& in) { return cellmap::read_pairs<std::string>(in); });
}

}  // namespace

TEST(CellMapA1, WritesRowMajorWhateverTheInsertionOrder) {
  CellMap<std::string> m;
  m[{0, 2}] = "c1";
  m[{1, 0}] = "a2";
  m[{0, 1}] = "b1";
  EXPECT_EQ(write_a1(m), R"({"B1":"b1","C1":"c1","A2":"a2"})");
  EXPECT_EQ(write_a1({}), "{}");
  EXPECT_EQ(write_a1({{{kLastRow, kLastCol}, "last"}, {{0, 0}, "first"}}),
            R"({"A1":"first","XFD1048576":"last"})");
  // Indentation is the enclosing writer's choice; members stay the same.
  EXPECT_EQ(write_a1({{{2, 1}, "x"}}, JsonStyle::Pretty), "{\n  \"B3\": \"x\"\n}");
}

TEST(CellMapA1, ReadsNamesInAnyCellSpelling) {
  const auto m = read_a1(R"({"$A$1":"a","b2":"b","C03":"c"})");
  ASSERT_TRUE(m) << m.error();
  const CellMap<std::string> expect{{{0, 0}, "a"}, {{1, 1}, "b"}, {{2, 2}, "c"}};
  EXPECT_EQ(*m, expect);
  EXPECT_EQ(write_a1(*m), R"({"A1":"a","B2":"b","C3":"c"})");

  const auto empty = read_a1("{}");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(CellMapA1, SameCellKeepsTheNameSortingLast) {
  // "$A$1" < "A1" by bytes, so A1's item stays whatever the order in the text.
  for (const char* text :
       {R"({"A1":"plain","$A$1":"dollar"})", R"({"$A$1":"dollar","A1":"plain"})"}) {
    const auto m = read_a1(text);
    ASSERT_TRUE(m) << m.error();
    ASSERT_EQ(m->size(), 1u);
    EXPECT_EQ(m->at({0, 0}), "plain") << text;
  }
  // Of B3, $B$3 and b3, lowercase sorts last.
  const auto m = read_a1(R"({"b3":"lower","B3":"upper","$B$3":"dollar"})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->at({2, 1}), "lower");
}

TEST(CellMapA1, RepeatedNameKeepsTheLastValue) {
  const auto m = read_a1(R"({"C4":"first","C4":"second"})");
  ASSERT_TRUE(m) << m.error();
  EXPECT_EQ(m->at({3, 2}), "second");
}

TEST(CellMapA1, RefusesNamesThatAreNotOneCell) {
  const char* names[] = {"A0",  "XFE1",  "A1048577", "Sheet1!A1", " A1",
                         "A1 ", "A1:B2", "",         "A00000001"};
  for (const char* name : names) {
    const std::string text = nlohmann::json{{name, "x"}}.dump();
    const auto m = read_a1(text);
    ASSERT_FALSE(m) << text;
    EXPECT_THAT(m.error(), HasSubstr(fmt::format("invalid cell reference `{}`", name)));
  }
  // One bad name fails the whole map, whatever else it holds.
  EXPECT_FALSE(read_a1(R"({"A1":"ok","B2":"ok","nope":"x"})"));
}

TEST(CellMapA1, ItemAndShapeErrorsPassThrough) {
  auto m = read_a1(R"({"A1":5})");
  ASSERT_FALSE(m);
  EXPECT_THAT(m.error(), HasSubstr("invalid type: integer `5`"));
  m = read_a1(R"(["A1"])");
  ASSERT_FALSE(m);
  EXPECT_THAT(m.error(), HasSubstr("expected a map"));
}

TEST(CellMapA1, ItemsUseTheirOwnForms) {
  CellMap<Link> m{{{4, 0}, {"https://example.com", true}}, {{0, 3}, {"#Sheet2!A1", false}}};
  std::string out;
  JsonWriter w(out);
  cellmap::serialize(w, m);
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(out, R"({"D1":{"target":"#Sheet2!A1","external":false},)"
                 R"("A5":{"target":"https://example.com","external":true}})");
  const auto back = json_from_text(out, [](JsonIn& in) { return cellmap::deserialize<Link>(in); });
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, m);

  // The same reader over a document tree.
  const auto tree = nlohmann::json::parse(out);
  const auto from_tree =
      json_from_tree(tree, [](JsonIn& in) { return cellmap::deserialize<Link>(in); });
  ASSERT_TRUE(from_tree) << from_tree.error();
  EXPECT_EQ(*from_tree, m);
}

TEST(CellMapA1, CallerSuppliedItemForms) {
  // Items kept as numbers but stored as their text, to show the item forms are the caller's.
  CellMap<int> m{{{0, 0}, 7}};
  std::string out;
  JsonWriter w(out);
  cellmap::serialize(w, m, [](JsonWriter& w, const int& v) { w.string(fmt::format("n{}", v)); });
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(out, R"({"A1":"n7"})");
  const auto back = json_from_text(out, [](JsonIn& in) {
    return cellmap::deserialize<int>(in, [](JsonIn& in, int& v) -> JsonResult<void> {
      auto s = read_json_str(in);
      if (!s) return std::unexpected(s.error());
      v = s->size() == 2 ? (*s)[1] - '0' : -1;
      return {};
    });
  });
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(back->at({0, 0}), 7);
}

TEST(CellMapA1, WriterFailureStopsTheWrite) {
  CellMap<double> m{
      {{0, 0}, 1.0}, {{0, 1}, std::numeric_limits<double>::infinity()}, {{0, 2}, 2.0}};
  std::string out;
  JsonWriter w(out);
  cellmap::serialize(w, m);
  const auto r = w.finish();
  ASSERT_FALSE(r);
  EXPECT_THAT(r.error(), HasSubstr("non-finite"));
}

TEST(CellMapPairs, WritesCellObjectsInMapOrder) {
  CellMap<std::string> m{{{1, 0}, "a2"}, {{0, 1}, "b1"}};
  EXPECT_EQ(write_pairs(m), R"([[{"row":0,"col":1},"b1"],[{"row":1,"col":0},"a2"]])");
  EXPECT_EQ(write_pairs({}), "[]");
}

TEST(CellMapPairs, ReadsOutOfOrderAndLastPairWins) {
  const auto m =
      read_pairs(R"([[{"row":1,"col":0},"a2"],[[0,1],"b1"],[{"col":0,"row":1},"a2 again"]])");
  ASSERT_TRUE(m) << m.error();
  const CellMap<std::string> expect{{{0, 1}, "b1"}, {{1, 0}, "a2 again"}};
  EXPECT_EQ(*m, expect);
  EXPECT_EQ(write_pairs(*m), R"([[{"row":0,"col":1},"b1"],[{"row":1,"col":0},"a2 again"]])");
  const auto empty = read_pairs("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(CellMapPairs, RefusesMalformedPairs) {
  const char* cases[] = {
      R"([[{"row":0,"col":0}]])",
      R"([[{"row":0,"col":0},"x","y"]])",
      R"([[]])",
      R"([{"row":0,"col":0}])",
      R"([[{"row":-1,"col":0},"x"]])",
      R"([[{"row":0,"col":0},5]])",
      R"({"A1":"x"})",
  };
  for (const char* text : cases) EXPECT_FALSE(read_pairs(text)) << text;
  EXPECT_THAT(read_pairs(R"([[{"row":0,"col":0}]])").error(),
              HasSubstr("invalid length 1, expected a tuple of size 2"));
}
