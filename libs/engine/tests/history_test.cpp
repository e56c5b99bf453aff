#include "tabrix/engine/history.hpp"

#include <gtest/gtest.h>

#include "tabrix/engine/doc_state.hpp"
#include "tabrix/engine/error.hpp"
#include "tabrix/engine/records.hpp"

namespace tabrix::engine {
namespace {

HistoryEntry sized(std::uint64_t bytes, std::string label = "x") {
  return HistoryEntry{std::move(label), Selection{}, WorkbookRef::make(), bytes};
}

TEST(History, CapsKeepTheNewest) {
  struct Case {
    std::vector<std::uint64_t> sizes;
    std::size_t kept;
    const char* why;
  };
  constexpr std::uint64_t MiB = 1'048'576;
  const Case cases[] = {
      {std::vector<std::uint64_t>(101, 10), 100, "the 101st entry drops the oldest"},
      {{100 * MiB, 40 * MiB}, 1, "140 MiB: the older goes"},
      {{200 * MiB}, 1, "a single entry over the cap stays"},
      {{64 * MiB, 64 * MiB}, 2, "exactly 128 MiB is within the cap"},
  };
  for (const Case& c : cases) {
    std::vector<HistoryEntry> list;
    for (std::size_t i = 0; i < c.sizes.size(); ++i)
      list.push_back(sized(c.sizes[i], std::to_string(i)));
    cap_history(list);
    ASSERT_EQ(list.size(), c.kept) << c.why;
    EXPECT_EQ(list.back().label, std::to_string(c.sizes.size() - 1)) << c.why;
  }
}

TEST(History, ProtectedPrefixIsNeverCut) {
  std::vector<HistoryEntry> list;
  for (int i = 0; i < 130; ++i) list.push_back(sized(1, std::to_string(i)));
  cap_history_above(list, 20);
  ASSERT_EQ(list.size(), 120u);
  EXPECT_EQ(list[19].label, "19");
  EXPECT_EQ(list[20].label, "30");
}

TEST(History, LabelsLoseTrailingEllipses) {
  EXPECT_EQ(strip_ellipsis("Format Cells\u2026"), "Format Cells");
  EXPECT_EQ(strip_ellipsis("Go\u2026\u2026\u2026"), "Go");
  EXPECT_EQ(strip_ellipsis("\u2026Middle\u2026x"), "\u2026Middle\u2026x");
}

TEST(History, SizeEstimateCountsOnlyWhatIsNotShared) {
  model::Workbook current;
  // Every sheet shared: the bare entry cost.
  EXPECT_EQ(estimate_entry_bytes(current.clone(), current.sheets), 1'288u);

  model::Workbook old = current.clone();
  for (std::uint32_t r = 0; r < 1000; ++r)
    old.sheet_mut(0)->set_value(r, 0, core::Value::text(std::string(100, 'a')));
  const std::uint64_t cells_only = estimate_entry_bytes(old, current.sheets);
  EXPECT_GT(cells_only, 1'288u + 1'248u + 100'000u);

  // A picture held by the old sheet alone counts with its bytes; a shared one does not.
  model::Workbook with_picture = old.clone();
  model::Image image;
  image.data = model::SharedBytes::make(model::Bytes(5'000'000, 1));
  with_picture.sheet_mut(0)->images.push_back(image);
  EXPECT_GE(estimate_entry_bytes(with_picture, current.sheets), cells_only + 5'000'000u);
  model::Workbook same_picture = with_picture.clone();
  same_picture.sheet_mut(0)->set_value(0, 1, core::Value::number(1));
  EXPECT_LT(estimate_entry_bytes(with_picture, same_picture.sheets), 5'000'000u);

  // 3D models likewise.
  model::Workbook with_model = current.clone();
  model::Model3d m;
  m.glb = model::SharedBytes::make(model::Bytes(3'000'000, 2));
  with_model.sheet_mut(0)->models3d.push_back(m);
  EXPECT_GE(estimate_entry_bytes(with_model, current.sheets), 3'000'000u);
}

TEST(History, SizeEstimateCountsTheExternalCache) {
  // Every workbook record carries its own copy of the cache, so every step holds one.
  model::Workbook current;
  model::Workbook cached = current.clone();
  model::ExternalEntry entry{model::ExternalRequest{"WEBSERVICE", {core::Value::text("https://x")}},
                             core::Value::text(std::string(1'000'000, 'r')), std::nullopt, ""};
  cached.external_data.entries.push_back(entry);
  EXPECT_GE(estimate_entry_bytes(cached, current.sheets), 1'000'000u);
}

TEST(History, PushHistoryAppliesTheCaps) {
  model::Workbook wb;
  std::vector<HistoryEntry> list;
  for (int i = 0; i < 105; ++i)
    push_history(list, "e", WorkbookRef::make(wb.clone()), wb.sheets, Selection{});
  EXPECT_EQ(list.size(), 100u);
  EXPECT_EQ(list.back().bytes, 1'288u);
}

TEST(FilePassword, SamenessIsHandleIdentity) {
  const FilePassword a = FilePassword::make("secret");
  const FilePassword b = FilePassword::make("secret");
  const FilePassword a2 = a;
  EXPECT_TRUE(a.same(a2));
  EXPECT_FALSE(a.same(b));
  EXPECT_EQ(b.text(), "secret");
}

TEST(EngineErrorText, Variants) {
  EXPECT_EQ(EngineError::invalid_params("view.newWindow", "at most 64 open views").text(),
            "invalid parameters for `view.newWindow`: at most 64 open views");
  EXPECT_EQ(EngineError::message("").text(), "");
  EXPECT_EQ(EngineError::no_workbook().text(), "no workbook open");
  EXPECT_EQ(EngineError::unknown_command("x.y").text(), "unknown command `x.y`");
  EXPECT_EQ(EngineError::not_available("a.b", "why").text(),
            "command `a.b` is not available right now: why");
  EXPECT_EQ(EngineError::internal("a.b", "panic").text(),
            "internal error in `a.b` (the workbook was kept as it was): panic");
  EXPECT_EQ(mode_text(Mode::Point), "Point");
}

}  // namespace
}  // namespace tabrix::engine
