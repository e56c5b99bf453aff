#include "tabrix/engine/scratch.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tabrix/engine/session.hpp"
#include "tabrix/model/sheet.hpp"

namespace tabrix::engine {
namespace {

// Reports what the scratch document looks like from inside a command.
cmd::Result describe(Session& s, const Json&) {
  const DocState& d = *s.active_doc();
  return Json{{"window", d.window_id},
              {"generation", d.generation},
              {"title", d.title},
              {"trust", d.from_file},
              {"a1", d.workbook->sheets[0]->value(0, 0).as_number()}};
}

void register_describe() {
  static bool done = false;
  if (done) return;
  done = true;
  register_extra_command(cmd::CommandSpec{
      "test.describe", "Describe", {}, std::nullopt, "{}", cmd::has_doc, describe, false, false});
}

class Scratch : public ::testing::Test {
 protected:
  void SetUp() override {
    register_describe();
    s.new_workbook();
    ASSERT_TRUE(s.execute_input("cell.set", Json{{"cell", "A1"}, {"input", "41"}}));
  }
  scratch::QueryJob job(const char* command, core::Sender<scratch::Report> sender) {
    const DocState& d = *s.active_doc();
    return {*d.workbook,  command,           Json::object(),        d.window_id,
            d.generation, std::move(sender), [this] { ++repaints; }};
  }
  Session s;
  std::atomic<int> repaints{0};
};

TEST_F(Scratch, QueryWorkerRunsOnItsOwnThreadForTheSourceWindow) {
  auto [tx, rx] = core::channel<scratch::Report>();
  const DocState& d = *s.active_doc();
  std::jthread([j = job("test.describe", tx)]() mutable {
    scratch::run_query(std::move(j));
  }).join();
  auto report = rx.try_recv();
  ASSERT_TRUE(report);
  EXPECT_FALSE(rx.try_recv()) << "exactly one report";
  EXPECT_EQ(repaints, 1);
  ASSERT_TRUE(report->message) << report->message.error();
  EXPECT_EQ(*report->message, (Json{{"window", d.window_id},
                                    {"generation", d.generation},
                                    {"title", "Query evaluation"},
                                    {"trust", true},
                                    {"a1", 41.0}}));
  EXPECT_TRUE(scratch::accepts(s, *report));
  EXPECT_EQ(s.docs.size(), 1u) << "the interactive session is not touched";
}

TEST_F(Scratch, AReportForAChangedWorkbookIsDropped) {
  auto [tx, rx] = core::channel<scratch::Report>();
  scratch::run_query(job("test.describe", tx));
  auto report = rx.try_recv();
  ASSERT_TRUE(report);
  ASSERT_TRUE(s.execute_input("cell.set", Json{{"cell", "A1"}, {"input", "1"}}));
  EXPECT_EQ(scratch::accepts(s, *report).error(),
            "Workbook changed; refresh results were discarded. Refresh again.");
  report->window = 0;
  EXPECT_FALSE(scratch::accepts(s, *report)) << "a closed window drops its results too";
}

TEST_F(Scratch, FailuresCarryTheInteractiveText) {
  auto [tx, rx] = core::channel<scratch::Report>();
  scratch::run_query(job("data.queryPreview", tx));
  auto report = rx.try_recv();
  ASSERT_TRUE(report);
  auto interactive = s.execute_input("data.queryPreview", Json::object());
  ASSERT_FALSE(interactive);
  ASSERT_FALSE(report->message);
  EXPECT_EQ(report->message.error(), interactive.error().text());

  const DocState& d = *s.active_doc();
  scratch::run_external(
      {*d.workbook, Json::object(), Json("A1:B2"), d.window_id, d.generation, tx, nullptr});
  auto external = rx.try_recv();
  ASSERT_TRUE(external);
  ASSERT_FALSE(external->message);
  EXPECT_EQ(external->message.error(),
            s.execute_input("data.externalInspect", Json::object()).error().text());
}

TEST_F(Scratch, AClosedDialogLetsTheWorkerEndWithoutEffect) {
  auto [tx, rx] = core::channel<scratch::Report>();
  { auto gone = std::move(rx); }
  scratch::run_query(job("test.describe", tx));
  EXPECT_EQ(repaints, 1);
  EXPECT_FALSE(tx.send(scratch::Report{}));
}

}  // namespace
}  // namespace tabrix::engine
