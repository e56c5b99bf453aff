#include "tabrix/engine/cmd/params.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "tabrix/engine/session.hpp"

namespace tabrix::engine::cmd {
namespace {

// A session with sheets Sheet1, Data and "My Sheet", the first active.
Session three_sheets() {
  Session s;
  s.new_workbook();
  model::Workbook& wb = s.docs[0].workbook_mut();
  wb.sheets.push_back(core::Shared<model::Sheet>::make("Data"));
  wb.sheets.push_back(core::Shared<model::Sheet>::make("My Sheet"));
  return s;
}

std::string error_text(const EngineError& e) {
  return e.text();
}

TEST(Params, Scalars) {
  const Json p = Json::parse(
      R"({"b": true, "t": "true", "n": 1, "neg": -1, "f": 2.5, "big": 10000000000, "e": 1e3})");
  EXPECT_EQ(bool_param(p, "b"), true);
  EXPECT_EQ(bool_param(p, "t"), std::nullopt);
  EXPECT_EQ(bool_param(p, "n"), std::nullopt);
  EXPECT_EQ(f64_param(p, "neg"), -1.0);
  EXPECT_EQ(f64_param(p, "f"), 2.5);
  EXPECT_EQ(str_param(p, "t"), "true");
  EXPECT_EQ(str_param(p, "n"), std::nullopt);
  EXPECT_EQ(u32_param(p, "big"), 4'294'967'295u);
  EXPECT_EQ(u32_param(p, "neg"), std::nullopt);
  EXPECT_EQ(u32_param(p, "f"), std::nullopt);
  EXPECT_EQ(u32_param(p, "e"), std::nullopt);
  EXPECT_EQ(u32_param(Json::array({1}), "0"), std::nullopt);
}

TEST(Params, CellReferences) {
  Session s = three_sheets();
  struct Case {
    const char* json;
    std::size_t sheet;
    std::optional<core::CellRef> cell;
    const char* error;  // null: success
  };
  const Case cases[] = {
      {R"({"cell": "Data!B3"})", 1, core::CellRef{2, 1}, nullptr},
      {R"({"cell": "Data!B3"})", 0, std::nullopt,
       "invalid parameters for `cell`: `Data!B3` for `cell` names a sheet other than the one this "
       "command works on"},
      {R"({"cell": "'My Sheet'!A1"})", 2, core::CellRef{0, 0}, nullptr},
      {R"({"cell": "Nowhere!A1"})", 0, std::nullopt,
       "invalid parameters for `cell`: `Nowhere!A1` for `cell` names a sheet other than the one "
       "this command works on"},
      {R"({"cell": "A1:B2"})", 0, std::nullopt,
       "invalid parameters for `cell`: invalid cell reference `A1:B2` for `cell`"},
      {R"({"cell": "A1x"})", 0, std::nullopt,
       "invalid parameters for `cell`: invalid cell reference `A1x` for `cell`"},
      {R"({"cell": " A1"})", 0, std::nullopt,
       "invalid parameters for `cell`: invalid cell reference ` A1` for `cell`"},
      {R"({"cell": 5})", 0, std::nullopt,
       "invalid parameters for `cell`: invalid cell reference `5` for `cell`"},
      {R"({"cell": null})", 0, std::nullopt, nullptr},
      {R"({})", 0, std::nullopt, nullptr},
  };
  for (const Case& c : cases) {
    auto r = cell_param_on(s, Json::parse(c.json), "cell", c.sheet);
    if (c.error) {
      ASSERT_FALSE(r) << c.json;
      EXPECT_EQ(error_text(r.error()), c.error);
    } else {
      ASSERT_TRUE(r) << c.json << ": " << r.error().text();
      EXPECT_EQ(*r, c.cell) << c.json;
    }
  }
}

TEST(Params, TargetSheet) {
  Session s = three_sheets();
  struct Case {
    const char* json;
    std::optional<std::size_t> sheet;
    const char* error;
  };
  const Case cases[] = {
      {R"({"sheet": "data"})", 1, nullptr},
      {R"({"sheet": 2})", 2, nullptr},
      {R"({"sheet": 7})", std::nullopt, "invalid parameters for `sheet`: no such sheet"},
      {R"({"sheet": "Gone"})", std::nullopt,
       "invalid parameters for `sheet`: no sheet named `Gone`"},
      {R"({"sheet": true})", 0, nullptr},
      {R"({"range": "Data!A1:B2,D4"})", 1, nullptr},
      {R"({"range": 3, "cell": "'My Sheet'!C1"})", 2, nullptr},
      {R"({"cell": "Gone!A1"})", std::nullopt,
       "invalid parameters for `range`: no sheet named `Gone`"},
      {R"({"range": "A1"})", 0, nullptr},
  };
  for (const Case& c : cases) {
    auto r = target_sheet(s, Json::parse(c.json));
    if (c.error) {
      ASSERT_FALSE(r) << c.json;
      EXPECT_EQ(r.error().text(), c.error);
    } else {
      ASSERT_TRUE(r) << c.json;
      EXPECT_EQ(*r, c.sheet) << c.json;
    }
  }
  EXPECT_EQ(target_sheet(Session{}, Json::object()).error().text(), "no workbook open");
}

TEST(Params, TargetRanges) {
  Session s = three_sheets();
  auto two = target_ranges(s, Json::parse(R"({"range": "Data!A1:B2,D4"})"));
  ASSERT_TRUE(two);
  EXPECT_EQ(*two, (std::vector<core::RangeRef>{*core::RangeRef::parse("A1:B2"),
                                               *core::RangeRef::parse("D4")}));
  auto trailing = target_ranges(s, Json::parse(R"({"range": "A1,"})"));
  ASSERT_FALSE(trailing);
  EXPECT_EQ(trailing.error().text(), "invalid parameters for `range`: not a range: ``");
  EXPECT_FALSE(target_ranges(s, Json::parse(R"({"range": "A1,,B2"})")));
  auto selection = target_ranges(s, Json::object());
  ASSERT_TRUE(selection);
  EXPECT_EQ(*selection, s.docs[0].selection.ranges);
  EXPECT_EQ(target_ranges(Session{}, Json::object()).error().text(), "no workbook open");
}

TEST(Params, LinesAndAnchorModes) {
  EXPECT_EQ(parse_lines("7"), core::RangeRef::parse("7:7"));
  EXPECT_EQ(parse_lines("AA"), core::RangeRef::parse("AA:AA"));
  EXPECT_EQ(parse_lines("3:5"), core::RangeRef::parse("3:5"));
  EXPECT_EQ(parse_lines("3:x"), std::nullopt);
  struct Case {
    const char* json;
    std::optional<AnchorMode> mode;
  };
  const Case cases[] = {
      {R"({"mode": "Move and size"})", AnchorMode::MoveAndSize},
      {R"({"mode": "TwoCell"})", AnchorMode::MoveAndSize},
      {R"({"mode": "move and size and cells"})", AnchorMode::MoveAndSize},
      {R"({"mode": "move and size with cells"})", std::nullopt},
      {R"({"anchorMode": "move-only"})", AnchorMode::MoveOnly},
      {R"({"mode": 1, "anchorMode": "Don't move or size with cells"})", AnchorMode::Absolute},
      {R"({"mode": "sideways"})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(anchor_mode_param(Json::parse(c.json)), c.mode) << c.json;
}

}  // namespace
}  // namespace tabrix::engine::cmd
