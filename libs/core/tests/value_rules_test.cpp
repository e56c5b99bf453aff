#include "tabrix/core/value_rules.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace tabrix::core {
namespace {

Value arr(std::size_t rows, std::size_t cols, std::vector<Value> data) {
  return Value::array(*Array::make(rows, cols, std::move(data)));
}

TEST(ValueRulesCriterion, BindsTrimmedTextNamesInColumnOrder) {
  // Name | 5 | "  " | " Amount " | TRUE | #N/A | (empty) | "\u00a0Qty\u3000"
  Array db =
      *Array::make(2, 8,
                   {Value::text("Name"), Value::number(5), Value::text("  "),
                    Value::text(" Amount "), Value::boolean(true), Value::error(CellError::NA),
                    Value(), Value::text("\xc2\xa0Qty\xe3\x80\x80"),
                    // the record
                    Value::text("ann"), Value::number(1), Value::number(2), Value::number(3),
                    Value::number(4), Value::number(5), Value::number(6), Value::number(7)});
  EXPECT_EQ(criterion_bindings(db, 1), (std::vector<FieldBinding>{{"Name", Value::text("ann")},
                                                                  {"Amount", Value::number(3)},
                                                                  {"Qty", Value::number(7)}}));
  EXPECT_EQ(criterion_bindings(db, 2),
            (std::vector<FieldBinding>{{"Name", Value()}, {"Amount", Value()}, {"Qty", Value()}}));
}

TEST(ValueRulesCriterion, EqualNamesBothBind) {
  Array db =
      *Array::make(2, 2, {Value::text("x"), Value::text(" x"), Value::number(1), Value::number(2)});
  EXPECT_EQ(criterion_bindings(db, 1),
            (std::vector<FieldBinding>{{"x", Value::number(1)}, {"x", Value::number(2)}}));
}

TEST(ValueRulesCriterion, VerdictIsTrueOnlyForValuesThatConvertToTrue) {
  struct Case {
    Value result;
    bool matches;
  };
  const Case cases[] = {
      {Value::number(2), true},
      {Value::number(0), false},
      {Value::text("TRUE"), true},
      {Value::text("yes"), false},
      {Value::error(CellError::Div0), false},
      {Value::boolean(false), false},
      {Value(), false},
      {arr(1, 1, {Value::boolean(true)}), true},
      {arr(1, 2, {Value::error(CellError::NA), Value::boolean(true)}), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(criterion_matches(c.result), c.matches) << c.result.display();
  }
}

TEST(ValueRulesPreview, CutsPadsAndTypesFields) {
  // A stand-in typing rule: numbers read plainly unless the paste is marked as text or the
  // field has a leading zero.
  bool as_text = false;
  auto typed = [&](std::string_view f) -> Value {
    if (f.empty()) return Value();
    if (as_text || (f.size() > 1 && f[0] == '0')) return Value::text(f);
    if (f == "1.50") return Value::number(1.5);
    if (f == "1e3") return Value::number(1000);
    if (f == "-0") return Value::number(-0.0);
    return Value::text(f);
  };
  const std::vector<std::vector<std::string>> rows = {{"a", "1.50", "007"},
                                                      {"", "1e3", "-0", "x", "y", "z"}};
  auto five = delimited_preview(rows, 5, typed);
  EXPECT_EQ(five, (std::vector<std::vector<std::string>>{{"a", "1.5", "007", "", ""},
                                                         {"", "1000", "0", "x", "y"}}));
  as_text = true;
  EXPECT_EQ(delimited_preview(rows, 2, typed),
            (std::vector<std::vector<std::string>>{{"a", "1.50"}, {"", "1e3"}}));
}

TEST(ValueRulesPreview, CapsAtEightRowsAndEightColumns) {
  std::vector<std::vector<std::string>> rows(10, std::vector<std::string>(20, "v"));
  int calls = 0;
  auto preview = delimited_preview(rows, 12, [&](std::string_view f) {
    ++calls;
    return Value::text(f);
  });
  ASSERT_EQ(preview.size(), 8u);
  for (const auto& row : preview) EXPECT_EQ(row.size(), 8u);
  // Fields outside the preview are never typed.
  EXPECT_EQ(calls, 64);
  EXPECT_TRUE(delimited_preview({}, 5, [](std::string_view) { return Value(); }).empty());
}

TEST(ValueRulesImport, PlainJsonOfEachKind) {
  struct Case {
    Value in;
    PlainJson out;
  };
  const Case cases[] = {
      {Value(), std::monostate{}},
      {Value::number(3), 3.0},
      {Value::number(std::numeric_limits<double>::infinity()), std::monostate{}},
      {Value::number(std::numeric_limits<double>::quiet_NaN()), std::monostate{}},
      {Value::boolean(true), true},
      {Value::text("007"), std::string("007")},
      {Value::error(CellError::NA), std::string("#N/A")},
      {arr(1, 2, {arr(1, 1, {Value::number(2.5)}), Value::text("x")}), std::string("2.5")},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plain_json(c.in), c.out) << c.in.display();
  }
  PlainJson neg_zero = plain_json(Value::number(-0.0));
  ASSERT_TRUE(std::holds_alternative<double>(neg_zero));
  EXPECT_TRUE(std::signbit(std::get<double>(neg_zero)));
}

TEST(ValueRulesFilter, IncludeFlags) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<Value> in;
    std::expected<std::vector<bool>, CellError> out;
  };
  const Case cases[] = {
      {{Value::number(1), Value::number(0), Value::boolean(true)}, std::vector{true, false, true}},
      {{Value(), Value::number(nan), Value::number(-2)}, std::vector{false, true, true}},
      {{Value::number(1), Value::text("x")}, std::unexpected(CellError::Value)},
      {{Value::error(CellError::NA), Value::text("x")}, std::unexpected(CellError::NA)},
      {{Value::text("TRUE")}, std::unexpected(CellError::Value)},
      {{arr(1, 1, {Value::text("false")}), arr(1, 1, {Value::number(4)})},
       std::vector{false, true}},
      {{arr(1, 1, {Value::text("no")})}, std::unexpected(CellError::Value)},
      {{arr(1, 1, {Value::error(CellError::Ref)})}, std::unexpected(CellError::Ref)},
      {{}, std::vector<bool>{}},
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(include_flags(cases[i].in), cases[i].out) << "case " << i;
  }
}

TEST(ValueRulesSpill, EntriesAreCompactCellValuePairsInListOrder) {
  struct Case {
    std::vector<SpillEntry> in;
    std::string out;
  };
  const Case cases[] = {
      {{}, "[]"},
      {{{CellRef{2, 1}, Value::number(2.5)}}, R"([[{"row":2,"col":1},{"t":"Number","v":2.5}]])"},
      {{{CellRef{1, 2}, Value::text("x")}, {CellRef{0, 2}, Value::number(1)}},
       R"([[{"row":1,"col":2},{"t":"Text","v":"x"}],[{"row":0,"col":2},{"t":"Number","v":1.0}]])"},
  };
  for (const Case& c : cases) {
    std::string out;
    JsonWriter w(out);
    write_spill_entries(w, c.in);
    ASSERT_TRUE(w.finish().has_value());
    EXPECT_EQ(out, c.out);
  }
}

TEST(ValueRulesSpill, RefusingDestinationStopsTheWrite) {
  std::vector<SpillEntry> entries;
  for (std::uint32_t r = 0; r < 20000; ++r)
    entries.push_back({CellRef{r, 0}, Value::text("spilled")});
  int calls = 0;
  std::size_t accepted = 0;
  JsonWriter w([&](std::string_view chunk) -> JsonResult<void> {
    if (++calls > 1) return std::unexpected(std::string("part buffer full"));
    accepted += chunk.size();
    return {};
  });
  write_spill_entries(w, entries);
  auto done = w.finish();
  ASSERT_FALSE(done.has_value());
  EXPECT_EQ(done.error(), "part buffer full");
  EXPECT_EQ(calls, 2);
  EXPECT_GT(accepted, 0u);
}

}  // namespace
}  // namespace tabrix::core
