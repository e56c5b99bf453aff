#pragma once
// The dynamic-array functions' shared rules and helpers. Every argument reaches them whole
// (nothing is lifted element-wise); results are arrays, also 1 x 1 ones, and an empty
// result is #CALC!.
//
// Sizes asked for by a formula are checked before anything is allocated: at most 1,048,576
// rows, 16,384 columns and 10,000,000 values (#NUM!).
//
// Lines are rows, or columns for the functions that work by columns; column work
// transposes, works on rows and transposes back, so a result keeps its input's orientation.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tabrix/core/value.hpp"
#include "tabrix/functions/registry.hpp"
#include "tabrix/functions/util.hpp"

namespace tabrix::functions::dynamic {

using core::CellError;

inline constexpr std::size_t kMaxRows = 1'048'576;
inline constexpr std::size_t kMaxCols = 16'384;
inline constexpr std::size_t kMaxValues = 10'000'000;

// Rows and columns of SEQUENCE and RANDARRAY (arguments 0 and 1, default 1 each).
std::expected<std::pair<std::size_t, std::size_t>, CellError> dims(std::span<const Arg> args);

// An array of rows of any lengths, the shorter ones filled at their end with `pad`.
util::Outcome from_rows(const std::vector<std::vector<core::Value>>& rows, const core::Value& pad);

// Every element of an argument as a whole number (row-major): text read like typed input,
// booleans 1 and 0, empty 0; beyond 1e15 in magnitude, or not finite, is #VALUE!.
std::expected<std::vector<std::int64_t>, CellError> int_list(const Arg& arg,
                                                             core::DateSystem system);

// A key that is equal for two rows exactly when they count as the same row: numbers as
// the same double (0 and -0 alike), texts under the Unicode lower-case mapping, values of
// different kinds never. Compact bytes rather than readable text; only equality matters.
std::string row_key(std::span<const core::Value> values);
// The same, appended to `out`.
void append_key(std::string& out, const core::Value& v);

// Lines numbered by row-key equality: the first line of each distinct key gets the next
// id from 0. Single numbers, the common key, are hashed as their bits without building a
// key text.
class KeyGroups {
 public:
  explicit KeyGroups(std::size_t expected_lines);
  std::uint32_t id(std::span<const core::Value> cells);
  std::size_t size() const noexcept { return count_; }

 private:
  std::unordered_map<std::uint64_t, std::uint32_t> numbers_;
  std::unordered_map<std::string, std::uint32_t> others_;
  std::string scratch_;
  std::uint32_t count_ = 0;
};

// The sort comparison of SORT and SORTBY for one key: empty values last in both
// directions, errors equal to each other, numbers exactly, the rest in worksheet order;
// `order` -1 reverses all but the empty rule. Negative, zero or positive.
int sort_compare(const core::Value& a, const core::Value& b, int order) noexcept;

// The array an argument gives; an error value ends the call with that error.
std::expected<util::ArrayRef, CellError> subject(const Arg& a);

// An optional whole number: nothing when omitted (an empty cell by reference is given);
// not finite or beyond 1e15 in magnitude is #NUM!; truncated.
std::expected<std::optional<std::int64_t>, CellError> opt_count(std::span<const Arg> args,
                                                                std::size_t i);

// ---- grouping ------------------------------------------------------------------------------

// The aggregation of GROUPBY and PIVOTBY.
enum class Agg : std::uint8_t {
  Sum,
  Average,
  Count,
  CountA,
  Max,
  Min,
  Product,
  Median,
  StdevS,
  StdevP,
  VarS,
  VarP,
  Lambda,
};

// The function argument: a name ("sum", " _xlfn.Var.S "), or a number 1-12 or 101-111.
std::expected<Agg, CellError> parse_agg(const core::Value& v);

// One aggregate over the cells of one value column for the rows of a group. A lambda gets
// them as one column; the other kinds take the numbers and stop at the first error (count
// skips errors). Averages divide the snapped sum, so 0.1, 0.2 and -0.3 average to 0.
core::Value aggregate_with(Agg kind, std::span<const core::Value> values, Ctx& ctx);

// What the key and value arrays give after header detection and filtering.
struct Prepared {
  std::vector<core::Value> key_headers;    // one per key column, row keys first
  std::vector<core::Value> value_headers;  // one per value column
  std::vector<std::uint32_t> included;     // data rows taking part, ascending
  bool show_headers = false;
};
std::expected<Prepared, CellError> prepare(std::span<const util::ArrayRef> keys,
                                           const core::Array& values, bool headers_given,
                                           std::int64_t headers,
                                           const std::optional<util::ArrayRef>& filter);

}  // namespace tabrix::functions::dynamic
