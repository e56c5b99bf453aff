// The searches of the lookup family: exact scans, the kind-skipping bisection of the
// classic lookups and XLOOKUP's match and search modes.

#include <cmath>
#include <limits>

#include "tabrix/core/task.hpp"
#include "tabrix/functions/criteria.hpp"
#include "tabrix/functions/lookup.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::lookups {

namespace {

using core::CellError;
using core::Ordering;
using core::Value;
using K = Value::Kind;
using Found = std::optional<std::size_t>;

Ordering exact_order(double a, double b) noexcept {
  if (a < b) return Ordering::Less;
  if (a > b) return Ordering::Greater;
  return Ordering::Equal;
}

Ordering reversed(Ordering o) noexcept {
  return static_cast<Ordering>(-static_cast<int>(o));
}

// Two values of one kind as the lookups order them: numbers by their exact 64-bit values
// (0.1 + 0.2 is above 0.3), texts without regard to case, FALSE before TRUE.
Ordering same_kind_order(const Value& a, const Value& b) noexcept {
  if (a.is_number() && b.is_number()) return exact_order(a.as_number(), b.as_number());
  return core::compare(a, b);
}

bool orderable(const Value& v) noexcept {
  return v.is_number() || v.is_text() || v.is_bool();
}

// The first position, in the search direction, whose value `hit(value, position)` accepts.
// A cancelled token ends the scan with nothing found; the call's driver then gives #VALUE!
// for the whole call.
template <class Hit>
Found scan(SearchList list, bool backward, Hit&& hit) {
  const std::size_t n = list.size();
  if (!backward) {
    for (std::size_t i = 0; i < n; ++i) {
      if (core::cancelled()) return std::nullopt;
      if (hit(list[i], i)) return i;
    }
  } else {
    for (std::size_t i = n; i-- > 0;) {
      if (core::cancelled()) return std::nullopt;
      if (hit(list[i], i)) return i;
    }
  }
  return std::nullopt;
}

// The first value equal to the lookup value by `criteria::lookup_equal`. The two common
// keys get loops of their own: a number compares without a call per cell, and a pattern
// is tokenized once rather than once per cell. An array cell (which stands for its first
// element) always takes the general rule.
Found scan_equal(const Value& lookup, SearchList list, bool wildcard, bool backward) {
  if (lookup.is_number()) {
    const double x = lookup.as_number();
    return scan(list, backward, [&](const Value& v, std::size_t) {
      if (v.is_number()) return v.as_number() == x;
      return v.is_array() && criteria::lookup_equal(lookup, v, false);
    });
  }
  if (lookup.is_text() && wildcard) {
    const std::vector<criteria::Token> tokens = criteria::tokenize(lookup.as_text());
    return scan(list, backward, [&](const Value& v, std::size_t) {
      if (!v.is_text()) return v.is_array() && criteria::lookup_equal(lookup, v, true);
      const std::vector<char32_t> chars = criteria::lower_chars(v.as_text());
      std::uint64_t budget = criteria::kStepBudget;  // each cell gets the budget of one match
      return criteria::match_from(tokens, chars, true, budget);
    });
  }
  return scan(list, backward, [&](const Value& v, std::size_t) {
    return criteria::lookup_equal(lookup, v, wildcard);
  });
}

// The value of the lookup value's kind closest below it (or above it, `larger`); among
// equally close values the first met in the search direction.
Found scan_nearest(const Value& lookup, SearchList list, bool larger, bool backward) {
  if (!orderable(lookup)) return std::nullopt;
  const Ordering side = larger ? Ordering::Greater : Ordering::Less;
  Found best;
  const K kind = lookup.kind();
  scan(list, backward, [&](const Value& v, std::size_t i) {
    if (v.kind() != kind || same_kind_order(v, lookup) != side) return false;
    // Closer than the best so far means on the lookup value's side of it.
    if (!best || same_kind_order(list[*best], v) == side) best = i;
    return false;
  });
  return best;
}

// Bisection for an empty lookup value, which sorts after every non-empty value and equals
// an empty one: the probes walk towards the end where the empties would be.
Found bisect_empty(SearchList list, std::int64_t match_mode, bool descending) {
  const std::size_t n = list.size();
  if (n == 0) return std::nullopt;
  std::size_t lo = 0;
  std::size_t hi = n - 1;
  for (;;) {
    const std::size_t mid = lo + (hi - lo) / 2;
    if (list[mid].is_empty()) return mid;
    if (!descending) {
      lo = mid + 1;
      if (lo > hi) break;
    } else {
      if (mid == 0) break;
      hi = mid - 1;
      if (lo > hi) break;
    }
  }
  if (match_mode != -1) return std::nullopt;
  return descending ? 0 : n - 1;
}

Found bisect(const Value& lookup, SearchList list, std::int64_t match_mode, bool descending) {
  if (lookup.is_empty()) return bisect_empty(list, match_mode, descending);
  const std::size_t n = list.size();
  auto order = [&](const Value& v) { return binary_order(v, lookup, descending); };
  auto less = [&](const Value& v) { return order(v) == Ordering::Less; };
  auto not_greater = [&](const Value& v) { return order(v) != Ordering::Greater; };
  // The first position at or after the lookup value, and the one just past the last
  // position not after it.
  auto at_first = [&](std::size_t p) -> Found {
    if (p < n) return p;
    return std::nullopt;
  };
  auto before = [&](std::size_t p) -> Found {
    if (p > 0) return p - 1;
    return std::nullopt;
  };
  switch (match_mode) {
    case -1:
      // Data in order; the descending flag has already turned "next smaller" around.
      return descending ? at_first(partition_point(list, less))
                        : before(partition_point(list, not_greater));
    case 1:
      return descending ? before(partition_point(list, not_greater))
                        : at_first(partition_point(list, less));
    default: {
      const std::size_t p = partition_point(list, less);
      if (p < n && order(list[p]) == Ordering::Equal) return p;
      return std::nullopt;
    }
  }
}

}  // namespace

Found find_exact(const Value& lookup, SearchList list) {
  const bool wildcard = lookup.is_text() && criteria::has_wildcards(lookup.as_text());
  return scan_equal(lookup, list, wildcard, false);
}

Found bsearch_last(const Value& lookup, SearchList list, bool descending) {
  if (list.empty() || !orderable(lookup)) return std::nullopt;
  const K kind = lookup.kind();
  const Ordering near = descending ? Ordering::Greater : Ordering::Less;
  const std::size_t n = list.size();
  std::size_t lo = 0;
  std::size_t hi = n - 1;
  Found best;
  for (;;) {
    const std::size_t mid = lo + (hi - lo) / 2;
    // Values of other kinds are invisible: probe the nearest value of the key's kind at or
    // below the middle, within the bounds.
    std::size_t p = mid;
    while (list[p].kind() != kind && p > lo) --p;
    if (list[p].kind() != kind) {
      if (mid >= hi) break;
      lo = mid + 1;
      continue;
    }
    const Ordering o = same_kind_order(list[p], lookup);
    if (o == Ordering::Equal) {
      while (p + 1 < n && list[p + 1].kind() == kind &&
             same_kind_order(list[p + 1], lookup) == Ordering::Equal)
        ++p;
      return p;
    }
    if (o == near) {
      best = p;
      lo = mid + 1;
      if (lo > hi) break;
    } else {
      if (p == 0) break;
      hi = p - 1;
      if (lo > hi) break;
    }
  }
  return best;
}

Ordering binary_order(const Value& element, const Value& lookup, bool descending) noexcept {
  if (element.is_empty()) return Ordering::Greater;
  const Ordering o = element.is_number() && lookup.is_number()
                         ? exact_order(element.as_number(), lookup.as_number())
                         : core::compare(element, lookup);
  return descending ? reversed(o) : o;
}

std::expected<Found, CellError> xsearch(const Value& lookup, SearchList list,
                                        std::int64_t match_mode, std::int64_t search_mode) {
  if (match_mode < -1 || match_mode > 2) return std::unexpected(CellError::Value);
  if (search_mode != 1 && search_mode != -1 && search_mode != 2 && search_mode != -2)
    return std::unexpected(CellError::Value);
  if (search_mode == 2 || search_mode == -2)
    return bisect(lookup, list, match_mode, search_mode == -2);

  const bool backward = search_mode == -1;
  const bool wildcard =
      match_mode == 2 && lookup.is_text() && criteria::has_wildcards(lookup.as_text());
  if (Found hit = scan_equal(lookup, list, wildcard, backward)) return hit;
  if (match_mode == 0 || match_mode == 2) return Found{};
  return scan_nearest(lookup, list, match_mode == 1, backward);
}

std::optional<std::size_t> saturating_index(double x) noexcept {
  if (!(x >= 0)) return std::nullopt;
  // The largest size rounds up to 2^64 as a double, the first value that does not fit.
  constexpr double kBeyond = static_cast<double>(std::numeric_limits<std::size_t>::max());
  if (x >= kBeyond) return std::numeric_limits<std::size_t>::max();
  return static_cast<std::size_t>(x);
}

std::expected<std::int64_t, CellError> int_arg(std::span<const Arg> args, std::size_t i,
                                               std::int64_t dflt) {
  if (!util::given(args, i)) return dflt;
  return util::opt_int(args, i, dflt);
}

}  // namespace tabrix::functions::lookups
