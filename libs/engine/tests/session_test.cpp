#include "tabrix/engine/session.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <stdexcept>

#include "tabrix/engine/cmd/edit_tx.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/model/workbook.hpp"
#include "tabrix/model/workbook_json.hpp"

namespace tabrix::engine {
namespace {

using cmd::CommandSpec;

core::Value value_at(const Session& s, std::uint32_t row, std::uint32_t col) {
  return s.docs[s.active].workbook->sheets[0]->value(row, col);
}

// Test-only commands: one that edits a cell and then throws, one that edits and then
// returns an error, and one that runs a command recursively.
Json g_fail_params;
cmd::Result edit_then_throw(Session& s, const Json&) {
  (void)cmd::tx::edit(s, [](cmd::Ctx& ctx) -> cmd::Result {
    ctx.wb.sheet_mut(0)->set_value(0, 0, core::Value::number(99.0));
    ctx.changed.push_back({0, 0, 0});
    return Json();
  });
  s.docs[s.active].selection = Selection::at({5, 5});
  throw std::runtime_error("boom");
}
cmd::Result edit_then_fail(Session& s, const Json&) {
  (void)cmd::tx::edit(s, [](cmd::Ctx& ctx) -> cmd::Result {
    ctx.wb.sheet_mut(0)->set_value(0, 0, core::Value::number(42.0));
    return Json();
  });
  return std::unexpected(EngineError::message("refused after a change"));
}
cmd::Result recurse(Session& s, const Json& p) {
  return s.execute_input("test.recurse", p);
}
cmd::Result grouped_set(Session& s, const Json& p) {
  return s.grouped("Grouped Set\u2026",
                   [&](Session& in) { return in.execute_input("cell.set", p); });
}

std::uint64_t g_group = 0;
cmd::Result end_group_then_set(Session& s, const Json&) {
  if (auto ended = s.group_end(g_group); !ended) return std::unexpected(ended.error());
  return s.execute_input("cell.set", Json{{"cell", "B1"}, {"input", "2"}});
}

void register_test_commands() {
  static bool done = false;
  if (done) return;
  done = true;
  register_extra_command(CommandSpec{"test.editThenThrow",
                                     "Edit Then Throw",
                                     {},
                                     std::nullopt,
                                     "{}",
                                     cmd::has_doc,
                                     edit_then_throw,
                                     true,
                                     true});
  register_extra_command(CommandSpec{"test.editThenFail",
                                     "Edit Then Fail",
                                     {},
                                     std::nullopt,
                                     "{}",
                                     cmd::has_doc,
                                     edit_then_fail,
                                     true,
                                     true});
  register_extra_command(CommandSpec{
      "test.recurse", "Recurse", {}, std::nullopt, "{}", cmd::always, recurse, false, false});
  register_extra_command(CommandSpec{"test.groupedSet",
                                     "Run Grouped\u2026",
                                     {},
                                     std::nullopt,
                                     "{}",
                                     cmd::has_doc,
                                     grouped_set,
                                     true,
                                     true});
  register_extra_command(CommandSpec{"test.endGroup",
                                     "End Group\u2026",
                                     {},
                                     std::nullopt,
                                     "{}",
                                     cmd::has_doc,
                                     end_group_then_set,
                                     true,
                                     true});
}

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_test_commands();
    s.new_workbook();
  }
  Result set(const char* cell, const char* input) {
    return s.execute_input("cell.set", Json{{"cell", cell}, {"input", input}});
  }
  DocState& doc() { return s.docs[s.active]; }
  Session s;
};

TEST_F(SessionTest, CommandsWithUndoAndRedo) {
  const WorkbookRef fresh = doc().workbook;
  ASSERT_TRUE(set("A1", "12"));
  EXPECT_EQ(value_at(s, 0, 0), core::Value::number(12.0));
  ASSERT_TRUE(set("B2", "hello"));
  EXPECT_EQ(value_at(s, 1, 1), core::Value::text("hello"));
  ASSERT_EQ(doc().undo.size(), 2u);
  EXPECT_EQ(doc().undo.back().label, "Enter Cell");
  EXPECT_TRUE(doc().is_dirty());

  auto undone = s.execute_input("edit.undo", Json());
  ASSERT_TRUE(undone);
  EXPECT_EQ((*undone)["undo"], "Enter Cell");
  EXPECT_TRUE(value_at(s, 1, 1).is_empty());
  EXPECT_EQ(value_at(s, 0, 0), core::Value::number(12.0));
  EXPECT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(doc().redo.size(), 1u);

  ASSERT_TRUE(s.execute_input("edit.redo", Json()));
  EXPECT_EQ(value_at(s, 1, 1), core::Value::text("hello"));

  ASSERT_TRUE(s.execute_input("edit.undo", Json{{"steps", 5}}));
  EXPECT_TRUE(value_at(s, 0, 0).is_empty());
  EXPECT_TRUE(doc().workbook.same(fresh));
  EXPECT_FALSE(doc().is_dirty()) << "undo back to the saved snapshot is clean";
  auto nothing = s.execute_input("edit.undo", Json());
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().text(),
            "command `edit.undo` is not available right now: nothing to undo");

  // A new edit after undo drops the redo list; formulas are recalculated, dependents too.
  ASSERT_TRUE(set("C3", "=1+2"));
  EXPECT_TRUE(doc().redo.empty());
  EXPECT_TRUE(doc().workbook->sheets[0]->cells.get(2, 2)->has_formula());
  EXPECT_EQ(value_at(s, 2, 2), core::Value::number(3));
  ASSERT_TRUE(set("D3", "=C3*2"));
  EXPECT_EQ(value_at(s, 2, 3), core::Value::number(6));
  ASSERT_TRUE(set("C3", "10"));
  EXPECT_EQ(value_at(s, 2, 3), core::Value::number(20));
  ASSERT_TRUE(s.execute_input("edit.undo", Json()));
  EXPECT_EQ(value_at(s, 2, 3), core::Value::number(6))
      << "undo restores the values stored with the snapshot";
  ASSERT_EQ(s.journal.size(), 9u);
  EXPECT_EQ(s.journal.back().first, "edit.undo");
}

TEST_F(SessionTest, LookupAndAvailabilityErrors) {
  EXPECT_EQ(s.run("no.such", Json()).error(), "unknown command `no.such`");
  EXPECT_EQ(s.run("pivot.refresh", Json()).error(),
            std::string("command `pivot.refresh` is not available right now: ") +
                std::string(cmd::kNotBuilt));
  Session empty;
  EXPECT_EQ(empty.run("cell.set", Json()).error(),
            "command `cell.set` is not available right now: no workbook open");
  auto bad_formula = set("A1", "=1+");
  ASSERT_FALSE(bad_formula);
  EXPECT_TRUE(bad_formula.error().text().starts_with("There's a problem with this formula: "));
  EXPECT_TRUE(doc().undo.empty());
}

TEST_F(SessionTest, ThrowingHandlerLeavesEverythingAsBefore) {
  ASSERT_TRUE(set("A1", "1"));
  const WorkbookRef before = doc().workbook;
  const Selection sel = doc().selection;
  const std::size_t undo = doc().undo.size();
  const std::size_t journal = s.journal.size();
  auto r = s.execute_input("test.editThenThrow", Json());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(),
            "internal error in `test.editThenThrow` (the workbook was kept as it was): boom");
  EXPECT_TRUE(doc().workbook.same(before));
  EXPECT_EQ(doc().selection, sel);
  EXPECT_EQ(doc().undo.size(), undo);
  EXPECT_EQ(s.journal.size(), journal);
  EXPECT_EQ(s.depth, 0u);
  EXPECT_TRUE(s.frames.empty());
}

TEST_F(SessionTest, ErrorAfterAChangeKeepsTheChangeAsOneStep) {
  // Without a full backup the handler's change stands and is still one undo step.
  auto r = s.execute_input("test.editThenFail", Json());
  ASSERT_FALSE(r);
  EXPECT_EQ(value_at(s, 0, 0), core::Value::number(42.0));
  EXPECT_EQ(doc().undo.size(), 1u);
  EXPECT_TRUE(s.journal.empty()) << "failed commands are not journalled";

  // With live macro events the full backup puts the document back.
  model::Workbook& wb = doc().workbook_mut();
  wb.vba_project = model::SharedBytes::make(model::Bytes{1, 2, 3});
  doc().event_project = wb.vba_project;
  doc().events_enabled = true;
  const WorkbookRef before = doc().workbook;
  ASSERT_FALSE(s.execute_input("test.editThenFail", Json()));
  EXPECT_TRUE(doc().workbook.same(before));
  EXPECT_EQ(value_at(s, 0, 0), core::Value::number(42.0));
}

TEST_F(SessionTest, NestingIsCapped) {
  auto r = s.execute_input("test.recurse", Json());
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().text().find("nested more than 64 levels"), std::string::npos);
  EXPECT_EQ(s.depth, 0u);
  EXPECT_TRUE(s.frames.empty());
}

TEST_F(SessionTest, GroupedRunFoldsIntoOneStepWithTheGroupLabel) {
  ASSERT_TRUE(s.execute_input("test.groupedSet", Json{{"cell", "A1"}, {"input", "5"}}));
  ASSERT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(doc().undo[0].label, "Grouped Set");
  EXPECT_FALSE(s.group_step);
  EXPECT_TRUE(s.groups.empty());
  ASSERT_TRUE(s.execute_input("edit.undo", Json()));
  EXPECT_TRUE(value_at(s, 0, 0).is_empty());
}

TEST_F(SessionTest, OpenGroupCollectsCommandsUntilItEnds) {
  auto g = s.group_begin("Batch\u2026");
  ASSERT_TRUE(g);
  ASSERT_TRUE(set("A1", "1"));
  ASSERT_TRUE(set("A2", "2"));
  EXPECT_TRUE(doc().undo.empty()) << "commands inside a group record no steps of their own";
  EXPECT_EQ(
      s.run("edit.undo", Json()).error(),
      "command `edit.undo` is not available right now: finish or stop the running action first "
      "(automate.stopAction)");
  auto changed = s.group_end(g->first);
  ASSERT_TRUE(changed);
  EXPECT_TRUE(*changed);
  ASSERT_EQ(doc().undo.size(), 1u);
  EXPECT_EQ(doc().undo[0].label, "Batch");
  EXPECT_EQ(s.group_end(g->first).error().text(), "That undo group has already ended.");

  auto r = s.group_begin("Rolled");
  ASSERT_TRUE(set("B1", "3"));
  ASSERT_TRUE(s.group_rollback(r->first));
  EXPECT_TRUE(value_at(s, 0, 1).is_empty());
  EXPECT_EQ(doc().undo.size(), 1u);
}

TEST_F(SessionTest, CommandThatEndsAGroupItDidNotOpenLeavesOneStep) {
  auto g = s.group_begin("Batch");
  g_group = g->first;
  ASSERT_TRUE(set("A1", "1"));
  const WorkbookRef after_group = doc().workbook;
  ASSERT_TRUE(s.execute_input("test.endGroup", Json()));
  ASSERT_EQ(doc().undo.size(), 2u);
  EXPECT_EQ(doc().undo[0].label, "Batch");
  EXPECT_EQ(doc().undo[1].label, "End Group");
  EXPECT_TRUE(doc().undo[1].workbook.same(after_group))
      << "the step goes back to the state right after the group";
  ASSERT_TRUE(s.execute_input("edit.undo", Json()));
  EXPECT_EQ(value_at(s, 0, 0), core::Value::number(1));
  EXPECT_TRUE(value_at(s, 0, 1).is_empty());
}

TEST_F(SessionTest, ThrowingInsideAGroupRollsItBack) {
  auto g = s.group_begin("Batch");
  ASSERT_TRUE(set("A1", "1"));
  ASSERT_FALSE(s.execute_input("test.editThenThrow", Json()));
  EXPECT_EQ(value_at(s, 0, 0), core::Value::number(1))
      << "the group's own changes stay while it is open";
  EXPECT_TRUE(s.in_group(doc().window_id));
  ASSERT_TRUE(s.group_end(g->first));
  EXPECT_EQ(doc().undo.size(), 1u);
}

TEST_F(SessionTest, EndingAnOuterGroupDiscardsInnerGroupsOfTheSameDocument) {
  auto outer = s.group_begin("Outer");
  auto inner = s.group_begin("Inner");
  ASSERT_TRUE(s.group_end(outer->first));
  EXPECT_EQ(s.group_end(inner->first).error().text(), "That undo group has already ended.");
  auto unchanged = s.group_begin("Nothing");
  auto end = s.group_end(unchanged->first);
  ASSERT_TRUE(end);
  EXPECT_FALSE(*end);
  EXPECT_TRUE(s.group_step && !s.group_step->changed);
}

TEST_F(SessionTest, JournalCountCapShiftsTheMark) {
  for (int i = 0; i < 10'000; ++i) s.journal.emplace_back("x", Json::object());
  s.journal_sizes.clear();  // rebuilt on the next append
  s.journal_mark = 7'000;
  ASSERT_TRUE(set("A1", "1"));
  EXPECT_EQ(s.journal.size(), 5'000u);
  EXPECT_EQ(s.journal_sizes.size(), 5'000u);
  EXPECT_EQ(s.journal_mark, 1'999u);
  EXPECT_EQ(s.journal.back().first, "cell.set");
}

TEST_F(SessionTest, JournalByteCapKeepsTheNewestEntry) {
  const std::string big(40'000'000, 'x');
  ASSERT_TRUE(s.execute_input("cell.set", Json{{"cell", "A1"}, {"input", "1"}, {"note", big}}));
  ASSERT_TRUE(s.execute_input("cell.set", Json{{"cell", "A1"}, {"input", "2"}, {"note", big}}));
  // 80 MB passed 64 MiB: the older entry went, the newest stays although it alone exceeds 32 MiB.
  ASSERT_EQ(s.journal.size(), 1u);
  EXPECT_EQ(s.journal[0].second["input"], "2");
  EXPECT_EQ(s.journal_bytes, s.journal_sizes[0]);
}

TEST_F(SessionTest, SecretsNeverReachTheJournal) {
  ASSERT_TRUE(s.execute_input("cell.set", Json{{"cell", "A1"},
                                               {"input", "1"},
                                               {"password", "p"},
                                               {"options", {{"newPassword", "q"}, {"keep", 1}}}}));
  EXPECT_EQ(s.journal.back().second.dump(), R"({"cell":"A1","input":"1","options":{"keep":1}})");
}

TEST_F(SessionTest, RecorderGetsOneStepPerOutermostRecordedCommand) {
  s.recorder.emplace();
  ASSERT_TRUE(s.execute_input("test.groupedSet", Json{{"cell", "A1"}, {"input", "5"}}));
  ASSERT_EQ(s.recorder->steps.size(), 1u) << "the nested cell.set is journalled but not recorded";
  EXPECT_EQ(s.journal.size(), 2u);
  EXPECT_EQ(s.recorder->steps[0].id, "test.groupedSet");
  EXPECT_EQ(s.recorder->steps[0].doc, doc().window_id);
  EXPECT_EQ(s.recorder->steps[0].sheet_name, "Sheet1");
}

TEST_F(SessionTest, FileBytesAreCheckedAndNeverJournalledWhole) {
  const std::vector<std::uint8_t> bytes(1000, 7);
  auto refused = s.execute_file_bytes("file.save", Json(), bytes);
  EXPECT_EQ(refused.error().text(),
            "invalid parameters for `file.save`: binary input requires file.open or "
            "file.newFromTemplate without "
            "path/base64");
  EXPECT_FALSE(s.execute_file_bytes("file.open", Json{{"path", "a.xlsx"}}, bytes)
                   .error()
                   .text()
                   .find("binary") == std::string::npos);
  // Accepted shape: the bytes reach the opener, which refuses what is not a package.
  auto open = s.execute_file_bytes("file.open", Json{{"name", "a.xlsx"}}, bytes);
  ASSERT_FALSE(open);
  EXPECT_TRUE(open.error().text().starts_with("We can't open 'a.xlsx': ")) << open.error().text();
}

TEST_F(SessionTest, BytesAreJournalledByLengthAndDigestOnly) {
  const std::string text = *model::serialize_indented(model::Workbook());
  const std::vector<std::uint8_t> bytes(text.begin(), text.end());
  ASSERT_TRUE(s.execute_input("file.open", Json{{"name", "a.json"}, {"password", "p"}}, bytes));
  const Json& entry = s.journal.back().second;
  EXPECT_EQ(entry.size(), 3u) << entry.dump();
  EXPECT_EQ(entry["byteLength"], bytes.size());
  EXPECT_EQ(entry["name"], "a.json");
  EXPECT_EQ(entry["sha256"].get<std::string>().size(), 64u);
}

TEST_F(SessionTest, NullParametersReachTheHandlerAsAnEmptyObject) {
  static Json seen;
  register_extra_command(CommandSpec{"test.params",
                                     "Params",
                                     {},
                                     std::nullopt,
                                     "{}",
                                     cmd::always,
                                     [](Session&, const Json& p) -> cmd::Result {
                                       seen = p;
                                       return Json();
                                     },
                                     false,
                                     false});
  ASSERT_TRUE(s.execute_input("test.params", Json()));
  EXPECT_EQ(seen, Json::object());
  ASSERT_TRUE(s.execute_input("test.params", Json::array({1})));
  EXPECT_EQ(seen, Json::array({1}));
}

TEST_F(SessionTest, OnePreparedOpenAtATime) {
  auto prepared = [] {
    PreparedOpen p;
    p.workbook = WorkbookRef::make();
    return p;
  };
  s.prepared_open = prepared();
  auto r = s.execute_prepared_open(Json(), prepared());
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().text(), "A prepared open is already being admitted");
  s.prepared_open.reset();
  (void)s.execute_prepared_open(Json(), prepared());
  EXPECT_FALSE(s.prepared_open) << "emptied whatever happened";
}

TEST_F(SessionTest, WindowsOfOneDocumentStayInStep) {
  auto second = s.new_window();
  ASSERT_TRUE(second);
  s.docs[s.active].selection = Selection::at({7, 7});
  s.set_active(0);
  ASSERT_TRUE(set("A1", "4"));
  const DocState& other = s.docs[*s.doc_index(*second)];
  EXPECT_TRUE(other.workbook.same(doc().workbook));
  EXPECT_EQ(other.selection, Selection::at({7, 7})) << "each window keeps its own selection";
  EXPECT_EQ(other.undo.size(), 1u);
  EXPECT_EQ(other.window_id, *second);
  EXPECT_EQ(other.doc_id, doc().doc_id);
}

TEST_F(SessionTest, DisplayLocaleFollowsThePreference) {
  s.prefs.format_locale = "de-DE";
  ASSERT_TRUE(set("A1", "1"));
  EXPECT_EQ(doc().workbook->display_locale, "de-DE");
}

TEST(Recorder, Budgets) {
  record::Recorder r;
  for (std::size_t i = 0; i < record::kMaxSteps; ++i) r.push(record::RecordedStep{});
  EXPECT_EQ(r.steps.size(), record::kMaxSteps);
  EXPECT_EQ(r.dropped, 0u);
  r.push(record::RecordedStep{});
  EXPECT_EQ(r.dropped, 1u);
  r.push(record::RecordedStep{});
  EXPECT_EQ(r.dropped, 2u);

  record::Recorder bytes;
  record::RecordedStep step;
  step.params = "";
  const std::size_t base = record::step_json_text(step).size();
  step.params = std::string(record::kMaxBytes - base, 'x');
  bytes.push(step);
  ASSERT_EQ(bytes.steps.size(), 1u) << "exactly 64 MiB is kept";
  EXPECT_EQ(bytes.bytes, record::kMaxBytes);
  step.params = "";
  bytes.push(step);
  EXPECT_EQ(bytes.steps.size(), 1u);
  EXPECT_EQ(bytes.dropped, 1u);
}

TEST(Recorder, StepWithoutAWindow) {
  register_test_commands();
  Session s;
  s.recorder.emplace();
  // A recorded command that needs no workbook.
  register_extra_command(CommandSpec{"test.noDoc",
                                     "No Doc",
                                     {},
                                     std::nullopt,
                                     "{}",
                                     cmd::always,
                                     [](Session&, const Json&) -> cmd::Result { return Json(); },
                                     true,
                                     false});
  ASSERT_TRUE(s.execute_input("test.noDoc", Json()));
  ASSERT_EQ(s.recorder->steps.size(), 1u);
  EXPECT_EQ(
      record::step_json_text(s.recorder->steps[0]),
      R"({"doc":0,"sheet":0,"sheetName":"","selection":{"active":{"row":0,"col":0},"anchor":{"row":0,"col":0},"ranges":[{"start":{"row":0,"col":0},"end":{"row":0,"col":0}}]},"id":"test.noDoc","params":{}})");
}

}  // namespace
}  // namespace tabrix::engine
