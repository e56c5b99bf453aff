#include "tabrix/model/external_cache.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/json.hpp"
#include "tabrix/model/base64.hpp"
#include "tabrix/model/record_read.hpp"

namespace tabrix::model {
namespace {

using core::CellError;
using core::Shared;
using core::Value;

constexpr std::string_view kBadImage = "Invalid cached IMAGE result";

ExternalRequest request(std::string function, std::vector<Value> arguments) {
  return ExternalRequest{std::move(function), std::move(arguments)};
}

ExternalEntry text_entry(std::string url, Value value = Value::text("ok")) {
  return ExternalEntry{request("WEBSERVICE", {Value::text(url)}), std::move(value), std::nullopt,
                       "test"};
}

ExternalEntry image_entry(std::string url, std::size_t bytes, ImageOptions options = {}) {
  auto picture = Shared<CellPicture>::make(CellPicture{Bytes(bytes, 7), "image/png", "", options});
  return ExternalEntry{request("IMAGE", {Value::text(url)}), Value::error(CellError::Value),
                       ExternalImage{std::move(picture), options}, ""};
}

template <class T>
std::string outcome(const std::expected<T, std::string>& r) {
  return r ? "ok" : r.error();
}

std::string repeat(std::string_view piece, std::size_t times) {
  std::string out;
  for (std::size_t i = 0; i < times; ++i) out += piece;
  return out;
}

// --- Measures and codes ---------------------------------------------------------------------

TEST(ExternalCacheRules, LanguageCodes) {
  for (const std::string& code :
       std::vector<std::string>{"en", "EN", "en-US", "zh-Hans-CN", "x-y", std::string(35, 'a')})
    EXPECT_TRUE(external::language_code(code)) << code;
  for (const std::string& code :
       std::vector<std::string>{"", "e", "-", "--", "-en", "en-", "en--US", "es-419", "en_US",
                                "en US", "\xC3\xA9n", std::string(36, 'a')})
    EXPECT_FALSE(external::language_code(code)) << code;
}

TEST(ExternalCacheRules, ScalarBytes) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    Value value;
    std::string_view expected;  // the size, or the message
  } cases[] = {
      {Value::number(-0.0), "16"},
      {Value::number(1e300), "16"},
      {Value::number(std::nan("")), "Non-finite external value"},
      {Value::number(-inf), "Non-finite external value"},
      {Value::boolean(false), "16"},
      {Value::error(CellError::NA), "16"},
      {Value(), "16"},
      {Value::text(""), "0"},
      {Value::text("h\xC3\xA9llo"), "6"},
      // Characters are counted for the limit, bytes for the size.
      {Value::text(repeat("\xC3\xA9", 32'767)), "65534"},
      {Value::text(repeat("\xC3\xA9", 32'768)), "External text exceeds the cell limit"},
      {Value::text(std::string(32'767, 'a')), "32767"},
      {Value::text(std::string(32'768, 'a')), "External text exceeds the cell limit"},
      {Value::array(core::Array::row({Value::number(1)})),
       "Nested external arrays are unsupported"},
  };
  for (const auto& c : cases) {
    auto r = external::scalar_bytes(c.value);
    EXPECT_EQ(r ? std::to_string(*r) : r.error(), c.expected) << c.value.display();
  }
}

TEST(ExternalCacheRules, Requests) {
  const Value arg = Value::text("abc");
  const struct {
    ExternalRequest request;
    std::string_view expected;
  } cases[] = {
      {request("IMAGE", {arg}), "8"},
      {request("DETECTLANGUAGE", {arg}), "17"},
      {request("STOCKHISTORY", {arg, Value::number(1), Value::boolean(true)}), "47"},
      {request("TRANSLATE", std::vector<Value>(12, arg)), "45"},
      {request("TRANSLATE", std::vector<Value>(13, arg)), "Invalid external function request"},
      {request("TRANSLATE", {}), "Invalid external function request"},
      {request("image", {arg}), "Invalid external function request"},
      {request("Image", {arg}), "Invalid external function request"},
      {request("FILTERXML", {arg}), "Invalid external function request"},
      {request("WEBSERVICE", {arg, Value::number(INFINITY)}), "Non-finite external value"},
      {request("WEBSERVICE", {Value::array(core::Array::row({arg}))}),
       "Nested external arrays are unsupported"},
  };
  for (const auto& c : cases) {
    auto r = c.request.validate();
    EXPECT_EQ(r ? std::to_string(*r) : r.error(), c.expected) << c.request.function;
  }
}

// --- Entries --------------------------------------------------------------------------------

TEST(ExternalCacheEntry, ProviderAndValueRules) {
  ExternalEntry e = text_entry("u", Value::text("abcd"));
  e.provider = "";
  EXPECT_EQ(outcome(e.validate()), "ok");
  EXPECT_EQ(*e.validate(), 10u + 1 + 4);

  const struct {
    std::string provider;
    std::string_view expected;
  } providers[] = {
      {std::string(1024, 'p'), "ok"},
      {std::string(1025, 'p'), "Invalid external source description"},
      {"line\nfeed", "Invalid external source description"},
      {"next\xC2\x85line", "Invalid external source description"},
      {"del\x7F", "Invalid external source description"},
      {"no-break\xC2\xA0space \xE2\x80\x94 fine", "ok"},
  };
  for (const auto& c : providers) {
    e.provider = c.provider;
    EXPECT_EQ(outcome(e.validate()), c.expected) << c.provider;
  }

  const auto array_of = [](std::size_t n, Value v) {
    return Value::array(core::Array::column(std::vector<Value>(n, v)));
  };
  const struct {
    Value value;
    std::string_view expected;
  } values[] = {
      {array_of(100'000, Value::number(1)), "ok"},
      {array_of(100'001, Value::number(1)), "External result array exceeds its limits"},
      {Value::array(*core::Array::make(
           2, 2, {Value::number(1), Value::text("x"), Value(), Value::number(NAN)})),
       "Non-finite external value"},
      {Value::array(core::Array::row({Value::array(core::Array::row({Value()}))})),
       "Nested external arrays are unsupported"},
      {Value::number(-INFINITY), "Non-finite external value"},
  };
  e.provider = "p";
  for (const auto& c : values) {
    e.value = c.value;
    EXPECT_EQ(outcome(e.validate()), c.expected) << c.value.display();
  }
  // The size sums the array's elements.
  e.value = Value::array(core::Array::row({Value::text("abc"), Value::boolean(true)}));
  EXPECT_EQ(*e.validate(), 10u + 1 + 1 + 3 + 16);
  // The request is judged first.
  e.request.function = "webservice";
  e.provider = "\n";
  EXPECT_EQ(outcome(e.validate()), "Invalid external function request");
}

TEST(ExternalCacheEntry, ImageRules) {
  const ImageOptions fit{0, std::nullopt, std::nullopt};
  const ExternalEntry good = image_entry("u", 100, fit);
  EXPECT_EQ(*good.validate(), 5u + 1 + 16 + 100);

  const struct {
    std::string_view label;
    void (*change)(ExternalEntry&);
    std::string_view expected;
  } cases[] = {
      {"largest picture", [](ExternalEntry& e) { e = image_entry("u", 8'388'608); }, "ok"},
      {"too large", [](ExternalEntry& e) { e = image_entry("u", 8'388'609); }, kBadImage},
      {"empty picture", [](ExternalEntry& e) { e = image_entry("u", 0); }, kBadImage},
      {"jpeg", [](ExternalEntry& e) { e.image->picture.make_mut().mime = "image/jpeg"; }, "ok"},
      {"gif", [](ExternalEntry& e) { e.image->picture.make_mut().mime = "image/gif"; }, kBadImage},
      {"upper-case mime", [](ExternalEntry& e) { e.image->picture.make_mut().mime = "IMAGE/PNG"; },
       kBadImage},
      {"alt 32767 chars",
       [](ExternalEntry& e) { e.image->picture.make_mut().alt = repeat("\xE2\x82\xAC", 32'767); },
       "ok"},
      {"alt 32768 chars",
       [](ExternalEntry& e) { e.image->picture.make_mut().alt = std::string(32'768, 'a'); },
       kBadImage},
      {"not IMAGE", [](ExternalEntry& e) { e.request.function = "WEBSERVICE"; }, kBadImage},
      {"value not #VALUE!", [](ExternalEntry& e) { e.value = Value::error(CellError::NA); },
       kBadImage},
      {"value a number", [](ExternalEntry& e) { e.value = Value::number(1); }, kBadImage},
      {"no picture", [](ExternalEntry& e) { e.image->picture = Shared<CellPicture>(); }, kBadImage},
      {"options differ from the picture's", [](ExternalEntry& e) { e.image->options.sizing = 1; },
       kBadImage},
      {"sizing 2",
       [](ExternalEntry& e) {
         e = image_entry("u", 1, {2, std::nullopt, std::nullopt});
       },
       "ok"},
      {"sizing 4",
       [](ExternalEntry& e) {
         e = image_entry("u", 1, {4, std::nullopt, std::nullopt});
       },
       kBadImage},
      {"sizing 3 height only",
       [](ExternalEntry& e) {
         e = image_entry("u", 1, {3, 32'768, std::nullopt});
       },
       "ok"},
      {"sizing 3 width only",
       [](ExternalEntry& e) {
         e = image_entry("u", 1, {3, std::nullopt, 1});
       },
       "ok"},
      {"sizing 3 neither",
       [](ExternalEntry& e) {
         e = image_entry("u", 1, {3, std::nullopt, std::nullopt});
       },
       kBadImage},
      {"sizing 3 zero",
       [](ExternalEntry& e) {
         e = image_entry("u", 1, {3, 10, 0});
       },
       kBadImage},
      {"sizing 3 too wide",
       [](ExternalEntry& e) {
         e = image_entry("u", 1, {3, 10, 32'769});
       },
       kBadImage},
      {"sizing 0 with height",
       [](ExternalEntry& e) {
         e = image_entry("u", 1, {0, 10, std::nullopt});
       },
       kBadImage},
  };
  for (const auto& c : cases) {
    ExternalEntry e = good;
    c.change(e);
    EXPECT_EQ(outcome(e.validate()), c.expected) << c.label;
  }
}

// --- The cache --------------------------------------------------------------------------------

TEST(ExternalCachePut, ReplacesInPlaceOrAppends) {
  ExternalData cache;
  for (const char* url : {"a", "b", "c", "d"}) ASSERT_TRUE(cache.put(text_entry(url)));
  ASSERT_TRUE(cache.put(text_entry("c", Value::number(3))));
  ASSERT_EQ(cache.entries.size(), 4u);
  EXPECT_EQ(cache.entries[2].value, Value::number(3));
  EXPECT_EQ(cache.entries[3].request, text_entry("d").request);

  // Exactly equal requests only: case and the last digits matter.
  ASSERT_TRUE(cache.put(text_entry("A")));
  ExternalEntry near = text_entry("x");
  near.request.arguments = {Value::number(0.1 + 0.2)};
  ASSERT_TRUE(cache.put(near));
  near.request.arguments = {Value::number(0.3)};
  ASSERT_TRUE(cache.put(near));
  EXPECT_EQ(cache.entries.size(), 7u);
  // -0 and 0 are one request.
  near.request.arguments = {Value::number(0.0)};
  ASSERT_TRUE(cache.put(near));
  near.request.arguments = {Value::number(-0.0)};
  ASSERT_TRUE(cache.put(near));
  EXPECT_EQ(cache.entries.size(), 8u);

  const ExternalData before = cache;
  near.request.arguments = {Value::number(NAN)};
  EXPECT_EQ(outcome(cache.put(near)), "Non-finite external value");
  EXPECT_EQ(cache, before);
}

TEST(ExternalCachePut, EntryLimitKeepsTheCacheWhole) {
  ExternalData cache;
  for (int i = 0; i < 1024; ++i) cache.entries.push_back(text_entry("u" + std::to_string(i)));
  ASSERT_TRUE(cache.validate());
  const ExternalData full = cache;
  ASSERT_TRUE(cache.put(text_entry("u17", Value::text("new"))));
  EXPECT_EQ(cache.entries.size(), 1024u);
  EXPECT_EQ(cache.entries[17].value, Value::text("new"));
  cache = full;
  EXPECT_EQ(outcome(cache.put(text_entry("u1024"))),
            "External cache or default language exceeds its limits");
  EXPECT_EQ(cache, full);
}

TEST(ExternalCachePut, StoredLanguageIsCheckedOnEveryPut) {
  ExternalData cache;
  cache.default_language = "en_GB";
  EXPECT_EQ(outcome(cache.put(text_entry("a"))),
            "External cache or default language exceeds its limits");
  EXPECT_TRUE(cache.entries.empty());
}

TEST(ExternalCachePut, TotalSizeLimit) {
  // Each entry measures 5 + 2 + 16 bytes besides its picture.
  ExternalData cache;
  for (int i = 0; i < 3; ++i)
    ASSERT_TRUE(cache.put(image_entry("u" + std::to_string(i), 8'388'608)));
  const std::size_t last = 33'554'432 - 3 * 8'388'608 - 4 * 23;
  const ExternalData three = cache;
  EXPECT_EQ(outcome(cache.put(image_entry("u3", last + 1))), "External cache exceeds 32 MiB");
  EXPECT_EQ(cache, three);
  ASSERT_EQ(outcome(cache.put(image_entry("u3", last))), "ok");
  EXPECT_EQ(outcome(cache.put(text_entry("x"))), "External cache exceeds 32 MiB");
  EXPECT_EQ(cache.entries.size(), 4u);
  // Pictures are shared with copies of the cache, never copied.
  const ExternalData copy = cache;
  EXPECT_TRUE(copy.entries[0].image->picture.same(cache.entries[0].image->picture));
}

TEST(ExternalCacheValidate, OrderOfChecks) {
  ExternalData cache;
  EXPECT_EQ(outcome(cache.validate()), "ok");
  cache.entries = {text_entry("a"), text_entry("b"), text_entry("a")};
  EXPECT_EQ(outcome(cache.validate()), "Duplicate external cache request");
  // An earlier bad entry is reported before a later duplicate.
  cache.entries[1].provider = "\t";
  EXPECT_EQ(outcome(cache.validate()), "Invalid external source description");
  // The count and the language come first.
  cache.default_language = "e";
  EXPECT_EQ(outcome(cache.validate()), "External cache or default language exceeds its limits");
}

// --- JSON forms -------------------------------------------------------------------------------

ExternalData sample() {
  ExternalData cache;
  cache.default_language = "de";
  cache.entries.push_back(text_entry("https://x/?q=1", Value::number(2.5)));
  cache.entries.push_back(image_entry("https://x/p.png", 3, {3, 20, std::nullopt}));
  cache.entries[1].image->picture.make_mut().alt = "a cat";
  cache.entries[1].provider = "adopted";
  return cache;
}

TEST(ExternalCacheJson, WritesEveryKeyInOrder) {
  EXPECT_EQ(
      core::to_json_text(sample()),
      R"({"default_language":"de","entries":[)"
      R"({"request":{"function":"WEBSERVICE","arguments":[{"t":"Text","v":"https://x/?q=1"}]},)"
      R"("value":{"t":"Number","v":2.5},"image":null,"provider":"test"},)"
      R"({"request":{"function":"IMAGE","arguments":[{"t":"Text","v":"https://x/p.png"}]},)"
      R"("value":{"t":"Error","v":"Value"},"image":{"picture":{"data":"BwcH","mime":"image/png",)"
      R"("alt":"a cat","options":{"sizing":3,"height":20,"width":null}},)"
      R"("options":{"sizing":3,"height":20,"width":null}},"provider":"adopted"}]})");
  EXPECT_EQ(core::to_json_text(ExternalData{}), R"({"default_language":"en","entries":[]})");
}

TEST(ExternalCacheJson, LayoutsRoundTrip) {
  const ExternalData cache = sample();
  EXPECT_EQ(record_from_text<ExternalData>(core::to_json_text(cache)), cache);
  EXPECT_EQ(record_from_text<ExternalData>(core::to_json_text(cache, core::JsonStyle::Pretty)),
            cache);
  nlohmann::json tree;
  ASSERT_TRUE(to_json_tree(cache, tree));
  EXPECT_EQ(record_from_tree<ExternalData>(tree), cache);
  ASSERT_TRUE(to_json_tree(cache.entries[0], tree));
  std::vector<std::string> keys;
  for (auto it = tree.begin(); it != tree.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{"image", "provider", "request", "value"}));
  ASSERT_TRUE(to_json_tree(cache.entries[0].request, tree));
  EXPECT_EQ(tree["function"], "WEBSERVICE");
}

TEST(ExternalCacheJson, ReaderDefaultsAndForms) {
  ExternalData empty;
  for (std::string_view text : {"{}", "[]", R"({"other":{"entries":1}})"})
    EXPECT_EQ(record_from_text<ExternalData>(text), empty) << text;
  auto only_language = record_from_text<ExternalData>(R"(["fr"])");
  ASSERT_TRUE(only_language);
  EXPECT_EQ(only_language->default_language, "fr");

  // Positional records and a missing image.
  auto cache = record_from_text<ExternalData>(
      R"({"entries":[[["IMAGE",[{"t":"Text","v":"u"}]],{"t":"Error","v":"Value"},)"
      R"([["AQ==","image/png","",[0,null,null]],[0,null,null]],"p"],)"
      R"({"provider":"q","value":{"t":"Empty"},"request":{"arguments":[{"t":"Bool","v":true}],)"
      R"("function":"TRANSLATE"}}]})");
  ASSERT_TRUE(cache) << cache.error();
  ASSERT_EQ(cache->entries.size(), 2u);
  EXPECT_EQ(cache->entries[0].image->picture->data, Bytes{1});
  EXPECT_FALSE(cache->entries[1].image);
  EXPECT_TRUE(cache->validate());
}

TEST(ExternalCacheJson, ReaderRefusals) {
  const struct {
    std::string_view text;
    std::string_view error;  // the start of the message
  } cases[] = {
      {R"({"entries":[],"entries":[]})", "duplicate field `entries`"},
      {R"({"default_language":null})", "invalid type: null"},
      {R"({"entries":[{"request":{"function":"IMAGE","arguments":[]},"value":{"t":"Empty"}}]})",
       "missing field `provider`"},
      {R"({"entries":[[{"function":"IMAGE","arguments":[]},{"t":"Empty"},null]]})",
       "invalid length 3, expected struct ExternalEntry with 4 elements"},
      {R"({"entries":[{"request":["IMAGE"],"value":{"t":"Empty"},"provider":""}]})",
       "invalid length 1, expected struct ExternalRequest with 2 elements"},
      {R"({"entries":[{"request":{"function":"IMAGE","arguments":[]},"value":{"t":"Empty"},)"
       R"("provider":"","image":{"picture":null,"options":{"sizing":0}}}]})",
       "invalid type: null"},
      {R"({"entries":[{"request":{"function":"IMAGE","arguments":[]},"value":{"t":"Empty"},)"
       R"("provider":"","image":{"picture":{"data":"*","mime":"","alt":"","options":[0,null,null]},)"
       R"("options":{"sizing":0}}}]})",
       "invalid base64"},
      {R"({"entries":[{"request":{"function":"IMAGE","arguments":[{"t":"Number","v":1e999}]},)"
       R"("value":{"t":"Empty"},"provider":""}]})",
       "number out of range"},
      {"true", "invalid type: boolean `true`, expected struct ExternalData"},
  };
  for (const auto& c : cases) {
    auto r = record_from_text<ExternalData>(c.text);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().substr(0, c.error.size()), c.error) << r.error();
  }
}

}  // namespace
}  // namespace tabrix::model
