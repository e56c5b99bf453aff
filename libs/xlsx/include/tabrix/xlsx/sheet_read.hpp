#pragma once
// The worksheet part reader: rows are streamed one at a time into the sheet's cell store,
// the other elements of the part are applied after the stream.
//
// A damaged part keeps the rows read before the damage. Per-cell problems never fail the
// sheet: they are dropped, counted or warned once per sheet. Only the package's size
// budget, a failed inline string and the two shared-formula limits end the sheet's read.

#include <cstdint>
#include <optional>
#include <string_view>

#include "tabrix/core/date.hpp"
#include "tabrix/model/sheet.hpp"
#include "tabrix/xlsx/error.hpp"

namespace tabrix::xlsx {
struct Ctx;
}

namespace tabrix::xlsx::sheet_read {

inline constexpr std::uint32_t kMaxRows = 1'048'576;
inline constexpr std::uint32_t kMaxCols = 16'384;

Result<model::Sheet> read_sheet(Ctx& ctx, std::string_view path, std::string_view name,
                                bool keep_array_values);

// ISO date-time text to a serial of the date system; nothing when it does not read.
std::optional<double> parse_iso_datetime(std::string_view text, core::DateSystem system);

}  // namespace tabrix::xlsx::sheet_read
