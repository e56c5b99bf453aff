#pragma once
// Readers of parameters that hold a list. Each reads the whole list in written order and
// stops at the first bad element with the invalid-parameters error, before its command
// changes anything; none of them sorts, merges or removes repeats, which stay the work of
// the handler.

#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"
#include "tabrix/engine/selection.hpp"

namespace tabrix::engine::cmd {

using LineSpan = std::pair<std::uint32_t, std::uint32_t>;  // first, last (zero-based)

// Who reads the list decides the error: the axis key ("rows" or "cols") with the piece as
// written, or one fixed subject and message that does not quote the piece.
struct LineListError {
  std::string_view subject;
  std::optional<std::string_view> fixed_message;  // none: "not a range: {piece}"
};

// Comma-separated spans (3:5, B:D, 7, AA, A1:C4); every piece counts, empty ones and
// surrounding spaces included.
std::expected<std::vector<LineSpan>, EngineError> parse_line_list(std::string_view text, Axis axis,
                                                                  const LineListError& error);
std::expected<std::vector<core::RangeRef>, EngineError> parse_range_list(
    std::string_view text, const LineListError& error);

// The errors of the three users of line lists.
LineListError line_list_error(Axis axis);  // "rows"/"cols", "not a range: {}"
inline constexpr LineListError kPlanLineListError{"ai.plan", "Invalid structural range"};

// "chart.set" `splitPoints`: non-negative integers below 20,000.
std::expected<std::vector<std::uint32_t>, EngineError> read_split_indexes(const Json& list);
// "home.conditionalFormat" `inclusive`: booleans.
std::expected<std::vector<bool>, EngineError> read_inclusive_flags(const Json& list);

}  // namespace tabrix::engine::cmd
