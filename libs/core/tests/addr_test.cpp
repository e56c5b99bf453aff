#include "tabrix/core/addr.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "tabrix/core/json.hpp"

using namespace tabrix::core;

namespace {

constexpr std::uint32_t kU32Max = std::numeric_limits<std::uint32_t>::max();

RangeRef rr(std::uint32_t r1, std::uint32_t c1, std::uint32_t r2, std::uint32_t c2) {
  return RangeRef{{r1, c1}, {r2, c2}};
}

}  // namespace

TEST(AddrColumns, LettersOfColumn) {
  const std::pair<std::uint32_t, const char*> cases[] = {
      {0, "A"},
      {25, "Z"},
      {26, "AA"},
      {51, "AZ"},
      {52, "BA"},
      {701, "ZZ"},
      {702, "AAA"},
      {16383, "XFD"},
      {16384, "XFE"},
      // The sequence continues over the whole 32-bit range without wrapping.
      {kU32Max, "MWLQKWV"},
  };
  for (const auto& [col, letters] : cases) EXPECT_EQ(col_to_letters(col), letters) << col;
}

TEST(AddrColumns, ColumnOfLetters) {
  const std::pair<const char*, std::optional<std::uint32_t>> cases[] = {
      {"A", 0},
      {"z", 25},
      {"AA", 26},
      {"XFD", 16383},
      {"xfd", 16383},
      {"xFd", 16383},
      {"XFE", std::nullopt},
      {"ZZZ", std::nullopt},
      {"ABCD", std::nullopt},
      {"", std::nullopt},
      {"$A", std::nullopt},
      {"A1", std::nullopt},
      {"A ", std::nullopt},
  };
  for (const auto& [text, col] : cases) EXPECT_EQ(letters_to_col(text), col) << text;
}

TEST(AddrColumns, LettersRoundTripOverTheGrid) {
  for (std::uint32_t c = 0; c < kMaxCols; ++c) ASSERT_EQ(letters_to_col(col_to_letters(c)), c);
}

TEST(AddrCell, Parse) {
  const std::pair<const char*, std::optional<CellRef>> cases[] = {
      {"A1", CellRef{0, 0}},
      {"$B$3", CellRef{2, 1}},
      {"B$3", CellRef{2, 1}},
      {"$B3", CellRef{2, 1}},
      {"b3", CellRef{2, 1}},
      {"A01", CellRef{0, 0}},
      {"A0000001", CellRef{0, 0}},
      {"XFD1048576", CellRef{kLastRow, kLastCol}},
      {"A0", std::nullopt},
      {"A1048577", std::nullopt},
      {"A9999999", std::nullopt},
      {"XFE1", std::nullopt},
      {"ABCD1", std::nullopt},
      {"A00000001", std::nullopt},  // eight digits fail whatever their value
      {"A1B", std::nullopt},
      {" A1", std::nullopt},
      {"A1 ", std::nullopt},
      {"", std::nullopt},
      {"$", std::nullopt},
      {"A", std::nullopt},
      {"A$", std::nullopt},
      {"1", std::nullopt},
      {"$$A1", std::nullopt},
      {"A$$1", std::nullopt},
      {"Sheet1!A1", std::nullopt},
      {"A1:B2", std::nullopt},
  };
  for (const auto& [text, cell] : cases) EXPECT_EQ(CellRef::parse(text), cell) << text;
}

TEST(AddrCell, PrefixKeepsTheRestAndMarkers) {
  auto p = parse_a1_prefix("A1:B2");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->col, 0u);
  EXPECT_EQ(p->row, 0u);
  EXPECT_EQ(p->rest, ":B2");

  p = parse_a1_prefix("$c$12xyz");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->col, 2u);
  EXPECT_EQ(p->row, 11u);
  EXPECT_TRUE(p->col_absolute);
  EXPECT_TRUE(p->row_absolute);
  EXPECT_EQ(p->rest, "xyz");

  p = parse_a1_prefix("A1B");
  ASSERT_TRUE(p);
  EXPECT_EQ(p->rest, "B");
  EXPECT_FALSE(p->col_absolute);

  // The rest is a view into the input, not a copy.
  const std::string_view in = "D4+1";
  p = parse_a1_prefix(in);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->rest.data(), in.data() + 2);

  EXPECT_FALSE(parse_a1_prefix("$$A1"));
  EXPECT_FALSE(parse_a1_prefix("Sheet1"));
  // Eight digits fail even when a shorter prefix would be a valid row.
  EXPECT_FALSE(parse_a1_prefix("A12345678"));
}

TEST(AddrCell, TextRoundTrips) {
  const std::pair<CellRef, const char*> cases[] = {
      {{0, 0}, "A1"},
      {{2, 1}, "B3"},
      {{kLastRow, kLastCol}, "XFD1048576"},
      // Outside the grid the text still names the cell; row + 1 must not wrap to 0.
      {{kU32Max, 0}, "A4294967296"},
  };
  for (const auto& [cell, text] : cases) EXPECT_EQ(cell.a1(), text);
  for (std::uint32_t r : {0u, 9u, 99999u, kLastRow})
    for (std::uint32_t c : {0u, 26u, 701u, kLastCol}) {
      const CellRef cell{r, c};
      EXPECT_EQ(CellRef::parse(cell.a1()), cell);
    }
}

TEST(AddrCell, OrderIsRowMajorAndHashable) {
  std::map<CellRef, int> m{{{1, 0}, 3}, {{0, 2}, 2}, {{0, 1}, 1}, {{kU32Max, 0}, 4}};
  int expect = 1;
  for (const auto& [cell, v] : m) EXPECT_EQ(v, expect++);
  std::unordered_set<CellRef> s{{0, 1}, {1, 0}, {0, 1}};
  EXPECT_EQ(s.size(), 2u);
}

TEST(AddrRange, Parse) {
  const std::pair<const char*, std::optional<RangeRef>> cases[] = {
      {"A1:B2", rr(0, 0, 1, 1)},
      {" \tA1:B2\n ", rr(0, 0, 1, 1)},
      {"\u00a0A1:B2\u3000", rr(0, 0, 1, 1)},  // Unicode white space is trimmed too
      {"\u2028A1\x85", std::nullopt},         // a lone byte 0x85 is not NEL
      {"\xe3"
       "A1",
       std::nullopt},  // malformed UTF-8 is not space
      {"a1:b2", rr(0, 0, 1, 1)},
      {"B2:A1", rr(0, 0, 1, 1)},
      {"A2:B1", rr(0, 0, 1, 1)},
      {"$A$1:$B$2", rr(0, 0, 1, 1)},
      {"C3", rr(2, 2, 2, 2)},
      {"A:C", rr(0, 0, kLastRow, 2)},
      {"$C:$A", rr(0, 0, kLastRow, 2)},
      {"C:C", rr(0, 2, kLastRow, 2)},
      {"5:1", rr(0, 0, 4, kLastCol)},
      {"$5:$5", rr(4, 0, 4, kLastCol)},
      {"00000001:2", rr(0, 0, 1, kLastCol)},
      {"1:1048576", rr(0, 0, kLastRow, kLastCol)},
      {"A:XFD", rr(0, 0, kLastRow, kLastCol)},
      {"A1:XFD1048576", rr(0, 0, kLastRow, kLastCol)},
      {"0:5", std::nullopt},
      {"1:1048577", std::nullopt},
      {"4294967296:1", std::nullopt},
      {"A:XFE", std::nullopt},
      {"$$A:B", std::nullopt},
      {"A1:C", std::nullopt},
      {"A:5", std::nullopt},
      {"1:B2", std::nullopt},
      {"A1 : B2", std::nullopt},
      {"A1:B2:C3", std::nullopt},
      {":", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"C", std::nullopt},
      {"5", std::nullopt},
      {"Sheet1!A1", std::nullopt},
      {"A1:", std::nullopt},
      {":A1", std::nullopt},
  };
  for (const auto& [text, range] : cases) EXPECT_EQ(RangeRef::parse(text), range) << text;
}

// A row number read from text is range-checked before it is narrowed: values that would
// wrap a 32-bit counter onto a small row must not name that row.
TEST(AddrRange, RowNumbersNeverWrap) {
  const char* cases[] = {
      "4294967297:2",  // 2^32 + 1: would wrap to row 1
      "2:4294967297",
      "4294967296:1",            // 2^32: would wrap to 0
      "8589934593:1",            // 2^33 + 1
      "18446744073709551617:1",  // 2^64 + 1
      "99999999999999999999999999:1",
      "A4294967297",  // cell rows are limited to seven digits anyway
      "A4294967297:B2",
  };
  for (const char* text : cases) EXPECT_EQ(RangeRef::parse(text), std::nullopt) << text;
  // Leading zeros on a small number are fine however many there are.
  EXPECT_EQ(RangeRef::parse("0000000000000000000003:1"), rr(0, 0, 2, kLastCol));
}

TEST(AddrRange, WritesShortestForm) {
  const std::pair<RangeRef, const char*> cases[] = {
      {rr(0, 0, 0, 0), "A1"},
      {rr(2, 1, 2, 1), "B3"},
      {rr(0, 2, kLastRow, 2), "C:C"},
      {rr(0, 0, kLastRow, 3), "A:D"},
      {rr(4, 0, 4, kLastCol), "5:5"},
      {rr(0, 0, 2, kLastCol), "1:3"},
      {rr(0, 0, kLastRow, kLastCol), "A1:XFD1048576"},
      {rr(0, 0, 9, 1), "A1:B10"},
  };
  for (const auto& [range, text] : cases) {
    EXPECT_EQ(range.a1(), text);
    EXPECT_EQ(RangeRef::parse(text), range) << text;
  }
}

TEST(AddrRange, WrittenTextReadsBackToTheSameRange) {
  const std::uint32_t rows[] = {0, 1, 4, 1000, kLastRow - 1, kLastRow};
  const std::uint32_t cols[] = {0, 1, 25, 26, kLastCol - 1, kLastCol};
  for (auto r1 : rows)
    for (auto r2 : rows)
      for (auto c1 : cols)
        for (auto c2 : cols) {
          if (r2 < r1 || c2 < c1) continue;
          const RangeRef r = rr(r1, c1, r2, c2);
          ASSERT_EQ(RangeRef::parse(r.a1()), r) << r.a1();
        }
}

TEST(AddrRange, CountsAreOverflowChecked) {
  EXPECT_EQ(rr(0, 0, 9, 1).cell_count(), 20u);
  EXPECT_EQ(rr(3, 3, 3, 3).cell_count(), 1u);
  EXPECT_EQ(rr(0, 0, kLastRow, kLastCol).cell_count(),
            std::uint64_t{kMaxRows} * std::uint64_t{kMaxCols});
  // Reversed corners cover nothing.
  EXPECT_EQ(rr(5, 0, 2, 0).row_count(), 0u);
  EXPECT_EQ(rr(5, 0, 2, 0).cell_count(), 0u);
  // The full 32-bit axis has 2^32 positions, which a 32-bit count would wrap to zero.
  EXPECT_EQ(rr(0, 0, kU32Max, 0).row_count(), std::uint64_t{1} << 32);
  EXPECT_EQ(rr(0, 0, kU32Max, 1).cell_count(), std::uint64_t{1} << 33);
  EXPECT_EQ(rr(0, 0, kU32Max, kU32Max - 1).cell_count(),
            (std::uint64_t{1} << 32) * (std::uint64_t{kU32Max}));
  // 2^32 × 2^32 does not fit 64 bits.
  EXPECT_EQ(rr(0, 0, kU32Max, kU32Max).cell_count(), std::nullopt);
}

TEST(AddrRange, ShapesAndValidity) {
  EXPECT_TRUE(rr(0, 0, kLastRow, kLastCol).is_valid());
  EXPECT_FALSE(rr(0, 0, kMaxRows, 0).is_valid());
  EXPECT_FALSE(rr(0, 0, 0, kMaxCols).is_valid());
  EXPECT_FALSE(rr(5, 0, 2, 0).is_valid());
  EXPECT_FALSE(rr(0, 5, 0, 2).is_valid());
  EXPECT_TRUE(rr(0, 2, kLastRow, 2).is_whole_columns());
  EXPECT_FALSE(rr(0, 2, kLastRow, 2).is_whole_rows());
}

TEST(AddrDebug, NamesTypeAndFields) {
  EXPECT_EQ(debug_text(CellRef{2, 1}), "CellRef { row: 2, col: 1 }");
  EXPECT_EQ(debug_text(rr(0, 0, 9, 1)),
            "RangeRef { start: CellRef { row: 0, col: 0 }, end: CellRef { row: 9, col: 1 } }");
}

TEST(AddrSheet, NeedsQuotes) {
  const char* bare[] = {"Sheet1", "_x",  "a.b",   "Donn\u00e9es", "\u6570\u636e",
                        "CA",     "CR",  "Truex", "A1048577",     "XFE1",
                        "A0",     "R1X", "R1C1X", "x\u0663",      "Q\u2167"};
  for (const char* n : bare) EXPECT_FALSE(sheet_needs_quotes(n)) << n;
  const char* quoted[] = {"",     "1Q",   ".x",       "My Sheet",   "Bob's", "x-y",   "A1",
                          "ab12", "AB12", "XFD1",     "XFD1048576", "R",     "r12",   "RC",
                          "R1C1", "rc5",  "C",        "C5",         "TRUE",  "false", "a!b",
                          "$A",   "[x]",  "a\u00a0b", "\xff"};
  for (const char* n : quoted) EXPECT_TRUE(sheet_needs_quotes(n)) << n;
}

TEST(AddrSheet, QuoteAndUnquote) {
  const std::pair<const char*, const char*> quote_cases[] = {
      {"My Sheet", "'My Sheet'"},
      {"Bob's", "'Bob''s'"},
      {"''", "''''''"},
      {"Sheet1", "Sheet1"},
      {"", "''"},
  };
  for (const auto& [name, text] : quote_cases) EXPECT_EQ(quote_sheet(name), text) << name;

  const std::pair<const char*, const char*> unquote_cases[] = {
      {"  'My Sheet'  ", "My Sheet"},
      {"'Bob''s'", "Bob's"},
      {"'", "'"},
      {"''", ""},
      {"'abc", "'abc"},
      {"'a'b'", "a'b"},
      {"' x '", " x "},
      {"Sheet1", "Sheet1"},
      {"''''''", "''"},
      {"'a'''", "a'"},
      {"\u3000'X'\u00a0", "X"},
      {"\xff'X'", "\xff'X'"},
  };
  for (const auto& [text, name] : unquote_cases) EXPECT_EQ(unquote_sheet(text), name) << text;
}

TEST(AddrSheet, Split) {
  struct Case {
    const char* text;
    std::optional<std::string> sheet;
    const char* rest;
  };
  const Case cases[] = {
      {"Sheet1!A1", "Sheet1", "A1"},
      {"A1", std::nullopt, "A1"},
      {"'My Sheet' !A1", "My Sheet", "A1"},
      {"Sheet1! A1", "Sheet1", " A1"},
      {"'a!b'!C3", "a!b", "C3"},
      {"!A1", "", "A1"},
      {"'Sheet 1'", std::nullopt, "'Sheet 1'"},
  };
  for (const auto& c : cases) {
    const auto s = split_sheet(c.text);
    EXPECT_EQ(s.sheet, c.sheet) << c.text;
    EXPECT_EQ(s.rest, c.rest) << c.text;
  }
}

TEST(AddrSheet, QuotedNameSplitsBack) {
  const char* names[] = {"Sheet1", "My Sheet", "Bob's", "''",           "",   "a!b!", "A1",
                         " lead",  "trail ",   "R1C1",  "Donn\u00e9es", "'x'"};
  for (const char* name : names) {
    for (const char* ref : {"A1", "B2:C9", "C:C"}) {
      const std::string text = quote_sheet(name) + "!" + ref;
      const auto s = split_sheet(text);
      EXPECT_EQ(s.sheet, std::string(name)) << text;
      EXPECT_EQ(s.rest, ref) << text;
    }
  }
}

// --- JSON forms ---------------------------------------------------------------------------

namespace {

struct Table {
  std::string name;
  RangeRef range;
  std::optional<RangeRef> filter;
  std::vector<RangeRef> blocks;
};

JsonResult<void> json_read(JsonIn& in, Table& t) {
  return read_json_struct(in, "Table", json_field("name", t.name), json_field("range", t.range),
                          json_optional_field("filter", t.filter),
                          json_optional_field("blocks", t.blocks));
}

template <class T>
JsonResult<T> read_text(std::string_view text) {
  return from_json_text<T>(text);
}

}  // namespace

TEST(AddrJson, WritesMembersInDeclaredOrder) {
  EXPECT_EQ(to_json_text(CellRef{2, 1}), R"({"row":2,"col":1})");
  EXPECT_EQ(to_json_text(rr(0, 0, 9, 1)), R"({"start":{"row":0,"col":0},"end":{"row":9,"col":1}})");
  EXPECT_EQ(to_json_text(std::vector<RangeRef>{rr(0, 0, 0, 0), rr(1, 1, 2, 2)}),
            R"([{"start":{"row":0,"col":0},"end":{"row":0,"col":0}},)"
            R"({"start":{"row":1,"col":1},"end":{"row":2,"col":2}}])");
  EXPECT_EQ(to_json_text(CellRef{kU32Max, kU32Max}), R"({"row":4294967295,"col":4294967295})");
}

TEST(AddrJson, TreeFormHasTheSameMembers) {
  const nlohmann::json cell = CellRef{2, 1};
  EXPECT_EQ(cell, nlohmann::json::parse(R"({"row":2,"col":1})"));
  const nlohmann::json range = rr(0, 0, 9, 1);
  EXPECT_EQ(range, nlohmann::json::parse(R"({"start":{"row":0,"col":0},"end":{"row":9,"col":1}})"));
  EXPECT_EQ(from_json_tree<RangeRef>(range), rr(0, 0, 9, 1));
}

TEST(AddrJson, ReadsCellsLeniently) {
  const std::pair<const char*, CellRef> cases[] = {
      {R"({"row":2,"col":1})", {2, 1}},
      {R"({"col":1,"row":2})", {2, 1}},
      {R"({"sheet":"x","row":2,"extra":[1,{"a":2}],"col":1})", {2, 1}},
      {"[2,1]", {2, 1}},
      // No grid check on a single cell.
      {R"({"row":4294967295,"col":99999})", {kU32Max, 99999}},
  };
  for (const auto& [text, cell] : cases) {
    const auto got = read_text<CellRef>(text);
    ASSERT_TRUE(got) << text << ": " << got.error();
    EXPECT_EQ(*got, cell) << text;
  }
}

TEST(AddrJson, RefusesBadCells) {
  struct Case {
    const char* text;
    const char* message;  // what the error must contain
  };
  const Case cases[] = {
      {R"({"row":4294967296,"col":0})", "4294967296"},  // one past u32: no wrap to row 0
      {R"({"row":18446744073709551617,"col":0})", "invalid"},
      {R"({"row":-1,"col":0})", "-1"},
      {R"({"row":1.5,"col":0})", "1.5"},
      {R"({"row":"1","col":0})", "invalid type"},
      {R"({"row":1})", "missing field `col`"},
      {R"({"row":1,"col":2,"row":3})", "duplicate field `row`"},
      {"[1]", "invalid length 1, expected struct CellRef with 2 elements"},
      {"[1,2,3]", ""},
      {"\"A1\"", "expected struct CellRef"},
  };
  for (const auto& c : cases) {
    const auto got = read_text<CellRef>(c.text);
    ASSERT_FALSE(got) << c.text;
    EXPECT_THAT(got.error(), testing::HasSubstr(c.message)) << c.text;
  }
}

TEST(AddrJson, ReadsRangesInBothForms) {
  const std::pair<const char*, RangeRef> cases[] = {
      {R"({"start":{"row":0,"col":0},"end":{"row":1,"col":1}})", rr(0, 0, 1, 1)},
      {R"({"end":{"col":1,"row":1},"x":null,"start":[0,0]})", rr(0, 0, 1, 1)},
      {"[[0,0],[1,1]]", rr(0, 0, 1, 1)},
      {"[[1048575,16383],[1048575,16383]]", rr(kLastRow, kLastCol, kLastRow, kLastCol)},
  };
  for (const auto& [text, range] : cases) {
    const auto got = read_text<RangeRef>(text);
    ASSERT_TRUE(got) << text << ": " << got.error();
    EXPECT_EQ(*got, range) << text;
  }
  EXPECT_THAT(read_text<RangeRef>("[[0,0]]").error(),
              testing::HasSubstr("expected struct RangeRefFields with 2 elements"));
  EXPECT_THAT(read_text<RangeRef>("[0,0]").error(), testing::HasSubstr("struct CellRef"));
}

// Corners are refused, never swapped or clamped: a range index built from them must not
// run past the grid.
TEST(AddrJson, RefusesReversedOrOutOfGridCorners) {
  const char* cases[] = {
      "[[0,0],[1048576,0]]", "[[0,0],[0,16384]]",         "[[5,0],[2,0]]",
      "[[0,5],[0,2]]",       "[[1048576,0],[1048576,0]]", "[[0,0],[4294967295,4294967295]]",
  };
  for (const char* text : cases) {
    const auto got = read_text<RangeRef>(text);
    ASSERT_FALSE(got) << text;
    EXPECT_TRUE(got.error().starts_with(kInvalidRangeMessage)) << got.error();
    // The unchecked fields read the same text without complaint.
    EXPECT_TRUE(read_text<RangeRefFields>(text)) << text;
  }
  const auto tree = nlohmann::json::parse(R"({"start":{"row":5,"col":0},"end":{"row":2,"col":0}})");
  EXPECT_EQ(from_json_tree<RangeRef>(tree).error(), kInvalidRangeMessage);
}

TEST(AddrJson, RangeInsideARecordFailsTheRecord) {
  const char* bad[] = {
      R"({"name":"T","range":[[0,0],[1048576,1]]})",
      R"(["T",[[3,0],[1,1]]])",
      R"({"name":"T","range":[[0,0],[1,1]],"filter":[[0,0],[0,16384]]})",
      R"({"name":"T","range":[[0,0],[1,1]],"blocks":[[[0,0],[0,0]],[[2,0],[1,0]]]})",
  };
  for (const char* text : bad) {
    const auto got = read_text<Table>(text);
    ASSERT_FALSE(got) << text;
    EXPECT_TRUE(got.error().starts_with(kInvalidRangeMessage)) << got.error();
  }
  const auto ok = read_text<Table>(
      R"({"name":"T","range":[[0,0],[1,1]],"filter":null,"blocks":[[[0,0],[0,0]]]})");
  ASSERT_TRUE(ok) << ok.error();
  EXPECT_EQ(ok->range, rr(0, 0, 1, 1));
  EXPECT_EQ(ok->filter, std::nullopt);
  EXPECT_EQ(ok->blocks, std::vector<RangeRef>{rr(0, 0, 0, 0)});
}
