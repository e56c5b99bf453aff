#pragma once
// The "home." formatting commands: font, fill, border, alignment and number-format changes
// of the cells of the target ranges.
//
// Every command that changes styles fixes one transform (a change applied to a copy of a
// style) before anything is touched, and hands it to one road: resolve the targets, refuse a
// protected sheet that does not allow formatting, and change the styles inside one edit
// transaction. The road derives each distinct old style id once per command, writes whole
// rows and columns through their line records (never position by position), and passes over
// positions whose id does not change, so reapplying a format copies no cell band.
//
// Commands whose outcome depends on the current formatting (toggles, horizontal alignment,
// size and decimal steps) decide once, from the active cell of the active sheet, and apply
// that one result to every target, wherever the targets are.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tabrix/core/addr.hpp"
#include "tabrix/engine/cmd/command_specs.hpp"
#include "tabrix/model/color.hpp"
#include "tabrix/model/style.hpp"

namespace tabrix::core {
class Value;
}
namespace tabrix::model {
struct Workbook;
}

namespace tabrix::engine::cmd {
struct Ctx;
}

namespace tabrix::engine::cmd::format {

// A change applied to a copy of a style; it must depend only on the style it is given.
using Transform = std::function<void(model::Style&)>;

// Cell ranges above this many positions are refused; whole rows and columns are not
// counted, since they go through their line records.
inline constexpr std::uint64_t kMaxCellsPerRange = 4'000'000;
// The whole command may visit at most this many positions over all its ranges.
inline constexpr std::uint64_t kMaxCellsPerCommand = 16 * kMaxCellsPerRange;
// Rows of a cell range are refitted only up to this height.
inline constexpr std::uint64_t kMaxFittedRows = 100'000;
inline constexpr std::uint64_t kMaxBorderCells = 2'000'000;
inline constexpr std::uint64_t kMaxBorderCellsPerCommand = 16 * kMaxBorderCells;

inline constexpr std::string_view kTooLargeToFormat = "selection too large to format cell by cell";
inline constexpr std::string_view kProtectionChange =
    "You can't change cell protection on a protected sheet. Unprotect it first.";

// The 48 rows of the command table, in table order.
std::vector<CommandSpec> specs();

// --- The common road ---------------------------------------------------------------------

// A copy of the style in effect at the active cell of the active sheet.
std::expected<model::Style, EngineError> active_style(const Session& session);

// Restyles one position from `old_id` to `new_id`, bringing the runs of a rich text along
// with `transform`. "no such sheet" for a bad index.
std::expected<void, EngineError> set_cell_style(model::Workbook& wb, std::size_t sheet,
                                                std::uint32_t row, std::uint32_t col,
                                                std::uint32_t old_id, std::uint32_t new_id,
                                                const Transform& transform);

// The change run inside the transaction: every target range restyled with `transform`;
// `protected_sheet` refuses any change of the locked or hidden flags.
Result change_styles(Ctx& ctx, std::span<const core::RangeRef> ranges, std::size_t sheet,
                     const Transform& transform, bool protected_sheet);

// Target sheet and ranges from the parameters, the protected-sheet refusal, then
// `change_styles` in one transaction. JSON null on success.
Result restyle(Session& session, const Json& params, const Transform& transform);

// The road for a whole-style transform (named cell styles, centring after a merge).
Result apply_style(Session& session, const Json& params, const Transform& transform);

// --- Handlers ------------------------------------------------------------------------------

// An on/off attribute of a style.
struct Attribute {
  bool (*read)(const model::Style&);
  void (*write)(model::Style&, bool);
};
namespace attr {
extern const Attribute bold, italic, strike, superscript, subscript, wrap, shrink, locked;
}

Result toggle(Session& session, const Json& params, const Attribute& attribute);
Result underline(Session& session, const Json& params);
Result font_name(Session& session, const Json& params);
Result font_size(Session& session, const Json& params);
Result step_font(Session& session, const Json& params, bool up);
Result font_color(Session& session, const Json& params);
Result fill_color(Session& session, const Json& params);
Result borders(Session& session, const Json& params);
Result halign(Session& session, const Json& params, model::HAlign requested);
Result valign(Session& session, const Json& params, model::VAlign requested);
Result indent(Session& session, const Json& params, int step);
Result orientation(Session& session, const Json& params);
Result number_format(Session& session, const Json& params);
Result accounting(Session& session, const Json& params);
Result set_fmt(Session& session, const Json& params, std::string_view code);
Result decimals(Session& session, const Json& params, int step);

// "center", "across", "cells" or "unmerge".
Result merge(Session& session, const Json& params, std::string_view mode);
// Merge Across makes at most this many merged areas per command.
inline constexpr std::uint64_t kMaxNewMerges = 65'536;
// Merging empties the covered cells only of areas up to this size.
inline constexpr std::uint64_t kMaxEmptiedArea = 1'000'000;

// The size ladder of the step commands, on 32-bit sizes.
float next_font_size(float current, bool up) noexcept;

// --- Format Cells ----------------------------------------------------------------------------

// "home.formatCells": {style?, rangeBorders?, range?}; without a style it asks the interface
// for its dialog.
Result format_cells(Session& session, const Json& params);
// Object keys at every depth (not inside arrays) in snake_case when they start with a
// lower-case letter; of two keys that meet, the later one in byte order wins.
Json snake_case_keys(const Json& value);
// Objects merged member by member; anything else in the patch replaces the base.
Json merge_json(Json base, const Json& patch);
// `merge_json` after clearing the style's colours the patch replaces, so that a colour of
// another kind leaves nothing of the old one behind.
Json merge_format_style(Json style, const Json& patch);

// --- Colour parameters -------------------------------------------------------------------

// Lenient: hex text, "auto"/"none"/"automatic", or {"theme", "tint"}; anything else (and an
// absent value, null) gives none.
std::optional<model::Color> color_param(const Json* value);
// Strict: hex text, "auto"/"none", or the tagged form; refuses with one message naming
// `path` (as "style{path}: ...") under the command "home.formatCells".
std::expected<model::Color, EngineError> style_color(const Json& value, std::string_view path);

// --- Number formats ----------------------------------------------------------------------

// The code of a named format ("Percentage" → "0.00%"), any other text unchanged.
std::string format_code_for(std::string_view name);
// The accounting code with `symbol` in place of "$".
std::string accounting_code(std::string_view symbol);
// The code one decimal step on; only the sign of `step` counts, except on "General".
std::string adjust_decimals(std::string_view code, const core::Value& value, int step);

// The ribbon's number-format list: (name, label) with the label padded to 12 characters
// and a preview of `value` (empty without a document). `translate` gives the interface
// text of a name.
using Translate = std::function<std::string(std::string_view)>;
std::vector<std::pair<std::string, std::string>> number_format_entries(const Session& session,
                                                                       const core::Value& value,
                                                                       const Translate& translate);

}  // namespace tabrix::engine::cmd::format

namespace tabrix::model {
struct Theme;
}

namespace tabrix::engine::cmd::format::cell_styles {

// The built-in style of that name (exact), or none; "Title" takes the theme's heading font.
std::optional<model::Style> builtin_cell_style(std::string_view name, const model::Theme& theme);
// "home.cellStyle": {name?} applied whole, or as its number format only for the number-format
// styles.
Result cell_style(Session& session, const Json& params);

}  // namespace tabrix::engine::cmd::format::cell_styles

namespace tabrix::engine::cmd::format::range_borders {

// One edge's line: style None removes it; no colour keeps the colour the line has.
struct LineEdit {
  model::BorderStyle style = model::BorderStyle::None;
  std::optional<model::Color> color;
};
// By edge name: "top", "bottom", "left", "right", "insideHorizontal", "insideVertical",
// "diagonalDown", "diagonalUp".
using Edges = std::map<std::string, LineEdit, std::less<>>;

inline constexpr std::uint64_t kMaxPositions = 2'000'000;

// The "rangeBorders" parameter (null pointer: absent, no edges).
std::expected<Edges, EngineError> parse(const Json* value);
// The targets of all ranges together stay within kMaxPositions.
std::expected<void, EngineError> validate(const Session& session, const Json& params);
// Draws the edges on every target range in one transaction.
Result apply(Session& session, const Json& params, const Edges& edges);

}  // namespace tabrix::engine::cmd::format::range_borders

namespace tabrix::engine::cmd::format::sizes {

// Width in pixels of `text` at `size` points, from a per-character factor; no font needed.
float approx_text_width(std::string_view text, bool bold, float size) noexcept;

// Inclusive zero-based (first, last) lines; a span whose last is below its first is skipped.
using Span = std::pair<std::uint32_t, std::uint32_t>;
struct LineTargets {
  std::size_t sheet = 0;
  std::vector<Span> spans;
};
// The rows ("rows") or columns ("cols") a size command works on: the parameter's line list
// (which may name its sheet before a "!"), else the selection's lines on the active sheet;
// refuses a protected sheet that does not allow formatting rows (or columns).
std::expected<LineTargets, EngineError> line_targets(const Session& session, const Json& params,
                                                     bool rows);

// Characters of the default font to pixels: 0 stays 0, below 1 c x 12, else c x 7 + 5,
// rounded half away from zero.
float chars_to_pixels(double chars) noexcept;

Result row_height(Session& session, const Json& params);
Result col_width(Session& session, const Json& params);
Result default_width(Session& session, const Json& params);
Result hide_lines(Session& session, const Json& params, bool rows, bool hide);
Result autofit_rows(Session& session, const Json& params);
Result autofit_cols(Session& session, const Json& params);

// AutoFit measures at most this many columns per span and refits this many rows per span
// (plus one).
inline constexpr std::uint32_t kMaxFitColumns = 16'384;
inline constexpr std::uint32_t kMaxFitRows = 100'000;
// The measurer is told to take care (its flag) for this many first distinct texts.
inline constexpr std::uint32_t kCarefulMeasures = 2'000;

}  // namespace tabrix::engine::cmd::format::sizes
