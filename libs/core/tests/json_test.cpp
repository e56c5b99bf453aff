#include "tabrix/core/json.hpp"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>
#include <random>
#include <string>
#include <vector>

#include "small_stack.hpp"

using namespace tabrix::core;
using tabrix::test_support::on_small_stack;
using Json = nlohmann::json;

namespace {

std::string number_text(double x) {
  char buf[32];
  return std::string(buf, json_number_text(x, buf));
}

// Reads `text` whole into a document tree; the error text on failure.
std::string parse_error(std::string_view text) {
  Json tree;
  auto r = parse_json_tree(text, tree);
  return r ? std::string("ok") : r.error();
}

// A small record used to exercise the record reader.
struct Rec {
  std::uint32_t a = 0;
  std::string b;
  std::optional<bool> c;
  double d = -1;  // optional: keeps its value when absent
};

JsonResult<void> json_read(JsonIn& in, Rec& r) {
  return read_json_struct(in, "Rec", json_field("a", r.a), json_field("b", r.b),
                          json_field("c", r.c), json_optional_field("d", r.d));
}

// The outcome of one reader on the three inputs: text, tree (parsed beforehand) and
// buffered (captured from text, then read again).
struct Outcomes {
  std::string text, tree, buffered;
};

template <class F>
Outcomes read_three(std::string_view text, F read) {
  auto show = [](const JsonResult<std::string>& r) { return r ? *r : "error: " + r.error(); };
  Outcomes o;
  o.text = show(json_from_text(text, read));
  o.tree = show(json_from_tree(Json::parse(text), read));
  // The capture borrows from `text`; it is read after the text reading has ended.
  auto cap = json_from_text(text, [](JsonIn& in) { return in.capture_value(); });
  o.buffered = cap ? show(json_from_buffered(*cap, read)) : "capture failed: " + cap.error();
  return o;
}

std::string nested(std::size_t levels, std::string_view open, std::string_view close) {
  std::string s;
  s.reserve(levels * (open.size() + close.size()));
  for (std::size_t i = 0; i < levels; ++i) s += open;
  for (std::size_t i = 0; i < levels; ++i) s += close;
  return s;
}

JsonResult<std::string> read_rec_text(JsonIn& in) {
  Rec r;
  if (auto s = json_read(in, r); !s) return std::unexpected(s.error());
  std::string out = std::to_string(r.a) + "|" + r.b + "|" +
                    (r.c ? (*r.c ? "true" : "false") : "none") + "|" + number_text(r.d);
  return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------

TEST(JsonNumberText, PlainFromExponentMinus5To15ElseExponentForm) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0.0"},
      {-0.0, "-0.0"},
      {1.0, "1.0"},
      {-0.5, "-0.5"},
      {2.5, "2.5"},
      {0.1, "0.1"},
      {123.456, "123.456"},
      {1e15, "1000000000000000.0"},
      {9007199254740993.0, "9007199254740992.0"},
      {1e16, "1e+16"},
      {1.5e16, "1.5e+16"},
      {1e-5, "0.00001"},
      {1.234e-5, "0.00001234"},
      {9.99e-6, "9.99e-6"},
      {1.5e-7, "1.5e-7"},
      {2.5e100, "2.5e+100"},
      {1e300, "1e+300"},
      {5e-324, "5e-324"},
      {-1.7976931348623157e308, "-1.7976931348623157e+308"},
      {0.30000000000000004, "0.30000000000000004"},
  };
  for (auto [x, text] : cases) EXPECT_EQ(number_text(x), text) << x;
}

TEST(JsonNumberText, EveryDoubleReadsBackExactly) {
  std::mt19937_64 rng(12345);
  for (int i = 0; i < 200000; ++i) {
    std::uint64_t bits = rng();
    double x;
    std::memcpy(&x, &bits, sizeof x);
    if (!std::isfinite(x)) continue;
    const std::string t = number_text(x);
    double back = 0;
    auto r = std::from_chars(t.data(), t.data() + t.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << t;
    ASSERT_EQ(std::memcmp(&back, &x, sizeof x), 0) << t;
  }
}

// ---------------------------------------------------------------------------------------

TEST(JsonWriter, CompactAndPrettyForms) {
  auto write = [](JsonWriter& w) {
    w.begin_object();
    w.field("a", 1);
    w.key("b");
    w.begin_array();
    w.integer(1);
    w.number(2);
    w.end_array();
    w.key("c");
    w.begin_object();
    w.end_object();
    w.key("d");
    w.begin_array();
    w.end_array();
    w.field("e", std::optional<int>());
    w.field("f", std::vector<bool>{true, false});
    w.end_object();
  };
  std::string compact, pretty;
  {
    JsonWriter w(compact);
    write(w);
    EXPECT_TRUE(w.finish());
  }
  {
    JsonWriter w(pretty, JsonStyle::Pretty);
    write(w);
    EXPECT_TRUE(w.finish());
  }
  EXPECT_EQ(compact, R"({"a":1,"b":[1,2.0],"c":{},"d":[],"e":null,"f":[true,false]})");
  EXPECT_EQ(pretty,
            "{\n"
            "  \"a\": 1,\n"
            "  \"b\": [\n"
            "    1,\n"
            "    2.0\n"
            "  ],\n"
            "  \"c\": {},\n"
            "  \"d\": [],\n"
            "  \"e\": null,\n"
            "  \"f\": [\n"
            "    true,\n"
            "    false\n"
            "  ]\n"
            "}");
}

TEST(JsonWriter, StringEscapes) {
  const std::pair<std::string, const char*> cases[] = {
      {"plain", R"("plain")"},
      {"q\"b\\s/", R"("q\"b\\s/")"},
      {"\b\t\n\f\r", R"("\b\t\n\f\r")"},
      {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
      {"\x0b\x1b", R"("\u000b\u001b")"},
      {"\x7f", "\"\x7f\""},
      {"caf\xC3\xA9 \xF0\x9F\x98\x80", "\"caf\xC3\xA9 \xF0\x9F\x98\x80\""},
  };
  for (const auto& [text, json] : cases) {
    std::string out;
    JsonWriter w(out);
    w.string(text);
    EXPECT_TRUE(w.finish());
    EXPECT_EQ(out, json);
  }
}

TEST(JsonWriter, EmptyViewsWithoutStorage) {
  // A default view holds a null pointer; writing it must not hand that to memcpy.
  std::string out;
  JsonWriter w(out);
  w.begin_object();
  w.key(std::string_view());
  w.string(std::string_view());
  w.end_object();
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(out, R"({"":""})");
}

TEST(JsonWriter, RefusesWhatHasNoFaithfulForm) {
  for (double x : {std::nan(""), HUGE_VAL, -HUGE_VAL}) {
    std::string out;
    JsonWriter w(out);
    w.begin_array();
    w.number(x);
    w.end_array();
    auto r = w.finish();
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "cannot write a non-finite number");
    EXPECT_EQ(out.find("null"), std::string::npos);
  }
  std::string out;
  JsonWriter w(out);
  w.string("ab\xFF");
  auto r = w.finish();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "cannot write text that is not valid UTF-8");
}

TEST(JsonWriter, SinkGetsTheSameTextAndItsFailureStopsTheWriter) {
  std::string direct;
  {
    JsonWriter w(direct);
    w.begin_array();
    for (int i = 0; i < 20000; ++i) w.string("item");
    w.end_array();
  }
  std::string sunk;
  int calls = 0;
  {
    JsonWriter w([&](std::string_view chunk) -> JsonResult<void> {
      ++calls;
      sunk.append(chunk);
      return {};
    });
    w.begin_array();
    for (int i = 0; i < 20000; ++i) w.string("item");
    w.end_array();
    EXPECT_TRUE(w.finish());
  }
  EXPECT_EQ(sunk, direct);
  EXPECT_GT(calls, 1);

  int failing_calls = 0;
  JsonWriter w([&](std::string_view) -> JsonResult<void> {
    ++failing_calls;
    return std::unexpected(std::string("disk full"));
  });
  w.begin_array();
  for (int i = 0; i < 20000; ++i) w.string("item");
  w.end_array();
  EXPECT_TRUE(w.failed());
  auto r = w.finish();
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "disk full");
  EXPECT_EQ(failing_calls, 1);
}

TEST(JsonWriter, TreeIsWrittenInKeyOrderWithExactNumbers) {
  Json tree = Json::parse(R"({"b":[1e16,0.1,-3,7],"a":{"z":null,"y":"\u00e9"}, "A": true})");
  std::string out;
  JsonWriter w(out);
  json_write_tree(w, tree);
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(out, "{\"A\":true,\"a\":{\"y\":\"\xC3\xA9\",\"z\":null},\"b\":[1e+16,0.1,-3,7]}");
}

TEST(JsonWriter, VeryDeepTreeIsWrittenWithoutRecursion) {
  Json tree = Json::array();
  for (int i = 0; i < 100000; ++i) tree = Json::array({std::move(tree)});
  std::string out;
  JsonWriter w(out);
  json_write_tree(w, tree);
  ASSERT_TRUE(w.finish());
  EXPECT_EQ(out.size(), 2u * 100001);
}

// ---------------------------------------------------------------------------------------

TEST(JsonTextReader, SyntaxErrorsCarryLineAndColumn) {
  const std::pair<std::string, const char*> cases[] = {
      {"", "EOF while parsing a value at line 1 column 0"},
      {"[1,2", "EOF while parsing a list at line 1 column 4"},
      {"[1,2,]", "trailing comma at line 1 column 6"},
      {"{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"{1:2}", "key must be a string at line 1 column 2"},
      {"[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"1 2", "trailing characters at line 1 column 3"},
      {"01", "invalid number at line 1 column 2"},
      {"1.", "EOF while parsing a value at line 1 column 2"},
      {"1.e5", "invalid number at line 1 column 3"},
      {"-x", "invalid number at line 1 column 2"},
      {"+1", "expected value at line 1 column 1"},
      {"nul", "EOF while parsing a value at line 1 column 3"},
      {"[trux]", "expected ident at line 1 column 5"},
      {"nulL", "expected ident at line 1 column 4"},
      {"{\n  \"a\": [1,\n    x]\n}", "expected value at line 3 column 5"},
      {"\"abc", "EOF while parsing a string at line 1 column 4"},
      {"\"a\x01\"",
       "control character (\\u0000-\\u001F) found while parsing a string at line 1 column 3"},
      {"\"\\x\"", "invalid escape at line 1 column 3"},
      {"\"\\u12G4\"", "invalid escape at line 1 column 6"},
      {"1e400", "number out of range at line 1 column 5"},
      {"[-1.5e99999]", "number out of range at line 1 column 11"},
      {"123456789012345678901234567890e300", "number out of range at line 1 column 34"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(parse_error(text), error) << text;
}

TEST(JsonTextReader, InvalidUtf8AndLoneSurrogatesAreRefusedWhereTheyEnter) {
  const std::pair<std::string, const char*> cases[] = {
      {"\"ab\xFF\"", "invalid unicode code point at line 1 column 4"},
      {"[\"\xC0\xAF\"]", "invalid unicode code point at line 1 column 3"},
      {"\"\xED\xA0\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xF4\x90\x80\x80\"", "invalid unicode code point at line 1 column 2"},
      {"\"\xE2\x82\"", "invalid unicode code point at line 1 column 2"},
      {"{\"k\xFF\":1}", "invalid unicode code point at line 1 column 4"},
      {"{\"skipped\":[\"\xFF\"],\"x\":1}", "invalid unicode code point at line 1 column 14"},
      // A leading surrogate needs a second escape at once, and that one must be trailing.
      {"\"\\ud800\"", "unexpected end of hex escape at line 1 column 7"},
      {"\"\\ud800x\\udc00\"", "unexpected end of hex escape at line 1 column 7"},
      {"\"\\ud800\\n\"", "unexpected end of hex escape at line 1 column 8"},
      {"\"\\ud800", "EOF while parsing a string at line 1 column 7"},
      {"\"\\ud800\\u0041\"", "lone leading surrogate in hex escape at line 1 column 13"},
      {"\"\\ud800\\ud800\"", "lone leading surrogate in hex escape at line 1 column 13"},
      // A trailing one alone has the same words.
      {"\"\\udc00\"", "lone leading surrogate in hex escape at line 1 column 7"},
      {"\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
  };
  for (const auto& [text, error] : cases) EXPECT_EQ(parse_error(text), error) << text;
}

TEST(JsonTextReader, StringsAndNumbersReadExactly) {
  Json tree;
  ASSERT_TRUE(parse_json_tree(
      R"(["a\"b\\c\/\b\f\n\r\t", "\u00e9\ud83d\ude00", "\u0000", "long plain text without escapes",
          5, -5, -0, 18446744073709551615, 18446744073709551616, -9223372036854775808,
          -9223372036854775809, 2.0, 1E2, 1e-400, -1e-400, 5e-324, 0.1])",
      tree));
  EXPECT_EQ(tree[0], "a\"b\\c/\b\f\n\r\t");
  EXPECT_EQ(tree[1], "\xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(tree[2].get<std::string>(), std::string(1, '\0'));
  EXPECT_EQ(tree[3], "long plain text without escapes");
  EXPECT_TRUE(tree[4].is_number_unsigned());
  EXPECT_EQ(tree[4].get<std::uint64_t>(), 5u);
  EXPECT_TRUE(tree[5].is_number_integer() && !tree[5].is_number_unsigned());
  EXPECT_EQ(tree[5].get<std::int64_t>(), -5);
  EXPECT_TRUE(tree[6].is_number_float());
  EXPECT_TRUE(std::signbit(tree[6].get<double>()));
  EXPECT_EQ(tree[7].get<std::uint64_t>(), UINT64_MAX);
  EXPECT_TRUE(tree[8].is_number_float());
  EXPECT_EQ(tree[8].get<double>(), 18446744073709551616.0);
  EXPECT_EQ(tree[9].get<std::int64_t>(), INT64_MIN);
  EXPECT_TRUE(tree[10].is_number_float());
  EXPECT_TRUE(tree[11].is_number_float());
  EXPECT_EQ(tree[12].get<double>(), 100.0);
  EXPECT_EQ(tree[13].get<double>(), 0.0);
  EXPECT_FALSE(std::signbit(tree[13].get<double>()));
  EXPECT_TRUE(std::signbit(tree[14].get<double>()));
  EXPECT_EQ(tree[15].get<double>(), 5e-324);
  EXPECT_EQ(tree[16].get<double>(), 0.1);
}

TEST(JsonTextReader, RepeatedKeysInATreeKeepTheLast) {
  Json tree;
  ASSERT_TRUE(parse_json_tree(R"({"b":1,"a":2,"b":3})", tree));
  EXPECT_EQ(tree.dump(), R"({"a":2,"b":3})");
}

TEST(JsonTextReader, NestingStopsAt127Levels) {
  EXPECT_EQ(parse_error(nested(127, "[", "]")), "ok");
  EXPECT_EQ(parse_error(nested(128, "[", "]")), "recursion limit exceeded at line 1 column 128");
  EXPECT_EQ(parse_error(nested(127, "{\"k\":", "}").replace(127 * 5, 0, "1")), "ok");
  std::string deep(1'000'000, '[');
  EXPECT_EQ(parse_error(deep), "recursion limit exceeded at line 1 column 128");
}

TEST(JsonTextReader, SkippedValuesPassAtAnyDepthWithoutRecursion) {
  Rec r;
  auto skipped = [&](std::size_t levels) {
    std::string value = nested(levels, "[{\"k\":", "}]");
    value.insert(levels * 6, "null");
    const std::string s = "{\"x\":" + value + ",\"a\":1,\"b\":\"\",\"c\":null}";
    return read_json_text(s, [&](JsonIn& in) { return json_read(in, r); });
  };
  bool shallow = false, deep = false;
  on_small_stack([&] {
    shallow = skipped(127).has_value();
    deep = skipped(500'000).has_value();
  });
  EXPECT_TRUE(shallow);
  EXPECT_TRUE(deep);
  // Still read for syntax, down to the bottom.
  auto broken = read_json_text("{\"x\":" + nested(300, "[", "]").insert(300, "1,") + "}",
                               [&](JsonIn& in) { return json_read(in, r); });
  ASSERT_FALSE(broken);
  EXPECT_EQ(broken.error(), "trailing comma at line 1 column 308");
}

TEST(JsonTextReader, CapturedValuesCountTheirLevelsWhereTheyStand) {
  // {"x":<value>}: the value is taken at the second level and read again afterwards.
  auto capture_and_read = [](std::size_t levels, std::size_t max_depth) -> std::string {
    const std::string text = "{\"x\":" + nested(levels, "[", "]") + "}";
    Json tree;
    auto r = read_json_text(
        text,
        [&](JsonIn& in) -> JsonResult<void> {
          if (auto b = in.begin_object(); !b) return b;
          if (auto k = in.next_key(); !k) return std::unexpected(k.error());
          auto c = in.capture_value();
          if (!c) return std::unexpected(c.error());
          if (auto v = read_json_buffered(*c, [&](JsonIn& b) { return json_read(b, tree); }); !v)
            return v;
          auto end = in.next_key();
          if (!end) return std::unexpected(end.error());
          return {};
        },
        max_depth);
    return r ? "ok" : r.error();
  };
  EXPECT_EQ(capture_and_read(126, kJsonMaxDepth), "ok");
  EXPECT_EQ(capture_and_read(127, kJsonMaxDepth), "recursion limit exceeded at line 1 column 132");
  // A raised limit goes with the captured value into its second reading.
  EXPECT_EQ(capture_and_read(999, 1000), "ok");
  EXPECT_EQ(capture_and_read(1000, 1000), "recursion limit exceeded at line 1 column 1005");
}

TEST(JsonTextReader, CallersMayRaiseTheLimit) {
  Json tree;
  EXPECT_TRUE(parse_json_tree(nested(1000, "[", "]"), tree, 1000));
  auto over = parse_json_tree(nested(1001, "[", "]"), tree, 1000);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), "recursion limit exceeded at line 1 column 1001");

  // Without a limit, building the tree must not recurse either.
  const std::size_t levels = 200'000;
  const std::string text = nested(levels, "{\"k\":[", "]}");
  JsonResult<void> r;
  on_small_stack([&] { r = parse_json_tree(text, tree, kJsonNoDepthLimit); });
  ASSERT_TRUE(r) << r.error();
  const Json* node = &tree;
  std::size_t depth = 0;
  while (node->is_object()) {
    node = &(*node)["k"];
    ASSERT_TRUE(node->is_array());
    ++depth;
    if (node->empty()) break;
    node = &node->front();
  }
  EXPECT_EQ(depth, levels);

  // A tree is read with the limit its caller gives.
  Json deep_tree = 1;
  for (int i = 0; i < 300; ++i) deep_tree = Json::array({std::move(deep_tree)});
  Json copy;
  auto read_any = [&](std::size_t max_depth) {
    return read_json_tree(
        deep_tree, [&](JsonIn& in) { return json_read(in, copy); }, max_depth);
  };
  EXPECT_EQ(read_any(kJsonMaxDepth).error(), "recursion limit exceeded");
  ASSERT_TRUE(read_any(300));
  EXPECT_EQ(copy, deep_tree);
}

TEST(JsonTextReader, CaptureKeepsTheRawTextOfOneValue) {
  std::string raw;
  auto r =
      read_json_text(R"({"x": [1, {"y": "}"}] , "z": 2})", [&](JsonIn& in) -> JsonResult<void> {
        if (auto b = in.begin_object(); !b) return b;
        for (;;) {
          auto k = in.next_key();
          if (!k) return std::unexpected(k.error());
          if (!*k) return {};
          if (**k == "x") {
            auto c = in.capture_value();
            if (!c) return std::unexpected(c.error());
            raw = std::string(c->text());
          } else if (auto s = in.skip_value(); !s) {
            return s;
          }
        }
      });
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(raw, R"([1, {"y": "}"}])");
}

// ---------------------------------------------------------------------------------------

TEST(JsonPrimitiveReaders, NumbersAreCheckedAgainstTheirType) {
  auto usize = [](std::string_view t) {
    auto r = json_from_tree(Json::parse(t), read_json_usize);
    return r ? std::to_string(*r) : r.error();
  };
  EXPECT_EQ(usize("18446744073709551615"), "18446744073709551615");
  EXPECT_EQ(usize("-1"), "invalid value: integer `-1`, expected usize");
  EXPECT_EQ(usize("2.0"), "invalid type: floating point `2.0`, expected usize");
  EXPECT_EQ(usize("1e2"), "invalid type: floating point `100.0`, expected usize");
  EXPECT_EQ(usize("18446744073709551616"),
            "invalid type: floating point `1.8446744073709552e+19`, expected usize");
  EXPECT_EQ(usize("\"1\""), "invalid type: string \"1\", expected usize");
  EXPECT_EQ(usize("null"), "invalid type: null, expected usize");
  EXPECT_EQ(usize("true"), "invalid type: boolean `true`, expected usize");
  EXPECT_EQ(usize("[]"), "invalid type: sequence, expected usize");
  EXPECT_EQ(usize("{}"), "invalid type: map, expected usize");

  auto u8 = from_json_text<std::uint8_t>("256");
  ASSERT_FALSE(u8);
  EXPECT_EQ(u8.error(), "invalid value: integer `256`, expected u8 at line 1 column 3");
  EXPECT_EQ(from_json_text<std::uint32_t>("4294967295").value(), 4294967295u);
  EXPECT_EQ(from_json_text<std::uint32_t>("4294967296").error(),
            "invalid value: integer `4294967296`, expected u32 at line 1 column 10");
  EXPECT_EQ(from_json_text<std::int32_t>("-2147483649").error(),
            "invalid value: integer `-2147483649`, expected i32 at line 1 column 11");
  EXPECT_EQ(from_json_text<std::int64_t>("9223372036854775808").error(),
            "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 19");

  EXPECT_EQ(from_json_text<double>("7").value(), 7.0);
  EXPECT_EQ(from_json_text<double>("\"1\"").error(),
            "invalid type: string \"1\", expected f64 at line 1 column 3");
  EXPECT_EQ(from_json_text<bool>("1").error(),
            "invalid type: integer `1`, expected a boolean at line 1 column 1");
  EXPECT_EQ(from_json_text<std::string>("[\"a\"]").error(),
            "invalid type: sequence, expected a string at line 1 column 0");
  EXPECT_EQ(from_json_text<std::vector<int>>("{}").error(),
            "invalid type: map, expected a sequence at line 1 column 0");
  EXPECT_EQ(from_json_text<std::vector<std::string>>(R"(["a","b\n"])").value(),
            (std::vector<std::string>{"a", "b\n"}));
}

TEST(JsonPrimitiveReaders, FloatsRoundToTheNearestAndNeverToAnInfinity) {
  constexpr float kMax = std::numeric_limits<float>::max();
  struct Case {
    const char* text;
    const char* refused;  // by a record's float; null: read as `value`
    float value;
  };
  const Case cases[] = {
      {"0.1", nullptr, 0.1f},
      {"-7", nullptr, -7.0f},
      {"18446744073709551615", nullptr, 18446744073709551615.0f},
      {"1e-50", nullptr, 0.0f},
      {"3.40282356e38", nullptr, kMax},
      // Below the halfway point to the next power of two the nearest float is still finite.
      {"3.4028235677973362e38", nullptr, kMax},
      {"3.4028235677973366e38",
       "invalid value: floating point `3.4028235677973366e+38`, expected a finite f32 at line 1 "
       "column 21",
       0},
      {"1e39", "invalid value: floating point `1e+39`, expected a finite f32 at line 1 column 4",
       0},
      {"-1e300",
       "invalid value: floating point `-1e+300`, expected a finite f32 at line 1 column 6", 0},
  };
  for (const Case& c : cases) {
    auto record = from_json_text<float>(c.text);
    if (c.refused) {
      ASSERT_FALSE(record) << c.text;
      EXPECT_EQ(record.error(), c.refused);
    } else {
      ASSERT_TRUE(record) << c.text << ": " << record.error();
      EXPECT_EQ(*record, c.value) << c.text;
    }
  }
  const auto in_rotation = [](JsonIn& in) { return read_json_finite_f32(in, "rotation"); };
  EXPECT_EQ(json_from_text("-1e39", in_rotation).error(),
            "invalid value: floating point `-1e+39`, expected a finite f32 in `rotation` at line 1 "
            "column 5");
  EXPECT_EQ(json_from_text("null", in_rotation).error(),
            "invalid type: null, expected f32 at line 1 column 4");
}

TEST(JsonPrimitiveReaders, FoundStringsAreQuotedWithEscapes) {
  auto r = from_json_text<bool>(R"("a\"b\n\u0001")");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(),
            "invalid type: string \"a\\\"b\\n\\u{1}\", expected a boolean at line 1 column 14");
}

// ---------------------------------------------------------------------------------------

TEST(JsonRecordReader, ObjectFormInAnyOrderSkippingOtherKeys) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"a":1,"b":"x","c":true})", "1|x|true|-1.0"},
      {R"({"c":null,"zz":{"a":[1,{"b":2}]},"b":"y","a":2,"d":0.5})", "2|y|none|0.5"},
      {R"([3,"z",false])", "3|z|false|-1.0"},
      {R"([3,"z",false,4])", "3|z|false|4.0"},
  };
  for (auto [text, want] : cases) {
    auto o = read_three(text, read_rec_text);
    EXPECT_EQ(o.text, want) << text;
    EXPECT_EQ(o.tree, want) << text;
    EXPECT_EQ(o.buffered, want) << text;
  }
}

TEST(JsonRecordReader, MissingDuplicateAndMalformedRecords) {
  struct Case {
    const char* text;
    const char* text_error;
    const char* tree_error;
    const char* buffered_error;
  };
  const Case cases[] = {
      {R"({"b":"x"})", "missing field `a` at line 1 column 9", "missing field `a`",
       "missing field `a`"},
      {R"({"b":"x","zz":1})", "missing field `a` at line 1 column 16", "missing field `a`",
       "missing field `a`"},
      {R"({"a":1,"b":"x","a":2})", "duplicate field `a` at line 1 column 19", nullptr,
       "duplicate field `a`"},
      {R"({"a":-1})", "invalid value: integer `-1`, expected u32 at line 1 column 7",
       "invalid value: integer `-1`, expected u32", "invalid value: integer `-1`, expected u32"},
      {R"([1])", "invalid length 1, expected struct Rec with 4 elements at line 1 column 3",
       "invalid length 1, expected struct Rec with 4 elements",
       "invalid length 1, expected struct Rec with 4 elements"},
      {R"([1,"x",true,2,5])", "trailing characters at line 1 column 15",
       "invalid length 5, expected fewer elements in array",
       "invalid length 5, expected 4 elements in sequence"},
      {R"([1,"x",true,2,])", "trailing comma at line 1 column 15", nullptr, nullptr},
      {R"(5)", "invalid type: integer `5`, expected struct Rec at line 1 column 1",
       "invalid type: integer `5`, expected struct Rec",
       "invalid type: integer `5`, expected struct Rec"},
  };
  for (const auto& c : cases) {
    auto text = json_from_text(c.text, read_rec_text);
    ASSERT_FALSE(text) << c.text;
    EXPECT_EQ(text.error(), c.text_error);
    if (c.tree_error) {
      auto o = read_three(c.text, read_rec_text);
      EXPECT_EQ(o.tree, std::string("error: ") + c.tree_error) << c.text;
      EXPECT_EQ(o.buffered, std::string("error: ") + c.buffered_error) << c.text;
    }
  }
  // A tree holds one entry per key: the last one counts.
  EXPECT_EQ(read_three(R"({"a":1,"b":"x","c":null,"a":2})", read_rec_text).tree, "2|x|none|-1.0");
}

TEST(JsonRecordReader, UnitVariantsAsNameOrSingleKeyMap) {
  static constexpr std::string_view kNames[] = {"D1900", "D1904"};
  auto variant = [](JsonIn& in) -> JsonResult<std::string> {
    auto i = read_json_unit_variant(in, kNames);
    if (!i) return std::unexpected(i.error());
    return std::string(kNames[*i]);
  };
  struct Case {
    const char* text;
    const char* text_result;
    const char* tree_result;  // the buffered input words it the same way
  };
  const Case cases[] = {
      {R"("D1904")", "D1904", "D1904"},
      {R"({"D1900":null})", "D1900", "D1900"},
      {R"("d1904")",
       "error: unknown variant `d1904`, expected `D1900` or `D1904` at line 1 column 7",
       "error: unknown variant `d1904`, expected `D1900` or `D1904`"},
      {R"({"1904":null})",
       "error: unknown variant `1904`, expected `D1900` or `D1904` at line 1 column 8",
       "error: unknown variant `1904`, expected `D1900` or `D1904`"},
      {R"({"D1900":1})", "error: invalid type: integer `1`, expected unit at line 1 column 10",
       "error: invalid type: integer `1`, expected unit"},
      {R"({})", "error: expected value at line 1 column 2",
       "error: invalid value: map, expected map with a single key"},
      {R"({"D1900":null,"D1904":null})", "error: expected value at line 1 column 23",
       "error: invalid value: map, expected map with a single key"},
      {R"(1904)", "error: expected value at line 1 column 1",
       "error: invalid type: integer `1904`, expected string or map"},
      {R"([])", "error: expected value at line 1 column 1",
       "error: invalid type: sequence, expected string or map"},
      {R"(null)", "error: expected value at line 1 column 1",
       "error: invalid type: null, expected string or map"},
  };
  for (const auto& c : cases) {
    auto o = read_three(c.text, variant);
    EXPECT_EQ(o.text, c.text_result) << c.text;
    EXPECT_EQ(o.tree, c.tree_result) << c.text;
    EXPECT_EQ(o.buffered, c.tree_result) << c.text;
  }
}

TEST(JsonTreeReader, RefusesWhatNoJsonTextCouldHold) {
  Json deep = 1;
  for (int i = 0; i < 200; ++i) deep = Json::array({std::move(deep)});
  Json tree;
  auto read_any = [&](const Json& t) {
    return read_json_tree(t, [&](JsonIn& in) { return json_read(in, tree); });
  };
  ASSERT_FALSE(read_any(deep));
  EXPECT_EQ(read_any(deep).error(), "recursion limit exceeded");
  EXPECT_EQ(read_any(Json::array({std::string("a\xFF")})).error(), "invalid UTF-8 in string");
  EXPECT_EQ(read_any(Json{{std::string("k\xFF"), 1}}).error(), "invalid UTF-8 in string");
  EXPECT_EQ(from_json_tree<double>(Json(std::nan(""))).error(), "number out of range");
  // A program-built integer that is not negative reads like the text "5" would.
  EXPECT_EQ(from_json_tree<std::uint32_t>(Json(std::int64_t{5})).value(), 5u);
}

TEST(JsonTextReader, DecimalNumbersReadAsTheNearestDouble) {
  // Short decimals take a quick exact path; every form must agree with the standard
  // library's correctly rounded reading.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 100000; ++i) {
    std::string t;
    if (rng() % 2) t += '-';
    const int int_digits = 1 + static_cast<int>(rng() % 12);
    t += static_cast<char>('1' + rng() % 9);
    for (int k = 1; k < int_digits; ++k) t += static_cast<char>('0' + rng() % 10);
    if (rng() % 4) {
      t += '.';
      const int frac_digits = 1 + static_cast<int>(rng() % 12);
      for (int k = 0; k < frac_digits; ++k) t += static_cast<char>('0' + rng() % 10);
    }
    if (rng() % 3 == 0) t += "e" + std::to_string(static_cast<int>(rng() % 60) - 30);
    double want = 0;
    std::from_chars(t.data(), t.data() + t.size(), want);
    auto got = from_json_text<double>(t);
    ASSERT_TRUE(got) << t;
    ASSERT_EQ(std::memcmp(&*got, &want, sizeof want), 0) << t;
  }
}

namespace {
JsonResult<void> read_null_only(JsonIn& in) {
  return read_json_null(in);
}
}  // namespace

TEST(JsonTextReader, PlainFunctionsServeAsReaders) {
  EXPECT_TRUE(read_json_text(" null ", read_null_only));
  EXPECT_EQ(read_json_text("0", read_null_only).error(),
            "invalid type: integer `0`, expected unit at line 1 column 1");
  auto r = json_from_text("[1,2]", [](JsonIn& in) -> JsonResult<std::vector<int>> {
    std::vector<int> v;
    if (auto s = json_read(in, v); !s) return std::unexpected(s.error());
    return v;
  });
  EXPECT_EQ(r.value(), (std::vector<int>{1, 2}));
}

namespace tabrix::core {
namespace {

struct Pair {
  std::uint32_t a = 0;
  std::string b;
};

}  // namespace

TEST(JsonStrictStruct, UnknownKeysAreRefusedByName) {
  auto read = [](JsonIn& in) -> JsonResult<std::string> {
    Pair p;
    auto r = read_json_struct_strict(in, "Pair", json_field("a", p.a), json_optional_field("b", p.b));
    if (!r) return std::unexpected(r.error());
    return std::to_string(p.a) + "|" + p.b;
  };
  struct Case {
    const char* text;
    const char* outcome;
  };
  const Case cases[] = {
      {R"({"a":1,"b":"x"})", "1|x"},
      {R"({"a":1})", "1|"},
      // Any unlisted key, wherever it stands and whatever it holds.
      {R"({"a":1,"c":null})", "error: unknown field `c`, expected `a` or `b` at line 1 column 11"},
      {R"({"z":[[[]]],"a":1})", "error: unknown field `z`, expected `a` or `b` at line 1 column 5"},
      {R"({"a":1,"a":2})", "error: duplicate field `a` at line 1 column 11"},
  };
  for (const Case& c : cases) {
    auto r = json_from_text(c.text, read);
    EXPECT_EQ(r ? *r : "error: " + r.error(), c.outcome) << c.text;
  }
  const std::string_view three[] = {"x", "y", "z"};
  EXPECT_EQ(json_unknown_field("w", three), "unknown field `w`, expected one of `x`, `y`, `z`");
  EXPECT_EQ(json_unknown_field("w", {}), "unknown field `w`, there are no fields");
}

}  // namespace tabrix::core
