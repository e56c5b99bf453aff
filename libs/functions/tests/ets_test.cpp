// The forecast sheet's timeline: axis detection and the dates of the steps after the last
// point. Dates are checked through their calendar parts, worked out by hand.

#include "tabrix/functions/ets.hpp"

#include <gtest/gtest.h>

#include <tuple>
#include <vector>

#include "tabrix/core/date.hpp"

namespace tabrix::functions::ets {
namespace {

using core::DateSystem;
using Ymd = std::tuple<int, unsigned, unsigned>;

double serial(int y, unsigned m, unsigned d) {
  return *core::serial_from_ymd(DateSystem::D1900, y, m, d);
}

std::vector<Ymd> ymd(const std::vector<double>& serials) {
  std::vector<Ymd> out;
  for (double s : serials) {
    const auto p = *core::datetime_from_serial(DateSystem::D1900, s);
    out.emplace_back(p.year, p.month, p.day);
  }
  return out;
}

TEST(EtsTimeline, FutureDatesFollowTheAxis) {
  struct Case {
    const char* why;
    std::vector<double> stamps;
    std::size_t steps;
    std::vector<Ymd> expected;
  };
  const Case cases[] = {
      {"month ends continue on month ends",
       {serial(2023, 1, 31), serial(2023, 2, 28), serial(2023, 3, 31)},
       3,
       {{2023, 4, 30}, {2023, 5, 31}, {2023, 6, 30}}},
      {"a day of 31 falls back to shorter months' last days",
       {serial(2023, 7, 31), serial(2023, 8, 31), serial(2023, 10, 31)},
       4,
       {{2023, 11, 30}, {2023, 12, 31}, {2024, 1, 31}, {2024, 2, 29}}},
      {"quarterly month ends step three months",
       {serial(2023, 3, 31), serial(2023, 6, 30), serial(2023, 9, 30), serial(2023, 12, 31)},
       1,
       {{2024, 3, 31}}},
      {"the 15th of each month",
       {serial(2023, 1, 15), serial(2023, 2, 15), serial(2023, 3, 15)},
       1,
       {{2023, 4, 15}}},
  };
  for (const Case& c : cases) {
    const auto t = Timeline::detect(c.stamps, DateSystem::D1900);
    ASSERT_TRUE(t) << c.why;
    const auto dates = future_dates(*t, c.steps);
    ASSERT_TRUE(dates) << c.why;
    EXPECT_EQ(ymd(*dates), c.expected) << c.why;
  }
}

TEST(EtsTimeline, RefusesWhatHasNoAxisOrRunsPastTheCalendar) {
  const std::vector<double> no_axis = {serial(2023, 1, 30), serial(2023, 2, 28),
                                       serial(2023, 3, 30)};
  EXPECT_FALSE(Timeline::detect(no_axis, DateSystem::D1900));
  const std::vector<double> sparse = {1, 2, 10};  // 7 of 10 points missing
  EXPECT_FALSE(Timeline::detect(sparse, DateSystem::D1900));
  const std::vector<double> late = {serial(9999, 9, 30), serial(9999, 10, 31),
                                    serial(9999, 11, 30)};
  const auto t = Timeline::detect(late, DateSystem::D1900);
  ASSERT_TRUE(t);
  EXPECT_TRUE(future_dates(*t, 1));
  EXPECT_FALSE(future_dates(*t, 2));
  const std::vector<double> numeric = {0.5, 1.0, 2.0};
  const auto n = Timeline::detect(numeric, DateSystem::D1900);
  ASSERT_TRUE(n);
  EXPECT_EQ(n->last_index, 3);
  EXPECT_EQ(future_dates(*n, 2), (std::vector<double>{2.5, 3.0}));
}

}  // namespace
}  // namespace tabrix::functions::ets
