#pragma once
// Pieces the formatting command files share.

#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "tabrix/engine/cmd/format.hpp"
#include "tabrix/model/style_table.hpp"

namespace tabrix::model {
struct Sheet;
}

namespace tabrix::engine::cmd::format {

// Rows to refit, each once, in row order: a bit per grid row, allocated on first use.
class RowMarks {
 public:
  void mark(std::uint32_t row);
  void mark_span(std::uint32_t first, std::uint32_t last);
  // Appends the marked rows in order and forgets them.
  void flush(std::size_t sheet, std::vector<std::pair<std::size_t, std::uint32_t>>& out);

 private:
  std::vector<std::uint64_t> bits_;
};

// One derivation per distinct old style id for one command run. On a protected sheet a
// derivation that changes the locked or hidden flag refuses the command.
class Deriver {
 public:
  Deriver(model::StyleTable& styles, const Transform& transform, bool protected_sheet)
      : styles_(styles), transform_(transform), protected_(protected_sheet) {
    by_id_.assign(styles.size() + 1, kNone);
  }
  std::expected<std::uint32_t, EngineError> operator()(std::uint32_t old_id) {
    if (old_id < by_id_.size() && by_id_[old_id] != kNone) return by_id_[old_id];
    return derive(old_id);
  }

 private:
  std::expected<std::uint32_t, EngineError> derive(std::uint32_t old_id);

  static constexpr std::uint32_t kNone = UINT32_MAX;
  model::StyleTable& styles_;
  const Transform& transform_;
  bool protected_;
  std::vector<std::uint32_t> by_id_;
  std::unordered_map<std::uint32_t, std::uint32_t> far_;
};

// The target sheet of a formatting command, its ranges when asked for, and the refusal of a
// protected sheet that does not allow formatting cells. With no document: "no workbook open".
std::expected<std::size_t, EngineError> writable_target(Session& session, const Json& params,
                                                        std::vector<core::RangeRef>* ranges,
                                                        bool* protected_sheet);

// The active cell of the active sheet, which decides for commands that depend on the
// current formatting; "no workbook open" without a document or a valid active sheet.
struct ActiveCell {
  const model::Workbook& wb;
  const model::Sheet& sheet;
  core::CellRef at;
  std::uint32_t style_id;
};
std::expected<ActiveCell, EngineError> active_cell(const Session& session);

enum class Side : std::uint8_t { Top, Bottom, Left, Right };

// Takes one line off a cell outside a range, where it has one: a neighbour without that line
// is left as it is (no cell is created for it). Derived ids are kept by old id and side.
class LineClearer {
 public:
  LineClearer(model::StyleTable& styles, model::Sheet& sheet) : styles_(styles), sheet_(sheet) {}
  void operator()(std::uint32_t row, std::uint32_t col, Side side);

 private:
  model::StyleTable& styles_;
  model::Sheet& sheet_;
  std::unordered_map<std::uint64_t, std::uint32_t> memo_;
};

// `style_color` with the whole place of the value in the message ("style/fill/bg").
std::expected<model::Color, EngineError> strict_color(const Json& value, std::string_view place);

// Parameters as an object member, or null.
inline const Json* member(const Json& params, std::string_view key) {
  if (!params.is_object()) return nullptr;
  auto it = params.find(key);
  return it == params.end() ? nullptr : &*it;
}

}  // namespace tabrix::engine::cmd::format
