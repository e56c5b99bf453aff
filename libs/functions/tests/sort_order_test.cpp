#include "tabrix/functions/sort_order.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "fn_ctx.hpp"

namespace tabrix::functions {
namespace {

using namespace testing;
using core::Ordering;
using sort_order::Direction;

const Value kEmpty{};
const double kNaN = std::numeric_limits<double>::quiet_NaN();

using Row = std::vector<Value>;

// Stable sort of values by one direction; the comparison decides "comes before".
std::vector<Value> sorted(std::vector<Value> values, Direction d) {
  std::stable_sort(values.begin(), values.end(), [d](const Value& a, const Value& b) {
    return sort_order::compare_values(a, b, d) == Ordering::Less;
  });
  return values;
}

// Positions of the rows after a stable sort with `cmp`.
template <class Cmp>
std::vector<std::size_t> order(const std::vector<Row>& rows, Cmp cmp) {
  std::vector<std::size_t> idx(rows.size());
  std::iota(idx.begin(), idx.end(), 0);
  std::stable_sort(idx.begin(), idx.end(), [&](std::size_t a, std::size_t b) {
    return cmp(rows[a], rows[b]) == Ordering::Less;
  });
  return idx;
}

using Idx = std::vector<std::size_t>;

TEST(SortOrderValues, EmptiesLastAndDirections) {
  EXPECT_EQ(sorted({kEmpty, N(2), N(1)}, 1), (std::vector<Value>{N(1), N(2), kEmpty}));
  EXPECT_EQ(sorted({kEmpty, N(1), N(2)}, -1), (std::vector<Value>{N(2), N(1), kEmpty}));
  // Kinds in worksheet order, reversed for descending; texts without regard to case.
  EXPECT_EQ(sorted({B(true), T("b"), N(5), T("A"), E(CellError::NA)}, 0),
            (std::vector<Value>{N(5), T("A"), T("b"), B(true), E(CellError::NA)}));
  EXPECT_EQ(sorted({T("b"), N(5), B(false), T("A")}, -7),
            (std::vector<Value>{B(false), T("b"), T("A"), N(5)}));
  // Exact numbers, although the worksheet comparison takes these two as equal.
  EXPECT_EQ(sort_order::compare_values(N(0.1 + 0.2), N(0.3), 1), Ordering::Greater);
  EXPECT_EQ(sort_order::compare_values(N(-0.0), N(0.0), 1), Ordering::Equal);
  // Errors tie whatever their kinds: they keep their input order either way.
  EXPECT_EQ(sorted({E(CellError::NA), E(CellError::Div0), E(CellError::Null)}, 1),
            (std::vector<Value>{E(CellError::NA), E(CellError::Div0), E(CellError::Null)}));
  EXPECT_EQ(sorted({E(CellError::NA), E(CellError::Div0)}, -1),
            (std::vector<Value>{E(CellError::NA), E(CellError::Div0)}));
}

TEST(SortOrderValues, NaNSortsAfterNumbersSoTheOrderStaysConsistent) {
  const std::vector<Value> up = sorted({N(kNaN), N(3), kEmpty, N(1), T("x"), N(2)}, 1);
  EXPECT_EQ(up[0], N(1));
  EXPECT_EQ(up[2], N(3));
  EXPECT_TRUE(std::isnan(up[3].as_number()));
  EXPECT_EQ(up[4], T("x"));

  // Every triple of a mixed set: ties and "before" are both transitive, as a sort needs.
  const std::vector<Value> pool = {N(1),
                                   N(2),
                                   N(kNaN),
                                   N(-kNaN),
                                   N(0.3),
                                   N(0.1 + 0.2),
                                   T("a"),
                                   T("A"),
                                   T("b"),
                                   B(false),
                                   B(true),
                                   E(CellError::NA),
                                   E(CellError::Div0),
                                   kEmpty,
                                   N(-std::numeric_limits<double>::infinity())};
  for (Direction d : {Direction{1}, Direction{-1}}) {
    for (const Value& a : pool) {
      EXPECT_EQ(sort_order::compare_values(a, a, d), Ordering::Equal) << a.display();
      for (const Value& b : pool) {
        const Ordering ab = sort_order::compare_values(a, b, d);
        EXPECT_EQ(sort_order::compare_values(b, a, d),
                  static_cast<Ordering>(-static_cast<int>(ab)));
        for (const Value& c : pool) {
          const Ordering bc = sort_order::compare_values(b, c, d);
          const Ordering ac = sort_order::compare_values(a, c, d);
          if (ab == bc) {
            EXPECT_EQ(ac, ab) << a.display() << " " << b.display() << " " << c.display();
          }
        }
      }
    }
  }
}

TEST(SortOrderRows, KeyRowsPositionsAndTieBreaks) {
  const std::vector<Row> rows = {
      {T("b"), N(2), N(9)},  //
      {T("a"), N(2), N(1)},  //
      {T("b"), N(1)},        // shorter: its third key is skipped, not empty
      {T("a"), N(2), N(1)},  // same as row 1: keeps its place after it
      {T("B"), N(1), N(0)},
  };
  const Direction up_down[] = {1, -1};
  EXPECT_EQ(order(rows, [&](const Row& a,
                            const Row& b) { return sort_order::compare_rows(a, b, up_down); }),
            (Idx{1, 3, 0, 2, 4}));
  const Direction all_three[] = {1, 1, -1};
  EXPECT_EQ(order(rows, [&](const Row& a,
                            const Row& b) { return sort_order::compare_rows(a, b, all_three); }),
            (Idx{1, 3, 2, 4, 0}));
  // One position from 0; a short row reads an empty value there, which sorts last.
  EXPECT_EQ(
      order(rows, [](const Row& a, const Row& b) { return sort_order::compare_at(a, b, 2, -1); }),
      (Idx{0, 1, 3, 4, 2}));
  // A position from 1, descending; ties ordered by every key ascending.
  EXPECT_EQ(
      order(rows, [](const Row& a,
                     const Row& b) { return sort_order::compare_at_then_keys(a, b, 2, -1, 3); }),
      (Idx{1, 3, 0, 2, 4}));
  // Only the first key as tie-break: rows 2 and 4 tie on everything and keep their order.
  EXPECT_EQ(
      order(rows, [](const Row& a,
                     const Row& b) { return sort_order::compare_at_then_keys(a, b, 2, 1, 1); }),
      (Idx{2, 4, 1, 3, 0}));
}

}  // namespace
}  // namespace tabrix::functions
