#include "tabrix/formula/refword.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tree_dump.hpp"

namespace tabrix::formula {
namespace {

// Reads the operand at the start of `text` (an optional sheet token, then a word) the way
// the parser does, and shows the result and the token the cursor stopped at.
std::string read(std::string_view text) {
  auto toks = tokenize_locale(text, false);
  if (!toks) return "lex error: " + toks.error().message;
  TokenCursor cur(*toks);
  SheetSel sheet;
  if (cur.current().kind == TokKind::Sheet) {
    const Tok& s = cur.current();
    sheet = s.has_last ? SheetSel::span(s.text(), s.last_name()) : SheetSel::named(s.text());
    cur.advance();
  }
  if (cur.current().kind != TokKind::Word) return "not a word";
  const std::string_view word = cur.current().raw;
  cur.advance();
  auto r = reference_from_word(cur, std::move(sheet), word);
  if (!r) return "error: " + r.error().message + " @" + std::to_string(r.error().offset);
  std::string out = testing::dump(*r);
  if (cur.current().kind != TokKind::Eof) out += " | " + cur.current().display();
  return out;
}

TEST(RefWordRead, CellsRangesRowsColumnsAndNames) {
  struct Case {
    std::string text;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"A1", "A1"},
      {"$B$2", "$B$2"},
      {"b$2", "B$2"},
      {"XFD1048576", "XFD1048576"},
      {"XFE1", "Name(XFE1)"},
      {"A1048577", "Name(A1048577)"},
      {"A0", "Name(A0)"},
      {"TAX2020", "TAX2020"},
      {"LOG10", "LOG10"},
      {"ABCD1", "Name(ABCD1)"},
      {"R1C1", "Name(R1C1)"},
      {"A1:B2", "A1:B2"},
      {"B2:A1", "B2:A1"},
      {"$A$1:b$2", "$A$1:B$2"},
      {"Sheet1!A1:B2", "[Sheet1]A1:B2"},
      {"A1:'Sheet2'!B2", "A1 | Colon"},    // left to the range operator
      {"A1:Sheet2!B2", "[A1..Sheet2]B2"},  // unquoted, the middle part reads as a 3-D span
      {"A1:B", "A1 | Colon"},
      {"A:C", "cols A:C"},
      {"$A:$C", "cols $A:$C"},
      {"A:$C", "cols A:$C"},
      {"$$A:C", "cols $A:C"},
      {"C:A", "cols C:A"},
      {"A:XFD", "cols A:XFD"},
      {"A:XFE", "Name(A) | Colon"},
      {"1:5", "rows 1:5"},
      {"$1:$5", "rows $1:$5"},
      {"5:1", "rows 5:1"},
      {"1:1048576", "rows 1:1048576"},
      {"1:1048577", "error: unexpected `1` @1"},
      {"1:0", "error: unexpected `1` @1"},
      {"1:9999999", "error: unexpected `1` @1"},
      {"1:2.5", "error: unexpected `1` @1"},
      {"1:$0", "error: unexpected `1` @1"},
      {"A:1", "Name(A) | Colon"},
      {"A1.:B5", "TrimLeading(A1:B5)"},
      {"A:.C", "TrimTrailing(cols A:C)"},
      {"1.:.3", "TrimAll(rows 1:3)"},
      {"A1.:B", "A1 | Trim(Leading)"},
      {"A1#", "Spill(A1)"},
      {"A1:B2#", "A1:B2 | Op(\"#\")"},
      {"Rate#", "Name(Rate) | Op(\"#\")"},
      {"Data!Rate", "Name(Data!Rate)"},
      {"'My Sheet'!Rate", "Name(My Sheet!Rate)"},
      {"'Q1:Q4'!B2", "[Q1..Q4]B2"},
      {"'Q1:Q4'!B2:C3", "[Q1..Q4]B2:C3"},
      {"'Q1:Q4'!Rate", "error: invalid 3-D reference @12"},
      {"'Q1:Q4'!A:B", "[Q1..Q4]cols A:B"},
      {"_xleta.total", "Name(TOTAL)"},
      {"_XLETA.x_1", "Name(X_1)"},
      {"Sheet1!_xleta.x", "Name(Sheet1!_xleta.x)"},
      {"[0]!Rate", "Name([0]!Rate)"},
      {"Gr\xc3\xb6\xc3\x9f"
       "e",
       "Name(Gr\xc3\xb6\xc3\x9f"
       "e)"},
  };
  for (const auto& c : cases) EXPECT_EQ(read(c.text), c.want) << c.text;
}

TEST(RefWordRow, Words) {
  EXPECT_EQ(word_is_row("1"), (std::pair<std::uint32_t, bool>{0, false}));
  EXPECT_EQ(word_is_row("$$12"), (std::pair<std::uint32_t, bool>{11, true}));
  EXPECT_EQ(word_is_row("007"), (std::pair<std::uint32_t, bool>{6, false}));
  EXPECT_EQ(word_is_row("1048576"), (std::pair<std::uint32_t, bool>{1048575, false}));
  for (const char* w : {"", "$", "0", "1048577", "99999999999999999999999", "1a", "-1", "A1"})
    EXPECT_FALSE(word_is_row(w)) << w;
}

TEST(RefWordCursor, StopsAtTheEnd) {
  auto toks = tokenize_locale("A1", false);
  ASSERT_TRUE(toks);
  TokenCursor cur(*toks);
  cur.advance(5);
  EXPECT_EQ(cur.position(), toks->size());
  EXPECT_EQ(cur.current().kind, TokKind::Eof);
  EXPECT_EQ(cur.offset(), 0u);  // every token consumed
}

}  // namespace
}  // namespace tabrix::formula
