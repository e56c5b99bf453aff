#include "tabrix/engine/cmd/param_lists.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "tabrix/engine/cmd/params.hpp"

namespace tabrix::engine::cmd {
namespace {

template <class Add>
std::expected<void, EngineError> each_piece(std::string_view text, const LineListError& error,
                                            Add&& add) {
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = text.substr(0, comma);
    const auto range = parse_lines(piece);
    if (!range)
      return std::unexpected(bad(error.subject, error.fixed_message
                                                    ? std::string(*error.fixed_message)
                                                    : fmt::format("not a range: {}", piece)));
    add(*range);
    if (comma == std::string_view::npos) return {};
    text.remove_prefix(comma + 1);
  }
}

}  // namespace

LineListError line_list_error(Axis axis) {
  return {axis == Axis::Rows ? "rows" : "cols", std::nullopt};
}

std::expected<std::vector<LineSpan>, EngineError> parse_line_list(std::string_view text, Axis axis,
                                                                  const LineListError& error) {
  std::vector<LineSpan> out;
  auto done = each_piece(text, error, [&](const core::RangeRef& r) {
    if (axis == Axis::Rows)
      out.emplace_back(r.start.row, r.end.row);
    else
      out.emplace_back(r.start.col, r.end.col);
  });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<std::vector<core::RangeRef>, EngineError> parse_range_list(
    std::string_view text, const LineListError& error) {
  std::vector<core::RangeRef> out;
  auto done = each_piece(text, error, [&](const core::RangeRef& r) { out.push_back(r); });
  if (!done) return std::unexpected(std::move(done.error()));
  return out;
}

std::expected<std::vector<std::uint32_t>, EngineError> read_split_indexes(const Json& list) {
  std::vector<std::uint32_t> out;
  if (!list.is_array()) return std::unexpected(bad("chart.set", "invalid pie split index"));
  out.reserve(list.size());
  for (const Json& v : list) {
    // Integers only as written: 2.0 and 1e3 are floats to the reader and are refused.
    const bool whole =
        v.is_number_unsigned() || (v.is_number_integer() && v.get<std::int64_t>() >= 0);
    if (!whole || v.get<std::uint64_t>() >= 20'000)
      return std::unexpected(bad("chart.set", "invalid pie split index"));
    out.push_back(static_cast<std::uint32_t>(v.get<std::uint64_t>()));
  }
  return out;
}

std::expected<std::vector<bool>, EngineError> read_inclusive_flags(const Json& list) {
  std::vector<bool> out;
  if (!list.is_array())
    return std::unexpected(bad("home.conditionalFormat", "inclusive entries must be boolean"));
  for (const Json& v : list) {
    if (!v.is_boolean())
      return std::unexpected(bad("home.conditionalFormat", "inclusive entries must be boolean"));
    out.push_back(v.get<bool>());
  }
  return out;
}

}  // namespace tabrix::engine::cmd
