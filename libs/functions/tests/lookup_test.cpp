#include "tabrix/functions/lookup.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "fn_ctx.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;
using lookups::SearchList;

const Value kEmpty{};
const Value kNA = E(CellError::NA);
const Value kVal = E(CellError::Value);
const Value kRef = E(CellError::Ref);
const Value kNum = E(CellError::Num);
const Value kDiv = E(CellError::Div0);

Value col(std::vector<Value> values) {
  const std::size_t n = values.size();
  return A(n, 1, std::move(values));
}
Value row(std::vector<Value> values) {
  const std::size_t n = values.size();
  return A(1, n, std::move(values));
}
Value block(std::size_t cols, std::vector<Value> values) {
  const std::size_t rows = values.size() / cols;
  return A(rows, cols, std::move(values));
}

using Pos = std::optional<std::size_t>;

// ---- the two searches ------------------------------------------------------------------

TEST(LookupBsearchLast, BisectsAsWrittenOnSortedUnsortedAndMixedData) {
  // Expectations worked by hand through the probes: mid = lo + (hi - lo) / 2, the probe
  // the first value of the key's kind at or below mid, the forward walk over an equal run.
  struct Case {
    const char* what;
    std::vector<Value> list;
    Value key;
    bool descending;
    Pos want;
  };
  const Case cases[] = {
      {"last of an equal run", {N(1), N(2), N(2), N(3)}, N(2), false, 2},
      {"run reached from its first element", {N(2), N(2), N(2), N(2), N(2)}, N(2), false, 4},
      {"between values", {N(1), N(2), N(3)}, N(2.5), false, 1},
      {"below the first", {N(1), N(2), N(3)}, N(0.5), false, std::nullopt},
      {"above the last", {N(1), N(2), N(3)}, N(9), false, 2},
      // 4 at mid is above 3, then 5 at 0 is above: nothing, though 3 stands at the end.
      {"unsorted: the bisection misses", {N(5), N(1), N(4), N(2), N(3)}, N(3), false, std::nullopt},
      // 2 at mid is below 4 (best), 8 next is above: 2, not the 3 further on.
      {"unsorted: whatever the probes meet", {N(1), N(9), N(2), N(8), N(3)}, N(4), false, 2},
      // mid 3 holds text, the probe drops to 3 at 2; then 5 at 5 is above; [4, 4] holds
      // only an empty cell.
      {"numbers among texts and empties",
       {N(1), T("a"), N(3), T("b"), kEmpty, N(5), T("c")},
       N(4),
       false,
       2},
      {"texts among numbers: equal at mid",
       {N(1), T("a"), N(3), T("B"), kEmpty, N(5), T("c")},
       T("b"),
       false,
       3},
      {"texts among numbers: between",
       {N(1), T("a"), N(3), T("b"), kEmpty, N(5), T("c")},
       T("bb"),
       false,
       3},
      // [0, 1] holds no number: the bounds move past mid without a comparison.
      {"no value of the kind left of mid", {T("x"), T("y"), N(1), N(2)}, N(1.5), false, 2},
      // The equal run stops at a value of another kind: the later 2 is never reached.
      {"equal run broken by another kind", {N(2), T("x"), N(2)}, N(2), false, 0},
      {"logicals: FALSE before TRUE", {B(false), B(true)}, B(true), false, 1},
      {"logical key over numbers", {N(0), N(1)}, B(false), false, std::nullopt},
      {"exact numbers: 0.1 + 0.2 is above 0.3", {N(0.1 + 0.2)}, N(0.3), false, std::nullopt},
      {"text without regard to case",
       {T("apple"), T("BANANA"), T("cherry")},
       T("banana"),
       false,
       1},
      {"descending: equal", {N(5), N(4), N(3), N(1)}, N(3), true, 2},
      {"descending: smallest not below", {N(5), N(4), N(3), N(1)}, N(3.5), true, 1},
      {"descending: above every value", {N(5), N(4), N(3), N(1)}, N(6), true, std::nullopt},
      {"error key", {kDiv}, kDiv, false, std::nullopt},
      {"empty key", {kEmpty}, kEmpty, false, std::nullopt},
      {"empty list", {}, N(1), false, std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookups::bsearch_last(c.key, SearchList(c.list), c.descending), c.want) << c.what;
  }
}

TEST(LookupFindExact, FirstEqualValueWithWildcardsForPatterns) {
  const std::vector<Value> list = {
      N(1),     T("1"),   B(true), N(0.3), T("apple"), T("Banana"), T("bob"),    T("a*c"),
      T("abc"), T("x~y"), kEmpty,  kDiv,   T("a?"),    N(2),        T("banana"),
  };
  struct Case {
    Value key;
    Pos want;
  };
  const Case cases[] = {
      {N(1), 0},
      {T("1"), 1},  // a number stored as text is not the number
      {B(true), 2},
      {N(0.1 + 0.2), std::nullopt},  // exact 64-bit values
      {N(2), 13},
      {T("BANANA"), 5},  // the first of two, case ignored
      {T("b*"), 5},
      {T("B?B"), 6},
      {T("a~*c"), 7},  // an escaped star matches only a star
      {T("a*c"), 7},   // a pattern: "a*c" matches itself first
      {T("x~~y"), 9},
      {T("a~?"), 12},
      {T("zz*"), std::nullopt},
      {kEmpty, 10},
      {kDiv, 11},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lookups::find_exact(c.key, SearchList(list)), c.want) << c.key.display();
  }
}

TEST(LookupFindExact, EachCellHasItsOwnWildcardBudget) {
  // A long run with "?" in it is tried place by place: the first cell exhausts its budget
  // and does not match; the next cell still does.
  const std::string pattern = "*" + std::string(5'000, 'a') + "?b*";
  const std::vector<Value> list = {T(std::string(30'000, 'a') + "b"),
                                   T(std::string(5'001, 'a') + "b")};
  EXPECT_EQ(lookups::find_exact(T(pattern), SearchList(list)), Pos(1));
}

TEST(LookupSearchList, StridesOverColumnsAndRows) {
  const Value t = block(3, {N(1), N(2), N(3), N(4), N(5), N(6)});
  const SearchList c = SearchList::column(t.as_array(), 1);
  ASSERT_EQ(c.size(), 2u);
  EXPECT_EQ(c[1], N(5));
  const SearchList r = SearchList::row(t.as_array(), 1);
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[2], N(6));
}

// ---- VLOOKUP and HLOOKUP --------------------------------------------------------------

// First column: keys; second: what they name.
const Value kTable = block(3, {
                                  N(1),
                                  T("one"),
                                  N(10),  //
                                  N(2),
                                  T("two"),
                                  N(20),  //
                                  N(2),
                                  T("two'"),
                                  kEmpty,  //
                                  N(3),
                                  T("three"),
                                  N(30),
                              });

TEST(LookupVlookup, ApproximateAndExactMatches) {
  struct Case {
    const char* what;
    std::vector<Arg> args;
    Value want;
  };
  const Case cases[] = {
      {"last of the equal run", {direct(N(2)), ref(kTable), direct(N(2))}, T("two'")},
      {"between keys", {direct(N(2.5)), ref(kTable), direct(N(2))}, T("two'")},
      {"below the first key", {direct(N(0.5)), ref(kTable), direct(N(2))}, kNA},
      {"exact: the first of the equal run",
       {direct(N(2)), ref(kTable), direct(N(2)), direct(B(false))},
       T("two")},
      {"exact: missing", {direct(N(2.5)), ref(kTable), direct(N(2)), direct(B(false))}, kNA},
      {"an empty found cell reads 0", {direct(N(2)), ref(kTable), direct(N(3))}, N(0)},
      {"index 2.9 is column 2", {direct(N(3)), ref(kTable), direct(N(2.9))}, T("three")},
      {"index beyond the table wins over a missing key",
       {direct(N(99)), ref(kTable), direct(N(4)), direct(B(false))},
       kRef},
      {"huge index", {direct(N(1)), ref(kTable), direct(N(1e300))}, kRef},
      {"infinite index", {direct(N(1)), ref(kTable), direct(N(INFINITY))}, kRef},
      {"index 0", {direct(N(1)), ref(kTable), direct(N(0))}, kVal},
      {"index 0.5", {direct(N(1)), ref(kTable), direct(N(0.5))}, kVal},
      {"NaN index", {direct(N(1)), ref(kTable), direct(N(std::nan("")))}, kVal},
      {"index as text", {direct(N(1)), ref(kTable), direct(T("2"))}, T("one")},
      {"unreadable index", {direct(N(1)), ref(kTable), direct(T("x"))}, kVal},
      {"error table", {direct(N(1)), direct(kDiv), direct(N(1))}, kDiv},
      {"single value as table", {direct(N(7)), direct(N(7)), direct(N(1))}, N(7)},
      {"range_lookup text TRUE",
       {direct(N(2)), ref(kTable), direct(N(2)), direct(T("true"))},
       T("two'")},
      {"range_lookup unreadable", {direct(N(2)), ref(kTable), direct(N(2)), direct(T("x"))}, kVal},
      // An empty range_lookup given as a value is read, not defaulted: FALSE.
      {"empty range_lookup is exact", {direct(N(2.5)), ref(kTable), direct(N(2)), omitted()}, kNA},
  };
  for (const Case& c : cases) EXPECT_EQ(run("VLOOKUP", c.args), c.want) << c.what;
}

TEST(LookupVlookup, KeysOfEveryKind) {
  const Value t = block(2, {
                               kEmpty,
                               T("blank"),  //
                               T("apple"),
                               T("a"),  //
                               T("Banana"),
                               T("b"),  //
                               N(0),
                               T("zero"),  //
                               T("bob"),
                               T("c"),  //
                               N(5),
                               T("five"),
                           });
  auto vl = [&](Value key, bool approximate) {
    return run("VLOOKUP", {direct(std::move(key)), ref(t), direct(N(2)), direct(B(approximate))});
  };
  // An empty key looks for 0, never for an empty cell.
  EXPECT_EQ(vl(kEmpty, false), T("zero"));
  EXPECT_EQ(vl(T("b*"), false), T("b"));
  EXPECT_EQ(vl(T("BOB"), false), T("c"));
  EXPECT_EQ(vl(kDiv, false), kDiv);
  // Unsorted mixed column, worked through the probes: 0 at mid 2 (text 3 skipped)...
  EXPECT_EQ(vl(N(4), true), T("zero"));
  // ... and texts alone: "b*" is an ordinary text here, below "banana".
  EXPECT_EQ(vl(T("b*"), true), T("a"));
}

TEST(LookupVlookup, LiftsOverKeysAndChecksCounts) {
  EXPECT_EQ(run("VLOOKUP",
                {direct(col({N(1), N(3), N(9)})), ref(kTable), direct(N(2)), direct(B(false))}),
            col({T("one"), T("three"), kNA}));
  EXPECT_EQ(run("VLOOKUP", {direct(N(1)), ref(kTable)}), kVal);

  // Called directly: an error key is the result before the count is looked at.
  TestCtx ctx;
  const std::vector<Arg> only_error = {direct(kDiv)};
  EXPECT_EQ(lookups::vlookup(only_error, ctx), kDiv);
  const std::vector<Arg> only_key = {direct(N(1))};
  EXPECT_EQ(lookups::vlookup(only_key, ctx), kVal);
  EXPECT_EQ(lookups::vlookup({}, ctx), kVal);
}

TEST(LookupHlookup, SearchesTheFirstRow) {
  const Value t = block(4, {
                               N(1),
                               N(2),
                               N(2),
                               N(3),  //
                               T("a"),
                               T("b"),
                               kEmpty,
                               T("d"),
                           });
  EXPECT_EQ(run("HLOOKUP", {direct(N(2)), ref(t), direct(N(2))}), N(0));
  EXPECT_EQ(run("HLOOKUP", {direct(N(2)), ref(t), direct(N(2)), direct(B(false))}), T("b"));
  EXPECT_EQ(run("HLOOKUP", {direct(N(9)), ref(t), direct(N(2))}), T("d"));
  EXPECT_EQ(run("HLOOKUP", {direct(N(2)), ref(t), direct(N(3))}), kRef);
}

// ---- LOOKUP -------------------------------------------------------------------------------

TEST(LookupLookup, ArrayAndVectorForms) {
  const Value wide = block(5, {N(1), N(2), N(3), N(4), N(5),  //
                               T("a"), T("b"), T("c"), T("d"), kEmpty});
  const Value tall =
      block(2, {N(1), T("a"), N(2), T("b"), N(3), T("c"), N(4), T("d"), N(5), T("e")});
  const Value square = block(2, {N(1), T("a"), N(2), T("b")});
  struct Case {
    const char* what;
    std::vector<Arg> args;
    Value want;
  };
  const Case cases[] = {
      {"wide: first row, answer from the last", {direct(N(3.5)), ref(wide)}, T("c")},
      {"wide: empty answer reads 0", {direct(N(9)), ref(wide)}, N(0)},
      {"tall: first column, answer from the last", {direct(N(4)), ref(tall)}, T("d")},
      {"square counts as tall", {direct(N(2)), ref(square)}, T("b")},
      {"below every key", {direct(N(0)), ref(tall)}, kNA},
      {"vector form",
       {direct(N(2)), ref(col({N(1), N(2), N(3)})), ref(row({T("x"), T("y"), T("z")}))},
       T("y")},
      {"vector form: result too short",
       {direct(N(3)), ref(col({N(1), N(2), N(3)})), ref(row({T("x"), T("y")}))},
       kNA},
      {"vector form: block search list uses its first column",
       {direct(N(3)), ref(tall), ref(col({N(10), N(20), N(30), N(40), N(50)}))},
       N(30)},
      {"vector form: block result, first column of the row",
       {direct(N(2)), ref(col({N(1), N(2)})), ref(square)},
       N(2)},
      {"vector form: block result with too few rows",
       {direct(N(2)), ref(col({N(1), N(2), N(3)})), ref(square)},
       kNA},
      {"vector form: not found, result not looked at",
       {direct(N(0)), ref(col({N(1), N(2)})), direct(kDiv)},
       kNA},
      {"vector form: error result", {direct(N(1)), ref(col({N(1), N(2)})), direct(kDiv)}, kDiv},
      {"vector form: single value result",
       {direct(N(1)), ref(col({N(1), N(2)})), direct(T("s"))},
       T("s")},
      {"error vector", {direct(N(1)), direct(kDiv)}, kDiv},
      {"key only", {direct(N(1))}, kVal},
  };
  for (const Case& c : cases) {
    TestCtx ctx;
    EXPECT_EQ(lookups::lookup(c.args, ctx), c.want) << c.what;
  }
}

// ---- MATCH --------------------------------------------------------------------------------

TEST(LookupMatch, ThreeMatchTypes) {
  const Value down = row({N(5), N(4), N(3), N(1)});
  struct Case {
    const char* what;
    std::vector<Arg> args;
    Value want;
  };
  const Case cases[] = {
      {"descending equal", {direct(N(3)), ref(down), direct(N(-1))}, N(3)},
      {"descending between", {direct(N(3.5)), ref(down), direct(N(-1))}, N(2)},
      {"ascending by default", {direct(N(2.5)), ref(col({N(1), N(2), N(3)}))}, N(2)},
      {"a fraction counts by its sign",
       {direct(N(2.5)), ref(col({N(1), N(2), N(3)})), direct(N(0.4))},
       N(2)},
      {"exact ignores case", {direct(T("ABC")), ref(col({T("abc")})), direct(N(0))}, N(1)},
      {"exact missing", {direct(N(7)), ref(down), direct(N(0))}, kNA},
      {"mixed kinds, worked by hand",
       {direct(N(4)), ref(row({N(1), T("a"), N(3), T("b"), kEmpty, N(5), T("c")}))},
       N(3)},
      {"a block is refused", {direct(N(1)), ref(block(2, {N(1), N(2), N(3), N(4)}))}, kNA},
      {"single value", {direct(N(1)), direct(N(1)), direct(N(0))}, N(1)},
      {"error array", {direct(N(1)), direct(kDiv)}, kDiv},
      {"unreadable match_type", {direct(N(1)), ref(down), direct(T("x"))}, kVal},
      {"NaN match_type", {direct(N(1)), ref(down), direct(N(std::nan("")))}, kNum},
      {"empty key looks for 0", {direct(kEmpty), ref(row({kEmpty, N(0)})), direct(N(0))}, N(2)},
  };
  for (const Case& c : cases) EXPECT_EQ(run("MATCH", c.args), c.want) << c.what;
}

// ---- XLOOKUP and XMATCH ------------------------------------------------------------------

TEST(LookupXsearch, LinearAndBisectionModes) {
  struct Case {
    const char* what;
    std::vector<Value> list;
    Value key;
    std::int64_t match_mode;
    std::int64_t search_mode;
    Pos want;
  };
  const std::vector<Value> run3 = {N(1), N(3), N(3), N(5)};
  const std::vector<Value> down = {N(5), N(3), N(3), N(1)};
  // Neither sorted nor of one kind: every answer below was worked through the probes.
  const std::vector<Value> lumpy = {N(1), N(1), N(1), N(3), N(1)};
  const std::vector<Value> mixed = {T("x"), N(7), N(3), T("a"), N(6), N(4)};
  const Case cases[] = {
      {"first equal", run3, N(3), 0, 1, 1},
      {"last equal", run3, N(3), 0, -1, 2},
      {"next smaller, first met", run3, N(4), -1, 1, 1},
      {"next smaller, from the end", run3, N(4), -1, -1, 2},
      {"next larger", run3, N(4), 1, 1, 3},
      {"no next larger", run3, N(6), 1, 1, std::nullopt},
      {"bisection exact: first equal", run3, N(3), 0, 2, 1},
      {"bisection next smaller: last equal", run3, N(3), -1, 2, 2},
      {"bisection next larger: first equal", run3, N(3), 1, 2, 1},
      {"bisection next smaller below all", run3, N(0), -1, 2, std::nullopt},
      {"bisection next larger above all", run3, N(9), 1, 2, std::nullopt},
      {"descending exact: first equal", down, N(3), 0, -2, 1},
      {"descending next smaller: first equal", down, N(3), -1, -2, 1},
      {"descending next larger: last equal", down, N(3), 1, -2, 2},
      {"descending next smaller", down, N(4), -1, -2, 1},
      {"descending next larger", down, N(4), 1, -2, 0},
      // The partition point lands on the 3 at 3; a lower bound would run past the end.
      {"unsorted exact bisection", lumpy, N(3), 0, 2, 3},
      // ... and for next smaller it stops after position 2, not at the 1 at 4.
      {"unsorted next smaller bisection", lumpy, N(2), -1, 2, 2},
      {"mixed: next larger among numbers", mixed, N(5), 1, 1, 4},
      {"mixed: next smaller among numbers", mixed, N(5), -1, 1, 5},
      {"mixed: next larger from the end", mixed, N(5), 1, -1, 4},
      {"ties: the first met wins", {N(6), N(2), N(6)}, N(5), 1, 1, 0},
      {"ties: the first met from the end", {N(6), N(2), N(6)}, N(5), 1, -1, 2},
      {"text: next larger", {T("b"), T("d"), T("C")}, T("bb"), 1, 1, 2},
      {"text: next smaller", {T("b"), T("d"), T("C")}, T("bb"), -1, 1, 0},
      {"text: exact without regard to case", {T("b"), T("d"), T("C")}, T("c"), 1, 1, 2},
      {"wildcard match mode", {T("cat"), T("BAT")}, T("b?t"), 2, 1, 1},
      {"wildcards only in match mode 2", {T("cat"), T("BAT")}, T("b?t"), 0, 1, std::nullopt},
      {"bisection takes a pattern literally", {T("cat"), T("BAT")}, T("b?t"), 2, 2, std::nullopt},
      {"exact numbers", {N(0.3)}, N(0.1 + 0.2), 0, 1, std::nullopt},
      {"bisection exact numbers", {N(0.3)}, N(0.1 + 0.2), 0, 2, std::nullopt},
      // Kinds ordered numbers, texts, logicals, errors; empties last.
      {"kinds in worksheet order", {N(1), N(3), T("a"), B(true), kEmpty}, T("A"), 0, 2, 2},
      {"error elements sort after logicals", {N(1), B(true), kDiv}, B(true), 1, 2, 1},
      {"empty key, linear", {N(1), kEmpty, kEmpty}, kEmpty, 0, 1, 1},
      {"empty key, linear from the end", {N(1), kEmpty, kEmpty}, kEmpty, 0, -1, 2},
      {"empty key, nearest finds nothing", {N(1)}, kEmpty, -1, 1, std::nullopt},
      {"empty key, bisection hits an empty", {N(1), N(2), kEmpty, kEmpty}, kEmpty, 0, 2, 2},
      {"empty key, bisection next smaller", {N(1), N(2), N(3)}, kEmpty, -1, 2, 2},
      {"empty key, bisection exact", {N(1), N(2), N(3)}, kEmpty, 0, 2, std::nullopt},
      {"empty key, descending hits an empty", {kEmpty, N(3), N(2)}, kEmpty, 0, -2, 0},
      {"empty key, descending next smaller", {N(3), N(2), N(1)}, kEmpty, -1, -2, 0},
      {"empty list", {}, N(1), -1, 2, std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = lookups::xsearch(c.key, SearchList(c.list), c.match_mode, c.search_mode);
    ASSERT_TRUE(got.has_value()) << c.what;
    EXPECT_EQ(*got, c.want) << c.what;
  }
}

TEST(LookupXsearch, RefusesUnknownModes) {
  const std::vector<Value> list = {N(1)};
  const std::pair<int, int> modes[] = {{3, 1}, {-2, 1}, {0, 0}, {0, 3}, {0, -3}};
  for (auto [m, s] : modes) {
    auto got = lookups::xsearch(N(1), SearchList(list), m, s);
    ASSERT_FALSE(got.has_value()) << m << " " << s;
    EXPECT_EQ(got.error(), CellError::Value);
  }
}

TEST(LookupBinaryOrder, EmptiesLastInBothDirections) {
  using core::Ordering;
  EXPECT_EQ(lookups::binary_order(kEmpty, N(1), false), Ordering::Greater);
  EXPECT_EQ(lookups::binary_order(kEmpty, N(1), true), Ordering::Greater);
  EXPECT_EQ(lookups::binary_order(N(0.1 + 0.2), N(0.3), false), Ordering::Greater);
  EXPECT_EQ(lookups::binary_order(N(2), N(1), true), Ordering::Less);
  EXPECT_EQ(lookups::binary_order(T("B"), T("b"), true), Ordering::Equal);
  EXPECT_EQ(lookups::binary_order(T("a"), N(1), false), Ordering::Greater);
}

TEST(LookupXmatch, ArgumentsAndModes) {
  const Value list = row({N(1), N(3), N(3), N(5)});
  struct Case {
    const char* what;
    std::vector<Arg> args;
    Value want;
  };
  const Case cases[] = {
      {"defaults", {direct(N(3)), ref(list)}, N(2)},
      {"from the end", {direct(N(3)), ref(list), direct(N(0)), direct(N(-1))}, N(3)},
      {"next larger", {direct(N(4)), ref(list), direct(N(1))}, N(4)},
      {"mode as text", {direct(N(4)), ref(list), direct(T("1"))}, N(4)},
      {"fraction truncated", {direct(N(4)), ref(list), direct(N(1.9))}, N(4)},
      {"match mode 3", {direct(N(3)), ref(list), direct(N(3))}, kVal},
      {"search mode 0", {direct(N(3)), ref(list), direct(N(0)), direct(N(0))}, kVal},
      {"huge mode", {direct(N(3)), ref(list), direct(N(1e300))}, kNum},
      {"NaN mode", {direct(N(3)), ref(list), direct(N(std::nan("")))}, kNum},
      {"unreadable mode", {direct(N(3)), ref(list), direct(T("x"))}, kVal},
      {"omitted match mode", {direct(N(3)), ref(list), omitted(), direct(N(-1))}, N(3)},
      {"empty cell as match mode reads 0", {direct(N(3)), ref(list), ref(kEmpty)}, N(2)},
      {"omitted search mode", {direct(N(3)), ref(list), direct(N(0)), omitted()}, N(2)},
      {"empty cell as search mode reads 0",
       {direct(N(3)), ref(list), direct(N(0)), ref(kEmpty)},
       kVal},
      {"missing", {direct(N(9)), ref(list)}, kNA},
      {"a block is refused", {direct(N(1)), ref(A(2, 2, {N(1), N(2), N(3), N(4)}))}, kVal},
      {"single value", {direct(T("a")), direct(T("A"))}, N(1)},
      {"column", {direct(N(5)), ref(col({N(5), N(6)}))}, N(1)},
      {"error key", {direct(kDiv), ref(list)}, kDiv},
      {"error array", {direct(N(1)), direct(kDiv)}, kDiv},
      {"key only", {direct(N(1))}, kVal},
      {"empty key finds an empty cell", {ref(kEmpty), ref(row({N(0), kEmpty}))}, N(2)},
  };
  for (const Case& c : cases) {
    TestCtx ctx;
    EXPECT_EQ(lookups::xmatch(c.args, ctx), c.want) << c.what;
  }
}

TEST(LookupXlookup, ReturnsItemsRowsAndColumns) {
  const Value down = col({N(1), N(2), N(3)});
  const Value across = row({N(1), N(2), N(3)});
  const Value tens = col({N(10), kEmpty, N(30)});
  const Value square = A(3, 3, {N(11), N(12), N(13), N(21), kEmpty, N(23), N(31), N(32), N(33)});
  const Value wide = A(2, 3, {N(11), N(12), N(13), N(21), N(22), N(23)});
  struct Case {
    const char* what;
    std::vector<Arg> args;
    Value want;
  };
  const Case cases[] = {
      {"item", {direct(N(3)), ref(down), ref(tens)}, N(30)},
      {"empty item reads 0", {direct(N(2)), ref(down), ref(tens)}, N(0)},
      {"row of a block, empties kept",
       {direct(N(2)), ref(down), ref(square)},
       row({N(21), kEmpty, N(23)})},
      {"column of a block", {direct(N(2)), ref(across), ref(wide)}, col({N(12), N(22)})},
      {"one cell with a row",
       {direct(N(5)), direct(N(5)), ref(row({N(1), N(2)}))},
       row({N(1), N(2)})},
      {"one cell with a column",
       {direct(N(5)), direct(N(5)), ref(col({N(1), N(2)}))},
       col({N(1), N(2)})},
      {"one cell with a block", {direct(N(5)), direct(N(5)), ref(wide)}, kVal},
      {"counts differ", {direct(N(2)), ref(down), ref(col({N(10), N(20)}))}, kVal},
      {"row counts differ across", {direct(N(2)), ref(across), ref(tens)}, kVal},
      {"a block to search", {direct(N(2)), ref(wide), ref(wide)}, kVal},
      {"if_not_found", {direct(N(9)), ref(down), ref(tens), direct(N(-1))}, N(-1)},
      {"if_not_found an array", {direct(N(9)), ref(down), ref(tens), direct(across)}, across},
      {"if_not_found an error", {direct(N(9)), ref(down), ref(tens), direct(kDiv)}, kDiv},
      {"if_not_found an empty cell", {direct(N(9)), ref(down), ref(tens), ref(kEmpty)}, kEmpty},
      {"if_not_found omitted", {direct(N(9)), ref(down), ref(tens), omitted()}, kNA},
      {"not found", {direct(N(9)), ref(down), ref(tens)}, kNA},
      {"match mode", {direct(N(2.5)), ref(down), ref(tens), omitted(), direct(N(1))}, N(30)},
      {"search mode",
       {direct(N(2.5)), ref(down), ref(tens), omitted(), direct(N(-1)), direct(N(2))},
       N(0)},
      {"bad search mode",
       {direct(N(2)), ref(down), ref(tens), omitted(), omitted(), direct(N(3))},
       kVal},
      {"two arguments", {direct(N(2)), ref(down)}, kVal},
      {"error lookup array", {direct(N(2)), direct(kDiv), ref(tens)}, kDiv},
      {"error return array", {direct(N(2)), ref(down), direct(kDiv)}, kDiv},
      {"wildcards",
       {direct(T("b*")), ref(col({T("apple"), T("Bob")})), ref(col({N(1), N(2)})), omitted(),
        direct(N(2))},
       N(2)},
  };
  for (const Case& c : cases) {
    const Value got = run("XLOOKUP", c.args);
    EXPECT_EQ(got, c.want) << c.what << " gave " << got.display();
  }
}

TEST(LookupXlookup, LiftsOverKeys) {
  EXPECT_EQ(run("XLOOKUP", {direct(row({N(3), N(1)})), ref(col({N(1), N(2), N(3)})),
                            ref(col({T("a"), T("b"), T("c")}))}),
            row({T("c"), T("a")}));
}

}  // namespace
}  // namespace tabrix::functions
