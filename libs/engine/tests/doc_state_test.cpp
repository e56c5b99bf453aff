#include "tabrix/engine/doc_state.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tabrix/engine/session.hpp"

namespace tabrix::engine {
namespace {

DocState new_doc(std::optional<std::filesystem::path> path = std::nullopt,
                 std::string title = "Book1") {
  return DocState::new_with_trust(model::Workbook{}, std::move(path), std::move(title), false);
}

TEST(DocState, DirtinessIsHandleIdentity) {
  DocState d = new_doc();
  EXPECT_FALSE(d.is_dirty());
  const WorkbookRef saved = d.workbook;
  d.workbook = WorkbookRef::make(d.workbook->clone());  // equal content, new snapshot
  EXPECT_TRUE(d.is_dirty());
  d.workbook = saved;
  EXPECT_FALSE(d.is_dirty());
  d.modified = true;
  EXPECT_TRUE(d.is_dirty());
  d.mark_saved();
  EXPECT_FALSE(d.is_dirty());
}

TEST(DocState, ConversationCountsOnlyForNativeDocuments) {
  Conversation draft;
  draft.draft = "draft";
  DocState xlsx = new_doc(std::filesystem::path("/tmp/Budget.xlsx"));
  EXPECT_EQ(xlsx.display_title(), "Budget.xlsx");
  ASSERT_TRUE(xlsx.set_conversation(draft));
  EXPECT_EQ(xlsx.conversation_revision, 1u);
  EXPECT_FALSE(xlsx.is_dirty());

  DocState native = new_doc(std::nullopt, "Notes.QARNC");
  ASSERT_TRUE(native.set_conversation(draft));
  EXPECT_TRUE(native.is_dirty());
  const auto handle = native.conversation;
  ASSERT_TRUE(native.set_conversation(draft));
  EXPECT_TRUE(native.conversation.same(handle));
  EXPECT_EQ(native.conversation_revision, 1u);
}

TEST(DocState, SnapshotSavesAdoptNamesByKind) {
  struct Case {
    std::optional<std::string> path;
    std::string title;
    bool auto_titled;
    std::string saved_as;
    std::string title_after;
  };
  const Case cases[] = {
      {"/x/Sales.xlsx", "Sales.xlsx", false, "Report.csv", "Sales.xlsx"},
      {"/x/Sales.xlsx", "Sales.xlsx", false, "Sales.qarnc", "Sales.qarnc"},
      {std::nullopt, "Book1", true, "Book1.xlsx", "Book1.xlsx"},
      {std::nullopt, "Book1", false, "Book1.xlsx", "Book1"},
  };
  for (const Case& c : cases) {
    DocState d =
        new_doc(c.path ? std::optional<std::filesystem::path>(*c.path) : std::nullopt, c.title);
    if (c.auto_titled) d.auto_title = c.title;
    SaveSnapshot snap = d.save_snapshot();
    snap.name = c.saved_as;
    d.mark_snapshot_saved(snap);
    EXPECT_EQ(d.display_title(), c.title_after) << c.saved_as;
  }
}

TEST(DocState, PasswordChangedDuringASaveStaysPending) {
  DocState d = new_doc();
  d.password = FilePassword::make("a");
  SaveSnapshot snap = d.save_snapshot();
  d.password = FilePassword::make("a");  // same characters, another handle
  d.mark_snapshot_saved(snap);
  EXPECT_TRUE(d.is_dirty());
  d.mark_snapshot_saved(d.save_snapshot());
  EXPECT_FALSE(d.is_dirty());
}

TEST(DocState, EditsDuringASaveKeepTheDocumentDirty) {
  DocState d = new_doc();
  d.workbook = WorkbookRef::make(d.workbook->clone());
  SaveSnapshot snap = d.save_snapshot();
  d.workbook = WorkbookRef::make(d.workbook->clone());
  d.mark_snapshot_saved(snap);
  EXPECT_TRUE(d.is_dirty());
}

TEST(DocState, StoreViewKeepsACleanDocumentClean) {
  DocState d = new_doc();
  const WorkbookRef before = d.workbook;
  d.store_view({{0, core::CellRef{}}, {9, core::CellRef{5, 5}}});
  EXPECT_TRUE(d.workbook.same(before)) << "nothing differs: nothing copied";
  d.store_view({{0, core::CellRef{10, 2}}});
  EXPECT_FALSE(d.workbook.same(before));
  EXPECT_EQ(d.workbook->sheets[0]->view_top_left, (core::CellRef{10, 2}));
  EXPECT_FALSE(d.is_dirty());
  EXPECT_EQ(before->sheets[0]->view_top_left, core::CellRef{}) << "the old snapshot is untouched";
}

TEST(DocState, GroupAndSelectionFromTheWorkbook) {
  model::Workbook wb;
  for (const char* name : {"B", "C", "D", "E"})
    wb.sheets.push_back(core::Shared<model::Sheet>::make(name));
  for (std::size_t i : {0, 1, 2, 3, 4}) wb.sheet_mut(i)->view_selected = true;
  wb.sheet_mut(3)->chart_sheet = true;
  wb.sheet_mut(4)->visibility = model::Visibility::Hidden;
  wb.active_sheet = 1;
  wb.sheet_mut(1)->view_active = {4, 2};
  DocState d = DocState::from_saved(std::move(wb), std::nullopt, "t", true);
  EXPECT_EQ(d.group, (std::vector<std::string>{"Sheet1", "B", "C"}));
  EXPECT_EQ(d.selection, Selection::at({4, 2}));
  EXPECT_EQ(d.doc_id, d.window_id);

  model::Workbook one;
  one.sheet_mut(0)->view_selected = true;
  EXPECT_TRUE(DocState::from_saved(std::move(one), std::nullopt, "t", false).group.empty());
}

TEST(DocState, ScriptsFromAFileAreUntrusted) {
  model::Workbook wb;
  wb.names.push_back(model::DefinedName{"_pv_scripts", std::nullopt, R"("{""a"":1}")", "", true});
  EXPECT_FALSE(DocState::from_saved(wb.clone(), std::nullopt, "t", true).scripts_trusted);
  wb.names[0].formula = R"("{}")";
  EXPECT_TRUE(DocState::from_saved(std::move(wb), std::nullopt, "t", true).scripts_trusted);
}

// --- Documents and windows of a session --------------------------------------------------

TEST(SessionDocuments, NewWorkbookNumbersAndSheets) {
  Session s;
  s.new_workbook();
  s.new_workbook();
  s.new_workbook();
  s.close_document(1);  // Book2 closed
  s.docs[0].path = "/x/Book9.xlsx";
  s.docs[0].title = "Book3";  // a bound document's title does not block
  s.new_workbook();
  EXPECT_EQ(s.docs.back().title, "Book1");
  s.new_workbook();
  EXPECT_EQ(s.docs.back().title, "Book2");
  s.prefs.sheets_in_new_workbook = 300;
  s.new_workbook();
  EXPECT_EQ(s.docs.back().workbook->sheets.size(), 255u);
  EXPECT_EQ(s.docs.back().workbook->sheets[254]->name, "Sheet255");
  EXPECT_FALSE(s.docs.back().is_dirty());
}

TEST(SessionDocuments, ClosingPicksTheMostRecentlyFocusedVisibleWindow) {
  Session s;
  s.new_workbook();  // 0
  s.new_workbook();  // 1
  s.new_workbook();  // 2
  s.set_active(0);
  s.set_active(2);
  s.hide_window(s.docs[0].window_id);
  const std::uint64_t second = s.docs[1].window_id;
  s.close_document(2);
  EXPECT_EQ(s.docs[s.active].window_id, second) << "the hidden window waits its turn";
  s.close_document(1);
  EXPECT_EQ(s.active, 0u) << "only a hidden window remains";
  s.close_document(0);
  EXPECT_EQ(s.active, 0u);
  EXPECT_TRUE(s.windows.empty());
  EXPECT_EQ(s.run("cell.set", Json()).error(),
            "command `cell.set` is not available right now: no workbook open");
}

TEST(SessionDocuments, ClosingAnotherWindowKeepsTheActiveOne) {
  Session s;
  s.new_workbook();
  s.new_workbook();
  s.new_workbook();
  const std::uint64_t active = s.docs[2].window_id;
  s.close_document(0);
  EXPECT_EQ(s.docs[s.active].window_id, active);
  EXPECT_EQ(s.active, 1u);
}

TEST(SessionDocuments, AddingKeepsACleanDocumentCleanAcrossTheLocaleSync) {
  Session s;
  s.prefs.format_locale = "fr-FR";
  s.add_document(new_doc());
  EXPECT_EQ(s.docs[0].workbook->display_locale, "fr-FR");
  EXPECT_FALSE(s.docs[0].is_dirty());
}

TEST(SessionWindows, Targets) {
  struct Case {
    const char* json;
    std::optional<Target> target;
    const char* error;
  };
  const Case cases[] = {
      {R"({"doc": 7, "window": 9})", Target{Target::Kind::Window, 9}, nullptr},
      {R"({"window": null, "doc": 4})", Target{Target::Kind::Doc, 4}, nullptr},
      {R"({"window": null})", Target{}, nullptr},
      {R"({"window": "3"})", std::nullopt, "`window` must be a window or workbook id number"},
      {R"({"window": -1, "doc": "x"})", std::nullopt,
       "`window` must be a window or workbook id number"},
      {R"({"doc": 1.5})", std::nullopt, "`doc` must be a window or workbook id number"},
      {R"([])", Target{}, nullptr},
  };
  for (const Case& c : cases) {
    auto t = Target::from_json(Json::parse(c.json));
    if (c.error) {
      ASSERT_FALSE(t) << c.json;
      EXPECT_EQ(t.error().text(), c.error);
    } else {
      ASSERT_TRUE(t) << c.json;
      EXPECT_EQ(t->kind, c.target->kind) << c.json;
      EXPECT_EQ(t->id, c.target->id) << c.json;
    }
  }
}

TEST(SessionWindows, DocTargetPrefersVisibleThenRecentThenLater) {
  Session s;
  s.windows = {{1, 7, 5, false}, {2, 7, 9, true}, {3, 7, 5, false}};
  EXPECT_EQ(s.target_window(Target{Target::Kind::Doc, 7}), 3u);
  EXPECT_EQ(s.target_window(Target{Target::Kind::Window, 2}), 2u);
  EXPECT_EQ(s.target_window(Target{Target::Kind::Window, 8}).error().text(),
            "no open window has id 8");
  EXPECT_EQ(s.target_window(Target{Target::Kind::Doc, 1}), 1u)
      << "a window id is accepted as a document";
  EXPECT_EQ(s.target_window(Target{Target::Kind::Doc, 8}).error().text(),
            "no open workbook has id 8");
  EXPECT_EQ(s.target_window(Target{}).error().text(), "no workbook open");
}

TEST(SessionWindows, NewWindowsTitlesAndTheCap) {
  Session s;
  DocState d = new_doc(std::filesystem::path("/x/Budget.xlsx"));
  s.add_document(std::move(d));
  auto second = s.new_window();
  ASSERT_TRUE(second);
  EXPECT_EQ(s.arrangement, "vertical");
  EXPECT_EQ(s.window_title(s.docs[0].window_id), "Budget.xlsx:1");
  EXPECT_EQ(s.window_title(*second), "Budget.xlsx:2");
  const Json entry = *s.window_list_entry(s.windows[1]);
  EXPECT_EQ(entry["title"], "Budget.xlsx:2");
  EXPECT_EQ(entry["active"], true);
  EXPECT_EQ(entry["doc"], s.docs[0].doc_id);
  s.close_document(0);
  EXPECT_EQ(s.window_title(*second), "Budget.xlsx");

  while (s.docs.size() < 63) ASSERT_TRUE(s.new_window());
  EXPECT_TRUE(s.new_window()) << "63 windows allow one more";
  auto refused = s.new_window();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().text(),
            "invalid parameters for `view.newWindow`: at most 64 open views");
  EXPECT_EQ(s.docs.size(), 64u);
}

TEST(SessionWindows, HideAndUnhide) {
  Session s;
  s.new_workbook();
  s.new_workbook();
  s.new_workbook();
  s.set_active(0);
  s.set_active(2);
  const std::uint64_t first = s.docs[0].window_id;
  s.hide_window(s.docs[2].window_id);
  EXPECT_EQ(s.docs[s.active].window_id, first) << "the visible window activated most recently";
  EXPECT_EQ(s.hidden_windows, std::vector<std::size_t>{2});
  s.unhide_window(s.docs[2].window_id);
  EXPECT_EQ(s.active, 2u);
  EXPECT_TRUE(s.hidden_windows.empty());

  Session one;
  one.new_workbook();
  one.hide_window(one.docs[0].window_id);
  EXPECT_EQ(one.active, 0u) << "hiding the only window leaves it active";
}

}  // namespace
}  // namespace tabrix::engine
