#pragma once
// The order in which the sorting and grouping functions (SORT, SORTBY, GROUPBY, PIVOTBY) put
// values and rows. Each comparison answers whether the first row comes before the second
// (`Less`), after it (`Greater`) or ties (`Equal`); the callers hand it to a stable sort, so
// rows that tie keep their order.
//
// Every comparison here is a strict weak order whatever the rows hold, as any sorting
// algorithm requires: empty values always sort last, numbers compare by their exact values
// with NaN after every other number, and all errors tie.

#include <cstddef>
#include <cstdint>
#include <span>

#include "tabrix/core/value.hpp"

namespace tabrix::functions::sort_order {

// A direction: zero or positive ascending, negative descending.
using Direction = std::int64_t;

// Two values as sort keys. Empty values come last in both directions; two numbers compare
// exactly (0.1 + 0.2 after 0.3), a NaN after every other number; two errors tie; any other
// pair takes the worksheet order (numbers, texts, logicals, errors; texts without regard to
// case). Descending reverses all but the place of empty values.
core::Ordering compare_values(const core::Value& a, const core::Value& b,
                              Direction direction) noexcept;

// Key rows, position by position with one direction each; the first position that does not
// tie decides. Positions beyond the direction list are not compared; a position beyond the
// end of either row is skipped.
core::Ordering compare_rows(std::span<const core::Value> a, std::span<const core::Value> b,
                            std::span<const Direction> directions) noexcept;

// The rows' values at `position` (from 0; a row too short for it reads an empty value).
core::Ordering compare_at(std::span<const core::Value> a, std::span<const core::Value> b,
                          std::size_t position, Direction direction) noexcept;

// The rows' values at `position` (from 1; a row too short for it reads an empty value);
// rows that tie there are ordered by their first `key_width` positions, all ascending.
core::Ordering compare_at_then_keys(std::span<const core::Value> a, std::span<const core::Value> b,
                                    std::size_t position, Direction direction,
                                    std::size_t key_width) noexcept;

}  // namespace tabrix::functions::sort_order
