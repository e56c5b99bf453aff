#include "tabrix/engine/cmd/command_specs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <set>

#include "tabrix/engine/session.hpp"

namespace tabrix::engine::cmd {
namespace {

TEST(CommandTable, RowsCountsAndOrder) {
  const auto rows = table();
  ASSERT_EQ(rows.size(), 491u);
  EXPECT_EQ(rows.front().id, "ai.context");
  EXPECT_EQ(rows.back().id, "developer.vbaEvents");
  std::set<std::string_view> ids;
  std::size_t record = 0, changes = 0, both = 0, shortcuts = 0, with_doc = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const CommandSpec& r = rows[i];
    EXPECT_TRUE(ids.insert(r.id).second) << r.id;
    record += r.record;
    changes += r.changes_document;
    both += r.record && r.changes_document;
    shortcuts += r.shortcut.has_value();
    with_doc += r.available == has_doc;
    if (r.id == "picture.inspect") {
      EXPECT_EQ(rows[i - 1].id, "equation.set");
    }
    if (r.id == "model3d.presets") {
      EXPECT_EQ(rows[i - 1].id, "shape.inspect");
    }
  }
  EXPECT_EQ(record, 376u);
  EXPECT_EQ(changes, 337u);
  EXPECT_EQ(both, 310u);
  EXPECT_EQ(shortcuts, 70u);
  EXPECT_EQ(with_doc, 462u);
}

TEST(CommandTable, FindIsExact) {
  ASSERT_NE(find_command("edit.undo"), nullptr);
  EXPECT_EQ(find_command("edit.undo")->shortcut, "Cmd+Z");
  for (std::string_view miss : {"Edit.Undo", "edit.undo ", "", "edit"})
    EXPECT_EQ(find_command(miss), nullptr) << miss;
  EXPECT_EQ(find_command("formulas.showFormulas")->shortcut, "Ctrl+`");
  EXPECT_EQ(find_command("data.solver")->label, "Solver\u2026");
}

TEST(CommandTable, InfoAndItsJson) {
  Session s;
  const CommandInfo closed = find_command("cell.set")->info(s);
  EXPECT_FALSE(closed.enabled);
  EXPECT_EQ(closed.disabled_reason, "no workbook open");
  s.new_workbook();
  const CommandInfo undo = find_command("edit.undo")->info(s);
  EXPECT_FALSE(undo.enabled);
  EXPECT_EQ(undo.disabled_reason, "nothing to undo");
  const Json set = info_json(find_command("cell.set")->info(s));
  EXPECT_EQ(
      set.dump(),
      R"({"enabled":true,"id":"cell.set","label":"Enter Cell","menu":[],"params":"{cell?: \"B2\", input: \"text, number or =formula\", sheet?, array?: bool}","shortcut":null})");
  const Json copy = info_json(find_command("edit.copyObject")->info(s));
  EXPECT_EQ(copy["menu"], Json::array({"Home", "Clipboard"}));
  // A row whose feature is not built lists as disabled with the reason the pipeline gives.
  const Json pivot = info_json(find_command("pivot.refresh")->info(s));
  EXPECT_EQ(pivot["enabled"], false);
  EXPECT_EQ(pivot["disabled_reason"], std::string(kNotBuilt));
}

TEST(CommandTable, SecretKeys) {
  struct Case {
    const char* key;
    bool secret;
  };
  const Case cases[] = {{"password", true},
                        {"Password", true},
                        {"newPassword", true},
                        {"modifyPassword", true},
                        {"authorization", true},
                        {"translator_key", true},
                        {"market_authorization", true},
                        {"PASSWORD", false},
                        {"passwordHint", false},
                        {"oldpassword", false},
                        {"xPassword", true},  // nine characters
                        {"mode", false}};
  for (const Case& c : cases) EXPECT_EQ(is_secret_param(c.key), c.secret) << c.key;
}

TEST(CommandTable, JournalFormDropsSecretsAtEveryDepth) {
  EXPECT_EQ(
      journal_params(Json::parse(R"({"path":"a","password":"x","newPassword":"y","mode":1})")),
      Json::parse(R"({"path":"a","mode":1})"));
  EXPECT_EQ(journal_params(Json::parse(R"({"Password":"x"})")), Json::object());
  EXPECT_EQ(journal_params(Json::parse(R"(["password", "x"])")),
            Json::parse(R"(["password", "x"])"));
  EXPECT_EQ(journal_params(Json("text")), Json("text"));
  // Nested objects, and objects inside arrays, lose their secrets too.
  EXPECT_EQ(
      journal_params(Json::parse(
          R"({"options":{"password":"x","keep":true},"list":[{"authorization":"t","n":1}]})")),
      Json::parse(R"({"options":{"keep":true},"list":[{"n":1}]})"));
}

}  // namespace
}  // namespace tabrix::engine::cmd
