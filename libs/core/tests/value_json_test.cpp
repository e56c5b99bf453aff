#include "tabrix/core/value_json.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

using namespace tabrix::core;
using Json = nlohmann::json;

namespace {

Value arr(std::size_t rows, std::size_t cols, std::vector<Value> data) {
  return Value::array(*Array::make(rows, cols, std::move(data)));
}

// Bitwise sameness for numbers (so that -0 and 0 differ), otherwise exact equality.
bool same(const Value& a, const Value& b) {
  if (a.kind() != b.kind()) return false;
  if (a.is_number()) {
    const double x = a.as_number(), y = b.as_number();
    return std::memcmp(&x, &y, sizeof x) == 0;
  }
  if (a.is_array()) {
    const Array& p = a.as_array();
    const Array& q = b.as_array();
    if (p.rows() != q.rows() || p.cols() != q.cols()) return false;
    for (std::size_t i = 0; i < p.data().size(); ++i)
      if (!same(p.data()[i], q.data()[i])) return false;
    return true;
  }
  return a == b;
}

std::string show(const JsonResult<Value>& r) {
  return r ? value_to_json(*r) : "error: " + r.error();
}

// Reads `text` as a value through the three inputs.
struct Outcomes {
  std::string text, tree, buffered;
};

Outcomes read_three(std::string_view text) {
  Outcomes o;
  o.text = show(value_from_json(text));
  o.tree = show(value_from_json_tree(Json::parse(text)));
  // The capture borrows from `text`; it is read after the text reading has ended.
  auto cap = json_from_text(text, [](JsonIn& in) { return in.capture_value(); });
  o.buffered = cap ? show(json_from_buffered(*cap, read_value)) : "capture failed: " + cap.error();
  return o;
}

}  // namespace

// ---------------------------------------------------------------------------------------

TEST(ValueJsonWrite, CompactFormOfEachKind) {
  const std::pair<Value, const char*> cases[] = {
      {Value(), R"({"t":"Empty"})"},
      {Value::number(1), R"({"t":"Number","v":1.0})"},
      {Value::number(-0.5), R"({"t":"Number","v":-0.5})"},
      {Value::number(-0.0), R"({"t":"Number","v":-0.0})"},
      {Value::number(1e16), R"({"t":"Number","v":1e+16})"},
      {Value::number(1.5e-7), R"({"t":"Number","v":1.5e-7})"},
      {Value::text("say \"hi\"\nnaïve"),
       "{\"t\":\"Text\",\"v\":\"say \\\"hi\\\"\\nna\xC3\xAFve\"}"},
      {Value::boolean(true), R"({"t":"Bool","v":true})"},
      {Value::error(CellError::NA), R"({"t":"Error","v":"NA"})"},
      {Value::error(CellError::Div0), R"({"t":"Error","v":"Div0"})"},
      {Value::error(CellError::GettingData), R"({"t":"Error","v":"GettingData"})"},
      {arr(2, 1, {Value::number(1), Value::text("x")}),
       R"({"t":"Array","v":{"rows":2,"cols":1,"data":[{"t":"Number","v":1.0},{"t":"Text","v":"x"}]}})"},
      {arr(1, 1, {arr(1, 1, {Value()})}),
       R"({"t":"Array","v":{"rows":1,"cols":1,"data":[{"t":"Array","v":{"rows":1,"cols":1,"data":[{"t":"Empty"}]}}]}})"},
  };
  for (const auto& [v, json] : cases) EXPECT_EQ(value_to_json(v), json);
}

TEST(ValueJsonWrite, NonFiniteNumberIsWrittenAsNumErrorNeverNull) {
  for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    const Value v = Value::number(x);
    EXPECT_EQ(value_to_json(v), R"({"t":"Error","v":"Num"})");
    Json tree;
    value_to_json_tree(v, tree);
    EXPECT_EQ(tree.dump(), R"({"t":"Error","v":"Num"})");
    // Also inside an array, where one bad element must not spoil the rest.
    EXPECT_EQ(value_to_json(arr(1, 2, {Value::number(x), Value::number(2)})),
              R"({"t":"Array","v":{"rows":1,"cols":2,"data":[{"t":"Error","v":"Num"},)"
              R"({"t":"Number","v":2.0}]}})");
  }
}

TEST(ValueJsonWrite, PrettyFormFollowsTheDocument) {
  EXPECT_EQ(value_to_json(arr(1, 1, {Value::boolean(false)}), JsonStyle::Pretty),
            "{\n"
            "  \"t\": \"Array\",\n"
            "  \"v\": {\n"
            "    \"rows\": 1,\n"
            "    \"cols\": 1,\n"
            "    \"data\": [\n"
            "      {\n"
            "        \"t\": \"Bool\",\n"
            "        \"v\": false\n"
            "      }\n"
            "    ]\n"
            "  }\n"
            "}");
}

TEST(ValueJsonWrite, EveryErrorKindByItsName) {
  const char* names[] = {"Null",        "Div0",  "Value", "Ref",     "Name",    "Num", "NA",
                         "GettingData", "Spill", "Calc",  "Connect", "Blocked", "Circ"};
  for (std::size_t i = 0; i < kCellErrorCount; ++i) {
    EXPECT_EQ(to_json_text(CellError(i)), std::string("\"") + names[i] + "\"");
    auto back = json_from_text(to_json_text(CellError(i)), read_cell_error);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, CellError(i));
  }
}

TEST(ValueJsonWrite, TreeFormSortsArrayKeys) {
  Json tree;
  value_to_json_tree(arr(1, 1, {Value::number(2)}), tree);
  EXPECT_EQ(tree.dump(),
            R"({"t":"Array","v":{"cols":1,"data":[{"t":"Number","v":2.0}],"rows":1}})");
}

// ---------------------------------------------------------------------------------------

TEST(ValueJsonRoundTrip, WrittenValuesReadBackIdentically) {
  const std::vector<Value> values = {
      Value(),
      Value::number(0),
      Value::number(-0.0),
      Value::number(0.1),
      Value::number(5e-324),
      Value::number(1e300),
      Value::number(-1.7976931348623157e308),
      Value::number(123456789.125),
      Value::number(1e16),
      Value::number(9.99e-6),
      Value::text(""),
      Value::text("tab\there \"quoted\" back\\slash \x01\x1f\x7f"),
      Value::text("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80 \xE4\xB8\xAD\xE6\x96\x87"),
      Value::text(std::string("nul\0inside", 10)),
      Value::boolean(false),
      Value::error(CellError::Circ),
      arr(2, 2, {Value::number(1), Value::text("a"), Value(), Value::error(CellError::Ref)}),
      arr(1, 2,
          {arr(1, 1, {Value::number(-0.0)}), arr(2, 1, {Value::text("\n"), Value::boolean(true)})}),
  };
  for (const Value& v : values) {
    for (JsonStyle style : {JsonStyle::Compact, JsonStyle::Pretty}) {
      const std::string text = value_to_json(v, style);
      auto back = value_from_json(text);
      ASSERT_TRUE(back) << text << ": " << back.error();
      EXPECT_TRUE(same(*back, v)) << text;
    }
    Json tree;
    value_to_json_tree(v, tree);
    auto from_tree = value_from_json_tree(tree);
    ASSERT_TRUE(from_tree) << from_tree.error();
    EXPECT_TRUE(same(*from_tree, v)) << tree.dump();
    // A tree written as text through the writer reads back the same way.
    std::string tree_text;
    JsonWriter w(tree_text);
    json_write_tree(w, tree);
    ASSERT_TRUE(w.finish());
    auto from_tree_text = value_from_json(tree_text);
    ASSERT_TRUE(from_tree_text) << tree_text;
    EXPECT_TRUE(same(*from_tree_text, v)) << tree_text;
  }
}

TEST(ValueJsonRoundTrip, ListsOfValues) {
  std::string text;
  JsonWriter w(text);
  json_write(w, std::vector<Value>{Value::number(1), Value::text("b"), Value()});
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(text, R"([{"t":"Number","v":1.0},{"t":"Text","v":"b"},{"t":"Empty"}])");
  auto back = json_from_text(text, read_values);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->size(), 3u);
  EXPECT_EQ((*back)[1], Value::text("b"));
  auto bad = json_from_text(R"([{"t":"Empty"},{"t":"Bool","v":1},{"t":"x"}])", read_values);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "invalid type: integer `1`, expected a boolean at line 1 column 32");
}

// ---------------------------------------------------------------------------------------

TEST(ValueJsonRead, AcceptedFormsReadAlikeOnAllInputs) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"t":"Number","v":1})", R"({"t":"Number","v":1.0})"},
      {R"({"v":1,"t":"Number"})", R"({"t":"Number","v":1.0})"},
      {R"(["Number",1])", R"({"t":"Number","v":1.0})"},
      {R"({"t":"Number","v":-2.5e-3})", R"({"t":"Number","v":-0.0025})"},
      {R"({"t":"Number","v":18446744073709551615})",
       R"({"t":"Number","v":1.8446744073709552e+19})"},
      {R"({"t":"Empty"})", R"({"t":"Empty"})"},
      {R"({"t":"Empty","v":null})", R"({"t":"Empty"})"},
      {R"(["Empty",null])", R"({"t":"Empty"})"},
      {R"({"x":1,"t":"Bool","w":[1,2],"v":true,"y":{}})", R"({"t":"Bool","v":true})"},
      {R"({"t":{"Number":null},"v":2})", R"({"t":"Number","v":2.0})"},
      {R"({"v":{"NA":null},"t":{"Error":null}})", R"({"t":"Error","v":"NA"})"},
      {R"({"t":"Error","v":"Div0"})", R"({"t":"Error","v":"Div0"})"},
      {R"({"t":"Error","v":{"NA":null}})", R"({"t":"Error","v":"NA"})"},
      {R"({"t":"Text","v":"caf\u00e9"})", "{\"t\":\"Text\",\"v\":\"caf\xC3\xA9\"}"},
      {R"({"t":"Array","v":{"rows":1,"cols":2,"data":[{"t":"Number","v":1},{"t":"Empty"}]}})",
       R"({"t":"Array","v":{"rows":1,"cols":2,"data":[{"t":"Number","v":1.0},{"t":"Empty"}]}})"},
      {R"({"t":"Array","v":[1,2,[{"t":"Number","v":1},{"t":"Empty"}]]})",
       R"({"t":"Array","v":{"rows":1,"cols":2,"data":[{"t":"Number","v":1.0},{"t":"Empty"}]}})"},
      {R"({"t":"Array","v":{"data":[["Bool",false]],"x":null,"cols":1,"rows":1}})",
       R"({"t":"Array","v":{"rows":1,"cols":1,"data":[{"t":"Bool","v":false}]}})"},
      {R"({"v":{"rows":1,"cols":1,"data":[{"v":"x","t":"Text"}]},"t":"Array"})",
       R"({"t":"Array","v":{"rows":1,"cols":1,"data":[{"t":"Text","v":"x"}]}})"},
  };
  for (auto [text, want] : cases) {
    const Outcomes o = read_three(text);
    EXPECT_EQ(o.text, want) << text;
    EXPECT_EQ(o.tree, want) << text;
    EXPECT_EQ(o.buffered, want) << text;
  }
}

TEST(ValueJsonRead, RefusalsAreWordedAlikeOnAllInputs) {
  const std::string variants =
      "expected one of `Empty`, `Number`, `Text`, `Bool`, `Error`, `Array`";
  const std::string errors =
      "expected one of `Null`, `Div0`, `Value`, `Ref`, `Name`, `Num`, `NA`, `GettingData`, "
      "`Spill`, `Calc`, `Connect`, `Blocked`, `Circ`";
  const std::pair<std::string, std::string> cases[] = {
      {R"({})", "missing field `t`"},
      {R"({"v":"x"})", "missing field `t`"},
      {R"({"t":"Text"})", "missing field `v`"},
      {R"({"t":"Text","x":1})", "missing field `v`"},
      {R"(["Empty"])", "invalid length 1, expected adjacently tagged enum Value"},
      {R"([])", "invalid length 0, expected adjacently tagged enum Value"},
      {R"({"t":"Empty","v":0})", "invalid type: integer `0`, expected unit variant Value::Empty"},
      {R"({"t":"number","v":1})", "unknown variant `number`, " + variants},
      {R"(["number",1])", "unknown variant `number`, " + variants},
      {R"([{"Number":null},1])", "invalid type: map, expected variant identifier"},
      {R"([1,1])", "invalid type: integer `1`, expected variant identifier"},
      {R"({"t":"Number","v":null})", "invalid type: null, expected f64"},
      {R"({"t":"Number","v":"1"})", "invalid type: string \"1\", expected f64"},
      {R"({"t":"Text","v":1})", "invalid type: integer `1`, expected a string"},
      {R"({"t":"Bool","v":"true"})", "invalid type: string \"true\", expected a boolean"},
      {R"({"t":"Error","v":"#DIV/0!"})", "unknown variant `#DIV/0!`, " + errors},
      {R"({"t":"Error","v":"div0"})", "unknown variant `div0`, " + errors},
      {R"({"t":"Error","v":{"NA":0}})", "invalid type: integer `0`, expected unit"},
      {R"(null)", "invalid type: null, expected adjacently tagged enum Value"},
      {R"(1.5)", "invalid type: floating point `1.5`, expected adjacently tagged enum Value"},
      {R"("Empty")", "invalid type: string \"Empty\", expected adjacently tagged enum Value"},
      {R"({"t":"Array","v":{"rows":0,"cols":0,"data":[]}})",
       "Invalid array: dimensions must match the stored values"},
      {R"({"t":"Array","v":{"rows":2,"cols":2,"data":[["Empty",null],["Empty",null],["Empty",null]]}})",
       "Invalid array: dimensions must match the stored values"},
      {R"({"t":"Array","v":{"rows":4294967296,"cols":4294967296,"data":[]}})",
       "Invalid array: dimensions must match the stored values"},
      {R"({"t":"Array","v":{"cols":1}})", "missing field `rows`"},
      {R"({"t":"Array","v":{"rows":1,"cols":1}})", "missing field `data`"},
      {R"({"t":"Array","v":{"rows":-1,"cols":1,"data":[]}})",
       "invalid value: integer `-1`, expected usize"},
      {R"({"t":"Array","v":{"rows":2.0,"cols":1,"data":[]}})",
       "invalid type: floating point `2.0`, expected usize"},
      {R"({"t":"Array","v":{"rows":1,"cols":1,"data":{}}})",
       "invalid type: map, expected a sequence"},
      {R"({"t":"Array","v":[1,1]})",
       "invalid length 2, expected struct ArrayFields with 3 elements"},
      {R"({"t":"Array","v":"x"})", "invalid type: string \"x\", expected struct ArrayFields"},
      // An element's own error comes before the dimension check.
      {R"({"t":"Array","v":{"rows":5,"cols":5,"data":[{"t":"Bool"}]}})", "missing field `v`"},
  };
  for (const auto& [text, error] : cases) {
    const Outcomes o = read_three(text);
    EXPECT_EQ(o.tree, "error: " + error) << text;
    EXPECT_EQ(o.buffered, "error: " + error) << text;
    EXPECT_EQ(o.text.substr(0, error.size() + 7), "error: " + error) << text;
    EXPECT_NE(o.text.find(" at line 1 column "), std::string::npos) << text;
  }
}

TEST(ValueJsonRead, WhereTheInputsDiffer) {
  struct Case {
    const char* text;
    const char* text_result;
    const char* tree_result;
    const char* buffered_result;
  };
  const Case cases[] = {
      {R"({"t":"Bool","v":true,"t":"Bool"})", "error: duplicate field `t` at line 1 column 25",
       R"({"t":"Bool","v":true})", "error: duplicate field `t`"},
      {R"({"v":true,"t":"Bool","v":false})", "error: duplicate field `v` at line 1 column 25",
       R"({"t":"Bool","v":false})", "error: duplicate field `v`"},
      {R"({"v":1,"v":2,"t":"Number"})", "error: duplicate field `v` at line 1 column 11",
       R"({"t":"Number","v":2.0})", "error: duplicate field `v`"},
      {R"({"t":"Number","t":"Number","v":1})", "error: duplicate field `t` at line 1 column 18",
       R"({"t":"Number","v":1.0})", "error: duplicate field `t`"},
      {R"(["Number",1,2])", "error: trailing characters at line 1 column 13",
       "error: invalid length 3, expected fewer elements in array",
       "error: invalid length 3, expected 2 elements in sequence"},
      {R"({"t":"Array","v":[1,1,[["Empty",null]],0]})",
       "error: trailing characters at line 1 column 40",
       "error: invalid length 4, expected fewer elements in array",
       "error: invalid length 4, expected 3 elements in sequence"},
      {R"({"t":{},"v":1})", "error: expected value at line 1 column 8",
       "error: invalid value: map, expected map with a single key",
       "error: invalid value: map, expected map with a single key"},
      {R"({"t":{"Number":null,"Text":null},"v":1})", "error: expected value at line 1 column 28",
       "error: invalid value: map, expected map with a single key",
       "error: invalid value: map, expected map with a single key"},
      {R"({"t":5,"v":1})", "error: expected value at line 1 column 6",
       "error: invalid type: integer `5`, expected string or map",
       "error: invalid type: integer `5`, expected string or map"},
      {R"({"t":"Error","v":["NA"]})", "error: expected value at line 1 column 18",
       "error: invalid type: sequence, expected string or map",
       "error: invalid type: sequence, expected string or map"},
  };
  for (const auto& c : cases) {
    const Outcomes o = read_three(c.text);
    EXPECT_EQ(o.text, c.text_result) << c.text;
    EXPECT_EQ(o.tree, c.tree_result) << c.text;
    EXPECT_EQ(o.buffered, c.buffered_result) << c.text;
  }
  // Text input alone sees a trailing comma.
  EXPECT_EQ(show(value_from_json(R"(["Number",1,])")), "error: trailing comma at line 1 column 13");
}

TEST(ValueJsonRead, ContentBeforeTagIsJudgedOnlyOnceTheTagIsKnown) {
  // The captured content fails as the tag's content would, with the place where the text
  // reading stopped.
  EXPECT_EQ(show(value_from_json(R"({"v":"x","t":"Number"})")),
            "error: invalid type: string \"x\", expected f64 at line 1 column 21");
  EXPECT_EQ(
      show(value_from_json(R"({"v":[1,2,3],"t":"Empty"})")),
      "error: invalid type: sequence, expected unit variant Value::Empty at line 1 column 24");
  EXPECT_EQ(
      show(value_from_json(R"({"v":[1,2],"t":"Array"})")),
      "error: invalid length 2, expected struct ArrayFields with 3 elements at line 1 column 22");
}

TEST(ValueJsonRead, NestedArraysStopAtTheDepthLimit) {
  auto nested = [](int levels) {
    Value v = Value::number(1);
    for (int i = 0; i < levels; ++i) v = arr(1, 1, {v});
    return v;
  };
  // Each array costs three levels and the innermost value one more: 42 arrays fit in 127.
  const std::string ok = value_to_json(nested(42));
  auto back = value_from_json(ok);
  ASSERT_TRUE(back) << back.error();
  EXPECT_TRUE(same(*back, nested(42)));
  auto too_deep = value_from_json(value_to_json(nested(43)));
  ASSERT_FALSE(too_deep);
  EXPECT_EQ(too_deep.error().substr(0, 24), "recursion limit exceeded");
  Json tree;
  value_to_json_tree(nested(43), tree);
  EXPECT_EQ(show(value_from_json_tree(tree)), "error: recursion limit exceeded");
}

TEST(ValueJsonRead, TextThatIsNotUtf8NeverBecomesAValue) {
  const std::pair<std::string, const char*> cases[] = {
      {"{\"t\":\"Text\",\"v\":\"a\xFF\"}", "invalid unicode code point at line 1 column 19"},
      {"{\"t\":\"Text\",\"v\":\"\xED\xB0\x80\"}", "invalid unicode code point at line 1 column 18"},
      {"{\"t\":\"Text\",\"v\":\"\\udc00x\"}",
       "lone leading surrogate in hex escape at line 1 column 23"},
      {"{\"v\":\"\xC0\x80\",\"t\":\"Text\"}", "invalid unicode code point at line 1 column 7"},
      {"[\"Text\",\"ok\xF8\"]", "invalid unicode code point at line 1 column 12"},
  };
  for (const auto& [text, error] : cases)
    EXPECT_EQ(show(value_from_json(text)), std::string("error: ") + error);
  Json tree = {{"t", "Text"}, {"v", std::string("bad\xFF")}};
  EXPECT_EQ(show(value_from_json_tree(tree)), "error: invalid UTF-8 in string");
}

TEST(ValueJsonRead, ValuesInsideOtherRecords) {
  // How a record holding a value and a list of values reads through the shared helpers.
  struct Request {
    std::string function;
    std::vector<Value> arguments;
    Value result;
  };
  auto read_request = [](JsonIn& in) -> JsonResult<Request> {
    Request r;
    auto s = read_json_struct(in, "Request", json_field("function", r.function),
                              json_field("arguments", r.arguments),
                              json_optional_field("result", r.result));
    if (!s) return std::unexpected(s.error());
    return r;
  };
  auto r = json_from_text(
      R"({"arguments":[{"t":"Number","v":1},["Text","a"]],"function":"RTD","extra":[{}]})",
      read_request);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->function, "RTD");
  ASSERT_EQ(r->arguments.size(), 2u);
  EXPECT_EQ(r->arguments[1], Value::text("a"));
  EXPECT_TRUE(r->result.is_empty());
  auto bad = json_from_text(R"({"function":"RTD","arguments":[{"t":"Bool"}]})", read_request);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "missing field `v` at line 1 column 43");
}
