#pragma once
// The lookup family: VLOOKUP, HLOOKUP, LOOKUP, MATCH, XLOOKUP, XMATCH, INDEX, ROWS,
// COLUMNS, TRANSPOSE and ADDRESS, with the searches they share.
//
// Lookups receive values only: a range arrives as an array of its cells, row-major. The
// row or column searched is borrowed from that array, never copied, so a lookup over a
// million rows costs one scan or one bisection and nothing more. The row list of this
// family is `lookups::specs` (rows.hpp).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"

namespace tabrix::functions::lookups {

// The values a lookup searches, in search order: a row, a column or every value of an
// array, borrowed from it. The array must outlive the list.
class SearchList {
 public:
  SearchList() noexcept = default;
  SearchList(std::span<const core::Value> values) noexcept  // NOLINT: a vector is a list
      : first_(values.data()), size_(values.size()) {}
  SearchList(const core::Value* first, std::size_t size, std::size_t stride) noexcept
      : first_(first), size_(size), stride_(stride) {}

  // Row r of a, left to right; column c of a, top to bottom.
  static SearchList row(const core::Array& a, std::size_t r) noexcept {
    return {&a.at(r, 0), a.cols(), 1};
  }
  static SearchList column(const core::Array& a, std::size_t c) noexcept {
    return {&a.at(0, c), a.rows(), a.cols()};
  }

  std::size_t size() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const core::Value& operator[](std::size_t i) const noexcept { return first_[i * stride_]; }

  // Copies of the values, for a row or column handed back as a result.
  std::vector<core::Value> values() const {
    std::vector<core::Value> out;
    out.reserve(size_);
    for (std::size_t i = 0; i < size_; ++i) out.push_back((*this)[i]);
    return out;
  }

 private:
  const core::Value* first_ = nullptr;
  std::size_t size_ = 0;
  std::size_t stride_ = 1;
};

// ---- searches ----------------------------------------------------------------------------

// The first position whose value equals the lookup value as `criteria::lookup_equal` sees
// it; a text holding "*", "?" or "~" is a wildcard pattern.
std::optional<std::size_t> find_exact(const core::Value& lookup, SearchList list);

// Approximate match in data sorted ascending (or descending): the largest value not above
// the lookup value (the smallest not below), the last of a run of equal values. Only values
// of the lookup value's kind (number, text or logical) are probed; any other lookup value
// finds nothing. Nothing checks the order: unsorted data gives whatever the bisection meets.
std::optional<std::size_t> bsearch_last(const core::Value& lookup, SearchList list,
                                        bool descending);

// XLOOKUP's order of an element relative to the lookup value in a bisection: an empty
// element is greater in both directions; numbers compare exactly, everything else by the
// worksheet order; descending reverses all but the empty rule.
core::Ordering binary_order(const core::Value& element, const core::Value& lookup,
                            bool descending) noexcept;

// The number of leading positions for which `pred` holds, found by bisection (for data
// where it holds on a prefix; otherwise the position the probes lead to).
template <class Pred>
std::size_t partition_point(SearchList list, Pred&& pred) {
  std::size_t size = list.size();
  if (size == 0) return 0;
  std::size_t base = 0;
  while (size > 1) {
    const std::size_t half = size / 2;
    const std::size_t mid = base + half;
    if (pred(list[mid])) base = mid;
    size -= half;
  }
  return base + (pred(list[base]) ? 1 : 0);
}

// XLOOKUP's and XMATCH's search. Match modes: 0 exact, -1 exact or next smaller, 1 exact
// or next larger, 2 wildcard (exact in the bisection modes). Search modes: 1 first to
// last, -1 last to first, 2 bisection of ascending data, -2 of descending data. Another
// mode is #VALUE!.
std::expected<std::optional<std::size_t>, core::CellError> xsearch(const core::Value& lookup,
                                                                   SearchList list,
                                                                   std::int64_t match_mode,
                                                                   std::int64_t search_mode);

// ---- argument helpers --------------------------------------------------------------------

// A non-negative number truncated toward zero as a count or position, saturating at the
// largest size; nothing for a NaN (which has no integer) or a negative number.
std::optional<std::size_t> saturating_index(double x) noexcept;

// An optional integer argument (a mode, abs_num): absent, or empty and not from a
// reference, gives `dflt`; otherwise it reads as `util::opt_int` reads it.
std::expected<std::int64_t, core::CellError> int_arg(std::span<const Arg> args, std::size_t i,
                                                     std::int64_t dflt);

// A sheet name as it may stand before "!" in a formula: bare when it can, otherwise in
// single quotes with inner quotes doubled. A leading "[workbook]" part stays bare when it
// holds only letters, digits, "." and "_" and the sheet part can stand bare.
std::string quote_sheet(std::string_view name);

// ---- worksheet functions -------------------------------------------------------------------

// The body of VLOOKUP (vertical) and HLOOKUP.
core::Value vh_lookup(std::span<const Arg> args, bool vertical);

core::Value vlookup(std::span<const Arg> args, Ctx& ctx);
core::Value hlookup(std::span<const Arg> args, Ctx& ctx);
core::Value lookup(std::span<const Arg> args, Ctx& ctx);
core::Value match(std::span<const Arg> args, Ctx& ctx);
core::Value xlookup(std::span<const Arg> args, Ctx& ctx);
core::Value xmatch(std::span<const Arg> args, Ctx& ctx);
core::Value index(std::span<const Arg> args, Ctx& ctx);
core::Value rows(std::span<const Arg> args, Ctx& ctx);
core::Value columns(std::span<const Arg> args, Ctx& ctx);
core::Value transpose(std::span<const Arg> args, Ctx& ctx);
core::Value address(std::span<const Arg> args, Ctx& ctx);

}  // namespace tabrix::functions::lookups
