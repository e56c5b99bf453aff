#include "tabrix/engine/conversation.hpp"

#include <gtest/gtest.h>

namespace tabrix::engine::io::qarnc {
namespace {

Message user(std::string content = "q") {
  Message m;
  m.role = "user";
  m.content = std::move(content);
  return m;
}

Message assistant(std::vector<std::string> op_ids, std::vector<std::string> applied) {
  Message m;
  m.role = "assistant";
  m.content = "a";
  if (!op_ids.empty() || !applied.empty()) {
    ai::Plan plan;
    plan.version = 1;
    for (auto& id : op_ids)
      plan.operations.push_back(ai::Operation{id, "", "", "cell.set", "{}", {}});
    m.plan = plan;
  }
  m.applied_operations = std::move(applied);
  return m;
}

std::string outcome(const Conversation& c) {
  auto r = Conversation::validate(c);
  return r ? "ok" : r.error().text();
}

TEST(ConversationValidate, LimitsRolesAndHistories) {
  const std::string p = "QARN DORU document: ";
  struct Case {
    const char* what;
    Conversation c;
    std::string text;
  };
  auto with = [](std::vector<Message> m, std::string draft = "") {
    Conversation c;
    c.entries = std::move(m);
    c.draft = std::move(draft);
    return c;
  };
  Message inserted_user = user();
  inserted_user.inserted = true;
  Message planned_user = user();
  planned_user.plan = ai::Plan{};
  Message shouting = user();
  shouting.role = "User";
  const Case cases[] = {
      {"1,024 entries", with(std::vector<Message>(1024, user())), "ok"},
      {"1,025 entries", with(std::vector<Message>(1025, user())), p + "Conversation is too large"},
      {"draft at its limit", with({}, std::string(2'097'152, 'd')), "ok"},
      {"draft past it", with({}, std::string(2'097'153, 'd')), p + "Conversation is too large"},
      {"content at its limit", with({user(std::string(2'097'152, 'c'))}), "ok"},
      {"content past it", with({user(std::string(2'097'153, 'c'))}),
       p + "Invalid conversation message"},
      {"inserted user", with({inserted_user}), p + "Invalid conversation message"},
      {"user with a plan", with({planned_user}), p + "Invalid conversation message"},
      {"role User", with({shouting}), p + "Invalid conversation message"},
      {"applied ops", with({assistant({"a", "b"}, {"b", "a"})}), "ok"},
      {"an id twice", with({assistant({"a"}, {"a", "a"})}),
       p + "Invalid applied operation history"},
      {"an id the plan lacks", with({assistant({"a"}, {"z"})}),
       p + "Invalid applied operation history"},
      {"ids without a plan", with({assistant({}, {"a"})}), p + "Invalid applied operation history"},
      {"within limits but too long as text",
       with(std::vector<Message>(9, user(std::string(2'000'000, 'c')))),
       p + "Document exceeds its size limit"},
  };
  for (const Case& c : cases) EXPECT_EQ(outcome(c.c), c.text) << c.what;
}

TEST(ConversationJson, CompactKeysInOrderAndStrictReading) {
  Conversation c;
  c.entries.push_back(assistant({"op"}, {"op"}));
  auto text = conversation_text(c);
  ASSERT_TRUE(text);
  EXPECT_EQ(
      *text,
      R"({"draft":"","entries":[{"role":"assistant","content":"a","plan":{"version":1,"intent":"answer","delivery":"review","explanation":"","operations":[{"id":"op","title":"","section":"","command":"cell.set","params":{},"depends_on":[]}]},"inserted":false,"applied_operations":["op"]}],"template":false})");
  auto back = read_conversation_text(*text);
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, c);

  const std::pair<const char*, const char*> cases[] = {
      {"{}", "ok"},
      {R"({"draft":"x","draft":"y"})", "duplicate field `draft` at line 1 column 21"},
      {R"({"extra":1})",
       "unknown field `extra`, expected one of `draft`, `entries`, `template` at line 1 column 9"},
      {R"({"entries":[{"role":"user","content":"x","inserted":false,"plan":null}]})", "ok"},
      {R"({"entries":[{"role":"assistant","content":"x","inserted":true,"plan":{"version":1,"intent":"edit","confidence":1}}]})",
       "unknown field `confidence`, expected one of `version`, `intent`, `delivery`, "
       "`explanation`, `operations` at line 1 column 111"},
      {R"({"entries":[{"role":"assistant","content":"x","inserted":true,"plan":{"version":1,"intent":{"edit":null},"delivery":"Apply"}}]})",
       "unknown variant `Apply`, expected `review` or `apply` at line 1 column 123"},
      {R"({"template":1})", "invalid type: integer `1`, expected a boolean at line 1 column 13"},
  };
  for (const auto& [json, expected] : cases) {
    auto r = read_conversation_text(json);
    EXPECT_EQ(r ? std::string("ok") : r.error(), expected) << json;
  }
}

TEST(Bounded, ARefusedWriteWritesNothing) {
  Bounded b(5);
  EXPECT_TRUE(b.write("abc"));
  EXPECT_FALSE(b.write("abc"));
  EXPECT_EQ(b.bytes(), "abc");
  EXPECT_TRUE(b.write("de"));
  EXPECT_TRUE(b.write(""));
  EXPECT_EQ(b.write("f").error(), "Document exceeds its size limit");
  EXPECT_EQ(b.bytes(), "abcde");
}

}  // namespace
}  // namespace tabrix::engine::io::qarnc
