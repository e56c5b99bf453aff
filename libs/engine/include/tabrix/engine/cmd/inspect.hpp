#pragma once
// The read-only commands through which automation clients, the AI assistant and the
// interface look at a document: its outline, a block of cells, one cell in full, the
// selection's statistics, the undo labels and the command catalogue. None changes the
// workbook, journals or leaves an undo step.
//
// `sheet.read` refuses blocks above 1,000,000 cells rather than building a result of
// unbounded size; whole rows or columns are first cut to the used range, so "A:C" on a
// small sheet reads only what is there.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"

namespace tabrix::core {
class Value;
}
namespace tabrix::model {
struct Sheet;
}

namespace tabrix::engine::cmd::inspect {

inline constexpr std::uint64_t kMaxReadCells = 1'000'000;

// The six rows of the command table, in table order.
std::vector<CommandSpec> specs();

// null, a number (non-finite: null), text, a boolean, {"error": literal}, or rows of these.
Json value_json(const core::Value& value);

struct Stats {
  std::uint64_t count = 0;
  std::uint64_t numeric = 0;
  double sum = 0;
  double min = 0;
  double max = 0;
  std::optional<double> average;
};

// Every range is cut to the used range; each cell counts once however the ranges overlap;
// cells in hidden rows are skipped. Only stored and spilled cells are visited, so a whole
// column costs what it holds.
Stats stats(const model::Sheet& sheet, std::span<const core::RangeRef> ranges);

Result inspect(Session& session, const Json& params);
Result read(Session& session, const Json& params);
Result cell_get(Session& session, const Json& params);
Result sel_stats(Session& session, const Json& params);
Result history(Session& session, const Json& params);
Result list_commands(Session& session, const Json& params);

}  // namespace tabrix::engine::cmd::inspect
