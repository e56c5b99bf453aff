#include "tabrix/core/date.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "tabrix/core/date_json.hpp"

namespace tabrix::core {
namespace {

constexpr auto D1900 = DateSystem::D1900;
constexpr auto D1904 = DateSystem::D1904;
constexpr std::int64_t kMax = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();

struct YmdCase {
  DateSystem system;
  std::int64_t y, m, d;
  std::optional<double> serial;
};

TEST(DateSerialFromYmd, KnownSerials) {
  const YmdCase cases[] = {
      {D1900, 1900, 1, 1, 1},
      {D1900, 1900, 2, 28, 59},
      {D1900, 1900, 2, 29, 60},  // the phantom leap day
      {D1900, 1900, 3, 1, 61},
      {D1900, 1900, 2, 30, 61},
      {D1900, 1900, 1, 60, 60},
      {D1900, 1900, 1, 0, 0},  // "Jan 0, 1900"
      {D1900, 1900, 1, -1, std::nullopt},
      {D1900, 2023, 3, 15, 45000},
      {D1904, 2023, 3, 15, 43538},
      {D1904, 1904, 1, 1, 0},
      {D1904, 1903, 12, 31, std::nullopt},
      {D1904, 3, 1, 1, std::nullopt},  // year 3 is 1903
      {D1904, 4, 1, 1, 0},             // year 4 is 1904
      {D1904, 1904, 1, 0, std::nullopt},
      {D1900, 9999, 12, 31, 2'958'465},
      {D1904, 9999, 12, 31, 2'957'003},
      {D1900, 9999, 12, 32, std::nullopt},
      {D1900, 10000, 1, 1, std::nullopt},
      {D1900, -1, 1, 1, std::nullopt},
      {D1900, -1, 25, 1, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.y << "-" << c.m << "-" << c.d << (c.system == D1900 ? " D1900" : " D1904"));
    EXPECT_EQ(serial_from_ymd(c.system, c.y, c.m, c.d), c.serial);
  }
}

TEST(DateSerialFromYmd, RollsMonthsAndDaysOver) {
  EXPECT_EQ(serial_from_ymd(D1900, 2024, 13, 1), serial_from_ymd(D1900, 2025, 1, 1));
  EXPECT_EQ(serial_from_ymd(D1900, 2024, 0, 1), serial_from_ymd(D1900, 2023, 12, 1));
  EXPECT_EQ(serial_from_ymd(D1900, 2024, -1, 1), serial_from_ymd(D1900, 2023, 11, 1));
  EXPECT_EQ(serial_from_ymd(D1900, 2024, -12, 1), serial_from_ymd(D1900, 2022, 12, 1));
  EXPECT_EQ(serial_from_ymd(D1900, 2024, 3, 0), serial_from_ymd(D1900, 2024, 2, 29));
  EXPECT_EQ(serial_from_ymd(D1900, 2024, 1, 32), serial_from_ymd(D1900, 2024, 2, 1));
  EXPECT_EQ(serial_from_ymd(D1900, 1899, 12, 31), serial_from_ymd(D1900, 3799, 12, 31));
  EXPECT_TRUE(serial_from_ymd(D1900, 1899, 12, 31));
  // A negative year may be carried back into range by a large month.
  EXPECT_EQ(serial_from_ymd(D1900, -1, 12 * 2001 + 1, 1), serial_from_ymd(D1900, 2000, 1, 1));
}

TEST(DateSerialFromYmd, SameDateIs1462HigherIn1900System) {
  for (const std::int64_t y : {1904, 1950, 2000, 2024, 9999}) {
    const auto a = serial_from_ymd(D1900, y, 6, 15);
    const auto b = serial_from_ymd(D1904, y, 6, 15);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(*a - *b, 1462);
  }
}

TEST(DateSerialFromYmd, ExtremeArgumentsFailWithoutOverflow) {
  const std::int64_t extremes[] = {kMin, kMin + 1, -1'000'000'000'000, kMax - 1, kMax};
  for (const auto e : extremes) {
    SCOPED_TRACE(e);
    EXPECT_FALSE(serial_from_ymd(D1900, e, 1, 1));
    EXPECT_FALSE(serial_from_ymd(D1900, 2000, e, 1));
    EXPECT_FALSE(serial_from_ymd(D1904, 2000, 1, e));
    EXPECT_FALSE(serial_from_ymd(D1900, e, e, e));
  }
}

TEST(DateFromSerial, SpecialDaysOf1900System) {
  struct Case {
    double serial;
    std::int32_t y;
    std::uint32_t m, d, weekday;
  };
  const Case cases[] = {
      {0, 1900, 1, 0, 6},           {1, 1900, 1, 1, 0},  {59, 1900, 2, 28, 2},
      {60, 1900, 2, 29, 3},         {61, 1900, 3, 1, 4}, {45000, 2023, 3, 15, 3},
      {2'958'465, 9999, 12, 31, 5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const auto p = datetime_from_serial(D1900, c.serial);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->year, c.y);
    EXPECT_EQ(p->month, c.m);
    EXPECT_EQ(p->day, c.d);
    EXPECT_EQ(p->weekday, c.weekday);
    EXPECT_EQ(p->hour + p->minute + p->second + p->millisecond, 0u);
  }
}

TEST(DateFromSerial, System1904) {
  const auto p = datetime_from_serial(D1904, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(*p, (DateTimeParts{1904, 1, 1, 0, 0, 0, 0, 5}));
  const auto last = datetime_from_serial(D1904, 2'957'003);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->year, 9999);
  EXPECT_EQ(last->month, 12u);
  EXPECT_EQ(last->day, 31u);
  EXPECT_FALSE(datetime_from_serial(D1904, 2'957'004));
}

TEST(DateFromSerial, RoundTripsEveryDayThroughYmd) {
  for (const DateSystem sys : {D1900, D1904}) {
    for (std::int64_t s = sys == D1900 ? 1 : 0; s <= last_serial(sys); s += 1) {
      const auto p = datetime_from_serial(sys, static_cast<double>(s));
      ASSERT_TRUE(p) << s;
      ASSERT_EQ(serial_from_ymd(sys, p->year, p->month, p->day), static_cast<double>(s)) << s;
      ASSERT_GE(p->day, 1u);
      if (!(sys == D1900 && p->year == 1900 && p->month == 2)) {
        ASSERT_LE(p->day, days_in_month(p->year, p->month)) << s;
      }
    }
  }
}

TEST(DateFromSerial, ClockToTheMillisecond) {
  struct Case {
    double serial;
    std::int32_t y;
    std::uint32_t m, d, hour, minute, second, ms, weekday;
  };
  const Case cases[] = {
      {0.5, 1900, 1, 0, 12, 0, 0, 0, 6},
      {45000.75, 2023, 3, 15, 18, 0, 0, 0, 3},
      {0.99999999, 1900, 1, 0, 23, 59, 59, 999, 6},
      {0.9999999999, 1900, 1, 1, 0, 0, 0, 0, 0},  // rounds up into the next day
      {2'958'465.5, 9999, 12, 31, 12, 0, 0, 0, 5},
      {1.0 + 3723.5 / 86400.0, 1900, 1, 1, 1, 2, 3, 500, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.serial);
    const auto p = datetime_from_serial(D1900, c.serial);
    ASSERT_TRUE(p);
    EXPECT_EQ(*p, (DateTimeParts{c.y, c.m, c.d, c.hour, c.minute, c.second, c.ms, c.weekday}));
  }
}

TEST(DateFromSerial, OutsideTheRangeGivesNothing) {
  const double bad[] = {-0.5, -1, std::nan(""), std::numeric_limits<double>::infinity(),
                        -std::numeric_limits<double>::infinity(), 2'958'466, 1e300,
                        // rounds up past 9999-12-31
                        2'958'465.0 + 0.9999999999};
  for (const double x : bad) EXPECT_FALSE(datetime_from_serial(D1900, x)) << x;
  EXPECT_FALSE(datetime_from_serial(D1904, 2'957'003.0 + 0.9999999999));
  EXPECT_TRUE(datetime_from_serial(D1900, 2'958'465.999));
}

TEST(DateDaysInMonth, GregorianLengths) {
  struct Case {
    std::int32_t y;
    std::uint32_t m, days;
  };
  const Case cases[] = {
      {2023, 2, 28},
      {2024, 2, 29},
      {1900, 2, 28},
      {2000, 2, 29},
      {2100, 2, 28},
      {2024, 12, 31},
      {2024, 4, 30},
      {2024, 13, 0},
      {2024, 0, 0},
      {2024, 4'000'000'000u, 0},
      {std::numeric_limits<std::int32_t>::max(), 12, 0},
      {std::numeric_limits<std::int32_t>::min(), 1, 31},
  };
  for (const auto& c : cases) EXPECT_EQ(days_in_month(c.y, c.m), c.days) << c.y << "-" << c.m;
}

TEST(DateClock, ReadsAfter1970) {
  const auto now = unix_now_ms();
  ASSERT_TRUE(now);
  EXPECT_GT(*now, 1.6e12);  // after 2020
  EXPECT_GE(year_of_unix_ms(*now), 2024);
  EXPECT_EQ(year_of_unix_ms(0), 1970);
  EXPECT_EQ(year_of_unix_ms(-1), 1969);
  EXPECT_EQ(year_of_unix_ms(1'704'067'199'999.0), 2023);  // 2023-12-31 23:59:59.999
  EXPECT_EQ(year_of_unix_ms(1'704'067'200'000.0), 2024);
}

TEST(DateAxisPosition, UnitsOfTheAxis) {
  const double months = 2023.0 * 12 + 2 + 14.5 / 31;
  EXPECT_EQ(date_axis_position(D1900, 45000.5, DateAxisUnit::Days), 45000.5);
  EXPECT_EQ(date_axis_position(D1900, 45000.5, DateAxisUnit::Months), months);
  EXPECT_EQ(date_axis_position(D1900, 45000.5, DateAxisUnit::Years), months / 12);
  // February 1900 runs over its 29 days in the 1900 system.
  EXPECT_EQ(date_axis_position(D1900, 60, DateAxisUnit::Months), 1900.0 * 12 + 1 + 28.0 / 29);
  EXPECT_EQ(date_axis_position(D1900, 61, DateAxisUnit::Months), 1900.0 * 12 + 2);
  EXPECT_FALSE(date_axis_position(D1900, -1, DateAxisUnit::Days));
  EXPECT_FALSE(date_axis_position(D1904, std::nan(""), DateAxisUnit::Months));
}

TEST(DateSystemJson, WritesTheVariantName) {
  EXPECT_EQ(to_json_text(D1900), "\"D1900\"");
  EXPECT_EQ(to_json_text(D1904), "\"D1904\"");
  for (const DateSystem sys : {D1900, D1904})
    EXPECT_EQ(from_json_text<DateSystem>(to_json_text(sys)), sys);
}

TEST(DateSystemJson, ReadsNameOrSingleKeyObject) {
  const std::pair<std::string_view, DateSystem> good[] = {
      {R"("D1904")", D1904},
      {R"("D1900")", D1900},
      {R"({"D1900": null})", D1900},
      {R"( {"D1904":null} )", D1904},
  };
  for (const auto& [text, sys] : good) {
    EXPECT_EQ(from_json_text<DateSystem>(text), sys) << text;
    EXPECT_EQ(from_json_tree<DateSystem>(nlohmann::json::parse(text)), sys) << text;
  }
}

TEST(DateSystemJson, RefusesOtherNamesAndTypes) {
  const auto lower = from_json_text<DateSystem>(R"("d1904")");
  ASSERT_FALSE(lower);
  EXPECT_NE(lower.error().find("unknown variant `d1904`, expected `D1900` or `D1904`"),
            std::string::npos)
      << lower.error();
  const auto bare = from_json_tree<DateSystem>(nlohmann::json("1904"));
  ASSERT_FALSE(bare);
  EXPECT_NE(bare.error().find("unknown variant `1904`"), std::string::npos) << bare.error();
  for (const std::string_view text :
       {R"(1904)", R"(null)", R"(true)", R"(["D1900"])", R"({"D1900": 1})",
        R"({"D1900": null, "D1904": null})", R"({})", R"("")"}) {
    EXPECT_FALSE(from_json_text<DateSystem>(text)) << text;
    EXPECT_FALSE(from_json_tree<DateSystem>(nlohmann::json::parse(text))) << text;
  }
}

// A record holding the date system, read in its object and its array form.
TEST(DateSystemJson, AsARecordField) {
  struct Book {
    DateSystem date_system = D1900;
  };
  const auto read_book = [](JsonIn& in) -> JsonResult<Book> {
    Book b;
    if (auto r = read_json_struct(in, "Book", json_field("date_system", b.date_system)); !r)
      return std::unexpected(r.error());
    return b;
  };
  for (const std::string_view text : {R"({"date_system": "D1904"})", R"(["D1904"])",
                                      R"({"other": 1, "date_system": {"D1904": null}})"}) {
    const auto b = json_from_text(text, read_book);
    ASSERT_TRUE(b) << text << ": " << b.error();
    EXPECT_EQ(b->date_system, D1904) << text;
  }
  EXPECT_FALSE(json_from_text(R"({"date_system": "D1905"})", read_book));
}

}  // namespace
}  // namespace tabrix::core
