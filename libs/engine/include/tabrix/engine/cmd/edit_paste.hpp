#pragma once
// Pieces of paste special that other commands share: the bands of a range around filtered
// rows, the validation rules that travel with pasted cells, and the rewrite of every
// formula of a workbook after cells moved (also used by the sheet structure commands).

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/engine/cmd/paste_special.hpp"
#include "tabrix/engine/error.hpp"

namespace tabrix::formula {
struct Edit;
}
namespace tabrix::model {
struct Sheet;
struct Workbook;
}  // namespace tabrix::model

namespace tabrix::engine::cmd::edit::paste_special {

// At most this many validation areas are pasted at once.
inline constexpr std::size_t kMaxValidationAreas = 100'000;

// The bands of `range` whose rows are not in `rows` (ascending).
std::expected<std::vector<core::RangeRef>, EngineError> without_rows(
    core::RangeRef range, const std::vector<std::uint32_t>& rows);

struct ValidationPaste {
  const model::Sheet* source = nullptr;
  core::RangeRef source_range;
  std::size_t dst_sheet = 0;
  core::RangeRef dst_area;
  const std::vector<std::uint32_t>* hidden = nullptr;
  bool transpose = false;
  bool skip_blanks = false;
};
std::expected<void, EngineError> paste_validations(model::Workbook& wb, const ValidationPaste& v);

}  // namespace tabrix::engine::cmd::edit::paste_special

namespace tabrix::engine::cmd::data::validation {
void remove_validation_cells(model::Sheet& sheet, core::RangeRef area);
std::string move_rule_formula(std::string_view text, core::CellRef from, core::CellRef to);
}  // namespace tabrix::engine::cmd::data::validation
