#pragma once
// Typed readers of command parameters. Absence is never an error: each gives none (or, for
// the sheet and ranges, falls back to the active sheet and the selection) and the handler
// chooses its default. Malformed values fail with the invalid-parameters error whose
// subject is the parameter read ("cell", "sheet", "range").

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"

namespace tabrix::engine::cmd {

enum class AnchorMode : std::uint8_t { MoveAndSize, MoveOnly, Absolute };

std::optional<bool> bool_param(const Json& params, std::string_view key);
std::optional<double> f64_param(const Json& params, std::string_view key);
std::optional<std::string_view> str_param(const Json& params, std::string_view key);
// Saturates at 4,294,967,295; a negative or fractional number gives none.
std::optional<std::uint32_t> u32_param(const Json& params, std::string_view key);

std::expected<std::optional<core::CellRef>, EngineError> cell_param(const Session& session,
                                                                    const Json& params,
                                                                    std::string_view key);
std::expected<std::optional<core::CellRef>, EngineError> cell_param_on(const Session& session,
                                                                       const Json& params,
                                                                       std::string_view key,
                                                                       std::size_t sheet);
std::expected<std::size_t, EngineError> target_sheet(const Session& session, const Json& params);
std::expected<std::vector<core::RangeRef>, EngineError> target_ranges(const Session& session,
                                                                      const Json& params);
// 3:5, B:D, A1:C4; a bare 7 or AA stands for its whole row or column.
std::optional<core::RangeRef> parse_lines(std::string_view text);
std::optional<AnchorMode> anchor_mode_param(const Json& params);

EngineError bad(std::string_view subject, std::string message);

}  // namespace tabrix::engine::cmd
