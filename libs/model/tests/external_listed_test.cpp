#include "tabrix/model/external_listed.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace tabrix::model {
namespace {

using core::Value;

ExternalRequest request(std::string function, std::vector<Value> arguments) {
  return ExternalRequest{std::move(function), std::move(arguments)};
}

// The inspection's "requests" with one listed use per request given, as JSON text.
constexpr const char* kOneListed =
    R"({"requests":[{"cell":"A1","sheet":0,"request":{"function":"WEBSERVICE",)"
    R"("arguments":[{"t":"Text","v":"https://x/"},{"t":"Number","v":1}]}}]})";

TEST(ExternalListed, RequestIsListedOnlyWhenFunctionAndArgumentsMatchExactly) {
  struct Case {
    const char* inspection;
    ExternalRequest cached;
    bool listed;
    const char* why;
  };
  const ExternalRequest web = request("WEBSERVICE", {Value::text("https://x/"), Value::number(1)});
  const Case cases[] = {
      {kOneListed, web, true, "the same request"},
      {kOneListed, request("WebService", {Value::text("https://x/"), Value::number(1)}), false,
       "letter case of the function counts"},
      {kOneListed, request("WEBSERVICE", {Value::text("https://x/"), Value::text("1")}), false,
       "the number 1 is not the text 1"},
      {kOneListed, request("WEBSERVICE", {Value::text("https://X/"), Value::number(1)}), false,
       "texts compare case-sensitively"},
      {kOneListed,
       request("WEBSERVICE", {Value::text("https://x/"), Value::number(1), Value::number(2)}),
       false, "two arguments against three"},
      {R"({"network":true})", web, false, "no requests"},
      {R"({"requests":[]})", web, false, "empty requests"},
      {R"({"requests":{"request":{}}})", web, false, "requests that are not an array"},
      {R"([{"requests":[]}])", web, false, "a result that is not an object"},
      {R"({"requests":[{"request":"WEBSERVICE"},7,{"cell":"B2"},)"
       R"({"request":{"function":"WEBSERVICE"}},)"
       R"({"request":{"arguments":[{"t":"Text","v":"https://x/"},{"t":"Number","v":1}],)"
       R"("function":"WEBSERVICE"}}]})",
       web, true, "elements that do not read are skipped, a later match still lists"},
      {R"({"requests":[{"request":["WEBSERVICE",[{"t":"Text","v":"https://x/"},)"
       R"({"t":"Number","v":1.0}]]}]})",
       web, true, "the positional form of the request reads too"},
  };
  for (const Case& c : cases) {
    const auto listed = listed_requests(nlohmann::json::parse(c.inspection));
    EXPECT_EQ(is_listed(listed, c.cached), c.listed) << c.why;
  }
}

TEST(ExternalListed, ListedEntriesKeepCacheOrder) {
  const auto entry = [](std::string url) {
    ExternalEntry e;
    e.request = request("WEBSERVICE", {Value::text(std::move(url))});
    e.value = Value::text("ok");
    return e;
  };
  const std::vector<ExternalEntry> cache = {entry("a"), entry("b"), entry("c"), entry("d")};
  const auto inspection = nlohmann::json::parse(
      R"({"requests":[)"
      R"({"request":{"function":"WEBSERVICE","arguments":[{"t":"Text","v":"d"}]}},)"
      R"({"request":{"function":"WEBSERVICE","arguments":[{"t":"Text","v":"b"}]}},)"
      R"({"request":{"function":"WEBSERVICE","arguments":[{"t":"Text","v":"d"}]}}]})");
  const auto listed = listed_entries(inspection, cache);
  ASSERT_EQ(listed.size(), 2U);
  EXPECT_EQ(listed[0], &cache[1]);
  EXPECT_EQ(listed[1], &cache[3]);
  EXPECT_TRUE(listed_entries(nlohmann::json::object(), cache).empty());
}

}  // namespace
}  // namespace tabrix::model
