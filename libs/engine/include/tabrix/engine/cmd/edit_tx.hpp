#pragma once
// The transaction every document-changing handler runs its change in.
//
// The change works on a copy of the workbook (cheap: sheets and 64-row cell bands stay
// shared until `sheet_mut` writes them) and on a copy of the selection. The result is
// checked (chart sheets, locked cells of protected sheets, parts of array formulas),
// recalculated, its touched rows fitted, and only then installed as the document's
// workbook. Every failure happens before the recalculation touches the document's
// calculation state, so a refused change leaves nothing behind.
//
// The checks cost what the change touched: the protection and array checks compare only
// the sheets the change copied, and within them only the bands it wrote.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tabrix/engine/calc_link.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"
#include "tabrix/engine/selection.hpp"
#include "tabrix/model/workbook.hpp"

namespace tabrix::model {
struct Sheet;
class Cell;
}  // namespace tabrix::model

namespace tabrix::engine {
struct DocState;
}

namespace tabrix::engine::cmd {

using UnlockedRanges = std::vector<std::pair<std::string, std::string>>;

struct Ctx {
  model::Workbook wb;
  std::vector<ChangedCell> changed;
  std::vector<std::pair<std::size_t, std::uint32_t>> fit_rows;
  Selection& sel;
  bool structural = false;
  bool full_recalc = false;
  bool skip_protection = false;

  // The sheet, made private to this copy first; "no such sheet" past the last one.
  std::expected<model::Sheet*, EngineError> sheet_mut(std::size_t index);
};

using Change = std::function<Result(Ctx&)>;

namespace tx {
// `commit` on the active document, with the table headers brought in line after the change.
Result edit(Session& session, const Change& change);
Result commit(DocState& doc, const Change& change);
}  // namespace tx

// Above this many changed cells only the rows a change names are fitted.
inline constexpr std::size_t kMaxFittedChanges = 200'000;

std::expected<void, EngineError> check_protection(const model::Workbook& old_wb,
                                                  const model::Workbook& new_wb,
                                                  const UnlockedRanges& unlocked);
std::optional<std::string> locked_cell_error(const model::Sheet& sheet, std::uint32_t row,
                                             std::uint32_t col, const UnlockedRanges& unlocked);
std::expected<void, EngineError> check_arrays(const model::Workbook& old_wb,
                                              const model::Workbook& new_wb);
bool same_content(const model::Cell* a, const model::Cell* b);
void auto_row_height(model::Workbook& wb, std::size_t sheet, std::uint32_t row);

inline constexpr std::string_view kProtectedSheet =
    "The cell or chart you're trying to change is on a protected sheet.";
inline constexpr std::string_view kPartOfArray = "You can't change part of an array.";

}  // namespace tabrix::engine::cmd
