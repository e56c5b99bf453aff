#include "tabrix/engine/cmd/scripts.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tabrix/engine/cmd/stash.hpp"
#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::engine {
namespace {

namespace stash = cmd::stash;

// Test-only commands: one that asks for a link, one that reports the thread's script
// depth, one that throws.
cmd::Result ask_for_link(Session& s, const Json&) {
  s.ui_requests.push_back({"beginEdit", std::nullopt, Json()});
  s.ui_requests.push_back({std::string(cmd::scripts::kOpenLinkRequest), std::nullopt,
                           Json{{"url", "https://example.com"}}});
  return Json();
}
std::uint32_t g_seen_depth = 0;
cmd::Result note_depth(Session&, const Json&) {
  g_seen_depth = cmd::scripts::script_depth();
  if (auto refused = cmd::scripts::file_access_refused("/tmp/x.xlsx"))
    return std::unexpected(*refused);
  return Json();
}
cmd::Result throw_now(Session&, const Json&) {
  throw std::runtime_error("boom");
}

void register_test_commands() {
  static bool done = false;
  if (done) return;
  done = true;
  using cmd::CommandSpec;
  register_extra_command(CommandSpec{
      "test.askLink", "Ask Link", {}, std::nullopt, "{}", cmd::has_doc, ask_for_link, true, false});
  register_extra_command(CommandSpec{"test.noteDepth",
                                     "Note Depth",
                                     {},
                                     std::nullopt,
                                     "{}",
                                     cmd::has_doc,
                                     note_depth,
                                     true,
                                     false});
  register_extra_command(CommandSpec{
      "test.throw", "Throw", {}, std::nullopt, "{}", cmd::has_doc, throw_now, true, false});
}

Json step(const char* id, Json params = Json::object()) {
  return Json{{"command", id}, {"params", std::move(params)}};
}

class Scripts : public ::testing::Test {
 protected:
  void SetUp() override {
    register_test_commands();
    s.new_workbook();
  }
  Result run(const char* id, Json params = Json::object()) {
    return s.execute_input(id, std::move(params));
  }
  std::string fail(const char* id, Json params) {
    auto r = run(id, std::move(params));
    EXPECT_FALSE(r) << id;
    return r ? std::string() : r.error().text();
  }
  void store(const char* name, Json steps) {
    ASSERT_TRUE(run("automate.newScript", {{"name", name}, {"commands", std::move(steps)}}));
  }
  const model::Sheet& sheet() const { return *s.docs[s.active].workbook->sheets[0]; }
  DocState& doc() { return s.docs[s.active]; }
  Session s;
};

TEST_F(Scripts, StoreListRunAndDelete) {
  store("Fill", {step("cell.set", {{"cell", "A1"}, {"input", "5"}}),
                 step("automate.runScript", {{"name", "Fill"}}),
                 step("cell.set", {{"cell", "A2"}, {"input", "=A1*2"}})});
  EXPECT_EQ(doc().undo.back().label, "New Script");
  EXPECT_TRUE(stash::holds_item(*doc().workbook, "_pv_scripts"));
  EXPECT_EQ(*run("automate.allScripts"),
            Json::parse(R"([{"name":"Fill","steps":3,"trusted":true}])"));
  const std::size_t undo_before = doc().undo.size();
  // A script naming itself is skipped, so it cannot loop; the skip is not counted.
  EXPECT_EQ(*run("automate.runScript", {{"name", "Fill"}}), Json::parse(R"({"ran":2})"));
  EXPECT_EQ(sheet().value(1, 0), core::Value::number(10));
  EXPECT_EQ(doc().undo.size(), undo_before + 3) << "two steps and the run itself";
  EXPECT_EQ(doc().undo.back().label, "Run Script");
  EXPECT_EQ(*run("automate.deleteScript", {{"name", "Fill"}}), Json(nullptr));
  EXPECT_EQ(*run("automate.allScripts"), Json::array());
  // Deleting a missing name is no error and still leaves an undo step.
  const std::size_t before = doc().undo.size();
  EXPECT_EQ(*run("automate.deleteScript", {{"name", "Gone"}}), Json(nullptr));
  EXPECT_EQ(doc().undo.size(), before + 1);
}

TEST_F(Scripts, ParameterErrors) {
  struct Case {
    const char* id;
    Json params;
    const char* text;
  };
  const Case cases[] = {
      {"automate.newScript", Json::object(),
       "invalid parameters for `automate.newScript`: missing `name`"},
      {"automate.newScript",
       {{"name", "x"}, {"commands", nullptr}},
       "invalid parameters for `automate.newScript`: `commands` must be an array"},
      {"automate.runScript",
       {{"name", 3}},
       "invalid parameters for `automate.runScript`: missing `name`"},
      {"automate.runScript",
       {{"name", "none"}},
       "invalid parameters for `automate.runScript`: no such script"},
      {"automate.deleteScript", Json::object(),
       "invalid parameters for `automate.deleteScript`: missing `name`"},
      {"automate.trustScripts",
       {{"trusted", "yes"}},
       "invalid parameters for `automate.trustScripts`: `trusted` must be true or false"},
  };
  for (const Case& c : cases) EXPECT_EQ(fail(c.id, c.params), c.text) << c.id << c.params.dump();
  // Without "commands" the script is stored empty.
  ASSERT_TRUE(run("automate.newScript", {{"name", "Empty"}}));
  EXPECT_EQ(*run("automate.runScript", {{"name", "Empty"}}), Json::parse(R"({"ran":0})"));
  EXPECT_EQ(*run("automate.trustScripts"), Json::parse(R"({"trusted":true})"));
}

TEST_F(Scripts, CheckPassRefusesBeforeAnythingRuns) {
  struct Case {
    Json bad_step;
    const char* text;
  };
  const Case cases[] = {
      {step("file.save"), "scripts can't run `file.save`: it reaches outside the workbook"},
      {step("link.open"), "scripts can't run `link.open`: it reaches outside the workbook"},
      {step("window.close"), "scripts can't run `window.close`: it reaches outside the workbook"},
      {step("view.newWindow"),
       "scripts can't run `view.newWindow`: it reaches outside the workbook"},
      // Trust in the workbook does not extend to data sources, servers or macros.
      {step("data.queryRefresh"),
       "scripts can't run `data.queryRefresh`: it reaches outside the workbook"},
      {step("data.modelMeasure"),
       "scripts can't run `data.modelMeasure`: it reaches outside the workbook"},
      {step("data.daxQuery"), "scripts can't run `data.daxQuery`: it reaches outside the workbook"},
      {step("data.xmlaRequest"),
       "scripts can't run `data.xmlaRequest`: it reaches outside the workbook"},
      {step("data.externalRefresh"),
       "scripts can't run `data.externalRefresh`: it reaches outside the workbook"},
      {step("developer.vbaRun"),
       "scripts can't run `developer.vbaRun`: it reaches outside the workbook"},
      {step("cell.set", {{"path", nullptr}}), "scripts can't pass a file `path` to `cell.set`"},
  };
  for (const Case& c : cases) {
    store("S", {step("cell.set", {{"cell", "A1"}, {"input", "1"}}),
                step("cell.set", {{"cell", "A2"}, {"input", "2"}}),
                step("cell.set", {{"cell", "A3"}, {"input", "3"}}),
                step("cell.set", {{"cell", "A4"}, {"input", "4"}}), c.bad_step});
    EXPECT_EQ(fail("automate.runScript", {{"name", "S"}}),
              std::string("invalid parameters for `automate.runScript`: ") + c.text);
    EXPECT_TRUE(sheet().value(0, 0).is_empty()) << "nothing ran: " << c.text;
  }
  // A "path" nested deeper is not a file path of the step.
  store("Deep", {step("cell.set", {{"cell", "A1"}, {"input", "7"}, {"options", {{"path", "x"}}}})});
  EXPECT_TRUE(run("automate.runScript", {{"name", "Deep"}}));
}

TEST_F(Scripts, OnlyTheFirstHundredThousandStepsAreConsidered) {
  Json steps = Json::array();
  for (std::size_t i = 0; i < cmd::scripts::kMaxSteps; ++i)
    steps.push_back(step("automate.allScripts"));
  steps.push_back(step("file.save"));  // step 100,001: never checked, never run
  // Written straight into the store: going through the command would journal it too.
  stash::set(doc().workbook_mut(), "_pv_scripts", Json{{"Long", std::move(steps)}});
  EXPECT_EQ(*run("automate.runScript", {{"name", "Long"}}), Json::parse(R"({"ran":0})"));
}

TEST_F(Scripts, ALinkRequestFailsTheScriptAndIsDropped) {
  store("Link", {step("test.askLink"), step("cell.set", {{"cell", "A1"}, {"input", "1"}})});
  EXPECT_EQ(
      fail("automate.runScript", {{"name", "Link"}}),
      "invalid parameters for `automate.runScript`: scripts can't open links (`test.askLink`)");
  ASSERT_EQ(s.ui_requests.size(), 1u);
  EXPECT_EQ(s.ui_requests[0].kind, "beginEdit") << "other requests stay";
  EXPECT_TRUE(sheet().value(0, 0).is_empty());
}

TEST_F(Scripts, DepthIsHeldForTheRunAndReleasedOnEveryWayOut) {
  store("Depth", {step("test.noteDepth")});
  EXPECT_EQ(fail("automate.runScript", {{"name", "Depth"}}),
            "/tmp/x.xlsx: scripts can't read or write files");
  EXPECT_EQ(g_seen_depth, 1u);
  EXPECT_EQ(cmd::scripts::script_depth(), 0u);
  store("Throw", {step("test.throw")});
  EXPECT_FALSE(run("automate.runScript", {{"name", "Throw"}}));
  EXPECT_EQ(cmd::scripts::script_depth(), 0u);
  EXPECT_FALSE(cmd::scripts::file_access_refused("/tmp/x.xlsx"));
  // A failing step's own error comes back unchanged.
  store("Bad", {step("cell.set", {{"cell", "A1"}, {"input", "1"}}), step("no.such")});
  EXPECT_EQ(fail("automate.runScript", {{"name", "Bad"}}), "unknown command `no.such`");
  EXPECT_EQ(sheet().value(0, 0), core::Value::number(1)) << "earlier steps ran";
}

TEST_F(Scripts, ScriptsThatCameWithAFileNeedTrust) {
  model::Workbook wb;
  stash::set(wb, "_pv_scripts", Json{{"S", {step("cell.set", {{"cell", "B1"}, {"input", "9"}})}}});
  s.add_document(DocState::from_saved(std::move(wb), std::nullopt, "Opened", true));
  EXPECT_FALSE(doc().scripts_trusted);
  EXPECT_EQ(*run("automate.allScripts"),
            Json::parse(R"([{"name":"S","steps":1,"trusted":false}])"));
  EXPECT_EQ(
      fail("automate.runScript", {{"name", "S"}}),
      "invalid parameters for `automate.runScript`: scripts in this workbook came from a file and "
      "are disabled; trust the workbook first (Trust Scripts in View › Macros, Alt+F8; "
      "`automate.trustScripts`; or `trusted: true`)");
  // Trusted once, without trusting the workbook.
  EXPECT_TRUE(run("automate.runScript", {{"name", "S"}, {"trusted", true}}));
  EXPECT_FALSE(doc().scripts_trusted);
  EXPECT_EQ(*run("automate.trustScripts"), Json::parse(R"({"trusted":true})"));
  EXPECT_TRUE(run("automate.runScript", {{"name", "S"}}));
}

TEST_F(Scripts, SecretsNeverReachTheStoredScript) {
  store("P", {step("sheet.protect", {{"password", "hunter2"},
                                     {"options", {{"sheetPassword", "x"}, {"keep", 1}}},
                                     {"list", {{{"authorization", "t"}}}}})});
  const Json stored = stash::get(*doc().workbook, "_pv_scripts")["P"][0]["params"];
  EXPECT_EQ(stored, Json::parse(R"({"list":[{}],"options":{"keep":1}})"));
  for (const auto& n : doc().workbook->names)
    EXPECT_EQ(n.formula.find("hunter2"), std::string::npos);
}

TEST_F(Scripts, RecordingSavesTheJournalSinceTheMark) {
  EXPECT_EQ(*run("automate.recordActions", {{"stop", true}}),
            Json::parse(R"({"recording":false})"));
  const std::size_t mark = s.journal.size();
  EXPECT_EQ(*run("automate.recordActions"), Json::parse(R"({"recording":true})"));
  ASSERT_TRUE(run("cell.set", {{"cell", "A1"}, {"input", "3"}}));
  ASSERT_TRUE(run("automate.allScripts"));
  ASSERT_TRUE(run("home.bold", {{"range", "A1"}}));
  // A second call without "stop" ends the recording.
  EXPECT_EQ(
      *run("automate.recordActions"),
      (Json{{"recording", false}, {"saved", "Script " + std::to_string(mark)}, {"steps", 2}}));
  const Json saved = stash::get(*doc().workbook, "_pv_scripts")["Script " + std::to_string(mark)];
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0]["command"], "cell.set");
  EXPECT_EQ(saved[1]["command"], "home.bold");
  // Only automate.* commands in between: an empty script under the given name.
  ASSERT_TRUE(run("automate.recordActions"));
  ASSERT_TRUE(run("automate.trustScripts"));
  EXPECT_EQ(*run("automate.recordActions", {{"stop", true}, {"name", "Nothing"}}),
            Json::parse(R"({"recording":false,"saved":"Nothing","steps":0})"));
}

TEST_F(Scripts, MacroProjectIsListed) {
  doc().workbook_mut().vba_project = model::SharedBytes::make(std::vector<std::uint8_t>(12, 1));
  EXPECT_EQ(
      *run("automate.allScripts"),
      Json::parse(R"j([{"executed":false,"kind":"vba","name":"(VBA)","size":12,"steps":0}])j"));
}

TEST_F(Scripts, StopActionRollsBackAnOpenGroup) {
  EXPECT_EQ(*run("automate.stopAction"), Json::parse(R"({"stopped":false})"));
  ASSERT_TRUE(s.group_begin("Debugging"));
  ASSERT_TRUE(run("cell.set", {{"cell", "A1"}, {"input", "1"}}));
  EXPECT_EQ(*run("automate.stopAction"), Json::parse(R"({"stopped":true})"));
  EXPECT_TRUE(sheet().value(0, 0).is_empty());
  EXPECT_TRUE(doc().undo.empty());
}

TEST(ProgramDataNames, Parsing) {
  using stash::Chunk;
  using stash::NotData;
  using stash::WholeItem;
  struct Case {
    const char* name;
    stash::ParsedName parsed;
  };
  const Case cases[] = {
      {"_tx_a_0", Chunk{"a", 0}},
      {"_tx_a_b_12", Chunk{"a_b", 12}},  // the key runs to the last underscore
      {"_TX_k_123456789", Chunk{"k", 123456789}},
      {"_tx_a_00", NotData{}},  // leading zero
      {"_tx_a_01", NotData{}},
      {"_tx__1", NotData{}},  // empty key
      {"_tx_a_", NotData{}},
      {"_tx_a_+1", NotData{}},
      {"_tx_a_1234567890", NotData{}},  // ten digits
      {"_tx_abc", NotData{}},           // no "_" after the prefix, and not tried as an item
      {"_PV_Scripts", WholeItem{"Scripts"}},
      {"_pv_", NotData{}},
      {"_pv", NotData{}},
      {"pv_x", NotData{}},
  };
  for (const Case& c : cases) EXPECT_EQ(stash::parse_name(c.name), c.parsed) << c.name;
  EXPECT_FALSE(stash::strip_prefix_ci("_pv\xC3\xA9", "_pv_"));
  EXPECT_FALSE(stash::strip_prefix_ci("_pv_\x80x", "_pv_")) << "the prefix would split a character";
}

TEST(ProgramDataNames, HoldsItem) {
  model::Workbook wb;
  wb.names.push_back({"_tx_a_1", std::nullopt, "1", "", true});
  wb.names.push_back({"_tx_b_1", std::nullopt, "1", "", false});
  wb.names.push_back({"_pv_x", std::nullopt, "1", "", false});
  wb.names.push_back({"_pv_local", 0, "1", "", true});
  EXPECT_TRUE(stash::holds_item(wb, "_tx_a_1"));
  EXPECT_FALSE(stash::holds_item(wb, "_tx_b_1")) << "a visible chunk does not count";
  EXPECT_TRUE(stash::holds_item(wb, "_pv_x"));
  EXPECT_TRUE(stash::holds_item(wb, "_PV_X"));
  EXPECT_FALSE(stash::holds_item(wb, "_pv_local")) << "sheet-level names do not count";
}

TEST(ProgramDataNames, StoreRoundTripsQuotes) {
  model::Workbook wb;
  const Json value{{"a \"quoted\" key", {1, "two"}}};
  stash::set(wb, "_pv_scripts", value);
  stash::set(wb, "_pv_scripts", value);
  ASSERT_EQ(wb.names.size(), 1u);
  EXPECT_TRUE(wb.names[0].hidden);
  EXPECT_EQ(stash::get(wb, "_pv_scripts"), value);
  EXPECT_EQ(stash::get(wb, "_pv_none"), Json::object());
}

}  // namespace
}  // namespace tabrix::engine
