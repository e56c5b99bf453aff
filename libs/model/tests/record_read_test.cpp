#include "tabrix/model/record_read.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "tabrix/core/addr.hpp"

using namespace tabrix::model;
using tabrix::core::Shared;

namespace {

struct Crop {
  std::uint32_t left = 0;
  std::uint32_t top = 0;
};

JsonResult<void> json_read(JsonIn& in, Crop& c) {
  return read_record(in, "Crop", required_field("left", c.left), required_field("top", c.top));
}

// Shaped like a picture record: a required, a defaulted and an optional field, a list, an
// optional shared record and a fixed-size array, in this declared order.
struct Pic {
  std::string mime;
  float scale = 1.0f;
  std::optional<std::string> alt;
  std::vector<std::int16_t> marks;
  Shared<Crop> crop;
  std::array<std::uint8_t, 3> tag{};
};

JsonResult<void> json_read(JsonIn& in, Pic& p) {
  return read_record(in, "Pic", required_field("mime", p.mime), defaulted_field("scale", p.scale),
                     optional_field("alt", p.alt), defaulted_field("marks", p.marks),
                     optional_field("crop", p.crop), defaulted_field("tag", p.tag));
}

struct Entry {
  std::uint32_t row = 0;
  std::uint32_t col = 0;
  std::string text;
};

JsonResult<void> json_read(JsonIn& in, Entry& e) {
  return read_tuple_record(in, "Entry", required_field("row", e.row), required_field("col", e.col),
                           required_field("text", e.text));
}

// Sheet-like: every element of the list gets its own shared block.
struct Book {
  std::vector<Shared<Crop>> crops;
};

JsonResult<void> json_read(JsonIn& in, Book& b) {
  return read_record(in, "Book", required_field("crops", b.crops));
}

constexpr std::string_view kSchemes[] = {"none", "major", "minor"};

// Nested arrays of any depth, read by recursion as a record holding formula trees would.
JsonResult<void> read_nest(JsonIn& in) {
  return read_list(in, read_nest);
}

std::string nested(std::size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

template <class T>
std::string error_of(std::string_view json) {
  auto r = record_from_text<T>(json);
  return r ? std::string("ok") : r.error();
}

}  // namespace

TEST(RecordRead, ObjectFormSettlesFieldsByPresence) {
  auto p = record_from_text<Pic>(R"({"mime":"image/png"})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->mime, "image/png");
  EXPECT_EQ(p->scale, 1.0f);
  EXPECT_FALSE(p->alt);
  EXPECT_FALSE(p->crop);

  p = record_from_text<Pic>(
      R"({"tag":[1,2,3],"crop":{"top":2,"left":1},"marks":[-5,7],"alt":"x","scale":2,"mime":""})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->scale, 2.0f);
  EXPECT_EQ(p->alt, "x");
  EXPECT_EQ(p->marks, (std::vector<std::int16_t>{-5, 7}));
  ASSERT_TRUE(p->crop);
  EXPECT_EQ(p->crop->left, 1u);
  EXPECT_EQ(p->crop.use_count(), 1u);
  EXPECT_EQ(p->tag, (std::array<std::uint8_t, 3>{1, 2, 3}));

  // Null is none only for optional values.
  p = record_from_text<Pic>(R"({"mime":"a","alt":null,"crop":null})");
  ASSERT_TRUE(p) << p.error();
  EXPECT_FALSE(p->alt);
  EXPECT_FALSE(p->crop);
}

TEST(RecordRead, ObjectFormFailures) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"{}", "missing field `mime` at line 1 column 2"},
      {"{\n  \"alt\": \"x\",\n  \"scale\": 3\n}", "missing field `mime` at line 4 column 1"},
      {"{\"scale\": 3,\n\"alt\": null,\n  \"marks\": []  }",
       "missing field `mime` at line 3 column 16"},
      {R"({"mime":"a","mime":"b"})", "duplicate field `mime` at line 1 column 19"},
      {R"({"mime":"a","alt":"b","alt":5})", "duplicate field `alt` at line 1 column 28"},
      {R"({"mime":null})", "invalid type: null, expected a string at line 1 column 12"},
      {R"({"mime":"a","scale":null})", "invalid type: null, expected f32 at line 1 column 24"},
      {R"({"mime":"a","marks":null})",
       "invalid type: null, expected a sequence at line 1 column 24"},
      {R"({"mime":"a","alt":nul})", "expected ident at line 1 column 22"},
      {R"({"mime":"a","alt":nulL})", "expected ident at line 1 column 22"},
      {R"({"mime":"a","crop":{"left":1}})", "missing field `top` at line 1 column 29"},
      {R"({"mime":"a",})", "trailing comma at line 1 column 13"},
      {R"({"mime":"a" "alt":null})", "expected `,` or `}` at line 1 column 13"},
      {R"({mime:"a"})", "key must be a string at line 1 column 2"},
      {R"({"mime" "a"})", "expected `:` at line 1 column 9"},
      {R"({"mime":"a")", "EOF while parsing an object at line 1 column 11"},
      {R"({"mime":"a)", "EOF while parsing a string at line 1 column 10"},
      {R"({"mime":"a"} x)", "trailing characters at line 1 column 14"},
      {"{\"mime\":\"\xff\"}", "invalid unicode code point at line 1 column 10"},
      {R"({"mime":"\udc00"})", "lone leading surrogate in hex escape at line 1 column 15"},
      {R"({"mime":"\q"})", "invalid escape at line 1 column 11"},
      {"null", "invalid type: null, expected struct Pic at line 1 column 4"},
      {R"("Pic")", "invalid type: string \"Pic\", expected struct Pic at line 1 column 5"},
      {"", "EOF while parsing a value at line 1 column 0"},
  };
  for (const auto& [json, error] : cases) EXPECT_EQ(error_of<Pic>(json), error) << json;
}

TEST(RecordRead, UnknownKeysAreSkippedWithTheirValues) {
  // Within the nesting limit the skipped value may hold anything.
  const std::string deep = R"({"x":)" + nested(120) + R"(,"mime":"a","y":{"k":[1,{"z":null}]}})";
  auto p = record_from_text<Pic>(deep);
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->mime, "a");

  // An unknown key may repeat; it is never a duplicate.
  EXPECT_EQ(error_of<Pic>(R"({"q":1,"mime":"a","q":2})"), "ok");

  // Keys compare exactly, letter case included.
  EXPECT_EQ(error_of<Pic>(R"({"Mime":"a"})"), "missing field `mime` at line 1 column 12");

  // A skipped value is still read for syntax.
  EXPECT_EQ(error_of<Pic>(R"({"q":[1,],"mime":"a"})"), "trailing comma at line 1 column 9");

  // Far deeper than any stack would survive by recursion, and past the nesting limit: a
  // skipped value is passed over with a loop at any depth.
  const std::string hostile = R"({"mime":"a","x":)" + nested(1'000'000) + "}";
  auto r = record_from_text<Pic>(hostile);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->mime, "a");
}

TEST(RecordRead, PositionalForm) {
  auto p = record_from_text<Pic>(R"(["a",2.5,null,[1],{"left":3,"top":4},[7,8,9]])");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->scale, 2.5f);
  EXPECT_FALSE(p->alt);
  EXPECT_EQ(p->crop->left, 3u);

  // The trailing defaulted fields may be left off; an optional value needs its null.
  p = record_from_text<Pic>(R"(["a",2.5,"alt",[],null])");
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->alt, "alt");
  EXPECT_EQ(p->tag, (std::array<std::uint8_t, 3>{}));

  const std::pair<std::string_view, std::string_view> cases[] = {
      {"[]", "invalid length 0, expected struct Pic with 6 elements at line 1 column 2"},
      // The scale has a default, the alt text does not.
      {R"(["a"])", "invalid length 2, expected struct Pic with 6 elements at line 1 column 5"},
      {R"(["a",1])", "invalid length 2, expected struct Pic with 6 elements at line 1 column 7"},
      {R"(["a",1,null,[]])",
       "invalid length 4, expected struct Pic with 6 elements at line 1 column 15"},
      {R"(["a",1,null,[],null,[1,2,3],0])", "trailing characters at line 1 column 29"},
      {R"(["a",1,null,[],null,[1,2,3],])", "trailing comma at line 1 column 29"},
      {R"(["a",1,null,[],null,[1,2,3])", "EOF while parsing a list at line 1 column 27"},
      {R"(["a",1,null,[],null,[1,2]])",
       "invalid length 2, expected an array of length 3 at line 1 column 25"},
      {R"(["a",1,null,[],null,[1,2,3,4]])", "trailing characters at line 1 column 28"},
      {R"([null])", "invalid type: null, expected a string at line 1 column 5"},
  };
  for (const auto& [json, error] : cases) EXPECT_EQ(error_of<Pic>(json), error) << json;
}

TEST(RecordRead, TupleRecordsHaveOnlyThePositionalForm) {
  auto e = record_from_text<Entry>(R"([1,2,"x"])");
  ASSERT_TRUE(e) << e.error();
  EXPECT_EQ(e->text, "x");
  EXPECT_EQ(error_of<Entry>(R"([1,2])"),
            "invalid length 2, expected tuple struct Entry with 3 elements at line 1 column 5");
  EXPECT_EQ(error_of<Entry>(R"({"row":1,"col":2,"text":"x"})"),
            "invalid type: map, expected tuple struct Entry at line 1 column 0");
}

TEST(RecordRead, NumbersKeepToTheirTypes) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"mime":"","marks":[32767,-32768]})", "ok"},
      {R"({"mime":"","marks":[32768]})",
       "invalid value: integer `32768`, expected i16 at line 1 column 25"},
      {R"({"mime":"","marks":[1.5]})",
       "invalid type: floating point `1.5`, expected i16 at line 1 column 23"},
      {R"({"mime":"","marks":[1e2]})",
       "invalid type: floating point `100.0`, expected i16 at line 1 column 23"},
      {R"({"mime":"","marks":["1"]})",
       "invalid type: string \"1\", expected i16 at line 1 column 23"},
      {R"({"mime":"","tag":[0,255,256]})",
       "invalid value: integer `256`, expected u8 at line 1 column 27"},
      {R"({"mime":"","tag":[0,-1,2]})",
       "invalid value: integer `-1`, expected u8 at line 1 column 22"},
      {R"({"mime":"","scale":3.4028234e38})", "ok"},
      // Beyond float's range the value would be an infinity: never stored.
      {R"({"mime":"","scale":1e39})",
       "invalid value: floating point `1e+39`, expected a finite f32 at line 1 column 23"},
      {R"({"mime":"","scale":-1e300})",
       "invalid value: floating point `-1e+300`, expected a finite f32 at line 1 column 25"},
      {R"({"mime":"","scale":1e400})", "number out of range at line 1 column 24"},
      {R"({"mime":"","scale":true})",
       "invalid type: boolean `true`, expected f32 at line 1 column 23"},
      {R"({"mime":"","scale":01})", "invalid number at line 1 column 21"},
  };
  for (const auto& [json, error] : cases) EXPECT_EQ(error_of<Pic>(json), error) << json;
}

TEST(RecordRead, ListsAndSharedRecords) {
  auto b = record_from_text<Book>(R"({"crops":[{"left":1,"top":1},{"left":1,"top":1}]})");
  ASSERT_TRUE(b) << b.error();
  ASSERT_EQ(b->crops.size(), 2u);
  // Identical JSON still gives two blocks of their own.
  EXPECT_FALSE(b->crops[0].same(b->crops[1]));
  EXPECT_EQ(b->crops[0].use_count(), 1u);

  b = record_from_text<Book>(R"({"crops":[]})");
  ASSERT_TRUE(b) << b.error();
  EXPECT_TRUE(b->crops.empty());

  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"({"crops":null})", "invalid type: null, expected a sequence at line 1 column 13"},
      {R"({"crops":{}})", "invalid type: map, expected a sequence at line 1 column 9"},
      {R"({"crops":[{"left":1,"top":1},]})", "trailing comma at line 1 column 30"},
      {R"({"crops":[{"left":1,"top":1} {}]})", "expected `,` or `]` at line 1 column 30"},
      {R"({"crops":[{"left":1,"top":1},{"left":1,"top":1},{"left":1}]})",
       "missing field `top` at line 1 column 58"},
      {R"({"crops":[null]})", "invalid type: null, expected struct Crop at line 1 column 14"},
      {R"({"crops":[)", "EOF while parsing a list at line 1 column 10"},
  };
  for (const auto& [json, error] : cases) EXPECT_EQ(error_of<Book>(json), error) << json;
}

TEST(RecordRead, NestingLimit) {
  auto nest = [](std::size_t depth) {
    const std::string text = nested(depth);
    auto r = read_record_text(text, read_nest);
    return r ? std::string("ok") : r.error();
  };
  EXPECT_EQ(nest(127), "ok");
  EXPECT_EQ(nest(128), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(nest(100'000), "recursion limit exceeded at line 1 column 128");

  // The record's own object is the first level.
  auto in_record = [](std::size_t depth) {
    const std::string text = R"({"tree":)" + nested(depth) + "}";
    auto r = read_record_text(text, [](JsonIn& in) {
      return read_record(in, "Holder", field_with("tree", Presence::Required, read_nest));
    });
    return r ? std::string("ok") : r.error();
  };
  EXPECT_EQ(in_record(126), "ok");
  EXPECT_EQ(in_record(127), "recursion limit exceeded at line 1 column 135");

  // A record that carries formula trees reads its text with a raised limit.
  EXPECT_TRUE(read_record_text(nested(1000), read_nest, 1000));
  auto over = read_record_text(nested(1001), read_nest, 1000);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "recursion limit exceeded at line 1 column 1001");
}

TEST(RecordRead, EnumerationsByVariantName) {
  auto scheme = [](std::string_view json) -> std::string {
    std::size_t index = 99;
    auto r = read_record_text(json, [&](JsonIn& in) -> JsonResult<void> {
      auto i = read_unit_variant(in, kSchemes);
      if (!i) return std::unexpected(i.error());
      index = *i;
      return {};
    });
    return r ? std::to_string(index) : r.error();
  };
  const std::pair<std::string_view, std::string_view> cases[] = {
      {R"("minor")", "2"},
      {R"( {"minor" : null} )", "2"},
      {R"("none")", "0"},
      {R"({"minor":1})", "invalid type: integer `1`, expected unit at line 1 column 10"},
      {R"({"minor":null,"major":null})", "expected value at line 1 column 23"},
      {R"({})", "expected value at line 1 column 2"},
      {"3", "expected value at line 1 column 1"},
      {"null", "expected value at line 1 column 1"},
      {"[\"minor\"]", "expected value at line 1 column 1"},
      {R"("Minor")",
       "unknown variant `Minor`, expected one of `none`, `major`, `minor` at line 1 column 7"},
      {R"({"Minor":null})",
       "unknown variant `Minor`, expected one of `none`, `major`, `minor` at line 1 column 9"},
  };
  for (const auto& [json, want] : cases) EXPECT_EQ(scheme(json), want) << json;

  // A parsed document is judged as a map first.
  auto tree = [](const char* json) -> std::string {
    auto r = tabrix::core::json_from_tree(
        nlohmann::json::parse(json), [](JsonIn& in) { return read_unit_variant(in, kSchemes); });
    return r ? std::to_string(*r) : r.error();
  };
  EXPECT_EQ(tree(R"({"minor":null})"), "2");
  EXPECT_EQ(tree(R"({"major":null,"minor":null})"),
            "invalid value: map, expected map with a single key");
  EXPECT_EQ(tree("{}"), "invalid value: map, expected map with a single key");
  EXPECT_EQ(tree("5"), "invalid type: integer `5`, expected string or map");
  EXPECT_EQ(tree(R"({"minor":1})"), "invalid type: integer `1`, expected unit");

  // Two and one names are listed without "one of"; no names at all is said so.
  constexpr std::string_view two[] = {"a", "b"};
  constexpr std::string_view one[] = {"a"};
  auto unknown = [](std::span<const std::string_view> names) {
    auto r = read_record_text(R"("z")", [&](JsonIn& in) -> JsonResult<void> {
      auto i = read_unit_variant(in, names);
      if (!i) return std::unexpected(i.error());
      return {};
    });
    return r ? std::string("ok") : r.error();
  };
  EXPECT_EQ(unknown(two), "unknown variant `z`, expected `a` or `b` at line 1 column 3");
  EXPECT_EQ(unknown(one), "unknown variant `z`, expected `a` at line 1 column 3");
  EXPECT_EQ(unknown({}), "unknown variant `z`, there are no variants at line 1 column 3");
}

TEST(RecordRead, VariantContentAfterTheName) {
  // A variant with content: {"Pair":[1,2]}; "Pair" alone lacks its content.
  constexpr std::string_view names[] = {"Unit", "Pair"};
  auto read = [&](JsonIn& in) -> JsonResult<std::string> {
    std::string out;
    auto r = read_variant(in, names, [&](std::size_t index, JsonIn* content) -> JsonResult<void> {
      if (index == 0) {
        out = "Unit";
        return content ? tabrix::core::read_json_null(*content, "unit") : JsonResult<void>{};
      }
      if (!content)
        return std::unexpected(
            tabrix::core::json_invalid_type("unit variant", "tuple variant Pair"));
      std::array<std::int32_t, 2> pair{};
      if (auto p = read_into(*content, pair); !p) return p;
      out = "Pair " + std::to_string(pair[0]) + " " + std::to_string(pair[1]);
      return {};
    });
    if (!r) return std::unexpected(r.error());
    return out;
  };
  auto text = [&](std::string_view json) {
    std::string out;
    auto r = read_record_text(json, [&](JsonIn& in) -> JsonResult<void> {
      auto v = read(in);
      if (!v) return std::unexpected(v.error());
      out = *v;
      return {};
    });
    return r ? out : r.error();
  };
  EXPECT_EQ(text(R"({"Pair":[3,-4]})"), "Pair 3 -4");
  EXPECT_EQ(text(R"("Unit")"), "Unit");
  EXPECT_EQ(text(R"("Pair")"),
            "invalid type: unit variant, expected tuple variant Pair at line 1 column 6");
  auto tree = tabrix::core::json_from_tree(nlohmann::json::parse(R"({"Pair":[5,6]})"), read);
  ASSERT_TRUE(tree) << tree.error();
  EXPECT_EQ(*tree, "Pair 5 6");
}

TEST(RecordRead, BufferedValuesFollowTheSameRules) {
  const std::string text = R"({"alt":null,"mime":"m","extra":[1,2]})";
  auto cap = tabrix::core::json_from_text(text, [](JsonIn& in) { return in.capture_value(); });
  ASSERT_TRUE(cap) << cap.error();
  Pic p;
  auto r = tabrix::core::read_json_buffered(*cap, [&](JsonIn& in) { return read_into(in, p); });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(p.mime, "m");

  auto missing =
      tabrix::core::json_from_text(R"({"alt":"x"})", [](JsonIn& in) { return in.capture_value(); });
  ASSERT_TRUE(missing);
  Pic q;
  r = tabrix::core::read_json_buffered(*missing, [&](JsonIn& in) { return read_into(in, q); });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "missing field `mime`");
}

TEST(RecordRead, RangesAreCheckedAgainstTheGrid) {
  using tabrix::core::RangeRef;
  const std::pair<std::string_view, bool> cases[] = {
      {R"({"start":{"row":0,"col":0},"end":{"row":1048575,"col":16383}})", true},
      {R"({"start":{"row":4,"col":2},"end":{"row":4,"col":2}})", true},
      {R"({"start":{"row":0,"col":0},"end":{"row":1048576,"col":0}})", false},
      {R"({"start":{"row":0,"col":3},"end":{"row":0,"col":2}})", false},
      {R"({"start":{"row":5,"col":0},"end":{"row":4,"col":0}})", false},
  };
  for (const auto& [json, ok] : cases) {
    auto r = record_from_text<RangeRef>(json);
    EXPECT_EQ(r.has_value(), ok) << json;
    if (!r) {
      EXPECT_TRUE(r.error().starts_with(
          "Invalid range: corners must be ordered and within the worksheet at line 1"))
          << r.error();
    }
  }
}

TEST(RecordRead, ParsedTreesReadWithTheSamePresenceRules) {
  auto p = record_from_tree<Pic>(nlohmann::json::parse(R"({"mime":"x","alt":null,"z":[[[]]]})"));
  ASSERT_TRUE(p) << p.error();
  EXPECT_EQ(p->mime, "x");
  auto missing = record_from_tree<Pic>(nlohmann::json::parse(R"({"alt":"x"})"));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "missing field `mime`");
  auto too_many = record_from_tree<Pic>(nlohmann::json::parse(R"(["a",1,null,[],null,[1,2,3],0])"));
  ASSERT_FALSE(too_many);
  EXPECT_EQ(too_many.error(), "invalid length 7, expected fewer elements in array");
  // A program-built tree can hold bytes no JSON text can.
  nlohmann::json bad = {{"mime", std::string("\xc3")}};
  auto r = record_from_tree<Pic>(bad);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "invalid UTF-8 in string");
}
