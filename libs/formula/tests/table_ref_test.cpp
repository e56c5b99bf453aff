#include "tabrix/formula/table_ref.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tabrix::formula {
namespace {

std::string show(std::string_view inner) {
  auto r = parse_struct("Sales", inner);
  if (!r) return "error: " + r.error();
  std::string out;
  static const char* names[] = {"#All", "#Data", "#Headers", "#Totals", "#This Row"};
  for (StructItem it : r->specifiers) out += std::string(names[static_cast<int>(it)]) + " ";
  out += "[" + r->col_start.value_or("-") + "]";
  if (r->col_end) out += "..[" + *r->col_end + "]";
  return out;
}

TEST(TableRefParse, ItemsAndColumns) {
  struct Case {
    std::string inner;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"", "[-]"},
      {" ", "[-]"},
      {"Amount", "[Amount]"},
      {" Amount ", "[ Amount ]"},  // a single column keeps its spaces
      {"#headers", "#Headers [-]"},
      {"[#HEADERS]", "#Headers [-]"},
      {" #Totals ", "#Totals [-]"},
      {"\u3000#Totals\u00A0", "#Totals [-]"},  // white space beyond ASCII
      {"#Header", "[#Header]"},
      {"#This Row", "#This Row [-]"},
      {"#This  Row", "[#This  Row]"},
      {"[#Headers],[#Data],[Amount]", "#Headers #Data [Amount]"},
      {"[#All]", "#All [-]"},
      {"[Jan]:[Mar]", "[Jan]..[Mar]"},
      {"[Jan],[Mar]", "[Jan]..[Mar]"},
      {" [Jan] : [Mar] ", "[Jan]..[Mar]"},
      {"[#Data],[Jan]:[Mar]", "#Data [Jan]..[Mar]"},
      {"@Amount", "#This Row [Amount]"},
      {"@[Amount]", "#This Row [Amount]"},
      {"@ [Amount] ", "#This Row [Amount]"},
      {"@[Qty'[kg']]", "#This Row [Qty[kg]]"},
      {"@", "#This Row [-]"},
      {"@[]", "#This Row [-]"},
      {"[#This Row],[Amount]", "#This Row [Amount]"},
      {"[#This Row],Amount", "#This Row [Amount]"},
      {"[#This Row], Total Amount ", "#This Row [Total Amount]"},
      {"Qty'[kg']", "[Qty[kg]]"},
      {"Q'#1", "[Q#1]"},
      {"It''s", "[It's]"},
      {"a'", "[a]"},  // a quote at the very end is dropped
      {"[Qty'[kg']]", "[Qty[kg]]"},
      {"[it''']]", "[it']]"},
      {"[a'],b]", "[a],b]"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(c.inner), c.want) << c.inner;
}

TEST(TableRefParse, Errors) {
  struct Case {
    std::string inner;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"[#Headers] x [Amount]", "error: unexpected `x` in structured reference"},
      {"[A]:[B]:[C]", "error: a structured reference names at most two columns"},
      {"[A],[B],[C]", "error: a structured reference names at most two columns"},
      {"[A", "error: unclosed `[` in structured reference"},
      {"[[A]]", "error: unexpected `[A]` in structured reference"},
      {"[A]]", "error: unexpected `]` in structured reference"},
      {"a[b", "error: unexpected `a[b` in structured reference"},
      {"@x]", "error: unexpected `x]` in structured reference"},
      // The plain trailing column only follows exactly [#This Row].
      {"[#Data],Amount", "error: unexpected `,Amount` in structured reference"},
      {"[#This Row],[A],B", "error: unexpected `,B` in structured reference"},
      {"[#This Row],A#", "error: unexpected `,A#` in structured reference"},
      {"[#This Row],", "error: unexpected `,` in structured reference"},
      {"[#This Row] Amount", "error: unexpected `Amount` in structured reference"},
  };
  for (const auto& c : cases) EXPECT_EQ(show(c.inner), c.want) << c.inner;
}

TEST(TableRefParse, KeepsTableNameAsGiven) {
  auto r = parse_struct("", "Amount");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->table, "");
  auto s = parse_struct("tbl Sales", "[#Totals]");
  ASSERT_TRUE(s);
  EXPECT_EQ(s->table, "tbl Sales");
  EXPECT_FALSE(s->col_start);
}

}  // namespace
}  // namespace tabrix::formula
