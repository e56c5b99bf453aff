// The dependency graph, its interval indexes, the hash table under both and the spill index.

#include "tabrix/calc/graph.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "tabrix/calc/spill_index.hpp"

namespace tabrix::calc {
namespace {

using core::CellRef;
using core::RangeRef;

SheetCell sc(std::uint32_t row, std::uint32_t col, std::uint32_t sheet = 0) {
  return {sheet, {row, col}};
}
Precedent pre(std::uint32_t r0, std::uint32_t c0, std::uint32_t r1, std::uint32_t c1,
              std::uint32_t sheet = 0) {
  return {sheet, {{r0, c0}, {r1, c1}}};
}
Node node(std::vector<Precedent> p, bool is_volatile = false) {
  return Node{std::move(p), is_volatile};
}
std::vector<SheetCell> sorted(std::vector<SheetCell> v) {
  std::sort(v.begin(), v.end());
  return v;
}
std::vector<SheetCell> as_set(std::vector<SheetCell> v) {
  v = sorted(std::move(v));
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}
std::vector<SheetCell> deps_of(const Graph& g, SheetCell c) {
  std::vector<SheetCell> out;
  g.dependents(c, out);
  return sorted(out);
}

TEST(FxMap, AgreesWithAnOrderedMapThroughInsertsAndRemovals) {
  // Removal shifts runs back; a wrong shift loses entries that later lookups miss.
  FxMap<SheetCell, int> map;
  std::map<SheetCell, int> model;
  std::mt19937 rng(7);
  for (int step = 0; step < 20000; ++step) {
    const SheetCell k = sc(rng() % 300, rng() % 4, rng() % 2);
    if (rng() % 3 == 0) {
      EXPECT_EQ(map.erase(k), model.erase(k) == 1);
    } else {
      map.insert_or_assign(k, step);
      model[k] = step;
    }
  }
  ASSERT_EQ(map.size(), model.size());
  for (const auto& [k, v] : model) {
    const int* got = map.find(k);
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(*got, v);
  }
  std::size_t seen = 0;
  map.for_each([&](const SheetCell&, int) { ++seen; });
  EXPECT_EQ(seen, model.size());
  const FxMap<SheetCell, int> copy = map;
  map.clear();
  EXPECT_EQ(copy.size(), model.size()) << "a copy is independent";
}

TEST(DepSet, AgreesWithAListThroughGrowthAndShrinking) {
  DepSet set;
  std::vector<SheetCell> model;
  std::mt19937 rng(11);
  for (int step = 0; step < 3000; ++step) {
    const SheetCell c = sc(rng() % 40, 0);
    if (rng() % 2 == 0 && std::find(model.begin(), model.end(), c) == model.end()) {
      set.add(c);
      model.push_back(c);
    } else if (auto it = std::find(model.begin(), model.end(), c); it != model.end()) {
      set.remove(c);
      model.erase(it);
    }
    ASSERT_EQ(sorted({set.begin(), set.end()}), sorted(model)) << step;
    if (step % 500 == 0) {
      const DepSet copy = set;  // copies are independent
      set.add(sc(99, 99));
      set.remove(sc(99, 99));
      ASSERT_EQ(sorted({copy.begin(), copy.end()}), sorted(model));
    }
  }
}

TEST(StoredNode, KeepsAnyNumberOfPrecedents) {
  for (std::size_t n : {0U, 1U, 2U, 3U, 9U}) {
    Node node;
    for (std::uint32_t i = 0; i < n; ++i) node.precedents.push_back(pre(i, 0, i + 3, 1));
    node.is_volatile = n % 2 == 1;
    const StoredNode stored(node);
    StoredNode copy = stored;
    StoredNode moved = std::move(copy);
    EXPECT_EQ(moved.to_vector(), node.precedents) << n;
    EXPECT_EQ(moved.is_volatile(), node.is_volatile) << n;
    EXPECT_EQ(stored.to_vector(), node.precedents) << n;
  }
}

TEST(FxHasher, MixesFieldsInOrder) {
  FxHasher h;
  h.add(1);
  EXPECT_EQ(h.state, 0x517CC1B727220A95ULL);
  h.add(2);
  EXPECT_EQ(h.state, ((std::rotl(0x517CC1B727220A95ULL, 5) ^ 2) * 0x517CC1B727220A95ULL));
}

TEST(GraphEntries, SplitsRangesByWidth) {
  const auto e64 = Graph::entries(std::vector{pre(0, 0, 9, 63)});
  EXPECT_EQ(e64.columns.size(), 64U);
  EXPECT_TRUE(e64.wide.empty());
  const auto e65 = Graph::entries(std::vector{pre(0, 0, 9, 64)});
  EXPECT_TRUE(e65.columns.empty());
  EXPECT_EQ(e65.wide.size(), 1U);
  const auto dup = Graph::entries(std::vector{pre(0, 0, 0, 0), pre(0, 0, 0, 0), pre(0, 0, 4, 0)});
  EXPECT_EQ(dup.cells.size(), 1U);
  EXPECT_EQ(dup.columns.size(), 1U);
}

TEST(Graph, DependentsOfACellComeFromEachKindOfEntry) {
  Graph g;
  g.insert(sc(0, 5), node({pre(0, 0, 0, 0), pre(0, 0, 0, 0)}));  // A1 twice
  g.insert(sc(1, 5), node({pre(0, 0, 0, 0), pre(0, 0, 4, 0)}));  // A1 and A1:A5
  g.insert(sc(2, 5), node({pre(3, 0, 3, 99)}));                  // wide row 4
  g.settle();
  EXPECT_EQ(deps_of(g, sc(0, 0)), (std::vector{sc(0, 5), sc(1, 5), sc(1, 5)}));
  EXPECT_EQ(deps_of(g, sc(3, 0)), (std::vector{sc(1, 5), sc(2, 5)}));
  EXPECT_EQ(deps_of(g, sc(3, 99)), (std::vector{sc(2, 5)}));
  EXPECT_TRUE(deps_of(g, sc(3, 100)).empty());
  EXPECT_TRUE(g.precedents_of(sc(9, 9)).empty());
  EXPECT_EQ(g.precedents_of(sc(1, 5)).size(), 2U);
}

TEST(Graph, ReinsertingTheSamePrecedentsRevivesSortedEntries) {
  Graph g;
  for (std::uint32_t r = 0; r < 40; ++r) g.insert(sc(r, 3), node({pre(0, 0, r + 1, 0)}));
  g.settle();
  const auto& index = *g.column_ranges.find({0, 0});
  ASSERT_TRUE(index.pending.empty());
  const std::size_t removed_before = index.removed_count;
  g.insert(sc(7, 3), node({pre(0, 0, 8, 0)}));
  const auto& after = *g.column_ranges.find({0, 0});
  EXPECT_TRUE(after.pending.empty());
  EXPECT_EQ(after.removed_count, removed_before);
}

TEST(Graph, SettleRebuildsPastItsThresholds) {
  Graph g;
  for (std::uint32_t r = 0; r < 32; ++r) g.insert(sc(r, 3), node({pre(r, 0, r + 1, 0)}));
  g.settle();
  EXPECT_EQ(g.column_ranges.find({0, 0})->pending.size(), 32U) << "32 pending stay pending";
  g.insert(sc(32, 3), node({pre(32, 0, 33, 0)}));
  g.settle();
  EXPECT_EQ(g.column_ranges.find({0, 0})->sorted.size(), 33U) << "the 33rd triggers a rebuild";

  auto removals = [](std::uint32_t entries) {
    Graph h;
    for (std::uint32_t r = 0; r < entries; ++r) h.insert(sc(r, 3), node({pre(r, 0, r + 1, 0)}));
    h.settle();
    for (std::uint32_t r = 0; r < 33; ++r) h.remove(sc(r, 3));
    h.settle();
    return h.column_ranges.find({0, 0})->removed_count;
  };
  EXPECT_EQ(removals(60), 0U) << "33 of 60 exceed half";
  EXPECT_EQ(removals(66), 33U) << "33 of 66 do not";
}

TEST(Graph, AnIndexWithoutLiveEntriesIsDropped) {
  Graph g;
  g.insert(sc(0, 3), node({pre(0, 0, 9, 0), pre(0, 1, 0, 1)}));
  g.insert(sc(1, 3), node({pre(0, 1, 0, 1)}));
  g.settle();
  g.remove(sc(0, 3));
  g.settle();
  EXPECT_EQ(g.column_ranges.find({0, 0}), nullptr);
  EXPECT_EQ(deps_of(g, sc(0, 1)), (std::vector{sc(1, 3)}));
  EXPECT_TRUE(deps_of(g, sc(5, 0)).empty());
  g.remove(sc(42, 42));  // not a formula: nothing happens
  EXPECT_EQ(g.nodes.size(), 1U);
}

TEST(Graph, UntakenDependentsReportIndexEntriesOnce) {
  Graph g;
  g.insert(sc(0, 5), node({pre(0, 0, 0, 0)}));
  for (std::uint32_t r = 1; r <= 50; ++r) g.insert(sc(r, 6), node({pre(0, 0, r, 0)}));
  g.insert(sc(0, 7), node({pre(0, 0, 9, 0)}));  // pending after the settle below
  g.settle();
  g.insert(sc(1, 7), node({pre(0, 0, 9, 0)}));
  TakenMarks marks;
  std::vector<SheetCell> first, second;
  g.dependents_untaken(sc(0, 0), marks, first);
  g.dependents_untaken(sc(0, 0), marks, second);
  EXPECT_EQ(first.size(), 1U + 50U + 2U);
  EXPECT_EQ(sorted(second), (std::vector{sc(0, 5), sc(1, 7)}))
      << "cell dependents and pending entries come every time, sorted ones once";
}

TEST(Graph, IntervalQueriesMatchABruteForceScan) {
  std::mt19937 rng(3);
  Graph g;
  std::vector<std::pair<SheetCell, Precedent>> all;
  for (std::uint32_t i = 0; i < 400; ++i) {
    const std::uint32_t a = rng() % 1000, b = a + rng() % 200;
    const std::uint32_t c0 = rng() % 80, c1 = c0 + (rng() % 3 == 0 ? 70 : rng() % 3);
    all.push_back({sc(i, 200), pre(a, c0, b, c1)});
    g.insert(sc(i, 200), node({pre(a, c0, b, c1)}));
    if (i % 97 == 0) g.settle();
  }
  for (std::uint32_t i = 0; i < 400; i += 3) {
    g.remove(sc(i, 200));
    all[i].first = sc(UINT32_MAX, 0);
  }
  g.settle();
  for (int q = 0; q < 300; ++q) {
    const SheetCell probe = sc(rng() % 1200, rng() % 160);
    std::vector<SheetCell> want;
    for (const auto& [dep, p] : all)
      if (dep.at.row != UINT32_MAX && p.range.start.row <= probe.at.row &&
          probe.at.row <= p.range.end.row && p.range.start.col <= probe.at.col &&
          probe.at.col <= p.range.end.col)
        want.push_back(dep);
    ASSERT_EQ(deps_of(g, probe), sorted(want)) << probe.at.row << "," << probe.at.col;
  }
}

TEST(Graph, RangeDependentsAgreeWithCellByCellLookups) {
  Graph g;
  for (std::uint32_t r = 0; r < 100; r += 7)
    for (std::uint32_t c = 0; c < 120; c += 11) g.insert(sc(r, c + 200), node({pre(r, c, r, c)}));
  g.insert(sc(0, 400), node({pre(50, 50, 60, 52)}));
  g.insert(sc(1, 400), node({pre(50, 0, 50, 200)}));
  g.settle();
  std::vector<SheetCell> whole;
  g.dependents_of_range(0, {{0, 0}, {99, 99}}, whole);
  std::vector<SheetCell> one_by_one;
  for (std::uint32_t r = 0; r < 100; ++r)
    for (std::uint32_t c = 0; c < 100; ++c)
      if (const auto* set = g.cell_dependents.find(sc(r, c)))
        one_by_one.insert(one_by_one.end(), set->begin(), set->end());
  one_by_one.push_back(sc(0, 400));
  one_by_one.push_back(sc(1, 400));
  EXPECT_EQ(as_set(whole), as_set(one_by_one));
  std::vector<SheetCell> wide_scan;  // more cells than the lookup threshold: a scan
  g.dependents_of_range(0, {{0, 0}, {1'048'575, 99}}, wide_scan);
  EXPECT_EQ(as_set(wide_scan), as_set(one_by_one));
}

TEST(Graph, VolatileCellsFollowTheirNodes) {
  Graph g;
  g.insert(sc(0, 0), node({}, true));
  EXPECT_TRUE(g.volatile_cells.contains(sc(0, 0)));
  g.insert(sc(0, 0), node({}, false));
  EXPECT_FALSE(g.volatile_cells.contains(sc(0, 0)));
}

// --- Spill index -------------------------------------------------------------------------------

std::size_t tiles_listing(const SpillIndex& index, CellRef anchor) {
  std::size_t n = 0;
  index.sheet(0)->tiles.for_each([&](const auto&, const std::vector<CellRef>& list) {
    n += static_cast<std::size_t>(std::count(list.begin(), list.end(), anchor));
  });
  return n;
}

TEST(SpillIndex, ListsAnAreaInTheTilesItMeets) {
  struct Case {
    RangeRef rect;
    std::size_t tiles;
    bool large;
  };
  const Case cases[] = {
      {{{0, 0}, {15, 15}}, 1, false},
      {{{0, 0}, {16, 15}}, 2, false},
      {{{0, 0}, {16383, 0}}, 1024, false},
      {{{0, 0}, {16399, 0}}, 0, true},  // 1,025 tiles
  };
  for (const Case& c : cases) {
    SpillIndex index;
    index.insert_rect(0, c.rect.start, c.rect, false);
    EXPECT_EQ(tiles_listing(index, c.rect.start), c.tiles);
    EXPECT_EQ(index.sheet(0)->large.size(), c.large ? 1U : 0U);
  }
}

TEST(SpillIndex, InsertReplacesAndRemoveDropsEmptyTiles) {
  SpillIndex index;
  const auto& zero = index.insert(0, {5, 5}, 0, 0);
  EXPECT_TRUE(zero.empty);
  EXPECT_EQ(zero.rect, (RangeRef{{5, 5}, {5, 5}}));
  index.insert(0, {5, 5}, 40, 1);
  EXPECT_EQ(index.area(0, {5, 5})->rect, (RangeRef{{5, 5}, {44, 5}}));
  EXPECT_EQ(tiles_listing(index, {5, 5}), 3U);
  index.remove(0, {9, 9});
  index.remove(3, {5, 5});
  index.remove(0, {5, 5});
  EXPECT_EQ(index.sheet(0)->tiles.size(), 0U);
  EXPECT_FALSE(index.area(0, {5, 5}));
}

TEST(SpillIndex, MeetingListsAnchorsOnceInOrder) {
  SpillIndex index;
  std::vector<CellRef> out{{1, 1}};
  index.meeting(0, {{0, 0}, {40, 40}}, out);
  EXPECT_TRUE(out.empty());
  index.insert(0, {20, 3}, 10, 30);
  index.insert(0, {2, 2}, 30, 2);
  index.insert(0, {100, 100}, 1, 1);
  index.meeting(0, {{10, 0}, {25, 20}}, out);  // four tiles
  EXPECT_EQ(out, (std::vector<CellRef>{{2, 2}, {20, 3}}));
  index.meeting(0, {{0, 0}, {1'000'000, 16000}}, out);  // more tiles than worth walking
  EXPECT_EQ(out, (std::vector<CellRef>{{2, 2}, {20, 3}, {100, 100}}));
}

TEST(SpillIndex, IndexingPaysAgainstItsBudget) {
  const RangeRef one_tile{{0, 0}, {3, 3}};
  EXPECT_FALSE(indexing_pays(std::span(&one_tile, 1), 0));
  EXPECT_TRUE(indexing_pays(std::span(&one_tile, 1), 16));
  EXPECT_TRUE(indexing_pays({}, 0));
  const RangeRef huge{{0, 0}, {1'048'575, 0}};  // goes to the large list: costs nothing
  EXPECT_TRUE(indexing_pays(std::span(&huge, 1), 16));
}

}  // namespace
}  // namespace tabrix::calc
