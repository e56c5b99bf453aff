#include "tabrix/model/geometry.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>

namespace tabrix::model {
namespace {

constexpr std::uint32_t kRows = 1'048'576;

LineInfo sized(float size) {
  LineInfo info;
  info.size = size;
  return info;
}
LineInfo hidden(std::optional<float> size = std::nullopt) {
  LineInfo info;
  info.size = size;
  info.hidden = true;
  return info;
}
LineInfo styled(std::uint32_t style) {
  LineInfo info;
  info.style = style;
  return info;
}

TEST(GeometryLines, SizesFollowHiddenThenOwnSizeThenDefault) {
  const LineMap rows{{1, sized(35)}, {2, hidden(30)}, {4, styled(5)}};
  EXPECT_EQ(line_size(rows, 0, 20), 20.0F);
  EXPECT_EQ(line_size(rows, 1, 20), 35.0F);
  EXPECT_EQ(line_size(rows, 2, 20), 0.0F);
  EXPECT_EQ(line_size(rows, 4, 20), 20.0F);
  EXPECT_FALSE(line_hidden(rows, 1));
  EXPECT_TRUE(line_hidden(rows, 2));
  EXPECT_FALSE(line_hidden(rows, 3));
}

TEST(GeometryLines, StartsAddDifferencesOfEntriesBeforeTheLine) {
  struct Case {
    const char* name;
    LineMap map;
    std::uint32_t line;
    float default_size;
    double start;
  };
  const Case cases[] = {
      {"no entries, row 10", {}, 10, 20, 200.0},
      {"no entries, column 3", {}, 3, 64, 192.0},
      {"line 0", {{0, sized(50)}}, 0, 20, 0.0},
      {"hidden row with a size", {{2, hidden(30)}}, 3, 20, 40.0},
      {"own size and a style-only entry", {{1, sized(35)}, {4, styled(5)}}, 5, 20, 115.0},
      {"the entry at the line itself does not count", {{5, sized(100)}}, 5, 20, 100.0},
      {"line far past the grid extrapolates", {}, 4'000'000'000U, 20, 80'000'000'000.0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_start(c.map, c.line, c.default_size), c.start) << c.name;
  }
}

TEST(GeometryLineAt, FindsTheLineAtAnOffset) {
  struct Case {
    const char* name;
    LineMap map;
    double offset;
    double default_size;
    std::uint32_t line;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {
      {"zero", {}, 0.0, 20, 0},
      {"negative", {}, -5.0, 20, 0},
      {"just before the first edge", {}, 19.999, 20, 0},
      {"an edge belongs to the next line", {}, 20.0, 20, 1},
      {"past the grid", {}, 1e12, 20, kRows - 1},
      {"infinity", {}, inf, 20, kRows - 1},
      {"hidden row is skipped", {{1, hidden()}}, 20.0, 20, 2},
      {"several hidden rows in a row", {{1, hidden()}, {2, hidden()}}, 20.0, 20, 3},
      {"inside a large row", {{1, sized(100)}}, 119.0, 20, 1},
      {"after a large row", {{1, sized(100)}}, 120.0, 20, 2},
      {"default lines before an entry", {{10, sized(5)}}, 65.0, 20, 3},
      {"default lines between entries", {{1, sized(40)}, {10, sized(5)}}, 99.0, 20, 3},
      {"zero default, no entries", {}, 500.0, 0, 0},
      {"zero default after an entry", {{3, sized(10)}}, 500.0, 0, 4},
      {"last entry at the grid's end", {{kRows - 1, sized(10)}}, 1e12, 20, kRows - 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(line_at(c.map, kRows, c.offset, c.default_size), c.line) << c.name;
  }
}

TEST(GeometryLineAt, InvertsLineStartForEveryVisibleLine) {
  // Fractional sizes on purpose: the two walks must add in the same order.
  const LineMap rows{{0, sized(15.75F)}, {2, hidden(12)},   {3, sized(0.1F)},
                     {7, styled(2)},     {8, sized(33.3F)}, {9, hidden()}};
  const float d = 20.1F;
  for (std::uint32_t line = 0; line < 20; ++line) {
    if (line_size(rows, line, d) == 0.0F) continue;
    const double start = line_start(rows, line, d);
    EXPECT_EQ(line_at(rows, kRows, start, d), line) << line;
    const double end = start + line_size(rows, line, d);
    EXPECT_EQ(line_at(rows, kRows, std::nextafter(end, 0.0), d), line) << line;
  }
}

TEST(GeometryLineIndex, StartAgreesWithTheWalkEverywhere) {
  const LineMap rows{{0, sized(15.75F)}, {2, hidden(12)}, {3, sized(0.1F)}, {7, styled(2)},
                     {8, sized(33.3F)},  {9, hidden()},   {500, sized(1)}};
  for (float d : {20.0F, 20.1F, 0.0F}) {
    const LineIndex index(rows, kRows, d);
    ASSERT_EQ(index.entries().size(), rows.size());
    for (std::uint32_t line : {0U, 1U, 2U, 3U, 4U, 6U, 7U, 8U, 9U, 10U, 499U, 500U, 501U, kRows - 1,
                               kRows, 4'000'000'000U}) {
      EXPECT_EQ(index.start(line), line_start(rows, line, d)) << "line " << line << " d " << d;
    }
  }
}

TEST(GeometryLineIndex, EmptyMapUsesTheDefaultSize) {
  const LineIndex index(LineMap{}, 16'384, 64);
  EXPECT_TRUE(index.entries().empty());
  EXPECT_EQ(index.start(3), 192.0);
  EXPECT_EQ(index.default_size(), 64.0);
  EXPECT_EQ(index.line_count(), 16'384U);
}

TEST(GeometryLineIndex, EntriesHoldStartLineAndEffectiveSize) {
  const LineIndex index(LineMap{{1, sized(35)}, {2, hidden(30)}, {4, styled(5)}}, kRows, 20);
  const auto e = index.entries();
  ASSERT_EQ(e.size(), 3U);
  EXPECT_EQ(e[0].start, 20.0);
  EXPECT_EQ(e[0].size, 35.0);
  EXPECT_EQ(e[1].start, 55.0);
  EXPECT_EQ(e[1].size, 0.0);
  EXPECT_EQ(e[2].line, 4U);
  EXPECT_EQ(e[2].start, 75.0);
  EXPECT_EQ(e[2].size, 20.0);
}

}  // namespace
}  // namespace tabrix::model
